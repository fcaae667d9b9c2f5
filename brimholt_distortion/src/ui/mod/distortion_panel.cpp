// The distortion editor's panel.
#include "brimholt_distortion/src/ui/mod/distortion_panel.h"

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_distortion/src/ui/equalizer/eq_curve_editor.h"
#include "brimholt_distortion/src/ui/harmonics/harmonics_panel.h"
#include "brimholt_distortion/src/ui/mod/crossover_limits.h"
#include "brimholt_distortion/src/ui/mod/side_panels.h"
#include "brimholt_distortion/src/ui/waveform/waveform_overlay.h"
#include "brimholt_distortion/src/widgets/param_gesture.h"
#include "brimholt_distortion/src/widgets/selector_tab.h"
#include "framework/gui/widgets.h"

namespace brimholt::distortion {

namespace {

// Size of the design grid that kSections is written in. distortion_sections divides by it, so
// these are proportions of the panel and not fixed screen sizes.
constexpr float kGridWidth = 750.0f;
constexpr float kGridHeight = 740.0f;
constexpr float kSectionInset = 16.0f;
constexpr float kBandCellRounding = 13.0f;
constexpr float kCharacterTabHeight = 34.0f;
// The multiband toolbar: as tall as the design system's toggle (31 px), the band cells 36 px
// below the section's top.
constexpr float kToolbarHeight = 32.0f;
constexpr float kBandCellsTop = 36.0f;
constexpr std::array<std::string_view, kCharacterCount> kCharacterTabLabels = {"Clean", "Warm", "Aggressive",
                                                                               "Vintage"};

// Design-grid units: x, width, y, height.
struct GridRect {
  float x, w, y, h;
};
// The position in this table is the section's identity: distortion_panel's switch picks the
// content by the same index, so reordering rows means reordering the cases too. Columns are 8
// units apart and rows 16, and each row of sections ends at x = 750.
constexpr std::array<GridRect, kSectionCount> kSections = {{
    {0, 95, 0, 350},
    {103, 410, 0, 350},
    {521, 160, 0, 350},
    {689, 61, 0, 350},
    {0, 369, 366, 258},
    {377, 373, 366, 258},
    {0, 211, 640, 100},
    {219, 303, 640, 100},
    {530, 220, 640, 100},
}};

// What the sections' contents read: the setter, the editor's state and this frame's colours and rate.
struct PanelContext {
  // The setter, state and params are references, so a context is built anew in each
  // distortion_panel call and must not outlive it.
  const plugin::ParamSetter& setter;
  DistortionEditorState& state;
  const DistortionParams& params;
  gui::Color32 accent;
  gui::Color32 primary;
  float rate;
};

// A knob centred in its own child area ("dial", parameter).
void knob_in(gui::Ui& ui, gui::Rect area, const PanelContext& p, const plugin::Param& param, float diameter) {
  // The parameter's address is part of the id, which keeps several dials in one section apart. The
  // id stays the same between frames only while the parameter object stays where it is.
  gui::Ui dial = ui.child_ui_with_id(area, gui::Layout::top_down(gui::Align::Center),
                                     ui.id().with("dial").with(static_cast<const void*>(&param)));
  core::rotary_knob(dial, p.setter, param, p.accent, diameter);
}

void input_mix_section(gui::Ui& ui, const PanelContext& p) {
  const gui::Rect inner = ui.max_rect();
  const float iw = inner.width(), ih = inner.height();
  // Each knob has half the height, less 46 units, and may not be wider than the section. At the
  // design size that is min(318 / 2 - 46, 63) = 63, so the width decides; the minimum diameter
  // wins over both in a small window.
  const float diameter = std::fmax(std::fmin(ih / 2.0f - 46.0f, iw), core::kKnobMinDiameter);
  knob_in(ui, gui::Rect::from_ltrb(inner.left(), inner.top(), inner.right(), inner.top() + ih / 2.0f), p,
          p.params.input, diameter);
  knob_in(ui, gui::Rect::from_ltrb(inner.left(), inner.top() + ih / 2.0f + 2.0f, inner.right(), inner.bottom()), p,
          p.params.mix, diameter);
  const float mid = inner.top() + ih / 2.0f;
  ui.painter().line_segment({inner.left(), mid}, {inner.right(), mid}, {1.0f, p.primary.scaled(0.13f)});
}

// Splits the section into an upper row, 53% of the height, with saturation on 54% of its width and
// color on the rest, and a lower row with volume across the full width. Each diameter is the
// smaller of the space left by its area's height and width, except volume, which is sized by
// height alone: 318 - 168.5 - 44 gives about 105 before the clamp.
void drive_section(gui::Ui& ui, const PanelContext& p) {
  const gui::Rect inner = ui.max_rect();
  const float iw = inner.width(), ih = inner.height();
  const float pw = 0.54f * iw, ph = 0.53f * ih;
  const float l = inner.left(), t = inner.top();
  knob_in(ui, gui::Rect::from_ltrb(l, t, l + pw, t + ph), p, p.params.saturation,
          std::fmax(std::fmin(ph - 44.0f, pw - 4.0f), core::kKnobMinDiameter));
  knob_in(ui, gui::Rect::from_ltrb(l + pw, t + 6.0f, inner.right(), t + ph), p, p.params.color,
          std::fmax(std::fmin(ph - 56.0f, iw - pw - 4.0f), core::kKnobMinDiameter));
  knob_in(ui, gui::Rect::from_ltrb(l, t + ph, inner.right(), inner.bottom()), p, p.params.volume,
          clamp_loose(ih - ph - 44.0f, core::kKnobMinDiameter, core::kKnobLargeDiameter));
}

void band_cell(gui::Ui& ui, const PanelContext& p, const BandParams& band, float diameter, const std::string& label) {
  // Knob, routing button and range label share what the knob leaves (88 px of the cell).
  ui.spacing_mut().item_spacing.y = 2.0f;
  // Together with the item spacing this keeps the button and the label within the 88 units that
  // multiband_section subtracts when it sizes the knob.
  ui.spacing_mut().button_padding.y = 3.0f;
  core::rotary_knob(ui, p.setter, band.drive, p.primary, diameter);
  const bool multiband = p.params.multiband.value();
  const bool enabled = band.enable.value();
  // The highlight needs both switches, while the button's selected state below follows the band's
  // own flag alone. With multiband off, an enabled band therefore looks selected but has muted
  // text.
  const gui::Color32 color = multiband && enabled ? p.primary : core::palette::kMutedText;
  const gui::Response route = gui::Button(gui::RichText(band_route_text(multiband, enabled)).size(12.0f).color(color))
                                  .selected(enabled)
                                  .show(ui)
                                  .on_hover_text(kRouteHoverText);
  // Writes the opposite of the value read at the top of this cell, as 0 or 1. The click also works
  // while multiband is off, so a band can be set up beforehand.
  if (route.clicked()) set_in_gesture(p.setter, band.enable, enabled ? 0.0f : 1.0f);
  ui.label(gui::RichText(label).size(12.0f).color(core::palette::kMutedText));
}

void multiband_section(gui::Ui& ui, const PanelContext& p) {
  const gui::Rect inner = ui.max_rect();
  gui::Ui toolbar =
      ui.child_ui(gui::Rect::from_ltrb(inner.left(), inner.top(), inner.right(), inner.top() + kToolbarHeight),
                  gui::Layout::left_to_right(gui::Align::Center), "multiband-toolbar");
  core::toggle_button(toolbar, p.setter, p.params.multiband, p.primary);
  toolbar.label(kMultibandLabel);
  if (toolbar.button(kAdvancedButton).clicked()) p.state.view.advanced_open = !p.state.view.advanced_open;

  // Labels come from the effective corners and not the raw parameters. Settings of 250 and 200 Hz
  // at 48 kHz read "250 Hz–0.3 kHz" in the middle cell, because the high corner is pushed up to
  // 262.5.
  const std::array<std::string, 3> labels =
      band_range_labels(effective_crossovers(p.rate, p.params.crossover_low.value(), p.params.crossover_high.value()));
  const float iw = inner.width();
  for (std::size_t j = 0; j < kBandCount; ++j) {
    const float fj = static_cast<float>(j);
    // Each third is inset by 3 units on both sides, which leaves 6 between neighbouring cells.
    const gui::Rect cell = gui::Rect::from_ltrb(inner.left() + fj * iw / 3.0f + 3.0f, inner.top() + kBandCellsTop,
                                                inner.left() + (fj + 1.0f) * iw / 3.0f - 3.0f, inner.bottom());
    core::panel_surface(ui.painter(), cell, kBandCellRounding, p.primary, p.primary.scaled(0.4f));
    gui::Ui area = ui.child_ui_with_id(cell.shrink(7.0f), gui::Layout::top_down(gui::Align::Center),
                                       ui.id().with("drive-band").with(static_cast<std::uint64_t>(j)));
    // At the design height the cell is 190 units, 176 after the inset, so the knob gets 88. Below
    // 152 units of inner height the 64 minimum applies and the contents no longer fit.
    const float diameter = clamp_loose(area.available_height() - 88.0f, 64.0f, 104.0f);
    band_cell(area, p, p.params.bands[j], diameter, labels[j]);
  }
}

void character_section(gui::Ui& ui, const PanelContext& p) {
  const gui::Response caption = ui.label(kCharacterCaption);
  const float left = ui.available_rect().left();
  // The divisor matches the four entries of kCharacterTabLabels; another count of characters needs
  // it changed as well.
  const float q = ui.available_width() / 4.0f;
  const float top = caption.rect.bottom() + 2.0f;
  for (std::size_t k = 0; k < kCharacterCount; ++k) {
    const float x = left + static_cast<float>(k) * q;
    gui::Ui tab = ui.child_ui_with_id(gui::Rect::from_ltrb(x, top, x + q - 8.0f, top + kCharacterTabHeight),
                                      gui::Layout::top_down(gui::Align::Min),
                                      ui.id().with("character").with(static_cast<std::uint64_t>(k)));
    // The tooltip is looked up with the current model, so the same character can be described
    // differently after a model change.
    selector_tab(tab, p.setter, p.params.character, static_cast<std::int32_t>(k), kCharacterTabLabels[k])
        .on_hover_text(character_tooltip_text(static_cast<std::int32_t>(k), p.params.model.value()));
  }
}

void model_tabs(gui::Ui& ui, const PanelContext& p) {
  const gui::Rect extra = core::header_extra_rect(ui);
  // Without free room in the header no tabs are created; the model is then not selectable here for
  // this frame.
  if (!extra.is_positive()) return;
  const std::array<gui::Rect, kModelCount> tabs = model_tab_rects(extra);
  for (std::size_t i = 0; i < kModelCount; ++i) {
    gui::Ui tab = ui.child_ui_with_id(tabs[i], gui::Layout::top_down(gui::Align::Min),
                                      ui.id().with("model-tab").with(static_cast<std::uint64_t>(i)));
    selector_tab(tab, p.setter, p.params.model, static_cast<std::int32_t>(i), kModelTabLabels[i]);
  }
}

}  // namespace

// Scales x and y independently, so the sections stretch with the panel instead of keeping their
// proportions. In a panel 1500 wide with its left edge at 0, the second section runs from 103 /
// 750 * 1500 = 206 to 1026. Right edges are computed from x + w, so the last column ends at the
// panel's edge.
std::array<gui::Rect, kSectionCount> distortion_sections(gui::Rect panel) noexcept {
  const float w = panel.width(), h = panel.height();
  const float l = panel.left(), t = panel.top();
  std::array<gui::Rect, kSectionCount> out{};
  for (std::size_t i = 0; i < kSectionCount; ++i) {
    const GridRect& g = kSections[i];
    out[i] = gui::Rect::from_ltrb(l + g.x / kGridWidth * w, t + g.y / kGridHeight * h, l + (g.x + g.w) / kGridWidth * w,
                                  t + (g.y + g.h) / kGridHeight * h);
  }
  return out;
}

// Cuts the rectangle into thirds and takes 3 units off each tab's right side: a width of 300 from
// 0 gives 0 to 97, 100 to 197 and 200 to 297.
std::array<gui::Rect, kModelCount> model_tab_rects(gui::Rect extra) noexcept {
  std::array<gui::Rect, kModelCount> out{};
  if (!extra.is_positive()) {
    out.fill(gui::Rect::nothing());
    return out;
  }
  const float w3 = extra.width() / 3.0f;
  for (std::size_t i = 0; i < kModelCount; ++i) {
    const float x = extra.left() + static_cast<float>(i) * w3;
    out[i] = gui::Rect::from_ltrb(x, extra.top(), x + w3 - 3.0f, extra.bottom());
  }
  return out;
}

// Multiband off takes precedence, so the band's own flag changes the text only while the split is
// on.
std::string_view band_route_text(bool multiband, bool band_enabled) noexcept {
  if (!multiband) return kFullBandRoute;
  return band_enabled ? kBandProcessing : kPassThrough;
}

std::string character_tooltip_text(std::int32_t character, std::int32_t model) {
  // Clamped while still signed: -1 becomes 0 here, whereas casting first would turn it into a huge
  // index that clamps to the last entry.
  const auto c = static_cast<std::uint32_t>(std::clamp<std::int32_t>(character, 0, kCharacterCount - 1));
  const auto m = static_cast<std::uint32_t>(std::clamp<std::int32_t>(model, 0, kModelCount - 1));
  return character_description(c, m);
}

gui::Rect distortion_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                           DistortionEditorState& state) {
  const DistortionParams& params = *state.shared.params;
  const WaveformCapture& capture = *state.shared.waveform;
  core::editor_header(ui, info, kProductId, setter, params.bypass);
  core::header_measurement(ui, *state.shared.readout);

  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  const PanelContext p{setter, state, params, accent, info.primary, capture.sample_rate()};
  model_tabs(ui, p);

  const gui::Rect panel = core::allocate_plot_rect(ui, kPanelHeightLimit);
  // Falls back to the accent when no secondary colour is available, which gives the section
  // surfaces the same colour twice.
  const gui::Color32 secondary = core::read_instrument_secondary(ui).value_or(accent);
  const std::array<gui::Rect, kSectionCount> sections = distortion_sections(panel);
  DistortionViewState& view = state.view;
  // The storage pointer must be set. The view state creates it by default, but a view that has
  // been moved from no longer has one.
  DistortionViewStorage& storage = *view.storage;
  for (std::size_t i = 0; i < kSectionCount; ++i) {
    // Painted before the section's content so that the surface lies underneath it.
    core::panel_surface(ui.painter(), sections[i], core::kSectionCornerRadius, accent, secondary);
    gui::Ui child =
        ui.child_ui(sections[i].shrink(kSectionInset), gui::Layout::top_down(gui::Align::Min), "reference-panel");
    // The case numbers are indices into kSections.
    switch (i) {
      case 0: input_mix_section(child, p); break;
      case 1: waveform_overlay(child, capture, child.available_height(), view.show_residual, storage.overlay); break;
      case 2: drive_section(child, p); break;
      case 3: true_peak_panel(child, *state.shared.readout, child.available_height()); break;
      case 4: multiband_section(child, p); break;
      case 5:
        // Leaves 46 units of the section outside the curve's height, which is 226 - 46 = 180 at
        // the design size and never under 70, even if the section is shorter.
        eq_curve_editor(child, view.eq, storage.eq, setter, params, p.rate,
                        std::fmax(child.available_height() - 46.0f, 70.0f));
        break;
      case 6: harmonics_panel(child, view.harmonics, capture, storage.harmonics_snapshot); break;
      case 7: character_section(child, p); break;
      case 8: clip_transfer_panel(child, params); break;
      default: break;
    }
  }
  return panel;
}

}  // namespace brimholt::distortion

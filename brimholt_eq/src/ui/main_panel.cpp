// The equaliser editor's main panel.
#include "brimholt_eq/src/ui/main_panel.h"

#include <functional>
#include <string>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_eq/src/ui/band_panel.h"
#include "brimholt_eq/src/ui/histogram/histogram_view.h"
#include "brimholt_eq/src/ui/response_plot.h"
#include "brimholt_eq/src/ui/waveform/waveform_drawer.h"
#include "framework/gui/containers.h"
#include "framework/gui/widgets.h"
#include "framework/plugin/plugin.h"

namespace brimholt::eq {

namespace {

// The band card's share of the section's height (main_panel_layout), the card's margins
// around its content (the section card's insets) and where the strip's height is kept.
constexpr float kBandCardShare = 0.92f - 0.64f;
constexpr float kBandCardMargins = 32.0f;
constexpr std::string_view kBandStripHeightKey = "eq-band-strip-height";

constexpr std::string_view kGesturesLabel = "Band gestures / routing";
constexpr std::string_view kGesturesHoverText =
    "Double-click: add \u00b7 drag: frequency / gain \u00b7 wheel: Q. Right-click for all band options. Ctrl/Cmd "
    "multi-select; drag empty space for box selection. Off bands remain editable. Solo auditions the frequency "
    "region. Bypass returns dry; Delta includes output gain.";
constexpr std::string_view kDetectorLabel = "Response / dynamic detector";
constexpr std::string_view kDetectorHoverText =
    "Response excludes solo audition and final Bypass/Delta routing; spectra show actual delivered audio. Dynamic "
    "EQ: main-input stereo-linked maximum channel band energy; bell/shelf only. Offset reaches the signed Range at "
    "Threshold +12 dB. Attack 10 ms / release 120 ms. Output gain is included in both response traces.";

// A drawer: a plain button that toggles its window's open flag (kept in GUI memory under
// `key`), and the window bound to that flag, whose close button clears it. The drawers'
// windows first open a title bar apart (`place` 0, 1, ...), so a second one never hides the
// first; after that each keeps where the user put it.
void drawer(gui::Ui& ui, std::string_view title, std::string_view key, int place,
            const std::function<void(gui::Ui&)>& body) {
  gui::Context& ctx = ui.ctx();
  const gui::Id id(key);
  bool open = ctx.memory().get_or<bool>(id, false);
  // The caption breaks onto a second line where the drawers' column is narrow, so it is
  // never cut.
  if (gui::Button(gui::RichText(title)).wrap(true).show(ui).clicked()) open = !open;
  const float step = 40.0f * static_cast<float>(place);
  gui::Window(std::string(title))
      .id(id)
      .open(&open)
      .default_size(kDrawerWindowSize)
      .default_pos(gui::Vec2{60.0f + step, 60.0f + step})
      .show(ui, body);
  ctx.memory().insert(id, open);
}

}  // namespace

MainPanelLayout main_panel_layout(gui::Rect section) {
  const float x0 = section.left();
  const float y0 = section.top();
  const float w = section.width();
  const float h = section.height();
  MainPanelLayout l;
  l.plot = gui::Rect::from_ltrb(x0, y0, x0 + w, y0 + 0.62f * h);
  l.bands = gui::Rect::from_ltrb(x0, y0 + 0.64f * h, x0 + 0.77f * w, y0 + 0.92f * h);
  l.drawers = gui::Rect::from_ltrb(x0 + 0.78f * w, y0 + 0.64f * h, x0 + w, y0 + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x0, y0 + 0.94f * h, x0 + w, y0 + h);
  return l;
}

BandSelection prune_selection(BandSelection selection, std::size_t visible_bands, const EqParams& params) {
  BandSelection kept;
  for (const std::size_t i : selection) {
    if (i < visible_bands && i < EqParams::kBands && params.bands[i].present.value()) kept.insert(i);
  }
  return kept;
}

void analysis_drawers(gui::Ui& ui, EqEditorState& state) {
  ui.label(kGesturesLabel).on_hover_text(kGesturesHoverText);
  drawer(ui, kHistogramWindowTitle, kHistogramOpenKey, 0, [&state](gui::Ui& window) {
    histogram_view(window, state.analyzer, state.view.histogram, state.buffers.histograms, state.buffers.polyline);
  });
  drawer(ui, kWaveformsWindowTitle, kWaveformsOpenKey, 1, [&state](gui::Ui& window) {
    waveform_drawer(window, *state.handles.capture, state.buffers.history_frames, state.buffers.polyline);
  });
  ui.label(kDetectorLabel).on_hover_text(kDetectorHoverText);
}

void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter, EqEditorState& state) {
  EqParams& params = *state.handles.params;
  gui::Context& ctx = ui.ctx();
  core::editor_header(ui, info, plugin::product_description().id, setter, params.bypass);

  const std::size_t visible = visible_band_count(params);
  BandSelection selection = prune_selection(read_selected_bands(ctx), visible, params);
  const std::optional<std::size_t> dragging = read_dragging_band(ctx);
  const std::optional<gui::Vec2> box_start = read_box_select_start(ctx);
  core::header_measurement(ui, *state.handles.readout);

  // The section keeps its height unless the band strip needed more last frame (its header
  // row wrapped in a narrow window): then it grows so the band card holds the strip whole.
  const float strip_height = ctx.memory().get_or<float>(gui::Id(kBandStripHeightKey), 0.0f);
  const float section_height = std::fmax(kMainSectionHeight, (strip_height + kBandCardMargins) / kBandCardShare);
  const MainPanelLayout layout = main_panel_layout(core::allocate_plot_rect(ui, section_height));
  const float capture_rate = state.handles.capture->sample_rate_hz();
  const float top = top_frequency_hz(capture_rate);
  const std::array<float, kBandCount> offsets = state.handles.dynamic_offsets->load_all();

  ResponsePlotInputs plot{params,
                          setter,
                          selection,
                          info.primary,
                          info.secondary,
                          top,
                          state.analyzer,
                          visible,
                          *state.handles.telemetry,
                          capture_rate,
                          offsets,
                          dragging,
                          box_start,
                          &state.buffers.polyline};
  response_plot(ui, layout.plot, plot);

  const core::Color accent = ui.visuals().selection.stroke.color;
  const core::Color second = core::instrument_secondary(ui).value_or(accent);
  // The closures capture one reference each, so handing them on allocates nothing.
  const BandPanelInputs bands{visible, params, setter, info.primary, info.secondary, selection, top, offsets};
  float strip_used = 0.0f;
  core::reference_section(ui, layout.bands, "", accent, second, [&](gui::Ui& region) {
    // Until the section has grown to it (the first frame at a new width), a strip taller than
    // the card scrolls, so every control stays reachable. The strip lays out in the region's
    // visible height.
    const float visible_height = region.max_rect().height();
    gui::ScrollArea::vertical().id_salt("eq-band-strip").auto_shrink(false, false).show(region, [&](gui::Ui& area) {
      area.allocate_ui_at_rect(gui::Rect::from_min_size(area.cursor(), {area.available_width(), visible_height}),
                               [&](gui::Ui& strip) { strip_used = band_strip(strip, bands); });
    });
  });
  ctx.memory().insert(gui::Id(kBandStripHeightKey), strip_used);
  store_selected_bands(ctx, selection);

  core::reference_section(ui, layout.drawers, kDrawersTitle, accent, second,
                          [&state](gui::Ui& region) { analysis_drawers(region, state); });

  core::output_footer(ui, layout.footer, *state.handles.readout);
}

}  // namespace brimholt::eq

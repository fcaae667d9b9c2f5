/*
 * Lays out and draws one frame of the editor body, and sends clicks back as parameter gestures.
 * echo_editor_panel turns the allocated rectangle into an EchoPanelLayout, then hands each area a
 * child Ui whose max_rect the area function fills. Values are read from the shared parameters and
 * from atomics in the display state; tile clicks go through full_gesture, and phrase triggers
 * through the display state's counter. The drawer's open flag lives in the Gui memory, since
 * nothing in these functions outlasts the frame.
 */
#include "brimholt_echo/src/ui/echo_panel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_echo/src/ui/advanced_drawer.h"
#include "brimholt_echo/src/widgets/choice_tile.h"
#include "brimholt_echo/src/widgets/echo_fader.h"
#include "brimholt_echo/src/widgets/knob_cell.h"
#include "framework/gui/widgets.h"

namespace brimholt::echo {

namespace {

constexpr core::Color kBright = core::Color::from_rgb(0xEE, 0xEF, 0xF2);
constexpr core::Color kMuted = core::Color::from_rgb(0x9D, 0xA3, 0xAF);

constexpr float kTempoReadoutMinHeight = 46.0f;

gui::FontId font(float size) { return gui::FontId::proportional(size); }

float middle(gui::Rect r) { return (r.left() + r.right()) / 2.0f; }

// Takes a value that is already normalized, unlike set_index_gesture, which converts a plain
// index. It writes even if the parameter already holds the value.
void full_gesture(const plugin::ParamSetter& setter, const plugin::Param& param, float normalized) {
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, normalized);
  setter.end_set_parameter(param);
}

struct Colors {
  core::Color accent, second, primary;
};

void time_mode_area(gui::Ui& c, const EchoGrid& g, const Colors& colors, const plugin::ParamSetter& setter,
                    EchoEditorState& state) {
  const EchoParams& params = *state.params;
  const gui::Rect area = c.max_rect();
  const float s = g.s;
  // Two origins are in use: the tiles and the readout hang from the content rectangle, while the
  // fader, its labels and the phrase row are measured from the panel's top. Moving the section's
  // content therefore shifts the first group but leaves the second where it is.
  const float top = g.panel.top();
  const TempoMode mode = tempo_mode(params);

  // Three tiles share the width with two 8 px gaps. A 316 px area gives tiles of 100 px starting
  // at 0, 108 and 216.
  const float w = (area.width() - 16.0f) / 3.0f;
  for (std::size_t k = 0; k < kModeTiles.size(); ++k) {
    const float left = area.left() + static_cast<float>(k) * (w + 8.0f);
    const gui::Rect tile = gui::Rect::from_ltrb(left, area.top(), left + w, area.top() + 74.0f * s);
    if (choice_tile(c, tile, kModeTiles[k].label, kModeTiles[k].label, mode == kModeTiles[k].mode).clicked())
      set_tempo_mode(setter, params, kModeTiles[k].mode);
  }

  // The readout's two lines need 46 px; below 56 s the grid is stretched to give them that.
  const float readout_top = area.top() + 94.0f * s;
  // At s = 0.5 the grid would leave 28 px, so the bottom moves from 75 to 93 px below the area's
  // top. The minimum takes over once s falls below about 0.82.
  const float readout_bottom = std::fmax(area.top() + 150.0f * s, readout_top + kTempoReadoutMinHeight);
  gui::Ui readout =
      c.child_ui(gui::Rect::from_ltrb(area.left() + 4.0f, readout_top, area.right() - 4.0f, readout_bottom),
                 gui::Layout::top_down(gui::Align::Min), "tempo-readout");
  tempo_readout(readout, mode, params, setter, *state.display, colors.primary);

  echo_fader(c, gui::Rect::from_ltrb(area.left() + 24.0f, top + 249.0f * s, area.right() - 24.0f, top + 269.0f * s),
             setter, params.delay_start, false);

  gui::Painter p = c.painter();
  const float labels_y = top + 291.0f * s;
  p.text({area.left() + 4.0f, labels_y}, gui::Align2::left_center(), "0%", font(14.0f), kMuted);
  // Rounding before formatting sends halves away from zero: 0.125 shows as 13%, where the
  // formatter alone would round 12.5 to the even 12.
  p.text({middle(area), labels_y}, gui::Align2::center_center(),
         fmt::format("Delay Start  {:.0f}%", std::round(params.delay_start.value() * 100.0f)), font(17.0f), kBright);
  p.text({area.right() - 4.0f, labels_y}, gui::Align2::right_center(), "100%", font(14.0f), kMuted);

  const gui::Rect row = gui::Rect::from_ltrb(area.left(), top + 313.0f * s, area.right(), top + 335.0f * s);
  // A manual trigger is offered just for the manual clock; with the host clock the same row holds
  // a caption. The button raises the same counter as the one in the drawer, so both lead to the
  // same request.
  if (params.phrase_clock.value() == 1) {
    p.text(row.center(), gui::Align2::center_center(), kHostPhraseText, font(12.0f), kMuted);
  } else {
    c.allocate_ui_at_rect(row, [&](gui::Ui& r) {
      if (gui::Button(gui::RichText(kTriggerText)).min_size(row.size()).show(r).clicked())
        state.display->trigger_count.fetch_add(1, std::memory_order_relaxed);
    });
  }
}

void delay_area(gui::Ui& c, const EchoGrid& g, const Colors& colors, const plugin::ParamSetter& setter,
                const EchoEditorState& state) {
  const EchoParams& params = *state.params;
  const gui::Rect area = c.max_rect();
  const float s = g.s;
  const float mid = middle(area);
  const float top = area.top() + 12.0f * s;
  // The cell holds the 166 s knob plus a fixed 48 px. At s = 1 it runs from 12 to 226 px below the
  // area's top; at a smaller s the knob shrinks but the 48 px stay.
  const float bottom = area.top() + 178.0f * s + 48.0f;
  const float diameter = 166.0f * s;
  // Free time edits the delay in milliseconds, and both tempo modes edit the division. The cast
  // gives the two branches a common base type, which the conditional needs in order to bind a
  // reference to either one.
  const plugin::Param& left =
      tempo_mode(params) == TempoMode::FreeTime ? static_cast<const plugin::Param&>(params.time) : params.division;
  knob_cell(c, gui::Rect::from_ltrb(area.left(), top, mid, bottom), setter, left, colors.primary, diameter);
  knob_cell(c, gui::Rect::from_ltrb(mid, top, area.right(), bottom), setter, params.feedback, colors.primary, diameter);
  gui::Painter p = c.painter();
  // The effective delay comes from the shared display state rather than from the knobs. It is a
  // single number shown by itself, so a relaxed load suffices. The text is placed from the area's
  // bottom, independently of the cells above.
  p.text({mid, area.bottom() - 51.0f * s}, gui::Align2::center_center(),
         fmt::format("Effective delay  {:.2f} ms", state.display->effective_delay_ms.load(std::memory_order_relaxed)),
         font(16.0f), kMuted);
  p.text({mid, area.bottom() - 20.0f * s}, gui::Align2::center_center(), kDelayNote, font(13.0f),
         colors.primary.scaled(0.8f));
}

void mix_area(gui::Ui& c, const EchoGrid& g, const plugin::ParamSetter& setter, const EchoParams& params) {
  const gui::Rect area = c.max_rect();
  const float mid = middle(area);
  gui::Painter p = c.painter();
  p.text({mid, area.top() + 12.0f}, gui::Align2::center_center(), "MIX", font(19.0f), kBright);
  p.text({mid, area.top() + 48.0f}, gui::Align2::center_center(),
         fmt::format("{:.0f}%", std::round(params.mix.value() * 100.0f)), font(20.0f), kBright);
  // The fader is 24 px wide at any scale, but its ends move with s. The labels above and below it
  // keep pixel offsets, so a change to either has to be checked on a small panel.
  echo_fader(c, gui::Rect::from_ltrb(mid - 12.0f, area.top() + 100.0f * g.s, mid + 12.0f, area.bottom() - 58.0f * g.s),
             setter, params.mix, true);
  p.text({mid, area.bottom() - 18.0f}, gui::Align2::center_center(), "DRY / WET", font(11.0f), kMuted);
}

// Two knob cells side by side over the whole area.
void knob_pair(gui::Ui& c, const plugin::ParamSetter& setter, const plugin::Param& left, const plugin::Param& right,
               core::Color color, float diameter) {
  const gui::Rect area = c.max_rect();
  const float mid = middle(area);
  knob_cell(c, gui::Rect::from_ltrb(area.left(), area.top(), mid, area.bottom()), setter, left, color, diameter);
  knob_cell(c, gui::Rect::from_ltrb(mid, area.top(), area.right(), area.bottom()), setter, right, color, diameter);
}

void voicing_area(gui::Ui& c, const EchoGrid& g, const plugin::ParamSetter& setter, EchoEditorState& state) {
  const EchoParams& params = *state.params;
  const gui::Rect area = c.max_rect();
  const float column = 0.38f * area.width();
  const bool ping_pong = params.ping_pong.value();
  const bool delta = params.delta.value();
  // A tile pairs what it shows with what a click writes. It holds a reference to the parameter, so
  // the array must not outlive this call.
  struct Tile {
    std::string_view label;
    bool selected;
    const plugin::Param& param;
    float value;
  };
  // Classic and Ping-Pong write fixed values to the same parameter, so clicking the selected one
  // changes nothing. Delta is a toggle: its value is the opposite of the current state, 0 when on
  // and 1 when off.
  const Tile tiles[] = {{"Classic", !ping_pong, params.ping_pong, 0.0f},
                        {"Ping-Pong", ping_pong, params.ping_pong, 1.0f},
                        {"Delta", delta, params.delta, delta ? 0.0f : 1.0f}};
  for (std::size_t i = 0; i < 3; ++i) {
    // Rows are 50 s apart and 42 s tall, which leaves a gap of 8 s. The history strip takes the
    // width to the right of the tile column, less 20 px.
    const float y = area.top() + 50.0f * static_cast<float>(i) * g.s;
    const gui::Rect tile = gui::Rect::from_ltrb(area.left(), y, area.left() + column, y + 42.0f * g.s);
    if (choice_tile(c, tile, tiles[i].label, tiles[i].label, tiles[i].selected).clicked())
      full_gesture(setter, tiles[i].param, tiles[i].value);
  }
  output_history_strip(c, gui::Rect::from_ltrb(area.left() + column + 20.0f, area.top(), area.right(), area.bottom()),
                       *state.waveform, state.views->history);
}

}  // namespace

// Both edges are computed from the panel's origin, so areas that share a grid coordinate share the
// pixel edge too. On a 750 x 740 panel at the origin, sx is 0.5 and sy is 1, and area(242, 402,
// 348, 234) spans x 121 to 295 and y 402 to 636.
gui::Rect EchoGrid::area(float x, float y, float width, float height) const {
  return gui::Rect::from_ltrb(panel.left() + x * sx, panel.top() + y * sy, panel.left() + (x + width) * sx,
                              panel.top() + (y + height) * sy);
}

EchoGrid echo_grid(gui::Rect panel) {
  EchoGrid g;
  g.panel = panel;
  g.sx = panel.width() / kGridWidth;
  g.sy = panel.height() / kGridHeight;
  // Knobs need one scale for both directions. The smaller one keeps them within their area when
  // the panel is stretched: 750 x 740 gives s = 0.5.
  g.s = std::fmin(g.sx, g.sy);
  return g;
}

// The rows are built to end at the grid's edges: 1388 + 112 and 978 + 522 both make 1500, and 658
// + 82 makes 740. Widening an area means shifting or narrowing its neighbours, since nothing here
// checks for overlap.
EchoPanelLayout echo_panel_layout(gui::Rect panel) {
  EchoPanelLayout l;
  l.grid = echo_grid(panel);
  const EchoGrid& g = l.grid;
  l.time_mode = g.area(0, 0, 395, 365);
  l.phrase = g.area(408, 0, 540, 382);
  l.delay = g.area(960, 0, 415, 355);
  l.mix = g.area(1388, 0, 112, 355);
  l.drive = g.area(0, 402, 226, 234);
  l.tone = g.area(242, 402, 348, 234);
  l.modulation = g.area(606, 402, 356, 234);
  l.voicing = g.area(978, 402, 522, 234);
  l.footer = g.area(0, 658, 1500, 82);
  return l;
}

gui::Id advanced_open_id() { return gui::Id(kAdvancedOpenKey); }

// HostSync writes 1 then 0, ManualTempo 0 then 1, and FreeTime clears both. These are two separate
// gestures, so a reader in between can see the new sync with the old manual_bpm_mode.
void set_tempo_mode(const plugin::ParamSetter& setter, const EchoParams& params, TempoMode mode) {
  full_gesture(setter, params.sync, mode == TempoMode::HostSync ? 1.0f : 0.0f);
  full_gesture(setter, params.manual_bpm_mode, mode == TempoMode::ManualTempo ? 1.0f : 0.0f);
}

HistoryPeaks history_peaks(std::span<const core::WaveformFrame> frames) noexcept {
  HistoryPeaks peaks{};
  const std::size_t n = frames.size();
  for (std::size_t k = 0; k < 24; ++k) {
    // Integer bounds make the columns contiguous, so each frame is counted once even when 24 does
    // not divide the length. With 2048 frames the first columns are 0 to 85, 85 to 170 and 170 to
    // 256, end excluded. With fewer than 24 frames some columns are empty and stay at 0, and an
    // empty span leaves them all at 0.
    for (std::size_t j = n * k / 24; j < n * (k + 1) / 24; ++j) {
      peaks[k][0] = std::fmax(peaks[k][0], std::fabs(frames[j].output_left));
      peaks[k][1] = std::fmax(peaks[k][1], std::fabs(frames[j].output_right));
    }
    // The cap comes after the search, so output above full scale draws a full bar instead of
    // rising past the strip's top.
    peaks[k][0] = std::fmin(peaks[k][0], 1.0f);
    peaks[k][1] = std::fmin(peaks[k][1], 1.0f);
  }
  return peaks;
}

void output_history_strip(gui::Ui& ui, gui::Rect rect, const WaveformCapture& capture, WaveformSnapshot& snapshot) {
  snapshot.fill(core::WaveformFrame{});
  if (!waveform_capture_snapshot(capture, snapshot)) return;
  const core::Color accent = ui.visuals().selection.stroke.color;
  const float x0 = rect.left() + 4.0f;
  const float x1 = rect.right() - 4.0f;
  const float yb = rect.bottom() - 25.0f;
  const float yt = rect.top() + 3.0f;
  const float hb = yb - yt;
  // Each column is u wide and holds two bars of 0.34 u, the second starting at 0.42 u, which
  // leaves 0.24 u before the next column. A strip 200 px wide gives u = 8, bars of 2.72 px and a
  // second bar 3.36 px in.
  const float u = (x1 - x0) / 24.0f;
  gui::Painter p = ui.painter_at(rect.expand(2.0f));
  const HistoryPeaks peaks = history_peaks(snapshot);
  for (std::size_t k = 0; k < 24; ++k) {
    for (std::size_t i = 0; i < 2; ++i) {
      const float peak = peaks[k][i];
      // A silent column has to be skipped: its bar would have no height, but the 2 px glow and the
      // top line would still be drawn.
      if (!(peak > 0.0f)) continue;
      const float bx = x0 + static_cast<float>(k) * u + 0.42f * static_cast<float>(i) * u;
      const gui::Rect bar = gui::Rect::from_ltrb(bx, yb - peak * hb, bx + 0.34f * u, yb);
      p.rect_filled(bar.expand(2.0f), 2.0f, accent.scaled(0.06f));
      p.rect_filled(bar, 1.0f, accent.scaled(i == 0 ? 0.75f : 0.38f));
      p.line_segment(bar.left_top(), bar.right_top(), gui::Stroke(1.0f, accent));
    }
  }
  p.line_segment({x0, yb}, {x1, yb}, gui::Stroke(0.7f, accent.scaled(0.25f)));
  p.text({middle(rect), rect.bottom() - 3.0f}, gui::Align2::center_bottom(), kHistoryCaption, font(11.0f), kMuted);
}

EchoPanelLayout echo_editor_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                                  EchoEditorState& state) {
  EchoParams& params = *state.params;
  core::header_measurement(ui, *state.readout);
  const EchoPanelLayout l = echo_panel_layout(core::allocate_plot_rect(ui, kPanelHeightLimit));
  const EchoGrid& g = l.grid;
  const core::Color accent = ui.visuals().selection.stroke.color;
  // Without a stored secondary colour the accent serves for both, so the sections below can be
  // drawn either way.
  const Colors colors{accent, core::read_instrument_secondary(ui).value_or(accent), info.primary};

  core::reference_section(ui, l.time_mode, kTimeModeTitle, colors.accent, colors.second,
                          [&](gui::Ui& c) { time_mode_area(c, g, colors, setter, state); });

  gui::Ui phrase = ui.child_ui(l.phrase, gui::Layout::top_down(gui::Align::Min), "phrase-view");
  echo_phrase_view(phrase, *state.waveform, state.display->phrase_phase.load(std::memory_order_relaxed),
                   params.delay_start.value(), state.views->phrase);

  core::reference_section(ui, l.delay, "", colors.accent, colors.second,
                          [&](gui::Ui& c) { delay_area(c, g, colors, setter, state); });

  // The mix area keeps the full height: its content is inset at the sides only.
  core::panel_surface(ui.painter(), l.mix, core::kSectionCornerRadius, colors.accent, colors.second);
  // The child Ui is inset by 16 px at each side, and mix_area centres its content between those
  // edges.
  gui::Ui mix = ui.child_ui_with_id(
      gui::Rect::from_ltrb(l.mix.left() + 16.0f, l.mix.top(), l.mix.right() - 16.0f, l.mix.bottom()),
      gui::Layout::top_down(gui::Align::Min), core::reference_section_id(""));
  mix_area(mix, g, setter, params);

  core::reference_section(ui, l.drive, kDriveTitle, colors.accent, colors.second, [&](gui::Ui& c) {
    knob_cell(c, c.max_rect(), setter, params.drive, colors.primary, 123.0f * g.s);
  });
  // The pair shares one diameter scaled by s, while the cells split the section's real width, so a
  // wide panel spreads the knobs without enlarging them.
  core::reference_section(ui, l.tone, kEqTitle, colors.accent, colors.second, [&](gui::Ui& c) {
    knob_pair(c, setter, params.low_cut, params.high_cut, colors.primary, 112.0f * g.s);
  });
  core::reference_section(ui, l.modulation, kModulationTitle, colors.accent, colors.second, [&](gui::Ui& c) {
    knob_pair(c, setter, params.modulation_rate, params.modulation_depth_ms, colors.primary, 112.0f * g.s);
  });
  core::reference_section(ui, l.voicing, kModeTitle, colors.accent, colors.second,
                          [&](gui::Ui& c) { voicing_area(c, g, setter, state); });

  // Footer strip: the output footer, the Advanced tile and the drawer it opens.
  core::output_footer(
      ui, gui::Rect::from_ltrb(l.footer.left(), l.footer.top(), g.panel.right() - 245.0f * g.s, l.footer.bottom()),
      *state.readout);
  gui::GuiMemory& memory = ui.memory();
  // The flag passes through a local copy: the tile may flip it, then the drawer may clear it, and
  // the result is stored last. Storing it before the drawer runs would lose a click on the
  // window's close button. The first frame finds no entry and starts closed.
  bool open = memory.get_or<bool>(advanced_open_id(), false);
  const gui::Rect tile =
      gui::Rect::from_center_size({g.panel.right() - 112.0f * g.s, l.footer.center().y}, {204.0f * g.s, 48.0f * g.s});
  if (choice_tile(ui, tile, "advanced", kAdvancedText, open).clicked()) open = !open;
  if (open) advanced_drawer(ui, open, setter, params, *state.display);
  memory.insert(advanced_open_id(), open);
  return l;
}

}  // namespace brimholt::echo

// The stereo analyser's editor frame, dashboard and settings window.
#include "brimholt_scope/src/editor/scope_editor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_format.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_effects/src/lib/choice_dropdown.h"
#include "framework/gui/containers.h"
#include "framework/gui/editor.h"
#include "framework/gui/fonts.h"
#include "framework/gui/widgets.h"

namespace brimholt::scope {
namespace {

// Builds the whole window of a stereo analyser for each frame. The creation function hands the
// shared handles to the framework, whose frame callback draws the product frame, then the header,
// then the dashboard. The dashboard refreshes the capture cache, cuts its panel into rectangles
// and fills each with a card, switching between the stereo view and one large workspace card by
// the workspace parameter. Measurements come from the shared analysis object and the loudness
// taps, and control changes leave through the parameter setter. Buttons anywhere in the dashboard
// only raise a flag in the editor state to open the settings window, which is drawn last.
constexpr gui::Color32 kBlueGrey = gui::Color32::from_rgb(0x90, 0xA3, 0xB8);
constexpr gui::Color32 kViolet = gui::Color32::from_rgb(0x95, 0x4D, 0xFF);
constexpr gui::Color32 kMuted = gui::Color32::from_rgb(0x9D, 0xA3, 0xAF);
constexpr gui::Color32 kAmber = gui::Color32::from_rgb(0xF2, 0xC7, 0x6F);
constexpr float kSettingsKnob = 88.0f;
constexpr float kSpatialKnobMax = 112.0f;

constexpr std::string_view kReferenceNote =
    "Host \u2018Reference stereo\u2019 auxiliary input \u00b7 delay/polarity measurement only; no audio alignment or "
    "subtraction.";
constexpr std::string_view kGlobalNote =
    "Width / Focus share the crossover. Rotation is orthonormal L/R rotation; Balance attenuates the opposing "
    "channel. Strength scales departures from neutral.";
constexpr std::string_view kStereoNote =
    "Reference head is an anatomical sculpture, not an HRTF model or measured height/distance. Mono/Mid=(L+R)/2; "
    "Side=(L\u2212R)/2. Audition follows programme metering.";
constexpr std::string_view kSummaryNote =
    "Both EBU loudness taps integrate continuously. Bypass routes dry and keeps metering warm. Freeze holds plots "
    "only; unfreeze starts new capture/history epochs. Zero transport latency.";
constexpr std::array<std::string_view, 3> kTriggerNames{"Free", "Rising zero crossing", "Host quarter beat"};
constexpr std::array<std::string_view, 2> kOverlayNames{"Four simultaneous lanes", "Overlay"};
constexpr std::array<std::string_view, 3> kAlignNames{"Louder channel", "Left", "Right"};
// The position in a list is the value that choice_row sends, so the order must match the
// parameter's values: pressing "L/R Lissajous" sets stereo_plot to 1.
constexpr std::array<std::string_view, 2> kPlotNames{"Signed Mid/Side field", "L/R Lissajous"};
constexpr std::array<std::string_view, 2> kFollowerNames{"Peak", "RMS"};

// A card's content, scrolling when the card is too short for it, so every control stays
// reachable in a small window.
void scrolling(gui::Ui& ui, const std::function<void(gui::Ui&)>& body) {
  gui::ScrollArea::vertical().id_salt("card-scroll").auto_shrink(false, false).show(ui, body);
}

// Puts the optional tail into the same wrapped row, after the last knob, so that an extra control
// wraps together with the knobs. An empty std::function tests false and adds nothing. The
// parameters are passed as borrowed pointers and must not be null.
void knob_row(gui::Ui& ui, const plugin::ParamSetter& setter, std::initializer_list<const plugin::Param*> params,
              core::Color colour, const std::function<void(gui::Ui&)>& tail = {}) {
  ui.horizontal_wrapped([&](gui::Ui& row) {
    for (const plugin::Param* p : params) core::rotary_knob(row, setter, *p, colour, kSettingsKnob);
    if (tail) tail(row);
  });
}

// A plot well of the available width, 19 px left for the caption under it.
gui::Rect card_plot(gui::Ui& ui) {
  const gui::Rect rect = ui.allocate_space({ui.available_size().x, std::max(ui.available_size().y - 19.0f, 8.0f)});
  core::plot_grid(ui.painter(), rect);
  return rect.shrink(3.0f);
}

void strip(gui::Ui& ui, const plugin::ParamSetter& setter, const ScopeParams& p) {
  ui.with_layout(gui::Layout::top_down(gui::Align::Center), [&](gui::Ui& col) {
    col.label(gui::RichText("STEREO FIELD").size(14.0f).color(kBlueGrey));
    col.horizontal([&](gui::Ui& row) {
      // Centres the row by hand, taking the buttons as 244 px wide and snapping the margin to 1/32
      // px. With 300.1 px available, half the rest is 28.05, which becomes 28.0625. Below 244 px
      // the margin stays 0 instead of going negative. Longer or additional option names need a new
      // width here.
      row.add_space(std::round(std::max(row.available_size().x - 244.0f, 0.0f) / 2.0f * 32.0f) / 32.0f);
      choice_row(row, setter, p.strength, kStrengthNames);
    });
  });
}

void measure_bar(gui::Ui& ui, const plugin::ParamSetter& setter, ScopeEditorHandles& h, core::Color primary) {
  const ScopeParams& p = *h.params;
  ui.horizontal([&](gui::Ui& row) {
    row.small("MEASURE");
    choice_row(row, setter, p.measurement_source, kTapNames);
    core::toggle_button(row, setter, p.delta, primary);
    core::toggle_button(row, setter, p.freeze, primary);
    // A reset is a request to the shared analysis object and not a parameter change, so it
    // bypasses the setter and makes no gesture.
    if (row.button(gui::RichText(kResetMeasurementText)).on_hover_text(kResetMeasurementHover).clicked())
      h.shared->request_reset();
  });
}

void workspace_card(gui::Ui& ui, const plugin::ParamSetter& setter, ScopeEditorHandles& h) {
  const ScopeParams& p = *h.params;
  // Read once, before the back button, so a press on that button leaves the rest of this frame's
  // card on the workspace it started with. The panel choices are read only after their own rows
  // have been handled.
  const int ws = p.workspace.value();
  ui.horizontal([&](gui::Ui& row) {
    workspace_button(row, setter, p, 0, "\u2190 Stereo field");
    if (row.button(gui::RichText("Module settings")).clicked()) h.state->settings_open = true;
  });
  if (ws == 2)
    ui.horizontal_wrapped([&](gui::Ui& row) { choice_row(row, setter, p.spectrum_panel, kSpectrumPanelNames); });
  if (ws == 3)
    ui.horizontal_wrapped([&](gui::Ui& row) { choice_row(row, setter, p.dynamics_panel, kDynamicsPanelNames); });
  if (ws == 5) ui.small(kReferenceNote);
  workspace_view(ui, setter, p, *h.state, *h.shared,
                 workspace_kind(ws, p.spectrum_panel.value(), p.dynamics_panel.value()));
}

}  // namespace

// Reserving both buffers up front means that filling them with up to 4096 frames does not
// reallocate while frames are being drawn.
ScopeEditorState::ScopeEditorState() : view(13) { window.reserve(4096), window_scratch.reserve(4096); }

// Value 0 selects the input tap and any other value the programme tap, in the order of kTapNames.
// The reference points into an object owned by the handles' shared pointers, so both taps must be
// set, and the result must not outlive them.
const LoudnessTap& ScopeEditorHandles::selected_tap() const {
  return params->measurement_source.value() == 0 ? *input_history : *stereo_history;
}

// Takes whatever is left at the cursor, so anything that belongs above the dashboard has to be
// laid out first. With an unbounded available height, a clip bottom of 900 and the cursor at 60,
// the panel gets 840 px.
gui::Rect allocate_dashboard(gui::Ui& ui) {
  // The scroll area around the panel reports an unbounded height: what remains is the
  // visible part below the cursor.
  const float remaining = std::min(ui.available_size().y, ui.clip_rect().bottom() - ui.cursor().y);
  return core::allocate_plot_rect(ui, remaining);
}

// Pure arithmetic on the panel rectangle, with every card placed relative to its top left corner.
// Neighbouring cards are 12 px apart, except that the strip starts 1 px below the field. The
// fractions and the pixel constants depend on each other, so changing one usually means changing
// its counterpart.
ScopeLayout scope_layout(gui::Rect r) {
  const float x = r.left();
  const float y = r.top();
  const float w = r.width();
  const float h = r.height();
  // The upper band gets three quarters of the height less 52 px, which pays for two 12 px gaps and
  // the 28 px bottom strip. For h = 860, g is 593, the lower band runs from 605 to 820, and the
  // strip from 832 to 860.
  const float g = 0.75f * h - 52.0f;
  const float l = 0.215f * w;
  const float m = 0.387f * w;
  const float lower = y + g + 12.0f;
  const float lower_bottom = lower + 0.25f * h;
  // Width shared by the four lower cards once their three 12 px gaps are taken out. Their
  // fractions 0.26, 0.235, 0.27 and 0.235 add up to 1, so the last card ends at the panel's right
  // edge.
  const float u = w - 36.0f;
  const auto rect = gui::Rect::from_ltrb;
  ScopeLayout s;
  s.analysis = rect(x, y, x + l, y + 0.595f * g);
  s.meters = rect(x, y + 0.595f * g + 12.0f, x + l, y + g);
  // Covers the same area as the field, strip, spatial, phase and monitor rectangles together. The
  // overlap is intended to be exclusive: main_panel draws either this card or those five, never
  // both in one frame.
  s.workspace = rect(x + l + 12.0f, y, x + w, y + g);
  s.field = rect(x + l + 12.0f, y, x + l + 12.0f + m, y + g - 79.0f);
  s.strip = rect(x + l + 24.0f, y + g - 78.0f, x + l + m, y + g);
  // The right column takes the width left by the other two, and its three cards with two gaps fill
  // g exactly. For g = 593 they are about 263.9, 186.8 and 118.3 px high, so the monitor card,
  // which pays for both gaps, is the tightest.
  s.spatial = rect(x + l + m + 24.0f, y, x + w, y + 0.445f * g);
  s.phase = rect(x + l + m + 24.0f, y + 0.445f * g + 12.0f, x + w, y + 0.76f * g + 12.0f);
  s.monitor = rect(x + l + m + 24.0f, y + 0.76f * g + 24.0f, x + w, y + g);
  s.analyze = rect(x, lower, x + 0.26f * u, lower_bottom);
  s.process = rect(s.analyze.right() + 12.0f, lower, s.analyze.right() + 12.0f + 0.235f * u, lower_bottom);
  s.control = rect(s.process.right() + 12.0f, lower, s.process.right() + 12.0f + 0.27f * u, lower_bottom);
  s.workspaces = rect(s.control.right() + 12.0f, lower, s.control.right() + 12.0f + 0.235f * u, lower_bottom);
  s.measure = rect(x, y + h - 28.0f, x + 0.64f * w, y + h);
  s.footer = rect(x + 0.64f * w + 12.0f, y + h - 28.0f, x + w, y + h);
  return s;
}

// Wraps the change in a begin and end pair so that one press forms one complete parameter gesture.
// The highlight is decided from the value before the press, so a newly chosen workspace shows as
// selected from the next frame. The target is passed as the plain index, 0 to 5.
gui::Response workspace_button(gui::Ui& ui, const plugin::ParamSetter& setter, const ScopeParams& params, int target,
                               std::string_view text) {
  gui::Response r = gui::Button(gui::RichText(text)).selected(params.workspace.value() == target).show(ui);
  if (r.clicked()) {
    setter.begin_set_parameter(params.workspace);
    setter.set_parameter(params.workspace, static_cast<float>(target));
    setter.end_set_parameter(params.workspace);
  }
  return r;
}

void choice_row(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::IntParam& param,
                std::span<const std::string_view> options) {
  // Read once before the loop, so a press partway along the row cannot leave two buttons
  // highlighted in the same frame. A value outside the options highlights none.
  const int current = param.value();
  for (std::size_t i = 0; i < options.size(); ++i) {
    const int v = static_cast<int>(i);
    if (gui::Button(gui::RichText(options[i])).selected(current == v).show(ui).clicked()) {
      setter.begin_set_parameter(param);
      setter.set_parameter(param, static_cast<float>(v));
      setter.end_set_parameter(param);
    }
  }
}

std::string fft_resolution_text(float sample_rate) {
  return fmt::format(
      "FFT resolution {:.2f} Hz \u00b7 third-octave bands are FFT-derived, not an IEC-certified filter bank.",
      sample_rate / 4096.0f);
}

// Shows the controls common to all workspaces first, then those of the current one, then live
// readings. It draws into whatever Ui it is given and leaves scrolling and the window frame to
// settings_window.
void settings_contents(gui::Ui& ui, const plugin::ParamSetter& setter, ScopeEditorHandles& h) {
  const ScopeParams& p = *h.params;
  const core::Color primary = core::product_info(kProductId).primary;
  ui.horizontal_wrapped([&](gui::Ui& row) { choice_row(row, setter, p.workspace, kWorkspaceNames); });
  knob_row(ui, setter, {&p.split, &p.output, &p.target_lufs, &p.window_ms, &p.zoom}, primary);
  ui.small(kGlobalNote);
  // Workspace 1 has no case of its own and falls to the default, so the loudness view shows just
  // the common controls, among them the target level.
  switch (p.workspace.value()) {
    case 0:
      core::toggle_button(ui, setter, p.head_view, primary);
      ui.horizontal_wrapped([&](gui::Ui& row) { choice_row(row, setter, p.stereo_plot, kPlotNames); });
      ui.small(kStereoNote);
      break;
    case 2:
      // The peak hold toggle travels as the row's tail, so it follows the last knob when the row
      // wraps.
      knob_row(ui, setter, {&p.low_split, &p.high_split, &p.smoothing, &p.range_db, &p.intensity, &p.time_seconds},
               primary, [&](gui::Ui& row) { core::toggle_button(row, setter, p.peak_hold, primary); });
      ui.label(gui::RichText(fft_resolution_text(static_cast<float>(h.shared->sample_rate.load()))));
      break;
    case 3:
      knob_row(
          ui, setter,
          {&p.clip_threshold, &p.flux_threshold, &p.cooldown_ms, &p.attack_ms, &p.release_ms, &p.envelope_threshold},
          primary);
      effects::choice_selector(ui, setter, p.envelope_mode, "Follower", kFollowerNames);
      break;
    case 4:
      effects::choice_selector(ui, setter, p.scope_trigger, "Trigger", kTriggerNames);
      effects::choice_selector(ui, setter, p.scope_overlay, "View", kOverlayNames);
      knob_row(ui, setter, {&p.cursor_a, &p.cursor_b}, primary);
      break;
    case 5:
      knob_row(ui, setter, {&p.max_lag}, primary);
      effects::choice_selector(ui, setter, p.align_source, "Alignment source", kAlignNames);
      break;
    default: break;
  }
  // The loudness and true peak figures follow the tap chosen in the measure bar. Each one is a
  // separate relaxed load, so figures published together may be seen from slightly different
  // moments; they are for display and must not be used as one consistent set.
  const LoudnessTap& tap = h.selected_tap();
  const float elapsed = tap.readout->elapsed_seconds.load(std::memory_order_relaxed);
  const float short_term = tap.readout->short_term.load(std::memory_order_relaxed);
  const float tp_left = tap.readout->true_peak_left.load(std::memory_order_relaxed);
  const float tp_right = tap.readout->true_peak_right.load(std::memory_order_relaxed);
  // Fetched once, so the left and right RMS figures below come from the same summary.
  const analysis::LevelSummary s = h.shared->level_summary();
  // The difference is signed: a short-term level of -16 against a target of -14 reads as -2 LU,
  // which is below target.
  ui.label(gui::RichText(fmt::format("Active integration {:.1f} s \u00b7 short-term \u2212 target {}", elapsed,
                                     analysis::format_level(short_term - p.target_lufs.value(), "LU"))));
  ui.label(gui::RichText(
      fmt::format("True peak L / R: {} / {} dBTP \u00b7 RMS L / R: {} / {}", core::format_loudness(tp_left),
                  core::format_loudness(tp_right),
                  analysis::format_level(analysis::amplitude_db(static_cast<double>(s.rms_left)), "dBFS"),
                  analysis::format_level(analysis::amplitude_db(static_cast<double>(s.rms_right)), "dBFS"))));
  ui.small(kSummaryNote);
}

void settings_window(gui::Ui& ui, const plugin::ParamSetter& setter, ScopeEditorHandles& h) {
  // Nothing is laid out while the window is closed. The window receives the address of the same
  // flag, so closing it there takes effect through this test.
  if (!h.state->settings_open) return;
  gui::Window(std::string(kSettingsTitle))
      .open(&h.state->settings_open)
      .default_size({1120.0f, 590.0f})
      .show(ui, [&](gui::Ui& body) {
        gui::ScrollArea::vertical().id_salt("settings-scroll").auto_shrink(false, false).show(body, [&](gui::Ui& area) {
          settings_contents(area, setter, h);
        });
      });
}

// Order matters here. The header measurement comes before the dashboard takes the remaining space,
// the cache refresh before the cards that read it, and the settings window after the buttons that
// open it.
void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter, ScopeEditorHandles& h) {
  const ScopeParams& p = *h.params;
  ScopeEditorState& state = *h.state;
  const LoudnessTap& tap = h.selected_tap();
  core::header_measurement(ui, *tap.readout);
  ui.spacing_mut().item_spacing = {10.0f, 4.0f};
  ui.spacing_mut().button_padding = {10.0f, 3.0f};
  // Run once per frame ahead of every card, so the field plot, the small spectrum and the Main and
  // Ref levels all draw from the same cached state.
  refresh_capture_cache(state, *h.shared);

  const ScopeLayout l = scope_layout(allocate_dashboard(ui));
  const core::Color accent = ui.visuals().selection.stroke.color;
  const core::Color second = core::instrument_secondary(ui).value_or(accent);
  const core::Color primary = info.primary;
  const auto card = [&](gui::Rect rect, std::string_view title, const std::function<void(gui::Ui&)>& body) {
    core::reference_section(ui, rect, title, accent, second, body);
  };
  // Decides the upper band for the whole frame. The workspace buttons in the lower cards are
  // handled later, so pressing one changes the upper band on the next frame.
  const int ws = p.workspace.value();

  card(l.analysis, kAnalysisTitle, [&](gui::Ui& c) { analysis_panel(c, tap, *h.shared); });
  card(l.meters, kMetersTitle, [&](gui::Ui& c) { stereo_field_plot(c, state, p, c.available_size().y); });
  if (ws != 0) {
    // The clamp keeps the index inside the six titles whatever the parameter holds: a value of 7
    // would show the title at 5. Entry 0 is empty because this branch is not reached for workspace
    // 0.
    card(l.workspace, kWorkspaceTitles[static_cast<std::size_t>(std::clamp(ws, 1, 5))],
         [&](gui::Ui& c) { workspace_card(c, setter, h); });
  } else {
    if (p.head_view.value()) {
      // The head is drawn directly on the panel without a card around it, so the field rectangle
      // has to be registered for clicks and drags by hand. The response goes to the head object,
      // which lives in the editor state and so outlasts the frame.
      gui::Response r = ui.interact(l.field, gui::Id(kHeadOrbitId), gui::Sense::click_and_drag());
      gui::Painter painter = ui.painter();
      state.head.show(painter, r);
    } else {
      card(l.field, kFieldTitle, [&](gui::Ui& c) { stereo_field_plot(c, state, p, c.available_size().y); });
    }
    card(l.strip, "", [&](gui::Ui& c) { strip(c, setter, p); });
    card(l.spatial, kSpatialTitle, [&](gui::Ui& c) {
      scrolling(c, [&](gui::Ui& area) {
        // Sizes four knobs to fit on one line, the 36 px being the three 12 px gaps set just
        // below. With 430 px available each is 98.5 px across, and from 484 px on the cap of 112
        // applies. Adding a knob means changing both the 36 and the 4.
        const float diameter = std::min((area.available_size().x - 36.0f) / 4.0f, kSpatialKnobMax);
        area.horizontal([&](gui::Ui& row) {
          row.spacing_mut().item_spacing.x = 12.0f;
          for (const plugin::FloatParam* k : {&p.width, &p.rotation, &p.balance, &p.focus})
            core::rotary_knob(row, setter, *k, primary, diameter);
        });
      });
    });
    card(l.phase, kPhaseTitle, [&](gui::Ui& c) { phase_correlation_panel(c, *h.shared); });
    card(l.monitor, kMonitorTitle, [&](gui::Ui& c) {
      scrolling(c, [&](gui::Ui& area) {
        area.horizontal_wrapped([&](gui::Ui& row) { choice_row(row, setter, p.monitor, kMonitorNames); });
      });
    });
  }

  card(l.analyze, kAnalyzeTitle, [&](gui::Ui& c) {
    workspace_button(c, setter, p, 2, "Spectrum \u2192");
    mini_spectrum_plot(c, card_plot(c), state);
    c.small("Measured L / R \u00b7 logarithmic FFT");
  });
  card(l.process, kProcessTitle, [&](gui::Ui& c) {
    c.horizontal([&](gui::Ui& row) {
      workspace_button(row, setter, p, 3, "Dynamics \u2192");
      workspace_button(row, setter, p, 4, "Scope \u2192");
    });
    // The indices pick the first four entries of the level summary. Static storage lets the plot
    // take a span of the array without a copy or a capture.
    static constexpr std::array<StatSeries, 4> kSeries{StatSeries{0, kBlueGrey}, StatSeries{1, kViolet},
                                                       StatSeries{2, kMuted}, StatSeries{3, kAmber}};
    statistics_history_plot(c, card_plot(c), *h.shared, kSeries, false);
    c.small("Actual peak / RMS window history");
  });
  card(l.control, kControlTitle, [&](gui::Ui& c) {
    workspace_button(c, setter, p, 1, "Loudness \u2192");
    loudness_history_plot(c, card_plot(c), tap);
    c.small("Momentary / short-term / integrated \u00b7 \u221260\u20260 LUFS");
  });
  card(l.workspaces, kWorkspaceTitle, [&](gui::Ui& c) {
    scrolling(c, [&](gui::Ui& area) {
      area.horizontal([&](gui::Ui& row) {
        workspace_button(row, setter, p, 0, "Stereo");
        workspace_button(row, setter, p, 5, "Reference \u2192");
      });
      area.small(h.shared->aux_present.load(std::memory_order_relaxed) ? "Reference aux connected"
                                                                       : "Reference aux not connected");
      // Computed from the window cached earlier in this frame, not from a fresh read of the shared
      // data.
      const auto [main, ref] = window_levels(state.window);
      level_row(area, "Main", main, kBlueGrey);
      level_row(area, "Ref", ref, kViolet);
      if (area.button(gui::RichText("Processing / measurement settings")).clicked()) state.settings_open = true;
    });
  });
  gui::Ui bar = ui.child_ui(l.measure, gui::Layout::left_to_right(gui::Align::Center), "measure-bar");
  measure_bar(bar, setter, h, primary);
  // The footer always reads the programme tap, while the header measurement and the loudness cards
  // follow the selected one. Switching the measure bar to Input therefore leaves the footer's
  // source unchanged.
  core::output_footer(ui, l.footer, *h.stereo_history->readout);
  // Comes after every button that raises settings_open, so a press opens the window in the same
  // frame.
  settings_window(ui, setter, h);
}

// Runs once for each frame drawn. The header is laid out first because main_panel sizes the
// dashboard from the space left beneath it. Inside the frame the setter passed to the callback is
// used, not the outer one.
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, ScopeEditorHandles& h) {
  core::product_frame(ui, kProductId, setter, h.params->bypass,
                      [&h](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                           const plugin::ParamSetter& content_setter, const plugin::BoolParam& bypass) {
                        core::editor_header(content, info, kProductId, content_setter, bypass);
                        main_panel(content, info, content_setter, h);
                      });
}

// Takes over the handles and creates the editor state only when the caller supplied none, so a
// caller that passes its own keeps the cache, head and open flag. The params pointer is
// dereferenced at once and must be set.
std::unique_ptr<plugin::Editor> create_scope_editor(ScopeEditorHandles handles) {
  if (!handles.state) handles.state = std::make_shared<ScopeEditorState>();
  // Copied out before the call below, since the handles are moved in the same argument list and
  // the order in which arguments are evaluated is not fixed.
  std::shared_ptr<plugin::EditorState> size = handles.params->editor_state;
  auto editor = gui::create_editor<ScopeEditorHandles>(
      std::move(size), std::move(handles), [](gui::Context& ctx) { core::install_theme(ctx, kProductId); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, ScopeEditorHandles& h) {
        editor_frame_hook(ui, setter, h);
      });
  // The cast is unchecked and relies on gui::create_editor returning a GuiEditor. The minimum size
  // keeps the fractional cards from shrinking below their rows.
  static_cast<gui::GuiEditor&>(*editor).set_minimum_size(kMinimumEditorSize);
  return editor;
}

}  // namespace brimholt::scope

/*
 * Draws the editor anew on each frame from the shared records. The frame hook wraps duck_panel in
 * the common product frame; the panel reserves one block of fixed height, cuts it into five
 * rectangles and fills them with the routing row, the knobs, the measured section, the curve and
 * the footer. Tempo and detector level come in as relaxed atomic loads, while edits go out through
 * the parameter setter. The mode parameter decides which controls appear. The one thing kept
 * between frames here is the signal window's open flag, in the GUI's memory.
 */
#include "brimholt_duck/src/ui/duck_editor.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_duck/src/dsp/duck_engine.h"
#include "brimholt_effects/src/lib/choice_dropdown.h"
#include "brimholt_effects/src/lib/decimal_text.h"
#include "brimholt_effects/src/lib/envelope_node_editor.h"
#include "brimholt_effects/src/lib/signal_detail_window.h"
#include "framework/gui/containers.h"
#include "framework/plugin/plugin.h"

namespace brimholt::duck {

namespace {

constexpr core::Color kDeltaColor = core::palette::kAlert;  // every editor's delta colour
constexpr float kSmallestKnob = 52.0f;                      // the knob's own smallest width
constexpr float kCurveMargin = 64.0f;                       // the label and the caption under the plot
constexpr float kSmallestCurve = 120.0f;

// A row of knobs of one colour each at its nominal diameter where the row fits, all shrunk
// alike where it does not (never below the knob's own smallest width).
void knob_row(gui::Ui& ui, const plugin::ParamSetter& setter,
              std::initializer_list<std::pair<const plugin::Param*, float>> knobs, core::Color color) {
  // The list needs at least one knob, since the spacing counts the gaps as size minus one. With
  // two knobs of 90, a gap of 8 and a width of 148, the scale is 140 / 180 and each knob comes out
  // at 70. Once the 52 floor takes hold, the row can be wider than the space it has.
  ui.horizontal([&](gui::Ui& row) {
    float wanted = 0.0f;
    for (const auto& k : knobs) wanted += k.second;
    const float spacing = row.style().spacing.item_spacing.x * static_cast<float>(knobs.size() - 1);
    const float scale = std::fmin(1.0f, (row.available_width() - spacing) / wanted);
    for (const auto& [param, diameter] : knobs)
      core::rotary_knob(row, setter, *param, color, std::fmax(diameter * scale, kSmallestKnob));
  });
}

}  // namespace

// Splits the area by fractions: the upper row ends at 0.64, the lower one spans 0.66 to 0.92 and
// the footer starts at 0.94, which leaves gaps of 0.02 of the height. An area of 1000 by 500 at
// the origin puts the envelope at x 320 with a size of 680 by 320.
DuckPanelLayout duck_panel_layout(gui::Rect area) {
  const float x0 = area.left();
  const float y0 = area.top();
  const float w = area.width();
  const float h = area.height();
  auto at = [&](float left, float top, float width, float height) {
    return gui::Rect::from_min_size({x0 + left * w, y0 + top * h}, {width * w, height * h});
  };
  DuckPanelLayout l;
  l.routing = at(0.0f, 0.66f, 0.49f, 0.26f);
  l.amount = at(0.0f, 0.0f, 0.31f, 0.64f);
  l.measured = at(0.5f, 0.66f, 0.5f, 0.26f);
  l.envelope = at(0.32f, 0.0f, 0.68f, 0.64f);
  // Built from its edges, so the footer ends exactly on the area's right and bottom sides.
  l.footer = gui::Rect::from_ltrb(x0, y0 + 0.94f * h, x0 + w, y0 + h);
  return l;
}

// At 120 BPM a beat lasts 500 ms, so a whole-note cycle (4 beats) gives 2000 ms. The tempo must be
// above 0; the tempo cell meets this, as it starts at 120 and takes only finite positive host
// tempos.
double cycle_length_ms(double tempo_bpm, std::int32_t division) {
  return 60000.0 / tempo_bpm * beats_per_cycle(division);
}

// A height of 300 leaves 236 for the plot; from 184 downwards it stays at 120 and the content
// outgrows its area.
float curve_plot_height(float available_height) { return std::fmax(available_height - kCurveMargin, kSmallestCurve); }

// The order must follow DuckEngine::Lane, because labels and lanes are matched by index. The
// engine's last two lanes are always 0 and get no label.
std::array<std::string_view, 4> detector_lane_labels(std::int32_t detector_source) {
  return {"Main L", detector_source == 0 ? "Internal detector L" : "External detector L", "Delivered output L",
          "Linear gain envelope"};
}

// Ends in the same "duck-signal" suffix as the key in duck_measured_section; change both together.
gui::Id signal_window_open_id() { return core::reference_section_id(kMeasuredTitle).with("duck-signal"); }

void duck_routing_row(gui::Ui& ui, const plugin::ParamSetter& setter, const DuckParams& p,
                      const std::atomic<double>& detector_level) {
  ui.horizontal_wrapped([&](gui::Ui& row) {
    core::toggle_button(row, setter, p.delta, kDeltaColor);
    effects::choice_dropdown(row, setter, p.mode, "Trigger", kModeNames);
    row.label("\u2192");
    const std::int32_t mode = p.mode.value();
    if (mode == kModeSidechain) {
      effects::choice_dropdown(row, setter, p.detector_source, "Source", kSourceNames);
      // Relaxed is enough, as no other data depends on this number. It is the envelope's peak over
      // the last block, with -200 for silence.
      const double level = detector_level.load(std::memory_order_relaxed);
      row.label(effects::one_decimal(static_cast<float>(level)) + " dBFS");
    } else if (mode == kModeTempo) {
      row.label(kTempoSource);
    } else {
      row.label(kMidiSource);
    }
    row.label("\u2192");
    row.label(kTarget).on_hover_text(kTargetHoverText);
  });
}

void duck_signal_lanes(gui::Ui& ui, const effects::SignalLanes& lanes, const DuckParams& p,
                       const plugin::ParamSetter& setter) {
  const auto labels = detector_lane_labels(p.detector_source.value());
  // Null outside sidechain mode, where crossing the threshold starts no cycle.
  const plugin::FloatParam* threshold = p.mode.value() == kModeSidechain ? &p.threshold : nullptr;
  effects::signal_detail_window(lanes, ui, labels, threshold, setter, kSignalLanesHeight);
}

void duck_measured_section(gui::Ui& ui, const plugin::ParamSetter& setter, const DuckEditorHandles& handles) {
  const gui::Id open_id = ui.id().with("duck-signal");
  bool open = ui.memory().get_or<bool>(open_id, false);
  if (ui.button(kSignalButton).clicked()) open = !open;
  if (open) {
    gui::Window(std::string(kSignalWindowTitle))
        .open(&open)
        .default_size(kSignalWindowSize)
        .show(ui, [&](gui::Ui& body) { duck_signal_lanes(body, *handles.lanes, *handles.params, setter); });
  }
  // Stored after the window has run, because the window's own close button clears the flag through
  // the pointer; an earlier store would reopen it on the next frame.
  ui.memory().insert<bool>(open_id, open);
  ui.label(kMeasuredNote).on_hover_text(kMeasuredHoverText);
}

void duck_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                const DuckEditorHandles& handles) {
  DuckParams& p = *handles.params;
  core::editor_header(ui, info, plugin::product_description().id, setter, p.bypass);
  core::header_measurement(ui, *handles.readout);
  const DuckPanelLayout layout = duck_panel_layout(core::allocate_plot_rect(ui, kMainSectionHeight));

  const core::Color primary = info.primary;
  const core::Color secondary = info.secondary;
  // Falls back to the primary colour when the instrument has no secondary one.
  const core::Color second = core::instrument_secondary(ui).value_or(primary);

  core::reference_section(ui, layout.routing, kRoutingTitle, primary, second, [&](gui::Ui& area) {
    gui::ScrollArea::vertical().id_salt("routing").show(
        area, [&](gui::Ui& body) { duck_routing_row(body, setter, p, *handles.detector_level); });
  });
  core::reference_section(ui, layout.amount, kAmountTitle, primary, second, [&](gui::Ui& area) {
    knob_row(area, setter, {{&p.depth, kAmountKnobDiameter}, {&p.mix, kAmountKnobDiameter}}, primary);
    // The threshold knob shows only where it can trigger a cycle; the output knob stays in every
    // mode.
    if (p.mode.value() == kModeSidechain) {
      knob_row(area, setter, {{&p.threshold, kThresholdKnobDiameter}, {&p.output, kOutputKnobDiameter}}, secondary);
    } else {
      knob_row(area, setter, {{&p.output, kOutputKnobDiameter}}, secondary);
    }
    effects::choice_dropdown(area, setter, p.division, "Cycle length", kDivisionNames);
  });
  core::reference_section(ui, layout.measured, kMeasuredTitle, primary, second,
                          [&](gui::Ui& area) { duck_measured_section(area, setter, handles); });
  core::reference_section(ui, layout.envelope, kEnvelopeTitle, primary, second, [&](gui::Ui& area) {
    // Taken before the label uses up space, since kCurveMargin already includes the label's
    // height; measured later, it would be subtracted twice.
    const float h = area.available_height();
    area.label(kCurveLabel);
    const effects::EnvelopeParams envelope{{&p.node0, &p.node1, &p.node2, &p.node3, &p.node4},
                                           {&p.time1, &p.time2, &p.time3}};
    const double ms = cycle_length_ms(handles.tempo->load(std::memory_order_relaxed), p.division.value());
    effects::envelope_node_editor(area, setter, envelope, false, static_cast<float>(ms), curve_plot_height(h));
  });
  core::output_footer(ui, layout.footer, *handles.readout);
}

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const DuckEditorHandles& handles) {
  core::product_frame(ui, plugin::product_description().id, setter, handles.params->bypass,
                      [&handles](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                                 const plugin::ParamSetter& content_setter,
                                 const plugin::BoolParam&) { duck_panel(content, info, content_setter, handles); });
}

}  // namespace brimholt::duck

/*
 * Builds the drawer window and turns its clicks into parameter gestures or trigger requests. Each
 * frame reads phrase_clock, draws the two clock choices, then shows the knobs that belong to the
 * clock in force. Parameter changes go out through the setter, while the trigger button bumps a
 * counter in the shared display state. The window clears the caller's open flag when it is closed,
 * so the caller has to keep that flag between frames.
 */
#include "brimholt_echo/src/ui/advanced_drawer.h"

#include <atomic>
#include <string>

#include "brimholt_core/src/design/rotary_knob.h"
#include "framework/gui/containers.h"
#include "framework/gui/widgets.h"

namespace brimholt::echo {

namespace {

constexpr core::Color kMuted = core::Color::from_rgb(0x9D, 0xA3, 0xAF);
constexpr float kDrawerHeight = 290.0f;

void wrapped(gui::Ui& ui, std::string_view text, std::optional<core::Color> color = std::nullopt) {
  gui::RichText rich{text};
  if (color) rich.color(*color);
  gui::Label(rich).wrap(true).show(ui);
}

}  // namespace

// The setter takes normalized values, so preview_normalized converts the plain index first. Begin
// and end must stay paired around the write for the host to see one complete edit.
void set_index_gesture(const plugin::ParamSetter& setter, const plugin::Param& param, int index) {
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, param.preview_normalized(static_cast<float>(index)));
  setter.end_set_parameter(param);
}

void advanced_drawer(gui::Ui& ui, bool& open, const plugin::ParamSetter& setter, const EchoParams& params,
                     EchoDisplayState& display) {
  if (!open) return;
  const core::Color accent = ui.visuals().selection.stroke.color;
  gui::Window(std::string(kDrawerTitle))
      .id(gui::Id(kDrawerId))
      .open(&open)
      .anchor({1.0f, 1.0f}, kDrawerOffset)
      .default_size({kDrawerWidth, kDrawerHeight})
      .movable(false)
      .collapsible(false)
      .show(ui, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
          const bool host = params.phrase_clock.value() == 1;
          if (row.selectable_label(!host, kManualClockText).clicked())
            set_index_gesture(setter, params.phrase_clock, 0);
          if (row.selectable_label(host, kHostClockText).clicked()) set_index_gesture(setter, params.phrase_clock, 1);
          // The clock is read again instead of reusing host, because a click on a label just above
          // may have changed it. The count only signals that a trigger happened and publishes no
          // other data, so relaxed order is enough.
          if (params.phrase_clock.value() != 1 && row.button(kTriggerText).clicked())
            display.trigger_count.fetch_add(1, std::memory_order_relaxed);
        });
        body.add_space(12.0f);
        body.with_layout(gui::Layout::left_to_right(gui::Align::Min), [&](gui::Ui& row) {
          // Beats and origin apply to the host grid, milliseconds to manual phrases; the output
          // knob follows in both cases.
          if (params.phrase_clock.value() == 1) {
            core::rotary_knob(row, setter, params.phrase_beats, accent, kDrawerKnobDiameter);
            core::rotary_knob(row, setter, params.phrase_origin_beats, accent, kDrawerKnobDiameter);
          } else {
            core::rotary_knob(row, setter, params.phrase_duration_ms, accent, kDrawerKnobDiameter);
          }
          core::rotary_knob(row, setter, params.output, accent, kDrawerKnobDiameter);
          // The help column has a fixed width, so the wrapped texts break at the same places
          // whichever knobs stand to its left.
          row.allocate_ui_with_layout({kDrawerHelpWidth, row.available_height()},
                                      gui::Layout::top_down(gui::Align::Min), [](gui::Ui& help) {
                                        wrapped(help, kHelpTitle);
                                        wrapped(help, kHelpAdmission);
                                        help.add_space(8.0f);
                                        wrapped(help, kHelpClocks);
                                        help.add_space(8.0f);
                                        wrapped(help, kHelpSignal, kMuted);
                                      });
        });
      });
}

}  // namespace brimholt::echo

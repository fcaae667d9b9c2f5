/*
 * Picks the tempo mode from two switches and draws that mode's text block. The free and host modes
 * just show values, while the manual mode also writes its parameter through begin, set and end. A
 * drag spans several frames, so its state is kept in the GUI memory and dropped once idle.
 */
#include "brimholt_echo/src/widgets/tempo_readout.h"

#include <atomic>

#include <fmt/format.h>

#include "framework/gui/widgets.h"

namespace brimholt::echo {

namespace {

constexpr core::Color kMuted = core::Color::from_rgb(0x9D, 0xA3, 0xAF);

// The BPM field's drag: armed by a press on the field, open from its first move while the
// button is held until the release.
struct BpmDrag {
  bool armed = false;
  bool open = false;
  bool operator==(const BpmDrag&) const = default;
};

}  // namespace

TempoMode tempo_mode(const EchoParams& params) {
  if (params.sync.value()) return TempoMode::HostSync;
  if (params.manual_bpm_mode.value()) return TempoMode::ManualTempo;
  return TempoMode::FreeTime;
}

std::string free_time_heading(float time_ms) { return fmt::format("{:.1f} ms", time_ms); }
std::string host_tempo_heading(float tempo_bpm) { return fmt::format("{:.1f} BPM", tempo_bpm); }
std::string host_tempo_fallback(float tempo_bpm) {
  // The comparison is false for NaN as well, so it takes the 120 branch together with zero and
  // negative tempos.
  return fmt::format("Last valid / initial fallback: {:.1f} BPM", tempo_bpm > 0.0f ? tempo_bpm : 120.0f);
}

gui::Response bpm_drag_value(gui::Ui& ui, float& value) {
  return gui::DragValue(&value).range(10.0f, 960.0f).speed(0.2f).suffix(" BPM").show(ui);
}

void tempo_readout(gui::Ui& ui, TempoMode mode, const EchoParams& params, const plugin::ParamSetter& setter,
                   const EchoDisplayState& display, core::Color primary) {
  switch (mode) {
    case TempoMode::FreeTime:
      ui.heading(free_time_heading(params.time.value()));
      ui.colored_label(kMuted, kFreeTimeCaption);
      return;
    case TempoMode::ManualTempo: {
      const plugin::FloatParam& bpm = params.manual_bpm;
      // The field edits this local copy; the parameter itself changes through the setter calls
      // below.
      float value = bpm.value();
      const gui::Response r = bpm_drag_value(ui, value);
      gui::Input& input = ui.input();
      const gui::Id drag_id = ui.id().with("bpm-drag");
      BpmDrag drag = ui.memory().get_or<BpmDrag>(drag_id, BpmDrag{});
      const bool down = input.button_down(gui::PointerButton::Primary);
      if (input.button_pressed(gui::PointerButton::Primary)) {
        const auto at = input.pointer_pos();
        // A press elsewhere disarms, so a change that arrives while the button is held outside the
        // field is sent as its own full gesture.
        drag.armed = at && r.rect.contains(*at);
      }
      // Release clears armed but leaves open set; that pair is what tells the close step below to
      // send the end.
      if (!down) drag.armed = false;
      // Comes before the close step, so a change on the release frame still lands inside the open
      // gesture.
      if (r.changed()) {
        const float n = bpm.preview_normalized(value);
        if (drag.armed && !drag.open) {
          setter.begin_set_parameter(bpm);
          drag.open = true;
        }
        if (!drag.open) setter.begin_set_parameter(bpm);
        setter.set_parameter_normalized(bpm, n);
        if (!drag.open) setter.end_set_parameter(bpm);
      }
      if (drag.open && !drag.armed) {
        setter.end_set_parameter(bpm);
        drag.open = false;
      }
      // An idle drag equals the default that get_or supplies, so its entry can be removed.
      if (drag == BpmDrag{}) {
        ui.memory().remove(drag_id);
      } else {
        ui.memory().insert(drag_id, drag);
      }
      ui.colored_label(kMuted, kManualTempoCaption);
      return;
    }
    case TempoMode::HostSync: {
      const float tempo = display.tempo_bpm.load(std::memory_order_relaxed);
      if (display.host_tempo_valid.load(std::memory_order_relaxed) != 0) {
        ui.heading(host_tempo_heading(tempo));
        ui.colored_label(primary, kHostSyncCaption);
      } else {
        ui.colored_label(kWarningText, kHostTempoUnavailable);
        ui.label(host_tempo_fallback(tempo));
      }
      return;
    }
  }
}

}  // namespace brimholt::echo

// The design system's rotary knob: a round dial with a 270-degree value arc, the parameter's
// name under it and its value text under that. It edits a float, int or enum parameter only
// through the parameter setter, so hosts record automation: a vertical drag is one gesture
// from drag start to drag stop; a double click (default value), an arrow key or wheel step
// while the dial holds keyboard focus, and a typed value (click the value text) are each one
// complete begin / set / end gesture. Gestures are always well formed: a change that arrives
// while a drag is open (a key step, a typed value committed by the press that starts the
// drag) is set inside the open gesture instead of opening a second one.
//
// Per-knob state lives only in the GUI context's temporary memory under ids derived from the
// dial id (the enclosing UI's id combined with "rotary" and the parameter's identity, so two
// knobs of one parameter in one UI share it): the drag value, the entry text and the entry's
// focus request. [gui thread]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "framework/gui/context.h"
#include "framework/gui/id.h"
#include "framework/gui/input.h"
#include "framework/gui/painter.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::core {

// The smallest diameter; a knob is this wide and 44 px taller than wide at least.
inline constexpr float kKnobMinDiameter = 52.0f;
inline constexpr float kKnobLabelsHeight = 44.0f;
// From this diameter on the labels and the entry field use the larger font sizes.
inline constexpr float kKnobLargeDiameter = 110.0f;
// Normalised change per point of vertical drag, and with Shift held.
inline constexpr float kKnobDragPerPoint = 0.004f;
inline constexpr float kKnobFineDragPerPoint = 0.0004f;

// The second line of the dial's hover text.
inline constexpr std::string_view kKnobDragHint = "Drag vertically \u00b7 Shift = fine \u00b7 double-click = default";
inline constexpr std::string_view kKnobTypeHint = "Click the value to type; focus the dial for arrows/wheel.";

// The knob: D = max(diameter, 52) wide, D + 44 high, allocated in the UI's layout. `color` is
// the accent; the value arc runs from it to the product's secondary colour (the editor
// memory's "instrument-secondary", `color` when none is stored). Returns the dial's response:
// changed() in every frame in which the knob set the parameter, with the hover text attached.
gui::Response rotary_knob(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::Param& param, Color color,
                          float diameter);
inline gui::Response rotary_knob(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::Param& param,
                                 std::uint32_t packed_color, float diameter) {
  return rotary_knob(ui, setter, param, Color::from_packed(packed_color), diameter);
}

// ---- the knob's memory

// The dial id of `param`'s knob in `ui`, and the ids derived from it.
gui::Id knob_dial_id(const gui::Ui& ui, const plugin::Param& param);
inline gui::Id knob_entry_id(gui::Id dial_id) { return dial_id.with("entry"); }
inline gui::Id knob_focus_request_id(gui::Id dial_id) { return knob_entry_id(dial_id).with("focus"); }

// The drag value: the normalised value of a drag in progress, stored from drag start to drag
// stop (with the frame it was last moved in, so two knobs sharing it move it once a frame).
struct KnobDragValue {
  float normalized = 0.0f;
  std::uint64_t frame = 0;
  bool operator==(const KnobDragValue&) const = default;
};
std::optional<float> knob_drag_value(const gui::GuiMemory& memory, gui::Id dial_id);

// The entry text while a typed value is being edited.
std::optional<std::string> knob_entry_text(const gui::GuiMemory& memory, gui::Id dial_id);

// Begins typed entry: stores the value text without unit of the parameter's current value as
// the entry text, then sets the focus request.
void knob_focus_set(gui::GuiMemory& memory, gui::Id dial_id, const plugin::Param& param);
// Whether the focus request is set, and its removal.
bool knob_focus_get(const gui::GuiMemory& memory, gui::Id dial_id);
void knob_focus_clear(gui::GuiMemory& memory, gui::Id dial_id);

// ---- pieces of the knob's behaviour

// The normalised value one step up or down from `normalized`: its plain value snapped to the
// parameter's step, then the parameter's next (previous) step, the finer one with `fine`.
float knob_step(const plugin::Param& param, float normalized, bool up, bool fine);

// The arrow keys of a dial that holds keyboard focus: presses of ArrowUp (ArrowRight when the
// frame holds no ArrowUp) without Ctrl or Command are consumed from the input and give one
// step up, then likewise ArrowDown (else ArrowLeft) one step down, which wins when both
// occur. Several presses of one key in one frame make one step. None when no key was taken.
std::optional<float> knob_key_steps(gui::Input& input, const plugin::Param& param, float normalized, bool fine);

// The value label's text for a value text: a text that is a decimal number as a whole
// (optional sign; digits with an optional fraction and exponent, or inf, infinity, nan) is
// rewritten with the fewest decimals, 0 to 6, that read back as a single-precision number
// equal to it or within 2^-19 of it relative to the larger magnitude (6 when none shorter
// does); any other text (one with a unit, say) is returned as it is.
std::string knob_value_label(std::string_view text);

}  // namespace brimholt::core

// The per-frame input of an editor window: an ordered list of events as the window shell
// collected them. Filters (the product frame's key filter, knobs taking arrow keys, musical
// typing) work on this list before the GUI toolkit is fed what remains. [gui thread]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brimholt::gui {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool super = false;  // the Windows / Super key
  // The platform's command modifier: Ctrl on Linux and Windows.
  bool command() const { return ctrl; }
  bool any() const { return shift || ctrl || alt || super; }
  bool operator==(const Modifiers&) const = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };

struct InputEvent {
  enum class Type : std::uint8_t {
    Key,            // key, pressed, repeat, modifiers
    Text,           // text (typed characters, UTF-8)
    PointerMoved,   // x, y
    PointerButton,  // button, pressed, x, y, modifiers
    PointerGone,    // the pointer left the window
    Wheel,          // dx, dy in points (see below)
    Focus,          // focused
  };

  Type type = Type::Key;
  // Key: the W3C KeyboardEvent.key value of the logical key: "a", "A", " ", "Enter",
  // "Escape", "Tab", "Backspace", "Delete", "ArrowLeft", "ArrowRight", "ArrowUp",
  // "ArrowDown", "Home", "End", "PageUp", "PageDown", "F1".., "Shift", "Control", "Alt".
  std::string key;
  bool pressed = false;  // Key and PointerButton: press (true) or release (false)
  bool repeat = false;   // Key: an auto-repeat press
  Modifiers modifiers;   // Key, PointerButton, Wheel: modifiers held
  std::string text;      // Text
  float x = 0.0f;        // PointerMoved, PointerButton: position in logical points
  float y = 0.0f;
  PointerButton button = PointerButton::Primary;
  // Wheel: scroll delta in points; dy > 0 when the wheel turns up (content should move
  // down, i.e. the view scrolls towards the top), dx > 0 when it tilts left.
  float dx = 0.0f;
  float dy = 0.0f;
  bool focused = false;  // Focus

  static InputEvent key_event(std::string key, bool pressed, Modifiers mods = {}, bool repeat = false) {
    InputEvent e;
    e.type = Type::Key;
    e.key = std::move(key);
    e.pressed = pressed;
    e.modifiers = mods;
    e.repeat = repeat;
    return e;
  }
  static InputEvent text_event(std::string text) {
    InputEvent e;
    e.type = Type::Text;
    e.text = std::move(text);
    return e;
  }
  static InputEvent pointer_moved(float px, float py) {
    InputEvent e;
    e.type = Type::PointerMoved;
    e.x = px;
    e.y = py;
    return e;
  }
  static InputEvent pointer_button(PointerButton b, bool pressed, float px, float py, Modifiers mods = {}) {
    InputEvent e;
    e.type = Type::PointerButton;
    e.button = b;
    e.pressed = pressed;
    e.x = px;
    e.y = py;
    e.modifiers = mods;
    return e;
  }
  static InputEvent pointer_gone() {
    InputEvent e;
    e.type = Type::PointerGone;
    return e;
  }
  static InputEvent wheel(float wdx, float wdy, Modifiers mods = {}) {
    InputEvent e;
    e.type = Type::Wheel;
    e.dx = wdx;
    e.dy = wdy;
    e.modifiers = mods;
    return e;
  }
  static InputEvent focus(bool f) {
    InputEvent e;
    e.type = Type::Focus;
    e.focused = f;
    return e;
  }
};

using InputEvents = std::vector<InputEvent>;

// One notch of a mouse wheel in Wheel events' points (the shell reports whole notches).
inline constexpr float kWheelNotchPoints = 50.0f;

}  // namespace brimholt::gui

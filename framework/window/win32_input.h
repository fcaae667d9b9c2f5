// Turns the Win32 messages of one editor window into the toolkit-neutral event list an
// editor frame reads: logical key names (W3C KeyboardEvent.key values) with repeat flags and
// modifiers, typed text from WM_CHAR (UTF-16 surrogate pairs joined), pointer moves, buttons
// and wheel notches in logical points, the pointer leaving, focus. [gui thread] One
// translator per window; not real-time code. Windows only; include after <windows.h>.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/gui/input_event.h"
#include "framework/window/key_hand_back.h"

namespace brimholt::window {

// The key value of a virtual key: a named key ("Enter", "ArrowLeft", "F5", "Shift"), else
// the character the key types (`typed`, one character), else "Unidentified".
std::string key_name_for_virtual_key(unsigned virtual_key, const std::string& typed);

// Joins the UTF-16 units of WM_CHAR into UTF-8 text: a high surrogate waits for its low
// one; a lone surrogate is dropped.
class Utf16Text {
 public:
  // The text this unit completes (empty while a pair is half-way or for a lone surrogate).
  std::string push(std::uint16_t unit);

 private:
  std::uint16_t high_ = 0;
};

// One key message as it came, kept so that a key the editor does not use can be given back
// to the host window unchanged.
struct Win32Key {
  KeyStroke stroke;
  unsigned message = 0;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
};

class Win32InputTranslator {
 public:
  // scale: physical pixels per logical point.
  explicit Win32InputTranslator(float scale) : scale_(scale) {}
  void set_scale(float scale) { scale_ = scale; }

  // Appends what one message means to `out` (key messages also to `keys` when given).
  // False when the message is not one of the input messages it knows.
  bool translate(unsigned message, std::uintptr_t wparam, std::intptr_t lparam, gui::InputEvents& out,
                 std::vector<Win32Key>* keys);

  // Focus came or went. Losing focus releases the keys still held, since their releases
  // will go to another window.
  void set_focused(bool focused, gui::InputEvents& out);

  bool focused() const { return focused_; }
  // A button is held: the window keeps the pointer captured until every one is released.
  bool buttons_held() const { return buttons_down_ != 0; }
  // The pointer came in: the window asks to be told when it leaves.
  bool take_leave_tracking_request();
  // The key value a key message would carry (for the keyboard hook's routing).
  std::string key_name(unsigned virtual_key, std::intptr_t lparam, bool pressed) const;

 private:
  void key(unsigned message, std::uintptr_t wparam, std::intptr_t lparam, gui::InputEvents& out,
           std::vector<Win32Key>* keys);
  void button(gui::PointerButton which, bool pressed, std::intptr_t lparam, std::uintptr_t wparam,
              gui::InputEvents& out);
  void push_move(float x, float y, gui::InputEvents& out);

  float scale_;
  bool focused_ = false;
  bool pointer_inside_ = false;
  bool leave_tracking_wanted_ = false;
  unsigned buttons_down_ = 0;  // bit per primary/secondary/middle button
  bool has_position_ = false;  // the last position reported, in points
  float last_x_ = 0.0f;
  float last_y_ = 0.0f;
  Utf16Text text_;
  std::array<bool, 256> key_down_{};
  std::array<std::string, 256> key_down_name_;
  std::vector<std::uint8_t> held_order_;  // virtual keys down, in press order
};

}  // namespace brimholt::window

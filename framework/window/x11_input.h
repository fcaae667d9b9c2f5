// Turns the X events of one editor window into the toolkit-neutral event list an editor
// frame reads: logical key names with repeat flags and modifiers, typed text, pointer
// moves, buttons and wheel steps in logical points, the pointer leaving, focus.
// [gui thread] One translator per window; not real-time code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/gui/input_event.h"
// X headers last: their macros (None, Bool) clash with names in other headers.
#include <X11/Xlib.h>

namespace brimholt::window {

// A key event as X delivered it, kept so that a key the editor does not use can be sent
// back to the host window unchanged.
struct RawKey {
  XKeyEvent event{};
  std::string key;  // the logical key name the editor saw
  bool pressed = false;
  bool repeat = false;
  bool from_host = false;  // the host sent it to us after we had sent it to the host
};

class X11InputTranslator {
 public:
  // scale: physical pixels per logical point.
  X11InputTranslator(Display* display, float scale) : display_(display), scale_(scale) {}

  // The input context for text (nullptr: text comes from the keysym alone).
  void set_input_context(XIC context) { input_context_ = context; }

  // Appends what one X event means (after XFilterEvent let it through) to `out`; key
  // events also go to `keys` when it is given.
  void translate(XEvent& event, gui::InputEvents& out, std::vector<RawKey>* keys);

  // Focus came or went by other means (the embedding protocol). Losing focus releases the
  // keys still held, since their releases will go to another window.
  void set_focused(bool focused, gui::InputEvents& out);

  bool focused() const { return focused_; }
  bool pointer_inside() const { return pointer_inside_; }

 private:
  void key_press(XKeyEvent& event, gui::InputEvents& out, std::vector<RawKey>* keys);
  void key_release(XKeyEvent& event, gui::InputEvents& out, std::vector<RawKey>* keys);
  void button(const XButtonEvent& event, gui::InputEvents& out);
  bool release_is_auto_repeat(const XKeyEvent& event);
  void push_move(float x, float y, gui::InputEvents& out);

  Display* display_;
  float scale_;
  XIC input_context_ = nullptr;
  bool focused_ = false;
  bool pointer_inside_ = false;
  unsigned buttons_down_ = 0;  // bit per primary/middle/secondary button
  bool has_position_ = false;  // the last position reported, in points
  float last_x_ = 0.0f;
  float last_y_ = 0.0f;
  std::array<bool, 256> key_down_{};
  std::array<std::string, 256> key_down_name_;
  std::vector<std::uint8_t> held_order_;  // keycodes down, in press order
};

}  // namespace brimholt::window

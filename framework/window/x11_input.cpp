#include "framework/window/x11_input.h"

#include <X11/keysym.h>
#include <X11/Xutil.h>

#include "framework/window/key_names.h"

namespace brimholt::window {

namespace {

// Points one wheel notch scrolls (X buttons 4 to 7 are one notch each).
constexpr float kNotchPoints = gui::kWheelNotchPoints;

std::string lookup_text(XIC context, XKeyEvent& event, KeySym keysym) {
  if (context != nullptr) {
    char stack_buffer[64];
    Status status = 0;
    int length = Xutf8LookupString(context, &event, stack_buffer, sizeof stack_buffer, nullptr, &status);
    if (status == XBufferOverflow) {
      std::string big(static_cast<std::size_t>(length), '\0');
      length = Xutf8LookupString(context, &event, big.data(), length, nullptr, &status);
      if (status == XLookupChars || status == XLookupBoth) return big.substr(0, static_cast<std::size_t>(length));
      return {};
    }
    if (status == XLookupChars || status == XLookupBoth)
      return std::string(stack_buffer, static_cast<std::size_t>(length));
    return {};
  }
  const char32_t cp = keysym_codepoint(keysym);
  return cp != 0 ? utf8_from_codepoint(cp) : std::string();
}

// The keysym of a key event with Shift, Lock and the group applied (Control does not change it).
KeySym event_keysym(XKeyEvent& event) {
  char ignored[8];
  KeySym keysym = NoSymbol;
  XLookupString(&event, ignored, sizeof ignored, &keysym, nullptr);
  return keysym;
}

}  // namespace

void X11InputTranslator::push_move(float x, float y, gui::InputEvents& out) {
  has_position_ = true;
  last_x_ = x;
  last_y_ = y;
  // Several moves in a row carry nothing the last one does not.
  if (!out.empty() && out.back().type == gui::InputEvent::Type::PointerMoved) {
    out.back().x = x;
    out.back().y = y;
    return;
  }
  out.push_back(gui::InputEvent::pointer_moved(x, y));
}

void X11InputTranslator::translate(XEvent& event, gui::InputEvents& out, std::vector<RawKey>* keys) {
  switch (event.type) {
    case KeyPress: key_press(event.xkey, out, keys); break;
    case KeyRelease: key_release(event.xkey, out, keys); break;
    case ButtonPress:
    case ButtonRelease: button(event.xbutton, out); break;
    case MotionNotify:
      // Without a button held, motion only reaches the window under the pointer; during a
      // drag it goes on outside.
      if (buttons_down_ == 0) pointer_inside_ = true;
      push_move(static_cast<float>(event.xmotion.x) / scale_, static_cast<float>(event.xmotion.y) / scale_, out);
      break;
    case EnterNotify:
      if (event.xcrossing.detail == NotifyInferior) break;
      pointer_inside_ = true;
      push_move(static_cast<float>(event.xcrossing.x) / scale_, static_cast<float>(event.xcrossing.y) / scale_, out);
      break;
    case LeaveNotify:
      if (event.xcrossing.detail == NotifyInferior) break;
      pointer_inside_ = false;
      // While a button is held the drag goes on outside; the pointer is gone after release.
      if (buttons_down_ == 0) out.push_back(gui::InputEvent::pointer_gone());
      break;
    case FocusIn:
    case FocusOut: {
      const XFocusChangeEvent& focus = event.xfocus;
      // Grabs (menus, drags) and pointer-root focus do not move the keyboard focus.
      if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab) break;
      if (focus.detail == NotifyPointer || focus.detail == NotifyPointerRoot || focus.detail == NotifyDetailNone) break;
      set_focused(event.type == FocusIn, out);
      break;
    }
    default: break;
  }
}

void X11InputTranslator::set_focused(bool focused, gui::InputEvents& out) {
  if (focused == focused_) return;
  focused_ = focused;
  if (input_context_ != nullptr) {
    if (focused) {
      XSetICFocus(input_context_);
    } else {
      XUnsetICFocus(input_context_);
    }
  }
  if (!focused) {
    // Latest press first, as fingers usually come off.
    for (auto it = held_order_.rbegin(); it != held_order_.rend(); ++it) {
      if (!key_down_[*it]) continue;
      key_down_[*it] = false;
      out.push_back(gui::InputEvent::key_event(key_down_name_[*it], false));
    }
    held_order_.clear();
  }
  out.push_back(gui::InputEvent::focus(focused));
}

void X11InputTranslator::key_press(XKeyEvent& event, gui::InputEvents& out, std::vector<RawKey>* keys) {
  const gui::Modifiers before = modifiers_from_state(event.state);
  if (event.keycode == 0) {
    // Text committed by the input method (a composed character): no key of its own.
    const std::string text = lookup_text(input_context_, event, NoSymbol);
    if (is_typed_text(text)) out.push_back(gui::InputEvent::text_event(text));
    return;
  }
  const KeySym keysym = event_keysym(event);
  const std::string text = lookup_text(input_context_, event, keysym);
  std::string key = key_name_for_keysym(keysym);
  if (key.empty()) key = is_typed_text(text) && single_character(text) ? text : "Unidentified";

  const std::size_t code = event.keycode & 0xff;
  const bool repeat = key_down_[code];
  if (!repeat) {
    key_down_[code] = true;
    key_down_name_[code] = key;
    std::erase(held_order_, static_cast<std::uint8_t>(code));
    held_order_.push_back(static_cast<std::uint8_t>(code));
  } else {
    key = key_down_name_[code];
  }
  const gui::Modifiers mods = modifiers_after_key(before, key, true);
  out.push_back(gui::InputEvent::key_event(key, true, mods, repeat));
  if (keys) keys->push_back(RawKey{event, key, true, repeat});
  // Command shortcuts type nothing (AltGr is not Mod1, so it still types).
  if (is_typed_text(text) && !before.ctrl && !before.alt && !before.super) {
    out.push_back(gui::InputEvent::text_event(text));
  }
}

bool X11InputTranslator::release_is_auto_repeat(const XKeyEvent& event) {
  // Servers without detectable auto-repeat send release + press pairs with one timestamp.
  if (XEventsQueued(display_, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(display_, &next);
  return next.type == KeyPress && next.xkey.window == event.window && next.xkey.keycode == event.keycode &&
         next.xkey.time - event.time < 2;
}

void X11InputTranslator::key_release(XKeyEvent& event, gui::InputEvents& out, std::vector<RawKey>* keys) {
  if (event.keycode == 0) return;
  const std::size_t code = event.keycode & 0xff;
  // The key stays down: the press that follows is marked as a repeat.
  if (key_down_[code] && release_is_auto_repeat(event)) return;
  // A release carries the name its press had, so filters that pair them see one key even
  // when Shift changed in between.
  std::string key = key_down_[code] ? key_down_name_[code] : std::string();
  if (key.empty()) {
    key = key_name_for_keysym(event_keysym(event));
    if (key.empty()) key = "Unidentified";
  }
  key_down_[code] = false;
  std::erase(held_order_, static_cast<std::uint8_t>(code));
  const gui::Modifiers mods = modifiers_after_key(modifiers_from_state(event.state), key, false);
  out.push_back(gui::InputEvent::key_event(key, false, mods, false));
  if (keys) keys->push_back(RawKey{event, key, false, false});
}

void X11InputTranslator::button(const XButtonEvent& event, gui::InputEvents& out) {
  const bool pressed = event.type == ButtonPress;
  const gui::Modifiers mods = modifiers_from_state(event.state);
  const float x = static_cast<float>(event.x) / scale_;
  const float y = static_cast<float>(event.y) / scale_;
  switch (event.button) {
    case Button4:
    case Button5:
    case 6:
    case 7: {
      if (!pressed) return;  // each notch is a press and a release; count it once
      const float sign = (event.button == Button4 || event.button == 6) ? 1.0f : -1.0f;
      const bool vertical = event.button == Button4 || event.button == Button5;
      out.push_back(
          gui::InputEvent::wheel(vertical ? 0.0f : sign * kNotchPoints, vertical ? sign * kNotchPoints : 0.0f, mods));
      return;
    }
    case Button1:
    case Button2:
    case Button3: break;
    default: return;  // back / forward buttons have no use in an editor
  }
  const gui::PointerButton which = event.button == Button1   ? gui::PointerButton::Primary
                                   : event.button == Button3 ? gui::PointerButton::Secondary
                                                             : gui::PointerButton::Middle;
  // A button somewhere the pointer was not seen moving to (warped or sent by a host) moves
  // it there first, so the press lands where it says.
  if (!has_position_ || x != last_x_ || y != last_y_) push_move(x, y, out);
  const unsigned bit = 1u << static_cast<unsigned>(which);
  if (pressed) {
    pointer_inside_ = true;  // presses only reach the window under the pointer
    buttons_down_ |= bit;
  } else {
    // A release without its press (pressed before the window appeared) is still reported.
    buttons_down_ &= ~bit;
  }
  out.push_back(gui::InputEvent::pointer_button(which, pressed, x, y, mods));
  if (!pressed && buttons_down_ == 0 && !pointer_inside_) out.push_back(gui::InputEvent::pointer_gone());
}

}  // namespace brimholt::window

#undef NOGDI
#include <windows.h>
#include <windowsx.h>

#include "framework/window/win32_input.h"

#include <string_view>

#include "framework/window/key_text.h"

namespace brimholt::window {

namespace {

struct NamedKey {
  unsigned virtual_key;
  std::string_view name;
};

constexpr NamedKey kNamedKeys[] = {
    {VK_RETURN, "Enter"},      {VK_ESCAPE, "Escape"},    {VK_TAB, "Tab"},
    {VK_BACK, "Backspace"},    {VK_DELETE, "Delete"},    {VK_INSERT, "Insert"},
    {VK_LEFT, "ArrowLeft"},    {VK_RIGHT, "ArrowRight"}, {VK_UP, "ArrowUp"},
    {VK_DOWN, "ArrowDown"},    {VK_HOME, "Home"},        {VK_END, "End"},
    {VK_PRIOR, "PageUp"},      {VK_NEXT, "PageDown"},    {VK_SHIFT, "Shift"},
    {VK_LSHIFT, "Shift"},      {VK_RSHIFT, "Shift"},     {VK_CONTROL, "Control"},
    {VK_LCONTROL, "Control"},  {VK_RCONTROL, "Control"}, {VK_MENU, "Alt"},
    {VK_LMENU, "Alt"},         {VK_RMENU, "Alt"},        {VK_LWIN, "Meta"},
    {VK_RWIN, "Meta"},         {VK_CAPITAL, "CapsLock"}, {VK_NUMLOCK, "NumLock"},
    {VK_SCROLL, "ScrollLock"}, {VK_PAUSE, "Pause"},      {VK_SNAPSHOT, "PrintScreen"},
    {VK_APPS, "ContextMenu"},  {VK_CLEAR, "Clear"},
};

gui::Modifiers current_modifiers() {
  gui::Modifiers m;
  m.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  m.ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  m.alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  m.super = (GetKeyState(VK_LWIN) & 0x8000) != 0 || (GetKeyState(VK_RWIN) & 0x8000) != 0;
  return m;
}

gui::Modifiers pointer_modifiers(std::uintptr_t wparam) {
  gui::Modifiers m = current_modifiers();
  m.shift = (wparam & MK_SHIFT) != 0;
  m.ctrl = (wparam & MK_CONTROL) != 0;
  return m;
}

// The character a key types with the current Shift and Caps Lock, without Ctrl and Alt (a
// key value names the character, not the control code a shortcut makes of it).
std::string typed_character(unsigned virtual_key, std::intptr_t lparam) {
  BYTE state[256] = {};
  if (!GetKeyboardState(state)) return {};
  for (const int held : {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU}) state[held] = 0;
  WCHAR units[4] = {};
  const UINT scan = static_cast<UINT>((lparam >> 16) & 0xff);
  // Flag 4: leave the keyboard's dead-key state alone.
  const int count = ToUnicode(virtual_key, scan, state, units, 4, 4);
  if (count <= 0) return {};
  Utf16Text text;
  std::string out;
  for (int i = 0; i < count; ++i) out += text.push(static_cast<std::uint16_t>(units[i]));
  return out;
}

}  // namespace

std::string key_name_for_virtual_key(unsigned virtual_key, const std::string& typed) {
  for (const auto& named : kNamedKeys) {
    if (named.virtual_key == virtual_key) return std::string(named.name);
  }
  if (virtual_key >= VK_F1 && virtual_key <= VK_F24) return "F" + std::to_string(virtual_key - VK_F1 + 1);
  if (is_typed_text(typed) && single_character(typed)) return typed;
  return "Unidentified";
}

std::string Utf16Text::push(std::uint16_t unit) {
  if (unit >= 0xd800 && unit <= 0xdbff) {
    high_ = unit;  // a new high surrogate replaces a lone earlier one
    return {};
  }
  if (unit >= 0xdc00 && unit <= 0xdfff) {
    if (high_ == 0) return {};
    const char32_t cp = 0x10000 + ((static_cast<char32_t>(high_) - 0xd800) << 10) + (unit - 0xdc00);
    high_ = 0;
    return utf8_from_codepoint(cp);
  }
  high_ = 0;
  return utf8_from_codepoint(unit);
}

std::string Win32InputTranslator::key_name(unsigned virtual_key, std::intptr_t lparam, bool pressed) const {
  const std::size_t code = virtual_key & 0xff;
  if (!pressed && key_down_[code]) return key_down_name_[code];
  return key_name_for_virtual_key(virtual_key, typed_character(virtual_key, lparam));
}

bool Win32InputTranslator::translate(unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                                     gui::InputEvents& out, std::vector<Win32Key>* keys) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: key(message, wparam, lparam, out, keys); return true;
    case WM_CHAR: {
      // Ctrl and Alt shortcuts make control characters, which type nothing.
      const std::string text = text_.push(static_cast<std::uint16_t>(wparam));
      if (is_typed_text(text)) out.push_back(gui::InputEvent::text_event(text));
      return true;
    }
    case WM_MOUSEMOVE:
      if (!pointer_inside_) {
        pointer_inside_ = true;
        leave_tracking_wanted_ = true;
      }
      push_move(static_cast<float>(GET_X_LPARAM(lparam)) / scale_, static_cast<float>(GET_Y_LPARAM(lparam)) / scale_,
                out);
      return true;
    case WM_MOUSELEAVE:
      pointer_inside_ = false;
      // While a button is held the drag goes on outside (captured); gone after release.
      if (buttons_down_ == 0) out.push_back(gui::InputEvent::pointer_gone());
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: button(gui::PointerButton::Primary, message == WM_LBUTTONDOWN, lparam, wparam, out); return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      button(gui::PointerButton::Secondary, message == WM_RBUTTONDOWN, lparam, wparam, out);
      return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: button(gui::PointerButton::Middle, message == WM_MBUTTONDOWN, lparam, wparam, out); return true;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // WHEEL_DELTA per notch; a turn up (away from the user) is positive, a tilt right too.
      const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wparam)) / static_cast<float>(WHEEL_DELTA);
      const gui::Modifiers mods = pointer_modifiers(GET_KEYSTATE_WPARAM(wparam));
      if (message == WM_MOUSEWHEEL) {
        out.push_back(gui::InputEvent::wheel(0.0f, notches * gui::kWheelNotchPoints, mods));
      } else {
        out.push_back(gui::InputEvent::wheel(-notches * gui::kWheelNotchPoints, 0.0f, mods));
      }
      return true;
    }
    case WM_SETFOCUS: set_focused(true, out); return true;
    case WM_KILLFOCUS: set_focused(false, out); return true;
    default: return false;
  }
}

void Win32InputTranslator::set_focused(bool focused, gui::InputEvents& out) {
  if (focused == focused_) return;
  focused_ = focused;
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

bool Win32InputTranslator::take_leave_tracking_request() {
  const bool wanted = leave_tracking_wanted_;
  leave_tracking_wanted_ = false;
  return wanted;
}

void Win32InputTranslator::key(unsigned message, std::uintptr_t wparam, std::intptr_t lparam, gui::InputEvents& out,
                               std::vector<Win32Key>* keys) {
  const unsigned virtual_key = static_cast<unsigned>(wparam) & 0xff;
  if (virtual_key == 0 || virtual_key == 0xff) return;
  const bool pressed = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const std::size_t code = virtual_key;
  std::string name = key_name(virtual_key, lparam, pressed);
  bool repeat = false;
  if (pressed) {
    // Bit 30: the key was down before this message (auto-repeat).
    repeat = key_down_[code] || ((lparam >> 30) & 1) != 0;
    if (key_down_[code]) {
      name = key_down_name_[code];
    } else {
      key_down_[code] = true;
      key_down_name_[code] = name;
      std::erase(held_order_, static_cast<std::uint8_t>(code));
      held_order_.push_back(static_cast<std::uint8_t>(code));
    }
  } else {
    key_down_[code] = false;
    std::erase(held_order_, static_cast<std::uint8_t>(code));
  }
  // The key state already holds this key's own change; a key value's modifiers want it too.
  const gui::Modifiers mods = modifiers_after_key(current_modifiers(), name, pressed);
  out.push_back(gui::InputEvent::key_event(name, pressed, mods, pressed && repeat));
  if (keys) keys->push_back(Win32Key{KeyStroke{name, pressed, pressed && repeat, code}, message, wparam, lparam});
}

void Win32InputTranslator::button(gui::PointerButton which, bool pressed, std::intptr_t lparam, std::uintptr_t wparam,
                                  gui::InputEvents& out) {
  const float x = static_cast<float>(GET_X_LPARAM(lparam)) / scale_;
  const float y = static_cast<float>(GET_Y_LPARAM(lparam)) / scale_;
  // A button somewhere the pointer was not seen moving to (sent by a host) moves it there
  // first, so the press lands where it says.
  if (!has_position_ || x != last_x_ || y != last_y_) push_move(x, y, out);
  const unsigned bit = 1u << static_cast<unsigned>(which);
  if (pressed) {
    if (!pointer_inside_) leave_tracking_wanted_ = true;
    pointer_inside_ = true;
    buttons_down_ |= bit;
  } else {
    buttons_down_ &= ~bit;
  }
  out.push_back(gui::InputEvent::pointer_button(which, pressed, x, y, pointer_modifiers(wparam)));
  if (!pressed && buttons_down_ == 0 && !pointer_inside_) out.push_back(gui::InputEvent::pointer_gone());
}

void Win32InputTranslator::push_move(float x, float y, gui::InputEvents& out) {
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

}  // namespace brimholt::window

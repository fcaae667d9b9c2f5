// One-line descriptions of input events, so tests compare event lists as readable text:
// "key A down +shift", "text A", "move 5,10", "primary up 5,10", "wheel 0,50", "gone",
// "focus out".
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "framework/gui/input_event.h"

namespace brimholt::window::testing {

inline std::string describe(const gui::InputEvent& e) {
  std::ostringstream out;
  auto mods = [&](const gui::Modifiers& m) {
    if (m.shift) out << " +shift";
    if (m.ctrl) out << " +ctrl";
    if (m.alt) out << " +alt";
    if (m.super) out << " +super";
  };
  using Type = gui::InputEvent::Type;
  switch (e.type) {
    case Type::Key:
      out << "key " << (e.key == " " ? "Space" : e.key) << (e.pressed ? " down" : " up") << (e.repeat ? " repeat" : "");
      mods(e.modifiers);
      break;
    case Type::Text: out << "text " << e.text; break;
    case Type::PointerMoved: out << "move " << e.x << "," << e.y; break;
    case Type::PointerButton:
      out << (e.button == gui::PointerButton::Primary     ? "primary"
              : e.button == gui::PointerButton::Secondary ? "secondary"
                                                          : "middle")
          << (e.pressed ? " down " : " up ") << e.x << "," << e.y;
      mods(e.modifiers);
      break;
    case Type::PointerGone: out << "gone"; break;
    case Type::Wheel:
      out << "wheel " << e.dx << "," << e.dy;
      mods(e.modifiers);
      break;
    case Type::Focus: out << (e.focused ? "focus in" : "focus out"); break;
  }
  return out.str();
}

inline std::vector<std::string> describe(const gui::InputEvents& events) {
  std::vector<std::string> lines;
  for (const auto& e : events) lines.push_back(describe(e));
  return lines;
}

}  // namespace brimholt::window::testing

#include "framework/window/key_hand_back.h"

namespace brimholt::window {

std::vector<bool> KeyHandBack::decide(const gui::InputEvents& unconsumed, const std::vector<KeyStroke>& strokes,
                                      const plugin::HostKeyboardPolicy& policy) {
  // Which strokes the editor left alone: the unconsumed list keeps the frame's order, so
  // match it against the strokes front to back.
  std::vector<bool> left_alone(strokes.size(), false);
  std::size_t next = 0;
  for (const gui::InputEvent& event : unconsumed) {
    if (event.type != gui::InputEvent::Type::Key) continue;
    for (std::size_t i = next; i < strokes.size(); ++i) {
      const KeyStroke& stroke = strokes[i];
      if (stroke.key == event.key && stroke.pressed == event.pressed && stroke.repeat == event.repeat) {
        left_alone[i] = true;
        next = i + 1;
        break;
      }
    }
  }
  std::vector<bool> give(strokes.size(), false);
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const KeyStroke& stroke = strokes[i];
    if (stroke.pressed && !stroke.repeat) {
      give[i] = left_alone[i] && !policy.editor_keeps(stroke.key);
      given_[stroke.code % kCodes] = give[i];
    } else {
      give[i] = follows_press(stroke.code, stroke.pressed);
    }
  }
  return give;
}

bool KeyHandBack::follows_press(std::size_t code, bool pressed) {
  bool& given = given_[code % kCodes];
  const bool give = given;
  if (!pressed) given = false;
  return give;
}

}  // namespace brimholt::window

// Which of a frame's key events an embedded editor hands back to the host window: those the
// editor left alone and the host keyboard policy does not keep for it. The decision is taken
// at a key's first press; its repeats and its release follow it, so the host never sees half
// a key stroke. Shared by the shells of every window system. [gui thread] One per window.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "framework/gui/input_event.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::window {

// One key event of a frame, as the shell delivered it to the editor.
struct KeyStroke {
  std::string key;  // the logical key name the editor saw
  bool pressed = false;
  bool repeat = false;
  std::size_t code = 0;  // the window system's key code, below KeyHandBack::kCodes
};

class KeyHandBack {
 public:
  static constexpr std::size_t kCodes = 256;

  // For each stroke of one frame (in the frame's order): whether it goes to the host.
  // `unconsumed` is what the editor left of the frame's events, in order.
  std::vector<bool> decide(const gui::InputEvents& unconsumed, const std::vector<KeyStroke>& strokes,
                           const plugin::HostKeyboardPolicy& policy);

 private:
  // The decision taken at a key's first press (false when the key is not held or stays
  // with the editor); a release ends it.
  bool follows_press(std::size_t code, bool pressed);

  std::array<bool, kCodes> given_{};
};

}  // namespace brimholt::window

// The host keyboard policy of an editor's frame: after each frame the framework's editor
// works out which keys the editor keeps from the host and hands the policy slot a new
// policy only when that changed. The same rule in every product's editor:
//
//   keyboard state 2: a text field holds keyboard focus        -> policy ConsumeAll (0)
//   keyboard state 0: else Ctrl, Command or Alt is held         -> policy PassAll (1)
//   keyboard state 1: else (Shift alone counts as nothing)      -> policy ConsumeListed (2)
//                                                                   with the navigation keys
//
// The last state sent is kept in the editor window's GUI memory under the id of the text
// "host-keyboard-policy" alone (not salted by the product: each editor window has a GUI
// memory of its own), so the first frame of every window sends a policy. [gui thread]
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/gui/context.h"
#include "framework/gui/id.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::gui {

inline constexpr std::string_view kHostKeyboardPolicyKey = "host-keyboard-policy";

enum class KeyboardState : std::uint8_t {
  ModifierHeld = 0,  // Ctrl, Command or Alt held, no text field focused
  Navigation = 1,    // no text field focused, none of those modifiers held
  TextEntry = 2,     // a text field holds keyboard focus
};

Id host_keyboard_policy_id();

// This frame's state: the text-field test first, the modifiers only when no field has focus.
KeyboardState keyboard_state(const Context& ctx);

// The policy a state hands the framework (Navigation carries the navigation keys).
plugin::HostKeyboardPolicy host_keyboard_policy(KeyboardState state);

// Sends the policy of this frame's state to `slot` when no state is stored or the stored one
// differs, and stores the state; returns whether it sent. Allocates only when it sends.
bool update_host_keyboard_policy(Context& ctx, plugin::KeyboardPolicySlot& slot);

}  // namespace brimholt::gui

// The host keyboard policy of an editor's frame.
#include "framework/gui/host_keyboard_policy.h"

#include "framework/gui/navigation_keys.h"

namespace brimholt::gui {

Id host_keyboard_policy_id() { return Id(kHostKeyboardPolicyKey); }

KeyboardState keyboard_state(const Context& ctx) {
  if (ctx.text_input_focused()) return KeyboardState::TextEntry;
  const Modifiers mods = ctx.input().modifiers();
  if (mods.ctrl || mods.command() || mods.alt) return KeyboardState::ModifierHeld;
  return KeyboardState::Navigation;
}

plugin::HostKeyboardPolicy host_keyboard_policy(KeyboardState state) {
  using Mode = plugin::HostKeyboardPolicy::Mode;
  plugin::HostKeyboardPolicy policy;
  switch (state) {
    case KeyboardState::TextEntry: policy.mode = Mode::ConsumeAll; break;
    case KeyboardState::ModifierHeld: policy.mode = Mode::PassAll; break;
    case KeyboardState::Navigation:
      policy.mode = Mode::ConsumeListed;
      policy.keys = navigation_keys();
      break;
  }
  return policy;
}

bool update_host_keyboard_policy(Context& ctx, plugin::KeyboardPolicySlot& slot) {
  const KeyboardState state = keyboard_state(ctx);
  const Id id = host_keyboard_policy_id();
  const auto stored = ctx.memory().get<std::uint8_t>(id);
  if (stored && *stored == static_cast<std::uint8_t>(state)) return false;
  slot.set(host_keyboard_policy(state));
  ctx.memory().insert(id, static_cast<std::uint8_t>(state));
  return true;
}

}  // namespace brimholt::gui

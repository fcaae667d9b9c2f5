/*
 * Maps letter keys to notes and writes them into the trigger word that the audio thread empties.
 * Within a GUI frame, typing_context_check has to come first, then typing_controls draws the
 * toggle and octave, and musical_typing comes last to act on the frame's key events.
 * MusicalTypingState links these steps, and its active flag carries the previous frame's outcome
 * so that switching on or off can be recognised.
 */
#include "brimholt_kick/src/typing/musical_typing.h"

#include <algorithm>
#include <string>

#include "framework/gui/host_keyboard_policy.h"
#include "framework/gui/widgets.h"

namespace brimholt::kick {

namespace {

constexpr float kOctaveDragSpeed = 0.25f;
constexpr std::int32_t kLowestOctave = 0;
constexpr std::int32_t kHighestOctave = 7;

bool shortcut_modifier(const gui::Modifiers& m) { return m.alt || m.ctrl || m.command(); }

}  // namespace

std::optional<int> typing_semitone(std::string_view key) {
  // Named keys such as "Space" have more than one character and drop out here, as does an empty
  // name.
  if (key.size() != 1) return std::nullopt;
  char c = key[0];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The position in the letter string is the semitone: "W" becomes "w", found at index 1.
  const std::size_t at = kTypingLetters.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<int>(at);
}

int typed_note(int semitone, std::int32_t octave) {
  return semitone + 12 * std::clamp(octave, kLowestOctave, kHighestOctave) + 12;
}

plugin::HostKeyboardPolicy typing_policy() {
  plugin::HostKeyboardPolicy policy;
  policy.mode = plugin::HostKeyboardPolicy::Mode::ConsumeListed;
  for (const char c : kTypingLetters) {
    policy.keys.emplace_back(1, c);
    policy.keys.emplace_back(1, static_cast<char>(c - 'a' + 'A'));
  }
  return policy;
}

void typing_context_check(gui::Context& ctx, MusicalTypingState& state, TriggerRequest& request) {
  const gui::Id seen(kTypingContextKey);
  // The mark lives in the context's own memory, so a new context lacks it and the block below runs
  // once for it.
  if (ctx.memory().get<bool>(seen)) return;
  state.held_keys = 0;
  state.enabled = false;
  state.active = false;
  request.store(0, std::memory_order_release);
  ctx.memory().insert(seen, true);
}

void typing_controls(gui::Ui& ui, MusicalTypingState& state) {
  ui.horizontal_wrapped([&](gui::Ui& row) {
    gui::Response toggle = gui::Button(gui::RichText("Musical typing")).selected(state.enabled).show(row);
    if (toggle.clicked()) {
      state.enabled = !state.enabled;
      toggle.mark_changed();
    }
    toggle.on_hover_text(kTypingHoverText);
    int octave = state.octave;
    gui::DragValue(&octave)
        .speed(kOctaveDragSpeed)
        .range(static_cast<float>(kLowestOctave), static_cast<float>(kHighestOctave))
        .prefix("Octave ")
        .show(row);
    state.octave = octave;
  });
}

void musical_typing(gui::Ui& ui, MusicalTypingState& state, TriggerRequest& request,
                    plugin::KeyboardPolicySlot& policy) {
  gui::Context& ctx = ui.ctx();
  const gui::Input& input = ctx.input();
  // Text entry and held modifiers suspend typing without changing the user's toggle.
  const bool active =
      state.enabled && input.window_focused() && !shortcut_modifier(input.modifiers()) && !ctx.text_input_focused();
  if (!active) {
    state.held_keys = 0;
    // Cleared just on the change to inactive. Clearing in every inactive frame would wipe the
    // audition button's request, which uses the same word.
    if (state.active) request.store(0, std::memory_order_release);
  }

  // Every key event of the frame as the window delivered it: the product frame hands keys
  // with Ctrl or Alt back to the host before widgets run, but their releases still count.
  for (const gui::InputEvent& e : input.raw_events()) {
    if (e.type != gui::InputEvent::Type::Key) continue;
    const std::optional<int> semitone = typing_semitone(e.key);
    if (!semitone) continue;
    // Semitones 0 to 12 need 13 bits, so the mask fits 16 bits; "k" is 1 << 12, or 4096.
    const auto bit = static_cast<std::uint16_t>(1u << *semitone);
    if (!e.pressed) {
      state.held_keys = static_cast<std::uint16_t>(state.held_keys & ~bit);
      continue;
    }
    // The held bit stops a second press without a release from retriggering, even if it is not
    // flagged as a repeat.
    if (e.repeat || !active || shortcut_modifier(e.modifiers) || (state.held_keys & bit) != 0) continue;
    state.held_keys = static_cast<std::uint16_t>(state.held_keys | bit);
    request.store(trigger_word(static_cast<std::uint8_t>(typed_note(*semitone, state.octave)), 1.0f),
                  std::memory_order_release);
  }

  const gui::Id focus_id(kTypingFocusKey);
  const gui::Id stored_policy = gui::host_keyboard_policy_id();
  // A zero-sized widget holds the focus, so it takes no room and the letters do not go to another
  // control.
  if (active) {
    const gui::Vec2 at = ui.cursor();
    (void)ui.interact(gui::Rect::from_min_size(at, {0.0f, 0.0f}), focus_id, gui::Sense::click_only());
    ctx.request_focus(focus_id);
    if (!state.active) {
      // Set on the first active frame alone; the remembered policy no longer matches the slot and
      // is dropped.
      policy.set(typing_policy());
      ctx.memory().remove(stored_policy);
    }
  } else {
    if (state.active) {
      if (ctx.has_focus(focus_id)) ctx.surrender_focus(focus_id);
      // Forgotten before the regular update below, so that it starts without a stale record.
      ctx.memory().remove(stored_policy);
    }
    gui::update_host_keyboard_policy(ctx, policy);
  }
  // Has to come last, because the branches above compare with the previous frame.
  state.active = active;
}

}  // namespace brimholt::kick

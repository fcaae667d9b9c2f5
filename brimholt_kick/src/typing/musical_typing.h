// Musical typing: playing the kick from the computer keyboard while its editor has focus,
// and the host keyboard policy around it. The 13 letters "awsedftgyhujk" are the semitones
// 0-12 from the octave's C; note = semitone + 12 * clamp(octave, 0, 7) + 12 (12 to 108; at
// the initial octave 2, A plays note 36). While typing is active the editor keeps exactly
// those letters (both cases) from the host, so Space and every other key still reach it;
// otherwise every product's policy applies (navigation keys, text entry, modified
// shortcuts). Typing starts off in every new GUI context; the octave lasts as long as the
// editor. [gui thread]
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "brimholt_kick/src/lib/trigger_request.h"
#include "framework/gui/context.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::kick {

// The editor's user state, kept by the framework behind its lock for the editor's life.
struct MusicalTypingState {
  std::int32_t octave = 2;
  std::uint16_t held_keys = 0;  // bit s: the key of semitone s is held
  bool enabled = false;         // the "Musical typing" toggle
  bool active = false;          // typing was active in the previous frame
};

inline constexpr std::string_view kTypingLetters = "awsedftgyhujk";
inline constexpr std::string_view kTypingContextKey = "kick-typing-context";
inline constexpr std::string_view kTypingFocusKey = "kick-musical-focus";
inline constexpr std::string_view kTypingHoverText =
    "A W S E D F T G Y H U J K play chromatic notes. Space and modified host shortcuts pass through. Default off; "
    "focused editor only. Bypass is silence; Delta is generated audio.";

// The semitone of a logical key name ("a" or "A" is 0, ..., "k" or "K" is 12), or none.
std::optional<int> typing_semitone(std::string_view key);
// The note a semitone plays at an octave.
int typed_note(int semitone, std::int32_t octave);
// The policy handed to the host while typing is active: ConsumeListed with "a", "A", "w",
// "W", ... "k", "K".
plugin::HostKeyboardPolicy typing_policy();

// Before the product frame: in a GUI context not seen before, typing starts off with no keys
// held and no typed note waiting (the octave stays).
void typing_context_check(gui::Context& ctx, MusicalTypingState& state, TriggerRequest& request);

// The toggle "Musical typing" and the "Octave " drag field, as one wrapped row.
void typing_controls(gui::Ui& ui, MusicalTypingState& state);

// After the product frame: whether typing is active this frame, the typed notes of this
// frame's key events, the focus holder and the host keyboard policy.
void musical_typing(gui::Ui& ui, MusicalTypingState& state, TriggerRequest& request,
                    plugin::KeyboardPolicySlot& policy);

}  // namespace brimholt::kick

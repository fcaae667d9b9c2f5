// The sound session of one open editor: A/B comparison slots, the undo/redo history of sound
// edits and the product's preset list with saving and recall. A sound is always the plug-in's
// complete state, taken and applied through the framework's GuiContext. [gui thread]
//
// The editor keeps one SharedSoundSession per window in its GUI memory; every frame the
// session bar locks it, calls poll() before any control is handled, then calls the operation
// of whatever control was clicked.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_core/src/design/session/preset_file.h"
#include "brimholt_core/src/design/session/preset_name.h"
#include "brimholt_core/src/design/session/sound_history.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/state.h"

namespace brimholt::core {

enum class PresetDirection { Previous, Next };

// Applies a stored sound to the plug-in but keeps the live editor window size: the live
// "editor-state" field (when there is one) replaces the stored one before set_state.
void apply_sound_state(plugin::GuiContext& context, plugin::PluginState state);

struct SoundSession {
  static constexpr std::string_view kSessionStateLabel = "Session state";
  static constexpr std::string_view kEmptyNameMessage = "Enter a preset name.";
  static constexpr std::string_view kNotSavedPrefix = "Preset not saved: ";
  // Polls while idle are at least this far apart.
  static constexpr double kIdlePollInterval_s = 0.1;
  // A change seen within this time after the last input activity is the user's edit.
  static constexpr double kEditWindow_s = 0.8;

  // The state taken at creation is current, slot A and slot B; the folder is listed once.
  SoundSession(plugin::PluginState state, std::string_view product_id, std::filesystem::path preset_folder);
  // Takes the plug-in's state and lists the product's preset folder (preset_folder()).
  static SoundSession create(plugin::GuiContext& context, std::string_view product_id);

  // ---- fields, in this order
  SoundHistory history;
  plugin::PluginState slot_a;
  plugin::PluginState slot_b;
  std::vector<PresetEntry> presets;                                   // ascending by name
  std::string selected{kSessionStateLabel};                           // what the preset selector shows
  std::string name_input;                                             // the save form's name field
  std::filesystem::path folder;                                       // the product's preset folder
  std::optional<std::string> status;                                  // message of the last failed save
  double last_poll_s = -std::numeric_limits<double>::infinity();      // GUI time
  double last_activity_s = -std::numeric_limits<double>::infinity();  // GUI time
  bool b_active = false;  // false: slot A is live ("A / B"); true: slot B ("B / A")
  // Whether saving treats a listed name that differs only in case as the same file (the
  // Windows file system does); set for the platform, tests choose.
  bool names_ignore_case = kPresetNamesIgnoreCase;

  // ---- operations; all need the session's lock when the session is shared

  // Once per frame, before any control. now_s: GUI time; input_activity: this frame had a
  // pointer press or release, a key press or a wheel event; pointer_held: a pointer button is
  // down. Takes the plug-in state at once after input (unless a button is still held), else at
  // most every kIdlePollInterval_s and never while a button is held; a difference within
  // kEditWindow_s of the last input is an undo step, a later one is absorbed without a step.
  void poll(double now_s, bool input_activity, bool pointer_held, plugin::GuiContext& context);

  // Index of the preset that previous/next recalls: the neighbour of `selected` with
  // wrap-around, or the last/first entry when `selected` is not listed. nullopt when the list
  // is empty.
  std::optional<std::size_t> step_preset(PresetDirection direction) const;

  // Applies a preset (keeping the window size) as one undo step, and selects its name.
  void recall(plugin::GuiContext& context, const PresetEntry& entry);

  // Stores the live state in the live slot, applies the other slot and flips b_active; one
  // undo step when the two sounds differ.
  void switch_slots(plugin::GuiContext& context);

  // Steps through the history and applies the state reached. Return false (and do nothing)
  // when there is nothing to undo or redo.
  bool undo(plugin::GuiContext& context);
  bool redo(plugin::GuiContext& context);

  // Saves `state` (the state taken at the click) under the sanitized name_input. On success
  // the listed entry of that name is replaced or a new one added in sorted position, it is
  // selected and status is cleared; on failure status holds the message and nothing else
  // changes. The history and the slots are not touched.
  void save_preset(std::string_view product_id, plugin::PluginState state);
};

// The record an editor keeps in its GUI memory: the session behind one mutex. Reference
// counted, so the memory slot and a frame that is using it can both hold it.
class SharedSoundSession {
 public:
  explicit SharedSoundSession(SoundSession session) : session_(std::move(session)) {}

  // Exclusive access for the rest of a frame's session work.
  class Locked {
   public:
    SoundSession& operator*() const { return *session_; }
    SoundSession* operator->() const { return session_; }

   private:
    friend class SharedSoundSession;
    Locked(std::unique_lock<std::mutex> lock, SoundSession& session) : lock_(std::move(lock)), session_(&session) {}
    std::unique_lock<std::mutex> lock_;
    SoundSession* session_;
  };

  // Locks the session; a lock that cannot be taken stops the program ("GUI session lock").
  Locked lock();

 private:
  std::mutex mutex_;
  SoundSession session_;
};

}  // namespace brimholt::core

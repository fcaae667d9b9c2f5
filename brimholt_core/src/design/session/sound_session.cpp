#include "brimholt_core/src/design/session/sound_session.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "brimholt_core/src/design/session/preset_folder.h"
#include "framework/plugin/editor_state.h"
#include "framework/plugin/log.h"

namespace brimholt::core {

void apply_sound_state(plugin::GuiContext& context, plugin::PluginState state) {
  const plugin::PluginState live = context.get_state();
  const std::string key(plugin::EditorState::kFieldKey);
  if (const auto it = live.fields.find(key); it != live.fields.end()) state.fields.insert_or_assign(key, it->second);
  context.set_state(state);
}

SoundSession::SoundSession(plugin::PluginState state, std::string_view product_id, std::filesystem::path preset_folder)
    : history(state),
      slot_a(state),
      slot_b(std::move(state)),
      presets(scan_presets(preset_folder, product_id)),
      folder(std::move(preset_folder)) {}

SoundSession SoundSession::create(plugin::GuiContext& context, std::string_view product_id) {
  return SoundSession(context.get_state(), product_id, preset_folder(product_id));
}

void SoundSession::poll(double now_s, bool input_activity, bool pointer_held, plugin::GuiContext& context) {
  if (input_activity) {
    last_activity_s = now_s;
    if (pointer_held) return;
  } else if (pointer_held || now_s - last_poll_s < kIdlePollInterval_s) {
    return;
  }
  const bool as_step = now_s - last_activity_s < kEditWindow_s;
  history.record(context.get_state(), as_step);
  last_poll_s = now_s;
}

std::optional<std::size_t> SoundSession::step_preset(PresetDirection direction) const {
  const std::size_t n = presets.size();
  if (n == 0) return std::nullopt;
  const auto it =
      std::find_if(presets.begin(), presets.end(), [this](const PresetEntry& e) { return e.name == selected; });
  if (it == presets.end()) return direction == PresetDirection::Previous ? n - 1 : 0;
  const auto i = static_cast<std::size_t>(it - presets.begin());
  return direction == PresetDirection::Previous ? (i + n - 1) % n : (i + 1) % n;
}

void SoundSession::recall(plugin::GuiContext& context, const PresetEntry& entry) {
  selected = entry.name;
  apply_sound_state(context, entry.state);
  // The step records the state as the plug-in took it: a preset that lacks a parameter, holds
  // an unknown one or an out-of-range value would otherwise differ from what the next poll
  // reads back, and that poll would record a second, spurious step.
  history.record(context.get_state(), /*as_step=*/true);
}

void SoundSession::switch_slots(plugin::GuiContext& context) {
  plugin::PluginState live = context.get_state();
  plugin::PluginState target;
  if (b_active) {
    slot_b = std::move(live);
    target = slot_a;
  } else {
    slot_a = std::move(live);
    target = slot_b;
  }
  b_active = !b_active;
  history.record(target, /*as_step=*/true);
  apply_sound_state(context, std::move(target));
}

bool SoundSession::undo(plugin::GuiContext& context) {
  const plugin::PluginState* state = history.step_back();
  if (state == nullptr) return false;
  apply_sound_state(context, *state);
  return true;
}

bool SoundSession::redo(plugin::GuiContext& context) {
  const plugin::PluginState* state = history.step_forward();
  if (state == nullptr) return false;
  apply_sound_state(context, *state);
  return true;
}

void SoundSession::save_preset(std::string_view product_id, plugin::PluginState state) {
  std::string name = sanitize_preset_name(name_input);
  if (name.empty()) {
    status = std::string(kEmptyNameMessage);
    return;
  }
  auto existing = std::find_if(presets.begin(), presets.end(), [&](const PresetEntry& e) { return e.name == name; });
  if (existing == presets.end() && names_ignore_case) {
    // The file system would replace that entry's file: keep one entry, under the file's name.
    existing = std::find_if(presets.begin(), presets.end(),
                            [&](const PresetEntry& e) { return preset_names_equal_ignoring_case(e.name, name); });
    if (existing != presets.end()) name = existing->name;
  }

  std::string reason;
  if (!write_preset_file(folder, name, product_id, state, &reason)) {
    plugin::log_warn("Could not save preset '{}' in {}: {}", name, path_to_utf8(folder), reason);
    status = std::string(kNotSavedPrefix) + reason;
    return;
  }
  if (existing != presets.end()) {
    existing->state = std::move(state);
  } else {
    presets.push_back({name, std::move(state)});
    sort_presets(presets);
  }
  selected = std::move(name);
  status.reset();
}

SharedSoundSession::Locked SharedSoundSession::lock() {
  std::unique_lock<std::mutex> guard(mutex_, std::defer_lock);
  try {
    guard.lock();
  } catch (const std::system_error&) {
    plugin::fatal("GUI session lock");
  }
  return Locked(std::move(guard), session_);
}

}  // namespace brimholt::core

#include "brimholt_core/src/design/session/sound_history.h"

#include <cassert>
#include <utility>

#include "framework/plugin/editor_state.h"

namespace brimholt::core {

namespace {

// Compares persisted fields in key order with "editor-state" skipped on both sides.
bool same_fields(const plugin::FieldMap& a, const plugin::FieldMap& b) {
  auto ia = a.begin();
  auto ib = b.begin();
  auto skip = [](plugin::FieldMap::const_iterator& it, const plugin::FieldMap& m) {
    while (it != m.end() && it->first == plugin::EditorState::kFieldKey) ++it;
  };
  for (;;) {
    skip(ia, a);
    skip(ib, b);
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (ia->first != ib->first || ia->second != ib->second) return false;
    ++ia;
    ++ib;
  }
}

}  // namespace

bool same_sound(const plugin::PluginState& a, const plugin::PluginState& b) {
  if (!same_fields(a.fields, b.fields) || a.params.size() != b.params.size()) return false;
  for (const auto& [id, value] : a.params) {
    const auto it = b.params.find(id);
    if (it == b.params.end() || !plugin::param_values_identical(value, it->second)) return false;
  }
  return true;
}

SoundHistory::SoundHistory(plugin::PluginState current) : current_(std::move(current)) {
  undo_.reserve(kCapacity);
  redo_.reserve(kCapacity);
}

bool SoundHistory::record(plugin::PluginState state, bool as_step) {
  if (same_sound(current_, state)) return false;
  if (as_step) {
    if (undo_.size() >= kCapacity) undo_.erase(undo_.begin());
    undo_.push_back(std::move(current_));
    redo_.clear();
  }
  current_ = std::move(state);
  return true;
}

const plugin::PluginState* SoundHistory::step_back() {
  if (undo_.empty()) return nullptr;
  redo_.push_back(std::move(current_));
  current_ = std::move(undo_.back());
  undo_.pop_back();
  assert(undo_.size() + redo_.size() <= kCapacity);
  return &current_;
}

const plugin::PluginState* SoundHistory::step_forward() {
  if (redo_.empty()) return nullptr;
  undo_.push_back(std::move(current_));
  current_ = std::move(redo_.back());
  redo_.pop_back();
  assert(undo_.size() + redo_.size() <= kCapacity);
  return &current_;
}

}  // namespace brimholt::core

// The undo/redo history of complete sounds (plug-in states) of one editor. [gui thread]
//
// `current` is the state the history regards as live. A recorded state that differs from it
// either becomes an undo step (the old current is kept for undo and redo is emptied) or, when
// it is not a user edit (host automation, a host's preset load), simply replaces current and
// leaves both stacks alone. Undo and redo together never hold more than kCapacity states.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/plugin/state.h"

namespace brimholt::core {

// Whether two states are the same sound: the same parameters with bit-identical values (0.0
// and -0.0 differ, a NaN equals the same NaN) and the same persisted fields, except that the
// editor window size ("editor-state") and the version text are not compared.
bool same_sound(const plugin::PluginState& a, const plugin::PluginState& b);

class SoundHistory {
 public:
  static constexpr std::size_t kCapacity = 48;

  explicit SoundHistory(plugin::PluginState current);

  const plugin::PluginState& current() const { return current_; }
  // Oldest first.
  const std::vector<plugin::PluginState>& undo_states() const { return undo_; }
  // Most recent last.
  const std::vector<plugin::PluginState>& redo_states() const { return redo_; }
  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }

  // Takes a state that may differ from current. Returns false (and keeps nothing) when it is
  // the same sound. Otherwise, as a step: the oldest undo state is dropped when undo is full,
  // current goes onto undo, redo is emptied; not as a step: current is replaced only.
  bool record(plugin::PluginState state, bool as_step);

  // Moves one step back: current goes onto redo and the newest undo state becomes current.
  // Returns the state to apply to the plug-in, or nullptr when undo is empty.
  const plugin::PluginState* step_back();
  // Moves one step forward (the reverse of step_back); nullptr when redo is empty.
  const plugin::PluginState* step_forward();

 private:
  plugin::PluginState current_;
  std::vector<plugin::PluginState> undo_;
  std::vector<plugin::PluginState> redo_;
};

}  // namespace brimholt::core

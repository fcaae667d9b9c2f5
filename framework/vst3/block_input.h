// What a host sends along with one audio block, translated for PluginInstance: parameter
// queue points as sample-accurate ParamChanges (sorted by offset), note on/off events
// (sorted by offset) and the transport fields the host marked valid.
// [audio thread] after construction: storage is sized in the constructor; reading never
// allocates, locks or logs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/plugin/instance.h"
#include "framework/vst3/abi/processor.h"

namespace brimholt::vst3 {

class BlockInput {
 public:
  // Most note events per block; later ones are dropped.
  static constexpr std::size_t kMaxNotes = 4096;

  explicit BlockInput(const plugin::ParamMap& params);

  // Every point of every queue of a known parameter, as a change at the point's offset
  // (negative offsets read as 0; non-finite values are skipped). When a block carries more
  // points than fit, a queue's earliest points are dropped first, so every parameter still
  // ends the block at its last value.
  std::span<plugin::ParamChange> read_changes(abi::IParameterChanges* changes) noexcept;

  // Note on/off events of the note input bus with valid channel (0-15) and key (0-127);
  // other event types and buses are ignored.
  std::span<plugin::NoteEvent> read_notes(abi::IEventList* events) noexcept;

  std::size_t change_capacity() const { return changes_.size(); }

 private:
  struct KeyedChange {
    std::uint64_t key;  // offset << 32 | arrival order
    plugin::ParamChange change;
  };
  struct KeyedNote {
    std::uint64_t key;
    plugin::NoteEvent note;
  };

  const plugin::ParamMap& params_;
  std::vector<KeyedChange> keyed_changes_;
  std::vector<plugin::ParamChange> changes_;
  std::vector<KeyedNote> keyed_notes_;
  std::vector<plugin::NoteEvent> notes_;
};

// The transport of a block: exactly the fields the host marked valid (the project position
// in samples always is), nothing derived. No context: a stopped transport without any
// position. [audio thread]
plugin::Transport read_transport(const abi::ProcessContext* context, float sample_rate) noexcept;

}  // namespace brimholt::vst3

// The parameter set a product hands the framework, and the map the framework builds from it.
//
// A product's parameter set lists its parameters in declaration order with their stable
// string ids (the keys of persisted states) and groups, and serialises the persisted fields
// that are not parameters (every product has "editor-state"). Products declare theirs as
// rows (framework/plugin/param_set.h), which implements this interface. The framework
// builds a ParamMap once per instance: lookup by index, string id, host id and object
// address, and the smoothers' timekeeping.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/plugin/param.h"

namespace brimholt::plugin {

struct ParamEntry {
  std::string id;     // stable string id, snake_case; never changes once released
  Param* param;       // owned by the parameter set
  std::string group;  // "" or a group path such as "Band 3"
};

// Persisted non-parameter fields: field key -> that field's own JSON text.
using FieldMap = std::map<std::string, std::string>;

class Params {
 public:
  virtual ~Params() = default;
  // [main thread] All parameters in declaration order. Called once per instance.
  virtual std::vector<ParamEntry> param_map() = 0;
  // [any thread except audio] Persisted fields.
  virtual FieldMap serialize_fields() const { return {}; }
  // [main or gui thread] Applies stored fields; unknown keys are logged and ignored.
  virtual void deserialize_fields(const FieldMap& /*fields*/) {}
};

// Entries whose ids get prefix (b1_ + freq) and whose group becomes group, or
// "group/inner group" for entries that had one.
std::vector<ParamEntry> prefix_entries(std::string_view prefix, std::string_view group,
                                       std::vector<ParamEntry> entries);

// 32-bit FNV-1a of the string id with the top bit cleared: the id hosts see.
std::uint32_t host_param_id(std::string_view string_id);

class ParamMap {
 public:
  // Builds the map; a host-id collision or a duplicate string id stops the program.
  explicit ParamMap(Params& params);
  ParamMap(const ParamMap&) = delete;
  ParamMap& operator=(const ParamMap&) = delete;

  std::size_t size() const { return entries_.size(); }
  const ParamEntry& entry(std::size_t index) const { return entries_[index]; }
  const std::vector<ParamEntry>& entries() const { return entries_; }
  std::uint32_t host_id(std::size_t index) const { return host_ids_[index]; }

  std::optional<std::size_t> index_of_id(std::string_view id) const;
  std::optional<std::size_t> index_of_host_id(std::uint32_t host_id) const;
  std::optional<std::size_t> index_of(const Param* param) const;

  Params& params() { return params_; }
  const Params& params() const { return params_; }

  // [any thread] Bumped by every parameter write outside the audio thread.
  std::uint32_t generation() const { return generation_.load(std::memory_order_acquire); }

  // [audio thread] Brings every smoother's target up to its parameter's value when a
  // write happened since the last call. Cheap when nothing changed.
  void sync_smoothers(float sample_rate) noexcept;
  // [audio thread, or main thread under the instance lock while not processing] Snaps
  // every smoother to its parameter's value.
  void snap_smoothers() noexcept;

  // [audio thread] Around each block a product processes: begin_block notes where every
  // smoother stands, advance_smoothers(frames) then moves each ramp on by the steps of
  // the block that the product did not take itself (it read the value fewer times, or not
  // at all). So every ramp keeps time whatever the product read, and a product only reads
  // values. Nothing to do when no ramp ran at the block's start.
  void begin_block() noexcept;
  void advance_smoothers(std::uint32_t frames) noexcept;
  // [audio thread] A host's change inside the block: stores it and retargets the smoother
  // at once (a plain value, or a normalised one).
  void set_from_audio(std::size_t index, float value, bool plain, float sample_rate) noexcept;

 private:
  Params& params_;
  std::vector<ParamEntry> entries_;
  std::vector<std::uint32_t> host_ids_;
  std::unordered_map<std::string, std::size_t> by_id_;
  std::unordered_map<std::uint32_t, std::size_t> by_host_id_;
  std::unordered_map<const Param*, std::size_t> by_param_;
  std::atomic<std::uint32_t> generation_{0};
  std::uint32_t seen_generation_ = 0;  // audio thread
  // The smoothers of the float parameters that have one, and the steps each had left at
  // the block's start. [audio thread]
  std::vector<Smoother*> smoothers_;
  std::vector<std::uint32_t> steps_at_begin_;
  bool ramping_ = false;        // a ramp ran at this block's start
  bool may_be_ramping_ = true;  // a ramp may have started since the last block ended
};

}  // namespace brimholt::plugin

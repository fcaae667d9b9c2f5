/*
 * Indexes a product's parameters for lookup and keeps their smoothers in time with the audio.
 * Writes from other threads reach the smoothers through one generation counter, which
 * sync_smoothers compares with the last value it saw. Around a block, begin_block must come first
 * to note the steps left, and advance_smoothers then makes up those the product did not take. Two
 * flags let both return early while nothing ramps.
 */
#include "framework/plugin/params.h"

#include "framework/plugin/log.h"

namespace brimholt::plugin {

// Prefixes go on the outside, so with nested groups the innermost must be applied first.
std::vector<ParamEntry> prefix_entries(std::string_view prefix, std::string_view group,
                                       std::vector<ParamEntry> entries) {
  for (auto& e : entries) {
    e.id = std::string(prefix) + e.id;
    e.group = e.group.empty() ? std::string(group) : std::string(group) + "/" + e.group;
  }
  return entries;
}

std::uint32_t host_param_id(std::string_view string_id) {
  std::uint32_t h = 0x811C9DC5u;
  for (const char c : string_id) {
    // The cast keeps a byte above 127 from being sign-extended where char is signed, which would
    // change the id between platforms.
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x01000193u;
  }
  return h & 0x7FFFFFFFu;
}

ParamMap::ParamMap(Params& params) : params_(params), entries_(params.param_map()) {
  host_ids_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ParamEntry& e = entries_[i];
    if (!e.param) fatal("parameter '" + e.id + "' has no parameter object");
    if (!by_id_.emplace(e.id, i).second) fatal("duplicate parameter id '" + e.id + "'");
    const std::uint32_t h = host_param_id(e.id);
    if (auto [it, inserted] = by_host_id_.emplace(h, i); !inserted) {
      fatal("parameter ids '" + entries_[it->second].id + "' and '" + e.id + "' have the same host id");
    }
    host_ids_.push_back(h);
    by_param_.emplace(e.param, i);
    // The parameter gets the address of this map's own counter, so the map has to stay in place
    // while parameters are written.
    e.param->attach(&generation_);
    if (e.param->kind() == ParamKind::Float) {
      // The style is read only here; a smoother given one later would not be advanced.
      Smoother& s = static_cast<FloatParam*>(e.param)->smoothed;
      if (s.style() != Smoother::Style::None) smoothers_.push_back(&s);
    }
  }
  steps_at_begin_.assign(smoothers_.size(), 0);
}

std::optional<std::size_t> ParamMap::index_of_id(std::string_view id) const {
  const auto it = by_id_.find(std::string(id));
  if (it == by_id_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> ParamMap::index_of_host_id(std::uint32_t host_id) const {
  const auto it = by_host_id_.find(host_id);
  if (it == by_host_id_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> ParamMap::index_of(const Param* param) const {
  const auto it = by_param_.find(param);
  if (it == by_param_.end()) return std::nullopt;
  return it->second;
}

void ParamMap::sync_smoothers(float sample_rate) noexcept {
  // Loaded before the updates: a write that lands during the loop leaves the counter different
  // from g, so the next call picks it up.
  const std::uint32_t g = generation_.load(std::memory_order_acquire);
  if (g == seen_generation_) return;
  seen_generation_ = g;
  may_be_ramping_ = true;
  for (auto& e : entries_) e.param->update_smoother(sample_rate);
}

void ParamMap::snap_smoothers() noexcept {
  // Marks earlier writes as seen, so the next sync_smoothers does not process them again after the
  // snap.
  seen_generation_ = generation_.load(std::memory_order_acquire);
  for (auto& e : entries_) e.param->snap_smoother();
  may_be_ramping_ = false;
}

void ParamMap::set_from_audio(std::size_t index, float value, bool plain, float sample_rate) noexcept {
  if (index >= entries_.size()) return;
  Param& p = *entries_[index].param;
  if (plain) {
    p.set_plain_from_audio(value, sample_rate);
  } else {
    p.set_normalized_from_audio(value, sample_rate);
  }
  // ramping_ stays as it is; the next begin_block measures the new ramp.
  may_be_ramping_ = true;
}

void ParamMap::begin_block() noexcept {
  // The old step counts may stay, since advance_smoothers does not read them while ramping_ is
  // false.
  if (!may_be_ramping_) {
    ramping_ = false;
    return;
  }
  bool ramping = false;
  for (std::size_t i = 0; i < smoothers_.size(); ++i) {
    const std::uint32_t left = smoothers_[i]->steps_left();
    steps_at_begin_[i] = left;
    ramping |= left > 0;
  }
  ramping_ = ramping;
  may_be_ramping_ = ramping;
}

void ParamMap::advance_smoothers(std::uint32_t frames) noexcept {
  if (!ramping_) return;
  // Cleared at once, so a second call without a new begin_block moves nothing.
  ramping_ = false;
  bool ramping = false;
  for (std::size_t i = 0; i < smoothers_.size(); ++i) {
    Smoother& s = *smoothers_[i];
    const std::uint32_t left = s.steps_left();
    if (left == 0) continue;
    // A ramp restarted inside the block counts as untouched.
    const std::uint32_t taken = steps_at_begin_[i] >= left ? steps_at_begin_[i] - left : 0;
    // With 900 steps at the start, 800 left and 256 frames, the product took 100 and the ramp
    // moves on by 156.
    if (taken < frames) s.advance(frames - taken);
    ramping |= s.is_smoothing();
  }
  may_be_ramping_ = ramping;
}

}  // namespace brimholt::plugin

// What one of the stereo analyser's loudness meters shares with the editor: the meter's
// MeterReadout, a 60 s history of that readout sampled every 100 ms (600 entries, entry n in
// slot n mod 600) and the sample peaks of the last completed 100 ms block.
// [any thread] Every value is an atomic word: the audio thread (StereoMeter) stores, the
// editor loads, both relaxed; a reader may see an entry while it is rewritten. The record is
// shared by reference count and outlives every meter built on it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "brimholt_core/src/meter/meter_readout.h"

namespace brimholt::scope {

// One history entry: the readout's loudness (LUFS, NaN until valid) and measured time.
struct LoudnessEntry {
  float momentary = 0.0f;
  float short_term = 0.0f;
  float integrated = 0.0f;
  float elapsed_seconds = 0.0f;
};

class LoudnessTap {
 public:
  static constexpr std::size_t kEntries = 600;
  static constexpr float kNoPeak = -std::numeric_limits<float>::infinity();

  LoudnessTap() {
    for (auto& v : loudness) v.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
  }
  static std::shared_ptr<LoudnessTap> create() { return std::make_shared<LoudnessTap>(); }
  LoudnessTap(const LoudnessTap&) = delete;
  LoudnessTap& operator=(const LoudnessTap&) = delete;

  // [any thread] Entry number n (its slot, n mod 600; valid while written - n <= 600).
  LoudnessEntry entry(std::uint64_t n) const noexcept {
    const std::size_t base = static_cast<std::size_t>(n % kEntries) * 4;
    constexpr auto r = std::memory_order_relaxed;
    return {loudness[base].load(r), loudness[base + 1].load(r), loudness[base + 2].load(r), loudness[base + 3].load(r)};
  }
  // [audio thread] Stores entry number n.
  void store_entry(std::uint64_t n, const LoudnessEntry& e) noexcept {
    const std::size_t base = static_cast<std::size_t>(n % kEntries) * 4;
    constexpr auto r = std::memory_order_relaxed;
    loudness[base].store(e.momentary, r);
    loudness[base + 1].store(e.short_term, r);
    loudness[base + 2].store(e.integrated, r);
    loudness[base + 3].store(e.elapsed_seconds, r);
  }

  std::array<std::atomic<float>, kEntries * 4> loudness;  // momentary, short-term, integrated, elapsed
  const std::shared_ptr<core::MeterReadout> readout = std::make_shared<core::MeterReadout>();
  std::atomic<std::uint64_t> written{0};  // entries since the last restart
  std::atomic<std::uint32_t> sample_rate{44100};
  std::atomic<float> peak_db_left{kNoPeak};  // dBFS, last completed block
  std::atomic<float> peak_db_right{kNoPeak};
};

}  // namespace brimholt::scope

// What the audio thread shows the editor of the filters it really runs: the coefficients
// and section counts of the twelve bands plus the output gain, as a published record
// (ResponseTelemetry over framework/realtime/published_record.h), and the twelve dynamic
// gain offsets in use (AppliedDynamicOffsets).
//
// ResponseTelemetry: one writer ([audio thread] publish, once per block and at the end of
// initialize and reset) and one reader ([gui thread] read, once per editor frame). Neither
// side waits: the writer bumps the counter to odd, stores, bumps it to even; the reader
// copies and keeps the copy only when the counter was even and unchanged, and gives up
// after three attempts. A torn copy is a discarded copy, never undefined behaviour.
// AppliedDynamicOffsets: [audio thread] stores, [any thread] loads; each cell on its own,
// no counter across the twelve. Both are real-time safe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "brimholt_eq/src/dsp/biquad/band_settings.h"
#include "brimholt_eq/src/dsp/biquad/eq_section.h"
#include "framework/realtime/published_record.h"

namespace brimholt::eq {

class FilterBank;

// One band as published: the coefficients of one of its sections (a0 = 1) and how many
// identical sections it applies in cascade (0 when it does not process audio).
struct BandTelemetry {
  SectionCoefficients coefficients{};
  std::uint64_t sections = 0;
};

// A consistent copy of the record.
struct TelemetrySnapshot {
  std::array<BandTelemetry, kBandCount> bands{};
  float output_gain_db = 0.0f;

  // The effective response in dB at frequency_hz for sample_rate_hz: the output gain plus
  // every band with sections > 0 times its one-section response, in double precision.
  double response_db(double frequency_hz, double sample_rate_hz) const noexcept;
};

class ResponseTelemetry {
 public:
  static constexpr int kReadAttempts = 3;

  // Every field zero (b0 included) until the first publication.
  ResponseTelemetry() noexcept;

  // [audio thread] Publishes the bank's band designs (sections = the band's count when it
  // is processed, else 0) and the output gain.
  void publish(const FilterBank& bank, float output_gain_db) noexcept;
  // [audio thread] The same from already gathered values.
  void publish(const TelemetrySnapshot& values) noexcept;

  // [gui thread] A consistent snapshot, or nothing when three attempts in a row met a
  // publication in progress.
  std::optional<TelemetrySnapshot> read() const noexcept { return record_.read(kReadAttempts); }

  // [any thread] The counter: even while stable, odd during a publication.
  std::uint64_t sequence() const noexcept { return record_.sequence(); }

 private:
  realtime::PublishedRecord<TelemetrySnapshot> record_;
};

class AppliedDynamicOffsets {
 public:
  // [audio thread]
  void store(std::size_t band, float offset_db) noexcept { cells_[band].store(offset_db, std::memory_order_relaxed); }
  void store_all(const std::array<float, kBandCount>& offsets_db) noexcept {
    for (std::size_t i = 0; i < kBandCount; ++i) store(i, offsets_db[i]);
  }
  void clear() noexcept {
    for (auto& c : cells_) c.store(0.0f, std::memory_order_relaxed);
  }
  // [any thread]
  float load(std::size_t band) const noexcept { return cells_[band].load(std::memory_order_relaxed); }
  std::array<float, kBandCount> load_all() const noexcept {
    std::array<float, kBandCount> out{};
    for (std::size_t i = 0; i < kBandCount; ++i) out[i] = load(i);
    return out;
  }

 private:
  std::array<std::atomic<float>, kBandCount> cells_{};
};

static_assert(std::atomic<float>::is_always_lock_free);

}  // namespace brimholt::eq

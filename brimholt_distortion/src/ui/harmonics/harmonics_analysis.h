// What the distortion does to a periodic input: the period of the unprocessed input found by
// normalised autocorrelation over the newest 2048 captured frames, and the power of the first
// ten harmonics of that fundamental in the delivered stereo output, relative to the
// fundamental. The editor keeps the last result in a cache that runs the analysis at most
// about eight times a second while the capture is steady, on a clock the caller can replace.
//
// analyse_harmonics is a pure function on fixed-size arrays ([any thread], no allocation);
// the cache is [gui thread].
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "brimholt_core/src/monitor/waveform_frame.h"
#include "brimholt_echo/src/dsp/waveform_buffer/waveform_capture.h"

namespace brimholt::distortion {

inline constexpr std::size_t kHarmonicsWindow = echo::WaveformCapture::kSnapshotFrames;  // 2048 frames analysed
inline constexpr std::size_t kHarmonicCount = 10;
inline constexpr float kHarmonicsFloorDb = -60.0f;  // bottom of the bar scale

// One measured series: harmonic k + 1 in levels_db[k], power relative to the fundamental in
// dB (harmonic 1 is 0 dB); absent where (k + 1) * f0 is not below 0.49 times the sample rate.
struct HarmonicSeries {
  std::array<std::optional<float>, kHarmonicCount> levels_db{};
  float f0_hz = 0.0f;  // the input's periodicity
};
// None when the input is silent, noisy, chordal, too short or outside the analysable range.
using HarmonicsReport = std::optional<HarmonicSeries>;

// The analysis of `frames` (oldest first) at sample_rate_hz with `valid_frames` of them
// captured: none unless all 2048 are valid and the rate is finite. The period is searched
// between max(ceil(fs / 2000), 2) and min(floor(fs / 50), 1024) frames, so the analysable
// fundamentals run from max(fs / 1024, 50) Hz to 2 kHz.
HarmonicsReport analyse_harmonics(std::span<const core::WaveformFrame, kHarmonicsWindow> frames, float sample_rate_hz,
                                  std::size_t valid_frames) noexcept;

// The lowest analysable fundamental the hover text names: max(fs / 1024, 50) Hz.
float lowest_analysable_fundamental_hz(float sample_rate_hz) noexcept;

using HarmonicsClock = std::chrono::steady_clock;
using HarmonicsNow = HarmonicsClock::time_point (*)();

// The harmonics view's memory: the last report, when it was made and which clear of the
// capture ring it belongs to. `now` is the clock (tests replace it, so nothing sleeps).
struct HarmonicsCache {
  static constexpr std::chrono::milliseconds kInterval{120};

  std::optional<HarmonicsClock::time_point> last_time;
  std::uint64_t seen_sequence = 0;
  HarmonicsReport report;
  HarmonicsNow now = [] { return HarmonicsClock::now(); };
};

// Brings the cache up to date for this frame: keeps the report while the ring's sequence is
// the one it belongs to, 2048 frames are captured and less than 120 ms have passed;
// otherwise (a clear of the ring empties it first) snapshots the ring into `scratch` and
// analyses it. Returns whether it analysed.
bool update_harmonics_cache(HarmonicsCache& cache, const echo::WaveformCapture& capture,
                            echo::WaveformSnapshot& scratch);

}  // namespace brimholt::distortion

// Counting the sample values of a capture window into bins between -1 and +1 full scale,
// per channel (left, right, mid or side of the input or of the audible-output pair), with
// out-of-range and non-finite samples kept out of the edge bins and counted apart.
// [any thread] Pure functions; `count_amplitudes` reuses the storage it is given.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"
#include "brimholt_eq/src/ui/histogram/histogram_settings.h"

namespace brimholt::eq {

struct AmplitudeHistogram {
  std::uint8_t channel = HistogramSettings::kLeft;  // L, R, Mid, Side
  std::vector<std::uint64_t> counts;                // samples per bin; bin 0 starts at -1
  std::uint64_t below = 0;                          // finite samples below -1
  std::uint64_t above = 0;                          // finite samples above +1
  std::uint64_t non_finite = 0;                     // infinite or NaN samples
  std::uint64_t total = 0;                          // frames examined

  bool operator==(const AmplitudeHistogram&) const = default;
};

// The value counted for a frame: a or b of the chosen pair for L and R, (a + b) / sqrt 2 for
// Mid and (a - b) / sqrt 2 for Side, in single precision.
float histogram_sample(const CaptureFrame& frame, std::uint8_t channel, std::uint8_t source) noexcept;

// The bin of a finite value in [-1, +1]: floor((x + 1) / 2 x bins), the last bin for +1.
std::uint64_t histogram_bin(float x, std::uint64_t bins) noexcept;

// Counts `frames` into `out` (its vector is resized to `bins` and reused).
void count_amplitudes(std::span<const CaptureFrame> frames, std::uint8_t channel, std::uint8_t source,
                      std::uint64_t bins, AmplitudeHistogram& out);
AmplitudeHistogram amplitude_histogram(std::span<const CaptureFrame> frames, std::uint8_t channel, std::uint8_t source,
                                       std::uint64_t bins);

}  // namespace brimholt::eq

// Amplitude histogram counting.
#include "brimholt_eq/src/ui/histogram/amplitude_histogram.h"

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::eq {

namespace {

// Reduces each capture frame to one value for the chosen channel and source, then files it under
// non-finite, below, above or one of the bins. count_amplitudes resets the whole result before
// counting, so a histogram can be reused from frame to frame, and amplitude_histogram wraps it for
// a fresh one.
constexpr float kInvSqrt2 = 0.70710677f;

}  // namespace

float histogram_sample(const CaptureFrame& frame, std::uint8_t channel, std::uint8_t source) noexcept {
  const bool output = source == HistogramSettings::kOutput;
  const float a = output ? frame.output_left : frame.input_left;
  const float b = output ? frame.output_right : frame.input_right;
  switch (channel) {
    case HistogramSettings::kLeft: return a;
    case HistogramSettings::kRight: return b;
    // Mid and Side can leave the range although both inputs are inside it: 1 and 1 give a Mid of
    // about 1.414, which is counted as above.
    case HistogramSettings::kMid: return (a + b) * kInvSqrt2;
    default: return (a - b) * kInvSqrt2;
  }
}

std::uint64_t histogram_bin(float x, std::uint64_t bins) noexcept {
  if (bins == 0) return 0;
  // Single precision, as the values are; x within [-1, 1] puts the position in [0, bins].
  const float position = std::floor((x + 1.0f) * 0.5f * static_cast<float>(bins));
  // With 64 bins, 0 lands in bin 32, while +1 gives position 64 and is pulled back to 63.
  return std::min(core::saturating_cast<std::uint64_t>(position), bins - 1);
}

void count_amplitudes(std::span<const CaptureFrame> frames, std::uint8_t channel, std::uint8_t source,
                      std::uint64_t bins, AmplitudeHistogram& out) {
  out.channel = channel;
  out.counts.assign(bins, 0);
  out.below = 0;
  out.above = 0;
  out.non_finite = 0;
  out.total = frames.size();
  for (const CaptureFrame& frame : frames) {
    const float x = histogram_sample(frame, channel, source);
    // Must come before the range tests: NaN fails both comparisons and would otherwise reach the
    // binning.
    if (!std::isfinite(x)) {
      ++out.non_finite;
    } else if (x < -1.0f) {
      ++out.below;
    } else if (x > 1.0f) {
      ++out.above;
    } else if (bins > 0) {
      // With zero bins, samples in range show up in `total` alone.
      ++out.counts[histogram_bin(x, bins)];
    }
  }
}

AmplitudeHistogram amplitude_histogram(std::span<const CaptureFrame> frames, std::uint8_t channel, std::uint8_t source,
                                       std::uint64_t bins) {
  AmplitudeHistogram h;
  count_amplitudes(frames, channel, source, bins, h);
  return h;
}

}  // namespace brimholt::eq

#include "brimholt_echo/src/dsp/waveform_buffer/waveform_capture.h"

#include <algorithm>
#include <cmath>

namespace brimholt::echo {

bool waveform_capture_snapshot(const WaveformCapture& capture, WaveformSnapshot& out) noexcept {
  return waveform_capture_snapshot(capture, out, nullptr, nullptr);
}

bool waveform_capture_snapshot(const WaveformCapture& capture, WaveformSnapshot& out, SnapshotSeam during_copy,
                               void* context) noexcept {
  constexpr std::uint64_t length = WaveformCapture::kSnapshotFrames;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::uint64_t s = capture.sequence();
    if (s & 1u) continue;  // a clear in progress
    const std::uint64_t p = capture.position();
    const std::uint64_t n = std::min(p, length);
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length - n), core::WaveformFrame{});
    for (std::uint64_t k = 0; k < n; ++k) out[length - n + k] = capture.frame(p - n + k);
    if (during_copy) during_copy(context);
    // The frames were loaded with acquire ordering: these loads come after the copy, and a
    // frame the writer overwrote meanwhile brings the position that covers it along.
    const std::uint64_t s2 = capture.sequence();
    const std::uint64_t p2 = capture.position();
    // A clear restarts the position, which the sequence catches; p2 < p cannot pass alone.
    if (s2 == s && p2 >= p && p2 - p < length) return true;
  }
  return false;
}

float waveform_auto_range(float peak) noexcept {
  const float head = std::isfinite(peak) ? std::fabs(peak) * 1.15f : 0.0f;
  const float r = std::max(head, 0.01f);
  const float decade = std::pow(10.0f, std::floor(std::log10(r)));
  for (const float step : {1.0f, 2.0f, 2.5f, 5.0f}) {
    // A relative margin so a value that is a step up to rounding stays on it.
    if (r <= step * decade * (1.0f + 1e-6f)) return step * decade;
  }
  return 10.0f * decade;
}

}  // namespace brimholt::echo

#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"

#include <algorithm>

#include "framework/plugin/log.h"

namespace brimholt::eq {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
}

CaptureBuffer::CaptureBuffer() : slots_(std::make_unique<Slot[]>(kCapacity)) {}

void CaptureBuffer::restart(float sample_rate_hz) noexcept {
  sample_rate_hz_.store(sample_rate_hz, kRelaxed);
  restart();
}

void CaptureBuffer::restart() noexcept {
  start_.store(write_count_.load(kRelaxed), kRelaxed);
  // Release: a reader that loads the new epoch also sees the new start and rate.
  epoch_.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<CaptureBuffer::Read> CaptureBuffer::read_latest(std::span<CaptureFrame> out) const noexcept {
  if (out.size() > kMaxAnalysisSize) plugin::fatal("assertion failed: out.len() <= MAX_ANALYSIS_SIZE");
  const std::uint64_t length = out.size();
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const std::uint64_t e = epoch_.load(std::memory_order_acquire);
    const std::uint64_t w = write_count_.load(std::memory_order_acquire);
    const std::uint64_t s = start_.load(std::memory_order_acquire);
    // A start newer than the write count just read means a restart came in between: no
    // frame of this copy may be taken from before it.
    const std::uint64_t since_start = w > s ? w - s : 0;
    const std::uint64_t available = std::min(length, since_start);
    const std::uint64_t pad = length - available;
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(pad), CaptureFrame{});
    for (std::uint64_t i = 0; i < available; ++i) {
      const Slot& slot = slots_[(w - available + i) & kMask];
      CaptureFrame& f = out[pad + i];
      f.input_left = slot.input_left.load(kAcquire);
      f.input_right = slot.input_right.load(kAcquire);
      f.output_left = slot.output_left.load(kAcquire);
      f.output_right = slot.output_right.load(kAcquire);
      f.gain = slot.gain.load(kAcquire);
    }
    // The acquire loads keep these after the copy.
    const std::uint64_t e2 = epoch_.load(std::memory_order_seq_cst);
    const std::uint64_t w2 = write_count_.load(std::memory_order_seq_cst);
    if (e2 == e && w2 - w < kCapacity - length) return Read{available, w, e};
  }
  return std::nullopt;
}

}  // namespace brimholt::eq

#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"

#include "framework/plugin/log.h"

namespace brimholt::eq {

CaptureBuffer::CaptureBuffer() : ring_(std::make_unique<Ring>()) {}

void CaptureBuffer::restart(float sample_rate_hz) noexcept {
  // Stored before the restart is published: a reader that sees the new epoch sees this rate.
  sample_rate_hz_.store(sample_rate_hz, std::memory_order_relaxed);
  ring_->restart();
}

std::optional<CaptureBuffer::Read> CaptureBuffer::read_latest(std::span<CaptureFrame> out) const noexcept {
  if (out.size() > kMaxAnalysisSize) plugin::fatal("assertion failed: out.len() <= MAX_ANALYSIS_SIZE");
  return ring_->read_latest(out, kReadAttempts);
}

}  // namespace brimholt::eq

// Output meter: drives the loudness analyser per block, counts frames and publishes.
#include "brimholt_core/src/meter/output_meter.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

namespace brimholt::core {

namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Loudness as published: not available or NaN -> NaN; at or below -120 LUFS or infinite
// -> -inf; otherwise the value in single precision.
float published_loudness(std::optional<double> lufs) noexcept {
  if (!lufs || std::isnan(*lufs)) return std::numeric_limits<float>::quiet_NaN();
  if (*lufs <= -120.0 || std::isinf(*lufs)) return kNegInf;
  return static_cast<float>(*lufs);
}

// True peak as published: dBTP, -inf at or below 1e-12 linear, when not finite or not
// available.
float published_peak(std::optional<double> linear) noexcept {
  if (!linear || !std::isfinite(*linear) || *linear <= 1e-12) return kNegInf;
  return static_cast<float>(20.0 * std::log10(*linear));
}

}  // namespace

MeterResult<OutputMeter> OutputMeter::create(std::uint32_t sample_rate_hz, std::uint32_t channels,
                                             std::shared_ptr<MeterReadout> readout) {
  auto analyser = LoudnessAnalyser::create(channels, sample_rate_hz);
  assert(readout != nullptr);
  if (!analyser) return analyser.error();  // the readout handle is released with `readout`
  return OutputMeter(std::move(analyser).value(), std::move(readout), sample_rate_hz, channels);
}

OutputMeter::OutputMeter(LoudnessAnalyser analyser, std::shared_ptr<MeterReadout> readout, std::uint32_t sample_rate_hz,
                         std::uint32_t channels)
    : analyser_(std::move(analyser)),
      readout_(std::move(readout)),
      block_len_(analyser_.block_frames()),
      channels_(channels),
      sample_rate_hz_(sample_rate_hz) {
  readout_->store_reset_values();
}

void OutputMeter::reset() noexcept {
  analyser_.reset();
  frames_since_reset_ = 0;
  frames_in_block_ = 0;
  readout_->store_reset_values();
}

void OutputMeter::take_reset_request() noexcept {
  if (readout_->reset_requested.exchange(false, std::memory_order_acq_rel)) reset();
}

std::optional<MeterError> OutputMeter::process_block(std::span<const std::span<const float>> slices) noexcept {
  if (slices.empty() || slices[0].empty()) return std::nullopt;
  if (slices.size() < channels_) return MeterError::InvalidChannelIndex;
  const std::size_t n = slices[0].size();
  for (std::uint32_t c = 1; c < channels_; ++c) {
    if (slices[c].size() != n) return MeterError::InvalidChannelIndex;
  }

  analyser_.add_frames(slices, n);
  frames_since_reset_ = saturating_add(frames_since_reset_, n);
  frames_in_block_ = saturating_add(frames_in_block_, n);
  if (frames_in_block_ >= block_len_) {
    frames_in_block_ %= block_len_;
    publish();
  }
  return std::nullopt;
}

void OutputMeter::publish() noexcept {
  constexpr auto relaxed = std::memory_order_relaxed;
  analyser_.settle();  // publication falls on a block end, where nothing is pending
  MeterReadout& r = *readout_;
  r.elapsed_seconds.store(static_cast<float>(frames_since_reset_) / static_cast<float>(sample_rate_hz_), relaxed);

  const bool momentary_ready = frames_since_reset_ >= 4 * block_len_;
  const bool short_term_ready = frames_since_reset_ >= 30 * block_len_;
  const float momentary =
      momentary_ready ? published_loudness(analyser_.momentary_lufs()) : std::numeric_limits<float>::quiet_NaN();
  const float short_term =
      short_term_ready ? published_loudness(analyser_.short_term_lufs()) : std::numeric_limits<float>::quiet_NaN();
  const float integrated =
      momentary_ready ? published_loudness(analyser_.integrated_lufs()) : std::numeric_limits<float>::quiet_NaN();

  const float left = published_peak(analyser_.true_peak(0));
  const float right = channels_ >= 2 ? published_peak(analyser_.true_peak(1)) : left;
  const float peak_max = (std::isnan(left) || right > left) ? right : left;

  r.momentary.store(momentary, relaxed);
  r.short_term.store(short_term, relaxed);
  r.integrated.store(integrated, relaxed);
  r.true_peak_left.store(left, relaxed);
  r.true_peak_right.store(right, relaxed);
  r.true_peak_max.store(peak_max, relaxed);
}

}  // namespace brimholt::core

#include "brim_tune/src/dsp/engine/tune_engine.h"

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::tune {

TuneEngine::TuneEngine(float sample_rate_hz, std::shared_ptr<TuneDisplay> display,
                       std::shared_ptr<ScaleResult> scale_result)
    : sample_rate_(std::fmax(sample_rate_hz, 8000.0f)),
      display_(std::move(display)),
      scale_result_(std::move(scale_result)) {
  const auto r = static_cast<double>(sample_rate_);
  const auto o = static_cast<std::uint64_t>(std::llround(0.1 * r));
  const auto f = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::llround(50.0 * r * 0.0005)), 32);
  std::uint64_t n = 512;
  while (static_cast<double>(n) < std::ceil(r * 2048.0 / 48000.0)) n *= 2;
  total_latency_ = o + f + n;
  dry_.assign(total_latency_ + 1, {});
  display_->latency_samples.store(static_cast<std::uint32_t>(total_latency_), std::memory_order_relaxed);
  display_->latency_ms.store(static_cast<float>(static_cast<double>(total_latency_) * 1000.0 / r),
                             std::memory_order_relaxed);
}

core::StereoFrame TuneEngine::tick(core::StereoFrame input, const TuneSettings&) noexcept {
  const core::StereoFrame in{core::finite_or_zero(input.left), core::finite_or_zero(input.right)};
  dry_[dry_pos_] = in;
  dry_pos_ = dry_pos_ + 1 == dry_.size() ? 0 : dry_pos_ + 1;
  const core::StereoFrame v = dry_[dry_pos_];
  display_->history.push(v.left, v.right, v.left, v.right);
  return {core::zero_if_not_normal(v.left), core::zero_if_not_normal(v.right)};
}

void TuneEngine::reset() noexcept {
  std::fill(dry_.begin(), dry_.end(), core::StereoFrame{});
  dry_pos_ = 0;
  display_->history.clear();
}

}  // namespace brimholt::tune

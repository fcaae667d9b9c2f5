/*
 * Feeds two channels to a loudness meter and cuts the stream into blocks of a tenth of a second,
 * publishing at each block end the sample peaks in dB and, unless frozen, one history entry. The
 * loudness meter is built on the readout inside the shared LoudnessTap, so it must process a
 * block's last frame before close_block copies that readout into the history. The frame count and
 * running peaks carry over between calls, so a block may span several calls of process.
 */
#include "brimholt_scope/src/dsp/meters/stereo_meter.h"

#include <cmath>

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::scope {
namespace {

// 0.5 gives -6.02 dB. Peaks up to 1e-12, NaN and infinity all read as no peak, which keeps log10
// away from zero.
float peak_db(float peak) noexcept {
  return peak > 1e-12f && std::isfinite(peak) ? 20.0f * std::log10(peak) : LoudnessTap::kNoPeak;
}

// The largest |x| of a stretch, above `peak` (finite samples: the order does not matter).
float block_peak(const float* x, std::uint64_t n, float peak) noexcept {
  for (std::uint64_t i = 0; i < n; ++i) {
    const float a = std::fabs(x[i]);
    peak = a > peak ? a : peak;
  }
  return peak;
}

}  // namespace

std::optional<StereoMeter> StereoMeter::create(float sample_rate, std::shared_ptr<LoudnessTap> history,
                                               std::string* error) {
  // At least 16 Hz, where rate / 10 is still 1; 44100 Hz gives blocks of 4410 frames.
  const std::uint32_t rate = std::max(core::saturating_cast<std::uint32_t>(std::round(sample_rate)), 16u);
  auto m = core::OutputMeter::create(rate, 2, history->readout);
  if (!m) {
    if (error) *error = std::string(core::meter_error_name(m.error()));
    return std::nullopt;
  }
  return StereoMeter(std::move(m).value(), std::move(history), rate);
}

// Restarts the tap by its count alone: old entries stay in their slots but no longer count as
// written. A block length of 0 would leave the loop in process without progress, hence the lower
// bound of 1.
StereoMeter::StereoMeter(core::OutputMeter meter, std::shared_ptr<LoudnessTap> history, std::uint32_t rate)
    : meter_(std::move(meter)), history_(std::move(history)), block_(std::max<std::uint64_t>(1, rate / 10)) {
  constexpr auto r = std::memory_order_relaxed;
  history_->written.store(0, r);
  history_->sample_rate.store(rate, r);
  history_->peak_db_left.store(LoudnessTap::kNoPeak, r);
  history_->peak_db_right.store(LoudnessTap::kNoPeak, r);
}

void StereoMeter::process(const float* left, const float* right, std::uint64_t frames, bool frozen) noexcept {
  // An empty call returns before the freeze flag is looked at, so it can neither start nor end a
  // freeze.
  if (frames == 0) return;
  if (frozen_ && !frozen) history_->written.store(0, std::memory_order_relaxed);
  frozen_ = frozen;
  // Cut at each block end, where the block's peaks and the history entry are taken after
  // the loudness meter has seen the block's last frame.
  while (frames > 0) {
    // count_ is below block_ here, so n is at least 1. With blocks of 4800 and 4700 frames
    // counted, a call of 512 is cut into 100 and 412.
    const std::uint64_t n = std::min(frames, block_ - count_);
    peak_left_ = block_peak(left, n, peak_left_);
    peak_right_ = block_peak(right, n, peak_right_);
    meter_.process_stereo(left, right, n);
    count_ += n;
    if (count_ >= block_) close_block();
    left += n;
    right += n;
    frames -= n;
  }
}

void StereoMeter::close_block() noexcept {
  constexpr auto r = std::memory_order_relaxed;
  LoudnessTap& h = *history_;
  count_ = 0;
  h.peak_db_left.store(peak_db(peak_left_), r);
  h.peak_db_right.store(peak_db(peak_right_), r);
  peak_left_ = peak_right_ = 0.0f;
  if (frozen_) return;
  const core::MeterReadout& out = *h.readout;
  // The count of entries is also the number of the next one, so it goes up only after the entry is
  // stored.
  const std::uint64_t n = h.written.load(r);
  h.store_entry(n,
                {out.momentary.load(r), out.short_term.load(r), out.integrated.load(r), out.elapsed_seconds.load(r)});
  h.written.store(n + 1, r);
}

void StereoMeter::reset() noexcept {
  constexpr auto r = std::memory_order_relaxed;
  meter_.reset();
  count_ = 0;
  history_->written.store(0, r);
  // Cleared so that the next unfrozen call is not taken for the end of a freeze.
  frozen_ = false;
  peak_left_ = peak_right_ = 0.0f;
  history_->peak_db_left.store(LoudnessTap::kNoPeak, r);
  history_->peak_db_right.store(LoudnessTap::kNoPeak, r);
}

}  // namespace brimholt::scope

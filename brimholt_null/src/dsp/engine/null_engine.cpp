// The null engine's per-frame step.
#include "brimholt_null/src/dsp/engine/null_engine.h"

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::null {

NullEngine::NullEngine(float sample_rate_hz)
    : ring_(kRingFrames),
      sample_rate_(sample_rate_hz),
      ramp_step_(1.0f / (kRampSeconds * sample_rate_hz)),
      rms_window_(
          std::max<std::uint64_t>(core::saturating_cast<std::uint64_t>(kRmsWindowSeconds * sample_rate_hz), 1)) {}

void NullEngine::reset() noexcept {
  std::fill(ring_.begin(), ring_.end(), RingFrame{});
  write_ = 0;
  previous_delay_ = 0;
  current_delay_ = 0;
  crossfade_ = 1.0f;
  selector_ = 0.0f;
  selector_set_ = false;
  rms_sum_ = 0.0;
  rms_count_ = 0;
  rms_ = 0.0f;
  probes_ = {};
}

float NullEngine::reference_gain(float db) noexcept {
  if (db != gain_db_) {
    gain_db_ = db;
    gain_linear_ = std::pow(10.0f, db / 20.0f);
  }
  return gain_linear_;
}

core::StereoFrame NullEngine::process_frame(core::StereoFrame main, std::optional<core::StereoFrame> reference,
                                            const NullSettings& settings) noexcept {
  // 1-2. A new delay starts a crossfade only once the running one is complete; until then
  // it waits, and the crossfade that follows starts from the delay reached.
  const std::int32_t d = std::clamp(settings.delay, 0, kMaxDelay);
  if (d != current_delay_ && crossfade_ >= 1.0f) {
    previous_delay_ = current_delay_;
    current_delay_ = d;
    crossfade_ = 0.0f;
  }

  // 3-4. Both inputs go into the ring as read: bad samples and an absent reference as 0.
  const core::StereoFrame m{core::zero_if_not_normal(main.left), core::zero_if_not_normal(main.right)};
  const core::StereoFrame r = reference ? core::StereoFrame{core::zero_if_not_normal(reference->left),
                                                            core::zero_if_not_normal(reference->right)}
                                        : core::StereoFrame{};
  ring_[write_] = RingFrame{m.left, m.right, r.left, r.right};

  // 5-6. The two taps, crossfaded value by value.
  const RingFrame& old_tap = tap(previous_delay_);
  const RingFrame& new_tap = tap(current_delay_);
  crossfade_ = std::min(crossfade_ + ramp_step_, 1.0f);
  RingFrame t;
  if (crossfade_ <= 0.0f) {
    t = old_tap;
  } else if (crossfade_ >= 1.0f) {
    t = new_tap;
  } else {
    const float x = crossfade_;
    t.main_left = old_tap.main_left + (new_tap.main_left - old_tap.main_left) * x;
    t.main_right = old_tap.main_right + (new_tap.main_right - old_tap.main_right) * x;
    t.reference_left = old_tap.reference_left + (new_tap.reference_left - old_tap.reference_left) * x;
    t.reference_right = old_tap.reference_right + (new_tap.reference_right - old_tap.reference_right) * x;
  }

  // 7.
  write_ = write_ + 1 == kRingFrames ? 0 : write_ + 1;

  // 8. The path selector: set at once the first time, then ramped.
  const float target = settings.delay_target == static_cast<std::int32_t>(DelayPath::Main) ? 1.0f : 0.0f;
  if (!selector_set_) {
    selector_ = target;
    selector_set_ = true;
  } else {
    selector_ += std::clamp(target - selector_, -ramp_step_, ramp_step_);
  }

  // 9. Aligned frames: the delayed path reads the tap, the other the current frame.
  core::StereoFrame main_aligned;
  core::StereoFrame reference_aligned;
  const float s = selector_;
  if (s <= 0.0f) {
    main_aligned = m;
    reference_aligned = {t.reference_left, t.reference_right};
  } else if (s >= 1.0f) {
    main_aligned = {t.main_left, t.main_right};
    reference_aligned = r;
  } else {
    main_aligned = {m.left + (t.main_left - m.left) * s, m.right + (t.main_right - m.right) * s};
    reference_aligned = {t.reference_left + (r.left - t.reference_left) * s,
                         t.reference_right + (r.right - t.reference_right) * s};
  }

  // 10-11. The mode is the only polarity control.
  float k = reference_gain(settings.reference_gain_db);
  if (settings.mode == static_cast<std::int32_t>(CombineMode::SubtractReference)) k = -k;
  const core::StereoFrame residual{core::zero_if_not_normal(main_aligned.left + k * reference_aligned.left),
                                   core::zero_if_not_normal(main_aligned.right + k * reference_aligned.right)};

  // 12. Non-overlapping, unsmoothed windows; the value holds between window ends.
  const double rl = static_cast<double>(residual.left);
  const double rr = static_cast<double>(residual.right);
  rms_sum_ += rl * rl + rr * rr;
  if (++rms_count_ >= rms_window_) {
    rms_ = static_cast<float>(std::sqrt(rms_sum_ / (2.0 * static_cast<double>(rms_count_))));
    rms_sum_ = 0.0;
    rms_count_ = 0;
  }

  // 13.
  probes_[kAlignedMainLeft] = main_aligned.left;
  probes_[kAlignedReferenceLeft] = reference_aligned.left;
  probes_[kResidualLeft] = residual.left;
  probes_[kResidualRight] = residual.right;
  probes_[kResidualRms] = rms_;
  probes_[kAlignedMainRight] = main_aligned.right;
  return residual;
}

}  // namespace brimholt::null

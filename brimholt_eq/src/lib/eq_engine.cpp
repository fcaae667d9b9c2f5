#include "brimholt_eq/src/lib/eq_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <emmintrin.h>

#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::eq {

namespace {

// std::fmax / std::fmin (a NaN operand yields the other one), inline.
float max_ignoring_nan(float a, float b) noexcept { return (b > a || a != a) ? b : a; }
float min_ignoring_nan(float a, float b) noexcept { return (b < a || a != a) ? b : a; }

BandSettings band_values(const BandParams& g, std::int32_t index, float frequency, float gain_db, float q) noexcept {
  BandSettings b;
  b.sections = sections_for_slope(g.slope.value());
  b.index = index;
  b.frequency = frequency;
  b.gain_db = gain_db;
  b.q = q;
  b.threshold_db = g.threshold.value();
  b.range_db = g.range.value();
  b.band_type = static_cast<std::uint8_t>(std::clamp(g.type.value(), g.type.range().min, g.type.range().max));
  b.enabled = g.enable.value() && g.present.value();
  b.solo = g.solo.value();
  b.dynamic = g.dynamic.value();
  return b;
}

// The detector shape of a dynamic band: low-pass under a low shelf, band-pass under a
// bell, high-pass under a high shelf.
std::uint8_t detector_shape(std::uint8_t band_type) noexcept {
  switch (band_type) {
    case shape::kLowShelf: return shape::kLowPass;
    case shape::kHighShelf: return shape::kHighPass;
    default: return shape::kBandPass;
  }
}

// Per-frame settings from the parameters. After the first frame only the smoothers that
// were still moving can change anything, so later frames touch only those bands.
class ParamsSource {
 public:
  ParamsSource(EqParams& params, const BlockControls& controls) : p_(params), controls_(controls) {}

  void first(FrameSettings& s) noexcept {
    s.active_count = std::min<std::uint64_t>(controls_.active_count, kBandCount);
    s.bypass = controls_.bypass;
    s.delta = controls_.delta;
    moving_ = 0;
    for (std::size_t i = 0; i < kBandCount; ++i) {
      BandParams& g = p_.bands[i];
      s.bands[i] = band_settings(g, static_cast<std::int32_t>(i));
      if (g.freq.smoothed.is_smoothing() || g.gain.smoothed.is_smoothing() || g.q.smoothed.is_smoothing()) {
        moving_ |= 1u << i;
      }
    }
    s.output_gain_db = p_.output.smoothed.next();
    output_moving_ = p_.output.smoothed.is_smoothing();
  }

  void next(FrameSettings& s) noexcept {
    for (std::uint32_t m = moving_; m != 0; m &= m - 1) {
      const auto i = static_cast<std::size_t>(std::countr_zero(m));
      BandParams& g = p_.bands[i];
      s.bands[i].frequency = g.freq.smoothed.next();
      s.bands[i].gain_db = g.gain.smoothed.next();
      s.bands[i].q = g.q.smoothed.next();
    }
    if (output_moving_) s.output_gain_db = p_.output.smoothed.next();
  }

  std::uint32_t moving_bands() const noexcept { return moving_; }
  bool output_moving() const noexcept { return output_moving_; }

 private:
  EqParams& p_;
  const BlockControls& controls_;
  std::uint32_t moving_ = 0;
  bool output_moving_ = false;
};

// One frame of given settings.
class FixedSource {
 public:
  explicit FixedSource(const FrameSettings& settings) : settings_(settings) {}
  void first(FrameSettings& s) noexcept { s = settings_; }
  void next(FrameSettings&) noexcept {}
  std::uint32_t moving_bands() const noexcept { return 0; }
  bool output_moving() const noexcept { return false; }

 private:
  const FrameSettings& settings_;
};

}  // namespace

BandSettings band_settings(BandParams& group, std::int32_t index) noexcept {
  const float f = group.freq.smoothed.next();
  const float g = group.gain.smoothed.next();
  const float q = group.q.smoothed.next();
  return band_values(group, index, f, g, q);
}

BandSettings band_snapshot(const BandParams& group, std::int32_t index) noexcept {
  return band_values(group, index, group.freq.value(), group.gain.value(), group.q.value());
}

EqEngine::EqEngine(float sample_rate_hz) : dry_(std::fmax(sample_rate_hz, 1000.0f), 0), bank_(sample_rate_hz) {
  set_sample_rate(sample_rate_hz);
}

void EqEngine::set_sample_rate(float sample_rate_hz) {
  const float rate = std::fmax(sample_rate_hz, 1000.0f);
  bank_.set_sample_rate(rate);
  dry_ = core::DelayLine(rate, 0);
  attack_coeff_ = std::exp(-1.0f / (0.01f * rate));
  release_coeff_ = std::exp(-1.0f / (0.12f * rate));
  detectors_.set_coefficients(attack_coeff_, release_coeff_);
  reset();
}

void EqEngine::reset() noexcept {
  bank_.clear();
  dry_.reset();
  detectors_.reset();
  dynamic_gain_db_.fill(0.0f);
  detect_counter_ = 0;
  output_gain_db_ = 0.0f;
}

float EqEngine::output_gain_linear(float gain_db) noexcept {
  if (std::bit_cast<std::uint32_t>(gain_db) != std::bit_cast<std::uint32_t>(cached_gain_db_)) {
    cached_gain_db_ = gain_db;
    cached_gain_ = std::pow(10.0f, gain_db / 20.0f);
  }
  return cached_gain_;
}

std::uint32_t EqEngine::begin_call(const FrameSettings& s) noexcept {
  const std::uint64_t n = std::min<std::uint64_t>(s.active_count, kBandCount);
  dynamic_count_ = 0;
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < kBandCount; ++i) {
    const BandSettings& b = s.bands[i];
    if (is_dynamic_type(b.band_type) && i < n && b.enabled && b.dynamic) {
      dynamic_bands_[dynamic_count_++] = static_cast<std::uint8_t>(i);
      mask |= 1u << i;
    } else if (detectors_.envelope(i) != 0.0f || dynamic_gain_db_[i] != 0.0f) {
      // A band that stopped being dynamic starts from scratch when it becomes so again.
      detectors_.clear_band(i);
      dynamic_gain_db_[i] = 0.0f;
    }
  }
  detectors_.begin(dynamic_bands_.data(), dynamic_count_);
  return mask;
}

bool EqEngine::detect(const FrameSettings& s, std::uint32_t f) noexcept {
  const bool evaluate = detect_counter_ == 0;
  detect_counter_ = (detect_counter_ + 1) & 15u;
  // Between two evaluations nothing reads the detectors: their frames are filtered
  // together, just before the next evaluation or at the end of the chunk.
  if (!evaluate) return false;
  flush_detectors(f);
  for (std::uint32_t k = 0; k < dynamic_count_; ++k) {
    const BandSettings& b = s.bands[dynamic_bands_[k]];
    detectors_.design(k, detector_shape(b.band_type), b.frequency, b.q, bank_.sample_rate_hz());
  }
  detectors_.tick(&input_[f], 1);
  pending_from_ = f + 1;
  for (std::uint32_t k = 0; k < dynamic_count_; ++k) {
    const std::size_t band = dynamic_bands_[k];
    const BandSettings& b = s.bands[band];
    const float power = max_ignoring_nan(detectors_.envelope_at(k), 1e-12f);
    DetectorBounds& bounds = bounds_[band];
    if (std::bit_cast<std::uint32_t>(b.threshold_db) != std::bit_cast<std::uint32_t>(bounds.threshold_db)) {
      // 1 % (0.04 dB) inside the powers at the threshold and 12 dB above it: the level of a
      // power beyond these is below the threshold or more than 12 dB above it by far more
      // than the rounding of its logarithm. A NaN threshold gives NaN bounds: no shortcut.
      bounds.threshold_db = b.threshold_db;
      bounds.below = 0.99 * std::pow(10.0, static_cast<double>(b.threshold_db) / 10.0);
      bounds.above = 1.01 * std::pow(10.0, (static_cast<double>(b.threshold_db) + 12.0) / 10.0);
    }
    float over = 0.0f;
    if (static_cast<double>(power) < bounds.below) {
      over = -1.0f;  // the level is below the threshold
    } else if (static_cast<double>(power) > bounds.above) {
      over = 2.0f;  // more than 12 dB above it
    } else {
      const float level_db = 10.0f * std::log10(power);
      over = (level_db - b.threshold_db) / 12.0f;
    }
    // The signed range is reached 12 dB above the threshold; held until the next evaluation.
    dynamic_gain_db_[band] = min_ignoring_nan(max_ignoring_nan(over, 0.0f), 1.0f) * b.range_db;
  }
  return true;
}

void EqEngine::flush_detectors(std::uint32_t end) noexcept {
  if (end > pending_from_) detectors_.tick(&input_[pending_from_], end - pending_from_);
  pending_from_ = end;
}

template <class Source>
void EqEngine::run(Source& source, const float* in_left, const float* in_right, float* out_left, float* out_right,
                   std::uint32_t frames) noexcept {
  if (frames == 0) return;
  FrameSettings s;
  source.first(s);
  const std::uint32_t dynamic_mask = begin_call(s);
  const std::uint32_t moving = source.moving_bands();
  const bool output_moving = source.output_moving();
  const std::uint64_t active = std::min<std::uint64_t>(s.active_count, kBandCount);
  // Whether anything but frame 0 can change a design or the output gain in this call.
  const bool per_frame = moving != 0 || output_moving || dynamic_count_ != 0;

  for (std::uint32_t start = 0; start < frames; start += kChunk) {
    const std::uint32_t count = std::min(kChunk, frames - start);
    sanitize(in_left + start, in_right + start, count);
    bank_.begin_chunk();
    if (start == 0) bank_.update(s.bands.data(), active, dynamic_gain_db_.data());
    if (!per_frame) {
      bank_.mark_frame(0);
      detect_counter_ = (detect_counter_ + count) & 15u;
      std::fill_n(gain_.begin(), count, output_gain_linear(s.output_gain_db));
    } else if (moving == 0 && !output_moving) {
      // Only the dynamic gains move, and only on every 16th frame: visit those frames alone.
      std::fill_n(gain_.begin(), count, output_gain_linear(s.output_gain_db));
      pending_from_ = 0;
      const std::uint64_t counter_at_start = detect_counter_;
      std::uint32_t f = (16u - static_cast<std::uint32_t>(counter_at_start)) & 15u;  // first evaluation frame
      if (f != 0) bank_.mark_frame(0);
      for (; f < count; f += 16) {
        detect_counter_ = 0;
        detect(s, f);
        bank_.refresh(s.bands.data(), dynamic_gain_db_.data(), dynamic_mask);
        bank_.mark_frame(f);
      }
      flush_detectors(count);
      detect_counter_ = (counter_at_start + count) & 15u;
    } else {
      pending_from_ = 0;
      for (std::uint32_t f = 0; f < count; ++f) {
        const std::uint32_t frame = start + f;
        if (frame > 0) source.next(s);
        bool evaluated = false;
        if (dynamic_count_ != 0) {
          evaluated = detect(s, f);
        } else {
          detect_counter_ = (detect_counter_ + 1) & 15u;
        }
        if (frame == 0) {
          // Frame 0's designs need this frame's dynamic gains.
          if (evaluated && dynamic_mask != 0) bank_.refresh(s.bands.data(), dynamic_gain_db_.data(), dynamic_mask);
        } else if (const std::uint32_t changed = moving | (evaluated ? dynamic_mask : 0u); changed != 0) {
          bank_.refresh(s.bands.data(), dynamic_gain_db_.data(), changed);
        }
        gain_[f] = output_gain_linear(s.output_gain_db);
        bank_.mark_frame(f);
      }
      flush_detectors(count);
    }
    output_gain_db_ = s.output_gain_db;
    bank_.run(input_.data(), count, wet_left_.data(), wet_right_.data());
    mix(s.bypass, s.delta, in_left + start, in_right + start, out_left + start, out_right + start, count);
  }
  detectors_.end();
}

void EqEngine::sanitize(const float* in_left, const float* in_right, std::uint32_t count) noexcept {
  const __m128 huge = _mm_set1_ps(std::numeric_limits<float>::max());
  const __m128 sign = _mm_set1_ps(-0.0f);
  std::uint32_t f = 0;
  for (; f + 4 <= count; f += 4) {
    __m128 l = _mm_loadu_ps(in_left + f), r = _mm_loadu_ps(in_right + f);
    l = _mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(sign, l), huge), l);  // non-finite -> 0
    r = _mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(sign, r), huge), r);
    const __m128 lo = _mm_unpacklo_ps(l, r), hi = _mm_unpackhi_ps(l, r);  // {l0, r0, l1, r1}, {l2, r2, l3, r3}
    input_[f].v = _mm_cvtps_pd(lo);
    input_[f + 1].v = _mm_cvtps_pd(_mm_movehl_ps(lo, lo));
    input_[f + 2].v = _mm_cvtps_pd(hi);
    input_[f + 3].v = _mm_cvtps_pd(_mm_movehl_ps(hi, hi));
  }
  for (; f < count; ++f) {
    input_[f] = lanes(static_cast<double>(core::finite_or_zero(in_left[f])),
                      static_cast<double>(core::finite_or_zero(in_right[f])));
  }
}

void EqEngine::mix(bool bypass, bool delta, const float* in_left, const float* in_right, float* out_left,
                   float* out_right, std::uint32_t count) noexcept {
  // The dry frame is the input exactly as received (the line adds no delay, so a push
  // returns what it was given): a non-finite dry sample zeroes that channel's output
  // through the final flush.
  const core::CrossfadeMix target{bypass ? 1.0f : 0.0f, delta ? 1.0f : 0.0f};
  std::uint32_t f = 0;
  core::CrossfadeMix m{};
  // While a crossfade runs, the mixes move every frame.
  while (f < count) {
    m = dry_.advance_mix(bypass, delta);
    out_left[f] = core::delay_output(wet_left_[f] * gain_[f], in_left[f], m);
    out_right[f] = core::delay_output(wet_right_[f] * gain_[f], in_right[f], m);
    ++f;
    if (m.bypass == target.bypass && m.delta == target.delta) break;
  }
  // Settled: further steps would return the same mixes, so the rest of the chunk uses them.
  const float one_minus_bypass = 1.0f - m.bypass;
  // One channel at a time, so that the loop runs in vectors.
  auto settled = [&](const float* dry, const float* wet_unscaled, float* out) {
    for (std::uint32_t i = f; i < count; ++i) {
      const float wet = wet_unscaled[i] * gain_[i];
      const float o = (wet - m.delta * dry[i]) * one_minus_bypass + m.bypass * dry[i];
      const float a = std::fabs(o);  // not a normal number (zero, subnormal, infinite, NaN) -> 0
      const bool normal = a >= std::numeric_limits<float>::min() && a <= std::numeric_limits<float>::max();
      out[i] = normal ? o : 0.0f;
    }
  };
  settled(in_left, wet_left_.data(), out_left);
  settled(in_right, wet_right_.data(), out_right);
  if (count > 0) (void)dry_.push({in_left[count - 1], in_right[count - 1]});
}

void EqEngine::process(EqParams& params, const BlockControls& controls, const float* in_left, const float* in_right,
                       float* out_left, float* out_right, std::uint32_t frames) noexcept {
  ParamsSource source(params, controls);
  run(source, in_left, in_right, out_left, out_right, frames);
}

core::StereoFrame EqEngine::process_frame(core::StereoFrame input, const FrameSettings& settings) noexcept {
  FixedSource source(settings);
  core::StereoFrame out;
  run(source, &input.left, &input.right, &out.left, &out.right, 1);
  return out;
}

}  // namespace brimholt::eq

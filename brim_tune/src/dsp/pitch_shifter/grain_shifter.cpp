// The two-head grain shifter and its waveform-similarity splice search.
#include "brim_tune/src/dsp/pitch_shifter/grain_shifter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace brimholt::tune {

namespace {

// The fractional part, wrapped into [0, 1) (rounding may land a tiny negative value on 1).
float frac(float v) noexcept { return v - std::floor(v); }

// Four-point cubic through x0 and x1 with tangents (x1 - xm1) / 2 and (x2 - x0) / 2.
float cubic(float xm1, float x0, float x1, float x2, float t) noexcept {
  return x0 + t * (0.5f * (x1 - xm1) +
                   t * (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2 + t * (1.5f * (x0 - x1) + 0.5f * (x2 - xm1))));
}

std::size_t rounded_at_least(double v, std::size_t least) noexcept {
  return std::max(static_cast<std::size_t>(std::llround(v)), least);
}

}  // namespace

GrainShifterSizes GrainShifter::sizes_at(float sample_rate_hz) noexcept {
  // At least 8000 Hz (and so for a rate that is not a number); far above any host rate the
  // sizes stop growing.
  const double r = std::clamp(static_cast<double>(std::fmax(sample_rate_hz, 8000.0f)), 8000.0, 1536000.0);
  // 25 ms and 5 ms as exact quotients, so that 44.1 kHz rounds its halves up (1103, 221).
  return {rounded_at_least(r / 40.0, 32), rounded_at_least(r / 200.0, 1), rounded_at_least(r / 48000.0, 1)};
}

GrainShifter::GrainShifter(std::size_t half_span, std::size_t radius, std::size_t stride)
    : span_(2 * static_cast<std::uint64_t>(half_span)),
      half_span_(half_span),
      radius_(radius),
      stride_(static_cast<std::int64_t>(stride)) {
  if (half_span == 0 || stride == 0) throw std::invalid_argument("a grain shifter needs a half span and a stride");
  buffer_.assign(2 * (half_span + radius) + 16, 0.0f);
  size_ = buffer_.size();
  quiet_ = size_;
  const Heads rest = heads_at(0.5f);
  // Head A's delay at rest, 2f x 0.5, must be the integer f as a float for the shortcut.
  settled_exact_ = rest.weight_a == 1.0f && rest.weight_b == 0.0f && span_ < (std::uint64_t{1} << 24);
  update_rest();
}

void GrainShifter::reset() noexcept {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  quiet_ = buffer_.size();
  pos_ = 0;
  offset_a_ = 0.0f;
  offset_b_ = 0.0f;
  phase_ = 0.5f;
  update_rest();
}

GrainShifter::Heads GrainShifter::heads_at(float phase_a) noexcept {
  // Raised-cosine weights: head B is half a cycle ahead, so its cosine is the negated one
  // and the two weights sum to 1 (at phase 0.5 exactly 1 and 0).
  const float c = std::cos(2.0f * std::numbers::pi_v<float> * phase_a);
  return {phase_a, frac(phase_a + 0.5f), 0.5f * (1.0f - c), 0.5f * (1.0f + c)};
}

float GrainShifter::usable_ratio(float ratio) noexcept {
  if (std::isnan(ratio)) ratio = 1.0f;
  return std::clamp(ratio, kMinRatio, kMaxRatio);
}

float GrainShifter::process(float sample, float ratio) noexcept {
  const float usable = usable_ratio(ratio);
  if (takes_shortcut(usable)) return settled_step(sample);
  return step(sample, usable, heads_at(phase_));
}

void GrainShifter::process_pair_general(GrainShifter& left, GrainShifter& right, float& left_sample,
                                        float& right_sample, float ratio) noexcept {
  const float usable = usable_ratio(ratio);
  const bool left_settled = left.takes_shortcut(usable);
  const bool right_settled = right.takes_shortcut(usable);
  if (!left_settled && !right_settled && left.phase_ == right.phase_) {
    const Heads heads = heads_at(left.phase_);
    left_sample = left.step(left_sample, usable, heads);
    right_sample = right.step(right_sample, usable, heads);
    return;
  }
  left_sample = left_settled ? left.settled_step(left_sample) : left.step(left_sample, usable, heads_at(left.phase_));
  right_sample =
      right_settled ? right.settled_step(right_sample) : right.step(right_sample, usable, heads_at(right.phase_));
}

float GrainShifter::settled_step(float sample) noexcept {
  // What step computes at phase 0.5 with both offsets 0: head A at delay f, an integer read
  // position, so fraction 0; head B at weight 0 adds +0; the phase stays. At fraction 0 the
  // cubic is its middle tap exactly while its terms stay finite; with a huge sample in the
  // buffer it runs whole, so that such values come out as the full path has them.
  const std::uint64_t n = buffer_.size();
  store(sample);
  const float y = settled_read();
  pos_ = pos_ + 1 == n ? 0 : pos_ + 1;
  return y;
}

float GrainShifter::settled_read() const noexcept {
  const std::uint64_t n = buffer_.size();
  const std::uint64_t i = pos_ >= half_span_ ? pos_ - half_span_ : pos_ + n - half_span_;
  if (quiet()) return buffer_[i] + 0.0f;
  const std::uint64_t im1 = i == 0 ? n - 1 : i - 1;
  const std::uint64_t i1 = i + 1 >= n ? i + 1 - n : i + 1;
  const std::uint64_t i2 = i + 2 >= n ? i + 2 - n : i + 2;
  return cubic(buffer_[im1], buffer_[i], buffer_[i1], buffer_[i2], 0.0f) + 0.0f;
}

[[gnu::always_inline]] inline float GrainShifter::step(float sample, float ratio, const Heads& heads) noexcept {
  const std::uint64_t n = buffer_.size();
  const float nf = static_cast<float>(static_cast<std::int64_t>(n));
  const float w = static_cast<float>(static_cast<std::int64_t>(span_));

  store(sample);

  const float phase_a = heads.phase_a;
  const float phase_b = heads.phase_b;
  // One head's read: delay clamped into the buffer, position (pos + N - d) mod N, the cubic
  // through four taps. A head of weight 0 adds nothing and is not read.
  const auto head = [&](float delay, float weight) noexcept {
    if (weight == 0.0f) return 0.0f;
    const float d = std::clamp(delay, 2.0f, nf - 3.0f);
    // Signed conversions: they are single instructions, and every value here is far below
    // 2^31.
    float r = static_cast<float>(static_cast<std::int64_t>(pos_ + n)) - d;
    if (r >= nf) r -= nf;
    const auto i = static_cast<std::uint64_t>(static_cast<std::int32_t>(r));
    const float t = r - static_cast<float>(static_cast<std::int32_t>(i));
    const std::uint64_t im1 = i == 0 ? n - 1 : i - 1;
    const std::uint64_t i1 = i + 1 >= n ? i + 1 - n : i + 1;
    const std::uint64_t i2 = i + 2 >= n ? i + 2 - n : i + 2;
    return weight * cubic(buffer_[im1], buffer_[i], buffer_[i1], buffer_[i2], t);
  };
  const float y_a = head(w * phase_a + offset_a_, heads.weight_a);
  const float y_b = head(w * phase_b + offset_b_, heads.weight_b);

  pos_ = pos_ + 1 == n ? 0 : pos_ + 1;

  if (is_unit(ratio)) {
    // Settle: offsets gone at once, the phase walks back to 0.5.
    offset_a_ = 0.0f;
    offset_b_ = 0.0f;
    const float walk = 0.05f / w;
    const float to_centre = 0.5f - phase_a;
    phase_ = std::fabs(to_centre) <= walk ? 0.5f : frac(phase_a + std::copysign(walk, to_centre));
  } else {
    const float step = (1.0f - ratio) / w;
    const float next_a = frac(phase_a + step);
    const float next_b = frac(next_a + 0.5f);
    if (std::fabs(next_a - (phase_a + step)) > 0.5f)
      offset_a_ = find_splice(w * next_a, std::min(nf - 3.0f, std::max(1.0f, offset_b_ + w * next_b)));
    if (std::fabs(next_b - (phase_b + step)) > 0.5f)
      offset_b_ = find_splice(w * next_b, std::min(nf - 3.0f, std::max(1.0f, offset_a_ + w * next_a)));
    phase_ = next_a;
  }
  update_rest();

  return y_a + y_b;
}

float GrainShifter::find_splice(float center, float limit) noexcept {
  const auto n = static_cast<std::int64_t>(buffer_.size());
  const auto x = static_cast<std::int64_t>(radius_);
  const std::int64_t k = stride_;
  const auto p = static_cast<std::int64_t>(pos_);
  const auto wrap = [n](std::int64_t v) noexcept {
    v %= n;
    return static_cast<std::size_t>(v < 0 ? v + n : v);
  };

  const std::int64_t b = std::llround(limit);
  const std::int64_t h = std::llround(center);
  const float r0 = buffer_[wrap(p - b)];
  const float r1 = buffer_[wrap(p - b - k)];
  const float r4 = buffer_[wrap(p - b - 4 * k)];
  const float r8 = buffer_[wrap(p - b - 8 * k)];

  const std::int64_t lo = std::max(2 - h, -x);
  const std::int64_t quarter = -x / 4;  // rounded toward zero
  const std::int64_t hi = std::min(lo > quarter ? 2 * x : x, n - h - 8 * k - 3);
  if (lo > hi) return 0.0f;

  // The four taps of lag j sit at c, c - k, c - 4k and c - 8k with c = p - h - j; c is
  // stepped down by k per lag and the others follow from it.
  const auto back = [n](std::size_t at, std::size_t by) noexcept {
    return at >= by ? at - by : at + static_cast<std::size_t>(n) - by;
  };
  const std::size_t by1 = wrap(k);
  const std::size_t by4 = wrap(4 * k);
  const std::size_t by8 = wrap(8 * k);
  const float kf = static_cast<float>(k);
  std::size_t c = wrap(p - h - lo);
  std::int64_t best = 0;
  float best_cost = std::numeric_limits<float>::infinity();
  bool first = true;
  for (std::int64_t j = lo; j <= hi; j += k, c = back(c, by1)) {
    const float lag = static_cast<float>(j) / kf;
    const float d0 = buffer_[c] - r0;
    const float d1 = buffer_[back(c, by1)] - r1;
    const float d4 = buffer_[back(c, by4)] - r4;
    const float d8 = buffer_[back(c, by8)] - r8;
    const float cost = 1e-6f * (lag * lag) + d0 * d0 + d1 * d1 + d4 * d4 + d8 * d8;
    if (first) {
      first = false;
      if (std::isfinite(cost)) {
        best = j;
        best_cost = cost;
      }
    } else if (cost < best_cost) {
      best = j;
      best_cost = cost;
    }
  }
  return static_cast<float>(best);
}

}  // namespace brimholt::tune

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
}

void GrainShifter::reset() noexcept {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  pos_ = 0;
  offset_a_ = 0.0f;
  offset_b_ = 0.0f;
  phase_ = 0.5f;
}

float GrainShifter::process(float sample, float ratio) noexcept {
  const std::uint64_t n = buffer_.size();
  const float nf = static_cast<float>(static_cast<std::int64_t>(n));
  const float w = static_cast<float>(static_cast<std::int64_t>(span_));

  buffer_[pos_] = std::isfinite(sample) ? sample : 0.0f;

  const float phase_a = phase_;
  const float phase_b = frac(phase_a + 0.5f);

  // Raised-cosine weights: head B is half a cycle ahead, so its cosine is the negated one
  // and the two weights sum to 1 (at phase 0.5 exactly 1 and 0).
  const float c = std::cos(2.0f * std::numbers::pi_v<float> * phase_a);
  const float weight_a = 0.5f * (1.0f - c);
  const float weight_b = 0.5f * (1.0f + c);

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
  const float y_a = head(w * phase_a + offset_a_, weight_a);
  const float y_b = head(w * phase_b + offset_b_, weight_b);

  pos_ = pos_ + 1 == n ? 0 : pos_ + 1;

  if (std::isnan(ratio)) ratio = 1.0f;
  ratio = std::clamp(ratio, kMinRatio, kMaxRatio);

  if (std::fabs(ratio - 1.0f) <= 0.000001f) {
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

/*
 * Sets up the engine's sample-rate-dependent state and turns detector levels into linear gains.
 * The constructor fixes the latency and buffer sizes once from the rate; later lookahead changes
 * only move the detector's delay within that latency. Filter design records the settings it used
 * beside the coefficients, and a reset clears the running signal state but leaves both in place.
 * The gain pass takes levels in blocks of four through a log2, the static law and an exp2, and
 * hands any remainder to the scalar routine.
 */
#include "brimholt_lm7/src/dsp/engine/lm7_engine.h"

#if !defined(__SSE2__)
#error "the gain computer's four-lane pass is written for SSE2, which every x86-64 processor has"
#endif
#include <emmintrin.h>

namespace brimholt::lm7 {

namespace {

// 10 ms in whole samples, rounded up (in single precision: 441 at 44.1 kHz, 480 at 48 kHz).
std::uint64_t latency_for(float rate) noexcept { return core::saturating_cast<std::uint64_t>(std::ceil(0.01f * rate)); }

// The RMS window: 10 ms rounded to the nearest sample, at least one.
std::size_t rms_length_for(float rate) noexcept {
  return std::max<std::size_t>(core::saturating_cast<std::size_t>(std::round(0.01f * rate)), 1);
}

// An identity section that the first design always replaces (no shape has code 7).
core::BiquadCoefficients identity_filter() noexcept {
  core::BiquadCoefficients f;
  f.b0 = 1.0f;
  f.shape = static_cast<core::BiquadShape>(7);
  return f;
}

struct FilterDesign {
  core::BiquadShape shape;
  float gain_db;
};

// The shelves lift their band by 6 dB, so the detector responds more strongly there. Any code
// without its own case becomes a high-pass.
FilterDesign filter_design(std::int32_t type) noexcept {
  switch (static_cast<SidechainFilter>(type)) {
    case SidechainFilter::LowPass: return {core::BiquadShape::LowPass, 0.0f};
    case SidechainFilter::BandPass: return {core::BiquadShape::BandPass, 0.0f};
    case SidechainFilter::LowShelf: return {core::BiquadShape::LowShelf, 6.0f};
    case SidechainFilter::HighShelf: return {core::BiquadShape::HighShelf, 6.0f};
    default: return {core::BiquadShape::HighPass, 0.0f};
  }
}

}  // namespace

// fmax also turns a NaN rate into 1000 Hz. The later initializers read sample_rate_ and latency_,
// so those two members must stay declared ahead of the ones that use them.
Lm7Engine::Lm7Engine(float sample_rate_hz)
    : sample_rate_(std::fmax(sample_rate_hz, 1000.0f)),
      latency_(latency_for(sample_rate_)),
      delay_(sample_rate_, latency_),
      detector_(sample_rate_, latency_),
      rms_window_(rms_length_for(sample_rate_), 0.0f),
      filter_left_(identity_filter()),
      filter_right_(identity_filter()) {
  detector_.set_delay(0);
}

void Lm7Engine::reset() noexcept {
  delay_.reset();
  detector_.reset();
  delay_.set_delay(latency_);
  // Window, index and sum are cleared together, because a sum left over from old samples would no
  // longer match the zeroed window.
  std::fill(rms_window_.begin(), rms_window_.end(), 0.0f);
  rms_index_ = 0;
  rms_sum_ = 0.0;
  filter_left_.z1 = filter_left_.z2 = 0.0f;
  filter_right_.z1 = filter_right_.z2 = 0.0f;
  aligned_dry_ = {};
  gain_ = 1.0f;
  detector_level_ = 0.0f;
}

// Lookahead is the detector's head start over the audio, which is always delayed by the full
// latency. At 48 kHz, 5 ms is 240 samples, so the detector is delayed by 480 - 240 = 240.
void Lm7Engine::set_lookahead(float ms) noexcept {
  lookahead_key_ = std::bit_cast<std::uint32_t>(ms);
  const float z = std::clamp(std::round(ms / 1000.0f * sample_rate_), 0.0f, static_cast<float>(latency_));
  // The integer min keeps the unsigned subtraction from wrapping if the float form of latency_ was
  // rounded up.
  detector_.set_delay(latency_ - std::min(core::saturating_cast<std::uint64_t>(z), latency_));
}

void Lm7Engine::redesign_filters(const Lm7Settings& s) noexcept {
  filter_type_key_ = s.sidechain_filter_type;
  filter_freq_key_ = s.sidechain_freq;
  filter_q_key_ = s.sidechain_q;
  const FilterDesign d = filter_design(s.sidechain_filter_type);
  filter_left_.set(d.shape, s.sidechain_freq, d.gain_db, s.sidechain_q, sample_rate_);
  filter_right_.set(d.shape, s.sidechain_freq, d.gain_db, s.sidechain_q, sample_rate_);
}

}  // namespace brimholt::lm7

namespace brimholt::lm7 {

namespace {

// Four lanes of the scalar gain computer, operation for operation (IEEE single precision in
// the same order), so each lane gives exactly what GainLaw::target gives.
struct Lanes4 {
  __m128 v;
};

// Each mask lane must be all ones or all zeros, since the blend is bitwise.
inline __m128 select(__m128 mask, __m128 a, __m128 b) noexcept {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// Flipping the sign bit turns 0 into -0 as scalar negation does; subtracting from zero would not.
inline __m128 negate(__m128 x) noexcept { return _mm_xor_ps(x, _mm_set1_ps(-0.0f)); }

// bx4::fast_log2, four at a time.
inline __m128 log2_lanes(__m128 x) noexcept {
  // Needs positive, normal, finite input: the sign is dropped and the exponent is taken as it
  // stands. For 1.5, the mantissa exceeds about 1.414, so it is halved to 0.75 and e becomes 1,
  // giving 1 - 0.415 = 0.585.
  const __m128i bits = _mm_castps_si128(x);
  __m128i e = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xff)), _mm_set1_epi32(127));
  __m128i mantissa = _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000));
  const __m128i high = _mm_cmpgt_epi32(mantissa, _mm_set1_epi32(0x3fb504f3));
  mantissa = _mm_sub_epi32(mantissa, _mm_and_si128(high, _mm_set1_epi32(0x00800000)));
  e = _mm_sub_epi32(e, high);  // high lanes are -1
  const __m128 m = _mm_castsi128_ps(mantissa);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 z = _mm_div_ps(_mm_sub_ps(m, one), _mm_add_ps(m, one));
  const __m128 z2 = _mm_mul_ps(z, z);
  const __m128 z4 = _mm_mul_ps(z2, z2);
  const __m128 low = _mm_add_ps(one, _mm_mul_ps(z2, _mm_set1_ps(1.0f / 3.0f)));
  const __m128 hi = _mm_add_ps(_mm_set1_ps(0.2f), _mm_mul_ps(z2, _mm_set1_ps(1.0f / 7.0f)));
  // Odd series for atanh(z), up to the z^9 term; 2 / ln 2 then scales it to log2(m). Regrouping
  // the sums would change the rounding and break equality with the scalar path.
  const __m128 series = _mm_mul_ps(
      z, _mm_add_ps(_mm_add_ps(low, _mm_mul_ps(z4, hi)), _mm_mul_ps(_mm_mul_ps(z4, z4), _mm_set1_ps(1.0f / 9.0f))));
  return _mm_add_ps(_mm_cvtepi32_ps(e), _mm_mul_ps(_mm_set1_ps(2.8853900817779268f), series));
}

// bx4::fast_exp2, four at a time.
inline __m128 exp2_lanes(__m128 y) noexcept {
  const __m128 under = _mm_cmpngt_ps(y, _mm_set1_ps(-126.0f));  // NaN included
  const __m128 nan = _mm_cmpunord_ps(y, y);
  // With NaN, max returns its second operand, so the integer conversion below always gets a number
  // in range.
  const __m128 u = _mm_min_ps(_mm_max_ps(y, _mm_set1_ps(-126.0f)), _mm_set1_ps(127.0f));
  // Adding a half with the sign of u before truncation rounds to nearest. For -1.7, n is -2 and
  // the remainder 0.3, giving 1.2311 * 0.25 = 0.3078.
  const __m128 half = select(_mm_cmpge_ps(u, _mm_setzero_ps()), _mm_set1_ps(0.5f), _mm_set1_ps(-0.5f));
  const __m128i n = _mm_cvttps_epi32(_mm_add_ps(u, half));
  const __m128 rounded = _mm_cvtepi32_ps(n);
  const __m128 f = _mm_mul_ps(_mm_sub_ps(u, rounded), _mm_set1_ps(0.69314718055994531f));
  const __m128 f2 = _mm_mul_ps(f, f);
  const __m128 f4 = _mm_mul_ps(f2, f2);
  const __m128 p = _mm_add_ps(
      _mm_add_ps(_mm_add_ps(_mm_set1_ps(1.0f), f),
                 _mm_mul_ps(f2, _mm_add_ps(_mm_set1_ps(0.5f), _mm_mul_ps(f, _mm_set1_ps(1.0f / 6.0f))))),
      _mm_mul_ps(f4, _mm_add_ps(_mm_add_ps(_mm_set1_ps(1.0f / 24.0f), _mm_mul_ps(f, _mm_set1_ps(1.0f / 120.0f))),
                                _mm_mul_ps(f2, _mm_set1_ps(1.0f / 720.0f)))));
  // n lies in -126 to 127, so the exponent field stays within 1 to 254 and the scale is a normal
  // number.
  const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23));
  return select(under, select(nan, y, _mm_setzero_ps()), _mm_mul_ps(p, scale));
}

}  // namespace

void Lm7Engine::GainLaw::targets(const float* levels, float* out, std::size_t n) const noexcept {
  std::size_t i = 0;
  const __m128 floor = _mm_set1_ps(kLevelFloor);
  const __m128 t = _mm_set1_ps(threshold);
  const __m128 h = _mm_set1_ps(knee / 2.0f);
  const __m128 zero = _mm_setzero_ps();
  // Zero for a hard knee, but only the soft-knee branches divide by it.
  const __m128 two_k = _mm_set1_ps(2.0f * knee);
  const float h_s = knee / 2.0f;
  for (; i + 4 <= n; i += 4) {
    const __m128 level = _mm_loadu_ps(levels + i);
    // NaN and levels under the floor are replaced by the floor before the logarithm.
    const __m128 low = _mm_or_ps(_mm_cmplt_ps(level, floor), _mm_cmpunord_ps(level, level));
    const __m128 x = _mm_mul_ps(_mm_set1_ps(kDbPerOctave), log2_lanes(select(low, floor, level)));
    const __m128 over = _mm_sub_ps(x, t);
    __m128 gain_db;
    if (expand) {
      const __m128 slope = _mm_set1_ps(ratio - 1.0f);
      if (knee <= 0.0f) {
        gain_db = select(_mm_cmplt_ps(over, zero), _mm_mul_ps(over, slope), zero);
      } else {
        const __m128 under = _mm_sub_ps(h, over);
        // With ratio 2 and knee 6, a level at the threshold gets -1 * 3 * 3 / 12 = -0.75 dB; 3 dB
        // lower it gets -3 dB, meeting the straight line.
        const __m128 knee_part = _mm_div_ps(_mm_mul_ps(_mm_mul_ps(negate(slope), under), under), two_k);
        gain_db = select(_mm_cmpge_ps(over, h), zero,
                         select(_mm_cmple_ps(over, negate(h)), _mm_mul_ps(over, slope), knee_part));
      }
    } else {
      const __m128 slope = _mm_set1_ps(1.0f - 1.0f / ratio);
      const __m128 above = _mm_mul_ps(negate(over), slope);
      if (knee <= 0.0f) {
        gain_db = select(_mm_cmpgt_ps(over, zero), above, zero);
      } else {
        const __m128 into = _mm_add_ps(over, h);
        const __m128 knee_part = _mm_div_ps(_mm_mul_ps(_mm_mul_ps(negate(into), into), slope), two_k);
        // The edges are compared on x, not on over, as static_gain_db does for compression;
        // rounding could otherwise choose another branch right at an edge.
        gain_db = select(_mm_cmple_ps(x, _mm_set1_ps(threshold - h_s)), zero,
                         select(_mm_cmpge_ps(x, _mm_set1_ps(threshold + h_s)), above, knee_part));
      }
    }
    const __m128 g = exp2_lanes(_mm_mul_ps(gain_db, _mm_set1_ps(1.0f / kDbPerOctave)));
    // Uses the raw level, not the floored one. Lanes strictly on the inactive side of the edge get
    // exactly 1, free of log and exp rounding; a NaN lane fails both comparisons and keeps the
    // gain computed for the floor.
    const __m128 quiet = expand ? _mm_cmpgt_ps(level, _mm_set1_ps(edge)) : _mm_cmplt_ps(level, _mm_set1_ps(edge));
    _mm_storeu_ps(out + i, select(quiet, _mm_set1_ps(1.0f), g));
  }
  // The last one to three levels: with n = 6, four go through the lanes and two through here.
  for (; i < n; ++i) out[i] = target(levels[i]);
}

}  // namespace brimholt::lm7

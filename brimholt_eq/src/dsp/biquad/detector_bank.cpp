#include "brimholt_eq/src/dsp/biquad/detector_bank.h"

#include <algorithm>
#include <cassert>

#include <immintrin.h>

namespace brimholt::eq {

DetectorBank::DetectorBank() {
  width_ = widest_vectors();
  const Lanes zero = splat(0.0);
  a1_.fill(zero);
  a2_.fill(zero);
  b0_.fill(zero);
  b1_.fill(zero);
  b2_.fill(zero);
  s1_.fill(zero);
  s2_.fill(zero);
}

void DetectorBank::set_coefficients(float attack, float release) noexcept {
  attack_ = attack;
  release_ = release;
  one_minus_attack_ = 1.0f - attack;
  one_minus_release_ = 1.0f - release;
}

void DetectorBank::reset() noexcept {
  for (auto& s : states_) s = LaneState{};
  envelopes_.fill(0.0f);
}

void DetectorBank::clear_band(std::size_t band) noexcept {
  states_[band] = LaneState{};
  envelopes_[band] = 0.0f;
}

void DetectorBank::load_coefficients(std::uint32_t k, const SectionCoefficients& c) noexcept {
  a1_[k] = splat(c.a1);
  a2_[k] = splat(c.a2);
  b0_[k] = splat(c.b0);
  b1_[k] = splat(c.b1);
  b2_[k] = splat(c.b2);
}

void DetectorBank::begin(const std::uint8_t* bands, std::uint32_t count) noexcept {
  assert(count <= kBandCount);
  count_ = count;
  groups_ = (count + 3) / 4;
  const Lanes zero = splat(0.0);
  for (std::uint32_t k = 0; k < 4 * groups_; ++k) {
    if (k < count) {
      const std::size_t band = bands[k];
      bands_[k] = static_cast<std::uint8_t>(band);
      load_coefficients(k, designs_[band].coefficients());
      s1_[k] = states_[band].s1;
      s2_[k] = states_[band].s2;
      env_[k] = envelopes_[band];
    } else {
      // An idle position: zero coefficients keep its output, state and envelope at 0.
      a1_[k] = a2_[k] = b0_[k] = b1_[k] = b2_[k] = s1_[k] = s2_[k] = zero;
      env_[k] = 0.0f;
    }
  }
}

void DetectorBank::design(std::uint32_t k, std::uint8_t shape_code, float frequency_hz, float q,
                          float sample_rate_hz) noexcept {
  SectionDesign& d = designs_[bands_[k]];
  if (d.set(shape_code, frequency_hz, 0.0f, q, sample_rate_hz)) load_coefficients(k, d.coefficients());
}

void DetectorBank::end() noexcept {
  for (std::uint32_t k = 0; k < count_; ++k) {
    const std::size_t band = bands_[k];
    states_[band] = {s1_[k], s2_[k]};
    envelopes_[band] = env_[k];
  }
  count_ = 0;
  groups_ = 0;
}

void DetectorBank::tick(const Lanes* x, std::uint32_t n) noexcept {
  if (n == 0 || groups_ == 0) return;
  switch (width_) {
    case VectorWidth::k512: tick_avx512(x, n); break;
    case VectorWidth::k256: tick_avx(x, n); break;
    case VectorWidth::k128: tick_sse2(x, n); break;
  }
}

namespace {

// env = (1 - c) * p + env * c with c the attack weight where p > env, else the release one.
// The products with both weights are formed while the comparison runs and the comparison
// picks among them, so it is not on the path from one frame's envelope to the next.
inline __m128 envelope_step_sse2(__m128 p, __m128 env, __m128 attack, __m128 release, __m128 one_minus_attack,
                                 __m128 one_minus_release) noexcept {
  const __m128 rising = _mm_cmpgt_ps(p, env);
  const __m128 kept =
      _mm_or_ps(_mm_and_ps(rising, _mm_mul_ps(env, attack)), _mm_andnot_ps(rising, _mm_mul_ps(env, release)));
  const __m128 added = _mm_or_ps(_mm_and_ps(rising, _mm_mul_ps(one_minus_attack, p)),
                                 _mm_andnot_ps(rising, _mm_mul_ps(one_minus_release, p)));
  return _mm_add_ps(added, kept);
}

// The power of the louder channel of one detector output, non-finite outputs read as 0,
// in lane 0. The squares of finite numbers are never NaN, so maxss is the NaN-ignoring max.
inline __m128 louder_power(__m128d y) noexcept {
  const __m128d finite = _mm_cmple_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), y), _mm_set1_pd(1.7976931348623157e308));
  const __m128 f = _mm_cvtpd_ps(_mm_and_pd(finite, y));  // {l, r, 0, 0}
  const __m128 sq = _mm_mul_ps(f, f);
  return _mm_max_ss(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1)));
}

}  // namespace

// Group-major: each group of four positions runs all frames with its states and envelopes
// in registers; the groups are independent of each other.
void DetectorBank::tick_sse2(const Lanes* x, std::uint32_t n) noexcept {
  const __m128 attack = _mm_set1_ps(attack_), release = _mm_set1_ps(release_);
  const __m128 oma = _mm_set1_ps(one_minus_attack_), omr = _mm_set1_ps(one_minus_release_);
  for (std::uint32_t g = 0; g < groups_; ++g) {
    const std::uint32_t k0 = 4 * g;
    Lanes s1[4], s2[4];
    for (std::uint32_t i = 0; i < 4; ++i) {
      s1[i] = s1_[k0 + i];
      s2[i] = s2_[k0 + i];
    }
    __m128 env = _mm_load_ps(&env_[k0]);
    for (std::uint32_t f = 0; f < n; ++f) {
      __m128 p[4];
      for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t k = k0 + i;
        const Lanes y = b0_[k] * x[f] + s1[i];
        s1[i] = flush_state(b1_[k] * x[f] - a1_[k] * y + s2[i]);
        s2[i] = flush_state(b2_[k] * x[f] - a2_[k] * y);
        p[i] = louder_power(y.v);
      }
      const __m128 power = _mm_unpacklo_ps(_mm_unpacklo_ps(p[0], p[2]), _mm_unpacklo_ps(p[1], p[3]));
      env = envelope_step_sse2(power, env, attack, release, oma, omr);
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
      s1_[k0 + i] = s1[i];
      s2_[k0 + i] = s2[i];
    }
    _mm_store_ps(&env_[k0], env);
  }
}

__attribute__((target("avx"))) void DetectorBank::tick_avx(const Lanes* x, std::uint32_t n) noexcept {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d huge = _mm256_set1_pd(1.7976931348623157e308);
  const __m256d tiny = _mm256_set1_pd(1e-30);
  const __m128 attack = _mm_set1_ps(attack_), release = _mm_set1_ps(release_);
  const __m128 oma = _mm_set1_ps(one_minus_attack_), omr = _mm_set1_ps(one_minus_release_);
  auto at = [](std::array<Lanes, kLanes>& a, std::uint32_t k) { return reinterpret_cast<double*>(&a[k]); };
  for (std::uint32_t g = 0; g < groups_; ++g) {
    const std::uint32_t k0 = 4 * g;  // positions k0, k0 + 1 in the first half, k0 + 2, k0 + 3 in the second
    __m256d s1[2] = {_mm256_load_pd(at(s1_, k0)), _mm256_load_pd(at(s1_, k0 + 2))};
    __m256d s2[2] = {_mm256_load_pd(at(s2_, k0)), _mm256_load_pd(at(s2_, k0 + 2))};
    __m128 env = _mm_load_ps(&env_[k0]);
    for (std::uint32_t f = 0; f < n; ++f) {
      const __m256d x2 = _mm256_insertf128_pd(_mm256_castpd128_pd256(x[f].v), x[f].v, 1);
      __m128 sq[2];
      for (std::uint32_t h = 0; h < 2; ++h) {
        const std::uint32_t k = k0 + 2 * h;
        const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(at(b0_, k)), x2), s1[h]);
        const __m256d n1 = _mm256_add_pd(
            _mm256_sub_pd(_mm256_mul_pd(_mm256_load_pd(at(b1_, k)), x2), _mm256_mul_pd(_mm256_load_pd(at(a1_, k)), y)),
            s2[h]);
        const __m256d n2 =
            _mm256_sub_pd(_mm256_mul_pd(_mm256_load_pd(at(b2_, k)), x2), _mm256_mul_pd(_mm256_load_pd(at(a2_, k)), y));
        s1[h] = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, n1), tiny, _CMP_GE_OQ), n1);
        s2[h] = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, n2), tiny, _CMP_GE_OQ), n2);
        const __m256d finite = _mm256_cmp_pd(_mm256_andnot_pd(sign, y), huge, _CMP_LE_OQ);
        const __m128 fy = _mm256_cvtpd_ps(_mm256_and_pd(finite, y));  // {l_k, r_k, l_k+1, r_k+1}
        sq[h] = _mm_mul_ps(fy, fy);
      }
      // {l0, l1, l2, l3} against {r0, r1, r2, r3}; squares of finite numbers are never NaN.
      const __m128 left = _mm_shuffle_ps(sq[0], sq[1], _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 right = _mm_shuffle_ps(sq[0], sq[1], _MM_SHUFFLE(3, 1, 3, 1));
      env = envelope_step_sse2(_mm_max_ps(left, right), env, attack, release, oma, omr);
    }
    _mm256_store_pd(at(s1_, k0), s1[0]);
    _mm256_store_pd(at(s1_, k0 + 2), s1[1]);
    _mm256_store_pd(at(s2_, k0), s2[0]);
    _mm256_store_pd(at(s2_, k0 + 2), s2[1]);
    _mm_store_ps(&env_[k0], env);
  }
}

// GCC 12 reports the deliberately undefined pass-through operand inside the AVX-512
// intrinsics as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f"))) void DetectorBank::tick_avx512(const Lanes* x, std::uint32_t n) noexcept {
  const __m512d huge = _mm512_set1_pd(1.7976931348623157e308);
  const __m512d tiny = _mm512_set1_pd(1e-30);
  const __m128 attack = _mm_set1_ps(attack_), release = _mm_set1_ps(release_);
  const __m128 oma = _mm_set1_ps(one_minus_attack_), omr = _mm_set1_ps(one_minus_release_);
  auto at = [](std::array<Lanes, kLanes>& a, std::uint32_t k) { return reinterpret_cast<double*>(&a[k]); };
  for (std::uint32_t g = 0; g < groups_; ++g) {
    const std::uint32_t k = 4 * g;  // positions k .. k + 3 side by side
    const __m512d a1 = _mm512_load_pd(at(a1_, k)), a2 = _mm512_load_pd(at(a2_, k));
    const __m512d b0 = _mm512_load_pd(at(b0_, k)), b1 = _mm512_load_pd(at(b1_, k)), b2 = _mm512_load_pd(at(b2_, k));
    // The first state as it is unguarded (n1) and whether the guard keeps it (keep1): the
    // loaded state is kept whole.
    __m512d n1 = _mm512_load_pd(at(s1_, k)), s2 = _mm512_load_pd(at(s2_, k));
    __mmask8 keep1 = 0xff;
    const __m512d zero = _mm512_setzero_pd();
    __m128 env = _mm_load_ps(&env_[k]);
    for (std::uint32_t f = 0; f < n; ++f) {
      const __m512d x4 = _mm512_broadcast_f64x4(_mm256_insertf128_pd(_mm256_castpd128_pd256(x[f].v), x[f].v, 1));
      // y = b0 x + guarded state. Both sums (with the state and with the 0 the guard puts in
      // its place) are formed while the guard's comparison runs, then the one it picks is
      // taken: the comparison is off the path from one frame to the next.
      const __m512d b0x = _mm512_mul_pd(b0, x4);
      const __m512d y = _mm512_mask_blend_pd(keep1, _mm512_add_pd(b0x, zero), _mm512_add_pd(b0x, n1));
      n1 = _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(b1, x4), _mm512_mul_pd(a1, y)), s2);
      const __m512d n2 = _mm512_sub_pd(_mm512_mul_pd(b2, x4), _mm512_mul_pd(a2, y));
      keep1 = _mm512_cmp_pd_mask(_mm512_abs_pd(n1), tiny, _CMP_GE_OQ);
      s2 = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(n2), tiny, _CMP_GE_OQ), n2);
      const __m256 fy = _mm512_cvtpd_ps(_mm512_maskz_mov_pd(_mm512_cmp_pd_mask(_mm512_abs_pd(y), huge, _CMP_LE_OQ), y));
      const __m256 sq = _mm256_mul_ps(fy, fy);  // {l0, r0, l1, r1 | l2, r2, l3, r3}
      // Per half {l, l', l, l'} against {r, r', r, r'}; squares of finite numbers are never NaN.
      const __m256 m = _mm256_max_ps(_mm256_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 0, 2, 0)),
                                     _mm256_shuffle_ps(sq, sq, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128 power = _mm_movelh_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
      env = envelope_step_sse2(power, env, attack, release, oma, omr);
    }
    _mm512_store_pd(at(s1_, k), _mm512_maskz_mov_pd(keep1, n1));
    _mm512_store_pd(at(s2_, k), s2);
    _mm_store_ps(&env_[k], env);
  }
}
#pragma GCC diagnostic pop

}  // namespace brimholt::eq

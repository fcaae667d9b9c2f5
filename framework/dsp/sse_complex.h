// Complex float arithmetic two values per SSE2 register (lanes re0, im0, re1, im1), for the
// framework's transforms. Each operation rounds as its scalar form does, so vector and
// scalar paths give the same bits. Internal to framework/dsp.
#pragma once

#include <emmintrin.h>

#include <complex>

namespace brimholt::dsp::detail {

using Complex = std::complex<float>;

inline __m128 load(const Complex* p) noexcept { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
inline void store(Complex* p, __m128 v) noexcept { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
// One complex value in both halves.
inline __m128 load_both(const Complex* p) noexcept {
  return _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(p)));
}
// Two complex values in the opposite order: p[1], p[0].
inline __m128 load_reversed(const Complex* p) noexcept {
  const __m128 v = load(p);
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
}

// The sign bits of the real lanes (real_lanes) or of the imaginary lanes, to flip with xor.
inline __m128 sign_mask(bool real_lanes) noexcept {
  const int s = static_cast<int>(0x80000000u);
  return real_lanes ? _mm_castsi128_ps(_mm_set_epi32(0, s, 0, s)) : _mm_castsi128_ps(_mm_set_epi32(s, 0, s, 0));
}

// The real and imaginary parts swapped.
inline __m128 swap_parts(__m128 v) noexcept { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }

// a * w, lane pair by lane pair (negate_real: sign_mask(true)).
inline __m128 cmul(__m128 a, __m128 w, __m128 negate_real) noexcept {
  const __m128 wr = _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 0, 0));
  const __m128 wi = _mm_shuffle_ps(w, w, _MM_SHUFFLE(3, 3, 1, 1));
  return _mm_add_ps(_mm_mul_ps(a, wr), _mm_xor_ps(_mm_mul_ps(swap_parts(a), wi), negate_real));
}

}  // namespace brimholt::dsp::detail

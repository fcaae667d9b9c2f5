#include "framework/dsp/pow2_fft.h"

#include "framework/dsp/cpu_vectors.h"
#include "framework/dsp/sse_complex.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace brimholt::dsp::detail {
namespace {

// -i v (forward) or +i v (inverse): the real and imaginary parts swapped, one of them negated.
inline __m128 rotate(__m128 v, __m128 negate) noexcept { return _mm_xor_ps(swap_parts(v), negate); }

struct Butterfly4 {
  __m128 y0, y1, y2, y3;
};

// The four-point DFT of (a, b, c, d), outputs 1 to 3 turned by their twiddles.
inline Butterfly4 butterfly4(__m128 a, __m128 b, __m128 c, __m128 d, __m128 w1, __m128 w2, __m128 w3,
                             __m128 negate_real, __m128 rotate_negate) noexcept {
  const __m128 apc = _mm_add_ps(a, c);
  const __m128 amc = _mm_sub_ps(a, c);
  const __m128 bpd = _mm_add_ps(b, d);
  const __m128 t = rotate(_mm_sub_ps(b, d), rotate_negate);
  return {_mm_add_ps(apc, bpd), cmul(_mm_add_ps(amc, t), w1, negate_real), cmul(_mm_sub_ps(apc, bpd), w2, negate_real),
          cmul(_mm_sub_ps(amc, t), w3, negate_real)};
}

// ---- the same passes four complex values per AVX register. Lane by lane every operation is
// the one of the SSE2 form (no fused multiply-add), so both give the same bits.
#define BRIMHOLT_FFT_AVX __attribute__((target("avx")))

BRIMHOLT_FFT_AVX inline __m256 load4(const Complex* p) noexcept {
  return _mm256_loadu_ps(reinterpret_cast<const float*>(p));
}
BRIMHOLT_FFT_AVX inline void store4(Complex* p, __m256 v) noexcept { _mm256_storeu_ps(reinterpret_cast<float*>(p), v); }
BRIMHOLT_FFT_AVX inline __m256 sign_mask4(bool real_lanes) noexcept {
  const int s = static_cast<int>(0x80000000u);
  return real_lanes ? _mm256_castsi256_ps(_mm256_set_epi32(0, s, 0, s, 0, s, 0, s))
                    : _mm256_castsi256_ps(_mm256_set_epi32(s, 0, s, 0, s, 0, s, 0));
}
BRIMHOLT_FFT_AVX inline __m256 swap_parts4(__m256 v) noexcept { return _mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1)); }
BRIMHOLT_FFT_AVX inline __m256 cmul4(__m256 a, __m256 w, __m256 negate_real) noexcept {
  const __m256 wr = _mm256_permute_ps(w, _MM_SHUFFLE(2, 2, 0, 0));
  const __m256 wi = _mm256_permute_ps(w, _MM_SHUFFLE(3, 3, 1, 1));
  return _mm256_add_ps(_mm256_mul_ps(a, wr), _mm256_xor_ps(_mm256_mul_ps(swap_parts4(a), wi), negate_real));
}

// A radix-4 pass of stride s (a multiple of 4) over m twiddle groups; see run_passes.
template <bool Inverse>
BRIMHOLT_FFT_AVX void radix4_pass_avx(const Complex* x, Complex* y, const Complex* w, std::size_t m,
                                      std::size_t s) noexcept {
  const __m256 negate_real = sign_mask4(true);
  const __m256 rotate_negate = sign_mask4(Inverse);
  const std::size_t sm = s * m;
  for (std::size_t p = 0; p < m; ++p) {
    const __m256 w1 = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(w + p)));
    const __m256 w2 = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(w + m + p)));
    const __m256 w3 = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(w + 2 * m + p)));
    const Complex* xp = x + s * p;
    Complex* yp = y + 4 * s * p;
    for (std::size_t q = 0; q < s; q += 4) {
      const __m256 a = load4(xp + q), b = load4(xp + q + sm), c = load4(xp + q + 2 * sm), d = load4(xp + q + 3 * sm);
      const __m256 apc = _mm256_add_ps(a, c);
      const __m256 amc = _mm256_sub_ps(a, c);
      const __m256 bpd = _mm256_add_ps(b, d);
      const __m256 t = _mm256_xor_ps(swap_parts4(_mm256_sub_ps(b, d)), rotate_negate);
      store4(yp + q, _mm256_add_ps(apc, bpd));
      store4(yp + q + s, cmul4(_mm256_add_ps(amc, t), w1, negate_real));
      store4(yp + q + 2 * s, cmul4(_mm256_sub_ps(apc, bpd), w2, negate_real));
      store4(yp + q + 3 * s, cmul4(_mm256_sub_ps(amc, t), w3, negate_real));
    }
  }
}

// The radix-2 pass of stride s (a multiple of 4).
BRIMHOLT_FFT_AVX void radix2_pass_avx(const Complex* x, Complex* y, std::size_t s) noexcept {
  for (std::size_t q = 0; q < s; q += 4) {
    const __m256 a = load4(x + q);
    const __m256 b = load4(x + q + s);
    store4(y + q, _mm256_add_ps(a, b));
    store4(y + q + s, _mm256_sub_ps(a, b));
  }
}

bool cpu_has_avx() noexcept { return widest_cpu_vectors() >= CpuVectors::k256; }

}  // namespace

bool Pow2Fft::takes(std::size_t n) noexcept { return n >= 8 && std::has_single_bit(n); }

void Pow2Fft::use_avx(bool on) noexcept { avx_ = on && cpu_has_avx(); }

Pow2Fft::Pow2Fft(std::size_t n) : n_(n), avx_(cpu_has_avx()) {
  if (!takes(n)) throw std::invalid_argument("not a power-of-two size this transform takes");
  std::size_t len = n;
  std::size_t stride = 1;
  while (len >= 4) {
    const std::size_t m = len / 4;
    passes_.push_back({m, stride, false, forward_twiddles_.size()});
    for (std::size_t r = 1; r <= 3; ++r) {
      for (std::size_t p = 0; p < m; ++p) {
        const double angle = -2.0 * 3.14159265358979323846 * static_cast<double>(r * p) / static_cast<double>(len);
        const Complex w{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
        forward_twiddles_.push_back(w);
        inverse_twiddles_.push_back(std::conj(w));
      }
    }
    len = m;
    stride *= 4;
  }
  if (len == 2) passes_.push_back({1, stride, true, 0});
  scratch_.resize(n);
  if (passes_.size() % 2 == 1) scratch2_.resize(n);
}

void Pow2Fft::run(const Complex* in, Complex* out, bool inverse) noexcept {
  if (inverse)
    run_passes<true>(in, out);
  else
    run_passes<false>(in, out);
}

template <bool Inverse>
void Pow2Fft::run_passes(const Complex* in, Complex* out) noexcept {
  const __m128 negate_real = sign_mask(true);
  // -i v = (im, -re) forward; +i v = (-im, re) inverse.
  const __m128 rotate_negate = sign_mask(Inverse);
  const std::vector<Complex>& tw = Inverse ? inverse_twiddles_ : forward_twiddles_;
  const std::size_t count = passes_.size();
  // Each pass writes where the last one must end in out. With an odd count the first pass
  // writes out too, which an in-place call still reads: it goes to the second scratch instead.
  const Complex* x = in;
  for (std::size_t i = 0; i < count; ++i) {
    Complex* y = (count - 1 - i) % 2 == 0 ? out : scratch_.data();
    if (i == 0 && count % 2 == 1 && in == out) y = scratch2_.data();
    const Pass& pass = passes_[i];
    const std::size_t m = pass.m;
    const std::size_t s = pass.stride;
    if (avx_ && s % 4 == 0) {
      if (pass.radix2)
        radix2_pass_avx(x, y, s);
      else
        radix4_pass_avx<Inverse>(x, y, tw.data() + pass.twiddles, m, s);
    } else if (pass.radix2) {
      for (std::size_t q = 0; q < s; q += 2) {
        const __m128 a = load(x + q);
        const __m128 b = load(x + q + s);
        store(y + q, _mm_add_ps(a, b));
        store(y + q + s, _mm_sub_ps(a, b));
      }
    } else if (s == 1) {
      // The first pass: two butterflies (p, p + 1) at a time, each with its own twiddles.
      const Complex* w = tw.data() + pass.twiddles;
      for (std::size_t p = 0; p < m; p += 2) {
        const Butterfly4 r = butterfly4(load(x + p), load(x + p + m), load(x + p + 2 * m), load(x + p + 3 * m),
                                        load(w + p), load(w + m + p), load(w + 2 * m + p), negate_real, rotate_negate);
        Complex* yp = y + 4 * p;
        store(yp, _mm_movelh_ps(r.y0, r.y1));
        store(yp + 2, _mm_movelh_ps(r.y2, r.y3));
        store(yp + 4, _mm_movehl_ps(r.y1, r.y0));
        store(yp + 6, _mm_movehl_ps(r.y3, r.y2));
      }
    } else {
      const Complex* w = tw.data() + pass.twiddles;
      const std::size_t sm = s * m;
      for (std::size_t p = 0; p < m; ++p) {
        const __m128 w1 = load_both(w + p);
        const __m128 w2 = load_both(w + m + p);
        const __m128 w3 = load_both(w + 2 * m + p);
        const Complex* xp = x + s * p;
        Complex* yp = y + 4 * s * p;
        for (std::size_t q = 0; q < s; q += 2) {
          const Butterfly4 r = butterfly4(load(xp + q), load(xp + q + sm), load(xp + q + 2 * sm), load(xp + q + 3 * sm),
                                          w1, w2, w3, negate_real, rotate_negate);
          store(yp + q, r.y0);
          store(yp + q + s, r.y1);
          store(yp + q + 2 * s, r.y2);
          store(yp + q + 3 * s, r.y3);
        }
      }
    }
    x = y;
  }
}

}  // namespace brimholt::dsp::detail

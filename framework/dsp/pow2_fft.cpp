#include "framework/dsp/pow2_fft.h"

#include "framework/dsp/sse_complex.h"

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

}  // namespace

bool Pow2Fft::takes(std::size_t n) noexcept { return n >= 8 && std::has_single_bit(n); }

Pow2Fft::Pow2Fft(std::size_t n) : n_(n) {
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
    if (pass.radix2) {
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

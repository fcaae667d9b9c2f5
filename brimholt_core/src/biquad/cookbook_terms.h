// The cookbook biquad formulas, in any floating-point precision: the six coefficients of a
// shape before they are divided by a0. Callers clamp their inputs and compute cos(w0),
// alpha = sin(w0) / (2 Q) and A = 10^(gain / 40) in the precision they design in; the
// formulas are written once so that single- and double-precision designs cannot drift apart.
// [any thread] Pure computation; real-time safe.
#pragma once

#include <cmath>
#include <cstdint>

namespace brimholt::core {

template <class T>
struct CookbookTerms {
  T b0, b1, b2, a0, a1, a2;
};

// `shape` is a BiquadShape value (0 high-pass, 1 low shelf, 2 peak, 3 high shelf, 4 low-pass,
// 5 notch, 6 band-pass with 0 dB peak gain); any other code gives the band-pass. Only the
// shelves and the peak read `a`.
template <class T>
CookbookTerms<T> cookbook_terms(std::uint8_t shape, T c, T alpha, T a) noexcept {
  const T one(1), two(2);
  switch (shape) {
    case 0:  // high-pass
      return {(one + c) / two, -(one + c), (one + c) / two, one + alpha, -two * c, one - alpha};
    case 1: {  // low shelf
      const T k = two * std::sqrt(a) * alpha;
      return {a * ((a + one) - (a - one) * c + k), two * a * ((a - one) - (a + one) * c),
              a * ((a + one) - (a - one) * c - k), (a + one) + (a - one) * c + k,
              -two * ((a - one) + (a + one) * c),  (a + one) + (a - one) * c - k};
    }
    case 2:  // peak
      return {one + alpha * a, -two * c, one - alpha * a, one + alpha / a, -two * c, one - alpha / a};
    case 3: {  // high shelf
      const T k = two * std::sqrt(a) * alpha;
      return {a * ((a + one) + (a - one) * c + k), -two * a * ((a - one) + (a + one) * c),
              a * ((a + one) + (a - one) * c - k), (a + one) - (a - one) * c + k,
              two * ((a - one) - (a + one) * c),   (a + one) - (a - one) * c - k};
    }
    case 4:  // low-pass
      return {(one - c) / two, one - c, (one - c) / two, one + alpha, -two * c, one - alpha};
    case 5:  // notch
      return {one, -two * c, one, one + alpha, -two * c, one - alpha};
    default:  // band-pass
      return {alpha, T(0), -alpha, one + alpha, -two * c, one - alpha};
  }
}

}  // namespace brimholt::core

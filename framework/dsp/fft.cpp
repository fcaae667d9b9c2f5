// The transforms: powers of two from 8 up run our own radix-4 transform (pow2_fft.h, several
// times faster than kissfft's scalar butterflies), other sizes that factor into 2, 3 and 5
// kissfft's plans, and the rest Bluestein's chirp method over a power-of-two transform
// (kissfft's generic butterfly for other primes allocates on every call).
#include "framework/dsp/fft.h"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "framework/dsp/pow2_fft.h"
#include "framework/dsp/sse_complex.h"
#include "framework/plugin/log.h"

namespace brimholt::dsp {

static_assert(sizeof(kiss_fft_cpx) == sizeof(Complex) && alignof(kiss_fft_cpx) <= alignof(Complex),
              "std::complex<float> and kiss_fft_cpx are both two floats, real first");

namespace {

kiss_fft_cpx* cpx(Complex* p) noexcept { return reinterpret_cast<kiss_fft_cpx*>(p); }
const kiss_fft_cpx* cpx(const Complex* p) noexcept { return reinterpret_cast<const kiss_fft_cpx*>(p); }

// Products written out: std::complex's operator* checks for NaN results and calls a slow
// library routine for them.
Complex mul(Complex a, Complex b) noexcept {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

void check_length(std::size_t got, std::size_t want) noexcept {
  if (got != want) plugin::fatal("assertion failed: the transform's buffers match its size");
}

// Whether kissfft runs `n` with its own butterflies (radix 2, 3, 4 and 5) only. A single
// point is no transform at all (kissfft would take its generic butterfly for it).
bool smooth(std::size_t n) noexcept {
  if (n < 2) return false;
  for (const std::size_t p : {2u, 3u, 5u})
    while (n % p == 0) n /= p;
  return n == 1;
}

struct KissFree {
  void operator()(kiss_fft_state* p) const noexcept { kiss_fft_free(p); }
  void operator()(kiss_fftr_state* p) const noexcept { kiss_fftr_free(p); }
};
using KissPlan = std::unique_ptr<kiss_fft_state, KissFree>;
using KissRealPlan = std::unique_ptr<kiss_fftr_state, KissFree>;

KissPlan kiss_plan(std::size_t n, bool inverse) {
  kiss_fft_state* p = kiss_fft_alloc(static_cast<int>(n), inverse ? 1 : 0, nullptr, nullptr);
  if (p == nullptr) throw std::bad_alloc();
  return KissPlan(p);
}

KissRealPlan kiss_real_plan(std::size_t n, bool inverse) {
  kiss_fftr_state* p = kiss_fftr_alloc(static_cast<int>(n), inverse ? 1 : 0, nullptr, nullptr);
  if (p == nullptr) throw std::bad_alloc();
  return KissRealPlan(p);
}

void check_size(std::size_t n) {
  if (n == 0) throw std::invalid_argument("a transform needs at least one point");
  if (n > (std::size_t{1} << 28)) throw std::invalid_argument("transform size out of range");
}

// A complex DFT of one size in both directions.
class Dft {
 public:
  explicit Dft(std::size_t n) : n_(n) {
    check_size(n);
    if (n == 1) return;  // X[0] = x[0] both ways
    if (detail::Pow2Fft::takes(n)) {
      pow2_.emplace(n);
      return;
    }
    if (smooth(n)) {
      forward_ = kiss_plan(n, false);
      inverse_ = kiss_plan(n, true);
      copy_.resize(n);
      return;
    }
    // X[k] = c[k] sum_j (x[j] c[j]) conj(c[k - j]) with c[j] = e^(-i pi j^2 / N): a circular
    // convolution of length m >= 2N - 1 done with two power-of-two transforms.
    m_ = std::bit_ceil(2 * n - 1);  // 16 or more: the smaller sizes are all smooth
    pow2_.emplace(m_);
    chirp_.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      // j^2 mod 2N keeps the angle exact for large j.
      const auto q = static_cast<double>((static_cast<std::uint64_t>(j) * j) % (2 * static_cast<std::uint64_t>(n)));
      const double angle = -3.14159265358979323846 * q / static_cast<double>(n);
      chirp_[j] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    std::vector<Complex> taps(m_);
    taps[0] = std::conj(chirp_[0]);
    for (std::size_t j = 1; j < n; ++j) taps[j] = taps[m_ - j] = std::conj(chirp_[j]);
    filter_.resize(m_);
    pow2_->run(taps.data(), filter_.data(), false);
    const float scale = 1.0f / static_cast<float>(m_);  // the inverse below is not scaled
    for (Complex& f : filter_) f *= scale;
    a_.resize(m_);
    b_.resize(m_);
  }

  std::size_t size() const noexcept { return n_; }

  // out = the transform of in; both hold size() values and may be the same.
  void run(const Complex* in, Complex* out, bool inverse) noexcept {
    if (n_ == 1) {
      out[0] = in[0];
      return;
    }
    if (m_ == 0 && pow2_) {
      pow2_->run(in, out, inverse);
      return;
    }
    if (m_ == 0) {
      if (in == out) {
        std::copy_n(in, n_, copy_.data());
        in = copy_.data();
      }
      kiss_fft((inverse ? inverse_ : forward_).get(), cpx(in), cpx(out));
      return;
    }
    // The inverse is the conjugate of the forward transform of the conjugate.
    for (std::size_t j = 0; j < n_; ++j) a_[j] = mul(inverse ? std::conj(in[j]) : in[j], chirp_[j]);
    std::fill(a_.begin() + static_cast<std::ptrdiff_t>(n_), a_.end(), Complex{});
    pow2_->run(a_.data(), b_.data(), false);
    for (std::size_t j = 0; j < m_; ++j) b_[j] = mul(b_[j], filter_[j]);
    pow2_->run(b_.data(), a_.data(), true);
    for (std::size_t k = 0; k < n_; ++k) {
      const Complex y = mul(a_[k], chirp_[k]);
      out[k] = inverse ? std::conj(y) : y;
    }
  }

 private:
  std::size_t n_;
  std::size_t m_ = 0;  // the power-of-two length of the chirp method; 0 for direct transforms and N = 1
  std::optional<detail::Pow2Fft> pow2_;  // N itself, or m for the chirp method
  KissPlan forward_;                     // kissfft's own sizes
  KissPlan inverse_;
  std::vector<Complex> copy_;    // in-place calls: kissfft would allocate a copy itself
  std::vector<Complex> chirp_;   // c[j], j < N
  std::vector<Complex> filter_;  // the transform of the conjugate chirp, over m
  std::vector<Complex> a_;
  std::vector<Complex> b_;
};

}  // namespace

// ---- ComplexFft

struct ComplexFft::Plan {
  explicit Plan(std::size_t n) : dft(n) {}
  Dft dft;
};

ComplexFft::ComplexFft(std::size_t size) : plan_(std::make_unique<Plan>(size)) {}
ComplexFft::~ComplexFft() = default;
ComplexFft::ComplexFft(ComplexFft&&) noexcept = default;
ComplexFft& ComplexFft::operator=(ComplexFft&&) noexcept = default;

std::size_t ComplexFft::size() const noexcept { return plan_->dft.size(); }

void ComplexFft::forward(std::span<const Complex> in, std::span<Complex> out) noexcept {
  check_length(in.size(), size());
  check_length(out.size(), size());
  plan_->dft.run(in.data(), out.data(), false);
}

void ComplexFft::inverse(std::span<const Complex> in, std::span<Complex> out) noexcept {
  check_length(in.size(), size());
  check_length(out.size(), size());
  plan_->dft.run(in.data(), out.data(), true);
}

// ---- RealFft

struct RealFft::Plan {
  explicit Plan(std::size_t size) : n(size) {
    check_size(size);
    if (size % 2 == 0 && detail::Pow2Fft::takes(size / 2)) {
      // The N / 2 odd and even samples as one complex signal, split apart after its transform.
      const std::size_t h = size / 2;
      half.emplace(h);
      scratch.resize(h);
      turns.resize(h);
      for (std::size_t k = 0; k < h; ++k) {
        const double angle = -3.14159265358979323846 * static_cast<double>(k) / static_cast<double>(h);
        turns[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
      }
    } else if (size % 2 == 0 && smooth(size / 2)) {
      forward = kiss_real_plan(size, false);
      inverse = kiss_real_plan(size, true);
    } else {
      // Odd sizes, and halves kissfft would run with its allocating butterfly: the complex
      // transform of the samples.
      dft = std::make_unique<Dft>(size);
      scratch.resize(size);
    }
  }
  std::size_t n;
  std::optional<detail::Pow2Fft> half;  // powers of two from 16: the transform of N / 2 points
  std::vector<Complex> turns;           // e^(-2 pi i k / N), k < N / 2
  KissRealPlan forward;
  KissRealPlan inverse;
  std::unique_ptr<Dft> dft;
  std::vector<Complex> scratch;
};

RealFft::RealFft(std::size_t size) : plan_(std::make_unique<Plan>(size)) {}
RealFft::~RealFft() = default;
RealFft::RealFft(RealFft&&) noexcept = default;
RealFft& RealFft::operator=(RealFft&&) noexcept = default;

std::size_t RealFft::size() const noexcept { return plan_->n; }
std::size_t RealFft::bin_count() const noexcept { return plan_->n / 2 + 1; }

void RealFft::forward(std::span<const float> in, std::span<Complex> bins) noexcept {
  check_length(in.size(), size());
  check_length(bins.size(), bin_count());
  Plan& p = *plan_;
  if (p.half) {
    // z[j] = x[2j] + i x[2j + 1]; with E and O the transforms of the even and odd samples,
    // Z[k] = E[k] + i O[k] and X[k] = E[k] + e^(-2 pi i k / N) O[k].
    const std::size_t h = p.n / 2;
    Complex* z = p.scratch.data();
    std::memcpy(static_cast<void*>(z), in.data(), p.n * sizeof(float));  // a complex value is its two parts in order
    p.half->run(z, z, false);
    bins[0] = {z[0].real() + z[0].imag(), 0.0f};
    bins[h] = {z[0].real() - z[0].imag(), 0.0f};
    const auto split = [&](std::size_t k) {
      const Complex a = z[k];
      const Complex b = std::conj(z[h - k]);
      const Complex e = {0.5f * (a.real() + b.real()), 0.5f * (a.imag() + b.imag())};
      const Complex o = {0.5f * (a.imag() - b.imag()), -0.5f * (a.real() - b.real())};  // (a - b) / 2i
      const Complex t = mul(o, p.turns[k]);
      bins[k] = {e.real() + t.real(), e.imag() + t.imag()};
    };
    // Two bins at a time, with the same operations in the same order as split().
    const __m128 conj = detail::sign_mask(false);
    const __m128 negate_real = detail::sign_mask(true);
    const __m128 halves = _mm_set1_ps(0.5f);
    const __m128 o_scale = _mm_setr_ps(0.5f, -0.5f, 0.5f, -0.5f);
    std::size_t k = 1;
    for (; k + 1 < h; k += 2) {
      const __m128 a = detail::load(z + k);
      const __m128 b = _mm_xor_ps(detail::load_reversed(z + (h - k - 1)), conj);
      const __m128 e = _mm_mul_ps(halves, _mm_add_ps(a, b));
      const __m128 o = _mm_mul_ps(o_scale, detail::swap_parts(_mm_sub_ps(a, b)));
      const __m128 t = detail::cmul(o, detail::load(p.turns.data() + k), negate_real);
      detail::store(bins.data() + k, _mm_add_ps(e, t));
    }
    for (; k < h; ++k) split(k);
    return;
  }
  if (p.forward) {
    kiss_fftr(p.forward.get(), in.data(), cpx(bins.data()));
    return;
  }
  for (std::size_t j = 0; j < p.n; ++j) p.scratch[j] = {in[j], 0.0f};
  p.dft->run(p.scratch.data(), p.scratch.data(), false);
  std::copy_n(p.scratch.begin(), bins.size(), bins.begin());
}

void RealFft::inverse(std::span<const Complex> bins, std::span<float> out) noexcept {
  check_length(bins.size(), bin_count());
  check_length(out.size(), size());
  Plan& p = *plan_;
  if (p.half) {
    // The forward split undone: Z[k] = 2E[k] + 2i O[k] from X[k] and X[k + N/2] =
    // conj X[N/2 - k], whose unscaled inverse is N (x[2j] + i x[2j + 1]).
    const std::size_t h = p.n / 2;
    Complex* z = p.scratch.data();
    const auto bin = [&](std::size_t k) {
      return k == 0 || k == h ? Complex{bins[k].real(), 0.0f} : bins[k];  // a real signal's edge bins are real
    };
    const auto merge = [&](std::size_t k) {
      const Complex a = bin(k);
      const Complex b = std::conj(bin(h - k));
      const Complex e = {a.real() + b.real(), a.imag() + b.imag()};
      const Complex o = mul({a.real() - b.real(), a.imag() - b.imag()}, std::conj(p.turns[k]));
      z[k] = {e.real() - o.imag(), e.imag() + o.real()};  // e + i o
    };
    merge(0);
    // Bins 1 to h - 1 two at a time (none is an edge bin), as merge() computes them.
    const __m128 conj = detail::sign_mask(false);
    const __m128 negate_real = detail::sign_mask(true);
    std::size_t k = 1;
    for (; k + 1 < h; k += 2) {
      const __m128 a = detail::load(bins.data() + k);
      const __m128 b = _mm_xor_ps(detail::load_reversed(bins.data() + (h - k - 1)), conj);
      const __m128 e = _mm_add_ps(a, b);
      const __m128 w = _mm_xor_ps(detail::load(p.turns.data() + k), conj);
      const __m128 o = detail::cmul(_mm_sub_ps(a, b), w, negate_real);
      detail::store(z + k, _mm_add_ps(e, _mm_xor_ps(detail::swap_parts(o), negate_real)));
    }
    for (; k < h; ++k) merge(k);
    p.half->run(z, z, true);
    std::memcpy(out.data(), z, p.n * sizeof(float));
    return;
  }
  if (p.inverse) {
    kiss_fftri(p.inverse.get(), cpx(bins.data()), out.data());
    return;
  }
  // The whole Hermitian spectrum: X[N - k] = conj(X[k]).
  const std::size_t n = p.n;
  p.scratch[0] = {bins[0].real(), 0.0f};
  for (std::size_t k = 1; k < bins.size(); ++k) {
    p.scratch[k] = bins[k];
    p.scratch[n - k] = std::conj(bins[k]);
  }
  if (n % 2 == 0) p.scratch[n / 2] = {bins[n / 2].real(), 0.0f};
  p.dft->run(p.scratch.data(), p.scratch.data(), true);
  for (std::size_t j = 0; j < n; ++j) out[j] = p.scratch[j].real();
}

}  // namespace brimholt::dsp

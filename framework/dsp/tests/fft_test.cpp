// The transforms against a naive DFT in double precision over sizes of every kind (powers of
// two, products of 2, 3 and 5, primes and other sizes that take the chirp method, odd real
// sizes), round trips at large sizes, in-place calls, refused sizes, and that no transform
// allocates or locks.
#include "framework/dsp/fft.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "framework/dsp/pow2_fft.h"
#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::dsp {
namespace {

using CD = std::complex<double>;

std::vector<Complex> noise(std::size_t n, std::uint32_t seed) {
  std::vector<Complex> x(n);
  for (Complex& v : x) {
    seed = seed * 1664525u + 1013904223u;
    const float re = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    seed = seed * 1664525u + 1013904223u;
    const float im = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    v = {re, im};
  }
  return x;
}

std::vector<float> real_noise(std::size_t n, std::uint32_t seed) {
  std::vector<float> x;
  for (const Complex& v : noise(n, seed)) x.push_back(v.real());
  return x;
}

// sum_j x[j] e^(sign 2 pi i j k / N), with the angle reduced exactly.
std::vector<CD> naive_dft(const std::vector<CD>& x, int sign) {
  const std::size_t n = x.size();
  std::vector<CD> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    CD sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const double angle = sign * 2.0 * M_PI * static_cast<double>((j * k) % n) / static_cast<double>(n);
      sum += x[j] * CD(std::cos(angle), std::sin(angle));
    }
    out[k] = sum;
  }
  return out;
}

std::vector<CD> widen(const std::vector<Complex>& x) { return {x.begin(), x.end()}; }

// ||got - want|| / ||want|| over the first want.size() values.
template <class Got>
double relative_error(const Got& got, const std::vector<CD>& want) {
  double err = 0.0, ref = 0.0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    err += std::norm(CD(got[i]) - want[i]);
    ref += std::norm(want[i]);
  }
  return std::sqrt(err / ref);
}

constexpr double kTolerance = 2e-5;  // single precision; a wrong twiddle or index gives ~1
const std::size_t kSizes[] = {1,  2,  3,  4,  5,   6,   7,   8,   11,  12,  15,  16,   17,   30,   31,   32,
                              45, 64, 97, 98, 100, 127, 128, 210, 243, 256, 510, 1000, 1024, 1025, 2048, 4096};

TEST(ComplexFft, MatchesTheNaiveDftBothWays) {
  for (const std::size_t n : kSizes) {
    SCOPED_TRACE(n);
    ComplexFft fft(n);
    ASSERT_EQ(fft.size(), n);
    const std::vector<Complex> x = noise(n, static_cast<std::uint32_t>(n));
    std::vector<Complex> out(n);
    fft.forward(x, out);
    EXPECT_LT(relative_error(out, naive_dft(widen(x), -1)), kTolerance);
    fft.inverse(x, out);
    EXPECT_LT(relative_error(out, naive_dft(widen(x), +1)), kTolerance);
  }
}

TEST(RealFft, MatchesTheNaiveDftBothWays) {
  for (const std::size_t n : kSizes) {
    SCOPED_TRACE(n);
    RealFft fft(n);
    ASSERT_EQ(fft.bin_count(), n / 2 + 1);
    const std::vector<float> x = real_noise(n, static_cast<std::uint32_t>(3 * n));
    const std::vector<CD> spectrum = naive_dft(std::vector<CD>(x.begin(), x.end()), -1);
    std::vector<Complex> bins(n / 2 + 1);
    fft.forward(x, bins);
    EXPECT_LT(relative_error(bins, std::vector<CD>(spectrum.begin(), spectrum.begin() + bins.size())), kTolerance);

    // The inverse of a real signal's half spectrum is N times the signal; the imaginary
    // parts a real signal's spectrum cannot have are ignored.
    for (std::size_t k = 0; k < bins.size(); ++k) bins[k] = Complex(spectrum[k]);
    bins[0].imag(123.0f);
    if (n % 2 == 0) bins.back().imag(-7.0f);
    const std::vector<Complex> kept = bins;
    std::vector<float> back(n);
    fft.inverse(bins, back);
    std::vector<CD> want;
    for (const float v : x) want.push_back(static_cast<double>(n) * static_cast<double>(v));
    EXPECT_LT(relative_error(back, want), kTolerance);
    EXPECT_EQ(bins, kept) << "the inverse leaves its input alone";
  }
}

TEST(Fft, LargeSizesRoundTrip) {
  // 2^17, 2^10 * 3 * 5, a prime (65537), a prime times 2 (2 * 50021), a prime cubed.
  for (const std::size_t n : {131072u, 15360u, 65537u, 100042u, 29791u}) {
    SCOPED_TRACE(n);
    ComplexFft c(n);
    std::vector<Complex> x = noise(n, 7), y(n);
    c.forward(x, y);
    c.inverse(y, y);
    std::vector<CD> want;
    for (const Complex& v : x) want.push_back(CD(v) * static_cast<double>(n));
    EXPECT_LT(relative_error(y, want), kTolerance);

    RealFft r(n);
    const std::vector<float> s = real_noise(n, 9);
    std::vector<Complex> bins(r.bin_count());
    std::vector<float> back(n);
    r.forward(s, bins);
    r.inverse(bins, back);
    want.clear();
    for (const float v : s) want.push_back(static_cast<double>(v) * static_cast<double>(n));
    EXPECT_LT(relative_error(back, want), kTolerance);
  }
}

TEST(ComplexFft, InPlaceEqualsOutOfPlace) {
  for (const std::size_t n : {64u, 128u, 97u, 1u}) {
    ComplexFft fft(n);
    std::vector<Complex> x = noise(n, 5), out(n);
    fft.forward(x, out);
    fft.forward(x, x);
    EXPECT_EQ(x, out) << n;
  }
}

// The wide-register passes give the bits of the SSE2 ones, at even and odd powers of two
// (an odd power ends in a radix-2 pass), both ways and in place: the renders of Linux and
// Windows builds, and of processors with and without AVX, stay the same.
TEST(Pow2Fft, AvxAndSse2PassesGiveTheSameBits) {
  for (const std::size_t n : {8u, 16u, 32u, 64u, 512u, 2048u, 4096u, 8192u, 65536u}) {
    for (const bool inverse : {false, true}) {
      const std::vector<Complex> x = noise(n, static_cast<std::uint32_t>(n) + (inverse ? 7u : 0u));
      detail::Pow2Fft wide(n), narrow(n);
      narrow.use_avx(false);
      std::vector<Complex> a(n), b(n), c = x;
      wide.run(x.data(), a.data(), inverse);
      narrow.run(x.data(), b.data(), inverse);
      wide.run(c.data(), c.data(), inverse);
      for (std::size_t k = 0; k < n; ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(a[k]), std::bit_cast<std::uint64_t>(b[k])) << n << " bin " << k;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(c[k]), std::bit_cast<std::uint64_t>(b[k])) << n << " bin " << k;
      }
    }
  }
}

TEST(Fft, SizeZeroIsRefused) {
  EXPECT_THROW(ComplexFft(0), std::invalid_argument);
  EXPECT_THROW(RealFft(0), std::invalid_argument);
}

TEST(Fft, TransformsNeitherAllocateNorLock) {
  using testing::RealtimeProbe;
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the real-time probe is compiled out in sanitizer builds";
  // kissfft's own sizes, the chirp method, real even and odd sizes, in place.
  for (const std::size_t n : {1024u, 1000u, 97u, 14u, 7u, 4u, 2u, 1u}) {
    SCOPED_TRACE(n);
    ComplexFft c(n);
    RealFft r(n);
    std::vector<Complex> x = noise(n, 1), y(n), bins(r.bin_count());
    std::vector<float> s = real_noise(n, 2);
    RealtimeProbe::reset();
    RealtimeProbe::arm();
    c.forward(x, y);
    c.inverse(y, x);
    c.forward(x, x);
    r.forward(s, bins);
    r.inverse(bins, s);
    RealtimeProbe::disarm();
    const auto counts = RealtimeProbe::counts();
    EXPECT_EQ(counts.heap(), 0u) << counts.describe_heap();
    EXPECT_EQ(counts.locks(), 0u) << counts.describe_locks();
  }
}

}  // namespace
}  // namespace brimholt::dsp

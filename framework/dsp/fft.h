// Discrete Fourier transforms of any size over kissfft: ComplexFft (complex in, complex out)
// and RealFft (real samples in, the N/2 + 1 non-negative-frequency bins out), each forward
// and inverse, for the analysers, the pitch tracker and the spectral processors.
//
// Conventions: forward X[k] = sum_n x[n] e^(-2 pi i n k / N), inverse x[n] = sum_k X[k]
// e^(+2 pi i n k / N), neither scaled: inverse(forward(x)) = N x. Sizes whose prime factors
// are 2, 3 and 5 run kissfft's own butterflies; any other size is computed through a
// power-of-two transform (Bluestein's chirp method), so that every size costs O(N log N)
// and no transform allocates.
//
// Threads and real-time safety: construction ([any thread], off the audio thread) makes the
// plans and every scratch buffer, and throws std::invalid_argument for size 0 and
// std::bad_alloc when memory runs out. The transforms are noexcept, allocate nothing, take
// no lock and run in a time fixed by the size; they use the object's scratch, so one object
// serves one thread at a time (give each thread its own). A transform given spans of the
// wrong length stops the program.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace brimholt::dsp {

using Complex = std::complex<float>;

class ComplexFft {
 public:
  explicit ComplexFft(std::size_t size);
  ~ComplexFft();
  ComplexFft(ComplexFft&&) noexcept;
  ComplexFft& operator=(ComplexFft&&) noexcept;

  std::size_t size() const noexcept;

  // in and out hold size() values each; they may be the same span (in place).
  void forward(std::span<const Complex> in, std::span<Complex> out) noexcept;
  void inverse(std::span<const Complex> in, std::span<Complex> out) noexcept;

 private:
  struct Plan;
  std::unique_ptr<Plan> plan_;
};

class RealFft {
 public:
  explicit RealFft(std::size_t size);
  ~RealFft();
  RealFft(RealFft&&) noexcept;
  RealFft& operator=(RealFft&&) noexcept;

  std::size_t size() const noexcept;       // N samples
  std::size_t bin_count() const noexcept;  // N / 2 + 1 bins

  // N samples in, N / 2 + 1 bins out (bin k at k / N of the sample rate).
  void forward(std::span<const float> in, std::span<Complex> bins) noexcept;
  // N / 2 + 1 bins in (the spectrum of a real signal: the imaginary parts of bin 0, and of
  // bin N / 2 for even N, are taken as 0), N samples out. in is left unchanged.
  void inverse(std::span<const Complex> bins, std::span<float> out) noexcept;

 private:
  struct Plan;
  std::unique_ptr<Plan> plan_;
};

}  // namespace brimholt::dsp

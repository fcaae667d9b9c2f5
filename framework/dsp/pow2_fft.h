// The complex DFT of a power-of-two size (8 and up) as a Stockham autosort transform: radix-4
// passes and, for odd powers, one radix-2 pass, two complex values per SSE2 register, the
// twiddles of every pass tabulated (in double precision, rounded once) at construction; the
// passes of stride 4 and up four values per AVX register where the processor has AVX, with
// the same bits. The output comes out in natural order without a bit-reversal pass. The plain transform is used
// on targets without SSE2. Internal to the transforms of fft.h, which pick it for these sizes.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace brimholt::dsp::detail {

class Pow2Fft {
 public:
  // Whether this transform takes size n.
  static bool takes(std::size_t n) noexcept;

  explicit Pow2Fft(std::size_t n);

  std::size_t size() const noexcept { return n_; }

  // The passes of stride 4 and up run four complex values per AVX register where the
  // processor has AVX (the default), else two per SSE2 register; the results are the same
  // bits. For tests: on = false keeps to SSE2.
  void use_avx(bool on) noexcept;

  // out = the unscaled transform of in (forward e^(-i...), inverse e^(+i...)); both hold
  // size() values and may be the same. No allocation, no lock.
  void run(const std::complex<float>* in, std::complex<float>* out, bool inverse) noexcept;

 private:
  struct Pass {
    std::size_t m;       // quarter (radix 4) or half (radix 2) of the sub-transform length
    std::size_t stride;  // s: the distance between the values one butterfly takes
    bool radix2;
    std::size_t twiddles;  // offset into twiddles_: w^p, w^2p, w^3p for p < m, per direction
  };

  template <bool Inverse>
  void run_passes(const std::complex<float>* in, std::complex<float>* out) noexcept;

  std::size_t n_;
  bool avx_ = false;
  std::vector<Pass> passes_;
  std::vector<std::complex<float>> forward_twiddles_;
  std::vector<std::complex<float>> inverse_twiddles_;
  std::vector<std::complex<float>> scratch_;
  std::vector<std::complex<float>> scratch2_;  // in-place calls with an odd number of passes
};

}  // namespace brimholt::dsp::detail

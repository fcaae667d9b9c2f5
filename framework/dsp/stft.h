// The transform side of a short-time Fourier transform over four overlapping blocks of N
// samples (N a power of two, hop N / 4): the square root of a periodic Hann window, used
// for analysis and again for synthesis, and the real-input transform of size N. Analysis
// reads non-finite samples as 0, windows the block and transforms it into its N / 2 + 1
// bins; synthesis transforms N / 2 + 1 bins of a real signal back, windows the result and
// scales it. Both windows together make a periodic Hann window, and four of those
// overlapping at hop N / 4 sum to 2: `kUnityScale` / N as the synthesis scale gives unity
// gain, the inverse transform's factor N included. The frames themselves come from
// SidechainOverlapAdd (overlap_add.h).
//
// Construction: [main thread, not processing]; it plans the transform and allocates the
// window and the scratch, and throws std::invalid_argument for a size that is not a power
// of two of at least 8. [audio thread] analyse, synthesise and transform(): noexcept, no
// allocation, no locks; they use the object's scratch (one thread at a time). Spans of the
// wrong length stop the program, as the transforms of fft.h do.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "framework/dsp/fft.h"

namespace brimholt::dsp {

class Stft {
 public:
  // Four square-root-Hann-windowed blocks overlap to a gain of 2: the synthesis scale that
  // undoes it (and the inverse's factor N) is kUnityScale / N.
  static constexpr float kUnityScale = 0.5f;

  explicit Stft(std::size_t block_size);

  std::size_t block_size() const noexcept { return n_; }
  std::size_t hop_size() const noexcept { return n_ / 4; }
  std::size_t bin_count() const noexcept { return n_ / 2 + 1; }
  // w[i] = sqrt(max(0, (1 - cos(2 pi i / N)) / 2)), i < N.
  std::span<const float> window() const noexcept { return window_; }

  // block (N samples, non-finite read as 0) times the window, transformed: N / 2 + 1 bins.
  void analyse(std::span<const float> block, std::span<Complex> bins) noexcept;
  // The inverse transform of N / 2 + 1 bins (imaginary parts of bins 0 and N / 2 taken as
  // 0), times the window and `scale`: N samples into out.
  void synthesise(std::span<const Complex> bins, std::span<float> out, float scale) noexcept;

  // The unwindowed real transform of size N, for further transforms of the same size.
  RealFft& transform() noexcept { return fft_; }

 private:
  std::size_t n_;
  std::vector<float> window_;
  std::vector<float> scratch_;  // the windowed block, and the inverse's samples
  RealFft fft_;
};

}  // namespace brimholt::dsp

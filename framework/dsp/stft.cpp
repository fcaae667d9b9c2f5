// The window and the windowed transforms.
#include "framework/dsp/stft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "framework/plugin/log.h"

namespace brimholt::dsp {

namespace {

// Windows a block before the forward real transform and again after the inverse, so the two passes
// together weight it by the window's square. Both directions overwrite scratch_ in full, so only
// the bins carry a frame from one to the other.
std::size_t checked_size(std::size_t n) {
  if (n < 8 || !std::has_single_bit(n)) throw std::invalid_argument("an STFT block is a power of two of at least 8");
  return n;
}

void check_length(std::size_t got, std::size_t want) noexcept {
  if (got != want) plugin::fatal("assertion failed: the STFT's buffers match its block size");
}

}  // namespace

// n_ is declared first, so a bad size throws before any buffer is built.
Stft::Stft(std::size_t block_size) : n_(checked_size(block_size)), window_(n_), scratch_(n_), fft_(n_) {
  for (std::size_t i = 0; i < n_; ++i) {
    const double hann =
        (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n_))) / 2.0;
    // For N = 8, w[0] = 0, w[2] = 0.707 and w[4] = 1.
    window_[i] = static_cast<float>(std::sqrt(std::max(0.0, hann)));
  }
}

void Stft::analyse(std::span<const float> block, std::span<Complex> bins) noexcept {
  check_length(block.size(), n_);
  for (std::size_t i = 0; i < n_; ++i) {
    const float x = block[i];
    // A single NaN would otherwise spread to every bin.
    scratch_[i] = (std::isfinite(x) ? x : 0.0f) * window_[i];
  }
  fft_.forward(scratch_, bins);
}

void Stft::synthesise(std::span<const Complex> bins, std::span<float> out, float scale) noexcept {
  check_length(out.size(), n_);
  fft_.inverse(bins, scratch_);
  for (std::size_t i = 0; i < n_; ++i) out[i] = window_[i] * scratch_[i] * scale;
}

}  // namespace brimholt::dsp

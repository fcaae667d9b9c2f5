// The overlap-add ring's storage and block copies; the per-sample step is inline.
#include "framework/dsp/overlap_add.h"

#include <stdexcept>

namespace brimholt::dsp {

// Turns the per-sample rings into time-ordered blocks and adds each processed block back. The
// position, once advanced, marks a ring's oldest sample, so reading and adding both split at it
// and wrap around. The buffers get their full size here, so the later steps only index them.
SidechainOverlapAdd::SidechainOverlapAdd(std::size_t block_size) : n_(block_size), hop_(block_size / kOverlap) {
  if (n_ == 0 || n_ % kOverlap != 0) throw std::invalid_argument("an overlap-add block is a positive multiple of 4");
  main_ring_.assign(n_, 0.0f);
  side_ring_.assign(n_, 0.0f);
  accumulator_.assign(n_, 0.0f);
  block_.assign(n_, 0.0f);
  frame_out_.assign(n_, 0.0f);
}

void SidechainOverlapAdd::reset() noexcept {
  std::fill(main_ring_.begin(), main_ring_.end(), 0.0f);
  std::fill(side_ring_.begin(), side_ring_.end(), 0.0f);
  std::fill(accumulator_.begin(), accumulator_.end(), 0.0f);
  std::fill(block_.begin(), block_.end(), 0.0f);
  std::fill(frame_out_.begin(), frame_out_.end(), 0.0f);
  // Cleared together, the two counters keep frames falling on multiples of N / 4.
  pos_ = 0;
  since_hop_ = 0;
}

void SidechainOverlapAdd::unroll(const std::vector<float>& ring, std::vector<float>& block) const noexcept {
  const auto split = static_cast<std::ptrdiff_t>(pos_);
  // With N = 8 and pos_ = 2, slots 2 to 7 are copied first, then 0 and 1.
  const auto tail = std::copy(ring.begin() + split, ring.end(), block.begin());
  std::copy(ring.begin(), ring.begin() + split, tail);
}

void SidechainOverlapAdd::accumulate() noexcept {
  const std::size_t first = n_ - pos_;  // slots from the position to the ring's end
  // frame_out_[0] lands in the slot the next sample reads.
  for (std::size_t j = 0; j < first; ++j) accumulator_[pos_ + j] += frame_out_[j];
  for (std::size_t j = first; j < n_; ++j) accumulator_[j - first] += frame_out_[j];
}

}  // namespace brimholt::dsp

// The overlap-add ring of a short-time Fourier transform with a sidechain: a main and a
// sidechain ring of N samples, an output accumulator of N and one position, fed one sample
// at a time. Every N / 4 samples the frame step sees the sidechain block first and then the
// main block, both in time order (oldest first), and the block it returns for the main
// signal is added into the accumulator; the output lags the input by N samples.
//
// Per sample: the two inputs enter their rings at the position, the output is the
// accumulator's slot at that position (which is then cleared), the position advances, and
// when it reaches a multiple of N / 4 the frame step runs. A block that the step returns
// unchanged, weighted so that four overlapping blocks sum to 1, comes out as the main input
// delayed by exactly N samples.
//
// The frame step is any object with
//   void sidechain_frame(std::span<const float> block) noexcept;
//   void main_frame(std::span<const float> block, std::span<float> out) noexcept;
// Both blocks hold N samples; `out` (N samples, zeroed before the call) is what is added.
//
// Construction: [main thread, not processing]; it allocates the rings and the block scratch
// and throws std::invalid_argument for an N that is not a multiple of 4 (or 0).
// [audio thread] process_sample and reset: noexcept, no allocation, no locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace brimholt::dsp {

class SidechainOverlapAdd {
 public:
  static constexpr std::size_t kOverlap = 4;  // blocks that overlap at every sample

  explicit SidechainOverlapAdd(std::size_t block_size);

  std::size_t block_size() const noexcept { return n_; }
  std::size_t hop_size() const noexcept { return hop_; }
  std::size_t latency() const noexcept { return n_; }

  // Rings, accumulator and position cleared, as after construction.
  void reset() noexcept;

  // One main and one sidechain sample in, one output sample out (N samples late).
  template <class FrameStep>
  float process_sample(float main, float sidechain, FrameStep& step) noexcept {
    main_ring_[pos_] = main;
    side_ring_[pos_] = sidechain;
    const float out = accumulator_[pos_];
    accumulator_[pos_] = 0.0f;
    pos_ = pos_ + 1 == n_ ? 0 : pos_ + 1;
    if (++since_hop_ == hop_) {
      since_hop_ = 0;
      run_frame(step);
    }
    return out;
  }

 private:
  template <class FrameStep>
  void run_frame(FrameStep& step) noexcept {
    unroll(side_ring_, block_);
    step.sidechain_frame(std::span<const float>(block_));
    unroll(main_ring_, block_);
    std::fill(frame_out_.begin(), frame_out_.end(), 0.0f);
    step.main_frame(std::span<const float>(block_), std::span<float>(frame_out_));
    accumulate();
  }

  // The ring in time order: the oldest sample sits at the position.
  void unroll(const std::vector<float>& ring, std::vector<float>& block) const noexcept;
  // frame_out_ added into the accumulator from the position onward.
  void accumulate() noexcept;

  std::size_t n_;
  std::size_t hop_;
  std::vector<float> main_ring_;
  std::vector<float> side_ring_;
  std::vector<float> accumulator_;
  std::vector<float> block_;      // the block handed to the step, sidechain then main
  std::vector<float> frame_out_;  // the step's main block
  std::size_t pos_ = 0;
  std::size_t since_hop_ = 0;  // samples since the last frame step
};

}  // namespace brimholt::dsp

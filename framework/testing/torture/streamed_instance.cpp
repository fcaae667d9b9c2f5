/*
 * Feeds an instance from its program at the running position, then moves that position on and
 * appends the output, so a block's inputs must be filled before finish_block is called for it.
 */
#include "framework/testing/torture/streamed_instance.h"

#include <algorithm>

namespace brimholt::testing::torture {

void StreamedInstance::fill_input(float* data, std::uint32_t port, std::uint32_t channel, std::uint32_t frames) const {
  if (program_) {
    program_->fill(data, port, channel, position_, frames, clean_input_);
  } else {
    std::fill_n(data, frames, 0.0f);
  }
}

void StreamedInstance::finish_block(const float* const* outputs, std::uint32_t channels, std::uint32_t frames) {
  position_ += frames;
  last_frames_ = frames;
  if (!recording_) return;
  for (std::size_t c = 0; c < recorded_.size(); ++c) {
    if (c < channels) {
      recorded_[c].insert(recorded_[c].end(), outputs[c], outputs[c] + frames);
    } else {
      // Zeros keep all recorded channels equally long.
      recorded_[c].insert(recorded_[c].end(), frames, 0.0f);
    }
  }
}

}  // namespace brimholt::testing::torture

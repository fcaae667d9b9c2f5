// Audio buffers, port layouts and buffer configuration handed to a plug-in.
// [audio thread] The buffer views point at storage owned by the host or wrapper; they are
// valid for one process call only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brimholt::plugin {

// One audio port layout a product supports: its main input and output channel counts
// (0 = no such port), its auxiliary inputs, and the names hosts show for them.
struct AudioLayout {
  std::uint32_t main_input_channels = 2;
  std::uint32_t main_output_channels = 2;
  std::vector<std::uint32_t> aux_input_channels;  // one entry per auxiliary input port
  std::string main_input_name = "Input";
  std::string main_output_name = "Output";
  std::vector<std::string> aux_input_names;  // parallel to aux_input_channels; "" = host default
};

struct BufferConfig {
  float sample_rate = 44100.0f;
  std::uint32_t max_block_size = 512;
};

// The main buffer, processed in place: any number of channels (including 0), any number of
// samples (including 0, and samples > 0 with 0 channels).
class AudioBuffer {
 public:
  AudioBuffer() = default;
  AudioBuffer(float* const* channels, std::uint32_t channel_count, std::uint32_t samples)
      : channels_(channels), channel_count_(channel_count), samples_(samples) {}

  std::uint32_t channels() const { return channel_count_; }
  std::uint32_t samples() const { return samples_; }
  float* channel(std::uint32_t c) const { return channels_[c]; }
  std::span<float> channel_span(std::uint32_t c) const { return {channels_[c], samples_}; }
  float* const* data() const { return channels_; }

 private:
  float* const* channels_ = nullptr;
  std::uint32_t channel_count_ = 0;
  std::uint32_t samples_ = 0;
};

// One auxiliary input port. Each channel is a span of its own length, which may be
// shorter or longer than the block.
struct AuxInput {
  std::span<const std::span<const float>> channels;
};

struct AuxBuffers {
  std::span<const AuxInput> inputs;
};

}  // namespace brimholt::plugin

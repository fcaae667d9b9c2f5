// One host block on its way into PluginInstance, the part every wrapper shares: the main
// input routed into the main output buffers (where the product processes in place) whatever
// way the host's buffers alias, and the block cut into pieces of at most the product's
// largest block, each with its aux input views, its transport and its parameter changes and
// notes rebased to it. The CLAP and VST3 wrappers and the standalone host hold one each.
// [audio thread] after construction: views are sized in the constructor; nothing here
// allocates, locks or logs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/plugin/instance.h"

namespace brimholt::plugin {

// The largest block a product is ever handed: hosts' longer blocks are processed in pieces
// of at most this many frames.
inline constexpr std::uint32_t kMaxBlockFrames = 8192;

// Copies a host's main input into its main output: output channel c gets input channel c,
// an output without an input is zeroed, and an output that is its own input is left alone.
// When an output channel is the memory of another channel's input (in place with the
// channels swapped), whole-channel copies would overwrite an input before it is read, so
// then the copy goes frame by frame. Null input channels count as missing.
void route_main_input(const float* const* in, std::uint32_t in_channels, float* const* out, std::uint32_t out_channels,
                      std::uint32_t frames) noexcept;

class HostBlock {
 public:
  // aux_inputs: the most aux inputs a block will carry (capped at PluginInstance's).
  explicit HostBlock(std::size_t aux_inputs);

  // ---- one host block [audio thread]
  // The main output channels, already holding the input (route_main_input).
  void bind_main(float* const* out, std::uint32_t channels) noexcept;
  // Aux input i as `views` channel views: channel c is data[c] over the block's `frames`
  // when c < present and data[c] is set, else empty (a missing channel).
  void bind_aux(std::size_t i, const float* const* data, std::uint32_t present, std::uint32_t views,
                std::uint32_t frames) noexcept;
  // How many aux inputs the block carries (those bound, in order).
  void set_aux_count(std::size_t count) noexcept { aux_count_ = std::min(count, aux_inputs_.size()); }

  // Processes frames [start, start + length) of the bound block in pieces of at most
  // max_block frames (0: one piece). Changes and notes have offsets relative to `start`;
  // each piece gets those in it rebased, the last one also every later one. The transport
  // is the one at `start`, advanced for each piece. Returns the most demanding status of the
  // pieces (the longest tail).
  ProcessStatus run(PluginInstance& instance, std::uint32_t start, std::uint32_t length, std::uint32_t max_block,
                    const Transport& transport, std::span<ParamChange> changes, std::span<NoteEvent> notes) noexcept;

 private:
  ProcessStatus run_piece(PluginInstance& instance, std::uint32_t start, std::uint32_t length,
                          const Transport& transport, std::span<const ParamChange> changes,
                          std::span<const NoteEvent> notes) noexcept;

  float* main_[PluginInstance::kMaxChannels] = {};
  float* piece_[PluginInstance::kMaxChannels] = {};
  std::uint32_t main_channels_ = 0;
  // Per aux input: the host's channels (whole block) and the piece's views of them.
  std::vector<std::span<const float>> aux_block_;
  std::vector<std::span<const float>> aux_piece_;
  std::vector<std::uint32_t> aux_channels_;
  std::vector<AuxInput> aux_inputs_;
  std::size_t aux_count_ = 0;
};

}  // namespace brimholt::plugin

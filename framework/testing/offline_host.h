// Offline host for tests: builds any product, restores states, initializes it at a chosen
// rate and block size, feeds buffers with parameter automation, note events and transport,
// and collects output, status and latency. It drives the same PluginInstance the plug-in
// wrappers drive, so what passes here is what hosts run. [test thread]
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/instance.h"

namespace brimholt::testing {

using Channels = std::vector<std::vector<float>>;

// A parameter change at an absolute sample position of a render.
struct Automation {
  std::uint64_t sample = 0;
  std::string id;
  float value = 0.0f;
  bool normalized = false;  // false: a plain value
};

struct RenderResult {
  Channels output;
  std::vector<plugin::ProcessStatus> statuses;  // one per block
};

class OfflineHost {
 public:
  explicit OfflineHost(const plugin::PluginDescription& description);

  plugin::PluginInstance& instance() { return instance_; }
  plugin::Plugin& plugin() { return instance_.plugin(); }
  template <class P>
  P& plugin_as() {
    return static_cast<P&>(instance_.plugin());
  }

  // The parameter with this id; stops the test program when there is none.
  plugin::Param& param(std::string_view id);
  // Sets a parameter outside processing, as a host's flush would.
  void set_param(std::string_view id, float plain);

  bool restore_state(std::string_view json_text) { return instance_.load_state(json_text); }
  std::string save_state() const { return instance_.save_state(); }

  // initialize() then reset(), as hosts do on activation. The layout defaults to the
  // product's first.
  bool activate(float sample_rate, std::uint32_t max_block_size,
                std::optional<plugin::AudioLayout> layout = std::nullopt);
  void reset() { instance_.reset(); }

  // One block in place. Changes and note timings are relative to the block.
  plugin::ProcessStatus process(Channels& channels, std::uint32_t samples,
                                std::span<const plugin::ParamChange> changes = {},
                                std::span<const plugin::NoteEvent> notes = {}, const std::vector<Channels>& aux = {},
                                const plugin::Transport& transport = {});

  // Renders a whole input in blocks of block_size (the last block may be shorter).
  // Automation and note timings are absolute sample positions; they land in the block
  // that holds them at their offset there. A transport, when given, is advanced by each
  // block's start. Aux inputs are sliced like the main input.
  RenderResult render(const Channels& input, std::uint32_t block_size, const std::vector<Automation>& automation = {},
                      const std::vector<plugin::NoteEvent>& notes = {}, const std::vector<Channels>& aux = {},
                      std::optional<plugin::Transport> transport = std::nullopt);

  std::uint32_t latency() const { return instance_.latency_samples(); }

 private:
  plugin::PluginInstance instance_;
  std::vector<float*> pointers_;
};

// Test signals.
Channels silence(std::uint32_t channels, std::size_t frames);
Channels sine(std::uint32_t channels, std::size_t frames, double frequency, double sample_rate, double amplitude = 1.0);
// Deterministic white noise in [-amplitude, amplitude].
Channels noise(std::uint32_t channels, std::size_t frames, std::uint32_t seed, double amplitude = 1.0);

}  // namespace brimholt::testing

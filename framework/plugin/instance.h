// One running plug-in as the wrappers drive it: the product's plug-in object, its parameter
// map, lifecycle with the instance lock, sample-accurate parameter changes, state, latency.
// CLAP, VST3, the standalone host and the offline test host all go through this class, so
// process code and state handling are the same for every one of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/plugin/gui_context.h"
#include "framework/plugin/plugin.h"
#include "framework/plugin/state.h"

namespace brimholt::plugin {

// A parameter change at a sample offset of the block, as a wrapper read it from its host.
struct ParamChange {
  std::uint32_t offset = 0;  // sample offset in the block
  std::uint32_t index = 0;   // parameter index in the map
  float value = 0.0f;        // normalised, or plain when `plain` is set
  bool plain = false;
};

class PluginInstance : private LatencySink {
 public:
  // Most channels of a buffer and most aux inputs a block may carry.
  static constexpr std::uint32_t kMaxChannels = 64;
  static constexpr std::uint32_t kMaxAuxInputs = 8;

  explicit PluginInstance(const PluginDescription& description);
  ~PluginInstance() override;
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  const PluginDescription& description() const { return description_; }
  Plugin& plugin() { return *plugin_; }
  ParamMap& params() { return *params_; }
  const ParamMap& params() const { return *params_; }

  // ---- lifecycle [main thread, not processing]; each takes the instance lock
  bool initialize(const AudioLayout& layout, const BufferConfig& config);
  void reset();
  // [audio thread] reset() without waiting: when another thread holds the instance lock
  // (a host state restore, which resets the plug-in itself), nothing is done and false is
  // returned. Hosts that reset from their audio thread go through here.
  bool try_reset() noexcept;
  bool initialized() const { return initialized_; }
  const BufferConfig& buffer_config() const { return config_; }
  const AudioLayout& audio_layout() const { return layout_; }

  // ---- [audio thread] One host block. Parameter changes (sorted by offset) are applied
  // sample-accurately by splitting the block at their offsets; note timings are relative
  // to the block. When another thread holds the instance lock (a state restore), the block
  // is output as silence instead of waiting.
  ProcessStatus process(AudioBuffer& buffer, const AuxBuffers& aux, const Transport& transport,
                        std::span<const ParamChange> changes, std::span<const NoteEvent> notes) noexcept;

  // ---- state [main thread]
  PluginState get_state() const;
  std::string save_state() const;
  // Host restore: parameters, then fields, then initialize and reset when the plug-in is
  // already initialized. Holds the instance lock. When the product throws while the values
  // are applied, the previous values are put back and the exception is passed on.
  void set_state(const PluginState& state);
  // Parses first; a chunk that does not parse leaves everything untouched and returns false.
  bool load_state(std::string_view json_text, std::string* error = nullptr);
  // Editor restore: parameters and fields at once; smoothers snap at the next block.
  void set_state_from_gui(const PluginState& state);

  // ---- latency
  std::uint32_t latency_samples() const { return latency_.load(std::memory_order_acquire); }
  // Called whenever the plug-in reports a different latency (possibly from the audio
  // thread: the callback must be real-time safe there).
  void set_latency_listener(std::function<void(std::uint32_t)> listener) { latency_listener_ = std::move(listener); }

 private:
  void set_latency_samples(std::uint32_t samples) override;
  ProcessStatus run(AudioBuffer& buffer, const AuxBuffers& aux, const Transport& transport,
                    std::span<const NoteEvent> notes, std::uint32_t start, std::uint32_t length) noexcept;

  const PluginDescription& description_;
  std::unique_ptr<Plugin> plugin_;
  std::unique_ptr<ParamMap> params_;
  std::mutex lock_;  // the instance lock: initialize, reset, process and host state restore
  bool initialized_ = false;
  AudioLayout layout_;
  BufferConfig config_;
  std::atomic<std::uint32_t> latency_{0};
  std::function<void(std::uint32_t)> latency_listener_;
  std::atomic<bool> snap_requested_{false};

  // Sub-block views, sized once.
  std::vector<float*> channel_ptrs_;
  std::vector<std::span<const float>> aux_spans_;
  std::vector<AuxInput> aux_inputs_;
};

// The GuiContext wrappers share: edits write the parameter at once; the hooks tell the
// host. [gui thread]
class InstanceGuiContext : public GuiContext {
 public:
  explicit InstanceGuiContext(PluginInstance& instance) : instance_(instance) {}

  void begin_set_parameter(const Param& param) override;
  void set_parameter_normalized(const Param& param, float normalized) override;
  void end_set_parameter(const Param& param) override;
  PluginState get_state() override { return instance_.get_state(); }
  void set_state(const PluginState& state) override;

  PluginInstance& instance() { return instance_; }

 protected:
  virtual void on_begin_edit(std::size_t /*index*/) {}
  virtual void on_edit(std::size_t /*index*/, float /*normalized*/) {}
  virtual void on_end_edit(std::size_t /*index*/) {}
  virtual void on_state_changed() {}

 private:
  PluginInstance& instance_;
};

}  // namespace brimholt::plugin

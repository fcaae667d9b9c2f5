// One product instance as a CLAP plug-in: the clap_plugin_t a host drives and the
// extensions it offers (audio-ports, note-ports, params, state, latency, tail, and gui with
// timer-support and posix-fd-support for products with an editor). Everything goes through
// the framework's PluginInstance, so the product never sees CLAP.
//
// Threads follow the CLAP rules: lifecycle, extensions' queries, state and gui calls on
// the host's main thread; process, start/stop processing and reset on the audio thread
// (no allocation, no lock, no log there); params.flush on the audio thread while active,
// else on the main thread. Editor edits arrive from the GUI (= main) thread through a
// single-producer ring and leave as output events of the next process or flush.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "framework/clap/abi/clap.h"
#include "framework/clap/gui_extension.h"
#include "framework/clap/note_input.h"
#include "framework/realtime/spsc_ring.h"
#include "framework/plugin/host_block.h"
#include "framework/plugin/instance.h"

namespace brimholt::clap {

// An edit the editor made, on its way to the host as an output event.
struct GuiEdit {
  enum class Kind : std::uint8_t { Begin, Value, End };
  Kind kind = Kind::Value;
  std::uint32_t index = 0;  // parameter index in the map
  float plain = 0.0f;       // Value: the parameter's new plain value
};

class ClapPlugin {
 public:
  // Event storage per process call; a busier block is split where the storage fills.
  static constexpr std::size_t kMaxParamChanges = 4096;
  static constexpr std::size_t kMaxNotes = 2 * NoteInput::kMaxExpansion;
  static constexpr std::size_t kGuiEditCapacity = 4096;

  ClapPlugin(const plugin::PluginDescription& description, const clap_plugin_descriptor_t* descriptor,
             const clap_host_t* host);
  ~ClapPlugin();
  ClapPlugin(const ClapPlugin&) = delete;
  ClapPlugin& operator=(const ClapPlugin&) = delete;

  const clap_plugin_t* clap() const { return &clap_; }
  // The wrapper behind a plug-in pointer this module created.
  static ClapPlugin& from(const clap_plugin_t* plugin) { return *static_cast<ClapPlugin*>(plugin->plugin_data); }

  plugin::PluginInstance& instance() { return instance_; }
  // The context the editor edits through; edits become host output events.
  std::shared_ptr<plugin::GuiContext> gui_context() const;
  // The gui extension (the editor embedded in the host's window).
  GuiExtension& gui() { return *gui_; }
  // Whether this is the host's main thread (the host's thread check, else the thread that
  // called init). [any thread]
  bool on_main_thread() const;

 private:
  class EditorContext;
  friend class EditorContext;

  // clap_plugin_t
  bool init();
  bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
  void deactivate();
  bool start_processing();
  void stop_processing();
  void reset() noexcept;
  clap_process_status process(const clap_process_t& process) noexcept;
  const void* get_extension(const char* id);

  // extensions
  std::uint32_t audio_port_count(bool is_input) const;
  bool audio_port_info(std::uint32_t index, bool is_input, clap_audio_port_info_t& info) const;
  std::uint32_t note_port_count(bool is_input) const;
  bool note_port_info(std::uint32_t index, bool is_input, clap_note_port_info_t& info) const;
  bool param_info(std::uint32_t index, clap_param_info_t& info) const;
  bool param_value(clap_id id, double& value) const;
  bool param_value_to_text(clap_id id, double value, char* out, std::uint32_t capacity) const;
  bool param_text_to_value(clap_id id, const char* text, double& value) const;
  void params_flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept;
  bool state_save(const clap_ostream_t& stream) const;
  bool state_load(const clap_istream_t& stream);
  std::uint32_t tail_samples() const { return tail_.load(std::memory_order_relaxed); }

  // process helpers [audio thread]
  void run_segment(std::uint32_t start, std::uint32_t length, const plugin::Transport& transport,
                   bool take_all) noexcept;
  void emit_gui_edits(const clap_output_events_t* out) noexcept;
  const plugin::Param* param_by_host_id(clap_id id) const;

  // [gui thread] from EditorContext
  void queue_gui_edit(const GuiEdit& edit);
  void gui_state_changed();
  void on_latency_changed();

  static const clap_plugin_audio_ports_t kAudioPorts;
  static const clap_plugin_note_ports_t kNotePorts;
  static const clap_plugin_params_t kParams;
  static const clap_plugin_state_t kState;
  static const clap_plugin_latency_t kLatency;
  static const clap_plugin_tail_t kTail;

  clap_plugin_t clap_;
  const clap_host_t* host_;
  const clap_host_latency_t* host_latency_ = nullptr;
  const clap_host_tail_t* host_tail_ = nullptr;
  const clap_host_params_t* host_params_ = nullptr;
  const clap_host_state_t* host_state_ = nullptr;
  const clap_host_thread_check_t* host_thread_check_ = nullptr;
  std::thread::id main_thread_;
  std::atomic<bool> initialized_{false};

  const plugin::PluginDescription& description_;
  plugin::PluginInstance instance_;
  const plugin::AudioLayout layout_;  // the one layout offered to hosts
  const bool takes_notes_;
  std::shared_ptr<EditorContext> gui_context_;
  std::unique_ptr<GuiExtension> gui_;
  realtime::SpscRing<GuiEdit> gui_edits_{kGuiEditCapacity};
  std::atomic<bool> gui_overflow_logged_{false};

  std::atomic<bool> active_{false};
  std::atomic<bool> processing_{false};
  std::atomic<std::uint32_t> tail_{0};
  std::uint32_t reported_latency_ = 0;  // latency the host was last told about [main thread]
  float sample_rate_ = 44100.0f;
  std::uint32_t max_block_ = plugin::kMaxBlockFrames;

  // Per-process state [audio thread], sized in the constructor.
  NoteInput note_input_;
  std::vector<plugin::ParamChange> changes_;
  std::size_t change_count_ = 0;
  std::vector<plugin::NoteEvent> notes_;
  std::size_t note_count_ = 0;
  const float* in_ptrs_[plugin::PluginInstance::kMaxChannels] = {};
  float* out_ptrs_[plugin::PluginInstance::kMaxChannels] = {};
  std::uint32_t in_channels_ = 0;
  std::uint32_t out_channels_ = 0;
  std::size_t aux_ports_;  // aux input ports offered
  plugin::HostBlock block_;
  plugin::ProcessStatus status_;
};

}  // namespace brimholt::clap

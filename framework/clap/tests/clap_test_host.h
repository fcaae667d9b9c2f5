// A CLAP host for tests: opens a built .clap the way hosts do (dlopen with RTLD_NOW |
// RTLD_LOCAL), records every call the plug-in makes into the host, and drives one
// plug-in instance through its lifecycle, processing, parameters and state with the
// event lists, streams and audio buffers a real host would pass, and the event loop an
// embedded editor needs (timers and watched descriptors the test pumps). Every product's
// tests can use it on the product's built .clap (see BRIMHOLT_CLAP_PATH_<lib>).
// [test thread]: the thread that creates a TestHost is its main thread; process calls
// made through TestPlugin count as the audio thread while they run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/clap/abi/clap.h"

namespace brimholt::clap::testing {

using Channels = std::vector<std::vector<float>>;  // [channel][frame]

// ---- module

class PluginModule {
 public:
  // Opens a .clap file, finds clap_entry and calls its init with the path. Null, with the
  // reason in *error, when any step fails.
  static std::unique_ptr<PluginModule> open(const std::string& path, std::string* error);
  // A module whose entry is linked into the test program.
  static std::unique_ptr<PluginModule> linked(const clap_plugin_entry_t& entry, const std::string& path = {});
  ~PluginModule();  // entry deinit, then dlclose
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const clap_plugin_entry_t& entry() const { return *entry_; }
  const std::string& path() const { return path_; }
  // The plug-in factory, or null when the module has none.
  const clap_plugin_factory_t* factory() const;
  const clap_plugin_descriptor_t* descriptor(std::uint32_t index = 0) const;

 private:
  PluginModule() = default;
  void* handle_ = nullptr;
  const clap_plugin_entry_t* entry_ = nullptr;
  std::string path_;
};

// ---- host

// What the plug-in asked of the host. Counters are atomics: some calls may come from the
// audio thread.
struct HostCalls {
  std::atomic<int> restart_requests{0};
  std::atomic<int> process_requests{0};
  std::atomic<int> callback_requests{0};
  std::atomic<int> latency_changed{0};
  std::atomic<int> latency_changed_outside_activate{0};  // breaks the CLAP rules
  std::atomic<int> tail_changed{0};
  std::atomic<int> params_rescans{0};
  std::atomic<std::uint32_t> params_rescan_flags{0};  // union of all rescan flags
  std::atomic<int> params_clears{0};
  std::atomic<int> params_flush_requests{0};
  std::atomic<int> state_dirty{0};
};

// The host side of embedded editors: the gui, timer-support and posix-fd-support
// extensions, with what the plug-in registered and asked. [main thread] The plug-in calls
// these from the host's main thread only.
struct EditorLoop {
  // What the host offers; set before creating plug-ins (they look extensions up in init).
  bool offer_gui = true;
  bool offer_timers = true;
  bool offer_fds = true;

  // gui.request_resize: every request, and the answer (by default a granted request; a
  // test can also resize the plug-in from inside, as some hosts do).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> resize_requests;
  std::function<bool(std::uint32_t width, std::uint32_t height)> on_resize_request;
  int resize_hints_changed = 0;
  int closed = 0;

  std::map<clap_id, std::uint32_t> timers;   // registered timer id -> period in ms
  std::map<int, clap_posix_fd_flags_t> fds;  // watched descriptor -> flags
  int timer_registrations = 0;               // every registration so far
  int fd_registrations = 0;
  int bad_unregistrations = 0;  // ids or descriptors that were not registered
  clap_id next_timer = 1;
};

class TestHost {
 public:
  TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  const clap_host_t* clap() const { return &host_; }
  HostCalls& calls() { return calls_; }
  EditorLoop& editor_loop() { return loop_; }

  // One turn of the host's event loop for a plug-in: every registered timer fires, and
  // every watched descriptor that is ready now is reported. [main thread]
  void pump(const clap_plugin_t* plugin);

  // Set by TestPlugin around the calls that give these roles.
  void set_activating(bool on) { activating_.store(on); }
  void set_in_audio_thread(bool on) {
    audio_thread_.store(on ? hash_this_thread() : 0);
    if (audio_thread_hook) audio_thread_hook(on);
  }
  // Called with true right before and false right after every call the plug-in gets on
  // the audio thread (tests count allocations or time in between).
  std::function<void(bool)> audio_thread_hook;
  // Host extensions a test offers beyond the built-in ones (asked first; null for none).
  // Set it before creating plug-ins on this host: they look extensions up in init.
  std::function<const void*(std::string_view id)> extension_hook;

 private:
  static std::size_t hash_this_thread() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }
  static TestHost& self(const clap_host_t* host) { return *static_cast<TestHost*>(host->host_data); }
  static const void* get_extension(const clap_host_t* host, const char* id);

  clap_host_t host_{};
  HostCalls calls_;
  std::thread::id main_thread_;
  std::atomic<std::size_t> audio_thread_{0};
  std::atomic<bool> activating_{false};
  clap_host_latency_t latency_{};
  clap_host_tail_t tail_{};
  clap_host_params_t params_{};
  clap_host_state_t state_{};
  clap_host_thread_check_t thread_check_{};
  EditorLoop loop_;
  clap_host_gui_t gui_{};
  clap_host_timer_support_t timer_support_{};
  clap_host_posix_fd_support_t fd_support_{};
};

// ---- events

// An input event list; events are copied in, the list keeps the order they were added in.
class InputEvents {
 public:
  InputEvents();
  InputEvents(const InputEvents& other);
  InputEvents& operator=(const InputEvents& other);

  void push(const clap_event_header_t& event);  // copies event.size bytes
  void param_value(std::uint32_t time, clap_id id, double value, std::uint16_t space = CLAP_CORE_EVENT_SPACE_ID,
                   void* cookie = nullptr);
  void param_mod(std::uint32_t time, clap_id id, double amount);
  void note(std::uint16_t type, std::uint32_t time, std::int16_t channel, std::int16_t key, double velocity,
            std::int32_t note_id = -1, std::int16_t port = 0, std::uint16_t space = CLAP_CORE_EVENT_SPACE_ID);
  void note_on(std::uint32_t time, std::int16_t channel, std::int16_t key, double velocity = 1.0,
               std::int32_t note_id = -1) {
    note(CLAP_EVENT_NOTE_ON, time, channel, key, velocity, note_id);
  }
  void note_off(std::uint32_t time, std::int16_t channel, std::int16_t key, double velocity = 0.0,
                std::int32_t note_id = -1) {
    note(CLAP_EVENT_NOTE_OFF, time, channel, key, velocity, note_id);
  }
  void midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint16_t port = 0);
  void transport(std::uint32_t time, clap_event_transport_t transport);

  std::size_t size() const { return events_.size(); }
  void clear() { events_.clear(); }
  // The events with time in [begin, end), times made relative to begin (for splitting a
  // list with times over a whole render into blocks).
  InputEvents slice(std::uint32_t begin, std::uint32_t end) const;
  const clap_input_events_t* clap() const { return &list_; }

 private:
  void bind();
  std::vector<std::vector<std::uint64_t>> events_;  // 8-byte aligned copies
  clap_input_events_t list_{};
};

// One event the plug-in sent, in a form tests can compare.
struct OutputEvent {
  std::uint16_t space = 0;
  std::uint16_t type = 0;
  std::uint32_t time = 0;
  clap_id param_id = CLAP_INVALID_ID;  // parameter events
  double value = 0.0;                  // value events
  bool operator==(const OutputEvent&) const = default;
};

class OutputEvents {
 public:
  // try_push fails once `capacity` events are held.
  explicit OutputEvents(std::size_t capacity = std::numeric_limits<std::size_t>::max());
  OutputEvents(const OutputEvents&) = delete;
  OutputEvents& operator=(const OutputEvents&) = delete;

  const clap_output_events_t* clap() const { return &list_; }
  const std::vector<OutputEvent>& events() const { return events_; }
  void clear() { events_.clear(); }

 private:
  std::vector<OutputEvent> events_;
  std::size_t capacity_;
  clap_output_events_t list_{};
};

// ---- streams

// An output stream that takes at most `bytes_per_call` bytes per write.
class OutputStream {
 public:
  explicit OutputStream(std::size_t bytes_per_call = std::numeric_limits<std::size_t>::max());
  const clap_ostream_t* clap() const { return &stream_; }
  const std::string& bytes() const { return bytes_; }
  std::size_t calls() const { return calls_; }

 private:
  std::string bytes_;
  std::size_t per_call_;
  std::size_t calls_ = 0;
  clap_ostream_t stream_{};
};

// An input stream over bytes that gives at most `bytes_per_call` per read, and -1 once
// `fail_at` bytes have been read (never, by default).
class InputStream {
 public:
  explicit InputStream(std::string bytes, std::size_t bytes_per_call = std::numeric_limits<std::size_t>::max(),
                       std::size_t fail_at = std::numeric_limits<std::size_t>::max());
  const clap_istream_t* clap() const { return &stream_; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
  std::size_t per_call_;
  std::size_t fail_at_;
  clap_istream_t stream_{};
};

// ---- plug-in

// Audio of one process call: channels per port, in the order of the audio-ports extension.
struct AudioIO {
  std::vector<Channels> inputs;
  std::vector<Channels> outputs;  // sized and overwritten by process
};

class TestPlugin {
 public:
  // Creates the plug-in with this id (default: the module's first descriptor's) and calls
  // init. Check ok() before use.
  TestPlugin(const PluginModule& module, TestHost& host, const char* plugin_id = nullptr);
  // Stops processing, deactivates and destroys, as a host closing a session does.
  ~TestPlugin();
  TestPlugin(const TestPlugin&) = delete;
  TestPlugin& operator=(const TestPlugin&) = delete;

  bool ok() const { return plugin_ && initialized_; }
  const clap_plugin_t* clap() const { return plugin_; }
  TestHost& host() { return host_; }
  template <class T>
  const T* extension(const char* id) const {
    return static_cast<const T*>(plugin_->get_extension(plugin_, id));
  }
  const clap_plugin_params_t* params() const { return extension<clap_plugin_params_t>(CLAP_EXT_PARAMS); }
  const clap_plugin_state_t* state() const { return extension<clap_plugin_state_t>(CLAP_EXT_STATE); }
  const clap_plugin_latency_t* latency() const { return extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY); }
  const clap_plugin_tail_t* tail() const { return extension<clap_plugin_tail_t>(CLAP_EXT_TAIL); }
  const clap_plugin_audio_ports_t* audio_ports() const {
    return extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
  }
  const clap_plugin_note_ports_t* note_ports() const {
    return extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
  }
  const clap_plugin_gui_t* gui() const { return extension<clap_plugin_gui_t>(CLAP_EXT_GUI); }

  // ---- lifecycle
  bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
  void deactivate();
  bool start_processing();
  void stop_processing();
  void reset();
  bool active() const { return active_; }
  std::uint32_t max_frames() const { return max_frames_; }

  // ---- ports
  std::vector<clap_audio_port_info_t> audio_port_infos(bool is_input) const;
  std::vector<clap_note_port_info_t> note_port_infos(bool is_input) const;
  // Silent input channels for every input port, sized for frames.
  std::vector<Channels> silent_inputs(std::uint32_t frames) const;

  // ---- processing (starts processing first when needed)
  // Out of place by default; in_place hands each main output the main input's memory.
  clap_process_status process(AudioIO& io, std::uint32_t frames, const InputEvents* events = nullptr,
                              OutputEvents* out = nullptr, const clap_event_transport_t* transport = nullptr,
                              bool in_place = false);

  // The same with channel pointers the test wires itself, one list per port (aliasing
  // buffers, leaving ports out, outputs holding garbage). Null out: events are dropped.
  using Ports = std::vector<std::vector<float*>>;
  clap_process_status process_raw(std::uint32_t frames, const Ports& inputs, const Ports& outputs,
                                  const InputEvents* events = nullptr, const clap_output_events_t* out = nullptr,
                                  const clap_event_transport_t* transport = nullptr);

  // ---- parameters
  std::vector<clap_param_info_t> param_infos() const;
  std::optional<clap_param_info_t> param_named(std::string_view name) const;
  std::optional<double> value(clap_id id) const;
  std::map<clap_id, double> values() const;  // every parameter
  std::optional<std::string> value_to_text(clap_id id, double value) const;
  std::optional<double> text_to_value(clap_id id, const std::string& text) const;
  void flush(const InputEvents& in, OutputEvents* out = nullptr);

  // ---- state
  std::optional<std::string> save(std::size_t bytes_per_call = std::numeric_limits<std::size_t>::max()) const;
  bool load(const std::string& bytes, std::size_t bytes_per_call = std::numeric_limits<std::size_t>::max());

 private:
  const PluginModule& module_;
  TestHost& host_;
  const clap_plugin_t* plugin_ = nullptr;
  bool initialized_ = false;
  bool active_ = false;
  bool processing_ = false;
  std::uint32_t max_frames_ = 0;
  InputEvents empty_events_;
  std::int64_t steady_time_ = 0;
};

// The clap_process_t of one call over these port buffers (empty lists as null). Fills a
// struct only, so it may run on the audio thread.
clap_process_t process_data(std::uint32_t frames, std::int64_t steady_time, const clap_event_transport_t* transport,
                            std::vector<clap_audio_buffer_t>& inputs, std::vector<clap_audio_buffer_t>& outputs,
                            const clap_input_events_t* in_events, const clap_output_events_t* out_events);

// ---- rendering

struct Render {
  std::vector<Channels> outputs;              // per output port, the whole render
  std::vector<clap_process_status> statuses;  // per block
};

// Processes the inputs (per input port) in blocks of block_size (the last one may be
// shorter), at least `frames` frames (a plug-in without audio inputs renders that many).
// Event times in `events` count from the start of the render.
Render render(TestPlugin& plugin, const std::vector<Channels>& inputs, std::uint32_t block_size,
              const InputEvents& events = {}, bool in_place = false, std::size_t frames = 0);

// ---- signals and checks

// Deterministic white noise in [-amplitude, amplitude].
Channels noise(std::size_t channels, std::size_t frames, std::uint32_t seed, float amplitude = 0.5f);
// Every sample finite and not subnormal.
bool all_normal(const Channels& channels);
// Bitwise equality of two signals.
bool identical(const Channels& a, const Channels& b);

}  // namespace brimholt::clap::testing

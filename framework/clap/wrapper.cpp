/*
 * Presents one framework plugin instance to a CLAP host. The C callbacks find the wrapper from the
 * plugin pointer and forward to it: init fetches the host's extensions, activate prepares the
 * instance and reports latency, and process turns the host's buffers and events into segments run
 * through block_. Editor edits travel the other way: EditorContext queues them, and the next
 * process or flush sends them out. The active_ flag ties this together, as process refuses to run
 * without it and a latency change asks for a restart only while it is set.
 */
#include "framework/clap/wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "framework/clap/param_info.h"
#include "framework/clap/state_stream.h"
#include "framework/clap/transport.h"
#include "framework/platform/editor_windows.h"
#include "framework/plugin/guarded.h"
#include "framework/plugin/log.h"
#include "framework/plugin/task_executor.h"

namespace brimholt::clap {

// [SECTION] GUI context: the editor's edits become host output events.

class ClapPlugin::EditorContext final : public plugin::InstanceGuiContext {
 public:
  // The owner is kept by reference, so the context may be used only while the wrapper lives.
  explicit EditorContext(ClapPlugin& owner) : InstanceGuiContext(owner.instance_), owner_(owner) {}

 protected:
  void on_begin_edit(std::size_t index) override {
    owner_.queue_gui_edit({GuiEdit::Kind::Begin, static_cast<std::uint32_t>(index), 0.0f});
  }
  void on_edit(std::size_t index, float) override {
    // The value is read back from the parameter instead of taken from the argument, so the host
    // gets what the parameter now holds, in plain units.
    const float plain = owner_.instance_.params().entry(index).param->plain_value();
    owner_.queue_gui_edit({GuiEdit::Kind::Value, static_cast<std::uint32_t>(index), plain});
  }
  void on_end_edit(std::size_t index) override {
    owner_.queue_gui_edit({GuiEdit::Kind::End, static_cast<std::uint32_t>(index), 0.0f});
  }
  void on_state_changed() override { owner_.gui_state_changed(); }

 public:
  // gui_ is null while the constructor is still building it and once the destructor has begun to
  // remove it, and the context exists at both times.
  bool request_resize() override { return owner_.gui_ && owner_.gui_->request_resize(); }

 private:
  ClapPlugin& owner_;
};

// [SECTION] C entry points. Each one forwards to the wrapper; main-thread calls that can
// allocate catch everything, since nothing may unwind into the host.

namespace {

ClapPlugin& self(const clap_plugin_t* plugin) { return ClapPlugin::from(plugin); }

}  // namespace

// The tables are static and shared by all instances, so each callback finds its wrapper through
// the plugin pointer. Out-pointers are checked here because the methods take references.
const clap_plugin_audio_ports_t ClapPlugin::kAudioPorts = {
    [](const clap_plugin_t* p, bool is_input) { return self(p).audio_port_count(is_input); },
    [](const clap_plugin_t* p, std::uint32_t index, bool is_input, clap_audio_port_info_t* info) {
      return info != nullptr && self(p).audio_port_info(index, is_input, *info);
    },
};

const clap_plugin_note_ports_t ClapPlugin::kNotePorts = {
    [](const clap_plugin_t* p, bool is_input) { return self(p).note_port_count(is_input); },
    [](const clap_plugin_t* p, std::uint32_t index, bool is_input, clap_note_port_info_t* info) {
      return info != nullptr && self(p).note_port_info(index, is_input, *info);
    },
};

const clap_plugin_params_t ClapPlugin::kParams = {
    [](const clap_plugin_t* p) { return static_cast<std::uint32_t>(self(p).instance_.params().size()); },
    [](const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info) {
      return info != nullptr && self(p).param_info(index, *info);
    },
    [](const clap_plugin_t* p, clap_id id, double* value) {
      return value != nullptr && self(p).param_value(id, *value);
    },
    [](const clap_plugin_t* p, clap_id id, double value, char* out, std::uint32_t capacity) {
      return plugin::guarded("CLAP", "value_to_text", false,
                             [&] { return self(p).param_value_to_text(id, value, out, capacity); });
    },
    [](const clap_plugin_t* p, clap_id id, const char* text, double* value) {
      return plugin::guarded("CLAP", "text_to_value", false,
                             [&] { return value != nullptr && self(p).param_text_to_value(id, text, *value); });
    },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
      // Not wrapped in guarded like its neighbours: params_flush is noexcept and handles null
      // lists itself.
      self(p).params_flush(in, out);
    },
};

const clap_plugin_state_t ClapPlugin::kState = {
    [](const clap_plugin_t* p, const clap_ostream_t* stream) {
      return plugin::guarded("CLAP", "state save", false,
                             [&] { return stream != nullptr && self(p).state_save(*stream); });
    },
    [](const clap_plugin_t* p, const clap_istream_t* stream) {
      return plugin::guarded("CLAP", "state load", false,
                             [&] { return stream != nullptr && self(p).state_load(*stream); });
    },
};

const clap_plugin_latency_t ClapPlugin::kLatency = {
    [](const clap_plugin_t* p) { return self(p).instance_.latency_samples(); },
};

const clap_plugin_tail_t ClapPlugin::kTail = {
    [](const clap_plugin_t* p) { return self(p).tail_samples(); },
};

// [SECTION] Construction and lifecycle [main thread]

ClapPlugin::ClapPlugin(const plugin::PluginDescription& description, const clap_plugin_descriptor_t* descriptor,
                       const clap_host_t* host)
    : host_(host),
      description_(description),
      instance_(description),
      layout_(description.audio_layouts.front()),
      takes_notes_(description.midi_input || description.is_instrument()),
      changes_(kMaxParamChanges),
      notes_(kMaxNotes),
      aux_ports_(std::min<std::size_t>(layout_.aux_input_channels.size(), plugin::PluginInstance::kMaxAuxInputs)),
      block_(aux_ports_) {
  // The descriptor is kept by pointer and must outlive the plugin. The event stores were sized in
  // the initializer list, so process never has to grow them. Only the description's first audio
  // layout is used, so it must list at least one.
  clap_.desc = descriptor;
  clap_.plugin_data = this;
  clap_.init = [](const clap_plugin_t* p) {
    return plugin::guarded("CLAP", "init", false, [&] { return self(p).init(); });
  };
  // The C struct is a member of the wrapper, so the host's pointer is dead after this call.
  clap_.destroy = [](const clap_plugin_t* p) { delete &self(p); };
  clap_.activate = [](const clap_plugin_t* p, double rate, std::uint32_t min_frames, std::uint32_t max_frames) {
    return plugin::guarded("CLAP", "activate", false, [&] { return self(p).activate(rate, min_frames, max_frames); });
  };
  clap_.deactivate = [](const clap_plugin_t* p) { self(p).deactivate(); };
  clap_.start_processing = [](const clap_plugin_t* p) { return self(p).start_processing(); };
  clap_.stop_processing = [](const clap_plugin_t* p) { self(p).stop_processing(); };
  clap_.reset = [](const clap_plugin_t* p) { self(p).reset(); };
  clap_.process = [](const clap_plugin_t* p, const clap_process_t* process) {
    return process ? self(p).process(*process) : CLAP_PROCESS_ERROR;
  };
  clap_.get_extension = [](const clap_plugin_t* p, const char* id) { return self(p).get_extension(id); };
  // The wrapper does no deferred work here, but the host may call the pointer, so it cannot stay
  // null.
  clap_.on_main_thread = [](const clap_plugin_t*) {};
  // The context must come before the GUI extension, which receives it. The editor factory is only
  // stored at this point; the plugin is not asked for an editor yet.
  gui_context_ = std::make_shared<EditorContext>(*this);
  gui_ = std::make_unique<GuiExtension>(host_, gui_context_,
                                        [this] { return instance_.plugin().editor(plugin::TaskExecutor::shared()); });
}

std::shared_ptr<plugin::GuiContext> ClapPlugin::gui_context() const { return gui_context_; }

ClapPlugin::~ClapPlugin() {
  gui_.reset();  // an editor the host left open goes first: it draws from the instance
  // Covers a host that destroys the plugin without deactivating it first.
  if (active_.load()) deactivate();
  // The listener captures this. The instance is a member and outlives this body, so a late latency
  // report must not reach a wrapper that is already being torn down.
  instance_.set_latency_listener({});
}

bool ClapPlugin::init() {
  // A missing host, a missing get_extension or an unsupported extension all give null. Every host
  // table can therefore be null, and each use checks both the table and the function it needs.
  auto ext = [this](const char* id) -> const void* {
    return host_ && host_->get_extension ? host_->get_extension(host_, id) : nullptr;
  };
  host_latency_ = static_cast<const clap_host_latency_t*>(ext(CLAP_EXT_LATENCY));
  host_tail_ = static_cast<const clap_host_tail_t*>(ext(CLAP_EXT_TAIL));
  host_params_ = static_cast<const clap_host_params_t*>(ext(CLAP_EXT_PARAMS));
  host_state_ = static_cast<const clap_host_state_t*>(ext(CLAP_EXT_STATE));
  host_thread_check_ = static_cast<const clap_host_thread_check_t*>(ext(CLAP_EXT_THREAD_CHECK));
  // A table without its function counts as no table, so on_main_thread can call it after a single
  // check.
  if (host_thread_check_ && !host_thread_check_->is_main_thread) host_thread_check_ = nullptr;
  // Fallback for hosts without the thread-check extension: the thread that calls init is taken to
  // be the main thread.
  main_thread_ = std::this_thread::get_id();
  gui_->init();
  // Pairs with the acquire in get_extension: a thread that sees true also sees main_thread_ and
  // the prepared GUI extension.
  initialized_.store(true, std::memory_order_release);
  instance_.set_latency_listener([this](std::uint32_t) { on_latency_changed(); });
  return true;
}

bool ClapPlugin::activate(double sample_rate, std::uint32_t /*min_frames*/, std::uint32_t max_frames) {
  // A second activate without a deactivate in between is refused and leaves the running setup
  // alone.
  if (active_.load()) return false;
  if (!std::isfinite(sample_rate) || !(sample_rate > 0.0) || max_frames == 0) {
    plugin::log_error("{}: refusing to activate at {} Hz with blocks of up to {} frames", description_.name,
                      sample_rate, max_frames);
    return false;
  }
  sample_rate_ = static_cast<float>(sample_rate);
  // The host may announce longer blocks than the product accepts. Only the product's limit is
  // stored, and run_segment passes it on so that longer segments are cut up.
  max_block_ = std::min(max_frames, plugin::kMaxBlockFrames);
  if (!instance_.initialize(layout_, {sample_rate_, max_block_})) {
    plugin::log_error("{}: cannot run at {} Hz with blocks of up to {} frames", description_.name, sample_rate,
                      max_frames);
    return false;
  }
  // Reset follows initialize, so the product starts clean with its new rate. Notes still listed
  // from an earlier run are forgotten with it.
  instance_.reset();
  note_input_.clear();
  status_ = plugin::ProcessStatus::normal();
  tail_.store(0, std::memory_order_relaxed);
  // The host may only hear of a new latency while we are being activated.
  const std::uint32_t latency = instance_.latency_samples();
  // With 0 reported so far and 128 now, the host is told once; activating again at 128 tells it
  // nothing.
  if (latency != reported_latency_) {
    reported_latency_ = latency;
    if (host_latency_ && host_latency_->changed) host_latency_->changed(host_);
  }
  // Set last. A latency change during initialize then finds the wrapper inactive and asks for no
  // restart, and process sees the finished setup through its acquire.
  active_.store(true, std::memory_order_release);
  return true;
}

// Only the flags change. The instance keeps its setup until the next activate initializes it
// again.
void ClapPlugin::deactivate() {
  processing_.store(false, std::memory_order_release);
  active_.store(false, std::memory_order_release);
}

bool ClapPlugin::start_processing() {
  if (!active_.load(std::memory_order_acquire)) return false;
  processing_.store(true, std::memory_order_release);
  return true;
}

void ClapPlugin::stop_processing() { processing_.store(false, std::memory_order_release); }

void ClapPlugin::reset() noexcept {
  // A failed try means a state restore holds the instance; it resets the product itself.
  instance_.try_reset();
  // Cleared even when the try failed, so a later wildcard note off cannot end notes from before
  // the reset.
  note_input_.clear();
}

void ClapPlugin::on_latency_changed() {
  // While active the host must restart us to pick the new latency up (it hears of it in
  // the next activate). request_restart may be called from any thread.
  if (active_.load(std::memory_order_acquire) && host_ && host_->request_restart) host_->request_restart(host_);
}

// The host's own answer wins when it offers one; the remembered thread is only the fallback.
bool ClapPlugin::on_main_thread() const {
  if (host_thread_check_) return host_thread_check_->is_main_thread(host_);
  return std::this_thread::get_id() == main_thread_;
}

const void* ClapPlugin::get_extension(const char* id) {
  if (!id) return nullptr;
  // The view makes the comparisons below compare text. The host passes its own string, so
  // comparing pointers would not match.
  const std::string_view name(id);
  if (name == CLAP_EXT_AUDIO_PORTS) return &kAudioPorts;
  // A product that takes no notes hides the extension altogether instead of showing zero ports.
  if (name == CLAP_EXT_NOTE_PORTS) return takes_notes_ ? &kNotePorts : nullptr;
  if (name == CLAP_EXT_PARAMS) return &kParams;
  if (name == CLAP_EXT_STATE) return &kState;
  if (name == CLAP_EXT_LATENCY) return &kLatency;
  if (name == CLAP_EXT_TAIL) return &kTail;
  if (name == CLAP_EXT_GUI) {
    // The editor is made on the main thread the first time a host asks; other threads see
    // what that found.
    if (!initialized_.load(std::memory_order_acquire) || !platform::embedded_editors_available()) return nullptr;
    const bool has_editor = on_main_thread() ? gui_->available() : gui_->known_available();
    return has_editor ? &GuiExtension::kGui : nullptr;
  }
  // The editor's pumps: harmless without an editor (no timer or descriptor is registered).
  if (name == CLAP_EXT_TIMER_SUPPORT) return &GuiExtension::kTimerSupport;
  if (name == CLAP_EXT_POSIX_FD_SUPPORT) return &GuiExtension::kFdSupport;
  return nullptr;
}

// [SECTION] Audio and note ports [main thread]

std::uint32_t ClapPlugin::audio_port_count(bool is_input) const {
  // A main input with one aux gives 2; an instrument with one aux gives 1.
  if (is_input) return (layout_.main_input_channels > 0 ? 1u : 0u) + static_cast<std::uint32_t>(aux_ports_);
  return layout_.main_output_channels > 0 ? 1u : 0u;
}

bool ClapPlugin::audio_port_info(std::uint32_t index, bool is_input, clap_audio_port_info_t& info) const {
  // Everything below relies on this check: it keeps the aux index computed further down inside the
  // layout's list.
  if (index >= audio_port_count(is_input)) return false;
  // Clearing first leaves the flags of aux ports at 0, which means not main.
  std::memset(&info, 0, sizeof info);
  const bool has_main_in = layout_.main_input_channels > 0;
  const bool has_main_out = layout_.main_output_channels > 0;
  std::string name;
  if (!is_input) {
    info.id = 0;
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = layout_.main_output_channels;
    // The pair is the id of the main input, which is 0. It tells the host it may pass the same
    // buffer for both.
    info.in_place_pair = has_main_in ? 0 : CLAP_INVALID_ID;
    name = layout_.main_output_name;
  } else if (has_main_in && index == 0) {
    info.id = 0;
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = layout_.main_input_channels;
    info.in_place_pair = has_main_out ? 0 : CLAP_INVALID_ID;
    name = layout_.main_input_name;
  } else {
    // With a main input, index 2 is aux 1 and gets id 2. Without one, index 0 is aux 0 and gets id
    // 1. Aux ids are thus the same in both cases, and 0 stays reserved for the main input.
    const std::uint32_t aux = index - (has_main_in ? 1u : 0u);
    info.id = 1 + aux;
    info.channel_count = layout_.aux_input_channels[aux];
    info.in_place_pair = CLAP_INVALID_ID;
    // The name list may be shorter than the list of ports. A missing name and an empty one both
    // fall through to the default.
    if (aux < layout_.aux_input_names.size()) name = layout_.aux_input_names[aux];
    if (name.empty()) name = aux_ports_ == 1 ? "Aux Input" : "Aux Input " + std::to_string(aux + 1);
  }
  // Only one and two channels have a standard type here; any other count is left untyped.
  info.port_type = info.channel_count == 1 ? CLAP_PORT_MONO : info.channel_count == 2 ? CLAP_PORT_STEREO : nullptr;
  copy_text(name, info.name, sizeof info.name);
  return true;
}

// Notes only come in; no output note port is ever offered.
std::uint32_t ClapPlugin::note_port_count(bool is_input) const { return is_input && takes_notes_ ? 1u : 0u; }

bool ClapPlugin::note_port_info(std::uint32_t index, bool is_input, clap_note_port_info_t& info) const {
  if (index >= note_port_count(is_input)) return false;
  std::memset(&info, 0, sizeof info);
  info.id = 0;
  // These two dialects match what process passes to the note translator: CLAP note events and
  // plain MIDI.
  info.supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
  info.preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
  copy_text("Note Input", info.name, sizeof info.name);
  return true;
}

// [SECTION] Parameters

const plugin::Param* ClapPlugin::param_by_host_id(clap_id id) const {
  // Host ids are separate from positions in the map, so each one is looked up. An unknown id gives
  // null and the callers report false.
  const auto index = instance_.params().index_of_host_id(id);
  return index ? instance_.params().entry(*index).param : nullptr;
}

bool ClapPlugin::param_info(std::uint32_t index, clap_param_info_t& info) const {
  const plugin::ParamMap& map = instance_.params();
  if (index >= map.size()) return false;
  fill_param_info(map.entry(index), map.host_id(index), info);
  return true;
}

bool ClapPlugin::param_value(clap_id id, double& value) const {
  const plugin::Param* p = param_by_host_id(id);
  if (!p) return false;
  value = static_cast<double>(p->plain_value());
  return true;
}

bool ClapPlugin::param_value_to_text(clap_id id, double value, char* out, std::uint32_t capacity) const {
  const plugin::Param* p = param_by_host_id(id);
  // A zero capacity leaves no room even for the terminator, and a non-finite value has no sensible
  // text.
  if (!p || !out || capacity == 0 || !std::isfinite(value)) return false;
  copy_text(p->plain_value_to_string(static_cast<float>(value), true), out, capacity);
  return true;
}

bool ClapPlugin::param_text_to_value(clap_id id, const char* text, double& value) const {
  const plugin::Param* p = param_by_host_id(id);
  if (!p || !text) return false;
  const auto plain = p->string_to_plain_value(text);
  // Text that cannot be parsed gives false and leaves the host's value untouched.
  if (!plain) return false;
  value = static_cast<double>(*plain);
  return true;
}

// Applies parameter events at once and in list order, ignoring their times, so with two events for
// one parameter the later one wins. It then sends the waiting editor edits, which is how they
// leave while the host is not processing.
void ClapPlugin::params_flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
  if (in && in->size && in->get) {
    plugin::ParamMap& map = instance_.params();
    const std::uint32_t n = in->size(in);
    for (std::uint32_t i = 0; i < n; ++i) {
      const clap_event_header_t* h = in->get(in, i);
      // The size is checked before the cast below, so a short event is never read past its end.
      // Notes and other event types are skipped.
      if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE ||
          h->size < sizeof(clap_event_param_value_t))
        continue;
      const auto& e = reinterpret_cast<const clap_event_param_value_t&>(*h);
      if (const auto index = map.index_of_host_id(e.param_id)) {
        map.entry(*index).param->set_plain_value(static_cast<float>(e.value));
      }
    }
  }
  emit_gui_edits(out);
}

void ClapPlugin::queue_gui_edit(const GuiEdit& edit) {
  // When the queue is full, this edit is not reported to the host.
  if (!gui_edits_.push(edit)) {
    // The exchange returns the old flag, so only the first overflow is logged and not every edit
    // that follows.
    if (!gui_overflow_logged_.exchange(true)) {
      plugin::log_warn("{}: the host has not collected editor changes for a while; dropping some", description_.name);
    }
    return;
  }
  // Ask for a flush so the host hears of the edit even while it is not processing.
  if (host_params_ && host_params_->request_flush) host_params_->request_flush(host_);
}

void ClapPlugin::gui_state_changed() {
  // Replacing the whole state makes no edit per parameter, so the host is asked to read all values
  // again.
  if (host_params_ && host_params_->rescan) host_params_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
  if (host_state_ && host_state_->mark_dirty) host_state_->mark_dirty(host_);
}

void ClapPlugin::emit_gui_edits(const clap_output_events_t* out) noexcept {
  if (!out || !out->try_push) return;
  const plugin::ParamMap& map = instance_.params();
  // An edit is looked at first and popped only after the host took it. With seven queued and room
  // for three, the fourth is refused, stays in front and opens the next call.
  while (const GuiEdit* edit = gui_edits_.front()) {
    bool pushed = true;
    // An index outside the map sends nothing, but pushed stays true, so the edit is popped and
    // does not block those behind it.
    if (edit->index < map.size()) {
      const clap_id id = map.host_id(edit->index);
      if (edit->kind == GuiEdit::Kind::Value) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.cookie = nullptr;
        // The -1 in these four fields is CLAP's wildcard: the value is for the parameter as a
        // whole and not for one note, port, channel or key.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = static_cast<double>(edit->plain);
        pushed = out->try_push(out, &e.header);
      } else {
        clap_event_param_gesture_t e{};
        const std::uint16_t type =
            edit->kind == GuiEdit::Kind::Begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        e.param_id = id;
        pushed = out->try_push(out, &e.header);
      }
    }
    if (!pushed) break;  // the host's list is full: the rest goes out next time
    gui_edits_.pop();
  }
}

// [SECTION] State [main thread]

bool ClapPlugin::state_save(const clap_ostream_t& stream) const {
  if (!write_all(stream, instance_.save_state())) {
    plugin::log_error("{}: the host's stream did not take the whole state", description_.name);
    return false;
  }
  return true;
}

bool ClapPlugin::state_load(const clap_istream_t& stream) {
  std::string why;
  // The whole stream is read before the instance is touched, so a failed read leaves the current
  // state as it was.
  const auto bytes = read_all(stream, &why);
  if (!bytes) {
    plugin::log_error("{}: refusing a stored state: {}", description_.name, why);
    return false;
  }
  return instance_.load_state(*bytes);
}

// [SECTION] Process [audio thread]

clap_process_status ClapPlugin::process(const clap_process_t& p) noexcept {
  if (!active_.load(std::memory_order_acquire)) return CLAP_PROCESS_ERROR;
  const std::uint32_t n = p.frames_count;
  constexpr std::uint32_t kMaxCh = plugin::PluginInstance::kMaxChannels;

  // Main output: the product processes in place there.
  out_channels_ = 0;
  if (layout_.main_output_channels > 0 && p.audio_outputs_count > 0 && p.audio_outputs) {
    const clap_audio_buffer_t& out = p.audio_outputs[0];
    // The smallest of what the host gives, what the layout has and what the pointer array can
    // hold. A host with six channels on a stereo layout gives 2.
    if (out.data32) out_channels_ = std::min({out.channel_count, layout_.main_output_channels, kMaxCh});
    for (std::uint32_t c = 0; c < out_channels_; ++c) {
      out_ptrs_[c] = out.data32[c];
      // A missing output channel is an error only when there are frames to write.
      if (!out_ptrs_[c] && n > 0) return CLAP_PROCESS_ERROR;
    }
  }
  // Main input.
  std::uint32_t port = 0;
  in_channels_ = 0;
  if (layout_.main_input_channels > 0) {
    if (p.audio_inputs_count > 0 && p.audio_inputs && p.audio_inputs[0].data32) {
      const clap_audio_buffer_t& in = p.audio_inputs[0];
      in_channels_ = std::min({in.channel_count, layout_.main_input_channels, kMaxCh});
      for (std::uint32_t c = 0; c < in_channels_; ++c) in_ptrs_[c] = in.data32[c];
    }
    // The main input keeps its place even when the host sent no data for it, so aux 0 is still
    // looked up at port 1.
    port = 1;
  }
  // Must come before any segment runs: the product works in place on the output buffers, so they
  // have to hold the input by then. Host buffers may overlap, even with left and right swapped,
  // and with no input the output must start silent.
  plugin::route_main_input(in_ptrs_, in_channels_, out_ptrs_, out_channels_, n);
  block_.bind_main(out_ptrs_, out_channels_);
  // Aux inputs, in port order after the main input; a channel list ends at its first null.
  for (std::size_t i = 0; i < aux_ports_; ++i, ++port) {
    const float* const* data = nullptr;
    std::uint32_t channels = 0;
    if (port < p.audio_inputs_count && p.audio_inputs && p.audio_inputs[port].data32) {
      data = p.audio_inputs[port].data32;
      const std::uint32_t given = std::min({p.audio_inputs[port].channel_count, layout_.aux_input_channels[i], kMaxCh});
      while (channels < given && data[channels]) ++channels;
    }
    // Bound even when the host gave nothing. Null with zero channels replaces the last block's
    // pointers, so the product sees no aux channels.
    block_.bind_aux(i, data, channels, channels, n);
  }
  block_.set_aux_count(aux_ports_);

  // Events: parameter values and notes are collected per segment with offsets relative to
  // it; a transport event starts a new segment; so does a full event store. A segment longer
  // than the product's largest block runs in pieces (HostBlock).
  status_ = plugin::ProcessStatus::normal();
  change_count_ = 0;
  note_count_ = 0;
  // base is the transport as it stood at base_time. Each run derives its own from it.
  plugin::Transport base = transport_from_clap(p.transport, sample_rate_);
  std::uint32_t base_time = 0;
  std::uint32_t seg_start = 0;
  bool ran = false;
  auto run_chunk = [&](std::uint32_t length, bool take_all) {
    // The transport moves on by the samples since it was read: with a transport event at 100, a
    // run that starts at 300 gets it advanced by 200.
    run_segment(seg_start, length, base.advanced(seg_start - base_time), take_all);
    seg_start += length;
    ran = true;
  };

  const clap_input_events_t* in = p.in_events;
  const std::uint32_t count = in && in->size && in->get ? in->size(in) : 0;
  std::uint32_t last_time = 0;
  const plugin::ParamMap& map = instance_.params();
  for (std::uint32_t i = 0; i < count; ++i) {
    const clap_event_header_t* h = in->get(in, i);
    if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
    // Hosts send events in time order; clamp anything else into order and into the block.
    const std::uint32_t t = std::min(std::max(h->time, last_time), n);
    last_time = t;
    switch (h->type) {
      case CLAP_EVENT_PARAM_VALUE: {
        if (h->size < sizeof(clap_event_param_value_t)) break;
        const auto& e = reinterpret_cast<const clap_event_param_value_t&>(*h);
        const auto index = map.index_of_host_id(e.param_id);
        if (!index) break;
        // The store is full, so everything before t runs now. take_all matters: changes stored at
        // t itself would otherwise stay behind and might fill the store completely, even with a
        // run of zero length.
        if (change_count_ == changes_.size()) run_chunk(t - seg_start, true);
        // The offset is taken after a possible run, which has moved seg_start to t; it is then 0.
        changes_[change_count_++] = {t - seg_start, static_cast<std::uint32_t>(*index), static_cast<float>(e.value),
                                     true};
        break;
      }
      case CLAP_EVENT_NOTE_ON:
      case CLAP_EVENT_NOTE_OFF:
      case CLAP_EVENT_NOTE_CHOKE:
      case CLAP_EVENT_MIDI: {
        if (!takes_notes_) break;
        // False means the event did not fit. One event can need several entries, as a wildcard
        // note off ends every note it matches.
        if (!note_input_.translate(*h, t - seg_start, notes_, note_count_)) {
          run_chunk(t - seg_start, true);
          note_input_.translate(*h, 0, notes_, note_count_);  // always fits an empty store
        }
        break;
      }
      case CLAP_EVENT_TRANSPORT: {
        if (h->size < sizeof(clap_event_transport_t)) break;
        // Without take_all, events at exactly t stay for the next run and see the new transport.
        // If t is already the segment's start, nothing runs and only the transport is replaced.
        if (t > seg_start) run_chunk(t - seg_start, false);
        base = transport_from_clap(reinterpret_cast<const clap_event_transport_t*>(h), sample_rate_);
        base_time = t;
        break;
      }
      default: break;  // modulation, expressions and the rest are not used
    }
  }
  // Runs what is left. A block with no frames still runs once, so its events reach the product.
  // Events at the very end, after a transport change there, also get a last run of zero length.
  if (n > seg_start || !ran || change_count_ > 0 || note_count_ > 0) run_chunk(n - seg_start, true);

  // Sent after the audio, so edits queued while the product was running can still leave with this
  // block.
  emit_gui_edits(p.out_events);

  std::uint32_t tail = 0;
  clap_process_status result = CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
  switch (status_.kind) {
    case plugin::ProcessStatus::Kind::Normal: break;
    case plugin::ProcessStatus::Kind::Tail:
      tail = status_.tail_samples;
      result = CLAP_PROCESS_TAIL;
      break;
    case plugin::ProcessStatus::Kind::KeepAlive:
      // Stands for an endless tail, which is how CLAP reads values from INT32_MAX up.
      tail = INT32_MAX;
      result = CLAP_PROCESS_CONTINUE;
      break;
  }
  // The new tail is stored before the host is told, so a host that asks for it from inside the
  // callback gets the new value. An unchanged tail is not announced.
  if (tail_.exchange(tail, std::memory_order_relaxed) != tail && host_tail_ && host_tail_->changed) {
    host_tail_->changed(host_);
  }
  return result;
}

// Runs the product over one stretch of the host block, merges its status into status_ and leaves
// only the events of later segments in the stores.
void ClapPlugin::run_segment(std::uint32_t start, std::uint32_t length, const plugin::Transport& transport,
                             bool take_all) noexcept {
  // Events: those before the segment's end; with take_all, also those at or after it.
  std::size_t changes = change_count_;
  std::size_t notes = note_count_;
  if (!take_all) {
    // Counting up to the first event outside the segment is enough, because process stored the
    // events in rising time order.
    changes = 0;
    while (changes < change_count_ && changes_[changes].offset < length) ++changes;
    notes = 0;
    while (notes < note_count_ && notes_[notes].timing < length) ++notes;
  }
  const plugin::ProcessStatus s = block_.run(instance_, start, length, max_block_, transport,
                                             std::span<plugin::ParamChange>(changes_.data(), changes),
                                             std::span<plugin::NoteEvent>(notes_.data(), notes));
  // The block's status is the most demanding one of its segments.
  if (s.kind > status_.kind) status_.kind = s.kind;
  // The longest tail of all segments is kept: 4800 and then 200 gives 4800.
  status_.tail_samples = std::max(status_.tail_samples, s.tail_samples);

  // Events that belong to the next segment move to the front, rebased.
  std::size_t kept = 0;
  // After a run of 300, a change at 310 moves to the front with offset 10. Copying forward in
  // place works because kept never passes i. With take_all nothing is left over and the count
  // drops to zero.
  for (std::size_t i = changes; i < change_count_; ++i, ++kept) {
    changes_[kept] = changes_[i];
    changes_[kept].offset -= length;
  }
  change_count_ = kept;
  kept = 0;
  for (std::size_t i = notes; i < note_count_; ++i, ++kept) {
    notes_[kept] = notes_[i];
    notes_[kept].timing -= length;
  }
  note_count_ = kept;
}

}  // namespace brimholt::clap

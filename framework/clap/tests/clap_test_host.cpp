/*
 * Drives a CLAP plug-in from test code by playing the host's side of the C interface. A module
 * supplies the plug-in factory, TestHost supplies the tables the plug-in calls back into, and
 * TestPlugin ties one instance to both by reference, so module and host must outlive it. The C
 * callbacks find their C++ object again through host_data or ctx, which binds those objects to
 * their address. render cuts signals and events into blocks for process, which sizes the buffers
 * and hands pointers to process_raw, where the plug-in is called in the audio-thread role. Process
 * calls start processing when needed but do not activate, so activate comes first.
 */
#include "framework/clap/tests/clap_test_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "framework/platform/dynamic_library.h"
#include "framework/platform/wait.h"

namespace brimholt::clap::testing {

// [SECTION] module

std::unique_ptr<PluginModule> PluginModule::open(const std::string& path, std::string* error) {
  // Accepts a null error pointer, so a caller may ignore the reason, and returns null so that each
  // failing step can report and leave in one statement.
  auto fail = [error](std::string why) -> std::unique_ptr<PluginModule> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  std::string why;
  void* handle = platform::open_library(path, &why);
  if (!handle) return fail("dlopen failed: " + why);
  const auto* entry = static_cast<const clap_plugin_entry_t*>(platform::library_symbol(handle, "clap_entry"));
  // No module owns the handle yet, so every failure from here on has to close the library by hand.
  if (!entry) {
    platform::close_library(handle);
    return fail("no clap_entry symbol in " + path);
  }
  // The version is checked before any function pointer in the entry is used, because the struct's
  // layout is only agreed between compatible versions.
  if (!clap_version_is_compatible(entry->clap_version)) {
    platform::close_library(handle);
    return fail("incompatible CLAP version in " + path);
  }
  // A failed init is not paired with deinit: no module exists yet, so the destructor that would
  // call it does not run.
  if (!entry->init || !entry->init(path.c_str())) {
    platform::close_library(handle);
    return fail("clap_entry.init failed for " + path);
  }
  // The constructor is private, which std::make_unique cannot reach, hence the plain new.
  std::unique_ptr<PluginModule> module(new PluginModule);
  module->handle_ = handle;
  module->entry_ = entry;
  module->path_ = path;
  return module;
}

// handle_ stays null for a linked module, so the destructor runs deinit but has no library to
// close. The entry is kept by address and must outlive the module.
std::unique_ptr<PluginModule> PluginModule::linked(const clap_plugin_entry_t& entry, const std::string& path) {
  if (!entry.init(path.c_str())) return nullptr;
  std::unique_ptr<PluginModule> module(new PluginModule);
  module->entry_ = &entry;
  module->path_ = path;
  return module;
}

PluginModule::~PluginModule() {
  // deinit has to run before the library is closed, since its code lives in that library.
  if (entry_ && entry_->deinit) entry_->deinit();
  if (handle_) platform::close_library(handle_);
}

const clap_plugin_factory_t* PluginModule::factory() const {
  return static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

const clap_plugin_descriptor_t* PluginModule::descriptor(std::uint32_t index) const {
  const clap_plugin_factory_t* f = factory();
  // The index is passed on unchecked; what happens past the last plug-in is up to the module's
  // factory.
  return f ? f->get_plugin_descriptor(f, index) : nullptr;
}

// [SECTION] host

TestHost::TestHost() : main_thread_(std::this_thread::get_id()) {
  host_.clap_version = CLAP_VERSION_INIT;
  // Callbacks that need the TestHost get it back from this pointer through self(). A copied table
  // would still lead to the first object, which is why copying is deleted.
  host_.host_data = this;
  host_.name = "Brimholt test host";
  host_.vendor = "Brimholt";
  host_.url = "https://brimholt.audio";
  host_.version = "0.6.1";
  host_.get_extension = &TestHost::get_extension;
  // Requests are only counted. Nothing restarts, processes or calls back in response, so a test
  // that expects a reaction has to make it happen itself. The lambdas capture nothing, because
  // only then do they convert to C function pointers.
  host_.request_restart = [](const clap_host_t* h) { self(h).calls_.restart_requests++; };
  host_.request_process = [](const clap_host_t* h) { self(h).calls_.process_requests++; };
  host_.request_callback = [](const clap_host_t* h) { self(h).calls_.callback_requests++; };

  latency_.changed = [](const clap_host_t* h) {
    TestHost& host = self(h);
    host.calls_.latency_changed++;
    // A latency change is legal only inside activate and on the main thread. One sent during
    // process raises both counters, one sent during TestPlugin::activate only the first.
    if (!host.activating_.load() || std::this_thread::get_id() != host.main_thread_) {
      host.calls_.latency_changed_outside_activate++;
    }
  };
  tail_.changed = [](const clap_host_t* h) { self(h).calls_.tail_changed++; };
  params_.rescan = [](const clap_host_t* h, clap_param_rescan_flags flags) {
    self(h).calls_.params_rescans++;
    // Flags accumulate over calls: a rescan with 1 followed by one with 4 leaves 5.
    self(h).calls_.params_rescan_flags.fetch_or(flags);
  };
  params_.clear = [](const clap_host_t* h, clap_id, clap_param_clear_flags) { self(h).calls_.params_clears++; };
  params_.request_flush = [](const clap_host_t* h) { self(h).calls_.params_flush_requests++; };
  state_.mark_dirty = [](const clap_host_t* h) { self(h).calls_.state_dirty++; };
  thread_check_.is_main_thread = [](const clap_host_t* h) {
    // The audio role is usually played by the main thread itself, so the thread id alone is not
    // enough. While any thread holds the role, the main thread is no longer reported as main.
    return std::this_thread::get_id() == self(h).main_thread_ && self(h).audio_thread_.load() == 0;
  };
  thread_check_.is_audio_thread = [](const clap_host_t* h) {
    // audio_thread_ holds the hash of the thread that took the role, or 0 when no call is running,
    // so a plug-in's own worker threads are not taken for the audio thread.
    return self(h).audio_thread_.load() == hash_this_thread();
  };

  gui_.resize_hints_changed = [](const clap_host_t* h) { ++self(h).loop_.resize_hints_changed; };
  gui_.request_resize = [](const clap_host_t* h, std::uint32_t width, std::uint32_t height) {
    EditorLoop& loop = self(h).loop_;
    // Recorded before the hook answers, so refused requests are listed too.
    loop.resize_requests.emplace_back(width, height);
    return loop.on_resize_request ? loop.on_resize_request(width, height) : true;
  };
  gui_.request_show = [](const clap_host_t*) { return false; };
  gui_.request_hide = [](const clap_host_t*) { return false; };
  gui_.closed = [](const clap_host_t* h, bool) { ++self(h).loop_.closed; };
  timer_support_.register_timer = [](const clap_host_t* h, std::uint32_t period_ms, clap_id* id) {
    EditorLoop& loop = self(h).loop_;
    // Refused before the counter moves, so a failed call uses up no id and leaves no timer behind.
    if (!id) return false;
    *id = loop.next_timer++;
    // Ids count up from 1 and are not handed out again after unregistering, so a stale id cannot
    // hit a newer timer; it shows up in bad_unregistrations instead.
    loop.timers[*id] = period_ms;
    ++loop.timer_registrations;
    return true;
  };
  timer_support_.unregister_timer = [](const clap_host_t* h, clap_id id) {
    EditorLoop& loop = self(h).loop_;
    // erase returns how many entries it removed: 1 for a known id, 0 for an unknown or already
    // removed one.
    if (loop.timers.erase(id) == 1) return true;
    ++loop.bad_unregistrations;
    return false;
  };
  fd_support_.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
    EditorLoop& loop = self(h).loop_;
    // emplace leaves an existing entry alone and reports false, so registering a descriptor twice
    // fails and keeps the first flags.
    if (fd < 0 || !loop.fds.emplace(fd, flags).second) return false;
    ++loop.fd_registrations;
    return true;
  };
  fd_support_.modify_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
    auto& fds = self(h).loop_.fds;
    const auto it = fds.find(fd);
    // Changing flags never adds a descriptor; it has to be registered first.
    if (it == fds.end()) return false;
    it->second = flags;
    return true;
  };
  fd_support_.unregister_fd = [](const clap_host_t* h, int fd) {
    EditorLoop& loop = self(h).loop_;
    if (loop.fds.erase(fd) == 1) return true;
    ++loop.bad_unregistrations;
    return false;
  };
}

// The stored period plays no part here: a 10 ms and a 1000 ms timer both fire once per call, so a
// test controls time by how often it pumps.
void TestHost::pump(const clap_plugin_t* plugin) {
  // Copies: a callback may register or unregister while the loop walks them.
  const auto timers = loop_.timers;
  if (!timers.empty()) {
    const auto* t =
        static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    // The live map is checked again before each call, because an earlier callback in this turn may
    // have removed the timer. One added during the loop is not in the copy and waits for the next
    // turn.
    for (const auto& [id, period] : timers)
      if (t && loop_.timers.count(id)) t->on_timer(plugin, id);
  }
  // Copied after the timers have fired, so a descriptor that a timer callback registers is already
  // polled in this turn.
  const auto fds = loop_.fds;
  if (fds.empty()) return;
  const auto* f =
      static_cast<const clap_plugin_posix_fd_support_t*>(plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
  for (const auto& [fd, flags] : fds) {
    const platform::Readiness r =
        platform::readiness(fd, (flags & CLAP_POSIX_FD_READ) != 0, (flags & CLAP_POSIX_FD_WRITE) != 0);
    clap_posix_fd_flags_t ready = 0;
    if (r.read) ready |= CLAP_POSIX_FD_READ;
    if (r.write) ready |= CLAP_POSIX_FD_WRITE;
    // Passed on whether or not CLAP_POSIX_FD_ERROR is among the flags the plug-in registered.
    if (r.error) ready |= CLAP_POSIX_FD_ERROR;
    if (f && ready && loop_.fds.count(fd)) f->on_fd(plugin, fd, ready);
  }
}

const void* TestHost::get_extension(const clap_host_t* host, const char* id) {
  TestHost& h = self(host);
  // Building a string_view from a null pointer is undefined, so a null id is replaced first.
  const std::string_view name(id ? id : "");
  // Since the hook is asked first, it can also replace a built-in extension; null falls through to
  // the tables below.
  if (h.extension_hook) {
    if (const void* extension = h.extension_hook(name)) return extension;
  }
  if (name == CLAP_EXT_LATENCY) return &h.latency_;
  if (name == CLAP_EXT_TAIL) return &h.tail_;
  if (name == CLAP_EXT_PARAMS) return &h.params_;
  if (name == CLAP_EXT_STATE) return &h.state_;
  if (name == CLAP_EXT_THREAD_CHECK) return &h.thread_check_;
  // With its offer flag off, the plug-in sees a host that lacks this extension, although the table
  // itself stays filled in.
  if (name == CLAP_EXT_GUI && h.loop_.offer_gui) return &h.gui_;
  if (name == CLAP_EXT_TIMER_SUPPORT && h.loop_.offer_timers) return &h.timer_support_;
  if (name == CLAP_EXT_POSIX_FD_SUPPORT && h.loop_.offer_fds) return &h.fd_support_;
  return nullptr;
}

// [SECTION] events

InputEvents::InputEvents() { bind(); }
// Only the events are copied. Copying list_ as well would leave its ctx pointing at the other
// object, so the new list is bound to itself.
InputEvents::InputEvents(const InputEvents& other) : events_(other.events_) { bind(); }
InputEvents& InputEvents::operator=(const InputEvents& other) {
  events_ = other.events_;
  bind();
  return *this;
}

void InputEvents::bind() {
  list_.ctx = this;
  list_.size = [](const clap_input_events_t* l) {
    return static_cast<std::uint32_t>(static_cast<const InputEvents*>(l->ctx)->events_.size());
  };
  list_.get = [](const clap_input_events_t* l, std::uint32_t index) -> const clap_event_header_t* {
    const auto& events = static_cast<const InputEvents*>(l->ctx)->events_;
    // An index past the end gives null instead of reading outside the vector.
    if (index >= events.size()) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(events[index].data());
  };
}

void InputEvents::push(const clap_event_header_t& event) {
  // Rounds the size up to whole 8-byte words: a 20-byte event takes (20 + 7) / 8 = 3 words. The
  // header must be the start of a block of event.size bytes, because the copy reads on past it.
  std::vector<std::uint64_t> copy((event.size + 7) / 8);
  std::memcpy(copy.data(), &event, event.size);
  events_.push_back(std::move(copy));
}

void InputEvents::param_value(std::uint32_t time, clap_id id, double value, std::uint16_t space, void* cookie) {
  clap_event_param_value_t e{};
  e.header = {sizeof e, time, space, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  e.cookie = cookie;
  // In CLAP, -1 is a wildcard for these four fields, so the value addresses the parameter as a
  // whole and not one voice.
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  push(e.header);
}

void InputEvents::param_mod(std::uint32_t time, clap_id id, double amount) {
  clap_event_param_mod_t e{};
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
  e.param_id = id;
  // Wildcards as in param_value. The amount is an offset on top of the parameter's value and does
  // not replace it.
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.amount = amount;
  push(e.header);
}

// The type goes into the header unchanged, so choke and end events, which share this struct, can
// be sent with it as well.
void InputEvents::note(std::uint16_t type, std::uint32_t time, std::int16_t channel, std::int16_t key, double velocity,
                       std::int32_t note_id, std::int16_t port, std::uint16_t space) {
  clap_event_note_t e{};
  e.header = {sizeof e, time, space, type, 0};
  e.note_id = note_id;
  e.port_index = port;
  e.channel = channel;
  e.key = key;
  e.velocity = velocity;
  push(e.header);
}

void InputEvents::midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                       std::uint16_t port) {
  clap_event_midi_t e{};
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
  e.port_index = port;
  // The bytes are passed on without checks. For example, 0x90, 60, 100 is a note-on for key 60 on
  // the first channel.
  e.data[0] = status;
  e.data[1] = data1;
  e.data[2] = data2;
  push(e.header);
}

void InputEvents::transport(std::uint32_t time, clap_event_transport_t transport) {
  // The transport was taken by value, so the caller fills in only the musical fields and its own
  // copy keeps its header.
  transport.header = {sizeof transport, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  push(transport.header);
}

InputEvents InputEvents::slice(std::uint32_t begin, std::uint32_t end) const {
  InputEvents out;
  for (const auto& e : events_) {
    const auto* h = reinterpret_cast<const clap_event_header_t*>(e.data());
    // The half-open range puts an event on a block border into exactly one block. With 64-frame
    // blocks, time 64 is left out of [0, 64) and becomes time 0 of [64, 128).
    if (h->time < begin || h->time >= end) continue;
    auto copy = e;
    reinterpret_cast<clap_event_header_t*>(copy.data())->time = h->time - begin;
    out.events_.push_back(std::move(copy));
  }
  return out;
}

OutputEvents::OutputEvents(std::size_t capacity) : capacity_(capacity) {
  list_.ctx = this;
  list_.try_push = [](const clap_output_events_t* l, const clap_event_header_t* e) {
    auto& self = *static_cast<OutputEvents*>(l->ctx);
    // A full list refuses the event and returns false, which lets a test see how the plug-in
    // copes; a capacity of 0 refuses from the first event.
    if (!e || self.events_.size() >= self.capacity_) return false;
    OutputEvent out;
    out.space = e->space_id;
    out.type = e->type;
    out.time = e->time;
    // Type numbers mean something only within their event space, so parameter fields are read for
    // core events alone, and only if the event is large enough to hold them. Other events are
    // still recorded, with the default param_id and value.
    if (e->space_id == CLAP_CORE_EVENT_SPACE_ID) {
      if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof(clap_event_param_value_t)) {
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
        out.param_id = v->param_id;
        out.value = v->value;
      } else if ((e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                 e->size >= sizeof(clap_event_param_gesture_t)) {
        out.param_id = reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id;
      }
    }
    self.events_.push_back(out);
    return true;
  };
}

// [SECTION] streams

OutputStream::OutputStream(std::size_t bytes_per_call) : per_call_(std::max<std::size_t>(bytes_per_call, 1)) {
  stream_.ctx = this;
  stream_.write = [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t {
    auto& self = *static_cast<OutputStream*>(s->ctx);
    ++self.calls_;
    // A short write is normal for a CLAP stream: with a limit of 3, an 8-byte write returns 3 and
    // the plug-in must offer the other 5 again. The constructor raises the limit to at least 1, so
    // a non-empty write always makes progress.
    const std::size_t n = std::min<std::uint64_t>(size, self.per_call_);
    self.bytes_.append(static_cast<const char*>(buffer), n);
    return static_cast<std::int64_t>(n);
  };
}

InputStream::InputStream(std::string bytes, std::size_t bytes_per_call, std::size_t fail_at)
    : bytes_(std::move(bytes)), per_call_(std::max<std::size_t>(bytes_per_call, 1)), fail_at_(fail_at) {
  stream_.ctx = this;
  stream_.read = [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
    auto& self = *static_cast<InputStream*>(s->ctx);
    if (self.pos_ >= self.fail_at_) return -1;
    // The smallest limit wins. With 10 bytes, 4 per call and fail_at 6, large reads return 4, then
    // 2, then -1. Without a failure point, reading at the end returns 0, which marks the end of
    // the stream.
    const std::size_t n =
        std::min<std::uint64_t>({size, self.per_call_, self.bytes_.size() - self.pos_, self.fail_at_ - self.pos_});
    std::memcpy(buffer, self.bytes_.data() + self.pos_, n);
    self.pos_ += n;
    return static_cast<std::int64_t>(n);
  };
}

// [SECTION] plug-in

TestPlugin::TestPlugin(const PluginModule& module, TestHost& host, const char* plugin_id)
    : module_(module), host_(host) {
  const clap_plugin_factory_t* factory = module_.factory();
  // The early returns leave plugin_ null, which ok() reports and the destructor accepts.
  if (!factory) return;
  if (!plugin_id) {
    const clap_plugin_descriptor_t* d = module_.descriptor(0);
    if (!d) return;
    plugin_id = d->id;
  }
  plugin_ = factory->create_plugin(factory, host_.clap(), plugin_id);
  // plugin_ is kept even when init fails, because CLAP still expects the host to destroy such an
  // instance.
  if (plugin_) initialized_ = plugin_->init(plugin_);
}

TestPlugin::~TestPlugin() {
  if (!plugin_) return;
  if (processing_) stop_processing();
  if (active_) deactivate();
  plugin_->destroy(plugin_);
}

bool TestPlugin::activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) {
  // Raised only around this call, so that the host's latency callback can tell whether a change
  // comes from inside activate.
  host_.set_activating(true);
  active_ = plugin_->activate(plugin_, sample_rate, min_frames, max_frames);
  host_.set_activating(false);
  // A failed activation leaves the previous max_frames_ in place.
  if (active_) max_frames_ = max_frames;
  return active_;
}

void TestPlugin::deactivate() {
  // CLAP forbids deactivating while processing. stop_processing takes and releases the audio role
  // itself, so deactivate below runs in the main-thread role.
  if (processing_) stop_processing();
  plugin_->deactivate(plugin_);
  active_ = false;
}

bool TestPlugin::start_processing() {
  // The calling thread plays the audio thread for the length of the call, and audio_thread_hook
  // fires on both sides of it.
  host_.set_in_audio_thread(true);
  processing_ = plugin_->start_processing(plugin_);
  host_.set_in_audio_thread(false);
  return processing_;
}

void TestPlugin::stop_processing() {
  host_.set_in_audio_thread(true);
  plugin_->stop_processing(plugin_);
  host_.set_in_audio_thread(false);
  processing_ = false;
}

void TestPlugin::reset() {
  host_.set_in_audio_thread(true);
  // Only the plug-in's state is cleared; steady_time_ is not rewound, so the next block goes on
  // counting.
  plugin_->reset(plugin_);
  host_.set_in_audio_thread(false);
}

std::vector<clap_audio_port_info_t> TestPlugin::audio_port_infos(bool is_input) const {
  std::vector<clap_audio_port_info_t> infos;
  const clap_plugin_audio_ports_t* ports = audio_ports();
  if (!ports) return infos;
  const std::uint32_t n = ports->count(plugin_, is_input);
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_audio_port_info_t info{};
    // A port whose get fails is left out, so the result may be shorter than count.
    if (ports->get(plugin_, i, is_input, &info)) infos.push_back(info);
  }
  return infos;
}

std::vector<clap_note_port_info_t> TestPlugin::note_port_infos(bool is_input) const {
  std::vector<clap_note_port_info_t> infos;
  const clap_plugin_note_ports_t* ports = note_ports();
  if (!ports) return infos;
  const std::uint32_t n = ports->count(plugin_, is_input);
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_note_port_info_t info{};
    if (ports->get(plugin_, i, is_input, &info)) infos.push_back(info);
  }
  return infos;
}

std::vector<Channels> TestPlugin::silent_inputs(std::uint32_t frames) const {
  std::vector<Channels> inputs;
  for (const auto& info : audio_port_infos(true))
    inputs.emplace_back(info.channel_count, std::vector<float>(frames, 0.0f));
  return inputs;
}

clap_process_status TestPlugin::process(AudioIO& io, std::uint32_t frames, const InputEvents* events, OutputEvents* out,
                                        const clap_event_transport_t* transport, bool in_place) {
  if (!processing_) start_processing();
  const auto in_infos = audio_port_infos(true);
  const auto out_infos = audio_port_infos(false);
  // Fits the caller's inputs to the plug-in's ports: missing ports, channels and frames become
  // silence, and surplus ones are cut off in the caller's io.
  io.inputs.resize(in_infos.size());
  for (std::size_t p = 0; p < in_infos.size(); ++p) {
    io.inputs[p].resize(in_infos[p].channel_count);
    for (auto& ch : io.inputs[p]) ch.resize(frames, 0.0f);
  }
  // Rebuilt as silence for every call, so nothing from an earlier block can pass for output.
  io.outputs.assign(out_infos.size(), {});
  for (std::size_t p = 0; p < out_infos.size(); ++p)
    io.outputs[p].assign(out_infos[p].channel_count, std::vector<float>(frames, 0.0f));

  // In place: the main output works in a copy of the main input, whose pointers both
  // buffers then share.
  const bool pair = in_place && !in_infos.empty() && !out_infos.empty() &&
                    (in_infos[0].flags & CLAP_AUDIO_PORT_IS_MAIN) && in_infos[0].in_place_pair == out_infos[0].id &&
                    in_infos[0].channel_count == out_infos[0].channel_count;
  // Needs a main first input that names the first output as its in-place pair, with equal channel
  // counts; otherwise separate buffers are used even when in_place is set. Working in a copy keeps
  // the original signal in io.inputs for comparison.
  if (pair) io.outputs[0] = io.inputs[0];

  // Pointers are gathered only after all resizing, which could move the samples. Outputs go first
  // because a paired input takes over the list of output 0.
  Ports in_ptrs(in_infos.size()), out_ptrs(out_infos.size());
  for (std::size_t p = 0; p < out_infos.size(); ++p)
    for (auto& ch : io.outputs[p]) out_ptrs[p].push_back(ch.data());
  for (std::size_t p = 0; p < in_infos.size(); ++p) {
    if (pair && p == 0) {
      in_ptrs[p] = out_ptrs[0];
    } else {
      for (auto& ch : io.inputs[p]) in_ptrs[p].push_back(ch.data());
    }
  }
  OutputEvents discard;
  return process_raw(frames, in_ptrs, out_ptrs, events, (out ? out : &discard)->clap(), transport);
}

// The result points into the two vectors, so they must stay alive and unchanged in size until the
// plug-in's process call has returned.
clap_process_t process_data(std::uint32_t frames, std::int64_t steady_time, const clap_event_transport_t* transport,
                            std::vector<clap_audio_buffer_t>& inputs, std::vector<clap_audio_buffer_t>& outputs,
                            const clap_input_events_t* in_events, const clap_output_events_t* out_events) {
  clap_process_t p{};
  p.steady_time = steady_time;
  p.frames_count = frames;
  p.transport = transport;
  p.audio_inputs = inputs.empty() ? nullptr : inputs.data();
  p.audio_outputs = outputs.empty() ? nullptr : outputs.data();
  p.audio_inputs_count = static_cast<std::uint32_t>(inputs.size());
  p.audio_outputs_count = static_cast<std::uint32_t>(outputs.size());
  p.in_events = in_events;
  p.out_events = out_events;
  return p;
}

clap_process_status TestPlugin::process_raw(std::uint32_t frames, const Ports& inputs, const Ports& outputs,
                                            const InputEvents* events, const clap_output_events_t* out,
                                            const clap_event_transport_t* transport) {
  // Has to come before the audio role is taken below, because start_processing clears that role
  // when it ends.
  if (!processing_) start_processing();
  auto buffers = [](const Ports& ports) {
    std::vector<clap_audio_buffer_t> b;
    // Only 32-bit buffers are offered, and the zero constant mask promises no constant channels.
    // The const_cast is there because the C struct wants float**.
    for (const auto& channels : ports)
      b.push_back({const_cast<float**>(channels.data()), nullptr, static_cast<std::uint32_t>(channels.size()), 0, 0});
    return b;
  };
  std::vector<clap_audio_buffer_t> in_bufs = buffers(inputs);
  std::vector<clap_audio_buffer_t> out_bufs = buffers(outputs);
  clap_output_events_t drop{};
  // Answers true so that the plug-in does not take a missing list for a full queue.
  drop.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };

  const clap_process_t p = process_data(frames, steady_time_, transport, in_bufs, out_bufs,
                                        (events ? events : &empty_events_)->clap(), out ? out : &drop);

  // Everything that allocates on the test's side is done by now, so a hook that counts allocations
  // sees just the plug-in's own.
  host_.set_in_audio_thread(true);
  const clap_process_status status = plugin_->process(plugin_, &p);
  host_.set_in_audio_thread(false);
  // Three blocks of 64 frames get the steady times 0, 64 and 128. The count also runs on across
  // separate renders.
  steady_time_ += frames;
  return status;
}

std::vector<clap_param_info_t> TestPlugin::param_infos() const {
  std::vector<clap_param_info_t> infos;
  const clap_plugin_params_t* p = params();
  if (!p) return infos;
  const std::uint32_t n = p->count(plugin_);
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_param_info_t info{};
    if (p->get_info(plugin_, i, &info)) infos.push_back(info);
  }
  return infos;
}

std::optional<clap_param_info_t> TestPlugin::param_named(std::string_view name) const {
  // With duplicate names, the first parameter in index order is returned.
  for (const auto& info : param_infos())
    if (name == info.name) return info;
  return std::nullopt;
}

std::optional<double> TestPlugin::value(clap_id id) const {
  double v = 0.0;
  // Failure gives an empty optional, so it cannot be mistaken for a real value of 0.
  if (!params() || !params()->get_value(plugin_, id, &v)) return std::nullopt;
  return v;
}

std::map<clap_id, double> TestPlugin::values() const {
  std::map<clap_id, double> all;
  // A parameter whose value cannot be read is missing from the map instead of appearing as 0.
  for (const auto& info : param_infos())
    if (const auto v = value(info.id)) all[info.id] = *v;
  return all;
}

std::optional<std::string> TestPlugin::value_to_text(clap_id id, double value) const {
  char buffer[256];
  if (!params() || !params()->value_to_text(plugin_, id, value, buffer, sizeof buffer)) return std::nullopt;
  // Copies up to the first zero byte, so the plug-in has to terminate its text within the 256
  // bytes.
  return std::string(buffer);
}

std::optional<double> TestPlugin::text_to_value(clap_id id, const std::string& text) const {
  double v = 0.0;
  if (!params() || !params()->text_to_value(plugin_, id, text.c_str(), &v)) return std::nullopt;
  return v;
}

void TestPlugin::flush(const InputEvents& in, OutputEvents* out) {
  OutputEvents discard;
  const bool audio = active_;  // an active plug-in is flushed from the audio thread
  // An inactive plug-in is flushed in the main-thread role, and audio_thread_hook is not called.
  if (audio) host_.set_in_audio_thread(true);
  params()->flush(plugin_, in.clap(), (out ? out : &discard)->clap());
  if (audio) host_.set_in_audio_thread(false);
}

std::optional<std::string> TestPlugin::save(std::size_t bytes_per_call) const {
  OutputStream stream(bytes_per_call);
  // A missing state extension and a failed save look the same to the caller, and bytes already
  // written are dropped. A small bytes_per_call tests whether the plug-in handles short writes.
  if (!state() || !state()->save(plugin_, stream.clap())) return std::nullopt;
  return stream.bytes();
}

bool TestPlugin::load(const std::string& bytes, std::size_t bytes_per_call) {
  InputStream stream(bytes, bytes_per_call);
  return state() && state()->load(plugin_, stream.clap());
}

// [SECTION] rendering

Render render(TestPlugin& plugin, const std::vector<Channels>& inputs, std::uint32_t block_size,
              const InputEvents& events, bool in_place, std::size_t frames) {
  Render result;
  // The longest channel can raise the frame count but not lower it; shorter channels are filled up
  // with silence below.
  for (const auto& port : inputs)
    for (const auto& ch : port) frames = std::max(frames, ch.size());
  // A block size of 0 would never advance the loop.
  block_size = std::max<std::uint32_t>(block_size, 1);
  // The second condition lets one empty block through when there is nothing to render, so the
  // result still holds a status and the output layout.
  for (std::size_t start = 0; start < frames || (frames == 0 && start == 0); start += block_size) {
    // The last block takes what is left: 100 frames in blocks of 64 give 64 and 36.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, frames - start));
    AudioIO io;
    for (const auto& port : inputs) {
      Channels block;
      for (const auto& ch : port) {
        std::vector<float> slice(n, 0.0f);
        for (std::size_t i = 0; i < n && start + i < ch.size(); ++i) slice[i] = ch[start + i];
        block.push_back(std::move(slice));
      }
      io.inputs.push_back(std::move(block));
    }
    const auto begin = static_cast<std::uint32_t>(start);
    // Times become relative to the block: in that example an event at 70 reaches the second block
    // as 6, while one at 100 lies past the end and is not sent.
    const InputEvents block_events = events.slice(begin, begin + n);
    // The two nulls mean that events the plug-in sends are discarded and that it gets no
    // transport.
    result.statuses.push_back(plugin.process(io, n, &block_events, nullptr, nullptr, in_place));
    if (result.outputs.empty()) result.outputs.resize(io.outputs.size());
    for (std::size_t p = 0; p < io.outputs.size(); ++p) {
      // From the second block on, this keeps the samples gathered so far, and the loop below
      // appends to them.
      result.outputs[p].resize(io.outputs[p].size());
      for (std::size_t c = 0; c < io.outputs[p].size(); ++c)
        result.outputs[p][c].insert(result.outputs[p][c].end(), io.outputs[p][c].begin(), io.outputs[p][c].end());
    }
    if (frames == 0) break;
  }
  return result;
}

// [SECTION] signals and checks

Channels noise(std::size_t channels, std::size_t frames, std::uint32_t seed, float amplitude) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  Channels out(channels, std::vector<float>(frames));
  // One generator runs through all channels in turn, so they differ from each other while the same
  // seed repeats the whole signal.
  for (auto& ch : out)
    for (auto& s : ch) s = dist(rng);
  return out;
}

bool all_normal(const Channels& channels) {
  // Zero is not subnormal, so silence passes, as does a signal without samples.
  for (const auto& ch : channels)
    for (const float s : ch)
      if (!std::isfinite(s) || std::fpclassify(s) == FP_SUBNORMAL) return false;
  return true;
}

bool identical(const Channels& a, const Channels& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return false;
    // Comparing bytes is stricter than == for zeros, since 0.0 and -0.0 differ, but lets NaNs with
    // the same bits match. Empty channels are skipped because their data() may be null.
    if (!a[c].empty() && std::memcmp(a[c].data(), b[c].data(), a[c].size() * sizeof(float)) != 0) return false;
  }
  return true;
}

}  // namespace brimholt::clap::testing

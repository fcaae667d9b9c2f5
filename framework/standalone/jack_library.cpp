#include "framework/standalone/jack_library.h"

#include <mutex>
#include <vector>

#include "framework/platform/dynamic_library.h"
#include "framework/plugin/log.h"

namespace brimholt::standalone {

namespace {

// JACK's own messages ("Cannot connect to server socket", ...) go to our log at debug
// level: the back-end selection already says what failed, once, in plain words.
void jack_error_line(const char* message) { plugin::log_debug("JACK: {}", message ? message : ""); }
void jack_info_line(const char* message) { plugin::log_trace("JACK: {}", message ? message : ""); }

template <class Fn>
bool resolve(void* handle, const char* symbol, Fn& slot, std::string* missing) {
  slot = reinterpret_cast<Fn>(platform::library_symbol(handle, symbol));
  if (!slot && missing->empty()) *missing = symbol;
  return slot != nullptr;
}

bool resolve_all(void* handle, JackApi& api, std::string* missing) {
  bool ok = true;
  ok &= resolve(handle, "jack_client_open", api.client_open, missing);
  ok &= resolve(handle, "jack_client_close", api.client_close, missing);
  ok &= resolve(handle, "jack_get_client_name", api.get_client_name, missing);
  ok &= resolve(handle, "jack_activate", api.activate, missing);
  ok &= resolve(handle, "jack_deactivate", api.deactivate, missing);
  ok &= resolve(handle, "jack_get_sample_rate", api.get_sample_rate, missing);
  ok &= resolve(handle, "jack_get_buffer_size", api.get_buffer_size, missing);
  ok &= resolve(handle, "jack_set_buffer_size", api.set_buffer_size, missing);
  ok &= resolve(handle, "jack_set_process_callback", api.set_process_callback, missing);
  ok &= resolve(handle, "jack_set_buffer_size_callback", api.set_buffer_size_callback, missing);
  ok &= resolve(handle, "jack_set_sample_rate_callback", api.set_sample_rate_callback, missing);
  ok &= resolve(handle, "jack_on_info_shutdown", api.on_info_shutdown, missing);
  ok &= resolve(handle, "jack_set_error_function", api.set_error_function, missing);
  ok &= resolve(handle, "jack_set_info_function", api.set_info_function, missing);
  ok &= resolve(handle, "jack_port_register", api.port_register, missing);
  ok &= resolve(handle, "jack_port_get_buffer", api.port_get_buffer, missing);
  ok &= resolve(handle, "jack_port_name", api.port_name, missing);
  ok &= resolve(handle, "jack_port_by_name", api.port_by_name, missing);
  ok &= resolve(handle, "jack_port_connected", api.port_connected, missing);
  ok &= resolve(handle, "jack_connect", api.connect, missing);
  ok &= resolve(handle, "jack_get_ports", api.get_ports, missing);
  ok &= resolve(handle, "jack_free", api.free, missing);
  ok &= resolve(handle, "jack_midi_get_event_count", api.midi_get_event_count, missing);
  ok &= resolve(handle, "jack_midi_event_get", api.midi_event_get, missing);
  ok &= resolve(handle, "jack_midi_clear_buffer", api.midi_clear_buffer, missing);
  ok &= resolve(handle, "jack_midi_event_write", api.midi_event_write, missing);
  return ok;
}

struct Loaded {
  std::string name;
  JackApi api;
};

}  // namespace

const JackApi* load_jack(std::string* error, const char* library_name) {
  static std::mutex mutex;
  // Libraries stay loaded for the life of the process: JACK keeps threads and atexit
  // handlers of its own, and a client may still be closing when a caller gives up.
  static std::vector<std::unique_ptr<Loaded>> loaded;
  std::lock_guard lock(mutex);
  for (const auto& l : loaded) {
    if (l->name == library_name) return &l->api;
  }
  std::string why;
  void* handle = platform::open_library(library_name, &why);
  if (!handle) {
    if (error) *error = std::string("could not load ") + library_name + ": " + why;
    return nullptr;
  }
  auto entry = std::make_unique<Loaded>();
  entry->name = library_name;
  std::string missing;
  if (!resolve_all(handle, entry->api, &missing)) {
    if (error) *error = std::string(library_name) + " has no " + missing;
    platform::close_library(handle);
    return nullptr;
  }
  entry->api.set_error_function(jack_error_line);
  entry->api.set_info_function(jack_info_line);
  loaded.push_back(std::move(entry));
  return &loaded.back()->api;
}

std::string describe_jack_status(jack_status_t status) {
  const unsigned s = static_cast<unsigned>(status);
  if (s & JackServerFailed) return "could not connect to the JACK server (is it running?)";
  if (s & JackVersionError) return "the JACK server speaks another protocol version";
  if (s & JackShmFailure) return "could not access the JACK server's shared memory";
  if (s & JackNameNotUnique) return "the client name is already taken";
  if (s & JackServerError) return "communication error with the JACK server";
  if (s & JackInitFailure) return "could not initialize the JACK client";
  if (s & JackInvalidOption) return "invalid JACK client option";
  if (s & JackClientZombie) return "the JACK server dropped the client";
  return "the JACK client could not be opened";
}

}  // namespace brimholt::standalone

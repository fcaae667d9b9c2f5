// The JACK client library, opened with dlopen at run time so that every standalone program
// starts (and falls back to another back end) on a machine without JACK. Only the
// declarations of the JACK headers are used; nothing links libjack.
// [main thread] open(); the function table itself may be used from any thread as JACK
// allows.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <string>

namespace brimholt::standalone {

// The functions we use, typed from the JACK headers' own declarations.
struct JackApi {
  decltype(&::jack_client_open) client_open = nullptr;
  decltype(&::jack_client_close) client_close = nullptr;
  decltype(&::jack_get_client_name) get_client_name = nullptr;
  decltype(&::jack_activate) activate = nullptr;
  decltype(&::jack_deactivate) deactivate = nullptr;
  decltype(&::jack_get_sample_rate) get_sample_rate = nullptr;
  decltype(&::jack_get_buffer_size) get_buffer_size = nullptr;
  decltype(&::jack_set_buffer_size) set_buffer_size = nullptr;
  decltype(&::jack_set_process_callback) set_process_callback = nullptr;
  decltype(&::jack_set_buffer_size_callback) set_buffer_size_callback = nullptr;
  decltype(&::jack_set_sample_rate_callback) set_sample_rate_callback = nullptr;
  decltype(&::jack_on_info_shutdown) on_info_shutdown = nullptr;
  decltype(&::jack_set_error_function) set_error_function = nullptr;
  decltype(&::jack_set_info_function) set_info_function = nullptr;
  decltype(&::jack_port_register) port_register = nullptr;
  decltype(&::jack_port_get_buffer) port_get_buffer = nullptr;
  decltype(&::jack_port_name) port_name = nullptr;
  decltype(&::jack_port_by_name) port_by_name = nullptr;
  decltype(&::jack_port_connected) port_connected = nullptr;
  decltype(&::jack_connect) connect = nullptr;
  decltype(&::jack_get_ports) get_ports = nullptr;
  decltype(&::jack_free) free = nullptr;
  decltype(&::jack_midi_get_event_count) midi_get_event_count = nullptr;
  decltype(&::jack_midi_event_get) midi_event_get = nullptr;
  decltype(&::jack_midi_clear_buffer) midi_clear_buffer = nullptr;
  decltype(&::jack_midi_event_write) midi_event_write = nullptr;
};

// The library's name on this platform (libjack.so.0; libjack64.dll on Windows).
extern const char* const kJackLibraryName;

// Loads the library (once per process; later calls return the same table) and resolves
// every function. nullptr with the reason when the library or a function is missing.
// library_name: kJackLibraryName except in tests.
const JackApi* load_jack(std::string* error, const char* library_name = kJackLibraryName);

// A readable reason for a failed jack_client_open status.
std::string describe_jack_status(jack_status_t status);

}  // namespace brimholt::standalone

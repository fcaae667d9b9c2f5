/*
 * Opens the back end the options ask for and logs which given options it will not use. A named
 * back end is tried alone: if JACK or WASAPI fails to open, the caller gets null and an error is
 * logged. The automatic choice tries JACK, then WASAPI, then the dummy, warning at each failure.
 * Whatever opens passes through one helper, so notices about unused options describe the back end
 * actually returned.
 */
#include "framework/standalone/backend_selection.h"

#include <cstring>
#include <string_view>

#include "framework/plugin/log.h"
#include "framework/standalone/dummy_backend.h"
#include "framework/standalone/jack_backend.h"
#include "framework/standalone/wasapi_backend.h"

namespace brimholt::standalone {

namespace {

constexpr const char* kJackFailed = "Could not initialize the JACK backend: ";
constexpr const char* kWasapiFailed = "Could not initialize the WASAPI backend: ";
constexpr const char* kDummyFallback = "Falling back to the dummy audio backend, audio and MIDI will not work";

// Silent for an option left at its default. Both views may point at temporaries, which live only
// until this call returns.
void notice_unused(const Options& options, std::string_view option, std::string_view why) {
  if (options.was_given(option)) plugin::log_info("--{} is ignored: {}", option, why);
}

// Options the chosen back end has no use for, said once at start-up.
void report_unused_options(const StreamRequest& request, std::string_view backend) {
  // Relies on the request's rule that options is never null.
  const Options& o = *request.options;
  // Matches the text of name(): a back end returning any other spelling is treated as one without
  // devices.
  const bool jack = backend == "JACK";
  const bool wasapi = backend == "WASAPI";
  if (!jack && !wasapi) {
    const std::string why = std::string("the ") + std::string(backend) + " back end has no devices";
    for (const char* name : {"input-device", "output-device", "midi-input", "connect-jack-inputs",
                             "connect-jack-midi-input", "connect-jack-midi-output"}) {
      notice_unused(o, name, why);
    }
  } else {
    if (!request.midi_input) notice_unused(o, "midi-input", request.client_name + " takes no MIDI");
    if (wasapi) {
      for (const char* name : {"connect-jack-inputs", "connect-jack-midi-input", "connect-jack-midi-output"}) {
        notice_unused(o, name, "only the JACK back end connects ports");
      }
    } else if (!request.midi_input) {
      notice_unused(o, "connect-jack-midi-input", request.client_name + " takes no MIDI");
    }
  }
  // Limited to JACK because the branches above already reported this option for the others;
  // without the test it would be logged twice.
  if (jack) notice_unused(o, "connect-jack-midi-output", request.client_name + " sends no MIDI");
  notice_unused(o, "midi-output", request.client_name + " sends no MIDI");
  if (wasapi) {
    notice_unused(o, "sample-rate", "shared-mode WASAPI streams run at the output device's mix rate");
  } else {
    notice_unused(o, "input-latency", "the input and output of this back end share one clock");
    notice_unused(o, "input-capacity", "the input and output of this back end share one clock");
  }
}

// Passes ownership through; a null back end comes back unchanged, with no notices.
std::unique_ptr<AudioBackend> chosen(std::unique_ptr<AudioBackend> backend, const StreamRequest& request) {
  if (backend) report_unused_options(request, backend->name());
  return backend;
}

}  // namespace

std::unique_ptr<AudioBackend> open_backend(const StreamRequest& request) {
  const Options& o = *request.options;
  // Used both for an explicit dummy and for the fallback, so the requested rate and period survive
  // failed device back ends.
  const StreamFormat dummy_format{static_cast<float>(o.sample_rate), o.period_size};
  std::string why;
  switch (o.backend) {
    case BackendChoice::Jack:
      if (auto b = open_jack_backend(request, &why)) return chosen(std::move(b), request);
      plugin::log_error("{}{}", kJackFailed, why);
      return nullptr;
    case BackendChoice::Wasapi:
      if (auto b = open_wasapi_backend(request, &why)) return chosen(std::move(b), request);
      plugin::log_error("{}{}", kWasapiFailed, why);
      return nullptr;
    case BackendChoice::Dummy:
      plugin::log_info("Using the dummy audio backend at {} Hz, {}-frame periods: input is silent, output unheard",
                       o.sample_rate, o.period_size);
      return chosen(open_dummy_backend(request, dummy_format), request);
    case BackendChoice::Auto: break;
  }
  if (auto b = open_jack_backend(request, &why)) return chosen(std::move(b), request);
  plugin::log_warn("{}{}", kJackFailed, why);
  // Keeps JACK's reason out of the WASAPI warning.
  why.clear();
  if (auto b = open_wasapi_backend(request, &why)) return chosen(std::move(b), request);
  plugin::log_warn("{}{}", kWasapiFailed, why);
  plugin::log_warn("{}", kDummyFallback);
  return chosen(open_dummy_backend(request, dummy_format), request);
}

}  // namespace brimholt::standalone

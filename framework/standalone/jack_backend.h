// The JACK audio and MIDI back end: one client named after the product, audio ports for the
// main input and output and every aux input, a MIDI input port for products that take
// notes, connections made as the command line asks. Sample-rate and buffer-size changes of
// the server are passed to the main loop, which re-initializes the plug-in outside the
// process callback. [main thread] for every member; the process callback runs on JACK's
// real-time thread and does not allocate, lock or log.
#pragma once

#include <memory>
#include <string>

#include "framework/standalone/audio_backend.h"

namespace brimholt::standalone {

// Connects to the running JACK server (never starts one). nullptr with the reason when
// libjack is missing, no server runs or the ports cannot be registered.
std::unique_ptr<AudioBackend> open_jack_backend(const StreamRequest& request, std::string* error);

// Port names of a port group: "Input" for one channel, "Input L" / "Input R" for two,
// "Input 1" ... for more.
std::string jack_port_short_name(const std::string& group, std::uint32_t channel, std::uint32_t channels);

}  // namespace brimholt::standalone

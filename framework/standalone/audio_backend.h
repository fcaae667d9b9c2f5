// The interface every audio back end of the standalone host implements (JACK, WASAPI,
// dummy): open a stream for a product's port layout, run a StreamProcessor on its audio
// thread, report format changes and failures to the main loop, stop.
// Every member is [main thread]; the back end's own audio thread only calls
// StreamProcessor::process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/plugin/audio.h"
#include "framework/standalone/options.h"
#include "framework/standalone/stream_processor.h"

namespace brimholt::standalone {

struct StreamFormat {
  float sample_rate = 48000.0f;
  std::uint32_t max_period_frames = 512;
  bool operator==(const StreamFormat&) const = default;
};

// What a back end is asked to open.
struct StreamRequest {
  std::string client_name;  // the product's display name
  plugin::AudioLayout layout;
  bool midi_input = false;           // the product takes notes
  const Options* options = nullptr;  // never null; outlives the back end
};

// What happened on the stream since the main loop last asked.
struct StreamEvents {
  std::optional<StreamFormat> new_format;  // re-initialize the plug-in for this
  std::optional<std::string> failure;      // the stream is gone (server shut down)
  std::uint64_t dropped_notes = 0;         // note events over the per-period capacity
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;

  // "JACK", "WASAPI", "dummy"
  virtual const char* name() const = 0;
  // The stream's format, known once the back end is open.
  virtual StreamFormat format() const = 0;
  // Starts calling processor.process on the audio thread; the processor outlives the
  // stream. False with the reason when the stream cannot start.
  virtual bool start(StreamProcessor& processor, std::string* error) = 0;
  // Stops the stream: when it returns, process is not running and will not be called again.
  // Safe to call more than once.
  virtual void stop() = 0;
  // Polled by the main loop.
  virtual StreamEvents poll() { return {}; }
};

}  // namespace brimholt::standalone

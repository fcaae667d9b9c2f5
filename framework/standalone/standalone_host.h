// The standalone program once its command line is read: builds the plug-in, opens the audio
// back end, initializes the plug-in for the stream's format, starts the audio callback,
// opens the editor in a top-level window and runs the main loop until SIGINT/SIGTERM or the
// window closes. The main loop also re-initializes the plug-in when the stream's format
// changes. [main thread]; the accessors are [any thread].
#pragma once

#include <atomic>
#include <memory>

#include "framework/plugin/instance.h"
#include "framework/standalone/options.h"
#include "framework/standalone/stop_signals.h"
#include "framework/standalone/stream_processor.h"

namespace brimholt::standalone {

class StandaloneHost {
 public:
  // The description outlives the host.
  StandaloneHost(const plugin::PluginDescription& description, Options options);
  ~StandaloneHost();
  StandaloneHost(const StandaloneHost&) = delete;
  StandaloneHost& operator=(const StandaloneHost&) = delete;

  // Runs the program; returns its exit status: 0 after a stop request or a closed editor
  // window, 1 when the back end or the plug-in cannot start or the stream dies.
  int run(StopSignals& stop);

  plugin::PluginInstance& instance() { return instance_; }
  const StreamProcessor& processor() const { return processor_; }
  // True from a started stream until the audio callback is stopped.
  bool audio_running() const { return audio_running_.load(std::memory_order_acquire); }

 private:
  const Options options_;
  plugin::PluginInstance instance_;
  StreamProcessor processor_;
  std::atomic<bool> audio_running_{false};
};

}  // namespace brimholt::standalone

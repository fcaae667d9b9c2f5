#include "framework/standalone/standalone_host.h"

#include <csignal>
#include <cstring>
#include <string>

#include "framework/platform/wait.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/log.h"
#include "framework/plugin/task_executor.h"
#include "framework/standalone/audio_backend.h"
#include "framework/standalone/backend_selection.h"

namespace brimholt::standalone {

namespace {

constexpr int kFailure = 1;
// Main-loop wake-ups: about 60 a second while a window draws, else often enough that
// stream changes are picked up promptly.
constexpr int kWindowPollMs = 16;
constexpr int kIdlePollMs = 50;

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a stop request";
  }
}

// The product's editor in a top-level window, or nothing.
struct EditorSession {
  std::unique_ptr<plugin::Editor> editor;
  std::unique_ptr<plugin::EditorWindow> window;

  void open(plugin::PluginInstance& instance, float dpi_scale) {
    const std::string& name = instance.description().name;
    editor = instance.plugin().editor(plugin::TaskExecutor::shared());
    if (!editor) {
      plugin::log_info("{} has no editor window; processing until SIGINT or SIGTERM", name);
      return;
    }
    if (!editor->set_scale_factor(dpi_scale) && dpi_scale != 1.0f) {
      plugin::log_info("The editor of {} takes no scale factor; --dpi-scale is ignored", name);
    }
    const plugin::EditorSize size = editor->size();
    plugin::log_info("Opening the editor window at {}x{} ({}x{} at scale {})",
                     static_cast<std::uint32_t>(static_cast<float>(size.width) * dpi_scale + 0.5f),
                     static_cast<std::uint32_t>(static_cast<float>(size.height) * dpi_scale + 0.5f), size.width,
                     size.height, dpi_scale);
    plugin::ParentWindow parent;
    parent.kind = plugin::ParentWindow::Kind::TopLevel;
    parent.title = name;
    window = editor->spawn(parent, std::make_shared<plugin::InstanceGuiContext>(instance));
    if (!window) {
      // An editor that gives no reason here has said why in the log already.
      if (const std::string reason = editor->spawn_error(); !reason.empty()) {
        plugin::log_warn("Could not open the editor window: {}", reason);
      }
      plugin::log_info("Processing without an editor window until SIGINT or SIGTERM");
      editor.reset();
      return;
    }
    window->show();
  }

  void close() {
    window.reset();
    editor.reset();
  }
};

}  // namespace

StandaloneHost::StandaloneHost(const plugin::PluginDescription& description, Options options)
    : options_(std::move(options)),
      instance_(description),
      processor_(instance_, description.audio_layouts.at(options_.audio_layout),
                 TransportSettings{options_.tempo_bpm, options_.timesig_num, options_.timesig_denom},
                 options_.midi_capacity) {}

StandaloneHost::~StandaloneHost() = default;

int StandaloneHost::run(StopSignals& stop) {
  const plugin::PluginDescription& description = instance_.description();
  const StreamRequest request{description.name, processor_.layout(), description.midi_input, &options_};
  std::unique_ptr<AudioBackend> backend = open_backend(request);
  if (!backend) return kFailure;

  const StreamFormat format = backend->format();
  if (!processor_.prepare(format.sample_rate, format.max_period_frames)) {
    plugin::log_error("{} could not be initialized at {} Hz with {}-frame periods", description.name,
                      format.sample_rate, format.max_period_frames);
    return kFailure;
  }
  std::string why;
  if (!backend->start(processor_, &why)) {
    plugin::log_error("Could not start the {} audio stream: {}", backend->name(), why);
    return kFailure;
  }
  audio_running_.store(true, std::memory_order_release);

  EditorSession editor;
  editor.open(instance_, options_.dpi_scale);

  int status = 0;
  for (;;) {
    platform::wait_readable({stop.fd(), editor.window ? editor.window->event_fd() : -1},
                            editor.window ? kWindowPollMs : kIdlePollMs);

    if (stop.requested()) {
      plugin::log_info("Stopping on {}", signal_name(stop.signal_number()));
      break;
    }
    const StreamEvents events = backend->poll();
    if (events.failure) {
      plugin::log_error("The {} audio stream stopped: {}", backend->name(), *events.failure);
      status = kFailure;
      break;
    }
    if (events.new_format) {
      const StreamFormat f = *events.new_format;
      plugin::log_info("The {} stream now runs at {} Hz with {}-frame periods; re-initializing {}", backend->name(),
                       f.sample_rate, f.max_period_frames, description.name);
      if (!processor_.prepare(f.sample_rate, f.max_period_frames)) {
        plugin::log_error("{} could not be initialized at {} Hz with {}-frame periods", description.name, f.sample_rate,
                          f.max_period_frames);
        status = kFailure;
        break;
      }
    }
    if (events.dropped_notes) {
      plugin::log_warn("Dropped {} MIDI note events: more than --midi-capacity {} arrived in one period",
                       events.dropped_notes, options_.midi_capacity);
    }
    if (editor.window) {
      editor.window->idle();
      if (editor.window->close_requested()) {
        plugin::log_info("The editor window was closed; stopping");
        break;
      }
    }
  }

  // Close the editor, stop the audio callback, then the plug-in goes with the host.
  editor.close();
  backend->stop();
  audio_running_.store(false, std::memory_order_release);
  return status;
}

}  // namespace brimholt::standalone

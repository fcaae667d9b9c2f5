#include "framework/standalone/jack_backend.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "framework/plugin/log.h"
#include "framework/plugin/value_text.h"
#include "framework/standalone/jack_library.h"
#include "framework/standalone/midi_note.h"

namespace brimholt::standalone {

namespace {

// Escapes a client name for the regular expression jack_get_ports takes.
std::string regex_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
    out += c;
  }
  return out;
}

class JackBackend final : public AudioBackend {
 public:
  JackBackend(const JackApi& api, jack_client_t* client, const StreamRequest& request)
      : api_(api), client_(client), request_(request), options_(*request.options) {}

  ~JackBackend() override { close(); }

  // Registers the ports and callbacks. False with the reason on failure.
  bool setup(std::string* error) {
    const auto& layout = request_.layout;
    for (std::uint32_t c = 0; c < layout.main_input_channels; ++c) {
      if (!add_port(main_in_, jack_port_short_name(layout.main_input_name, c, layout.main_input_channels),
                    JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, error))
        return false;
    }
    for (std::uint32_t c = 0; c < layout.main_output_channels; ++c) {
      if (!add_port(main_out_, jack_port_short_name(layout.main_output_name, c, layout.main_output_channels),
                    JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, error))
        return false;
    }
    for (std::size_t a = 0; a < layout.aux_input_channels.size(); ++a) {
      const std::string group = a < layout.aux_input_names.size() && !layout.aux_input_names[a].empty()
                                    ? layout.aux_input_names[a]
                                    : fmt::format("Aux {}", a + 1);
      for (std::uint32_t c = 0; c < layout.aux_input_channels[a]; ++c) {
        if (!add_port(aux_in_, jack_port_short_name(group, c, layout.aux_input_channels[a]), JACK_DEFAULT_AUDIO_TYPE,
                      JackPortIsInput, error))
          return false;
      }
    }
    if (request_.midi_input) {
      std::vector<jack_port_t*> midi;
      if (!add_port(midi, "MIDI In", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, error)) return false;
      midi_in_ = midi.front();
    }
    in_ptrs_.assign(main_in_.size(), nullptr);
    out_ptrs_.assign(main_out_.size(), nullptr);
    aux_ptrs_.assign(aux_in_.size(), nullptr);
    notes_.assign(options_.midi_capacity, {});

    if (api_.set_process_callback(client_, &JackBackend::on_process, this) != 0 ||
        api_.set_buffer_size_callback(client_, &JackBackend::on_buffer_size, this) != 0 ||
        api_.set_sample_rate_callback(client_, &JackBackend::on_sample_rate, this) != 0) {
      *error = "could not install the JACK callbacks";
      return false;
    }
    api_.on_info_shutdown(client_, &JackBackend::on_shutdown, this);

    format_ = {static_cast<float>(api_.get_sample_rate(client_)), api_.get_buffer_size(client_)};
    server_rate_.store(static_cast<std::uint32_t>(format_.sample_rate));
    server_period_.store(format_.max_period_frames);
    if (options_.was_given("sample-rate") && options_.sample_rate != static_cast<std::uint32_t>(format_.sample_rate)) {
      plugin::log_info("The JACK server runs at {} Hz; --sample-rate {} applies to the dummy back end only",
                       format_.sample_rate, options_.sample_rate);
    }
    if (options_.was_given("period-size") && options_.period_size != format_.max_period_frames) {
      plugin::log_info("The JACK server runs {}-frame periods; --period-size {} applies to the dummy back end only",
                       format_.max_period_frames, options_.period_size);
    }
    return true;
  }

  const char* name() const override { return "JACK"; }
  StreamFormat format() const override { return format_; }

  bool start(StreamProcessor& processor, std::string* error) override {
    if (active_) return true;
    processor_.store(&processor, std::memory_order_release);
    if (api_.activate(client_) != 0) {
      processor_.store(nullptr, std::memory_order_release);
      if (error) *error = "could not activate the JACK client";
      return false;
    }
    active_ = true;
    plugin::log_info("JACK client \"{}\" running at {} Hz, {}-frame periods", api_.get_client_name(client_),
                     format_.sample_rate, format_.max_period_frames);
    connect_ports();
    return true;
  }

  void stop() override { close(); }

  StreamEvents poll() override {
    StreamEvents events;
    if (shut_down_.load(std::memory_order_acquire)) {
      events.failure = std::string("the JACK server shut down: ") + shutdown_reason_;
      return events;
    }
    const StreamFormat now{static_cast<float>(server_rate_.load(std::memory_order_relaxed)),
                           server_period_.load(std::memory_order_relaxed)};
    if (!(now == format_) && now.sample_rate > 0.0f && now.max_period_frames > 0) {
      format_ = now;
      events.new_format = now;
    }
    events.dropped_notes = dropped_notes_.exchange(0, std::memory_order_relaxed);
    return events;
  }

 private:
  bool add_port(std::vector<jack_port_t*>& ports, const std::string& short_name, const char* type, unsigned long flags,
                std::string* error) {
    jack_port_t* port = api_.port_register(client_, short_name.c_str(), type, flags, 0);
    if (!port) {
      *error = fmt::format("could not register the port \"{}\"", short_name);
      return false;
    }
    ports.push_back(port);
    return true;
  }

  void close() {
    if (!client_) return;
    if (active_) api_.deactivate(client_);
    active_ = false;
    api_.client_close(client_);
    client_ = nullptr;
    processor_.store(nullptr, std::memory_order_release);
  }

  // ---- connections [main thread, after activation]

  // The ports a command-line value names: a comma-separated list of full port names, or a
  // client name whose ports of this type and direction are taken in order.
  std::vector<std::string> resolve(const std::string& value, const char* type, unsigned long flags) {
    std::vector<std::string> names;
    if (value.find(':') != std::string::npos) {
      std::string_view rest(value);
      while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string name(plugin::trim(rest.substr(0, comma)));
        if (!name.empty()) names.push_back(std::move(name));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      return names;
    }
    return list_ports(("^" + regex_escape(plugin::trim(value)) + ":").c_str(), type, flags);
  }

  std::vector<std::string> list_ports(const char* pattern, const char* type, unsigned long flags) {
    std::vector<std::string> names;
    if (const char** ports = api_.get_ports(client_, pattern, type, flags)) {
      for (const char** p = ports; *p; ++p) names.emplace_back(*p);
      api_.free(static_cast<void*>(ports));
    }
    return names;
  }

  void connect(const std::string& source, const std::string& destination) {
    const int rc = api_.connect(client_, source.c_str(), destination.c_str());
    if (rc == 0 || rc == EEXIST) {
      plugin::log_debug("Connected {} to {}", source, destination);
    } else {
      plugin::log_warn("Could not connect the JACK port {} to {}", source, destination);
    }
  }

  std::string full_name(jack_port_t* port) const { return api_.port_name(port); }

  // Sources first, then sinks: where a client is both (a loop), JACK then runs it before
  // us, so what it sends arrives in the same period.
  void connect_ports() {
    // Inputs: the ports --input-device names feed the main inputs, then the aux inputs;
    // --connect-jack-inputs takes the physical capture ports for the main inputs.
    std::vector<jack_port_t*> inputs = main_in_;
    std::vector<std::string> sources;
    if (options_.input_device) {
      inputs.insert(inputs.end(), aux_in_.begin(), aux_in_.end());
      sources = resolve(*options_.input_device, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
      if (sources.empty()) plugin::log_warn("--input-device {}: no such JACK ports", *options_.input_device);
    } else if (options_.connect_jack_inputs) {
      sources = list_ports(nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput);
      if (sources.empty()) plugin::log_warn("--connect-jack-inputs: the JACK server has no physical capture ports");
    }
    for (std::size_t i = 0; i < std::min(sources.size(), inputs.size()); ++i) connect(sources[i], full_name(inputs[i]));

    // MIDI: every named or physical MIDI source feeds the one MIDI input.
    if (midi_in_) {
      std::vector<std::string> midi;
      if (options_.midi_input) {
        midi = resolve(*options_.midi_input, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        if (midi.empty()) plugin::log_warn("--midi-input {}: no such JACK MIDI ports", *options_.midi_input);
      } else if (options_.connect_jack_midi_input) {
        midi = list_ports(nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsPhysical | JackPortIsOutput);
        if (midi.empty()) plugin::log_info("--connect-jack-midi-input: the JACK server has no physical MIDI inputs");
      }
      for (const auto& source : midi) connect(source, full_name(midi_in_));
    }

    // Outputs: the ports --output-device names, else the physical playback ports.
    std::vector<std::string> sinks;
    if (options_.output_device) {
      if (plugin::trim(*options_.output_device) != "none") {
        sinks = resolve(*options_.output_device, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        if (sinks.empty()) plugin::log_warn("--output-device {}: no such JACK ports", *options_.output_device);
      }
    } else {
      sinks = list_ports(nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    }
    for (std::size_t i = 0; i < std::min(sinks.size(), main_out_.size()); ++i)
      connect(full_name(main_out_[i]), sinks[i]);
  }

  // ---- callbacks

  // [JACK's real-time thread]
  static int on_process(jack_nframes_t frames, void* arg) noexcept {
    auto& self = *static_cast<JackBackend*>(arg);
    const JackApi& api = self.api_;
    for (std::size_t i = 0; i < self.main_in_.size(); ++i)
      self.in_ptrs_[i] = static_cast<const float*>(api.port_get_buffer(self.main_in_[i], frames));
    for (std::size_t i = 0; i < self.main_out_.size(); ++i)
      self.out_ptrs_[i] = static_cast<float*>(api.port_get_buffer(self.main_out_[i], frames));
    for (std::size_t i = 0; i < self.aux_in_.size(); ++i)
      self.aux_ptrs_[i] = static_cast<const float*>(api.port_get_buffer(self.aux_in_[i], frames));

    StreamProcessor* processor = self.processor_.load(std::memory_order_acquire);
    if (!processor) {
      for (float* out : self.out_ptrs_) std::fill_n(out, frames, 0.0f);
      return 0;
    }

    std::size_t notes = 0;
    if (self.midi_in_) {
      void* buffer = api.port_get_buffer(self.midi_in_, frames);
      const std::uint32_t count = api.midi_get_event_count(buffer);
      std::uint64_t dropped = 0;
      for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (api.midi_event_get(&event, buffer, i) != 0) continue;
        const auto note = note_from_midi(std::span<const std::uint8_t>(event.buffer, event.size), event.time);
        if (!note) continue;
        if (notes < self.notes_.size()) {
          self.notes_[notes++] = *note;
        } else {
          ++dropped;
        }
      }
      if (dropped) self.dropped_notes_.fetch_add(dropped, std::memory_order_relaxed);
    }

    const PeriodBuffers period{frames, self.in_ptrs_, self.out_ptrs_, self.aux_ptrs_,
                               std::span<const plugin::NoteEvent>(self.notes_.data(), notes)};
    processor->process(period);
    return 0;
  }

  // [JACK's notification thread] The main loop re-initializes the plug-in.
  static int on_buffer_size(jack_nframes_t frames, void* arg) noexcept {
    static_cast<JackBackend*>(arg)->server_period_.store(frames, std::memory_order_relaxed);
    return 0;
  }
  static int on_sample_rate(jack_nframes_t rate, void* arg) noexcept {
    static_cast<JackBackend*>(arg)->server_rate_.store(rate, std::memory_order_relaxed);
    return 0;
  }
  static void on_shutdown(jack_status_t, const char* reason, void* arg) noexcept {
    auto& self = *static_cast<JackBackend*>(arg);
    std::strncpy(self.shutdown_reason_, reason ? reason : "", sizeof(self.shutdown_reason_) - 1);
    self.shut_down_.store(true, std::memory_order_release);
  }

  const JackApi& api_;
  jack_client_t* client_;
  const StreamRequest request_;
  const Options& options_;
  bool active_ = false;
  StreamFormat format_;

  std::vector<jack_port_t*> main_in_, main_out_, aux_in_;
  jack_port_t* midi_in_ = nullptr;

  // Process-callback storage, sized in setup().
  std::vector<const float*> in_ptrs_;
  std::vector<float*> out_ptrs_;
  std::vector<const float*> aux_ptrs_;
  std::vector<plugin::NoteEvent> notes_;

  std::atomic<StreamProcessor*> processor_{nullptr};
  std::atomic<std::uint32_t> server_rate_{0};
  std::atomic<std::uint32_t> server_period_{0};
  std::atomic<std::uint64_t> dropped_notes_{0};
  std::atomic<bool> shut_down_{false};
  char shutdown_reason_[256] = {};
};

}  // namespace

std::string jack_port_short_name(const std::string& group, std::uint32_t channel, std::uint32_t channels) {
  if (channels == 1) return group;
  if (channels == 2) return group + (channel == 0 ? " L" : " R");
  return fmt::format("{} {}", group, channel + 1);
}

std::unique_ptr<AudioBackend> open_jack_backend(const StreamRequest& request, std::string* error) {
  std::string why;
  const JackApi* api = load_jack(&why);
  if (!api) {
    *error = why;
    return nullptr;
  }
  jack_status_t status{};
  jack_client_t* client = api->client_open(request.client_name.c_str(), JackNoStartServer, &status);
  if (!client) {
    *error = describe_jack_status(status);
    return nullptr;
  }
  auto backend = std::make_unique<JackBackend>(*api, client, request);
  if (!backend->setup(error)) return nullptr;
  return backend;
}

}  // namespace brimholt::standalone

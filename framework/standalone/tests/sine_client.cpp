#include "framework/standalone/tests/sine_client.h"

#include <cmath>
#include <numbers>

#include "framework/standalone/tests/eventually.h"
#include "framework/standalone/tests/jack_server.h"

namespace brimholt::standalone::testing {

SineClient::SineClient(const JackApi& api, const std::string& name) : api_(api) {
  client_ = open_test_client(api_, name);
  if (!client_) return;
  sample_rate_ = api_.get_sample_rate(client_);
  const char* outs[] = {"out_l", "out_r"};
  const char* ins[] = {"in_l", "in_r"};
  for (int c = 0; c < 2; ++c) {
    out_[c] = api_.port_register(client_, outs[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in_[c] = api_.port_register(client_, ins[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  }
  midi_out_ = api_.port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (!out_[0] || !out_[1] || !in_[0] || !in_[1] || !midi_out_) return;
  api_.set_process_callback(client_, &SineClient::on_process, this);
  active_ = api_.activate(client_) == 0;
}

SineClient::~SineClient() {
  if (!client_) return;
  if (active_) api_.deactivate(client_);
  api_.client_close(client_);
}

std::string SineClient::port(const char* short_name) const {
  return std::string(api_.get_client_name(client_)) + ":" + short_name;
}

bool SineClient::connect(const std::string& from, const std::string& to) const {
  return api_.connect(client_, from.c_str(), to.c_str()) == 0;
}

bool SineClient::loop_through(const std::string& client) const {
  return connect(port("out_l"), client + ":Input L") && connect(port("out_r"), client + ":Input R") &&
         connect(client + ":Output L", port("in_l")) && connect(client + ":Output R", port("in_r"));
}

std::optional<std::array<double, 2>> SineClient::measure_gain_db(std::uint64_t settle_frames, std::uint64_t frames) {
  const std::uint64_t settled = processed_frames() + settle_frames;
  if (!eventually([&] { return processed_frames() > settled; })) return std::nullopt;
  restart_measurement(frames);
  if (!eventually([&] { return measurement_done(); })) return std::nullopt;
  std::array<double, 2> gain_db{};
  for (int c = 0; c < 2; ++c) gain_db[c] = 20.0 * std::log10(measured_rms(c) / (kAmplitude[c] / std::sqrt(2.0)));
  return gain_db;
}

void SineClient::restart_measurement(std::uint64_t frames) {
  target_frames_.store(frames);
  measured_frames_.store(0);
  restart_.store(true);
}

double SineClient::measured_rms(int channel) const {
  const auto n = measured_frames_.load();
  return n ? std::sqrt(sum_squares_[channel].load() / static_cast<double>(n)) : 0.0;
}

int SineClient::on_process(jack_nframes_t frames, void* arg) noexcept {
  auto& self = *static_cast<SineClient*>(arg);
  const double step = 2.0 * std::numbers::pi * kFrequencyHz / self.sample_rate_;
  for (int c = 0; c < 2; ++c) {
    auto* out = static_cast<float*>(self.api_.port_get_buffer(self.out_[c], frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
      out[i] = static_cast<float>(kAmplitude[c] * std::sin(step * static_cast<double>(self.phase_ + i)));
    }
  }
  self.phase_ += frames;

  if (self.restart_.exchange(false)) {
    self.sum_squares_[0].store(0.0);
    self.sum_squares_[1].store(0.0);
    self.measured_frames_.store(0);
  } else if (self.measured_frames_.load() < self.target_frames_.load()) {
    for (int c = 0; c < 2; ++c) {
      const auto* in = static_cast<const float*>(self.api_.port_get_buffer(self.in_[c], frames));
      double sum = 0.0;
      for (jack_nframes_t i = 0; i < frames; ++i) sum += static_cast<double>(in[i]) * static_cast<double>(in[i]);
      self.sum_squares_[c].store(self.sum_squares_[c].load() + sum);
    }
    self.measured_frames_.fetch_add(frames);
  }

  void* midi = self.api_.port_get_buffer(self.midi_out_, frames);
  self.api_.midi_clear_buffer(midi);
  const std::int64_t offset = self.note_offset_.exchange(-1);
  if (offset >= 0 && offset < static_cast<std::int64_t>(frames)) {
    const jack_midi_data_t note_on[3] = {0x91, 64, 100};
    if (self.api_.midi_event_write(midi, static_cast<jack_nframes_t>(offset), note_on, 3) == 0) {
      self.notes_sent_.fetch_add(1);
    }
  }
  self.frames_.fetch_add(frames);
  return 0;
}

}  // namespace brimholt::standalone::testing

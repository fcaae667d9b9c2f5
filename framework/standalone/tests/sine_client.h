// A small JACK client for the tests: plays a sine of a different level into each of its two
// audio outputs, measures the level arriving at its two audio inputs, and can send one
// MIDI note on at a chosen offset of the next period. Its process callback uses only
// atomics. [test thread] except the callback.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "framework/standalone/jack_library.h"

namespace brimholt::standalone::testing {

class SineClient {
 public:
  static constexpr double kFrequencyHz = 750.0;  // 64 samples a cycle at 48 kHz
  static constexpr double kAmplitude[2] = {0.5, 0.125};

  SineClient(const JackApi& api, const std::string& name);
  ~SineClient();
  SineClient(const SineClient&) = delete;
  SineClient& operator=(const SineClient&) = delete;

  bool ok() const { return client_ != nullptr && active_; }
  jack_client_t* client() const { return client_; }
  // Full port names: "<client>:out_l" and so on.
  std::string port(const char* short_name) const;
  bool connect(const std::string& from, const std::string& to) const;
  // Connects out_l/out_r to "<client>:Input L/R" of another client and its "Output L/R"
  // back to in_l/in_r: the other client runs in the loop.
  bool loop_through(const std::string& client) const;
  // After `settle_frames` more frames, measures `frames` (whole periods) and returns each
  // input's level relative to the sine sent on that channel, in dB; nullopt when the
  // client stops processing for the 20 s it waits.
  std::optional<std::array<double, 2>> measure_gain_db(std::uint64_t settle_frames, std::uint64_t frames);

  // Restarts the level measurement at the next period; it stops by itself after `frames`
  // (whole periods), so the sums read afterwards belong together.
  void restart_measurement(std::uint64_t frames);
  bool measurement_done() const { return measured_frames_.load() >= target_frames_.load(); }
  // RMS of what arrived at input 0 or 1 over the finished measurement.
  double measured_rms(int channel) const;
  std::uint64_t processed_frames() const { return frames_.load(); }
  // Sends note on (channel 1, key 64, velocity 100) at this offset of the next period.
  void send_note_on(std::uint32_t offset) { note_offset_.store(static_cast<std::int64_t>(offset)); }
  std::uint64_t notes_sent() const { return notes_sent_.load(); }

 private:
  static int on_process(jack_nframes_t frames, void* arg) noexcept;

  const JackApi& api_;
  jack_client_t* client_ = nullptr;
  bool active_ = false;
  jack_port_t* out_[2] = {};
  jack_port_t* in_[2] = {};
  jack_port_t* midi_out_ = nullptr;
  double sample_rate_ = 48000.0;

  std::atomic<std::uint64_t> frames_{0};
  std::atomic<bool> restart_{false};
  std::atomic<std::uint64_t> measured_frames_{0};
  std::atomic<std::uint64_t> target_frames_{0};
  std::atomic<double> sum_squares_[2] = {0.0, 0.0};
  std::atomic<std::int64_t> note_offset_{-1};
  std::atomic<std::uint64_t> notes_sent_{0};
  std::uint64_t phase_ = 0;  // callback only
};

}  // namespace brimholt::standalone::testing

// What the CLAP and VST3 torture drivers share: the timeline an instance is fed from (a
// SignalProgram read at a running frame position), the recording of its main output, and
// the real-time probe around its audio-thread calls. [test thread]: the thread that makes
// the driver is its main thread; process may run on another thread, one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/testing/torture/realtime_probe.h"
#include "framework/testing/torture/signal_program.h"

namespace brimholt::testing::torture {

class StreamedInstance {
 public:
  // ---- lifecycle, as the last activation left it
  bool active() const { return active_; }
  double sample_rate() const { return rate_; }
  std::uint32_t max_frames() const { return max_frames_; }

  // ---- input
  void set_program(const SignalProgram* program) { program_ = program; }
  // Inputs come from the program with its bursts replaced by what they must read as.
  void set_clean_input(bool clean) { clean_input_ = clean; }
  // Frame position of the next block in the timeline (advanced by every block).
  std::uint64_t position() const { return position_; }
  void set_position(std::uint64_t frame) { position_ = frame; }
  std::uint32_t last_frames() const { return last_frames_; }

  // ---- output: every block's main output appended per channel (for comparisons)
  void set_recording(bool on) { recording_ = on; }
  const std::vector<std::vector<float>>& recorded() const { return recorded_; }
  void clear_recorded() { recorded_.assign(recorded_.size(), {}); }

  // ---- heap and lock calls (RealtimeProbe) inside audio-thread calls, except the first
  // process call after each activation
  void set_counting(bool on) { counting_ = on; }
  bool counting() const { return counting_; }
  // Process calls that were counted.
  std::uint64_t counted_calls() const { return counted_calls_; }

 protected:
  StreamedInstance() = default;
  ~StreamedInstance() = default;

  // After a successful activation.
  void activated(double sample_rate, std::uint32_t max_frames) {
    active_ = true;
    first_block_ = true;
    rate_ = sample_rate;
    max_frames_ = max_frames;
  }
  void deactivated() { active_ = false; }
  // Records this many channels of the main output from now on (unless already set).
  void record_channels(std::size_t channels) {
    if (recorded_.empty()) recorded_.assign(channels, {});
  }

  // One input channel of the next block from the program (silence without one).
  void fill_input(float* data, std::uint32_t port, std::uint32_t channel, std::uint32_t frames) const;

  // One process call, counted by the probe when counting (the first after an activation
  // never is).
  template <class Call>
  auto process_call(Call&& call) {
    const bool count = counting_ && !first_block_;
    if (count) RealtimeProbe::arm();
    auto result = call();
    if (count) {
      RealtimeProbe::disarm();
      ++counted_calls_;
    }
    first_block_ = false;
    return result;
  }

  // After a block of `frames`: moves the position on and records the main output (`channels`
  // of them; the others recorded as silence).
  void finish_block(const float* const* outputs, std::uint32_t channels, std::uint32_t frames);

 private:
  bool active_ = false;
  double rate_ = 0.0;
  std::uint32_t max_frames_ = 0;
  bool first_block_ = true;

  const SignalProgram* program_ = nullptr;
  bool clean_input_ = false;
  std::uint64_t position_ = 0;
  std::uint32_t last_frames_ = 0;

  bool recording_ = false;
  std::vector<std::vector<float>> recorded_;
  bool counting_ = false;
  std::uint64_t counted_calls_ = 0;
};

}  // namespace brimholt::testing::torture

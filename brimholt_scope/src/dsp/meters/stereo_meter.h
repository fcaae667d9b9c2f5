// One of the stereo analyser's two meters: the shared loudness and true-peak meter
// (OutputMeter) plus what the analyser draws over time, the sample peak of each 100 ms block
// per channel and a 60 s history of the loudness readout, kept in a LoudnessTap. While
// frozen the peaks go on and no history entry is added; leaving freeze restarts the history.
// [audio thread] process, process_frame and reset: noexcept, no allocation, no locks.
// create: [main thread, not processing].
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_scope/src/dsp/meters/loudness_tap.h"

namespace brimholt::scope {

class StereoMeter {
 public:
  // A meter at round(sample_rate) Hz (at least 16) for two channels on `history`, whose
  // history restarts and whose peaks read -inf; or the loudness meter's error name.
  static std::optional<StereoMeter> create(float sample_rate, std::shared_ptr<LoudnessTap> history, std::string* error);

  // One frame (finite samples), as the plug-in measures it.
  void process_frame(float left, float right, bool frozen) noexcept { process(&left, &right, 1, frozen); }
  // A stretch of frames, with the same results as frame by frame.
  void process(const float* left, const float* right, std::uint64_t frames, bool frozen) noexcept;
  // Loudness measurement, block counter, peaks and history count back to the start.
  void reset() noexcept;

  std::uint64_t block_frames() const noexcept { return block_; }
  std::uint64_t frames_in_block() const noexcept { return count_; }
  const core::OutputMeter& meter() const noexcept { return meter_; }
  const std::shared_ptr<LoudnessTap>& history() const noexcept { return history_; }

 private:
  StereoMeter(core::OutputMeter meter, std::shared_ptr<LoudnessTap> history, std::uint32_t rate);
  void close_block() noexcept;

  core::OutputMeter meter_;
  std::shared_ptr<LoudnessTap> history_;
  std::uint64_t count_ = 0;
  std::uint64_t block_ = 1;  // max(1, rate / 10) frames
  float peak_left_ = 0.0f;   // linear, current block
  float peak_right_ = 0.0f;
  bool frozen_ = false;
};

}  // namespace brimholt::scope

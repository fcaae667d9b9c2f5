// The pitch corrector's engine: one stereo frame in, one out. It runs the pitch detector on
// the undelayed input, delays the audio by a fixed 100 ms so the detector can look ahead,
// derives the correction for the delayed audio, shifts both channels by one ratio, restores
// or moves the spectral envelope, and mixes the result with the latency-aligned dry signal
// under mix, output gain, delta and bypass. It runs the key analysis, which writes the shared
// detected-scale cell, and writes the shared display record.
// Construction: [main thread, not processing] (the plug-in's constructor and initialize); it
// sizes every buffer. tick and reset: [audio thread], noexcept, no allocation, no locks.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "brim_tune/src/dsp/engine/correction_state.h"
#include "brim_tune/src/dsp/engine/scale_model.h"
#include "brim_tune/src/dsp/engine/tune_display.h"
#include "brim_tune/src/dsp/engine/tune_settings.h"
#include "brim_tune/src/dsp/formant/formant_processor.h"
#include "brim_tune/src/dsp/pitch_detector/pitch_detector.h"
#include "brim_tune/src/dsp/pitch_shifter/grain_shifter.h"
#include "brimholt_core/src/delay/delay_line.h"

namespace brimholt::tune {

// The allowed notes: every one when chromatic, else those set in the mask (none set: no
// correction).
struct EffectiveMask {
  bool chromatic = true;
  NoteMask mask{true, true, true, true, true, true, true, true, true, true, true, true};
};

class TuneEngine {
 public:
  // sample_rate_hz below 8000 (or NaN) is taken as 8000. display and scale_result are shared
  // with the plug-in and the editor and must not be null.
  TuneEngine(float sample_rate_hz, std::shared_ptr<TuneDisplay> display, std::shared_ptr<ScaleResult> scale_result);

  // One frame; non-finite input samples are read as 0.
  core::StereoFrame tick(core::StereoFrame input, const TuneSettings& settings) noexcept;
  // Back to the state after construction, without reallocating; the detected scale, the
  // latency fields and the output gain cache stay.
  void reset() noexcept;

  // The allowed notes for these settings and the detected scale as it stands now; cached,
  // recomputed only when an input changed. [audio thread], once per sample.
  EffectiveMask effective_mask(const TuneSettings& settings) noexcept;
  // The key analysis, with each new detector estimate (voiced or not): collects 4.6 s of
  // voiced pitch classes and writes the best of the 36 keys and scales into the cell.
  void analyze_scale(bool scale_detect, const PitchEstimate& estimate) noexcept;

  // Sizes in samples: the fixed input delay (the longest lookahead), the shifter's and the
  // formant processor's latencies and their sum, reported to the host.
  std::uint64_t input_delay() const noexcept { return input_delay_samples_; }
  std::uint64_t shift_latency() const noexcept { return shift_latency_; }
  std::uint64_t formant_latency() const noexcept { return formant_latency_; }
  std::uint64_t total_latency() const noexcept { return total_latency_; }
  float sample_rate() const noexcept { return sample_rate_; }

  // ---- for tests
  const PitchDetector& detector() const noexcept { return detector_; }
  const CorrectionOutput& last_output() const noexcept { return correction_.output(); }
  // The estimate the last tick corrected with (chosen by the lookahead).
  const PitchEstimate& used_estimate() const noexcept { return used_estimate_; }
  const std::array<float, 12>& histogram() const noexcept { return histogram_; }

 private:
  struct MaskInputs {
    NoteMask notes{};
    std::int32_t key = 0;
    std::int32_t scale = 0;
    std::int32_t detected = ScaleResult::kNone;
    bool chromatic = false;
    bool use_scale = false;
    bool scale_detect = false;
  };

  // Recomputes the effective mask when an input changed; true when it did.
  [[gnu::always_inline]] inline bool effective_mask_changed(const TuneSettings& settings) noexcept;
  // The effective mask brought up to date, and copied into the correction's inputs when it
  // changed.
  [[gnu::always_inline]] inline void refresh_mask(const TuneSettings& settings) noexcept;
  [[gnu::noinline]] void recompute_mask(const TuneSettings& settings, std::int32_t detected_value) noexcept;

  float sample_rate_;
  std::uint64_t input_delay_samples_;  // o
  std::uint64_t shift_latency_;        // f
  std::uint64_t formant_latency_;      // t
  std::uint64_t total_latency_;        // u = o + f + t
  std::uint64_t analysis_target_;      // voiced samples the key analysis needs

  PitchDetector detector_;
  std::array<GrainShifter, 2> shifters_;
  std::array<FormantProcessor, 2> formants_;
  // The raw input's history, read at three delays: o (the audio being corrected), o + f
  // (the dry signal aligned with the shifter output) and u (the dry signal aligned with the
  // output). A power-of-two ring longer than u, so every read is a masked index.
  std::vector<core::StereoFrame> history_;
  std::uint64_t history_mask_ = 0;
  std::uint64_t history_pos_ = 0;
  core::DelayLine slew_;                  // only its bypass and delta crossfades
  std::vector<PitchEstimate> estimates_;  // o + 1 estimates, one per sample, for the lookahead
  std::uint64_t estimate_pos_ = 0;
  CorrectionState correction_;
  CorrectionInput correction_input_{};  // rebuilt in place every sample
  PitchEstimate last_estimate_{};
  PitchEstimate used_estimate_{};
  std::shared_ptr<ScaleResult> scale_result_;
  std::shared_ptr<TuneDisplay> display_;

  std::array<float, 12> histogram_{};  // weighted voiced time per pitch class, in samples
  std::uint64_t voiced_samples_ = 0;
  bool analysis_on_ = false;
  bool mask_cached_ = false;
  MaskInputs mask_inputs_{};
  EffectiveMask effective_{};

  float output_db_ = 0.0f;
  float output_gain_ = 1.0f;
  // The lookahead setting and its length in samples, recomputed when the setting changes
  // (NaN always differs).
  float lookahead_ms_ = std::numeric_limits<float>::quiet_NaN();
  std::uint64_t lookahead_samples_ = 0;
};

}  // namespace brimholt::tune

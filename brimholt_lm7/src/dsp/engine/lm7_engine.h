// The detailed compressor's per-sample signal path. The detector hears the main input, or
// its blend with the external sidechain, optionally through the sidechain EQ, delayed so that
// it runs `lookahead` ahead of the audio; it reads the louder channel's peak or a 10 ms RMS.
// The static law (static_gain.h) gives a target gain that attack and release smooth; the wet
// path is the audio delayed by the fixed latency of 10 ms times that gain, the automatic and
// the manual makeup, mixed in parallel with the same aligned dry signal, then the 5 ms bypass
// and delta crossfades. Main and sidechain samples that are not normal numbers are read as 0.
// Construction: [main thread, not processing] (all memory is taken here).
// process and reset: [audio thread], noexcept, no allocation, no locks.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "brimholt_bx4/src/dsp/fast_math.h"
#include "brimholt_core/src/biquad/biquad_design.h"
#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_lm7/src/dsp/clean_comp/static_gain.h"

namespace brimholt::lm7 {

// The larger of a and b where a NaN gives the other (std::fmax, without the library call).
inline float max_ignoring_nan(float a, float b) noexcept { return a < b || a != a ? b : a; }

// Detector modes and sidechain filter types, as the parameters number them.
enum class DetectionMode : std::int32_t { Peak = 0, Rms = 1, Expand = 2 };
enum class SidechainFilter : std::int32_t { LowPass = 0, HighPass = 1, BandPass = 2, LowShelf = 3, HighShelf = 4 };

// One sample's settings, built by the plug-in from its (smoothed) parameters.
struct Lm7Settings {
  std::int32_t sidechain_filter_type = 1;  // SidechainFilter; other values high-pass
  float sidechain_freq = 80.0f;            // Hz, clamped by the design to [10, 0.49 fs]
  float sidechain_q = 0.71f;
  float sidechain_gain = 0.0f;      // dB, scales the sidechain part of the detector input
  float sidechain_mix = 1.0f;       // 0 main .. 1 sidechain, clamped here
  float threshold = -20.0f;         // dB
  float ratio = 4.0f;               // below 1 counts as 1
  float attack = 1.0f;              // ms, below 0.05 counts as 0.05
  float release = 30.0f;            // ms, below 1 counts as 1
  float knee = 6.0f;                // dB
  float lookahead = 0.0f;           // ms, clamped to [0, latency]
  std::int32_t detection_mode = 1;  // DetectionMode; any value but 0 reads the RMS
  float makeup = 0.0f;              // dB
  float mix = 1.0f;                 // dry 0 .. wet 1, clamped here
  bool sidechain_active = false;
  bool sidechain_eq = false;
  bool makeup_auto = false;
  bool bypass = false;
  bool delta = false;
};

// The sidechain pair of one sample, when the host routed one that reaches this sample.
struct Lm7SidechainInput {
  bool present = false;
  float left = 0.0f;
  float right = 0.0f;
};

class Lm7Engine {
 public:
  static constexpr float kLevelFloor = 1e-10f;                // -200 dB
  static constexpr float kDbPerOctave = 6.0205999132796239f;  // 20 log10(2)

  // For the host rate `sample_rate_hz` (below 1000 Hz, and NaN, count as 1000).
  explicit Lm7Engine(float sample_rate_hz);

  core::StereoFrame process(core::StereoFrame input, const Lm7SidechainInput& sidechain, const Lm7Settings& s) noexcept;

  // Up to kChunk samples under one set of settings, exactly as that many process() calls
  // would run them (the output may overwrite the input): the sidechain pair serves the first
  // `side_frames` samples. After each sample sink(output frame, detector level) runs, with
  // gain() and aligned_dry() of that sample.
  static constexpr std::size_t kChunk = 64;
  template <class Sink>
  void process_chunk(const float* in_l, const float* in_r, const float* side_l, const float* side_r,
                     std::size_t side_frames, float* out_l, float* out_r, std::size_t n, const Lm7Settings& s,
                     Sink&& sink) noexcept;

  // Delays, filter states (not their designs) and the RMS window cleared; gain 1, level 0;
  // the crossfades jump to their targets on the next sample.
  void reset() noexcept;

  std::uint64_t latency() const noexcept { return latency_; }
  float sample_rate() const noexcept { return sample_rate_; }
  std::size_t rms_window_length() const noexcept { return rms_window_.size(); }
  std::uint64_t detector_delay() const noexcept { return detector_.delay(); }
  float gain() const noexcept { return gain_; }                      // smoothed, without makeup
  float detector_level() const noexcept { return detector_level_; }  // linear, last sample
  core::StereoFrame aligned_dry() const noexcept { return aligned_dry_; }
  const core::BiquadCoefficients& filter_left() const noexcept { return filter_left_; }
  const core::DelayLine& dry() const noexcept { return delay_; }

 private:
  // A value computed from one or two float inputs, recomputed only when their bits change.
  struct Memo {
    std::uint64_t key = ~std::uint64_t{0};
    float value = 0.0f;
    template <class F>
    float get(float a, float b, F&& compute) noexcept {
      const std::uint64_t k = (std::uint64_t{std::bit_cast<std::uint32_t>(a)} << 32) | std::bit_cast<std::uint32_t>(b);
      if (k != key) {
        key = k;
        value = compute();
      }
      return value;
    }
  };

  // The three parts of a sample: the detector level, the static law's target gain, and the
  // ballistics with the output.
  float detect(float x_l, float x_r, const Lm7SidechainInput& sidechain, const Lm7Settings& s) noexcept;
  // The static law of one set of settings.
  struct GainLaw {
    float threshold, ratio, knee;
    bool expand;
    float edge;  // the linear level beyond which (below, compressing; above, expanding) it gives 0 dB
    float target(float level) const noexcept;
    // target() of n levels, four at a time (each lane exactly as target() gives it).
    void targets(const float* levels, float* out, std::size_t n) const noexcept;
  };
  GainLaw gain_law(const Lm7Settings& s, float ratio) noexcept;
  // The ballistics coefficients and the makeup gain (automatic times manual) of one set.
  struct Timing {
    float attack, release, makeup;
  };
  Timing timing(const Lm7Settings& s, float ratio) noexcept;
  core::StereoFrame deliver(float x_l, float x_r, float target, const Timing& t, const Lm7Settings& s) noexcept;
  // Designs the sidechain filters for new settings; the check runs per sample, the design
  // only when a raw input changed.
  void design_filters(const Lm7Settings& s) noexcept {
    if (s.sidechain_filter_type != filter_type_key_ ||
        std::bit_cast<std::uint32_t>(s.sidechain_freq) != std::bit_cast<std::uint32_t>(filter_freq_key_) ||
        std::bit_cast<std::uint32_t>(s.sidechain_q) != std::bit_cast<std::uint32_t>(filter_q_key_)) {
      redesign_filters(s);
    }
  }
  void redesign_filters(const Lm7Settings& s) noexcept;
  // The detector delay for a lookahead in ms: latency - Z, Z = round(ms * fs / 1000) within
  // [0, latency] (NaN gives 0).
  void set_lookahead(float ms) noexcept;

  float sample_rate_;
  std::uint64_t latency_;
  core::DelayLine delay_;     // the audio: aligned dry, bypass and delta path
  core::DelayLine detector_;  // the detector input, latency - lookahead behind
  std::vector<float> rms_window_;
  std::size_t rms_index_ = 0;
  double rms_sum_ = 0.0;
  core::BiquadCoefficients filter_left_;
  core::BiquadCoefficients filter_right_;
  core::StereoFrame aligned_dry_{};
  std::array<float, kChunk> levels_{};   // a chunk's detector levels
  std::array<float, kChunk> targets_{};  // and its target gains
  float gain_ = 1.0f;
  float detector_level_ = 0.0f;

  // The raw filter inputs of the last design (the design itself compares clamped inputs).
  std::int32_t filter_type_key_ = -1;
  float filter_freq_key_ = 0.0f;
  float filter_q_key_ = 0.0f;
  std::uint32_t lookahead_key_ = 0x7fc00001u;  // the bits of the last lookahead (a NaN no setting has)
  Memo sidechain_gain_;
  Memo attack_;
  Memo release_;
  Memo auto_makeup_;
  Memo makeup_;
  Memo quiet_edge_;  // the linear level at which the compressor's law starts reducing
  Memo loud_edge_;   // the linear level at which the expander's law stops reducing
};

// Inline so that the plug-in's sample loop keeps the engine's state in registers.
inline core::StereoFrame Lm7Engine::process(core::StereoFrame input, const Lm7SidechainInput& sidechain,
                                            const Lm7Settings& s) noexcept {
  const float x_l = core::zero_if_not_normal(input.left);
  const float x_r = core::zero_if_not_normal(input.right);
  const float ratio = max_ignoring_nan(s.ratio, 1.0f);
  const float level = detect(x_l, x_r, sidechain, s);
  const float target = gain_law(s, ratio).target(level);
  return deliver(x_l, x_r, target, timing(s, ratio), s);
}

template <class Sink>
void Lm7Engine::process_chunk(const float* in_l, const float* in_r, const float* side_l, const float* side_r,
                              std::size_t side_frames, float* out_l, float* out_r, std::size_t n, const Lm7Settings& s,
                              Sink&& sink) noexcept {
  const float ratio = max_ignoring_nan(s.ratio, 1.0f);
  // Three passes, each the per-sample step's own: the detector (its rings and RMS sum are
  // the only state carried), the static law (no state: the samples overlap in the
  // processor), then the ballistics and the output.
  for (std::size_t i = 0; i < n; ++i) {
    Lm7SidechainInput side;
    if (i < side_frames) side = {true, side_l[i], side_r[i]};
    levels_[i] = detect(core::zero_if_not_normal(in_l[i]), core::zero_if_not_normal(in_r[i]), side, s);
  }
  const GainLaw law = gain_law(s, ratio);
  law.targets(levels_.data(), targets_.data(), n);
  const Timing t = timing(s, ratio);
  for (std::size_t i = 0; i < n; ++i) {
    const core::StereoFrame out =
        deliver(core::zero_if_not_normal(in_l[i]), core::zero_if_not_normal(in_r[i]), targets_[i], t, s);
    out_l[i] = out.left;
    out_r[i] = out.right;
    detector_level_ = levels_[i];
    sink(out, levels_[i]);
  }
}

[[gnu::always_inline]] inline float Lm7Engine::detect(float x_l, float x_r, const Lm7SidechainInput& sidechain,
                                                      const Lm7Settings& s) noexcept {
  // Lookahead: the detector runs Z samples ahead of the audio, which always waits `latency`.
  if (std::bit_cast<std::uint32_t>(s.lookahead) != lookahead_key_) set_lookahead(s.lookahead);

  // Detector input: the main pair, or its blend with the gained sidechain.
  float d_l = x_l;
  float d_r = x_r;
  if (s.sidechain_active && sidechain.present) {
    const float h =
        sidechain_gain_.get(s.sidechain_gain, 0.0f, [&] { return std::pow(10.0f, s.sidechain_gain / 20.0f); });
    const float m = std::clamp(s.sidechain_mix, 0.0f, 1.0f);
    d_l = (1.0f - m) * x_l + m * h * core::zero_if_not_normal(sidechain.left);
    d_r = (1.0f - m) * x_r + m * h * core::zero_if_not_normal(sidechain.right);
  }

  // The sidechain EQ shapes what the detector hears, never the audio.
  if (s.sidechain_eq) {
    design_filters(s);
    d_l = core::biquad_step_flushed(filter_left_, core::zero_if_not_normal(d_l));
    d_r = core::biquad_step_flushed(filter_right_, core::zero_if_not_normal(d_r));
  }

  const core::StereoFrame e = detector_.push({d_l, d_r});

  // The 10 ms window of mean squares, summed in double precision.
  const float p = (e.left * e.left + e.right * e.right) * 0.5f;
  float& slot = rms_window_[rms_index_];
  const float old = slot;
  slot = p;
  rms_index_ = rms_index_ + 1 == rms_window_.size() ? 0 : rms_index_ + 1;
  const double sum = rms_sum_ + static_cast<double>(p) - static_cast<double>(old);
  rms_sum_ = sum > 0.0 ? sum : 0.0;  // never negative; NaN becomes 0

  float level;
  if (s.detection_mode != static_cast<std::int32_t>(DetectionMode::Peak)) {
    level = std::sqrt(static_cast<float>(rms_sum_ / static_cast<double>(rms_window_.size())));
  } else {
    level = max_ignoring_nan(std::fabs(e.left), std::fabs(e.right));
  }
  detector_level_ = level;
  return level;
}

[[gnu::always_inline]] inline core::StereoFrame Lm7Engine::deliver(float x_l, float x_r, float target, const Timing& t,
                                                                   const Lm7Settings& s) noexcept {
  // Ballistics: attack while the gain falls, release otherwise (NaN included).
  const float k = target < gain_ ? t.attack : t.release;
  gain_ = target * (1.0f - k) + gain_ * k;

  // The aligned dry pair serves the parallel mix and the bypass and delta paths alike.
  const core::StereoFrame u = delay_.push({x_l, x_r});
  aligned_dry_ = u;
  const core::CrossfadeMix fade = delay_.advance_mix(s.bypass, s.delta);

  const float m = std::clamp(s.mix, 0.0f, 1.0f);
  const float wet_gain = gain_ * t.makeup;
  const float wet_l = (1.0f - m) * u.left + m * u.left * wet_gain;
  const float wet_r = (1.0f - m) * u.right + m * u.right * wet_gain;
  return {core::delay_output(wet_l, u.left, fade), core::delay_output(wet_r, u.right, fade)};
}

inline Lm7Engine::GainLaw Lm7Engine::gain_law(const Lm7Settings& s, float ratio) noexcept {
  GainLaw law{s.threshold, ratio, s.knee, s.detection_mode == static_cast<std::int32_t>(DetectionMode::Expand), 0.0f};
  // Levels safely outside the reducing part of the law skip the logarithm: the law gives
  // 0 dB there, and 10^0 is 1. The margins cover the rounding of the edge level.
  if (law.expand) {
    law.edge = 1.001f * loud_edge_.get(s.threshold, s.knee, [&] {
      return std::pow(10.0f, (s.knee > 0.0f ? s.threshold + s.knee / 2.0f : s.threshold) / 20.0f);
    });
  } else {
    law.edge = 0.999f * quiet_edge_.get(s.threshold, s.knee, [&] {
      return std::pow(10.0f, (s.knee > 0.0f ? s.threshold - s.knee / 2.0f : s.threshold) / 20.0f);
    });
  }
  return law;
}

inline float Lm7Engine::GainLaw::target(float level) const noexcept {
  if (expand ? level > edge : level < edge) return 1.0f;
  // 20 log10(x) and 10^(dB / 20) through the compressors' inline base-2 functions (about
  // 2e-7 relative: far below what a level or a gain needs).
  const float level_db =
      kDbPerOctave * bx4::fast_log2(max_ignoring_nan(level, kLevelFloor));  // NaN counts as the floor
  const float gain_db = static_gain_db(level_db, threshold, ratio, knee, expand);
  return bx4::fast_exp2(gain_db * (1.0f / kDbPerOctave));
}

inline Lm7Engine::Timing Lm7Engine::timing(const Lm7Settings& s, float ratio) noexcept {
  Timing t;
  t.attack = attack_.get(s.attack, 0.0f,
                         [&] { return std::exp(-1.0f / (std::fmax(s.attack, 0.05f) / 1000.0f * sample_rate_)); });
  t.release = release_.get(s.release, 0.0f,
                           [&] { return std::exp(-1.0f / (sample_rate_ * std::fmax(s.release, 1.0f) / 1000.0f)); });
  // Automatic makeup: 60 % of what a hard knee takes from a full-scale level.
  const float a =
      s.makeup_auto
          ? auto_makeup_.get(s.threshold, ratio,
                             [&] { return std::pow(10.0f, -0.6f * s.threshold * (1.0f - 1.0f / ratio) / 20.0f); })
          : 1.0f;
  t.makeup = a * makeup_.get(s.makeup, 0.0f, [&] { return std::pow(10.0f, s.makeup / 20.0f); });
  return t;
}

}  // namespace brimholt::lm7

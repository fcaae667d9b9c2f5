// The distortion's signal engine: input trim, three nonlinear models (Distortion: an
// asymmetric diode-like tanh after a 1.2 kHz bell; Drive: a hard clip between tilt shelves;
// Overdrive: a tanh between a high-pass and a 3.2 kHz shelf) shaped by four characters, an
// optional complementary three-band split with a drive offset per band, a static four-node
// EQ on the wet signal, dry/wet mix, output volume, and the delta and bypass crossfades of
// the dry line. Every switch glides: models, characters, multiband and band and node enables
// over 20 ms, bypass and delta over 5 ms. No oversampling, no lookahead, no latency.
//
// Construction: [main thread, not processing] (allocates the dry line's one frame).
// process, reset: [audio thread], noexcept, no allocation, no locks.
// transfer_law, transfer_curve_points, character_description, character_constants:
// [any thread] pure functions over the fixed character table (the editor draws them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "brimholt_core/src/biquad/biquad_design.h"
#include "brimholt_core/src/delay/delay_line.h"
#include "framework/gui/geometry.h"

namespace brimholt::distortion {

using core::StereoFrame;

enum class DistortionModel : std::uint8_t { Distortion = 0, Drive = 1, Overdrive = 2 };
enum class DistortionCharacter : std::uint8_t { Clean = 0, Warm = 1, Aggressive = 2, Vintage = 3 };

inline constexpr std::size_t kModelCount = 3;
inline constexpr std::size_t kCharacterCount = 4;
inline constexpr std::size_t kBandCount = 3;    // low, mid, high
inline constexpr std::size_t kEqNodeCount = 4;  // low shelf, low bell, high bell, high shelf

// Display names, in index order.
inline constexpr std::array<const char*, kModelCount> kModelNames = {"Distortion", "Drive", "Overdrive"};
inline constexpr std::array<const char*, kCharacterCount> kCharacterNames = {"Clean", "Warm", "Aggressive", "Vintage"};

// Index -> variant, clamped into range (below 0 the first, above the last the last).
DistortionModel model_from_index(std::int64_t index) noexcept;
DistortionCharacter character_from_index(std::int64_t index) noexcept;

// The six constants of one character.
struct CharacterConstants {
  float clip_threshold = 1.0f;   // Drive: hard-clip level, full scale
  float positive_slope = 1.3f;   // Distortion: tanh slope of positive input
  float negative_slope = 0.9f;   // Distortion: tanh slope of negative input
  float negative_scale = 0.85f;  // Distortion: output scale of the negative half
  float ceiling = 0.85f;         // Distortion: symmetric output clamp
  float highpass_hz = 720.0f;    // Overdrive: pre-filter corner

  bool operator==(const CharacterConstants&) const = default;
};

// The fixed character table: Clean, Warm, Aggressive, Vintage.
inline constexpr std::array<CharacterConstants, kCharacterCount> kCharacterTable = {{
    {1.35f, 1.0f, 1.0f, 1.0f, 1.0f, 180.0f},
    {1.0f, 1.3f, 0.9f, 0.85f, 0.85f, 720.0f},
    {0.65f, 1.65f, 0.75f, 0.7f, 0.7f, 1100.0f},
    {0.85f, 1.15f, 0.8f, 0.8f, 0.9f, 360.0f},
}};

// The table column of a character.
inline const CharacterConstants& character_constants(DistortionCharacter c) noexcept {
  return kCharacterTable[static_cast<std::size_t>(c)];
}

// The static curve of a model (no drive gain, no filters), for display. Model index 0
// Distortion, 1 Drive, anything else Overdrive.
float transfer_law(float x, std::uint32_t model, const CharacterConstants& k) noexcept;

inline constexpr std::size_t kTransferCurvePoints = 97;

// transfer_law sampled at inputs i / 24 - 2 (i = 0..96, -2..+2 full scale) and placed in rect:
// x linearly from left to right, an output of +-1.5 spanning 84 % of the height around the
// middle (positive up).
std::array<gui::Vec2, kTransferCurvePoints> transfer_curve_points(const gui::Rect& rect, std::uint32_t model,
                                                                  const CharacterConstants& k);

// The character selector's explanation of character `character` under model `model` (both
// clamped), from the fixed table: for Distortion the two slopes, the negative scale and the
// ceiling; for Drive the clip threshold; for Overdrive the high-pass corner.
std::string character_description(std::uint32_t character, std::uint32_t model);

// ---- the static EQ's nodes

struct EqNodeSettings {
  float freq = 1000.0f;  // Hz
  float gain = 0.0f;     // dB
  float q = 0.707f;
  bool enabled = true;
};

// Shapes and names of the four nodes, fixed.
inline constexpr std::array<core::BiquadShape, kEqNodeCount> kEqNodeShapes = {
    core::BiquadShape::LowShelf, core::BiquadShape::Peak, core::BiquadShape::Peak, core::BiquadShape::HighShelf};
inline constexpr std::array<const char*, kEqNodeCount> kEqNodeNames = {"Low shelf", "Low bell", "High bell",
                                                                       "High shelf"};
inline constexpr std::array<float, kEqNodeCount> kEqNodeDefaultHz = {120.0f, 800.0f, 3500.0f, 12000.0f};

// The values of one sample, as the plug-in reads them from its parameters.
struct DistortionSettings {
  DistortionModel model = DistortionModel::Distortion;
  DistortionCharacter character = DistortionCharacter::Warm;
  std::array<EqNodeSettings, kEqNodeCount> eq_nodes = {{{120.0f, 0.0f, 0.707f, true},
                                                        {800.0f, 0.0f, 0.707f, true},
                                                        {3500.0f, 0.0f, 0.707f, true},
                                                        {12000.0f, 0.0f, 0.707f, true}}};
  float volume = 0.5f;                                            // linear gain, 0..1
  float saturation = 0.5f;                                        // drive, 0..1
  float color = 0.5f;                                             // tone, 0..1
  float input = 0.0f;                                             // trim, dB
  float mix = 1.0f;                                               // 0..1
  float crossover_low = 250.0f;                                   // Hz
  float crossover_high = 4000.0f;                                 // Hz
  std::array<float, kBandCount> band_drive = {0.0f, 0.0f, 0.0f};  // dB
  bool bypass = false;
  bool delta = false;
  bool multiband = false;
  std::array<bool, kBandCount> band_enabled = {true, true, true};
  bool eq_enabled = false;
};

// ---- building blocks (public for tests)

// A click-free switch: moves linearly from where it stands to a new target over a fixed
// number of samples; the first advance after construction or reset jumps to the target.
struct LinearRamp {
  float value = 0.0f;
  float start = 0.0f;
  float target = 0.0f;
  std::uint32_t step = 0;
  std::uint32_t steps = 1;
  bool initialised = false;

  float advance(float t) noexcept {
    if (!initialised) {
      value = t;
      target = t;
      step = steps;
      initialised = true;
      return value;
    }
    if (t != target) {
      start = value;
      target = t;
      step = 0;
    }
    if (step < steps) {
      ++step;
      value = step == steps ? target : start + static_cast<float>(step) * (target - start) / static_cast<float>(steps);
    }
    return value;
  }
};

// A decibel value converted to a linear gain only when it changes; exactly 1 at 0 dB.
struct DbGainCache {
  float last_db = 0.0f;
  float gain = 1.0f;

  float gain_for(float db) noexcept;
};

// The complementary three-band split: two one-pole low-passes in series on the remainder, so
// low + mid + high is the input apart from float rounding.
struct BandSplit {
  struct Bands {
    StereoFrame low, mid, high;
  };

  std::array<float, 2> low_state = {0.0f, 0.0f};
  std::array<float, 2> high_state = {0.0f, 0.0f};
  float low_coefficient = 0.0f;
  float high_coefficient = 0.0f;
  float low_corner = 0.0f;  // clamped corners the coefficients belong to; 0: none yet
  float high_corner = 0.0f;
  // The crossovers as given on the last call (NaN: none yet), so the clamping runs only when
  // they move.
  float low_input = std::numeric_limits<float>::quiet_NaN();
  float high_input = std::numeric_limits<float>::quiet_NaN();
  float sample_rate = 1000.0f;

  explicit BandSplit(float rate = 1000.0f) noexcept : sample_rate(rate) {}

  // The corners actually used for the given crossovers: low in [20, top / 1.05], high in
  // [1.05 low, top] with top = min(0.49 rate, 20 kHz).
  struct Corners {
    float low, high;
  };
  Corners corners(float crossover_low_hz, float crossover_high_hz) const noexcept;

  Bands process(StereoFrame x, float crossover_low_hz, float crossover_high_hz) noexcept;
  void clear() noexcept { low_state = high_state = {0.0f, 0.0f}; }
};

// The filters of one model in one bank: first and second filter, left and right channel.
struct ModelStage {
  core::BiquadCoefficients first_left, first_right, second_left, second_right;
  void clear_states() noexcept;
};

// The designed filters of one model for the current colour and character.
struct ModelFilterDesign {
  std::uint32_t model = 3;  // 3: nothing designed yet
  float color = 0.0f;
  float highpass_hz = 0.0f;
  core::BiquadDesign first{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  core::BiquadDesign second{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

// One signal through the three models, each running only while selected or fading.
struct ModelBank {
  std::array<ModelStage, kModelCount> stages{};
  std::array<bool, kModelCount> active = {false, false, false};
  bool initialised = false;
};

class DistortionEngine {
 public:
  // Ramps of 20 ms and crossfades of 5 ms at max(sample_rate_hz, 1000).
  explicit DistortionEngine(float sample_rate_hz);

  // Clears every filter state, the split, the dry line and the ramps (so the next sample
  // takes every switch at its target at once); designs and gain caches stay.
  void reset() noexcept;

  // One stereo frame; returns the delivered frame (every value a normal number or 0).
  StereoFrame process(StereoFrame input, const DistortionSettings& s) noexcept;

  float sample_rate() const noexcept { return sample_rate_; }
  std::uint32_t ramp_steps() const noexcept { return ramp_steps_; }
  float crossfade_step() const noexcept { return dry_.crossfade_step(); }

  // ---- state, for tests
  const CharacterConstants& current_constants() const noexcept { return current_; }
  float model_weight(DistortionModel m) const noexcept { return model_ramps_[static_cast<std::size_t>(m)].value; }
  float multiband_weight() const noexcept { return multiband_ramp_.value; }
  float eq_node_weight(std::size_t node) const noexcept { return eq_ramps_[node].value; }
  const ModelBank& bank(std::size_t index) const noexcept { return banks_[index]; }  // 0 full, 1 low, 2 mid, 3 high
  const core::BiquadCoefficients& eq_filter(std::size_t node) const noexcept { return eq_left_[node]; }
  const BandSplit& split() const noexcept { return split_; }
  core::CrossfadeMix dry_mix() const noexcept { return dry_.mix(); }

 private:
  static constexpr std::size_t kBankCount = 4;  // full band, low, mid, high

  // The banks that run on one sample, side by side: bank j's input channels in lanes 2j and
  // 2j + 1 (replaced by what the models made of them) and its band gain.
  struct BankLanes {
    std::array<ModelBank*, kBankCount> bank;
    std::array<float, 2 * kBankCount> in;
    std::array<float, kBankCount> gain;
  };
  // Runs the first count banks of lanes through the models that are selected or fading, each
  // weighted.
  void run_banks(BankLanes& lanes, std::size_t count, const std::array<float, kModelCount>& weights,
                 std::size_t selected, float drive) noexcept;
  void update_designs(const std::array<float, kModelCount>& weights, std::size_t selected, float color) noexcept;
  StereoFrame run_eq(StereoFrame x, const DistortionSettings& s) noexcept;

  std::array<ModelFilterDesign, kModelCount> designs_{};
  std::uint32_t character_index_ = 1;
  // What update_designs last saw: the running models (bit m for model m; 0 before the first
  // call), the colour and the high-pass corner.
  std::uint32_t designed_running_ = 0;
  float designed_color_ = 0.0f;
  float designed_highpass_ = 0.0f;
  core::DelayLine dry_;
  std::array<LinearRamp, kModelCount> model_ramps_{};
  LinearRamp multiband_ramp_{};
  std::array<LinearRamp, kBandCount> band_ramps_{};
  LinearRamp character_ramp_{};
  std::array<LinearRamp, kEqNodeCount> eq_ramps_{};
  std::array<ModelBank, kBankCount> banks_{};
  std::array<core::BiquadCoefficients, kEqNodeCount> eq_left_{};
  std::array<core::BiquadCoefficients, kEqNodeCount> eq_right_{};
  // The bits of each node's frequency, gain and Q at its last design (NaN patterns: none yet).
  std::array<std::array<std::uint32_t, 3>, kEqNodeCount> eq_inputs_ = [] {
    std::array<std::array<std::uint32_t, 3>, kEqNodeCount> a{};
    for (auto& node : a) node = {0xffffffffu, 0xffffffffu, 0xffffffffu};
    return a;
  }();
  bool eq_faded_out_ = false;  // the EQ was off with every node's fade at 0 on the last sample
  DbGainCache input_gain_{};
  std::array<DbGainCache, kBandCount> band_gains_{};
  CharacterConstants start_{};
  CharacterConstants current_{};
  float sample_rate_ = 1000.0f;
  std::uint32_t ramp_steps_ = 20;
  BandSplit split_;
};

}  // namespace brimholt::distortion

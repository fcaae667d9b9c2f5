// The distortion's parameter set as rows: 35 parameters in the order hosts and preset files
// list them (twelve at the top, three band groups low_ mid_ high_, the static EQ switch and
// four EQ-node groups eq1_ .. eq4_), plus the persisted "editor-state". Stored keys nobody
// knows are logged once each at trace level.
// Values: [any thread] (the framework's atomics). Smoothers and settings(): [audio thread].
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brimholt_distortion/src/dsp/engine/distortion_engine.h"
#include "framework/plugin/param_set.h"

namespace brimholt::distortion {

// ---- value texts (the framework appends the unit)

// 20 log10(gain) with one decimal ("-6.0" for 0.5); "-inf" at 0 and below.
std::string gain_db_text(float gain);
// Trims, removes every trailing "dB" (exactly that case), trims again and reads a decimal
// number x ("-inf" included); the gain is 10^(x / 20). Anything else is refused.
std::optional<float> gain_db_value(std::string_view text);
// The value times 100 without decimals ("50" for 0.5).
std::string percent_text(float value);
// Trims, removes every trailing '%', trims again, reads a decimal number and divides by 100.
std::optional<float> percent_value(std::string_view text);
// The variant name of the index, clamped into range.
std::string model_text(std::int32_t index);
std::string character_text(std::int32_t index);
// A variant name in any ASCII case (surrounding white space ignored), or an index below the
// number of variants.
std::optional<std::int32_t> model_value(std::string_view text);
std::optional<std::int32_t> character_value(std::string_view text);

// One band of the multiband split: names "<Band> enabled", "<Band> Drive".
class BandParams : public plugin::ParamGroup {
 public:
  using ParamGroup::ParamGroup;

  plugin::BoolParam& enable = add_bool({.id = "enable", .name = "enabled", .default_value = true});
  plugin::FloatParam& drive =
      add_float({.id = "drive",
                 .name = "Drive",
                 .range = plugin::FloatRange::linear(-18.0f, 18.0f),
                 .unit = " dB",
                 .smoother = plugin::Smoother::linear(20.0f)});  // dB offset on the band's pre-gain
};

// One node of the static EQ; the four groups share their display names and differ in the
// frequency default (120, 800, 3500, 12000 Hz by index).
class EqNodeParams : public plugin::ParamGroup {
 public:
  using ParamGroup::ParamGroup;

  plugin::BoolParam& enable = add_bool({.id = "enable", .name = "Band enabled", .default_value = true});
  plugin::FloatParam& freq = add_float({.id = "freq",
                                        .name = "Frequency",
                                        .range = plugin::FloatRange::skewed(10.0f, 22000.0f, 0.25f),
                                        .default_value = kEqNodeDefaultHz[static_cast<std::size_t>(index())],
                                        .unit = " Hz",
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& gain = add_float({.id = "gain",
                                        .name = "Gain",
                                        .range = plugin::FloatRange::linear(-12.0f, 12.0f),
                                        .unit = " dB",
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& q = add_float({.id = "q",
                                     .name = "Q",
                                     .range = plugin::FloatRange::skewed(0.2f, 5.0f, 0.35f),
                                     .default_value = 0.707f,
                                     .smoother = plugin::Smoother::linear(20.0f)});

  // [audio thread] Advances the frequency, gain and Q smoothers one step.
  EqNodeSettings settings() noexcept {
    return {freq.smoothed.next(), gain.smoothed.next(), q.smoothed.next(), enable.value()};
  }
};

class DistortionParams : public plugin::ParamSet {
 public:
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
  // Linear output gain, [0, 1], default 0.5 (-6 dB).
  plugin::FloatParam& volume = add_float({.id = "volume",
                                          .name = "Output",
                                          .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                          .default_value = 0.5f,
                                          .unit = " dB",
                                          .smoother = plugin::Smoother::linear(20.0f),
                                          .format = gain_db_text,
                                          .parse = gain_db_value});
  plugin::FloatParam& saturation = add_float({.id = "saturation",
                                              .name = "Drive",
                                              .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                              .default_value = 0.5f,
                                              .unit = " %",
                                              .smoother = plugin::Smoother::linear(20.0f),
                                              .format = percent_text,
                                              .parse = percent_value});
  plugin::FloatParam& color = add_float({.id = "color",
                                         .name = "Tone",
                                         .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                         .default_value = 0.5f,
                                         .unit = " %",
                                         .smoother = plugin::Smoother::linear(20.0f),
                                         .format = percent_text,
                                         .parse = percent_value});
  plugin::FloatParam& input = add_float({.id = "input",
                                         .name = "Input",
                                         .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                         .unit = " dB",
                                         .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& mix = add_float({.id = "mix",
                                       .name = "Mix",
                                       .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                       .default_value = 1.0f,
                                       .unit = " %",
                                       .smoother = plugin::Smoother::linear(20.0f),
                                       .format = percent_text,
                                       .parse = percent_value});
  plugin::IntParam& model =
      add_int({.id = "model", .name = "Model", .range = {0, 2}, .format = model_text, .parse = model_value});
  plugin::IntParam& character = add_int({.id = "character",
                                         .name = "Character",
                                         .range = {0, 3},
                                         .default_value = 1,
                                         .format = character_text,
                                         .parse = character_value});
  plugin::BoolParam& multiband = add_bool({.id = "multiband", .name = "Multiband"});
  plugin::FloatParam& crossover_low = add_float({.id = "crossover_low",
                                                 .name = "Low / Mid",
                                                 .range = plugin::FloatRange::skewed(20.0f, 1800.0f, 0.35f),
                                                 .default_value = 250.0f,
                                                 .unit = " Hz",
                                                 .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& crossover_high = add_float({.id = "crossover_high",
                                                  .name = "Mid / High",
                                                  .range = plugin::FloatRange::skewed(2000.0f, 20000.0f, 0.35f),
                                                  .default_value = 4000.0f,
                                                  .unit = " Hz",
                                                  .smoother = plugin::Smoother::linear(20.0f)});
  // Low, mid, high.
  std::array<BandParams, kBandCount> bands = plugin::make_groups<BandParams, kBandCount>(*this, band_group_names);
  plugin::BoolParam& eq = add_bool({.id = "eq", .name = "Static EQ"});
  // Low shelf, low bell, high bell, high shelf.
  std::array<EqNodeParams, kEqNodeCount> eq_nodes =
      plugin::make_groups<EqNodeParams, kEqNodeCount>(*this, eq_node_group_names);

  BandParams& low() { return bands[0]; }
  BandParams& mid() { return bands[1]; }
  BandParams& high() { return bands[2]; }

  // [audio thread] The engine's settings of the next sample: every smoother advanced one
  // step, switches and integers as they stand.
  DistortionSettings next_settings() noexcept;
  // [audio thread] The same without advancing any smoother (their present values).
  DistortionSettings current_settings() const noexcept;
  // [audio thread] Whether any smoother is still moving.
  bool smoothing() const noexcept;

  // The group names: ids low_, mid_, high_; groups "Low band" ..; names "Low enabled" ..
  static plugin::GroupNames band_group_names(std::int32_t index);
  // ids eq1_ .. eq4_; groups "EQ Low shelf" .. "EQ High shelf"; names shared.
  static plugin::GroupNames eq_node_group_names(std::int32_t index);

 protected:
  void report_unknown_field(std::string_view key) const override;
};

}  // namespace brimholt::distortion

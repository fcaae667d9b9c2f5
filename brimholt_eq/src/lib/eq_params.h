// The equaliser's parameter set as rows: bypass, delta, the active band count, twelve
// identical band groups (b1_ .. b12_) and the output gain, in the order hosts and preset
// files list them.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/param_set.h"

namespace brimholt::eq {

// The value of a band's `type`, also the shape code of its filter.
enum class BandType : std::uint8_t {
  LowCut = 0,     // "Low Cut / High-pass"
  LowShelf = 1,   // "Low shelf"
  Bell = 2,       // "Bell"
  HighShelf = 3,  // "High shelf"
  HighCut = 4,    // "High Cut / Low-pass"
  Notch = 5,      // "Notch"
};

// The name the editor shows for a type value (values above 5 read as 5).
std::string_view band_type_name(std::int32_t type) noexcept;

// Text of a cut slope value (clamped to 0..2): "12 dB/oct", "24 dB/oct" or "48 dB/oct".
std::string format_cut_slope(std::int32_t value);
// Reads a cut slope text: "24 dB/oct", "24dB/oct" and " 48 " give the slope of that many
// dB per octave (12, 24, 48 -> 0, 1, 2); a bare 0, 1 or 2 is the value itself. Anything
// else is rejected.
std::optional<std::int32_t> parse_cut_slope(std::string_view text);

// The factory layout of the twelve bands: their type, frequency and Q before any edit.
struct BandDefaults {
  BandType type;
  float frequency_hz;
  float q;
};
inline constexpr std::array<BandDefaults, 12> kBandDefaults{{
    {BandType::LowCut, 40.0f, 0.707f},
    {BandType::LowShelf, 120.0f, 0.707f},
    {BandType::Bell, 1000.0f, 1.0f},
    {BandType::HighShelf, 8000.0f, 0.707f},
    {BandType::Bell, 250.0f, 1.0f},
    {BandType::Bell, 500.0f, 1.0f},
    {BandType::Bell, 2500.0f, 1.0f},
    {BandType::HighCut, 18000.0f, 0.707f},
    {BandType::Bell, 400.0f, 1.0f},
    {BandType::Bell, 1500.0f, 1.0f},
    {BandType::Bell, 4500.0f, 1.0f},
    {BandType::Bell, 12000.0f, 1.0f},
}};

// The eleven parameters of one band (index() 0..11; ids b{n}_, names "Band {n} ...").
class BandParams : public plugin::ParamGroup {
 public:
  using ParamGroup::ParamGroup;

  plugin::BoolParam& enable = add_bool({.id = "enable", .name = "Enable"});
  plugin::IntParam& type = add_int(
      {.id = "type", .name = "Type", .range = {0, 5}, .default_value = static_cast<std::int32_t>(defaults().type)});
  plugin::FloatParam& freq = add_float({.id = "freq",
                                        .name = "Freq",
                                        .range = plugin::FloatRange::skewed(10.0f, 22000.0f, 0.25f),
                                        .default_value = defaults().frequency_hz,
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& gain = add_float({.id = "gain",
                                        .name = "Gain",
                                        .range = plugin::FloatRange::linear(-30.0f, 30.0f),
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& q = add_float({.id = "q",
                                     .name = "Q",
                                     .range = plugin::FloatRange::skewed(0.05f, 18.0f, 0.3f),
                                     .default_value = defaults().q,
                                     .smoother = plugin::Smoother::linear(20.0f)});
  plugin::BoolParam& solo = add_bool({.id = "solo", .name = "Solo"});
  plugin::BoolParam& present =
      add_bool({.id = "present", .name = "Present", .default_value = true});  // the slot holds a band
  plugin::BoolParam& dynamic = add_bool({.id = "dynamic", .name = "Dynamic"});
  plugin::FloatParam& threshold = add_float({.id = "threshold",
                                             .name = "Threshold",
                                             .range = plugin::FloatRange::linear(-72.0f, 0.0f),
                                             .default_value = -24.0f,
                                             .unit = " dB"});
  plugin::FloatParam& range = add_float({.id = "range",
                                         .name = "Dynamic Range",
                                         .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                         .default_value = -6.0f,
                                         .unit = " dB"});
  // 0..2: 12, 24, 48 dB/oct (cut types only).
  plugin::IntParam& slope = add_int(
      {.id = "slope", .name = "Cut Slope", .range = {0, 2}, .format = format_cut_slope, .parse = parse_cut_slope});

 private:
  const BandDefaults& defaults() const { return kBandDefaults[static_cast<std::size_t>(index())]; }
};

// Persisted fields: "editor-state" only (the framework's).
class EqParams : public plugin::ParamSet {
 public:
  static constexpr std::size_t kBands = 12;

  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta Listen"});
  plugin::IntParam& active_bands_count =
      add_int({.id = "active_bands_count", .name = "Active Bands Count", .range = {0, 12}});
  std::array<BandParams, kBands> bands = plugin::make_groups<BandParams, kBands>(
      *this, [](std::int32_t i) { return plugin::numbered_group("b", "Band ", i + 1); });
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output Gain",
                                          .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                          .smoother = plugin::Smoother::linear(20.0f)});
};

}  // namespace brimholt::eq

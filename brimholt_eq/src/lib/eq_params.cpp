#include "brimholt_eq/src/lib/eq_params.h"

#include <algorithm>
#include <charconv>

#include "framework/plugin/log.h"

namespace brimholt::eq {

namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

// A whole-text decimal integer with an optional sign.
std::optional<std::int32_t> parse_integer(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string band_name(std::int32_t index, std::string_view word) {
  return "Band " + std::to_string(index + 1) + " " + std::string(word);
}

}  // namespace

std::string_view band_type_name(std::int32_t type) noexcept {
  switch (std::clamp(type, 0, 5)) {
    case 0: return "Low Cut / High-pass";
    case 1: return "Low shelf";
    case 2: return "Bell";
    case 3: return "High shelf";
    case 4: return "High Cut / Low-pass";
    default: return "Notch";
  }
}

std::string format_cut_slope(std::int32_t value) {
  static constexpr int kDbPerOctave[] = {12, 24, 48};
  return std::to_string(kDbPerOctave[std::clamp(value, 0, 2)]) + " dB/oct";
}

std::optional<std::int32_t> parse_cut_slope(std::string_view text) {
  constexpr std::string_view kUnit = "dB/oct";
  const std::string_view trimmed = trim(text);
  std::string_view rest = trimmed;
  while (rest.size() >= kUnit.size() && rest.substr(rest.size() - kUnit.size()) == kUnit) {
    rest.remove_suffix(kUnit.size());
  }
  if (const auto db = parse_integer(trim(rest))) {
    if (*db == 12) return 0;
    if (*db == 24) return 1;
    if (*db == 48) return 2;
  }
  if (const auto v = parse_integer(trimmed); v && *v >= 0 && *v <= 2) return *v;
  return std::nullopt;
}

BandParams::BandParams(std::int32_t index, BandType band_type, float frequency_hz, float gain_db, float q_value,
                       bool enable_value)
    : enable(band_name(index, "Enable"), enable_value),
      type(band_name(index, "Type"), static_cast<std::int32_t>(band_type), plugin::IntRange{0, 5}),
      freq(band_name(index, "Freq"), frequency_hz, plugin::FloatRange::skewed(10.0f, 22000.0f, 0.25f)),
      gain(band_name(index, "Gain"), gain_db, plugin::FloatRange::linear(-30.0f, 30.0f)),
      q(band_name(index, "Q"), q_value, plugin::FloatRange::skewed(0.05f, 18.0f, 0.3f)),
      solo(band_name(index, "Solo"), false),
      present(band_name(index, "Present"), true),
      dynamic(band_name(index, "Dynamic"), false),
      threshold(band_name(index, "Threshold"), -24.0f, plugin::FloatRange::linear(-72.0f, 0.0f)),
      range(band_name(index, "Dynamic Range"), -6.0f, plugin::FloatRange::linear(-24.0f, 24.0f)),
      slope(band_name(index, "Cut Slope"), 0, plugin::IntRange{0, 2}),
      index_(index) {
  freq.with_smoother(plugin::Smoother::linear(20.0f));
  gain.with_smoother(plugin::Smoother::linear(20.0f));
  q.with_smoother(plugin::Smoother::linear(20.0f));
  threshold.with_unit(" dB");
  range.with_unit(" dB");
  slope.with_value_to_string(format_cut_slope).with_string_to_value(parse_cut_slope);
}

std::vector<plugin::ParamEntry> BandParams::param_map() {
  return {
      {"enable", &enable, ""},       {"type", &type, ""},   {"freq", &freq, ""},
      {"gain", &gain, ""},           {"q", &q, ""},         {"solo", &solo, ""},
      {"present", &present, ""},     {"dynamic", &dynamic, ""}, {"threshold", &threshold, ""},
      {"range", &range, ""},         {"slope", &slope, ""},
  };
}

std::vector<plugin::ParamEntry> prefix_band_entries(std::int32_t band_number, std::vector<plugin::ParamEntry> entries) {
  const std::string n = std::to_string(band_number);
  return plugin::prefix_entries("b" + n + "_", "Band " + n, std::move(entries));
}

EqParams::EqParams()
    : bands{{
          {0, BandType::LowCut, 40.0f, 0.0f, 0.707f, false},
          {1, BandType::LowShelf, 120.0f, 0.0f, 0.707f, false},
          {2, BandType::Bell, 1000.0f, 0.0f, 1.0f, false},
          {3, BandType::HighShelf, 8000.0f, 0.0f, 0.707f, false},
          {4, BandType::Bell, 250.0f, 0.0f, 1.0f, false},
          {5, BandType::Bell, 500.0f, 0.0f, 1.0f, false},
          {6, BandType::Bell, 2500.0f, 0.0f, 1.0f, false},
          {7, BandType::HighCut, 18000.0f, 0.0f, 0.707f, false},
          {8, BandType::Bell, 400.0f, 0.0f, 1.0f, false},
          {9, BandType::Bell, 1500.0f, 0.0f, 1.0f, false},
          {10, BandType::Bell, 4500.0f, 0.0f, 1.0f, false},
          {11, BandType::Bell, 12000.0f, 0.0f, 1.0f, false},
      }},
      output("Output Gain", 0.0f, plugin::FloatRange::linear(-24.0f, 24.0f)) {
  output.with_smoother(plugin::Smoother::linear(20.0f));
}

std::vector<plugin::ParamEntry> EqParams::param_map() {
  std::vector<plugin::ParamEntry> entries;
  entries.reserve(kParamCount);
  entries.push_back({"bypass", &bypass, ""});
  entries.push_back({"delta", &delta, ""});
  entries.push_back({"active_bands_count", &active_bands_count, ""});
  for (auto& band : bands) {
    for (auto& e : prefix_band_entries(band.index() + 1, band.param_map())) entries.push_back(std::move(e));
  }
  entries.push_back({"output", &output, ""});
  return entries;
}

plugin::FieldMap EqParams::serialize_fields() const {
  return {{std::string(plugin::EditorState::kFieldKey), editor_state->to_json()}};
}

void EqParams::deserialize_fields(const plugin::FieldMap& fields) {
  // The band groups hold no persisted fields: a key with a band prefix is as unknown as
  // any other, and is reported here once.
  for (const auto& [key, text] : fields) {
    if (key == plugin::EditorState::kFieldKey) {
      if (!editor_state->apply_json(text)) plugin::log_warn("Ignoring an editor state that does not parse");
    } else {
      plugin::log_debug("Unknown serialized field name: {}", key);
    }
  }
}

}  // namespace brimholt::eq

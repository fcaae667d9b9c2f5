/*
 * Converts between parameter values and the text a user reads or types, and turns the live
 * parameters into the per-sample settings struct the engine takes. The text converters are plain
 * functions installed as format and parse callbacks; a parser returns nullopt for text it refuses,
 * so no value is invented. On the audio side, one shared gather routine fills the struct, and its
 * two callers differ only in whether reading a smoothed value also advances it.
 */
#include "brimholt_distortion/src/lib/distortion_params.h"

#include <cmath>
#include <span>

#include <fmt/format.h>

#include "framework/plugin/log.h"
#include "framework/plugin/value_text.h"

namespace brimholt::distortion {

namespace {

// The text with every trailing copy of suffix removed, trimmed before and after.
std::string_view strip_trailing(std::string_view text, std::string_view suffix) {
  // The suffix must not be empty, or the loop would never end. Only adjacent copies go: "3dBdB"
  // becomes "3", but "3 dB dB" keeps its first "dB".
  text = plugin::trim(text);
  while (text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix)
    text.remove_suffix(suffix.size());
  return plugin::trim(text);
}

std::string variant_text(std::span<const char* const> names, std::int32_t index) {
  // Kept signed so that a negative index clamps to 0 instead of wrapping to a huge one. The list
  // must hold at least one name.
  const auto last = static_cast<std::int32_t>(names.size()) - 1;
  return names[static_cast<std::size_t>(std::clamp(index, 0, last))];
}

std::optional<std::int32_t> variant_value(std::span<const char* const> names, std::string_view text) {
  text = plugin::trim(text);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (plugin::equal_ascii_nocase(text, names[i])) return static_cast<std::int32_t>(i);
  // An unsigned index: digits only (a leading '+' allowed), below the number of variants.
  if (text.empty() || text.front() == '-') return std::nullopt;
  const auto index = plugin::parse_int(text);
  // The sign test comes before the cast, which would turn a negative number into a large unsigned
  // one.
  if (!index || *index < 0 || static_cast<std::size_t>(*index) >= names.size()) return std::nullopt;
  return index;
}

}  // namespace

std::string gain_db_text(float gain) {
  // Written as a negated comparison so that NaN also ends here and never reaches the logarithm.
  if (!(gain > 0.0f)) return "-inf";
  // A gain just below 1 rounds to zero decibels: shown without a sign, so that the text
  // reads back as the value it shows.
  std::string text = fmt::format("{:.1f}", 20.0f * std::log10(gain));
  if (text == "-0.0") text.erase(0, 1);
  return text;
}

std::optional<float> gain_db_value(std::string_view text) {
  const std::string_view t = strip_trailing(text, "dB");
  // Zero gain has no finite decibel value, so its text is matched before the number parser, in any
  // case.
  if (plugin::equal_ascii_nocase(t, "-inf")) return 0.0f;
  const auto db = plugin::parse_float(t);
  if (!db) return std::nullopt;
  // Not limited to the parameter's range here: "-6" gives about 0.501, "6" about 1.995.
  return std::pow(10.0f, *db / 20.0f);
}

// Rounding loses detail: 0.504 shows as "50", which reads back as 0.5.
std::string percent_text(float value) { return fmt::format("{:.0f}", value * 100.0f); }

std::optional<float> percent_value(std::string_view text) {
  const auto v = plugin::parse_float(strip_trailing(text, "%"));
  if (!v) return std::nullopt;
  return *v / 100.0f;
}

std::string model_text(std::int32_t index) { return variant_text(kModelNames, index); }
std::string character_text(std::int32_t index) { return variant_text(kCharacterNames, index); }
std::optional<std::int32_t> model_value(std::string_view text) { return variant_value(kModelNames, text); }
std::optional<std::int32_t> character_value(std::string_view text) { return variant_value(kCharacterNames, text); }

// The index must be 0 to 2; unlike the variant texts, it is not clamped.
plugin::GroupNames DistortionParams::band_group_names(std::int32_t index) {
  static constexpr std::array<const char*, kBandCount> kIds = {"low_", "mid_", "high_"};
  static constexpr std::array<const char*, kBandCount> kNames = {"Low", "Mid", "High"};
  const std::string name = kNames[static_cast<std::size_t>(index)];
  return {kIds[static_cast<std::size_t>(index)], name + " band", name + " "};
}

plugin::GroupNames DistortionParams::eq_node_group_names(std::int32_t index) {
  return {fmt::format("eq{}_", index + 1), std::string("EQ ") + kEqNodeNames[static_cast<std::size_t>(index)], ""};
}

namespace {

// The settings of one sample, every smoothed value taken through take (next or current).
template <class Params, class Take>
DistortionSettings gather(Params& p, Take take) noexcept {
  DistortionSettings s;
  s.model = model_from_index(p.model.value());
  s.character = character_from_index(p.character.value());
  for (std::size_t n = 0; n < kEqNodeCount; ++n) {
    auto& node = p.eq_nodes[n];
    s.eq_nodes[n] = {take(node.freq), take(node.gain), take(node.q), node.enable.value()};
  }
  s.volume = take(p.volume);
  s.saturation = take(p.saturation);
  s.color = take(p.color);
  s.input = take(p.input);
  s.mix = take(p.mix);
  s.crossover_low = take(p.crossover_low);
  s.crossover_high = take(p.crossover_high);
  for (std::size_t b = 0; b < kBandCount; ++b) {
    s.band_drive[b] = take(p.bands[b].drive);
    s.band_enabled[b] = p.bands[b].enable.value();
  }
  s.bypass = p.bypass.value();
  s.delta = p.delta.value();
  s.multiband = p.multiband.value();
  s.eq_enabled = p.eq.value();
  return s;
}

}  // namespace

// Call once per sample. EqNodeParams::settings() steps the same node smoothers, so using both for
// one sample would move them two steps.
DistortionSettings DistortionParams::next_settings() noexcept {
  return gather(*this, [](plugin::FloatParam& f) noexcept { return f.smoothed.next(); });
}

DistortionSettings DistortionParams::current_settings() const noexcept {
  return gather(*this, [](const plugin::FloatParam& f) noexcept { return f.smoothed.current(); });
}

// Covers the same floats as gather, even those of disabled bands and nodes; a float added there
// belongs here too. False doesn't mean constant settings, since switches, model and character can
// still change.
bool DistortionParams::smoothing() const noexcept {
  for (const plugin::FloatParam* f : {&volume, &saturation, &color, &input, &mix, &crossover_low, &crossover_high})
    if (f->smoothed.is_smoothing()) return true;
  for (const auto& b : bands)
    if (b.drive.smoothed.is_smoothing()) return true;
  for (const auto& n : eq_nodes)
    if (n.freq.smoothed.is_smoothing() || n.gain.smoothed.is_smoothing() || n.q.smoothed.is_smoothing()) return true;
  return false;
}

void DistortionParams::report_unknown_field(std::string_view key) const {
  plugin::log_trace("Unknown serialized field name: {}", key);
}

}  // namespace brimholt::distortion

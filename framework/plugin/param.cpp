#include "framework/plugin/param.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "framework/plugin/value_text.h"

namespace brimholt::plugin {

namespace {

// The text without a trailing unit (compared after trimming both).
std::string_view strip_unit(std::string_view text, std::string_view unit) {
  text = trim(text);
  unit = trim(unit);
  if (!unit.empty() && text.size() >= unit.size() && text.substr(text.size() - unit.size()) == unit) {
    text.remove_suffix(unit.size());
  }
  return trim(text);
}

float clamp01(float n) { return std::min(std::max(n, 0.0f), 1.0f); }

int decimals_for_step(float step) {
  if (!(step > 0.0f) || step >= 1.0f) return 0;
  return static_cast<int>(std::ceil(-std::log10(step) - 1e-4f));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Param

bool Param::set_normalized_value(float normalized) {
  if (std::isnan(normalized)) return false;
  return set_plain_value(preview_plain(clamp01(normalized)));
}

bool Param::set_plain_value(float plain) {
  if (std::isnan(plain)) return false;
  const bool changed = store_plain(plain);
  if (changed && generation_) generation_->fetch_add(1, std::memory_order_release);
  return changed;
}

void Param::set_normalized_from_audio(float normalized, float sample_rate) {
  if (std::isnan(normalized)) return;
  set_plain_from_audio(preview_plain(clamp01(normalized)), sample_rate);
}

void Param::set_plain_from_audio(float plain, float sample_rate) {
  if (std::isnan(plain)) return;
  store_plain(plain);
  retarget(sample_rate);
}

// ---------------------------------------------------------------------------------------
// FloatParam

FloatParam::FloatParam(std::string name, float default_value, FloatRange range)
    : Param(ParamKind::Float, std::move(name)), default_(range.clamp(default_value)), range_(range), value_(default_) {
  normalized_.store(range_.normalize(default_), std::memory_order_relaxed);
  smoothed.snap(default_);
}

FloatParam& FloatParam::with_smoother(Smoother s) {
  smoothed = s;
  smoothed.snap(value());
  return *this;
}

FloatParam& FloatParam::with_unit(std::string unit) {
  unit_ = std::move(unit);
  return *this;
}

FloatParam& FloatParam::with_step_size(float step) {
  step_ = step;
  return *this;
}

FloatParam& FloatParam::with_value_to_string(ToString f) {
  to_string_ = std::move(f);
  return *this;
}

FloatParam& FloatParam::with_string_to_value(FromString f) {
  from_string_ = std::move(f);
  return *this;
}

float FloatParam::preview_plain(float normalized) const { return snap_plain(range_.unnormalize(normalized)); }

float FloatParam::snap_plain(float plain) const {
  if (!step_ || !(*step_ > 0.0f)) return range_.clamp(plain);
  return range_.clamp(std::round(plain / *step_) * *step_);
}

float FloatParam::step(float plain, float direction, bool finer) const {
  const float delta = finer ? 0.001f : 0.01f;
  const float from = range_.clamp(plain);
  float to = range_.unnormalize(clamp01(range_.normalize(from) + direction * delta));
  if (step_ && *step_ > 0.0f) {
    to = snap_plain(to);
    // Always move by at least one step when the normalised nudge is smaller than it.
    if (to == snap_plain(from)) to = snap_plain(from + direction * *step_);
  }
  return range_.clamp(to);
}

float FloatParam::next_step(float plain, bool finer) const { return step(plain, 1.0f, finer); }
float FloatParam::previous_step(float plain, bool finer) const { return step(plain, -1.0f, finer); }

std::string FloatParam::normalized_value_to_string(float normalized, bool include_unit) const {
  return plain_value_to_string(preview_plain(normalized), include_unit);
}

std::string FloatParam::plain_value_to_string(float plain, bool include_unit) const {
  const float v = std::isnan(plain) ? range_.min : snap_plain(plain);
  std::string text;
  if (to_string_) {
    text = to_string_(v);
  } else if (step_ && *step_ > 0.0f) {
    text = fmt::format("{:.{}f}", v, decimals_for_step(*step_));
  } else {
    text = format_float_shortest(v);
  }
  if (include_unit) text += unit_;
  return text;
}

std::optional<float> FloatParam::string_to_normalized_value(std::string_view text) const {
  const auto v = string_to_plain_value(text);
  if (!v) return std::nullopt;
  return preview_normalized(*v);
}

std::optional<float> FloatParam::string_to_plain_value(std::string_view text) const {
  std::optional<float> v = from_string_ ? from_string_(text) : parse_float(strip_unit(text, unit_));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return snap_plain(*v);
}

bool FloatParam::store_plain(float plain) {
  const float v = snap_plain(plain);
  const float old = value_.exchange(v, std::memory_order_relaxed);
  normalized_.store(range_.normalize(v), std::memory_order_relaxed);
  return std::memcmp(&old, &v, sizeof v) != 0;
}

void FloatParam::update_smoother(float sample_rate) {
  const float v = value();
  const float t = smoothed.target();
  if (std::memcmp(&v, &t, sizeof v) != 0) smoothed.set_target(sample_rate, v);
}

// ---------------------------------------------------------------------------------------
// IntParam

IntParam::IntParam(std::string name, std::int32_t default_value, IntRange range)
    : Param(ParamKind::Int, std::move(name)), default_(range.clamp(default_value)), range_(range), value_(default_) {
  normalized_.store(range_.normalize(default_), std::memory_order_relaxed);
}

IntParam& IntParam::with_unit(std::string unit) {
  unit_ = std::move(unit);
  return *this;
}

IntParam& IntParam::with_value_to_string(ToString f) {
  to_string_ = std::move(f);
  return *this;
}

IntParam& IntParam::with_string_to_value(FromString f) {
  from_string_ = std::move(f);
  return *this;
}

float IntParam::preview_normalized(float plain) const {
  if (std::isnan(plain)) return range_.normalize(range_.min);
  const double r = std::round(static_cast<double>(plain));
  const auto v =
      static_cast<std::int32_t>(std::clamp(r, static_cast<double>(range_.min), static_cast<double>(range_.max)));
  return range_.normalize(v);
}

float IntParam::snap_plain(float plain) const { return preview_plain(preview_normalized(plain)); }

float IntParam::next_step(float plain, bool) const { return snap_plain(snap_plain(plain) + 1.0f); }
float IntParam::previous_step(float plain, bool) const { return snap_plain(snap_plain(plain) - 1.0f); }

std::string IntParam::normalized_value_to_string(float normalized, bool include_unit) const {
  const std::int32_t v = range_.unnormalize(normalized);
  std::string text = to_string_ ? to_string_(v) : std::to_string(v);
  if (include_unit) text += unit_;
  return text;
}

std::optional<float> IntParam::string_to_normalized_value(std::string_view text) const {
  std::optional<std::int32_t> v = from_string_ ? from_string_(text) : parse_int(strip_unit(text, unit_));
  if (!v) return std::nullopt;
  return range_.normalize(*v);
}

bool IntParam::store_plain(float plain) {
  const std::int32_t v = range_.unnormalize(preview_normalized(plain));
  const std::int32_t old = value_.exchange(v, std::memory_order_relaxed);
  normalized_.store(range_.normalize(v), std::memory_order_relaxed);
  return old != v;
}

// ---------------------------------------------------------------------------------------
// BoolParam

BoolParam::BoolParam(std::string name, bool default_value)
    : Param(ParamKind::Bool, std::move(name)), default_(default_value), value_(default_value) {
  normalized_.store(default_ ? 1.0f : 0.0f, std::memory_order_relaxed);
}

BoolParam& BoolParam::with_value_to_string(ToString f) {
  to_string_ = std::move(f);
  return *this;
}

BoolParam& BoolParam::with_string_to_value(FromString f) {
  from_string_ = std::move(f);
  return *this;
}

std::string BoolParam::normalized_value_to_string(float normalized, bool) const {
  const bool v = normalized >= 0.5f;
  if (to_string_) return to_string_(v);
  return v ? "On" : "Off";
}

std::optional<float> BoolParam::string_to_normalized_value(std::string_view text) const {
  if (from_string_) {
    const auto v = from_string_(text);
    if (!v) return std::nullopt;
    return *v ? 1.0f : 0.0f;
  }
  const std::string_view t = trim(text);
  for (const char* on : {"on", "true", "1", "yes"})
    if (equal_ascii_nocase(t, on)) return 1.0f;
  for (const char* off : {"off", "false", "0", "no"})
    if (equal_ascii_nocase(t, off)) return 0.0f;
  return std::nullopt;
}

bool BoolParam::store_plain(float plain) {
  const bool v = plain >= 0.5f;
  const bool old = value_.exchange(v, std::memory_order_relaxed);
  normalized_.store(v ? 1.0f : 0.0f, std::memory_order_relaxed);
  return old != v;
}

// ---------------------------------------------------------------------------------------
// EnumParam

EnumParam::EnumParam(std::string name, std::int32_t default_index, std::vector<EnumVariant> variants)
    : Param(ParamKind::Enum, std::move(name)),
      variants_(std::move(variants)),
      range_{0, std::max<std::int32_t>(static_cast<std::int32_t>(variants_.size()) - 1, 0)},
      stable_ids_(!variants_.empty() && std::all_of(variants_.begin(), variants_.end(),
                                                    [](const EnumVariant& v) { return !v.stable_id.empty(); })),
      value_(0) {
  default_ = range_.clamp(default_index);
  value_.store(default_, std::memory_order_relaxed);
  normalized_.store(range_.normalize(default_), std::memory_order_relaxed);
}

std::optional<std::int32_t> EnumParam::index_of_id(std::string_view id) const {
  for (std::size_t i = 0; i < variants_.size(); ++i)
    if (variants_[i].stable_id == id) return static_cast<std::int32_t>(i);
  return std::nullopt;
}

float EnumParam::preview_normalized(float plain) const {
  if (std::isnan(plain)) return 0.0f;
  const double r = std::round(static_cast<double>(plain));
  return range_.normalize(static_cast<std::int32_t>(std::clamp(r, 0.0, static_cast<double>(range_.max))));
}

float EnumParam::snap_plain(float plain) const { return preview_plain(preview_normalized(plain)); }
float EnumParam::next_step(float plain, bool) const { return snap_plain(snap_plain(plain) + 1.0f); }
float EnumParam::previous_step(float plain, bool) const { return snap_plain(snap_plain(plain) - 1.0f); }

std::string EnumParam::normalized_value_to_string(float normalized, bool) const {
  const std::int32_t i = range_.unnormalize(normalized);
  if (i < 0 || i >= variant_count()) return {};
  return variants_[static_cast<std::size_t>(i)].name;
}

std::optional<float> EnumParam::string_to_normalized_value(std::string_view text) const {
  const std::string_view t = trim(text);
  for (std::size_t i = 0; i < variants_.size(); ++i)
    if (equal_ascii_nocase(t, variants_[i].name)) return range_.normalize(static_cast<std::int32_t>(i));
  if (const auto index = parse_int(t); index && *index >= 0 && *index < variant_count())
    return range_.normalize(*index);
  return std::nullopt;
}

bool EnumParam::store_plain(float plain) {
  const std::int32_t v = range_.unnormalize(preview_normalized(plain));
  const std::int32_t old = value_.exchange(v, std::memory_order_relaxed);
  normalized_.store(range_.normalize(v), std::memory_order_relaxed);
  return old != v;
}

// ---------------------------------------------------------------------------------------

std::string format_float_shortest(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[96];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", value);
  return std::string(buf, ptr);
}

namespace formatters {

FloatParam::ToString rounded(int decimals) {
  return [decimals](float v) { return fmt::format("{:.{}f}", v, decimals); };
}

}  // namespace formatters

}  // namespace brimholt::plugin

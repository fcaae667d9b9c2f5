// Parameters: float, int, bool and enum values shared by the audio thread, the editor and
// the host.
//
// Values are atomics: [any thread] may read them; writes come from the host wrapper, the
// editor's ParamSetter and state restore. The float smoother is [audio thread] only.
// Parameters are neither copyable nor movable: products hold them as members and hand
// their addresses to the parameter map.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/range.h"
#include "framework/plugin/smoother.h"

namespace brimholt::plugin {

enum class ParamKind : std::uint8_t { Float, Int, Bool, Enum };

class Param {
 public:
  virtual ~Param() = default;
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  ParamKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  // Unit text appended to value texts, with its own leading space (" dB"); may be empty.
  const std::string& unit() const { return unit_; }

  // [any thread] Current and default value, normalised to [0, 1].
  float normalized_value() const { return normalized_.load(std::memory_order_relaxed); }
  virtual float default_normalized_value() const = 0;

  // [any thread] The current and default plain values as floats (ints, bools and enum
  // indices as whole numbers).
  virtual float plain_value() const = 0;
  virtual float default_plain_value() const = 0;

  // Conversions that do not touch the value.
  virtual float preview_normalized(float plain) const = 0;
  virtual float preview_plain(float normalized) const = 0;

  // 0 for a continuous parameter, else the number of steps (max - min for ints).
  virtual std::int32_t step_count() const = 0;
  // The step size of a float parameter that has one.
  virtual std::optional<float> step_size() const { return std::nullopt; }
  // Rounds a plain value to the parameter's step (identity when it has none).
  virtual float snap_plain(float plain) const { return plain; }
  // One step up or down from a plain value; finer is the Shift variant. Clamped.
  virtual float next_step(float plain, bool finer) const = 0;
  virtual float previous_step(float plain, bool finer) const = 0;

  // Value text of a normalised value, optionally followed by the unit.
  virtual std::string normalized_value_to_string(float normalized, bool include_unit) const = 0;
  // Parses a value text (with or without the unit) into a normalised value.
  virtual std::optional<float> string_to_normalized_value(std::string_view text) const = 0;
  // The same for plain values (hosts that hold plain values use these). A float parameter
  // formats and parses the plain value directly, so a text read back gives the exact value
  // it was made from; a trip through the normalised form would not.
  virtual std::string plain_value_to_string(float plain, bool include_unit) const {
    return normalized_value_to_string(preview_normalized(plain), include_unit);
  }
  virtual std::optional<float> string_to_plain_value(std::string_view text) const {
    const auto normalized = string_to_normalized_value(text);
    if (!normalized) return std::nullopt;
    return preview_plain(*normalized);
  }

  // [any thread] Stores a new normalised value (clamped; NaN ignored) and returns whether
  // the value changed. Tells the owning parameter map, so the audio thread picks the
  // change up at its next block.
  bool set_normalized_value(float normalized);
  // The same with a plain value (clamped and snapped to the step). A float restored from a
  // state this way keeps its exact bits, which a trip through the normalised form would not.
  bool set_plain_value(float plain);

  // [audio thread] The same from the audio thread inside process: also retargets the
  // smoother at once, and does not signal the map.
  void set_normalized_from_audio(float normalized, float sample_rate);
  void set_plain_from_audio(float plain, float sample_rate);

  // Snaps the smoother (if any) to the current value. [audio thread, or main thread under
  // the instance lock while not processing]
  virtual void snap_smoother() {}
  // Retargets the smoother when the value moved since the smoother last saw it. [audio thread]
  virtual void update_smoother(float /*sample_rate*/) {}

  // Set once by the parameter map that owns the parameter.
  void attach(std::atomic<std::uint32_t>* generation) { generation_ = generation; }

 protected:
  Param(ParamKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  // Writes a plain value (not NaN; clamped and snapped by the parameter); returns whether
  // the stored value changed.
  virtual bool store_plain(float plain) = 0;
  virtual void retarget(float /*sample_rate*/) {}

  ParamKind kind_;
  std::string name_;
  std::string unit_;
  std::atomic<float> normalized_{0.0f};
  std::atomic<std::uint32_t>* generation_ = nullptr;
};

class FloatParam final : public Param {
 public:
  using ToString = std::function<std::string(float)>;
  using FromString = std::function<std::optional<float>(std::string_view)>;

  FloatParam(std::string name, float default_value, FloatRange range);

  FloatParam& with_smoother(Smoother s);
  FloatParam& with_unit(std::string unit);
  FloatParam& with_step_size(float step);
  FloatParam& with_value_to_string(ToString f);
  FloatParam& with_string_to_value(FromString f);

  // [any thread] The unsmoothed plain value.
  float value() const { return value_.load(std::memory_order_relaxed); }
  float default_value() const { return default_; }
  const FloatRange& range() const { return range_; }

  // [audio thread] The smoother; next() once per sample.
  Smoother smoothed;

  float default_normalized_value() const override { return range_.normalize(default_); }
  float plain_value() const override { return value(); }
  float default_plain_value() const override { return default_; }
  float preview_normalized(float plain) const override { return range_.normalize(plain); }
  float preview_plain(float normalized) const override;
  std::int32_t step_count() const override { return 0; }
  std::optional<float> step_size() const override { return step_; }
  float snap_plain(float plain) const override;
  float next_step(float plain, bool finer) const override;
  float previous_step(float plain, bool finer) const override;
  std::string normalized_value_to_string(float normalized, bool include_unit) const override;
  std::optional<float> string_to_normalized_value(std::string_view text) const override;
  std::string plain_value_to_string(float plain, bool include_unit) const override;
  std::optional<float> string_to_plain_value(std::string_view text) const override;
  void snap_smoother() override { smoothed.snap(value()); }
  void update_smoother(float sample_rate) override;

 private:
  bool store_plain(float plain) override;
  void retarget(float sample_rate) override { smoothed.set_target(sample_rate, value()); }
  float step(float plain, float direction, bool finer) const;

  float default_;
  FloatRange range_;
  std::optional<float> step_;
  ToString to_string_;
  FromString from_string_;
  std::atomic<float> value_;
};

class IntParam final : public Param {
 public:
  using ToString = std::function<std::string(std::int32_t)>;
  using FromString = std::function<std::optional<std::int32_t>(std::string_view)>;

  IntParam(std::string name, std::int32_t default_value, IntRange range);

  IntParam& with_unit(std::string unit);
  IntParam& with_value_to_string(ToString f);
  IntParam& with_string_to_value(FromString f);

  std::int32_t value() const { return value_.load(std::memory_order_relaxed); }
  std::int32_t default_value() const { return default_; }
  const IntRange& range() const { return range_; }

  float default_normalized_value() const override { return range_.normalize(default_); }
  float plain_value() const override { return static_cast<float>(value()); }
  float default_plain_value() const override { return static_cast<float>(default_); }
  float preview_normalized(float plain) const override;
  float preview_plain(float normalized) const override { return static_cast<float>(range_.unnormalize(normalized)); }
  std::int32_t step_count() const override { return range_.step_count(); }
  float snap_plain(float plain) const override;
  float next_step(float plain, bool finer) const override;
  float previous_step(float plain, bool finer) const override;
  std::string normalized_value_to_string(float normalized, bool include_unit) const override;
  std::optional<float> string_to_normalized_value(std::string_view text) const override;

 private:
  bool store_plain(float plain) override;

  std::int32_t default_;
  IntRange range_;
  ToString to_string_;
  FromString from_string_;
  std::atomic<std::int32_t> value_;
};

class BoolParam final : public Param {
 public:
  using ToString = std::function<std::string(bool)>;
  using FromString = std::function<std::optional<bool>(std::string_view)>;

  BoolParam(std::string name, bool default_value);

  BoolParam& with_value_to_string(ToString f);
  BoolParam& with_string_to_value(FromString f);

  bool value() const { return value_.load(std::memory_order_relaxed); }
  bool default_value() const { return default_; }

  float default_normalized_value() const override { return default_ ? 1.0f : 0.0f; }
  float plain_value() const override { return value() ? 1.0f : 0.0f; }
  float default_plain_value() const override { return default_ ? 1.0f : 0.0f; }
  float preview_normalized(float plain) const override { return plain >= 0.5f ? 1.0f : 0.0f; }
  float preview_plain(float normalized) const override { return normalized >= 0.5f ? 1.0f : 0.0f; }
  std::int32_t step_count() const override { return 1; }
  float snap_plain(float plain) const override { return preview_plain(plain); }
  float next_step(float, bool) const override { return 1.0f; }
  float previous_step(float, bool) const override { return 0.0f; }
  std::string normalized_value_to_string(float normalized, bool include_unit) const override;
  std::optional<float> string_to_normalized_value(std::string_view text) const override;

 private:
  bool store_plain(float plain) override;

  bool default_;
  ToString to_string_;
  FromString from_string_;
  std::atomic<bool> value_;
};

struct EnumVariant {
  std::string name;       // display name
  std::string stable_id;  // id stored in states; empty: the index is stored instead
};

class EnumParam final : public Param {
 public:
  EnumParam(std::string name, std::int32_t default_index, std::vector<EnumVariant> variants);

  std::int32_t value() const { return value_.load(std::memory_order_relaxed); }
  std::int32_t default_value() const { return default_; }
  const std::vector<EnumVariant>& variants() const { return variants_; }
  std::int32_t variant_count() const { return static_cast<std::int32_t>(variants_.size()); }
  // True when every variant has a stable id (states then store the id, not the index).
  bool has_stable_ids() const { return stable_ids_; }
  // Index of the variant with this stable id.
  std::optional<std::int32_t> index_of_id(std::string_view id) const;

  float default_normalized_value() const override { return range_.normalize(default_); }
  float plain_value() const override { return static_cast<float>(value()); }
  float default_plain_value() const override { return static_cast<float>(default_); }
  float preview_normalized(float plain) const override;
  float preview_plain(float normalized) const override { return static_cast<float>(range_.unnormalize(normalized)); }
  std::int32_t step_count() const override { return range_.step_count(); }
  float snap_plain(float plain) const override;
  float next_step(float plain, bool finer) const override;
  float previous_step(float plain, bool finer) const override;
  std::string normalized_value_to_string(float normalized, bool include_unit) const override;
  std::optional<float> string_to_normalized_value(std::string_view text) const override;

 private:
  bool store_plain(float plain) override;

  std::int32_t default_;
  std::vector<EnumVariant> variants_;
  IntRange range_;
  bool stable_ids_;
  std::atomic<std::int32_t> value_;
};

// Default value text of a float: the shortest decimal that reads back as the same f32,
// without an exponent ("0.5", "2", "-24").
std::string format_float_shortest(float value);

// Common value-text helpers for parameter declarations.
namespace formatters {
// The value rounded to a fixed number of decimals ("{:.2}").
FloatParam::ToString rounded(int decimals);
}  // namespace formatters

}  // namespace brimholt::plugin

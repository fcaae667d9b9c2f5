// The equaliser's parameter set: bypass, delta, the active band count, twelve identical
// band groups (b1_ .. b12_) and the output gain, in the order hosts and preset files list
// them, plus the persisted "editor-state" field.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread]. param_map,
// serialize_fields and deserialize_fields: [main or gui thread], they allocate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/editor_state.h"
#include "framework/plugin/param.h"
#include "framework/plugin/params.h"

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

// The eleven parameters of one band. Not copyable or movable (the map holds addresses).
class BandParams {
 public:
  // index 0..11; names use index + 1.
  BandParams(std::int32_t index, BandType type, float frequency_hz, float gain_db, float q, bool enable);
  BandParams(const BandParams&) = delete;
  BandParams& operator=(const BandParams&) = delete;

  std::int32_t index() const { return index_; }
  // (inner id, parameter, "") in map order: enable, type, freq, gain, q, solo, present,
  // dynamic, threshold, range, slope.
  std::vector<plugin::ParamEntry> param_map();

  plugin::BoolParam enable;
  plugin::IntParam type;           // 0..5, BandType
  plugin::FloatParam freq;         // Hz [10, 22000], skew 0.25, smoothed 20 ms
  plugin::FloatParam gain;         // dB [-30, 30], smoothed 20 ms
  plugin::FloatParam q;            // [0.05, 18], skew 0.3, smoothed 20 ms
  plugin::BoolParam solo;
  plugin::BoolParam present;       // the slot holds a band
  plugin::BoolParam dynamic;
  plugin::FloatParam threshold;    // dB [-72, 0], default -24
  plugin::FloatParam range;        // dB [-24, 24], default -6
  plugin::IntParam slope;          // 0..2: 12, 24, 48 dB/oct (cut types only)

 private:
  std::int32_t index_;
};

// Entries with ids prefixed by b{n}_ and group "Band {n}" ("Band {n}/inner" for an entry
// that had a group of its own).
std::vector<plugin::ParamEntry> prefix_band_entries(std::int32_t band_number, std::vector<plugin::ParamEntry> entries);

class EqParams : public plugin::Params {
 public:
  static constexpr std::size_t kBands = 12;
  static constexpr std::size_t kParamCount = 3 + kBands * 11 + 1;  // 136

  EqParams();

  // 136 entries: bypass, delta, active_bands_count, b1_enable .. b12_slope, output.
  std::vector<plugin::ParamEntry> param_map() override;
  // {"editor-state": the editor state's JSON}.
  plugin::FieldMap serialize_fields() const override;
  // Applies "editor-state" (a value that does not parse keeps the current size); every
  // other key is logged once as an unknown field and ignored.
  void deserialize_fields(const plugin::FieldMap& fields) override;

  plugin::BoolParam bypass{"Bypass", false};
  plugin::BoolParam delta{"Delta Listen", false};
  plugin::IntParam active_bands_count{"Active Bands Count", 0, plugin::IntRange{0, 12}};
  std::array<BandParams, kBands> bands;
  plugin::FloatParam output;  // dB [-24, 24], smoothed 20 ms

  // The persisted editor size, shared with the editor.
  std::shared_ptr<plugin::EditorState> editor_state = plugin::EditorState::create();
};

}  // namespace brimholt::eq

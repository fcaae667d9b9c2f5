// The band slots and their add / delete operations.
#include "brimholt_eq/src/ui/band_slots.h"

#include <algorithm>

#include "brimholt_eq/src/ui/editor_state.h"

namespace brimholt::eq {

// Writes band parameters as begin, set, end triples on the setter; plain values go through the
// parameter's own normalisation first, while switches are sent directly as 0 or 1. Adding a band
// asks find_vacant_slot for a place and then sends a fixed series of these gestures, and deleting
// clears four switches of the slot. No slot table is kept: whether a slot holds a band is worked
// out from the parameters on each call.
void gesture_set_plain(const plugin::ParamSetter& setter, const plugin::Param& param, float plain) {
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, param.preview_normalized(plain));
  setter.end_set_parameter(param);
}

void gesture_set_bool(const plugin::ParamSetter& setter, const plugin::BoolParam& param, bool on) {
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, on ? 1.0f : 0.0f);
  setter.end_set_parameter(param);
}

// The count test comes first because visible_band_count is at most 12, which keeps the array index
// in range for any slot passed in.
bool slot_shows_band(const EqParams& params, std::size_t slot) {
  return slot < visible_band_count(params) && params.bands[slot].present.value();
}

// With a count of 3 and slots 0 to 2 present, slot 3 is returned even if its own `present` is
// still on, because a slot at the count is not shown.
std::optional<std::size_t> find_vacant_slot(const EqParams& params) {
  const std::int32_t count = params.active_bands_count.value();
  for (std::size_t i = 0; i < EqParams::kBands; ++i) {
    if (static_cast<std::int32_t>(i) == count || !params.bands[i].present.value()) return i;
  }
  return std::nullopt;
}

AddedBand add_bell_band(const EqParams& params, const plugin::ParamSetter& setter, float frequency_hz, float gain_db) {
  const std::optional<std::size_t> slot = find_vacant_slot(params);
  if (!slot) return {};
  const BandParams& band = params.bands[*slot];
  // Off first, so the audio thread never runs the band with a mix of old and new values.
  gesture_set_bool(setter, band.enable, false);
  gesture_set_bool(setter, band.solo, false);
  gesture_set_bool(setter, band.dynamic, false);
  gesture_set_plain(setter, band.threshold, kNewBandThresholdDb);
  gesture_set_plain(setter, band.range, kNewBandRangeDb);
  gesture_set_plain(setter, band.freq, frequency_hz);
  gesture_set_plain(setter, band.gain, gain_db);
  gesture_set_plain(setter, band.q, kNewBandQ);
  gesture_set_plain(setter, band.slope, 0.0f);
  gesture_set_plain(setter, band.type, static_cast<float>(BandType::Bell));
  gesture_set_bool(setter, band.present, true);
  gesture_set_bool(setter, band.enable, true);
  // The count only grows here: filling slot 1 at a count of 5 keeps 5, while filling slot 3 at a
  // count of 3 gives 4, which makes the new band visible.
  const std::int32_t count = std::max(params.active_bands_count.value(), static_cast<std::int32_t>(*slot) + 1);
  gesture_set_plain(setter, params.active_bands_count, static_cast<float>(count));
  return {true, slot};
}

void delete_band(const EqParams& params, const plugin::ParamSetter& setter, std::size_t slot) {
  if (slot >= EqParams::kBands) return;
  const BandParams& band = params.bands[slot];
  gesture_set_bool(setter, band.enable, false);
  gesture_set_bool(setter, band.solo, false);
  gesture_set_bool(setter, band.dynamic, false);
  gesture_set_bool(setter, band.present, false);
}

}  // namespace brimholt::eq

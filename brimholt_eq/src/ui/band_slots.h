// The equaliser's twelve band slots: which slots hold a band, and the three operations that
// change that (find the lowest vacant slot, add a Bell band there, delete a band). A band is
// always edited, automated and stored under the parameter ids of its slot; bands never move,
// so a deleted band leaves its slot vacant and the next add takes the lowest vacant slot.
//
// Slot i (0..11) is visible when i < min(active_bands_count, 12), shown as a band when it is
// visible and its `present` is on, and vacant (for adding) when i equals active_bands_count or
// its `present` is off. Every write is one complete gesture (begin, set, end) through the
// parameter setter, so hosts record it as automation.
// [gui thread] Parameters are read through their current (not smoothed) values.
#pragma once

#include <cstddef>
#include <optional>

#include "brimholt_eq/src/lib/eq_params.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::eq {

// Defaults of a band that `add_bell_band` writes, besides its frequency and gain.
inline constexpr float kNewBandQ = 1.0f;
inline constexpr float kNewBandThresholdDb = -24.0f;
inline constexpr float kNewBandRangeDb = -6.0f;

// One complete gesture: begin, the parameter's own normalisation of `plain`, end.
void gesture_set_plain(const plugin::ParamSetter& setter, const plugin::Param& param, float plain);
// One complete gesture setting a boolean: 1.0 for on, 0.0 for off.
void gesture_set_bool(const plugin::ParamSetter& setter, const plugin::BoolParam& param, bool on);

// Whether slot `slot` is visible and present (drawn as a band).
bool slot_shows_band(const EqParams& params, std::size_t slot);

// The lowest vacant slot, searching upward from 0 and never past the count; none only when
// the count is 12 and all twelve slots are present.
std::optional<std::size_t> find_vacant_slot(const EqParams& params);

struct AddedBand {
  bool added = false;
  std::optional<std::size_t> slot;  // the slot that now holds the new band
};

// Puts a new enabled Bell band at `frequency_hz` and `gain_db` into the lowest vacant slot:
// thirteen gestures in this order: enable off, solo off, dynamic off, threshold -24 dB, range
// -6 dB, freq, gain, q 1.0, slope 0 (12 dB/oct), type 2 (Bell), present on, enable on, then
// active_bands_count = max(count, slot + 1) (sent even when unchanged). Every value of the
// slot is rewritten, so nothing of an earlier band survives; the band is off while its values
// change. With no vacant slot nothing is written and the result is {false, none}.
AddedBand add_bell_band(const EqParams& params, const plugin::ParamSetter& setter, float frequency_hz, float gain_db);

// Deletes the band of `slot`: enable, solo, dynamic and present off, in that order, each one
// gesture. Its other values and active_bands_count stay. A slot above 11 is ignored.
void delete_band(const EqParams& params, const plugin::ParamSetter& setter, std::size_t slot);

}  // namespace brimholt::eq

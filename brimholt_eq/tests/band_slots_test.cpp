// The band slots: which slot a new band takes, the exact gestures that add and delete a band,
// and that slots are reused rather than bands moved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brimholt_eq/src/ui/band_slots.h"
#include "brimholt_eq/tests/band_editing_rig.h"

namespace brimholt::eq {
namespace {

using testing::RecordingGuiContext;
using Kind = RecordingGuiContext::Event::Kind;

// "b{n}_{inner}" of a slot.
std::string id_of(std::size_t slot, const char* inner) { return "b" + std::to_string(slot + 1) + "_" + inner; }

// Each case starts from a fresh parameter set and relies on `present` being on in every slot by
// default, since only the listed slots are switched off.
TEST(BandSlots, VacantSlotAndAddedBandByCountAndPresence) {
  struct Case {
    const char* name;
    int count;
    std::vector<std::size_t> absent;  // slots whose `present` is off; all others are on
    std::optional<std::size_t> slot;  // the vacant slot
    // The larger of the old count and slot + 1: reusing slot 1 under a count of 3 keeps 3, while
    // taking slot 5 under a count of 5 gives 6.
    int count_after;
  };
  // The lowest absent slot below the count wins; otherwise the slot at the count is taken,
  // whatever its `present` says, as long as it is below 12. With count 5, slots 0 to 4 are
  // present, so slot 5 is taken and the absent slot 9 plays no part.
  const Case cases[] = {
      {"count 0: slot 0 although present", 0, {}, 0, 1},
      {"count 3, slot 1 absent: reused, count kept", 3, {1}, 1, 3},
      {"count 12, all present: no slot", 12, {}, std::nullopt, 12},
      {"count 12, slot 7 absent", 12, {7}, 7, 12},
      {"count 5, slot 9 absent: above the count, not examined", 5, {9}, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamRig rig;
    rig.params.active_bands_count.set_plain_value(static_cast<float>(c.count));
    for (const std::size_t s : c.absent) rig.params.bands[s].present.set_plain_value(0.0f);

    // Asked before the add, which changes both `present` and the count that the search reads.
    EXPECT_EQ(find_vacant_slot(rig.params), c.slot);
    const AddedBand added = add_bell_band(rig.params, rig.setter, 2500.0f, -4.5f);
    EXPECT_EQ(added.added, c.slot.has_value());
    EXPECT_EQ(added.slot, c.slot);
    EXPECT_EQ(rig.params.active_bands_count.value(), c.count_after);
    if (!c.slot) {
      EXPECT_TRUE(rig.recorder.events().empty()) << "no vacant slot writes nothing";
      continue;
    }

    // Thirteen complete gestures, in this order: the band is off while it is rewritten.
    const std::size_t s = *c.slot;
    // `enable` appears twice, off at the start and on again once `present` is set. The count comes
    // last, so a slot above the old count is fully written before the count covers it.
    const std::vector<std::string> order = {
        id_of(s, "enable"),  id_of(s, "solo"),   id_of(s, "dynamic"), id_of(s, "threshold"), id_of(s, "range"),
        id_of(s, "freq"),    id_of(s, "gain"),   id_of(s, "q"),       id_of(s, "slope"),     id_of(s, "type"),
        id_of(s, "present"), id_of(s, "enable"), "active_bands_count"};
    const auto& events = rig.recorder.events();
    // Fatal on a mismatch, because the loop and the fixed indices below read events by position.
    ASSERT_EQ(events.size(), order.size() * 3);
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(events[3 * i].kind, Kind::Begin) << i;
      EXPECT_EQ(events[3 * i + 1].kind, Kind::Set) << i;
      EXPECT_EQ(events[3 * i + 2].kind, Kind::End) << i;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(events[3 * i + k].id, order[i]) << i;
    }
    EXPECT_EQ(events[1].value, 0.0f) << "enable off first";
    // Gesture i has its set event at 3i + 1, so 34 belongs to gesture 11, the second `enable`; the
    // count's gesture follows at 36 to 38.
    EXPECT_EQ(events[34].value, 1.0f) << "enable on last";

    const BandParams& b = rig.params.bands[s];
    EXPECT_TRUE(b.enable.value());
    EXPECT_TRUE(b.present.value());
    EXPECT_FALSE(b.solo.value());
    EXPECT_FALSE(b.dynamic.value());
    EXPECT_EQ(b.type.value(), 2);
    EXPECT_EQ(b.slope.value(), 0);
    EXPECT_NEAR(b.freq.value(), 2500.0f, 0.5f);
    EXPECT_NEAR(b.gain.value(), -4.5f, 1e-4f);
    EXPECT_NEAR(b.q.value(), 1.0f, 1e-5f);
    // Threshold, range, Q and slope are not arguments of the add, so these are the fixed values it
    // gives every new band.
    EXPECT_NEAR(b.threshold.value(), -24.0f, 1e-4f);
    EXPECT_NEAR(b.range.value(), -6.0f, 1e-4f);
  }
}

TEST(BandSlots, CountGestureIsSentEvenWhenUnchanged) {
  ParamRig rig;
  rig.params.active_bands_count.set_plain_value(12.0f);
  rig.params.bands[7].present.set_plain_value(0.0f);
  add_bell_band(rig.params, rig.setter, 1000.0f, 0.0f);
  const auto count = rig.recorder.events_for("active_bands_count");
  ASSERT_EQ(count.size(), 3u);
  // Recorded values are normalised, so a count of 12 is sent as 12 / 12 = 1.
  EXPECT_EQ(count[1].value, 1.0f) << "12 of 0..12";
}

TEST(BandSlots, DeleteSwitchesTheBandOffAndTheNextAddReusesItsSlotWithFreshValues) {
  ParamRig rig;
  for (int i = 0; i < 6; ++i) add_bell_band(rig.params, rig.setter, 100.0f * static_cast<float>(i + 1), 0.0f);
  // These writes bypass the setter and differ from what an add gives, so a value left over from
  // the old band would show after the slot is reused.
  BandParams& b5 = rig.params.bands[4];
  b5.solo.set_plain_value(1.0f);
  b5.dynamic.set_plain_value(1.0f);
  b5.type.set_plain_value(4.0f);
  b5.slope.set_plain_value(2.0f);
  b5.gain.set_plain_value(9.0f);
  // Drops the six adds' gestures so that the delete's events start at index 0.
  rig.recorder.clear();

  delete_band(rig.params, rig.setter, 4);
  const std::vector<std::string> order = {"b5_enable", "b5_solo", "b5_dynamic", "b5_present"};
  const auto& events = rig.recorder.events();
  ASSERT_EQ(events.size(), 12u);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(events[3 * i].id, order[i]);
    EXPECT_EQ(events[3 * i + 1].value, 0.0f);
  }
  EXPECT_EQ(rig.params.active_bands_count.value(), 6) << "the count never decreases";
  EXPECT_EQ(b5.type.value(), 4) << "values other than the switches stay";
  EXPECT_FALSE(slot_shows_band(rig.params, 4));
  // Slot 5 still shows its band at its own index: a delete leaves a gap and shifts nothing down.
  EXPECT_TRUE(slot_shows_band(rig.params, 5));

  // Slot 4 is the only absent slot below the count of 6, so it is taken ahead of slot 6.
  const AddedBand again = add_bell_band(rig.params, rig.setter, 3000.0f, 2.0f);
  EXPECT_EQ(again.slot, 4u);
  EXPECT_EQ(rig.params.active_bands_count.value(), 6);
  EXPECT_EQ(b5.type.value(), 2);
  EXPECT_EQ(b5.slope.value(), 0);
  EXPECT_FALSE(b5.solo.value());
  EXPECT_NEAR(b5.gain.value(), 2.0f, 1e-4f);

  rig.recorder.clear();
  delete_band(rig.params, rig.setter, 12);
  EXPECT_TRUE(rig.recorder.events().empty()) << "a slot above 11 is ignored";
}

}  // namespace
}  // namespace brimholt::eq

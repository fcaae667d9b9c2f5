// The band strip under the response plot: which controls a band type shows, the band that
// the panel edits, deleting the shown band, the frequency entry at a low host rate, the
// applied-offset readout, the choice lists, the band list's chips and the band menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brimholt_eq/src/ui/band_panel.h"
#include "brimholt_eq/src/ui/band_slots.h"
#include "brimholt_eq/src/widgets/band_choices.h"
#include "brimholt_eq/src/widgets/band_list.h"
#include "brimholt_eq/src/widgets/band_menu.h"
#include "brimholt_eq/tests/band_editing_rig.h"

namespace brimholt::eq {
namespace {

using gui::Vec2;
using testing::RecordingGuiContext;

// A window whose frames draw the band strip, reading and writing the stored selection as the
// main panel does.
struct StripRig : WindowRig {
  StripRig() {
    body = [this](gui::Ui& ui) {
      selection = read_selected_bands(ui.ctx());
      band_strip(ui, BandPanelInputs{visible_band_count(params), params, setter, kTestPrimary, kTestSecondary,
                                     selection, top_frequency, offsets});
      store_selected_bands(ui.ctx(), selection);
    };
  }
  // Whether a text containing `text` was drawn (painted or by a native widget).
  bool shows(std::string_view text) const {
    return !harness.find_text(text).empty() || harness.find_drawn_text(text).has_value();
  }
  // The centre of the first painted text containing `text`.
  std::optional<Vec2> painted(std::string_view text) const {
    const auto found = harness.find_text(text);
    if (found.empty()) return std::nullopt;
    return found.front().rect.center();
  }
  // Clicks on the last text equal to `text`, painted or drawn by a native widget (a popup's
  // entry is drawn after its button).
  bool click_last(std::string_view text) {
    std::optional<Vec2> at;
    for (const auto& t : harness.find_text(text))
      if (t.text == text) at = t.rect.center();
    for (const auto& t : harness.drawn_texts())
      if (t.text == text) at = t.rect.center();
    if (!at) return false;
    harness.click(*at);
    return true;
  }
  void settle() { harness.run_frames(30); }  // keeps clicks apart
};

TEST(BandPanel, ControlsShownByFilterType) {
  struct Case {
    int type;
    bool slope;     // the cut slope drop-down
    bool dynamics;  // the dynamic toggle reacts, and with `dynamic` on the knobs and readout show
  };
  const Case cases[] = {{0, true, false}, {1, false, true}, {2, false, true},
                        {3, false, true}, {4, true, false}, {5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    StripRig rig;
    rig.band(0, c.type, 1000.0f, 3.0f);
    rig.params.bands[0].slope.set_plain_value(1.0f);
    rig.params.bands[0].dynamic.set_plain_value(1.0f);  // on even where the type ignores it
    rig.offsets[0] = -3.456f;
    rig.select({0});
    rig.harness.run_frames(2);

    EXPECT_TRUE(rig.shows("BAND 1"));
    EXPECT_TRUE(rig.shows(band_type_name(c.type)));
    EXPECT_TRUE(rig.shows("Band 1 Enable"));
    EXPECT_TRUE(rig.shows("Band 1 Solo"));
    EXPECT_TRUE(rig.shows("Band 1 Dynamic")) << "the toggle is always shown";
    EXPECT_TRUE(rig.shows("Band 1 Gain"));
    EXPECT_TRUE(rig.shows("Band 1 Q"));
    EXPECT_TRUE(rig.shows("Frequency"));
    EXPECT_EQ(rig.shows("24 dB/oct"), c.slope);
    // Knob names are cut to the dial's width ("Band 1 Thres…"); the range knob's name and the
    // dynamic toggle's caption both begin "Band 1 Dyna".
    EXPECT_EQ(rig.shows("Band 1 Thres"), c.dynamics);
    EXPECT_EQ(rig.harness.find_text("Band 1 Dyna").size(), c.dynamics ? 2u : 1u);
    EXPECT_EQ(rig.shows("Applied: -3.46 dB"), c.dynamics);

    // The dynamic toggle of a type without dynamics does not react.
    const auto toggle = rig.painted("Band 1 Dynamic");
    ASSERT_TRUE(toggle);
    rig.harness.click(*toggle);
    rig.harness.run_frame();
    EXPECT_EQ(rig.recorder.events_for("b1_dynamic").size(), c.dynamics ? 3u : 0u);
    EXPECT_TRUE(rig.params.bands[0].dynamic.value() != c.dynamics) << "a refused click leaves `dynamic` on";
  }
}

TEST(BandPanel, DisabledDynamicToggleStillExplainsItself) {
  StripRig rig;
  rig.band(0, 5, 1000.0f, 0.0f);  // a Notch allows no dynamics
  rig.select({0});
  rig.harness.run_frames(2);
  const auto toggle = rig.painted("Band 1 Dynamic");
  ASSERT_TRUE(toggle);
  rig.harness.move_to(*toggle);
  rig.harness.run_frames(3);
  EXPECT_TRUE(rig.shows("Dynamic EQ is available for bell and shelf filters."));
}

TEST(BandPanel, EditsTheLowestSelectedBandAndDeletingItShowsTheNext) {
  StripRig rig;
  rig.band(2, 2, 500.0f, 0.0f);
  rig.band(7, 2, 5000.0f, 0.0f);
  for (const std::size_t s : {0u, 1u, 3u, 4u, 5u, 6u}) rig.params.bands[s].present.set_plain_value(0.0f);
  rig.select({7, 2});
  rig.harness.run_frames(2);
  EXPECT_TRUE(rig.shows("BAND 3"));
  EXPECT_TRUE(rig.shows("Band 3 Gain"));
  EXPECT_FALSE(rig.shows("BAND 8"));

  ASSERT_TRUE(rig.click_last("Delete band"));
  EXPECT_EQ(rig.stored_selection(), BandSelection({7}));
  EXPECT_FALSE(rig.params.bands[2].present.value());
  EXPECT_TRUE(rig.params.bands[7].present.value());
  rig.harness.run_frame();
  EXPECT_TRUE(rig.shows("BAND 8"));

  rig.select({});
  rig.harness.run_frames(2);
  EXPECT_TRUE(rig.shows("Use + Add Band, double-click the plot, or right-click to add a band."));
  EXPECT_FALSE(rig.shows("Enable"));
  EXPECT_FALSE(rig.shows("Frequency"));
}

TEST(BandPanel, FrequencyAboveTheTopIsShownClampedAndKeptUntilEdited) {
  StripRig rig;
  rig.top_frequency = 15968.0f;  // a 32 kHz host
  rig.band(0, 2, 20000.0f, 0.0f);
  rig.select({0});
  rig.harness.run_frames(3);
  const auto entry = rig.harness.find_drawn_text("15968 Hz");
  ASSERT_TRUE(entry) << "the entry shows the value clamped to the top frequency";
  EXPECT_TRUE(rig.recorder.events().empty()) << "showing writes nothing";
  EXPECT_NEAR(rig.params.bands[0].freq.value(), 20000.0f, 1.0f);

  // Dragging starts from the shown value, not from the stored 20 kHz.
  rig.harness.drag(entry->rect.center(), entry->rect.center() + Vec2{-100.0f, 0.0f}, 5);
  rig.harness.run_frame();
  EXPECT_NEAR(rig.params.bands[0].freq.value(), 15868.0f, 15.0f);
  std::string why;
  EXPECT_TRUE(rig.recorder.gestures_well_formed(&why)) << why;
}

TEST(BandPanel, AppliedOffsetText) {
  EXPECT_EQ(applied_offset_text(-3.456f), "Applied: -3.46 dB");
  EXPECT_EQ(applied_offset_text(0.0f), "Applied: +0.00 dB");
  EXPECT_EQ(applied_offset_text(-0.001f), "Applied: -0.00 dB");
  EXPECT_EQ(applied_offset_text(-0.0f), "Applied: +0.00 dB") << "a negative zero has no minus sign";
  EXPECT_EQ(applied_offset_text(5.0f), "Applied: +5.00 dB");
}

TEST(BandChoices, ChoosingTheHeldValueStillSendsItsGesture) {
  WindowRig rig;
  rig.band(0, 2, 1000.0f, 0.0f);
  rig.params.bands[0].slope.set_plain_value(2.0f);
  rig.body = [&](gui::Ui& ui) {
    filter_type_items(ui, rig.setter, rig.params.bands[0]);
    cut_slope_items(ui, rig.setter, rig.params.bands[0]);
  };
  rig.harness.run_frames(2);
  for (const char* name : {"Bell", "48 dB/oct", "Notch"}) {
    const auto at = rig.harness.text_center(name);
    ASSERT_TRUE(at) << name;
    rig.harness.click(*at);
    rig.harness.run_frames(30);
  }
  const std::vector<RecordingGuiContext::Event> expected = {
      RecordingGuiContext::begin("b1_type"),      RecordingGuiContext::set("b1_type", 0.4f),
      RecordingGuiContext::end("b1_type"),        RecordingGuiContext::begin("b1_slope"),
      RecordingGuiContext::set("b1_slope", 1.0f), RecordingGuiContext::end("b1_slope"),
      RecordingGuiContext::begin("b1_type"),      RecordingGuiContext::set("b1_type", 1.0f),
      RecordingGuiContext::end("b1_type")};
  EXPECT_EQ(rig.recorder.events(), expected);
  EXPECT_EQ(rig.params.bands[0].type.value(), 5);
}

// ---- the band list

TEST(BandList, ChipsOfPresentBandsSelectAndOpenTheirMenu) {
  StripRig rig;
  rig.band(0, 2, 100.0f, 0.0f);
  rig.band(1, 2, 1000.0f, 0.0f);
  rig.band(2, 2, 5000.0f, 0.0f, 1.0f, /*enable=*/false);
  rig.params.bands[1].present.set_plain_value(0.0f);  // count 3, slot 1 vacant
  rig.select({0});
  rig.harness.run_frames(2);
  EXPECT_TRUE(rig.shows("BANDS"));
  EXPECT_TRUE(rig.harness.text_center("1"));
  EXPECT_FALSE(rig.harness.text_center("2")) << "a vacant slot has no chip";
  const auto chip3 = rig.harness.text_center("3");
  ASSERT_TRUE(chip3);

  rig.harness.move_to(*chip3);
  rig.harness.run_frames(3);
  EXPECT_TRUE(rig.shows("Band 3 \u00B7 disabled \u00B7 right-click for options"));

  rig.harness.click(*chip3);
  EXPECT_EQ(rig.stored_selection(), BandSelection({2}));
  rig.harness.run_frame();
  EXPECT_TRUE(rig.shows("BAND 3"));

  // Its menu's "Delete band" deletes it and takes it out of the selection.
  rig.settle();
  rig.harness.click(*chip3, gui::PointerButton::Secondary);
  rig.harness.run_frame();
  ASSERT_TRUE(rig.shows("Band 3")) << "the band's menu is open";
  ASSERT_TRUE(rig.click_last("Delete band"));
  rig.harness.run_frame();
  EXPECT_FALSE(rig.params.bands[2].present.value());
  EXPECT_TRUE(rig.stored_selection().empty());
  EXPECT_EQ(rig.params.active_bands_count.value(), 3);

  EXPECT_EQ(band_chip_hover_text(4, true), "Band 5 \u00B7 enabled \u00B7 right-click for options");
}

// ---- the band menu and the plot's context menu

// A window whose frames draw the band menu of slot 0 (as if its menu were open).
struct MenuRig : StripRig {
  MenuRig() {
    body = [this](gui::Ui& ui) { band_menu(ui, params, setter, 0); };
  }
};

TEST(BandMenu, ItemsByFilterType) {
  struct Case {
    int type;
    bool slope;
    bool dynamics;
  };
  const Case cases[] = {{0, true, false}, {2, false, true}, {4, true, false}, {5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    MenuRig rig;
    rig.band(0, c.type, 1000.0f, 0.0f);
    rig.harness.run_frames(2);
    EXPECT_TRUE(rig.shows("Band 1"));
    EXPECT_TRUE(rig.shows("Filter type"));
    EXPECT_EQ(rig.shows("Cut slope"), c.slope);
    const auto dynamic = rig.harness.text_center("Dynamic EQ");
    ASSERT_TRUE(dynamic);
    rig.harness.move_to(*dynamic);
    rig.harness.run_frames(3);
    EXPECT_TRUE(rig.shows("Bell and shelf filters: signed gain range above the band-energy threshold."))
        << "the hint shows whether or not the item is enabled";
    rig.harness.click(*dynamic);
    rig.harness.run_frame();
    EXPECT_EQ(rig.recorder.events_for("b1_dynamic").size(), c.dynamics ? 3u : 0u);
  }
}

TEST(BandMenu, EnabledAndSoloToggleFromTheirValueAtTheClick) {
  MenuRig rig;
  rig.band(0, 2, 1000.0f, 0.0f);
  rig.harness.run_frames(2);
  rig.harness.click(*rig.harness.text_center("Enabled"));
  rig.settle();
  rig.harness.click(*rig.harness.text_center("Solo frequency region"));
  rig.settle();
  rig.harness.click(*rig.harness.text_center("Enabled"));
  rig.harness.run_frame();
  const std::vector<RecordingGuiContext::Event> expected = {
      RecordingGuiContext::begin("b1_enable"),   RecordingGuiContext::set("b1_enable", 0.0f),
      RecordingGuiContext::end("b1_enable"),     RecordingGuiContext::begin("b1_solo"),
      RecordingGuiContext::set("b1_solo", 1.0f), RecordingGuiContext::end("b1_solo"),
      RecordingGuiContext::begin("b1_enable"),   RecordingGuiContext::set("b1_enable", 1.0f),
      RecordingGuiContext::end("b1_enable")};
  EXPECT_EQ(rig.recorder.events(), expected);
}

TEST(PlotContextMenu, AddBellBandAtTheStoredPosition) {
  struct Case {
    const char* name;
    float above_centre;  // of the height
    float gain_db;
  };
  const Case cases[] = {{"centre", 0.0f, 0.0f}, {"0.42 above", 0.42f, 30.0f}, {"higher still", 0.48f, 30.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowRig rig;
    rig.band(0, 2, 40.0f, -25.0f);  // slot 0 taken, far from the centre
    rig.select({0});
    rig.harness.run_frames(2);
    const gui::Rect r = rig.plot();
    const Vec2 at{r.center().x, r.center().y - c.above_centre * r.height()};
    rig.harness.click(at, gui::PointerButton::Secondary);
    rig.harness.run_frame();
    EXPECT_EQ(rig.stored_selection(), BandSelection({0})) << "a right-click on empty space keeps the selection";
    const auto add = rig.harness.text_center("Add bell band");
    ASSERT_TRUE(add);
    rig.harness.click(*add);
    rig.harness.run_frames(2);
    const BandParams& b = rig.params.bands[1];
    ASSERT_TRUE(b.present.value());
    EXPECT_NEAR(b.freq.value(), 10.0f * std::sqrt(2200.0f), 1.0f) << "about 469 Hz";
    EXPECT_NEAR(b.gain.value(), c.gain_db, 0.05f);
    EXPECT_EQ(rig.stored_selection(), BandSelection({1}));
    EXPECT_FALSE(rig.harness.text_center("Add bell band")) << "the menu closed";
  }
}

TEST(PlotContextMenu, NoVacantSlotOrNoStoredPositionAddsNothing) {
  WindowRig rig;
  for (std::size_t s = 0; s < 12; ++s) rig.band(s, 2, 30.0f + 5.0f * static_cast<float>(s), -28.0f);
  rig.harness.run_frames(2);
  const Vec2 centre = rig.plot().center();
  rig.harness.click(centre, gui::PointerButton::Secondary);
  rig.harness.run_frame();
  const auto add = rig.harness.text_center("Add bell band");
  ASSERT_TRUE(add);
  rig.harness.click(*add);
  rig.harness.run_frame();
  EXPECT_TRUE(rig.recorder.events().empty()) << "the button is disabled";

  // A menu over empty space with no position stored closes without adding.
  rig.params.bands[4].present.set_plain_value(0.0f);
  rig.select({});
  const PlotGeometry geometry{gui::Rect::from_ltrb(0.0f, 300.0f, 800.0f, 700.0f), 22000.0f};
  rig.body = [&](gui::Ui& ui) {
    ui.memory().insert(context_target_id(), std::optional<std::size_t>());
    ui.memory().insert(context_position_id(), std::optional<Vec2>());
    ui.menu_button("menu", [&](gui::Ui& menu) {
      plot_context_menu(menu,
                        {rig.params, rig.setter, rig.selection, geometry, context_target_id(), context_position_id()});
    });
  };
  rig.harness.run_frames(2);
  rig.harness.click(*rig.harness.text_center("menu"));
  rig.harness.run_frame();
  const auto enabled_add = rig.harness.text_center("Add bell band");
  ASSERT_TRUE(enabled_add);
  rig.harness.click(*enabled_add);
  rig.harness.run_frame();
  EXPECT_TRUE(rig.recorder.events().empty());
  EXPECT_FALSE(rig.harness.text_center("Add bell band")) << "the menu closed";
}

}  // namespace
}  // namespace brimholt::eq

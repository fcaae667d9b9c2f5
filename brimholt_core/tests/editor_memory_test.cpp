// Editor memory: the analysis-editor rule, typed reads under global ids, shared slots and the
// input-activity test.
#include <gtest/gtest.h>

#include <memory>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/product_registry.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::core {
namespace {

// The match is on exact leading characters: lower case, a word one letter short and a leading
// space all fail. One context serves all the rows, so the third row, false after two true ones,
// also shows that a new store overwrites the flag instead of leaving it set.
TEST(EditorMemory, AnalysisEditorFollowsTheCategoryPrefix) {
  struct Case {
    std::string_view category;
    bool analysis;
  };
  const Case cases[] = {
      {"ANALYSIS / PITCH", true},
      {"ANALYSIS", true},
      {"analysis / pitch", false},
      {"ANALYSI", false},
      {"", false},
      {" ANALYSIS", false},
      {"TONE / EQUALIZER", false},
      {"STEREO INTELLIGENCE", false},
  };
  gui::Context ctx;
  for (const Case& c : cases) {
    store_instrument_memory(ctx, c.category, Color::from_rgb(1, 2, 3));
    EXPECT_EQ(read_analysis_editor(ctx), c.analysis) << "'" << c.category << "'";
  }
  // Of the registry, only the tuner is an analysis editor.
  for (const char* id : {"eq", "svx", "tune", "tuner", "noise", "distortion", "kick", "echo", "duck", "null", "sub",
                         "bx4", "gate", "lm7", "whack", "op6", "pulse"}) {
    // Wrapping id in a string_view makes the comparison go by characters; the bare pointer against
    // the literal would compare addresses.
    EXPECT_EQ(is_analysis_category(product_info(id).category), std::string_view(id) == "tuner") << id;
  }
}

TEST(EditorMemory, ReadsAreAbsentUntilWrittenAndTyped) {
  gui::Context ctx;
  EXPECT_FALSE(instrument_secondary(ctx));
  EXPECT_FALSE(read_instrument_secondary(ctx));
  EXPECT_FALSE(read_analysis_editor(ctx));
  EXPECT_FALSE(read_header_meter_rect(ctx));

  store_instrument_memory(ctx, "DYNAMICS / BUS", Color::from_rgb(238, 155, 57));
  EXPECT_EQ(instrument_secondary(ctx), Color::from_rgb(238, 155, 57));
  EXPECT_EQ(read_instrument_secondary(ctx), instrument_secondary(ctx));
  EXPECT_EQ(ctx.memory().get<Color>(gui::Id("instrument-secondary")), Color::from_rgb(238, 155, 57));

  // A value of another type under a key reads as absent.
  ctx.memory().insert<std::uint32_t>(gui::Id("instrument-secondary"), 0xff399beeu);
  // The integer spells out the same colour, 0xee = 238, 0x9b = 155 and 0x39 = 57, so only its type
  // differs from what was stored; a read that reinterpreted the bytes could still return a colour
  // here.
  EXPECT_FALSE(instrument_secondary(ctx));
  ctx.memory().insert<int>(gui::Id("analysis-editor"), 1);
  // An int of 1 would convert to true, so false here means the type is checked and the value is
  // not converted.
  EXPECT_FALSE(read_analysis_editor(ctx));

  const gui::Rect meter = gui::Rect::from_ltrb(580, 64, 1040, 88);
  const gui::Rect extra = gui::Rect::from_ltrb(960, 14, 1390, 56);
  store_header_rects(ctx, meter, extra);
  EXPECT_EQ(read_header_meter_rect(ctx), meter);
  EXPECT_EQ(read_header_extra_rect(ctx), extra);
  store_header_rects(ctx, extra, meter);  // replaces
  EXPECT_EQ(read_header_meter_rect(ctx), extra);
}

TEST(EditorMemory, SharedSlotKeepsAFurtherReferenceAndReleasesTheOldOne) {
  gui::Context ctx;
  const gui::Id id("session-record");
  EXPECT_EQ(read_shared_slot<int>(ctx, id), nullptr);

  auto first = std::make_shared<int>(1);
  store_shared_slot(ctx, id, first);
  EXPECT_EQ(first.use_count(), 2);
  auto read = read_shared_slot<int>(ctx, id);
  EXPECT_EQ(read, first);
  EXPECT_EQ(read_shared_slot<float>(ctx, id), nullptr);  // another type reads as absent

  // Stored from a temporary, so the slot is the only owner of the new record.
  store_shared_slot(ctx, id, std::make_shared<int>(2));
  // The local copy is a third reference; without this reset the count below would still be 2 even
  // though the slot had let go.
  read.reset();
  EXPECT_EQ(first.use_count(), 1);  // the slot let go of the old record
  EXPECT_EQ(*read_shared_slot<int>(ctx, id), 2);
}

TEST(EditorMemory, InputActivity) {
  using E = gui::InputEvent;
  struct Case {
    const char* what;
    gui::InputEvents events;
    bool active;
  };
  // Presses count, but releases differ: a key release is no activity while a button release is.
  // Pointer movement alone is none either, yet it does not hide the wheel step queued with it in
  // the last row.
  const Case cases[] = {
      {"nothing", {}, false},
      {"pointer movement", {E::pointer_moved(10, 10), E::pointer_moved(20, 30)}, false},
      {"key release", {E::key_event("a", false)}, false},
      {"text only", {E::text_event("x")}, false},
      {"key press", {E::key_event("a", true)}, true},
      {"key repeat", {E::key_event("ArrowUp", true, {}, true)}, true},
      {"button press", {E::pointer_button(gui::PointerButton::Primary, true, 5, 5)}, true},
      {"button release", {E::pointer_button(gui::PointerButton::Secondary, false, 5, 5)}, true},
      {"wheel", {E::pointer_moved(5, 5), E::wheel(0, -40)}, true},
  };
  bool seen = false;
  testing::GuiHarness h([&](gui::Ui& ui) { seen = input_activity(ui.ctx()); });
  for (const Case& c : cases) {
    for (const E& e : c.events) h.queue(e);
    h.run_frame();
    EXPECT_EQ(seen, c.active) << c.what;
  }
}

}  // namespace
}  // namespace brimholt::core

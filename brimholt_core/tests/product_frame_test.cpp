// Product frame: the keyboard filter, the editor memory it writes, what it paints, the content
// call and the continuous redraw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/tests/design_test_support.h"
#include "framework/gui/widgets.h"

namespace brimholt::core {
namespace {

using E = gui::InputEvent;

gui::Modifiers ctrl() { return {false, true, false, false}; }
gui::Modifiers shift() { return {true, false, false, false}; }
gui::Modifiers alt() { return {false, false, true, false}; }

TEST(ProductFrameKeys, FilterTable) {
  struct Case {
    const char* what;
    E event;
    bool removed;
  };
  const Case cases[] = {
      {"Space press", E::key_event(" ", true), true},
      {"Space release", E::key_event(" ", false), true},
      {"Shift+Space", E::key_event(" ", true, shift()), true},
      {"Ctrl+Z", E::key_event("z", true, ctrl()), true},
      {"Ctrl release", E::key_event("Control", false, ctrl()), true},
      {"Alt+F", E::key_event("f", true, alt()), true},
      {"typed space", E::text_event(" "), true},
      {"Shift+A", E::key_event("A", true, shift()), false},
      {"plain a", E::key_event("a", true), false},
      {"Enter", E::key_event("Enter", true), false},
      {"ArrowUp", E::key_event("ArrowUp", true), false},
      {"typed a", E::text_event("a"), false},
      {"typed two spaces", E::text_event("  "), false},
      {"wheel with Ctrl", E::wheel(0, 10, ctrl()), false},
      {"click with Ctrl", E::pointer_button(gui::PointerButton::Primary, true, 1, 1, ctrl()), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_filtered_editor_key(c.event), c.removed) << c.what;
}

// An editor frame with one text field; records the events its content saw.
struct KeyboardFixture {
  plugin::BoolParam bypass{"Bypass", false};
  test::RecordingContext recorder;
  plugin::ParamSetter setter{recorder};
  std::string text;
  gui::Rect field;
  gui::InputEvents seen;
  testing::GuiHarness h = test::themed_harness(
      [this](gui::Ui& root) {
        product_frame(root, "eq", setter, bypass,
                      [this](gui::Ui& ui, const ProductInfo&, std::string_view, const plugin::ParamSetter&,
                             const plugin::BoolParam&) {
                        seen = ui.input().events();
                        field = ui.text_edit_singleline(&text).rect;
                      });
      },
      "eq");

  void queue_keys() {
    h.queue(E::key_event(" ", true));
    h.queue(E::key_event(" ", false));
    h.queue(E::key_event("z", true, ctrl()));
    h.queue(E::key_event("z", false, ctrl()));
    h.queue(E::text_event(" "));
    h.queue(E::key_event("A", true, shift()));
    h.queue(E::text_event("A"));
    h.queue(E::key_event("b", true));
    h.queue(E::text_event("b"));
  }
  bool saw(const char* key, bool pressed) const {
    for (const E& e : seen)
      if (e.type == E::Type::Key && e.key == key && e.pressed == pressed) return true;
    return false;
  }
  bool saw_text(const char* t) const {
    for (const E& e : seen)
      if (e.type == E::Type::Text && e.text == t) return true;
    return false;
  }
};

TEST(ProductFrameKeys, RemovedBeforeWidgetsWhileNoTextFieldHasFocus) {
  KeyboardFixture f;
  f.h.run_frame();
  f.queue_keys();
  f.h.run_frame();
  EXPECT_FALSE(f.saw(" ", true));
  EXPECT_FALSE(f.saw(" ", false));
  EXPECT_FALSE(f.saw("z", true));
  EXPECT_FALSE(f.saw_text(" "));
  EXPECT_TRUE(f.saw("A", true));
  EXPECT_TRUE(f.saw("b", true));
  EXPECT_TRUE(f.saw_text("A"));
  // The removed keys go back to the host.
  int space_and_ctrl = 0;
  for (const E& e : f.h.last_output().unconsumed_keys)
    if (e.key == " " || e.key == "z") ++space_and_ctrl;
  EXPECT_EQ(space_and_ctrl, 4);
}

TEST(ProductFrameKeys, ReachAFocusedTextField) {
  KeyboardFixture f;
  f.h.run_frame();
  f.h.click(f.field.center());
  ASSERT_TRUE(f.h.context().text_input_focused());
  f.queue_keys();
  f.h.run_frame();
  EXPECT_TRUE(f.saw(" ", true));
  EXPECT_TRUE(f.saw("z", true));
  EXPECT_TRUE(f.saw_text(" "));
  EXPECT_TRUE(f.saw_text("A"));
  EXPECT_EQ(f.text, " Ab");
}

TEST(ProductFrame, WritesTheEditorMemoryAndHandsOnItsArguments) {
  plugin::BoolParam bypass{"Bypass", false};
  test::RecordingContext recorder;
  plugin::ParamSetter setter{recorder};
  std::string product = "tuner";
  int calls = 0;
  std::optional<Color> secondary_in_content;
  gui::Rect area;
  testing::GuiHarness h = test::themed_harness(
      [&](gui::Ui& root) {
        product_frame(root, product, setter, bypass,
                      [&](gui::Ui& ui, const ProductInfo& info, std::string_view id, const plugin::ParamSetter& s,
                          const plugin::BoolParam& b) {
                        ++calls;
                        EXPECT_EQ(info.name, product_info(product).name);
                        EXPECT_EQ(id, product);
                        EXPECT_EQ(&s, &setter);
                        EXPECT_EQ(&b, &bypass);
                        secondary_in_content = instrument_secondary(ui.ctx());
                        area = ui.max_rect();
                      });
      },
      "tuner");
  h.run_frame();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(secondary_in_content, product_info("tuner").secondary);  // written before the content runs
  EXPECT_EQ(read_analysis_editor(h.context()), true);
  // Inner margins of 40 left and right, 20 top and bottom.
  EXPECT_EQ(area.left(), 40.0f);
  EXPECT_EQ(area.top(), 20.0f);
  EXPECT_LE(area.right(), 1560.0f);
  EXPECT_TRUE(recorder.events.empty());

  product = "bx4";
  h.run_frame();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(read_analysis_editor(h.context()), false);
  EXPECT_EQ(instrument_secondary(h.context()), product_info("bx4").secondary);
}

TEST(ProductFrame, PaintsTheFillAndTheBackdropAndAsksForTheNextFrame) {
  plugin::BoolParam bypass{"Bypass", false};
  test::RecordingContext recorder;
  plugin::ParamSetter setter{recorder};
  testing::GuiHarness h = test::themed_harness([&](gui::Ui& root) { product_frame(root, "echo", setter, bypass, {}); },
                                               "echo", test::harness_size(1600, 900));
  h.run_frame();
  const auto fills = h.find_shapes(gui::PaintRecord::Kind::Rect, Color::from_rgb(5, 8, 14));
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.front().rect, gui::Rect::from_ltrb(0, 0, 1600, 900));
  EXPECT_EQ(fills.front().rounding, 0.0f);
  EXPECT_FALSE(fills.front().stroke.is_visible());
  const auto meshes = h.find_shapes(gui::PaintRecord::Kind::Mesh);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].vertex_count, 1209u);  // 1562 x 862 is a large panel: lamps
  EXPECT_TRUE(meshes[0].rect.contains_rect(gui::Rect::from_ltrb(19 - 14, 19 - 14, 1581 + 14, 881 + 14)));  // glow

  const std::uint64_t builds = h.context().memory().cache_builds();
  h.run_frame();  // no input at all
  EXPECT_TRUE(h.last_output().repaint_requested);
  EXPECT_EQ(h.context().memory().cache_builds(), builds);
}

void run_frame_of(const char* product) {
  plugin::BoolParam bypass{"Bypass", false};
  test::RecordingContext recorder;
  plugin::ParamSetter setter{recorder};
  testing::GuiHarness h([&](gui::Ui& root) { product_frame(root, product, setter, bypass, {}); });
  h.run_frame();
}

TEST(ProductFrameDeathTest, UnknownProductStops) { EXPECT_DEATH(run_frame_of("Eq"), "unknown Brimholt product: Eq"); }

}  // namespace
}  // namespace brimholt::core

// The rotary knob: drags, double click, arrow keys, the wheel and typed values as host
// gestures; well-formed gestures under any mix of them; its labels and its dial.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/tests/editor_rig.h"
#include "framework/gui/containers.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::core {
namespace {

using Kind = brimholt::testing::RecordingGuiContext::Event::Kind;
using test::EditorRig;

constexpr Color kAccent = Color::from_rgb(90, 174, 255);
constexpr gui::Modifiers kShift{true, false, false, false};

brimholt::testing::GuiHarness themed(std::function<void(gui::Ui&)> frame) {
  return brimholt::testing::GuiHarness(std::move(frame), [](gui::Context& ctx) { install_theme(ctx, "eq"); });
}

// One knob of the test product's gain (-24 ... +24 dB, normalised 0.5 at its 0 dB default) or
// of another parameter, at the top-left of the editor.
struct KnobFixture {
  EditorRig rig;
  const plugin::Param* param = &rig.params().gain;
  float diameter = 100.0f;
  gui::Response dial;
  gui::Rect allocated;
  brimholt::testing::GuiHarness h = themed([this](gui::Ui& ui) {
    dial = rotary_knob(ui, rig.setter, *param, kAccent, diameter);
    allocated = ui.min_rect();
  });

  KnobFixture() { h.run_frame(); }
  gui::Vec2 centre() const { return dial.rect.center(); }
  // The centre of the value text under the dial.
  gui::Vec2 value_pos() const { return {dial.rect.center().x, dial.rect.bottom() + 32.5f}; }
  float value() const { return param->normalized_value(); }
  std::vector<EditorRig::Event> events() const { return rig.recorder.events(); }
  std::optional<std::string> entry() { return knob_entry_text(h.context().memory(), dial.id); }
  void click_away() { h.click({800.0f, 600.0f}); }
};

int count_kind(const std::vector<EditorRig::Event>& events, Kind kind) {
  return static_cast<int>(
      std::count_if(events.begin(), events.end(), [kind](const auto& e) { return e.kind == kind; }));
}

TEST(RotaryKnob, DragTable) {
  struct Case {
    const char* what;
    float dy;  // pointer movement, positive downwards
    bool shift;
    float expected;
  };
  const Case cases[] = {
      {"100 points up", -100.0f, false, 0.9f},
      {"100 points up with Shift", -100.0f, true, 0.54f},
      {"100 points down", 100.0f, false, 0.1f},
      {"past the top stays at 1", -400.0f, false, 1.0f},
      {"past the bottom stays at 0", 400.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KnobFixture f;
    f.h.drag(f.centre(), f.centre() + gui::Vec2{0.0f, c.dy}, 4, c.shift ? kShift : gui::Modifiers{});
    EXPECT_NEAR(f.value(), c.expected, 1e-5f);
    const auto events = f.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), EditorRig::begin("gain"));
    EXPECT_EQ(events.back(), EditorRig::end("gain"));
    EXPECT_EQ(count_kind(events, Kind::Begin), 1) << "one gesture for the whole drag";
    EXPECT_NEAR(events[events.size() - 2].value, c.expected, 1e-5f);
    EXPECT_FALSE(knob_drag_value(f.h.context().memory(), f.dial.id)) << "the drag value is gone after the stop";
  }
}

TEST(RotaryKnob, AnIntParameterMovesByWholeSteps) {
  KnobFixture f;
  f.param = &f.rig.params().latency;  // 0 ... 4096
  f.h.run_frame();
  f.h.drag(f.centre(), f.centre() + gui::Vec2{0.0f, -25.0f}, 1);
  EXPECT_EQ(f.rig.params().latency.value(), 410) << "0.1 of 4096, rounded";
  f.rig.recorder.clear();
  f.h.run_frames(30);  // no double click with the drag's press
  f.h.click(f.centre());
  f.h.key("ArrowUp");
  f.h.run_frame();
  EXPECT_EQ(f.rig.params().latency.value(), 411);
  EXPECT_EQ(f.events(),
            (std::vector<EditorRig::Event>{EditorRig::begin("latency"), EditorRig::set("latency", 411.0f / 4096.0f),
                                           EditorRig::end("latency")}));
}

TEST(RotaryKnob, DoubleClickSetsTheDefaultInOneGestureAndFocusesTheDial) {
  KnobFixture f;
  f.rig.params().gain.set_plain_value(12.0f);
  f.h.double_click(f.centre());
  f.h.run_frame();
  EXPECT_EQ(f.events(), (std::vector<EditorRig::Event>{EditorRig::begin("gain"), EditorRig::set("gain", 0.5f),
                                                       EditorRig::end("gain")}));
  EXPECT_TRUE(f.h.context().has_focus(f.dial.id));
}

TEST(RotaryKnob, ArrowKeysStepWhileFocusedAndAreTakenFromTheInput) {
  KnobFixture f;
  f.h.key("ArrowUp");
  f.h.run_frame();
  EXPECT_TRUE(f.events().empty()) << "no focus, no step";

  f.h.click(f.centre());
  // Up and Down in one frame: one step down from where it was.
  f.h.key("ArrowUp");
  f.h.key("ArrowDown");
  const gui::FrameOutput& out = f.h.run_frame();
  for (const gui::InputEvent& e : out.unconsumed_keys)
    EXPECT_FALSE(e.pressed && e.key.starts_with("Arrow")) << e.key << " went back to the host";
  EXPECT_EQ(f.events(), (std::vector<EditorRig::Event>{EditorRig::begin("gain"), EditorRig::set("gain", 0.49f),
                                                       EditorRig::end("gain")}));
  // Three presses of one key in a frame are one step; Right stands in for Up, Shift is fine.
  f.rig.recorder.clear();
  for (int i = 0; i < 3; ++i) f.h.key("ArrowRight");
  f.h.run_frame();
  EXPECT_NEAR(f.value(), 0.5f, 1e-6f);
  f.h.key("ArrowLeft", kShift);
  f.h.run_frame();
  EXPECT_NEAR(f.value(), 0.499f, 1e-6f);
  EXPECT_EQ(count_kind(f.events(), Kind::Begin), 2);
  // Ctrl+Arrow is not the knob's.
  f.h.key("ArrowUp", {false, true, false, false});
  f.h.run_frame();
  EXPECT_NEAR(f.value(), 0.499f, 1e-6f);
}

TEST(RotaryKnob, TheWheelStepsAFocusedDialAndOtherwiseScrollsTheEditor) {
  EditorRig rig;
  gui::Response dial;
  brimholt::testing::GuiHarness h = themed([&](gui::Ui& ui) {
    gui::ScrollArea::vertical().auto_shrink(false, false).show(ui, [&](gui::Ui& area) {
      dial = rotary_knob(area, rig.setter, rig.params().gain, kAccent, 100.0f);
      area.allocate_space({400.0f, 3000.0f});
    });
  });
  h.run_frame();
  const gui::Vec2 at = dial.rect.center();
  const float top = dial.rect.top();

  h.wheel(at, -gui::kWheelNotchPoints);
  h.run_frames(2);
  EXPECT_LT(dial.rect.top(), top) << "an unfocused dial lets the editor scroll";
  EXPECT_TRUE(rig.recorder.events().empty());

  h.wheel(at, gui::kWheelNotchPoints);  // back to the top
  h.run_frames(2);
  ASSERT_EQ(dial.rect.top(), top);
  h.click(dial.rect.center());
  h.wheel(dial.rect.center(), -gui::kWheelNotchPoints);
  h.run_frames(2);
  EXPECT_EQ(dial.rect.top(), top) << "a focused dial takes the wheel";
  EXPECT_NEAR(rig.params().gain.normalized_value(), 0.49f, 1e-6f);
  h.wheel(dial.rect.center(), gui::kWheelNotchPoints);
  h.run_frames(2);
  EXPECT_NEAR(rig.params().gain.normalized_value(), 0.5f, 1e-6f);
  EXPECT_EQ(count_kind(rig.recorder.events(), Kind::Begin), 2);
}

// Opens typed entry on the value text and replaces the field's text with `typed`.
void open_and_type(KnobFixture& f, const std::string& typed) {
  f.h.click(f.value_pos());
  f.h.run_frame();
  for (int i = 0; i < 8; ++i) {  // one key press per frame reaches the field
    f.h.key("Backspace");
    f.h.run_frame();
  }
  f.h.type_text(typed);
  f.h.run_frame();
}

TEST(RotaryKnobEntry, OpensWithTheNumberWithoutItsUnit) {
  KnobFixture f;
  f.rig.params().gain.set_plain_value(-3.5f);
  f.h.run_frame();
  ASSERT_TRUE(f.h.text_record("-3.5 dB")) << "the label shows the text with its unit as the parameter gives it";
  f.h.click(f.value_pos());
  EXPECT_EQ(f.entry(), "-3.5");
  f.h.run_frame();
  const auto shown = f.h.find_drawn_text("-3.5");
  ASSERT_TRUE(shown) << "the field shows the number";
  EXPECT_EQ(shown->text.find("dB"), std::string::npos);
}

TEST(RotaryKnobEntry, CommitCancelAndUnparseableTable) {
  struct Case {
    const char* what;
    std::string typed;
    const char* finish;  // key pressed, or "" for a click elsewhere
    std::optional<float> set;
  };
  const Case cases[] = {
      {"Enter commits", "-6", "Enter", 0.375f},
      {"a typed unit is accepted", "12 dB", "Enter", 0.75f},
      {"focus loss commits", "6", "", 0.625f},
      {"beyond the range is clamped", "99", "Enter", 1.0f},
      {"unparseable text keeps the value", "loud", "Enter", std::nullopt},
      {"Escape cancels although the field also lets go", "-6", "Escape", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KnobFixture f;
    open_and_type(f, c.typed);
    ASSERT_TRUE(f.entry());
    EXPECT_EQ(*f.entry(), c.typed);
    if (*c.finish) {
      f.h.key(c.finish);
      f.h.run_frame();
    } else {
      f.click_away();
    }
    f.h.run_frame();
    EXPECT_FALSE(f.entry()) << "the field is closed";
    if (c.set) {
      EXPECT_EQ(f.events(), (std::vector<EditorRig::Event>{EditorRig::begin("gain"), EditorRig::set("gain", *c.set),
                                                           EditorRig::end("gain")}));
    } else {
      EXPECT_TRUE(f.events().empty());
      EXPECT_EQ(f.value(), 0.5f);
    }
  }
}

TEST(RotaryKnob, ValueLabelTable) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"0.500000", "0.5"},
      {"2.0", "2"},
      {"-24", "-24"},
      {"+1.50", "1.5"},
      {"0.30000001", "0.3"},
      {"1e3", "1000"},
      {"3.14159274", "3.14159"},
      {"0.123456789", "0.123457"},
      {"100000.5", "100000.5"},
      {"1e-7", "0"},
      {"inf", "inf"},
      {"-Infinity", "-inf"},
      {"nan", "nan"},
      {"0.5 dB", "0.5 dB"},
      {"12 Hz", "12 Hz"},
      {"", ""},
      {".", "."},
      {"1e", "1e"},
      {"0x10", "0x10"},
      {" 1", " 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(knob_value_label(c.text), c.shown) << "'" << c.text << "'";
}

TEST(RotaryKnob, SizesFontsAndHoverText) {
  struct Case {
    float diameter;
    gui::Vec2 allocated;
    float name_size;
    float value_size;
  };
  const Case cases[] = {{40.0f, {52.0f, 96.0f}, 12.0f, 14.0f},
                        {109.0f, {109.0f, 153.0f}, 12.0f, 14.0f},
                        {110.0f, {110.0f, 154.0f}, 16.0f, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diameter);
    KnobFixture f;
    f.diameter = c.diameter;
    f.h.run_frame();
    EXPECT_EQ(f.allocated.size(), c.allocated);
    EXPECT_EQ(f.dial.rect.size(), gui::Vec2::splat(c.allocated.x));
    const auto name = f.h.text_record("Gain");
    const auto value = f.h.text_record("0 dB");
    ASSERT_TRUE(name && value);
    EXPECT_EQ(name->font.size, c.name_size);
    EXPECT_EQ(value->font.size, c.value_size);
  }
  KnobFixture f;
  f.h.move_to(f.centre());
  f.h.run_frames(2);
  EXPECT_FALSE(f.h.find_text("Gain: 0 dB\n" + std::string(kKnobDragHint) + "\n" + std::string(kKnobTypeHint)).empty());
}

TEST(RotaryKnob, DialMeshCounts) {
  struct Case {
    float normalized;
    std::size_t vertices;
    std::size_t indices;
  };
  // Shadow, body and face discs (98 vertices, 96 triangles each), track, accent ring and groove
  // arcs (194 vertices, 96 quads each), and three value arcs once the value is above 0.
  const Case cases[] = {{0.0f, 876, 2592}, {0.3f, 1458, 4320}, {1.0f, 1458, 4320}};
  for (const Case& c : cases) {
    KnobFixture f;
    f.rig.params().gain.set_normalized_value(c.normalized);
    f.h.run_frame();
    const auto meshes = f.h.find_shapes(gui::PaintRecord::Kind::Mesh);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].vertex_count, c.vertices);
    EXPECT_EQ(meshes[0].index_count, c.indices);
  }
}

TEST(RotaryKnob, ADragCutShortByAFrameWithoutTheKnobStillEndsItsGesture) {
  EditorRig rig;
  bool shown = true;
  gui::Response dial;
  brimholt::testing::GuiHarness h = themed([&](gui::Ui& ui) {
    if (shown) dial = rotary_knob(ui, rig.setter, rig.params().gain, kAccent, 100.0f);
  });
  h.run_frame();
  const gui::Vec2 c = dial.rect.center();
  h.press(c);
  h.run_frame();
  h.move_to(c + gui::Vec2{0.0f, -20.0f});
  h.run_frame();
  shown = false;  // a collapsed section or another tab
  h.run_frame();
  shown = true;
  h.move_to(c + gui::Vec2{0.0f, -40.0f});
  h.run_frame();
  h.release(c + gui::Vec2{0.0f, -40.0f});
  h.run_frames(2);
  std::string why;
  EXPECT_TRUE(rig.recorder.gestures_well_formed(&why)) << why;
  EXPECT_EQ(rig.recorder.events().back(), EditorRig::end("gain"));
}

// Random mixes of drags, double clicks, keys, wheel steps, typed entry, Escape, Enter and
// clicks elsewhere over two knobs: every gesture the host sees is closed and none nests.
TEST(RotaryKnob, GesturesAreWellFormedUnderAnyMixOfInput) {
  EditorRig rig;
  gui::Response gain, latency;
  brimholt::testing::GuiHarness h = themed([&](gui::Ui& ui) {
    ui.horizontal([&](gui::Ui& row) {
      gain = rotary_knob(row, rig.setter, rig.params().gain, kAccent, 90.0f);
      latency = rotary_knob(row, rig.setter, rig.params().latency, kAccent, 90.0f);
    });
  });
  h.run_frame();
  std::mt19937 rng(20260105);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const char* keys[] = {"ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Enter", "Escape", " ", "Tab", "Backspace"};
  bool held = false;
  gui::Vec2 pointer{10.0f, 10.0f};
  for (int sequence = 0; sequence < 60; ++sequence) {
    for (int step = 0; step < 25; ++step) {
      const gui::Response& target = pick(2) == 0 ? gain : latency;
      const gui::Vec2 value_pos{target.rect.center().x, target.rect.bottom() + 32.0f};
      const gui::Modifiers mods{pick(3) == 0, false, false, false};
      switch (pick(10)) {
        case 0:  // press somewhere: a dial, a value text or empty space
          if (!held) {
            const int where = pick(3);
            pointer = where == 0 ? target.rect.center() : where == 1 ? value_pos : gui::Vec2{700.0f, 500.0f};
            h.press(pointer, gui::PointerButton::Primary, mods);
            held = true;
          }
          break;
        case 1:
          if (held) {
            h.release(pointer, gui::PointerButton::Primary, mods);
            held = false;
          }
          break;
        case 2:
        case 3:
          pointer += gui::Vec2{static_cast<float>(pick(21) - 10), static_cast<float>(pick(61) - 30)};
          h.move_to(pointer);
          break;
        case 4:
          if (!held) {
            h.double_click(target.rect.center());
            pointer = target.rect.center();
          }
          break;
        case 5:
        case 6: h.key(keys[pick(9)], mods); break;
        case 7: h.wheel(pick(2) == 0 ? target.rect.center() : pointer, pick(2) == 0 ? 50.0f : -50.0f); break;
        case 8: h.type_text(pick(2) == 0 ? "-3" : "x1"); break;
        case 9:
          if (!held) h.click(value_pos);
          break;
      }
      h.run_frame();
    }
    // Let go of everything: release, click elsewhere (a typed value commits), settle.
    if (held) {
      h.release(pointer);
      held = false;
    }
    h.run_frame();
    h.click({700.0f, 500.0f});
    h.run_frames(2);
    std::string why;
    ASSERT_TRUE(rig.recorder.gestures_well_formed(&why)) << "sequence " << sequence << ": " << why;
  }
  EXPECT_GT(count_kind(rig.recorder.events(), Kind::Begin), 20) << "the script reached the knobs";
}

}  // namespace
}  // namespace brimholt::core

// Toggle buttons: tooltips by display name, the on and off look, and one gesture per click.
#include <gtest/gtest.h>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_core/tests/design_test_support.h"

namespace brimholt::core {
namespace {

constexpr const char* kDelta =
    "Listen to the signed difference between processed output and latency-aligned dry input.";
constexpr const char* kBypass = "Bypass processing; listen to the dry signal. Bypass takes precedence over Delta.";
constexpr const char* kPause = "Pause analysis and meters; dry audio continues unchanged.";

TEST(ToggleButton, TooltipByDisplayName) {
  struct Case {
    const char* name;
    bool analysis;
    const char* tooltip;
  };
  const Case cases[] = {
      {"Delta", false, kDelta},     {"DELTA", true, kDelta},
      {"Bypass", false, kBypass},   {"BYPASS", false, kBypass},
      {"bypass", true, kPause},     {"Bypass ", false, "Bypass "},
      {"Bypass ", true, "Bypass "}, {"Freeze", false, "Freeze"},
      {"Freeze", true, "Freeze"},   {"", false, ""},
      {"Dëlta", false, "Dëlta"},
  };
  for (const Case& c : cases) EXPECT_EQ(toggle_tooltip(c.name, c.analysis), c.tooltip) << "'" << c.name << "'";
  EXPECT_EQ(toggle_caption("Delta", true), "\u25CF  Delta");
  EXPECT_EQ(toggle_caption("Delta", false), "\u25CB  Delta");
}

struct ToggleFixture {
  plugin::BoolParam param;
  test::RecordingContext recorder;
  plugin::ParamSetter setter{recorder};
  Color color = Color::from_rgb(251, 146, 112);
  std::optional<std::string> category;  // written after the toggle ran, as a later frame writer would
  gui::Response response;
  testing::GuiHarness h = test::themed_harness([this](gui::Ui& ui) {
    ui.add_space(40.0f);
    response = toggle_button(ui, setter, param, color);
    if (category) store_instrument_memory(ui.ctx(), *category, Color::from_rgb(1, 2, 3));
  });

  explicit ToggleFixture(const char* name, bool on = false) : param(name, on) {}

  // Hovers the button and returns the tooltip texts drawn.
  std::vector<std::string> hover_texts() {
    h.run_frame();
    h.move_to(response.rect.center());
    h.run_frames(3);
    std::vector<std::string> out;
    for (const auto& r : h.find_text(""))
      if (r.text.find("\u25CF") == std::string::npos && r.text.find("\u25CB") == std::string::npos)
        out.push_back(r.text);
    return out;
  }
};

TEST(ToggleButton, TooltipFollowsTheAnalysisFlagInMemory) {
  {
    ToggleFixture f("Bypass");  // no frame wrote the flag: the ordinary text
    EXPECT_EQ(f.hover_texts(), std::vector<std::string>{kBypass});
  }
  {
    ToggleFixture f("BYPASS");
    f.category = "ANALYSIS / PITCH";
    EXPECT_EQ(f.hover_texts(), std::vector<std::string>{kPause});
  }
  {
    ToggleFixture f("Bypass");
    f.category = "DYNAMICS / BUS";
    EXPECT_EQ(f.hover_texts(), std::vector<std::string>{kBypass});
  }
  {
    ToggleFixture f("Freeze");
    f.category = "ANALYSIS / PITCH";
    EXPECT_EQ(f.hover_texts(), std::vector<std::string>{"Freeze"});
  }
}

TEST(ToggleButton, OnAndOffLook) {
  struct Case {
    bool on;
    const char* caption;
    Color text, fill, outline;
  };
  const Case cases[] = {
      {true, "\u25CF  Delta", Color::from_rgb(251, 146, 112), {30, 18, 13, 31}, {151, 88, 67, 153}},
      {false, "\u25CB  Delta", Color::from_rgb(157, 163, 175), Color::from_rgb(10, 15, 24),
       Color::from_rgb(37, 45, 61)},
  };
  for (const Case& c : cases) {
    ToggleFixture f("Delta", c.on);
    f.h.run_frame();
    const auto caption = f.h.text_record(c.caption);
    ASSERT_TRUE(caption) << c.caption;
    EXPECT_EQ(caption->text_color, c.text);
    EXPECT_EQ(caption->font, gui::FontId::proportional(15.0f));
    const auto pills = f.h.find_shapes(gui::PaintRecord::Kind::Rect);
    ASSERT_EQ(pills.size(), 1u);
    EXPECT_EQ(pills[0].fill, c.fill);
    EXPECT_EQ(pills[0].stroke, gui::Stroke(1.0f, c.outline));
    EXPECT_EQ(pills[0].rounding, 8.0f);
  }
}

TEST(ToggleButton, EachClickIsOneGestureFlippingTheValue) {
  using Ev = test::RecordingContext::Event;
  ToggleFixture f("Delta");
  f.h.run_frame();
  f.h.click(f.response.rect.center());
  EXPECT_EQ(f.recorder.events, (std::vector<Ev>{{'b', "Delta"}, {'s', "Delta", 1.0f}, {'e', "Delta"}}));
  EXPECT_TRUE(f.param.value());
  f.h.run_frame();
  EXPECT_TRUE(f.h.text_record("\u25CF  Delta"));

  f.recorder.events.clear();
  f.h.click(f.response.rect.center());
  EXPECT_EQ(f.recorder.events, (std::vector<Ev>{{'b', "Delta"}, {'s', "Delta", 0.0f}, {'e', "Delta"}}));
  EXPECT_FALSE(f.param.value());

  // Moving the pointer over it and pressing elsewhere changes nothing.
  f.recorder.events.clear();
  f.h.click({f.response.rect.right() + 50.0f, f.response.rect.center().y});
  EXPECT_TRUE(f.recorder.events.empty());
}

}  // namespace
}  // namespace brimholt::core

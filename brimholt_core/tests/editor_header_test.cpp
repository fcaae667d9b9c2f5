// The editor header: scaling with the editor width, the power button as a host gesture, the
// subtitle, the rectangles it publishes, and the distortion's compare placement beside the
// loudness readout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/design/session/session_bar.h"
#include "brimholt_core/src/design/session/sound_session_memory.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/tests/editor_rig.h"
#include "brimholt_core/tests/session_test_support.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/layout_check.h"

namespace brimholt::core {
namespace {

using test::EditorRig;

// A header of product `product_id` across an editor `width` wide, with the loudness readout
// after it as every product draws them; presets live in a folder of the test's own.
struct HeaderFixture {
  testing::TempFolder appdata;
  EditorRig rig;
  std::string product_id;
  MeterReadout readout;
  float returned = 0.0f;
  gui::Vec2 after;  // where the layout continues
  std::unique_ptr<brimholt::testing::GuiHarness> h;

  explicit HeaderFixture(std::string id = "eq", float width = 1520.0f) : product_id(std::move(id)) {
    setenv("APPDATA", appdata.path().c_str(), 1);
    brimholt::testing::HarnessOptions options;
    options.width = width;
    h = std::make_unique<brimholt::testing::GuiHarness>(
        [this](gui::Ui& ui) {
          returned = editor_header(ui, product_info(product_id), product_id, rig.setter, rig.params().bypass);
          after = ui.cursor();
          header_measurement(ui, readout);
        },
        [this](gui::Context& ctx) { install_theme(ctx, product_id); }, options);
    h->run_frame();
  }
  ProductInfo info() const { return product_info(product_id); }
  // The power glyph's arc (41 points, 2 px) drawn this frame.
  std::optional<gui::PaintRecord> power_arc() {
    for (const auto& r : h->find_shapes(gui::PaintRecord::Kind::Path))
      if (r.points.size() == 41 && r.stroke.width == 2.0f) return r;
    return std::nullopt;
  }
};

TEST(EditorHeader, ScalesPositionsWithTheWidthAndFontsUpToFullSize) {
  struct Case {
    float width;
    float name_size;
    float power_from_right;
  };
  const Case cases[] = {{760.0f, 19.5f, 19.0f}, {1520.0f, 39.0f, 38.0f}, {3040.0f, 39.0f, 76.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    HeaderFixture f("eq", c.width);
    const auto name = f.h->text_record(std::string(f.info().name));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->font.size, c.name_size);
    const auto arc = f.power_arc();
    ASSERT_TRUE(arc);
    EXPECT_NEAR((arc->points.front().x + arc->points.back().x) / 2.0f, c.width - c.power_from_right, 1e-3f);
    EXPECT_EQ(f.returned, 90.0f);
    EXPECT_GE(f.after.y, 90.0f + 14.0f) << "14 px of space below the band";
  }
}

// The emblem keeps 42 px while positions scale: the wordmark stays clear of it and of the
// separator at any width, at the design's own place from the design width up. From the
// header of the smallest editor up, with the readout's longest texts, no two texts of the
// header collide, none is cut and none leaves its cell (narrower headers than that exist
// only in tests: no editor window is accepted that small).
TEST(EditorHeader, WordmarkClearsTheEmblemAndNoTextCollidesAtAnyWidth) {
  struct Case {
    float width;
    bool design_place;  // the wordmark at 82u
    bool whole_layout;  // wide enough for an accepted editor
  };
  for (const Case& c : {Case{760.0f, false, false}, Case{1000.0f, false, false}, Case{1128.0f, false, true},
                        Case{1520.0f, true, true}, Case{1600.0f, true, true}, Case{2512.0f, true, true}}) {
    SCOPED_TRACE(c.width);
    HeaderFixture f("eq", c.width);
    f.readout.momentary = -118.4f;
    f.readout.short_term = -100.0f;
    f.readout.integrated = -70.0f;
    f.readout.true_peak_left = -139.9f;
    f.readout.true_peak_right = -140.0f;
    f.readout.true_peak_max = -139.9f;
    f.h->run_frames(2);
    const gui::Rect header = gui::Rect::from_min_size({0.0f, 0.0f}, {c.width, 90.0f});
    const HeaderLayout l = header_layout(header, "eq");
    const auto wordmark = f.h->text_record("BRIMHOLT");
    ASSERT_TRUE(wordmark);
    EXPECT_GE(wordmark->rect.left(), l.emblem.right() + 6.0f) << "clear of the emblem";
    EXPECT_LT(wordmark->rect.right(), header.left() + 240.0f * l.u) << "before the separator";
    if (c.design_place) {
      EXPECT_FLOAT_EQ(l.wordmark.x, 82.0f * l.u);
    }
    if (!c.whole_layout) continue;
    const auto report = brimholt::testing::check_layout(f.h->context());
    EXPECT_TRUE(report.ok()) << report.describe();
    // Each readout value ends inside its cell (the next cell's label or the Reset follows).
    const gui::Rect meter = l.meter;
    const float o = meter.width() / 460.0f;
    const struct {
      std::string text;
      float cell_end;
    } values[] = {{"-118.4", 82.0f}, {"-100.0", 164.0f}, {"-70.0 LUFS", 276.0f}, {"-139.9 / -140.0", 408.0f}};
    for (const auto& v : values) {
      const auto t = f.h->text_record(v.text);
      ASSERT_TRUE(t) << v.text;
      EXPECT_LE(t->rect.right(), meter.left() + v.cell_end * o) << v.text;
    }
  }
}

TEST(EditorHeader, PowerClickIsOneBypassGestureAndTheGlyphFollowsNextFrame) {
  for (const bool bypassed : {false, true}) {
    SCOPED_TRACE(bypassed);
    HeaderFixture f("eq");
    f.rig.params().bypass.set_plain_value(bypassed ? 1.0f : 0.0f);
    f.h->run_frame();
    const Color muted = Color::from_rgb(157, 163, 175);
    ASSERT_TRUE(f.power_arc());
    EXPECT_EQ(f.power_arc()->stroke.color, bypassed ? muted : f.info().primary);
    f.rig.recorder.clear();
    f.h->click({1520.0f - 38.0f, 36.0f});
    const float set = bypassed ? 0.0f : 1.0f;
    EXPECT_EQ(f.rig.recorder.events_for("bypass"),
              (std::vector<EditorRig::Event>{EditorRig::begin("bypass"), EditorRig::set("bypass", set),
                                             EditorRig::end("bypass")}));
    f.h->run_frame();
    EXPECT_EQ(f.power_arc()->stroke.color, bypassed ? f.info().primary : muted);
  }
}

TEST(EditorHeader, SubtitleOverrides) {
  struct Case {
    const char* id;
    std::string subtitle;
  };
  const Case cases[] = {{"tuner", "ANALYSIS / PITCH"},
                        {"svx", "Stereo Intelligence"},
                        {"distortion", "Saturation & Distortion"},
                        {"echo", "Advanced Delay"},
                        {"eq", std::string(product_info("eq").category)}};
  for (const Case& c : cases) EXPECT_EQ(header_subtitle(c.id, product_info(c.id)), c.subtitle) << c.id;
  HeaderFixture f("svx");
  EXPECT_TRUE(f.h->text_record("Stereo Intelligence"));
  EXPECT_FALSE(f.h->text_record("STEREO INTELLIGENCE"));
}

TEST(EditorHeader, PublishesItsRectanglesAndShowsTheHelpOnHover) {
  HeaderFixture f("eq", 760.0f);
  const auto& ctx = f.h->context();
  EXPECT_EQ(read_header_meter_rect(ctx), gui::Rect::from_ltrb(290.0f, 64.0f, 520.0f, 88.0f));
  EXPECT_EQ(read_header_extra_rect(ctx), gui::Rect::from_ltrb(480.0f, 14.0f, 695.0f, 56.0f));
  // The readout drew its compact row there.
  const auto m = f.h->text_record("M");
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->rect.left(), 290.0f, 1e-3f);

  f.h->move_to({200.0f, 30.0f});
  f.h->run_frames(2);
  EXPECT_TRUE(f.h->text_record(std::string(f.info().tagline)));
  EXPECT_TRUE(f.h->text_record(std::string(kHeaderHelpHint)));
}

TEST(EditorHeader, ExtraRectIsEmptyBeforeAnyHeader) {
  gui::Rect seen;
  brimholt::testing::GuiHarness h([&](gui::Ui& ui) { seen = header_extra_rect(ui); });
  h.run_frame();
  EXPECT_EQ(seen, gui::Rect::nothing());
}

// Written as specified, the distortion's compare button would lie over the readout's Reset.
TEST(EditorHeader, DistortionCompareButtonLeavesTheMeterResetReachable) {
  for (const float width : {760.0f, 1200.0f, 1520.0f, 2400.0f, 3040.0f}) {
    SCOPED_TRACE(width);
    const HeaderLayout l = header_layout(gui::Rect::from_ltrb(0.0f, 0.0f, width, 90.0f), "distortion");
    const SessionBarLayout bar = session_bar_layout(l.session_bar, l.compare);
    const gui::Rect reset = gui::Rect::from_ltrb(l.meter.right() - 46.0f * l.u, l.meter.top() + 2.0f, l.meter.right(),
                                                 l.meter.bottom() - 2.0f);
    for (const gui::Rect& control : {bar.compare, bar.undo, bar.redo}) {
      EXPECT_FALSE(control.intersects(reset));
      EXPECT_FALSE(control.intersects(l.extra)) << "the upper band stays the product's";
      EXPECT_FALSE(control.intersects(l.power));
      EXPECT_LE(control.right(), width);
    }
  }
  HeaderFixture f("distortion");
  const HeaderLayout l = header_layout(gui::Rect::from_ltrb(0.0f, 0.0f, 1520.0f, 90.0f), "distortion");
  const SessionBarLayout bar = session_bar_layout(l.session_bar, l.compare);
  f.h->click({l.meter.right() - 20.0f, l.meter.center().y});
  EXPECT_TRUE(f.readout.reset_requested.load()) << "Reset takes its click";
  f.h->click(bar.compare.center());
  f.h->run_frame();
  EXPECT_TRUE(f.h->text_record("B / A")) << "and compare takes its own";
}

}  // namespace
}  // namespace brimholt::core

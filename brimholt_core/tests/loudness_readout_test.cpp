// Loudness readouts and the output footer: number texts, the true-peak warning colours, the
// compact header row and the framed panel with their Reset, and the footer's two layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_format.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/theme.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::core {
namespace {

// Runs the loudness readout and the output footer in a GUI harness and compares the texts, colours
// and geometry they paint with fixed numbers. Formatting, colour and bar-fraction functions are
// called directly; the widgets are drawn by a fixture whose frame callback reads a MeterReadout
// held in that same fixture. A test therefore sets rectangles and meter values first, runs frames,
// and only then looks up the paint records. No audio is measured: the test plays the meter's part,
// and a click on Reset sends a request back through the readout.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr Color kHot = Color::from_rgb(251, 146, 112);
constexpr Color kWarm = Color::from_rgb(242, 199, 111);
// Uses the true minus sign U+2212, whereas finite values in the table below carry an ASCII hyphen.
// Both constants are std::string so that units can be appended with +.
const std::string kMinusInf = "\u2212\u221e";
const std::string kDash = "\u2014";

TEST(LoudnessFormat, Table) {
  struct Case {
    float value;
    std::string signed_text;  // format_loudness
    std::string plain;        // format_loudness_plain and format_lufs
    std::string lufs;         // format_loudness_lufs
  };
  // Rounding is to one decimal, so -1.26 gives -1.3 and -23.46 gives -23.5. A negative value that
  // rounds to zero keeps its sign (-0.04 gives -0.0), and infinity of either sign reads as minus
  // infinity. The dash and the infinity text get no LUFS unit.
  const Case cases[] = {
      {kNaN, kDash, kDash, kDash},
      {kInf, kMinusInf, kMinusInf, kMinusInf},
      {-kInf, kMinusInf, kMinusInf, kMinusInf},
      {-1.26f, "-1.3", "-1.3", "-1.3 LUFS"},
      {0.04f, "+0.0", "0.0", "0.0 LUFS"},
      {-0.04f, "-0.0", "-0.0", "-0.0 LUFS"},
      {0.3f, "+0.3", "0.3", "0.3 LUFS"},
      {-23.46f, "-23.5", "-23.5", "-23.5 LUFS"},
      {0.0f, "+0.0", "0.0", "0.0 LUFS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(format_loudness(c.value), c.signed_text);
    EXPECT_EQ(format_loudness_plain(c.value), c.plain);
    // Despite its name, format_lufs adds no unit; only format_loudness_lufs does.
    EXPECT_EQ(format_lufs(c.value), c.plain);
    EXPECT_EQ(format_loudness_lufs(c.value), c.lufs);
  }
}

TEST(LoudnessReadout, TruePeakColourThresholds) {
  // An arbitrary colour that differs from both warning colours, so a case expecting the accent
  // cannot pass by accident.
  const Color accent = Color::from_rgb(1, 2, 3);
  struct Case {
    float peak;
    Color color;
  };
  // The cases bracket the limits: -0.05 is already hot while -0.1 is still warm, and -0.5 is warm
  // while -1.0 is back to the accent. NaN and minus infinity raise no warning.
  const Case cases[] = {{3.0f, kHot},    {-0.05f, kHot},   {-0.1f, kWarm}, {-0.5f, kWarm},
                        {-1.0f, accent}, {-12.0f, accent}, {kNaN, accent}, {-kInf, accent}};
  for (const Case& c : cases) EXPECT_EQ(true_peak_color(c.peak, accent), c.color) << c.peak;
}

// The readout in the header row (when `meter_rect` is set) or as the framed panel.
struct ReadoutFixture {
  MeterReadout readout;
  // Empty means that no header rectangle is stored, which selects the panel. It is read on each
  // frame, so a test may set it after construction but must do so before running frames.
  std::optional<gui::Rect> meter_rect;
  // The callback captures this, so the fixture must stay where it was built. The harness is
  // declared last: the members it reads are constructed before it and destroyed after it.
  brimholt::testing::GuiHarness h{[this](gui::Ui& ui) {
                                    ui.add_space(100.0f);
                                    if (meter_rect) store_header_rects(ui.ctx(), *meter_rect, *meter_rect);
                                    header_measurement(ui, readout);
                                  },
                                  [](gui::Context& ctx) { install_theme(ctx, "eq"); }};
  Color accent() { return h.context().style().visuals.selection.stroke.color; }
};

TEST(LoudnessReadout, AFreshMeterInTheHeaderRow) {
  ReadoutFixture f;
  f.meter_rect = gui::Rect::from_ltrb(100.0f, 20.0f, 560.0f, 44.0f);  // 460 wide: one px per unit
  f.h.run_frames(2);
  struct Expect {
    const char* label;
    std::string value;
    float label_x;
    float value_x;
    Color color;
  };
  // Cells start 0, 82, 164 and 276 units from the row's left edge, and a value sits 17 units after
  // its label, or 23 after the wider TP. Unset loudness is NaN and shows a dash; unset peaks are
  // minus infinity.
  const Expect cells[] = {{"M", kDash, 100.0f, 117.0f, f.accent()},
                          {"S", kDash, 182.0f, 199.0f, f.accent()},
                          {"I", kDash + " LUFS", 264.0f, 281.0f, Color::from_rgb(238, 239, 242)},
                          {"TP", kMinusInf + " / " + kMinusInf, 376.0f, 399.0f, f.accent()}};
  const auto texts = f.h.find_text("");
  for (const Expect& e : cells) {
    SCOPED_TRACE(e.label);
    const auto label = f.h.text_record(e.label);
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->rect.left(), e.label_x, 1e-3f);
    EXPECT_EQ(label->font, gui::FontId::proportional(12.0f));
    bool found = false;
    for (const auto& t : texts) {
      // M and S both show a bare dash, so text alone cannot tell their values apart; the left edge
      // decides which cell a record belongs to.
      if (t.text != e.value || std::fabs(t.rect.left() - e.value_x) > 1e-3f) continue;
      found = true;
      EXPECT_EQ(t.text_color, e.color);
      EXPECT_EQ(t.font, gui::FontId::monospace(12.0f));
    }
    EXPECT_TRUE(found) << e.value;
  }
  EXPECT_TRUE(f.h.text_record("Reset"));
}

// A half-width row halves the cells; its texts and offsets shrink with them (all by one
// factor) just enough that the true peak ends inside its cell, where the fixed 12 px text and
// 23 px offset would run under the Reset.
TEST(LoudnessReadout, AHalfWidthRowHalvesTheCellsAndFitsTheTextsIntoThem) {
  ReadoutFixture f;
  f.meter_rect = gui::Rect::from_ltrb(100.0f, 20.0f, 330.0f, 44.0f);  // 230 wide
  f.readout.true_peak_left = -1.26f;
  f.readout.true_peak_right = 0.04f;
  // The colour follows this maximum, not the two channel values in the text. At 0.04 it is above
  // the hot limit.
  f.readout.true_peak_max = 0.04f;
  f.h.run_frames(2);
  const auto tp = f.h.text_record("-1.3 / +0.0");
  ASSERT_TRUE(tp);
  EXPECT_EQ(tp->text_color, kHot);
  const auto tp_label = f.h.text_record("TP");
  ASSERT_TRUE(tp_label);
  // The TP cell starts at 276 units, and 230 / 460 halves that to 138.
  EXPECT_NEAR(tp_label->rect.left(), 100.0f + 138.0f, 1e-3f) << "cells start on the halved grid";
  // The scale is recovered from the painted font size rather than fixed here, so the test demands
  // only that the text shrinks and that the offset shrinks by the same factor.
  const float k = tp->font.size / 12.0f;
  EXPECT_LT(k, 1.0f);
  EXPECT_NEAR(tp->rect.left(), 100.0f + 138.0f + 23.0f * k, 1e-3f) << "the offset scales with the text";
  EXPECT_LE(tp->rect.right(), 100.0f + 204.0f) << "ends inside its cell";
  EXPECT_EQ(tp_label->font.size, tp->font.size);
  const auto s = f.h.text_record("S");
  ASSERT_TRUE(s);
  // Half of the 82 unit cell start: 100 + 41.
  EXPECT_NEAR(s->rect.left(), 141.0f, 1e-3f);
  EXPECT_EQ(s->font.size, tp->font.size) << "one factor for the whole row";
  const auto reset = f.h.text_record("Reset");
  ASSERT_TRUE(reset);
  EXPECT_GE(reset->rect.left(), 330.0f - 23.0f) << "the caption fits its button";
}

TEST(LoudnessReadout, ResetRaisesTheRequestInBothLayouts) {
  // Both layouts must raise the same flag, and each pass builds a new fixture so that the flag
  // starts out false.
  for (const bool row : {true, false}) {
    SCOPED_TRACE(row ? "header row" : "panel");
    ReadoutFixture f;
    if (row) f.meter_rect = gui::Rect::from_ltrb(100.0f, 20.0f, 560.0f, 44.0f);
    f.h.run_frames(2);
    const auto reset = f.h.text_center("Reset");
    ASSERT_TRUE(reset);
    EXPECT_FALSE(f.readout.reset_requested.load());
    f.h.click(*reset);
    EXPECT_TRUE(f.readout.reset_requested.load());
    // The audio side takes the request; the readout writes nothing else.
    EXPECT_TRUE(std::isnan(f.readout.momentary.load()));
  }
}

TEST(LoudnessReadout, ThePanelShowsTheSameTextsWhenTheHeaderStoredNoRectangle) {
  ReadoutFixture f;
  f.readout.integrated = -23.4f;
  // The channel peaks stay at minus infinity, so the warm colour expected below can only come from
  // the maximum.
  f.readout.true_peak_max = -0.5f;
  f.h.run_frames(2);
  const auto i = f.h.text_record("-23.4 LUFS");
  ASSERT_TRUE(i);
  EXPECT_EQ(i->text_color, Color::WHITE);
  EXPECT_EQ(i->font, gui::FontId::monospace(11.0f));
  const auto tp = f.h.text_record(kMinusInf + " / " + kMinusInf);
  ASSERT_TRUE(tp);
  EXPECT_EQ(tp->text_color, kWarm);
  const auto m = f.h.text_record("M");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->font.size, 10.0f);
  // The frame: fill, outline and rounding.
  bool framed = false;
  // Other rectangles may share this fill, so one match in fill, outline and rounding together is
  // enough.
  for (const auto& r : f.h.find_shapes(gui::PaintRecord::Kind::Rect, Color::from_rgb(10, 15, 24)))
    framed |= r.stroke == gui::Stroke(1.0f, Color::from_rgb(37, 45, 61)) && r.rounding == 10.0f;
  EXPECT_TRUE(framed);
}

// ---- output footer

struct FooterFixture {
  MeterReadout readout;
  // Read on each frame, so tests can replace it before the first run. Its vertical centre is 520,
  // from which the compact layout places its bars.
  gui::Rect rect = gui::Rect::from_ltrb(20.0f, 500.0f, 820.0f, 540.0f);
  brimholt::testing::GuiHarness h{[this](gui::Ui& ui) { output_footer(ui, rect, readout); },
                                  [](gui::Context& ctx) { install_theme(ctx, "eq"); }};
  Color accent() { return h.context().style().visuals.selection.stroke.color; }
  // The bar rectangles drawn this frame, in order: track, glow, [level] per channel.
  std::vector<gui::PaintRecord> rects() { return h.find_shapes(gui::PaintRecord::Kind::Rect); }
};

TEST(OutputFooter, TextOfThePeaks) {
  EXPECT_EQ(output_footer_text(-kInf, -kInf), kMinusInf + " dBTP");
  EXPECT_EQ(output_footer_text(kNaN, kNaN), kDash + " dBTP");
  // A NaN channel is ignored when the other one has a number; otherwise the higher peak is shown,
  // signed and with one decimal.
  EXPECT_EQ(output_footer_text(kNaN, -3.04f), "-3.0 dBTP");
  EXPECT_EQ(output_footer_text(0.2f, kNaN), "+0.2 dBTP");
  EXPECT_EQ(output_footer_text(-6.0f, 0.2f), "+0.2 dBTP");
}

TEST(OutputFooter, SilenceShowsTracksAndGlowStubsOnly) {
  FooterFixture f;
  f.h.run_frame();
  EXPECT_TRUE(f.h.text_record(kMinusInf + " dBTP"));
  const auto rects = f.rects();
  ASSERT_EQ(rects.size(), 4u) << "track and glow per channel, no level";
  // The compact bars begin 180 px from the footer's left edge, leaving room for the caption, and
  // end 24 px before its right edge.
  const float bx = 20.0f + 180.0f;
  for (int k = 0; k < 2; ++k) {
    // The first track starts 7 px above the centre and the second 9 px lower, which leaves 4 px
    // between tracks 5 px thick.
    const float top = 520.0f - 7.0f + 9.0f * static_cast<float>(k);
    EXPECT_EQ(rects[2 * k].rect, gui::Rect::from_ltrb(bx, top, 820.0f - 24.0f, top + 5.0f));
    EXPECT_EQ(rects[2 * k].fill, Color::from_rgb(20, 23, 40));
    // The glow reaches 3 px past the level bar on each side. In silence that bar has no width, so
    // a stub of 6 px remains around its start.
    EXPECT_EQ(rects[2 * k + 1].rect, gui::Rect::from_ltrb(bx - 3.0f, top - 3.0f, bx + 3.0f, top + 8.0f));
    EXPECT_EQ(rects[2 * k + 1].fill, f.accent().scaled(0.1f));
  }
}

TEST(OutputFooter, FullBarsInTheAccentOrOverZeroInRed) {
  FooterFixture f;
  f.readout.true_peak_left = 0.0f;
  f.readout.true_peak_right = 0.1f;
  f.h.run_frame();
  const auto rects = f.rects();
  // With levels present each channel paints three rectangles, so the level bars are at indices 2
  // and 5.
  ASSERT_EQ(rects.size(), 6u);
  const float ex = 820.0f - 24.0f;
  EXPECT_EQ(rects[2].rect.right(), ex);
  EXPECT_EQ(rects[2].fill, f.accent());
  EXPECT_EQ(rects[5].rect.right(), ex);
  EXPECT_EQ(rects[5].fill, kHot);
  // A peak of 0 dB fills the bar and -30 dB half of it; lower values and NaN are held at zero.
  EXPECT_EQ(output_footer_fraction(-30.0f), 0.5f);
  EXPECT_EQ(output_footer_fraction(-90.0f), 0.0f);
  EXPECT_EQ(output_footer_fraction(kNaN), 0.0f);
}

TEST(OutputFooter, CompactBelowFiftyPixelsTallFromFifty) {
  struct Case {
    float height;
    float caption_size;
    gui::Vec2 caption_at;  // the caption's rect corner the anchor fixes
    float bars_left;
    float first_top;
    float thickness;
  };
  // At 49 px the content hangs on the centre, 524.5, with the first track 7 px above it. At 50 px
  // it hangs on the top edge instead: caption 17 px and first track 20 px below 500.
  const Case cases[] = {{49.0f, 11.0f, {36.0f, 524.5f}, 200.0f, 517.5f, 5.0f},
                        {50.0f, 15.0f, {44.0f, 517.0f}, 210.0f, 520.0f, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    FooterFixture f;
    f.rect = gui::Rect::from_ltrb(20.0f, 500.0f, 820.0f, 500.0f + c.height);
    f.h.run_frame();
    const auto caption = f.h.text_record("OUTPUT");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->font.size, c.caption_size);
    EXPECT_NEAR(caption->rect.left(), c.caption_at.x, 1e-3f);
    // The compact caption is anchored at its vertical centre and the tall one at its top, so a
    // different coordinate is fixed in each layout.
    if (c.height < 50.0f) {
      EXPECT_NEAR(caption->rect.center().y, c.caption_at.y, 1e-3f);
    } else {
      EXPECT_NEAR(caption->rect.top(), c.caption_at.y, 1e-3f);
    }
    const auto track = f.rects().front();
    EXPECT_EQ(track.rect.left(), c.bars_left);
    EXPECT_EQ(track.rect.top(), c.first_top);
    EXPECT_EQ(track.rect.height(), c.thickness);
  }
}

TEST(OutputFooter, AVeryNarrowFooterKeepsOnePixelTracks) {
  FooterFixture f;
  // Bars would run from 20 + 180 = 200 to 180 - 24 = 156, a negative width, which must end up as
  // one pixel.
  f.rect = gui::Rect::from_ltrb(20.0f, 500.0f, 180.0f, 540.0f);
  f.h.run_frame();
  EXPECT_EQ(f.rects().front().rect.width(), 1.0f);
}

}  // namespace
}  // namespace brimholt::core

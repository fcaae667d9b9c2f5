// The response plot: its coordinate mappings, the spectrum trace's column maxima, the handle
// colours, what it draws, and the band gestures driven headless with a recording setter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "brimholt_eq/src/ui/response_plot.h"
#include "brimholt_eq/src/widgets/plot_geometry.h"
#include "brimholt_eq/tests/band_editing_rig.h"

namespace brimholt::eq {
namespace {

using gui::PaintRecord;
using gui::Vec2;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- mappings

TEST(PlotGeometry, MappingsClampAndInvert) {
  const PlotGeometry g{gui::Rect::from_ltrb(100.0f, 50.0f, 900.0f, 450.0f), 22000.0f};
  // Frequency axis: 10 Hz at the left edge, F at the right; outside values sit on the edges.
  EXPECT_FLOAT_EQ(g.x_of_frequency(10.0f), 100.0f);
  EXPECT_FLOAT_EQ(g.x_of_frequency(22000.0f), 900.0f);
  EXPECT_FLOAT_EQ(g.x_of_frequency(5.0f), 100.0f);
  EXPECT_FLOAT_EQ(g.x_of_frequency(30000.0f), 900.0f) << "a band above F is drawn at the right edge";
  EXPECT_FLOAT_EQ(g.x_of_frequency(std::sqrt(10.0f * 22000.0f)), 500.0f) << "log axis: geometric mean at the centre";
  EXPECT_FLOAT_EQ(g.frequency_of_x(40.0f), 10.0f);
  EXPECT_FLOAT_EQ(g.frequency_of_x(1000.0f), 22000.0f);
  for (const float f : {10.0f, 31.5f, 1000.0f, 12345.0f, 22000.0f})
    EXPECT_NEAR(g.frequency_of_x(g.x_of_frequency(f)), f, f * 1e-5f) << f;

  // Response axis: +-30 dB at 0.42 of the height from the centre, clamped beyond.
  EXPECT_FLOAT_EQ(g.y_of_response_db(0.0f), 250.0f);
  EXPECT_FLOAT_EQ(g.y_of_response_db(30.0f), 250.0f - 0.42f * 400.0f);
  EXPECT_FLOAT_EQ(g.y_of_response_db(-30.0f), 250.0f + 0.42f * 400.0f);
  EXPECT_FLOAT_EQ(g.y_of_response_db(45.0f), g.y_of_response_db(30.0f));
  EXPECT_FLOAT_EQ(g.response_db_of_y(50.0f), 30.0f) << "anything above +30 dB reads +30";
  EXPECT_FLOAT_EQ(g.response_db_of_y(450.0f), -30.0f);
  for (const float db : {-30.0f, -12.5f, 0.0f, 7.0f, 30.0f})
    EXPECT_NEAR(g.response_db_of_y(g.y_of_response_db(db)), db, 1e-4f) << db;

  // Spectrum axis: +12 dBFS at the top, -120 at the bottom; NaN reads as the floor.
  EXPECT_FLOAT_EQ(g.y_of_spectrum_dbfs(12.0f), 50.0f);
  EXPECT_FLOAT_EQ(g.y_of_spectrum_dbfs(-120.0f), 450.0f);
  EXPECT_FLOAT_EQ(g.y_of_spectrum_dbfs(-54.0f), 250.0f);
  EXPECT_FLOAT_EQ(g.y_of_spectrum_dbfs(40.0f), 50.0f);
  EXPECT_FLOAT_EQ(g.y_of_spectrum_dbfs(-300.0f), 450.0f);
  EXPECT_FLOAT_EQ(g.y_of_spectrum_dbfs(kNaN), 450.0f);
}

TEST(ResponsePlot, SpectrumColumnsKeepTheLargestBinSoANarrowPeakShows) {
  const PlotGeometry g{gui::Rect::from_ltrb(0.0f, 0.0f, 300.0f, 264.0f), 22000.0f};
  const float bin_width = 48000.0f / 16384.0f;
  std::vector<float> spectrum(16384 / 2 + 1, -120.0f);
  spectrum[6000] = -3.0f;  // 17.6 kHz, where one column covers dozens of bins
  spectrum[5999] = kNaN;   // a NaN never wins against a number
  std::vector<Vec2> points;
  spectrum_trace(spectrum, bin_width, g, points);
  ASSERT_EQ(points.size(), 301u) << "one point per column 0..300, all inside the spectrum";
  float top = g.rect.bottom();
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_FLOAT_EQ(points[i].x, static_cast<float>(i));
    top = std::fmin(top, points[i].y);
  }
  EXPECT_FLOAT_EQ(top, g.y_of_spectrum_dbfs(-3.0f)) << "the single-bin peak is kept";

  // Columns whose bins lie beyond a shorter spectrum are skipped, not clamped to its end.
  spectrum.resize(2049);  // bins up to 6 kHz
  spectrum_trace(spectrum, bin_width, g, points);
  ASSERT_FALSE(points.empty());
  EXPECT_LT(points.back().x, g.x_of_frequency(6000.0f) + 1.0f);
}

TEST(ResponsePlot, HandleFillDecisionTable) {
  const core::Color purple = core::Color::from_rgb(149, 77, 255);
  const core::Color grey = core::Color::from_rgb(157, 163, 175);
  const core::Color idle = core::Color::from_rgb(220, 220, 230);
  struct Case {
    bool selected, enabled, solo, hovered;
    core::Color fill;
  };
  const Case cases[] = {
      {true, true, true, false, purple},         {true, true, false, false, kTestSecondary},
      {true, true, false, true, kTestSecondary}, {true, false, true, true, grey},
      {true, false, false, false, grey},         {false, false, false, true, grey},
      {false, false, true, false, grey},         {false, true, true, true, purple},
      {false, true, false, true, kTestPrimary},  {false, true, false, false, idle},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handle_fill(c.selected, c.enabled, c.solo, c.hovered, kTestPrimary, kTestSecondary), c.fill)
        << "selected " << c.selected << " enabled " << c.enabled << " solo " << c.solo << " hovered " << c.hovered;
  }
}

TEST(ResponsePlot, GridLabels) {
  EXPECT_EQ(frequency_grid_label(10.0f), "10");
  EXPECT_EQ(frequency_grid_label(500.0f), "500");
  EXPECT_EQ(frequency_grid_label(1000.0f), "1k");
  EXPECT_EQ(frequency_grid_label(20000.0f), "20k");
  EXPECT_EQ(response_grid_label(-24), "-24dB");
  EXPECT_EQ(response_grid_label(0), "+0dB");
  EXPECT_EQ(response_grid_label(18), "+18dB");
}

// ---- what the plot draws

TEST(ResponsePlot, FrequencyGridStopsAtTheTopFrequency) {
  WindowRig full;
  full.harness.run_frames(2);
  const PlotGeometry g = full.geometry();
  const auto twenty = full.harness.text_record("20k");
  ASSERT_TRUE(twenty) << "at 44.1 and 48 kHz all eleven lines are drawn";
  EXPECT_NEAR(twenty->rect.right(), g.x_of_frequency(20000.0f) - 2.0f, 0.01f) << "20k is right-aligned at its line";
  const auto ten = full.harness.text_record("10k");
  ASSERT_TRUE(ten);
  EXPECT_NEAR(ten->rect.left(), g.x_of_frequency(10000.0f) + 2.0f, 0.01f);

  WindowRig low;
  low.sample_rate_hz = 32000.0f;
  low.top_frequency = 15968.0f;  // 0.499 x 32 kHz
  low.harness.run_frames(2);
  EXPECT_TRUE(low.harness.text_record("10k")) << "10k is the last grid line";
  EXPECT_FALSE(low.harness.text_record("20k"));
}

// The axis labels stay readable over any trace: each is drawn after every spectrum and
// response trace, on a dark plate that covers the whole label. Only the handles go on top.
TEST(ResponsePlot, AxisLabelsSitOnPlatesOverTheTraces) {
  WindowRig rig;
  rig.band(0, 2, 1000.0f, 12.0f, 1.0f);
  rig.capture_frames(16384, 0.25f, 0.5f);
  rig.harness.run_frames(2);
  const auto& log = rig.harness.paint_log();
  std::size_t last_trace = 0;
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].kind == PaintRecord::Kind::Path && log[i].points.size() >= kResponseTracePoints) last_trace = i;
  ASSERT_GT(last_trace, 0u);
  for (const char* label : {"10", "100", "1k", "20k", "-24dB", "+0dB", "-120"}) {
    SCOPED_TRACE(label);
    std::size_t at = log.size();
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i].kind == PaintRecord::Kind::Text && log[i].text == label) at = i;
    ASSERT_LT(at, log.size());
    EXPECT_GT(at, last_trace) << "drawn after the traces";
    ASSERT_GT(at, 0u);
    const PaintRecord& plate = log[at - 1];
    ASSERT_EQ(plate.kind, PaintRecord::Kind::Rect);
    EXPECT_TRUE(plate.rect.contains_rect(log[at].rect)) << "the plate covers the label";
    EXPECT_GE(plate.fill.a, 200) << "mostly opaque";
  }
}

TEST(ResponsePlot, SpectrumMessagesAndTraces) {
  WindowRig rig;
  rig.harness.run_frames(2);
  EXPECT_TRUE(rig.harness.text_record("Capture busy \u00B7 spectrum unavailable this frame"))
      << "no read has succeeded yet";

  rig.capture_frames(5000);
  rig.harness.run_frames(2);
  EXPECT_TRUE(rig.harness.text_record("Spectrum unavailable \u00B7 collecting full 16384-sample window (5000/16384)"));
  const auto faded_output = kTestPrimary.linear_multiply(0.7f);
  EXPECT_TRUE(rig.harness.find_shapes(PaintRecord::Kind::Path, faded_output).empty()) << "no spectrum yet";

  rig.capture_frames(16384, 0.25f, 0.5f);
  rig.harness.run_frames(2);
  EXPECT_TRUE(rig.harness.find_text("Spectrum unavailable").empty());
  EXPECT_TRUE(rig.harness.find_text("Capture busy").empty());
  const auto output_trace = rig.harness.find_shapes(PaintRecord::Kind::Path, faded_output);
  ASSERT_EQ(output_trace.size(), 1u);
  EXPECT_EQ(output_trace.front().points.size(), static_cast<std::size_t>(rig.plot().width()) + 1);
  EXPECT_EQ(rig.harness.find_shapes(PaintRecord::Kind::Path, core::Color::from_rgb(144, 163, 184).linear_multiply(0.7f))
                .size(),
            1u);

  // The static and the effective response: 301 points each.
  const auto effective = rig.harness.find_shapes(PaintRecord::Kind::Path, kTestSecondary);
  ASSERT_EQ(effective.size(), 1u) << "the telemetry of a fresh record reads";
  EXPECT_EQ(effective.front().points.size(), kResponseTracePoints);
  EXPECT_FLOAT_EQ(effective.front().stroke.width, 2.5f);
  EXPECT_TRUE(rig.harness.find_text("telemetry busy").empty());
  EXPECT_EQ(rig.harness.find_shapes(PaintRecord::Kind::Path, core::Color::from_rgb(149, 77, 255)).size(), 1u);
}

TEST(ResponsePlot, StaticTraceSumsTheEnabledBandsAndTheOutputGain) {
  WindowRig rig;
  rig.band(0, 2, 1000.0f, 12.0f, 1.0f);
  rig.band(1, 2, 100.0f, -12.0f, 1.0f, /*enable=*/false);  // contributes nothing
  rig.params.output.set_plain_value(-3.0f);
  rig.harness.run_frames(2);
  const auto traces = rig.harness.find_shapes(PaintRecord::Kind::Path, core::Color::from_rgb(149, 77, 255));
  ASSERT_EQ(traces.size(), 1u);
  const PlotGeometry g = rig.geometry();
  const auto& pts = traces.front().points;
  ASSERT_EQ(pts.size(), kResponseTracePoints);
  EXPECT_NEAR(g.response_db_of_y(pts.front().y), -3.0f, 0.01f) << "10 Hz: only the output gain";
  // The point nearest 1 kHz: the bell's peak plus the output gain.
  std::size_t nearest = 0;
  for (std::size_t m = 0; m < pts.size(); ++m)
    if (std::fabs(pts[m].x - g.x_of_frequency(1000.0f)) < std::fabs(pts[nearest].x - g.x_of_frequency(1000.0f)))
      nearest = m;
  EXPECT_NEAR(g.response_db_of_y(pts[nearest].y), 9.0f, 0.3f);
}

// ---- gestures

// A point on empty plot space, away from every handle.
Vec2 empty_spot(const WindowRig& rig) {
  const gui::Rect r = rig.plot();
  return {r.left() + 0.9f * r.width(), r.top() + 0.8f * r.height()};
}

gui::Modifiers ctrl() {
  gui::Modifiers m;
  m.ctrl = true;
  return m;
}

TEST(ResponsePlotGestures, DoubleClickOnEmptySpaceAddsABellAtThePointer) {
  WindowRig rig;
  rig.harness.run_frames(2);
  const PlotGeometry g = rig.geometry();
  const Vec2 p{g.x_of_frequency(300.0f), g.y_of_response_db(8.0f)};
  rig.harness.double_click(p);
  rig.harness.run_frame();
  const BandParams& b = rig.params.bands[0];
  EXPECT_TRUE(b.present.value());
  EXPECT_TRUE(b.enable.value());
  EXPECT_EQ(b.type.value(), 2);
  EXPECT_NEAR(b.freq.value(), 300.0f, 0.5f);
  EXPECT_NEAR(b.gain.value(), 8.0f, 0.05f);
  EXPECT_EQ(rig.stored_selection(), BandSelection({0}));
  std::string why;
  EXPECT_TRUE(rig.recorder.gestures_well_formed(&why)) << why;

  // A double click on the new band's handle adds nothing.
  rig.harness.run_frames(30);
  rig.recorder.clear();
  rig.harness.double_click(rig.handle(0));
  rig.harness.run_frame();
  EXPECT_TRUE(rig.recorder.events().empty());
  EXPECT_EQ(rig.params.active_bands_count.value(), 1);
}

TEST(ResponsePlotGestures, NoVacantSlotDisablesAddBandAndDoubleClickAddsNothing) {
  WindowRig rig;
  for (std::size_t s = 0; s < 12; ++s) rig.band(s, 2, 30.0f + 10.0f * static_cast<float>(s), -20.0f);
  rig.harness.run_frames(2);
  const auto add = rig.harness.text_center("+ Add Band");
  ASSERT_TRUE(add);
  rig.harness.click(*add);
  rig.harness.run_frames(30);
  rig.harness.double_click(empty_spot(rig));
  rig.harness.run_frame();
  EXPECT_TRUE(rig.recorder.events().empty());

  // With slot 7 vacant the button adds a Bell at 1 kHz, 0 dB there and selects only it.
  rig.params.bands[7].present.set_plain_value(0.0f);
  rig.select({2, 3});
  rig.harness.run_frames(30);
  rig.harness.click(*add);
  rig.harness.run_frame();
  EXPECT_TRUE(rig.params.bands[7].present.value());
  EXPECT_NEAR(rig.params.bands[7].freq.value(), 1000.0f, 0.5f);
  EXPECT_EQ(rig.stored_selection(), BandSelection({7}));
}

TEST(ResponsePlotGestures, WheelScalesTheSelectedQsAndIsConsumed) {
  struct Case {
    float delta;
    float q0, q1;
  };
  const Case cases[] = {{1.0f, 0.7777f, 18.0f}, {-1.0f, 0.6363f, 15.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    WindowRig rig;
    rig.band(0, 2, 200.0f, 0.0f, 0.707f);
    rig.band(1, 2, 5000.0f, 0.0f, 17.0f);
    rig.select({0, 1});
    rig.harness.run_frames(2);
    rig.harness.wheel(empty_spot(rig), c.delta);
    rig.harness.run_frame();
    EXPECT_NEAR(rig.params.bands[0].q.value(), c.q0, 1e-4f);
    EXPECT_NEAR(rig.params.bands[1].q.value(), c.q1, 1e-3f);
    EXPECT_EQ(rig.recorder.events_for("b1_q").size(), 3u) << "one gesture per wheel step";
    EXPECT_EQ(rig.wheel_left, 0.0f) << "the scroll area does not also scroll";
  }

  WindowRig none;
  none.band(0, 2, 200.0f, 0.0f, 0.707f);
  none.harness.run_frames(2);
  none.harness.wheel(empty_spot(none), 1.0f);
  none.harness.run_frame();
  EXPECT_TRUE(none.recorder.events().empty()) << "nothing selected";
  EXPECT_EQ(none.wheel_left, 1.0f) << "the wheel is left to the scroll area";
}

TEST(ResponsePlotGestures, ClicksSelectAndCtrlClicksToggle) {
  WindowRig rig;
  rig.band(0, 2, 200.0f, 0.0f);
  rig.band(1, 2, 5000.0f, 6.0f);
  rig.select({0, 1});
  rig.harness.run_frames(2);
  const auto settle = [&] { rig.harness.run_frames(30); };  // keep clicks apart (no double clicks)

  rig.harness.click(rig.handle(0), gui::PointerButton::Primary, ctrl());
  EXPECT_EQ(rig.stored_selection(), BandSelection({1})) << "Ctrl-click removes a selected band";
  settle();
  rig.harness.click(rig.handle(0), gui::PointerButton::Primary, ctrl());
  EXPECT_EQ(rig.stored_selection(), BandSelection({0, 1})) << "and adds it back";
  settle();
  rig.harness.click(rig.handle(1));
  EXPECT_EQ(rig.stored_selection(), BandSelection({1})) << "a plain click selects only that band";
  settle();
  rig.harness.click(empty_spot(rig), gui::PointerButton::Primary, ctrl());
  EXPECT_EQ(rig.stored_selection(), BandSelection({1})) << "Ctrl-click on empty space keeps the selection";
  settle();
  rig.harness.click(empty_spot(rig));
  EXPECT_TRUE(rig.stored_selection().empty()) << "a click on empty space clears it";
  EXPECT_TRUE(rig.recorder.events().empty()) << "selecting writes no parameter";
}

TEST(ResponsePlotGestures, BoxCatchesACutHandleWhereItIsDrawn) {
  WindowRig rig;
  rig.band(0, 0, 200.0f, 12.0f);  // a Low Cut holding 12 dB is drawn at 0 dB
  rig.band(1, 2, 5000.0f, 0.0f);
  rig.select({1});
  rig.harness.run_frames(2);
  const PlotGeometry g = rig.geometry();
  const Vec2 at{g.x_of_frequency(200.0f), g.y_of_response_db(0.0f)};
  ASSERT_GT(std::fabs(g.y_of_response_db(12.0f) - at.y), 60.0f);
  rig.harness.drag(at + Vec2{-40.0f, -25.0f}, at + Vec2{40.0f, 25.0f});
  rig.harness.run_frame();
  EXPECT_EQ(rig.stored_selection(), BandSelection({0})) << "a box on empty space starts a new selection";
  EXPECT_FALSE(read_box_select_start(rig.harness.context())) << "the box ends with the drag";

  // Dragging the cut moves its frequency only.
  rig.harness.run_frames(30);
  rig.recorder.clear();
  rig.harness.drag(rig.handle(0), rig.handle(0) + Vec2{50.0f, -80.0f});
  EXPECT_GT(rig.params.bands[0].freq.value(), 210.0f);
  EXPECT_TRUE(rig.recorder.events_for("b1_gain").empty());
  EXPECT_FLOAT_EQ(rig.params.bands[0].gain.value(), 12.0f);
}

TEST(ResponsePlotGestures, SelectedBandsMoveTheSameDistance) {
  WindowRig rig;
  rig.band(0, 2, 300.0f, -3.0f);
  rig.band(1, 1, 4000.0f, 6.0f);
  rig.band(2, 2, 9000.0f, 0.0f);  // not selected: stays
  rig.select({0, 1});
  rig.harness.run_frames(2);
  const Vec2 h0 = rig.handle(0), h1 = rig.handle(1), h2 = rig.handle(2);
  const Vec2 move{60.0f, -40.0f};
  rig.harness.drag(h0, h0 + move, 5);
  rig.harness.run_frame();
  for (const auto& [before, after] : {std::pair{h0, rig.handle(0)}, std::pair{h1, rig.handle(1)}}) {
    EXPECT_NEAR(after.x - before.x, move.x, 0.5f);
    EXPECT_NEAR(after.y - before.y, move.y, 0.5f);
  }
  EXPECT_NEAR(rig.handle(2).x, h2.x, 1e-3f);
  EXPECT_EQ(rig.stored_selection(), BandSelection({0, 1})) << "dragging a selected band keeps the selection";
  EXPECT_FALSE(read_dragging_band(rig.harness.context())) << "drag stop clears the dragging band";
  std::string why;
  EXPECT_TRUE(rig.recorder.gestures_well_formed(&why)) << why;

  // Dragging an unselected band without Ctrl replaces the selection with it.
  rig.harness.run_frames(30);
  rig.harness.drag(rig.handle(2), rig.handle(2) + Vec2{-30.0f, 0.0f});
  EXPECT_EQ(rig.stored_selection(), BandSelection({2}));
}

TEST(ResponsePlotGestures, RightClickStoresTheTargetAndSelectsIt) {
  WindowRig rig;
  rig.band(0, 2, 300.0f, 0.0f);
  rig.band(1, 2, 3000.0f, 0.0f);
  rig.select({1});
  rig.harness.run_frames(2);
  rig.harness.click(rig.handle(0), gui::PointerButton::Secondary);
  rig.harness.run_frame();
  gui::GuiMemory& memory = rig.harness.context().memory();
  EXPECT_EQ(memory.get_or<std::optional<std::size_t>>(gui::Id("eq-context-target"), std::nullopt), 0u);
  EXPECT_TRUE(memory.get_or<std::optional<Vec2>>(gui::Id("eq-context-position"), std::nullopt));
  EXPECT_EQ(rig.stored_selection(), BandSelection({0}));
  EXPECT_TRUE(rig.harness.text_center("Band 1")) << "the band's menu is open";
}

TEST(ResponsePlot, HoverTextOfABand) {
  WindowRig rig;
  rig.band(2, 2, 1234.5f, -4.25f);
  rig.offsets[2] = -1.236f;
  rig.harness.run_frames(2);
  rig.harness.move_to(rig.handle(2) + Vec2{3.0f, 2.0f});
  rig.harness.run_frames(2);
  EXPECT_TRUE(
      rig.harness.find_drawn_text("Band 3 \u00B7 1234.5 Hz \u00B7 static -4.2 dB \u00B7 applied dynamic -1.24 dB") ||
      rig.harness.find_drawn_text("Band 3 \u00B7 1234.5 Hz \u00B7 static -4.3 dB \u00B7 applied dynamic -1.24 dB"));
  EXPECT_TRUE(rig.harness.find_drawn_text("Right-click: type / solo / dynamics / delete"));
}

}  // namespace
}  // namespace brimholt::eq

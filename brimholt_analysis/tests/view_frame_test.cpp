// The view's frames in the headless GUI harness: the plot area and primitives, the history
// plot and the frequency ticks, the frame's copies (waiting, reset, freeze, a torn spectrum)
// and footers, and the tuner readout with a stepped clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_engine.h"
#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/history_plot.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::analysis {
namespace {

using testing::GuiHarness;
using testing::HarnessOptions;

// Draws plots and readouts without a screen, then checks the recorded shapes and texts or the
// copies the view keeps. The plot tests call one drawing function from a lambda that the harness
// runs in a frame. The view tests go through Rig: play pushes audio into the engine, the engine
// publishes to the shared record, and frame lets the view copy from that record and paint. Audio
// therefore has to be played before the frame that should show it, and time passes only when a
// test moves the rig's clock.
HarnessOptions sized(float width, float height = 900.0f) {
  HarnessOptions o;
  o.width = width;
  o.height = height;
  return o;
}

TEST(MeasurementPlot, InsetsTheInnerRectangleAndDrawsItsGrid) {
  PlotArea area;
  // The lambda fills area while the frame runs, so the rectangles are read only after run_frame.
  GuiHarness h([&](gui::Ui& ui) { area = measurement_plot(ui, 300.0f); }, {}, sized(1000.0f));
  h.run_frame();
  const gui::Rect outer = area.response.rect;
  EXPECT_FLOAT_EQ(area.inner.left() - outer.left(), 48.0f);
  EXPECT_FLOAT_EQ(area.inner.top() - outer.top(), 16.0f);
  EXPECT_FLOAT_EQ(outer.right() - area.inner.right(), 20.0f);
  EXPECT_FLOAT_EQ(outer.bottom() - area.inner.bottom(), 28.0f);
  EXPECT_FLOAT_EQ(outer.height(), 300.0f);
  std::size_t grid_lines = 0;
  // Width and position single out the grid: a line counts if it is 0.5 thick and both ends lie in
  // the inner rectangle, with 0.01 of slack for rounding.
  for (const auto& line : h.find_shapes(gui::PaintRecord::Kind::Line, palette::kGrid))
    if (line.stroke.width == 0.5f && area.inner.expand(0.01f).contains(line.points[0]) &&
        area.inner.expand(0.01f).contains(line.points[1]))
      ++grid_lines;
  EXPECT_EQ(grid_lines, 9u + 5u) << "edges included";
}

TEST(MeasurementPlot, AxisLabelsTracesAndWaveformLanes) {
  std::vector<WindowFrame> frames(10000);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i].left = std::sin(static_cast<float>(i) * 0.01f);
  std::vector<gui::Vec2> points;
  GuiHarness h(
      [&](gui::Ui& ui) {
        const gui::Rect r = gui::Rect::from_min_size({50, 50}, {932, 200});
        // The range picks the label format: -80 to 0 gives whole numbers in steps of 20, -1 to 1
        // gives two decimals in steps of 0.5. The second axis sits 300 lower so the two do not
        // overlap.
        level_axis_labels(ui, r, -80.0f, 0.0f);
        level_axis_labels(ui, r.translate({0, 300}), -1.0f, 1.0f);
        // One point makes no segment. Nothing else in this lambda uses kReference, so an empty
        // path list for that colour shows that draw_trace drew nothing.
        const gui::Vec2 one[1] = {{10, 10}};
        draw_trace(ui, r, one, palette::kReference, 1.0f);
        waveform_lane(ui, r, frames, 0, 150.0f, 100.0f, palette::kMain, points);
      },
      {}, sized(1200.0f));
  h.run_frame();
  for (const char* t : {"0", "-20", "-40", "-60", "-80", "1.00", "0.50", "0.00", "-0.50", "-1.00"})
    EXPECT_TRUE(h.text_record(t)) << t;
  EXPECT_GT(h.text_record("-80")->rect.top(), h.text_record("0")->rect.top());
  EXPECT_TRUE(h.find_shapes(gui::PaintRecord::Kind::Path, palette::kReference).empty()) << "one point: no trace";
  // 10000 / 932 is 10.7, rounded up to 11 frames per chunk. 909 full chunks cover 9999 frames and
  // the last frame makes chunk 910, with two points per chunk.
  EXPECT_EQ(points.size(), 2u * 910u) << "10000 frames over 932 px: chunks of 11";
}

AnalysisSettings settings_at(float window_ms) {
  AnalysisSettings s;
  s.window_ms = window_ms;
  return s;
}

TEST(HistoryPlot, EmptyRingAndLevelsOnTheBottomEdge) {
  auto shared = AnalysisShared::create(13);
  const HistorySeries series[] = {{0, palette::kMain}};
  GuiHarness h([&](gui::Ui& ui) { statistics_history_plot(ui, *shared, 48000.0f, series, -60.0f, 0.0f, {}, 275.0f); });
  h.run_frame();
  // The literal is split because a hex escape takes all the hex digits that follow it: joined up,
  // \x92 would swallow the zeros of 0.00.
  EXPECT_TRUE(
      h.text_record("\xE2\x88\x92"
                    "0.00 s"));
  EXPECT_TRUE(h.text_record("now"));

  // Entries of level 0 and NaN sit on the bottom edge.
  AnalysisEngine engine(48000.0f, 13, shared);
  engine.configure(settings_at(100.0f));
  // 100 ms at 48 kHz is 4800 frames, so this fills three windows: one silent, two of NaN. The 0.20
  // s label below matches the two 100 ms steps between three entries.
  for (int i = 0; i < 4800 * 3; ++i) engine.push_frame(i < 4800 ? 0.0f : NAN, 0.0f, {});
  h.run_frame();
  const auto traces = h.find_shapes(gui::PaintRecord::Kind::Path, palette::kMain);
  ASSERT_EQ(traces.size(), 1u);
  const float bottom = traces[0].points.front().y;
  // NaN compares unequal to everything, itself included, so this also fails if a NaN level reaches
  // the point coordinates.
  for (const gui::Vec2 p : traces[0].points) EXPECT_FLOAT_EQ(p.y, bottom);
  EXPECT_TRUE(
      h.text_record("\xE2\x88\x92"
                    "0.20 s"));
}

TEST(HistoryPlot, DraggingTheThresholdReportsBeganValuesAndEnded) {
  auto shared = AnalysisShared::create(13);
  const HistorySeries series[] = {{6, palette::kMain}};
  std::vector<core::LineEdit> edits;
  GuiHarness h([&](gui::Ui& ui) {
    const core::LineEdit e =
        statistics_history_plot(ui, *shared, 48000.0f, series, 0.0f, 1.0f, HistoryThreshold{0.5f, 0.1f, 0.9f}, 340.0f);
    // Frames without interaction are dropped, which leaves the drag's own reports: the first must
    // carry began and the last ended.
    if (e.tag != core::LineEdit::kNoInteraction) edits.push_back(e);
  });
  h.run_frame();
  const auto line = h.find_shapes(gui::PaintRecord::Kind::Line, palette::kGold);
  ASSERT_FALSE(line.empty());
  const gui::Vec2 on_line = (line[0].points[0] + line[0].points[1]) * 0.5f;
  // 1000 px up is far more than the 340 px plot height, so the pointer leaves the plot and the
  // reported values must be held within 0.1 to 0.9.
  h.drag(on_line, on_line + gui::Vec2{0, -1000.0f});
  ASSERT_GE(edits.size(), 2u);
  EXPECT_TRUE(edits.front().began);
  EXPECT_TRUE(edits.back().ended);
  for (const core::LineEdit& e : edits)
    if (e.has_value()) {
      EXPECT_GE(e.value, 0.1f);
      EXPECT_LE(e.value, 0.9f);
    }
  // The plot only reports edits and the caller owns the value. The lambda passes a constant 0.5,
  // so the label still reads 0.50 after the drag.
  EXPECT_TRUE(h.text_record("analysis threshold 0.50"));
}

TEST(FrequencyTicks, FollowTheNyquistFrequency) {
  for (const float rate : {44100.0f, 32000.0f}) {
    GuiHarness h([&](gui::Ui& ui) { frequency_ticks(ui, gui::Rect::from_min_size({0, 0}, {800, 200}), rate); });
    h.run_frame();
    // Half of 44100 is 22050, which leaves room for the 20k tick; half of 32000 is 16000, which
    // does not. 10k fits under both.
    EXPECT_EQ(h.text_record("20k").has_value(), rate == 44100.0f) << rate;
    EXPECT_TRUE(h.text_record("10k"));
  }
  // The axis is logarithmic from 20 Hz up to the lower of 20 kHz and half the rate: 10000 / 20 =
  // 500 over 16000 / 20 = 800. At 44100 the top is 20 kHz, not 22050, hence position 1.
  EXPECT_FLOAT_EQ(frequency_axis_position(10000.0f, 32000.0f), std::log(500.0f) / std::log(800.0f));
  EXPECT_FLOAT_EQ(frequency_axis_position(20000.0f, 44100.0f), 1.0f);
}

// A view, its record and engine of one kind, and the harness calling ui every frame.
struct Rig {
  // The record and engine share kind, while the view may be built for another. Both lambdas
  // capture this, so a Rig must stay where it was constructed.
  explicit Rig(AnalysisKind kind, AnalysisKind view_kind, float rate = 48000.0f)
      : shared(AnalysisShared::create(kind)), engine(rate, kind, shared), view(view_kind, [this] { return now; }) {
    harness = std::make_unique<GuiHarness>([this](gui::Ui& ui) { state = view.ui(ui, *shared, settings); });
  }
  // Configures first, so changed settings reach the engine only with the next play, whereas the
  // view gets them on each frame. The right channel must be at least as long as the left.
  void play(const std::vector<float>& left, const std::vector<float>& right) {
    engine.configure(settings);
    for (std::size_t i = 0; i < left.size(); ++i) engine.push_frame(left[i], right[i], {});
  }
  void frame() { harness->run_frame(); }
  bool shows(std::string_view text) const { return harness->find_drawn_text(text).has_value(); }

  std::shared_ptr<AnalysisShared> shared;
  AnalysisEngine engine;
  AnalysisView::TimePoint now{};
  AnalysisView view;
  AnalysisSettings settings;
  // Starts as Drawn, so a test that sees Waiting knows the view returned it.
  FrameState state = FrameState::Drawn;
  // Declared last and so destroyed first, before the view and settings its lambda refers to.
  std::unique_ptr<GuiHarness> harness;
};

// The phase is computed from the index in double, so no error builds up over long tones. The rate
// must match the rig's or the pitch shifts.
std::vector<float> tone(std::size_t n, double f, double amplitude = 0.5, double rate = 48000.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / rate));
  return x;
}

TEST(AnalysisViewFrame, WaitsForAudioThenDrawsAndEmptiesItsCopiesOnAReset) {
  Rig rig(13, 13);
  rig.frame();
  EXPECT_EQ(rig.state, FrameState::Waiting);
  EXPECT_TRUE(rig.shows("Waiting for audio capture (unfreeze to acquire a new window)."));
  EXPECT_FALSE(rig.shows("Hz \xE2\x80\xA2")) << "no footer";

  const std::vector<float> x = tone(9600, 440.0);
  rig.play(x, x);
  rig.frame();
  EXPECT_EQ(rig.state, FrameState::Drawn);
  EXPECT_EQ(rig.view.window.size(), 4800u);
  EXPECT_TRUE(rig.shows("selected programme tap"));
  // 48000 / 4096 = 11.72, the bin spacing of a 4096-point transform, which fits in the 4800-frame
  // window.
  EXPECT_TRUE(rig.shows("11.72 Hz"));

  rig.engine.reset();  // a new epoch
  rig.frame();
  EXPECT_EQ(rig.state, FrameState::Waiting);
  EXPECT_TRUE(rig.view.window.empty());
  // Playing again after the reset checks that the view recovers and fills a whole window.
  rig.play(x, x);
  rig.frame();
  EXPECT_EQ(rig.view.window.size(), 4800u);
}

TEST(AnalysisViewFrame, AFrozenEngineIsReadAgainOnlyForANewLength) {
  Rig rig(13, 13);
  // One second of audio, so the frozen engine has enough for the longer window asked for below.
  const std::vector<float> x = tone(48000, 440.0);
  rig.play(x, x);
  rig.frame();
  rig.settings.freeze = true;
  rig.play(x, x);
  const std::uint64_t written = rig.view.last_written;
  // 123 lies far outside the tone's range of -0.5 to 0.5, so it cannot come from the audio.
  rig.view.window.front().left = 123.0f;  // a re-read would overwrite it
  rig.frame();
  EXPECT_EQ(rig.view.window.front().left, 123.0f);
  EXPECT_EQ(rig.view.last_written, written);
  // No play follows, so only the view learns of the new length: 200 ms at 48 kHz is 9600 frames,
  // copied from the frozen audio.
  rig.settings.window_ms = 200.0f;
  rig.frame();
  EXPECT_EQ(rig.view.window.size(), 9600u);
  EXPECT_NE(rig.view.window.front().left, 123.0f);
}

TEST(AnalysisViewFrame, ATornSpectrumKeepsTheOldOne) {
  Rig rig(13, 13);
  const std::vector<float> x = tone(8192, 1000.0);
  rig.play(x, x);
  rig.frame();
  const std::vector<float> before = rig.view.display_spectrum;
  // Without a real peak here, the comparison at the end could pass on two blank spectra.
  EXPECT_GT(*std::max_element(before.begin(), before.end()), 0.0f);
  rig.shared->spectrum_sequence.fetch_add(1);  // a publication in progress
  rig.shared->spectrum[0].store(99.0f);
  rig.frame();
  EXPECT_EQ(rig.view.display_spectrum, before);
}

TEST(AnalysisViewFrame, TheTunersFooterHasNoHannLine) {
  Rig rig(7, 7, 44100.0f);
  const std::vector<float> x = tone(8192, 440.0, 0.5, 44100.0);
  rig.play(x, x);
  rig.frame();
  // Proves that the footer was drawn, so the missing Hann text means something.
  EXPECT_TRUE(rig.shows("direct dry audio"));
  EXPECT_FALSE(rig.shows("Hann"));
}

TEST(TunerReadout, ReadsTheNoteAndRefreshesAtMostEvery80ms) {
  Rig rig(7, 7);
  rig.settings.window_ms = 120.0f;
  const std::vector<float> x = tone(9600, 440.0);
  rig.play(x, x);
  rig.frame();
  ASSERT_TRUE(rig.view.pitch_result);
  EXPECT_TRUE(rig.harness->text_record("A4"));
  EXPECT_TRUE(rig.harness->find_text("Hz   +0.0 cents").size() == 1u);
  EXPECT_EQ(rig.harness->find_shapes(gui::PaintRecord::Kind::Circle, palette::kGreen).size(), 1u) << "in tune";
  EXPECT_TRUE(rig.shows("Source L"));

  // New audio but the clock has not moved: the last reading stays.
  const std::vector<float> low = tone(9600, 220.0);
  rig.play(low, low);
  rig.now += std::chrono::milliseconds(79);
  rig.frame();
  EXPECT_NEAR(rig.view.pitch_result->frequency, 440.0f, 1.0f);
  // Exactly 80 ms after the last reading is enough. The frame at 79 ms must not restart the wait,
  // or this one would still show 440.
  rig.now += std::chrono::milliseconds(1);
  rig.frame();
  EXPECT_NEAR(rig.view.pitch_result->frequency, 220.0f, 1.0f);

  // Against 442 Hz the same tone is flat and out of tune.
  rig.settings.reference_hz = 442.0f;
  rig.play(x, x);
  rig.now += std::chrono::milliseconds(80);
  rig.frame();
  // 1200 * log2(440 / 442) = -7.85 cents. The text is matched only up to "-7." so that rounding to
  // -7.8 or -7.9 both pass.
  EXPECT_NEAR(note_of(rig.view.pitch_result->frequency, 442.0f).cents, -7.85f, 0.1f);
  EXPECT_EQ(rig.harness->find_text(" cents").size(), 1u);
  EXPECT_EQ(rig.harness->find_text("Hz   -7.").size(), 1u);
  EXPECT_EQ(rig.harness->find_shapes(gui::PaintRecord::Kind::Circle, palette::kGold).size(), 1u);
}

TEST(TunerReadout, TheAutoSourceTakesTheLouderSideAndTiesGoLeft) {
  Rig rig(7, 7);
  rig.settings.window_ms = 120.0f;
  rig.play(tone(9600, 440.0, 0.2), tone(9600, 330.0, 0.5));
  rig.frame();
  EXPECT_EQ(rig.view.selected_channel, 1u);
  // Longer than the 80 ms refresh interval, so the next frame takes a new reading.
  rig.now += std::chrono::milliseconds(100);
  const std::vector<float> x = tone(9600, 440.0);
  rig.play(x, x);
  rig.frame();
  // The right side was selected before, so 0 shows that a tie goes left and does not keep the
  // previous choice.
  EXPECT_EQ(rig.view.selected_channel, 0u);
}

TEST(TunerReadout, SilenceAndAViewWithoutEstimatorShowNoPitch) {
  Rig silent(7, 7);
  silent.play(std::vector<float>(9600, 0.0f), std::vector<float>(9600, 0.0f));
  silent.frame();
  EXPECT_TRUE(silent.harness->text_record("\xE2\x80\x94  no stable monophonic pitch"));
  EXPECT_TRUE(silent.shows("intentionally have no note/cents result"));

  Rig wide(7, 13);  // a stereo analyser's view showing the tuner display
  // The view was built for kind 13 and has no estimator. Switching the display adds none, so even
  // a clear 440 Hz tone gives no pitch.
  wide.view.switch_kind(7);
  const std::vector<float> x = tone(9600, 440.0);
  wide.play(x, x);
  wide.frame();
  EXPECT_FALSE(wide.view.pitch_result);
  EXPECT_TRUE(wide.harness->text_record("\xE2\x80\x94  no stable monophonic pitch"));
}

}  // namespace
}  // namespace brimholt::analysis

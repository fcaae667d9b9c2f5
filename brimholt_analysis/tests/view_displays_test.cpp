// The measurement displays, each drawn on its own in the headless GUI harness or through its
// computing function: spectrum and third-octave, oscilloscope, reference alignment, tonal
// balance and waterfall, crest / flux / clip events, envelope, stereo field and histogram.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_engine.h"
#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/displays/clip_events_display.h"
#include "brimholt_analysis/src/view/displays/crest_display.h"
#include "brimholt_analysis/src/view/displays/envelope_display.h"
#include "brimholt_analysis/src/view/displays/flux_display.h"
#include "brimholt_analysis/src/view/displays/histogram_display.h"
#include "brimholt_analysis/src/view/displays/reference_display.h"
#include "brimholt_analysis/src/view/displays/scope_display.h"
#include "brimholt_analysis/src/view/displays/spectrum_bands.h"
#include "brimholt_analysis/src/view/displays/spectrum_display.h"
#include "brimholt_analysis/src/view/displays/stereo_field_display.h"
#include "brimholt_analysis/src/view/displays/third_octave_display.h"
#include "brimholt_analysis/src/view/displays/tonal_balance_display.h"
#include "brimholt_analysis/src/view/displays/waterfall_display.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::analysis {
namespace {

using testing::GuiHarness;

// The minus in this text is a multi-byte character, not the ASCII hyphen of finite readings such
// as "RMS -3.01 dBFS", so an expected string built with a plain "-" would not match a
// minus-infinity readout.
constexpr const char* kDash = "\xE2\x80\x94";
constexpr const char* kMinusInf = "\xE2\x88\x92\xE2\x88\x9E";

// One display drawn every frame in a 1200 px wide harness; `inner` is its plot's data
// rectangle (the plot starts where the display is called, full width, `plot_height` high).
struct DisplayRig {
  // The harness callback captures `this`, so a rig has to stay at the address where it was built.
  // `draw_` is filled in the initialiser list, before the body creates the harness, so it is ready
  // whenever the callback runs.
  DisplayRig(float plot_height, std::function<void(gui::Ui&)> draw) : draw_(std::move(draw)) {
    testing::HarnessOptions o;
    o.width = 1200.0f;
    o.height = 900.0f;
    harness = std::make_unique<GuiHarness>(
        [this, plot_height](gui::Ui& ui) {
          // The cursor is read before `draw_` runs because drawing a display can move it. `inner`
          // is assigned while a frame is drawn, so it and `at()` describe the plot only after the
          // first `frame()`. A 350 px plot gives a data height of 350 - 16 - 28 = 306 px.
          const gui::Vec2 at = ui.cursor();
          inner = gui::Rect::from_ltrb(at.x + 48.0f, at.y + 16.0f, at.x + ui.available_width() - 20.0f,
                                       at.y + plot_height - 28.0f);
          draw_(ui);
        },
        std::function<void(gui::Context&)>{}, o);
  }
  void frame() { harness->run_frame(); }
  // This finds a text anywhere inside a painted line, which suits fragments such as "Inverted".
  // The harness's `text_record`, used where the complete line matters, compares the whole text:
  // "25" is not found on the third-octave axis although "1.25k" is there.
  bool painted(std::string_view text) const { return !harness->find_text(text).empty(); }
  // Fractions run from the top left of the data rectangle, so `fy` grows downwards and `at(1.0f,
  // 0.5f)` is the middle of the right edge.
  gui::Vec2 at(float fx, float fy) const {
    return {inner.left() + fx * inner.width(), inner.top() + fy * inner.height()};
  }

  std::unique_ptr<GuiHarness> harness;
  gui::Rect inner;

 private:
  std::function<void(gui::Ui&)> draw_;
};

// The vector is laid out bin by bin with the columns of one bin side by side, so the first column
// of bin b sits at b * 4. Filling all of them with one value makes a flat spectrum in which main
// and reference agree.
std::vector<float> spectrum_of(float value) {
  return std::vector<float>(AnalysisShared::kSpectrumBins * AnalysisShared::kSpectrumColumns, value);
}

// ---------------------------------------------------------------- spectrum, kind 1

TEST(SpectrumDisplay, TheTraceEndsAtTwentyKilohertzOrAtNyquist) {
  const gui::Rect r = gui::Rect::from_ltrb(0, 0, 1000, 300);
  std::vector<gui::Vec2> points;
  // A mean power of 1/3 reads 0 dB below Nyquist.
  std::vector<float> third = spectrum_of(1.0f / 3.0f);
  // A bin is 44100 / 4096 = 10.77 Hz wide, so bin 1857 lies at 19993.7 Hz and bin 1858 at 20004.3
  // Hz. The axis ends at 20 kHz here, which leaves the last point just short of the right edge.
  spectrum_points(third, 44100.0f, 1, 2049, 0, r, 90.0f, points);
  EXPECT_EQ(points.size(), 1856u) << "bins 2..1857: 10.8 Hz is below 20 Hz, 1858 and up above 20 kHz";
  EXPECT_LT(points.back().x, r.right()) << "the 22050 Hz bin is left out";
  for (const gui::Vec2 p : points) EXPECT_NEAR(p.y, r.top(), 1e-3f);

  // At 32 kHz the trace ends on the Nyquist bin, calibrated by 1.5: 2/3 reads 0 dB, 1/3 -3 dB.
  std::vector<float> s = spectrum_of(1.0f / 3.0f);
  // Only the first two columns of the last bin change, so the rest of the trace stays at 0 dB.
  // With the 1.5 calibration, 2/3 becomes a power of 1.
  s[2048 * 4] = s[2048 * 4 + 1] = 2.0f / 3.0f;
  spectrum_points(s, 32000.0f, 1, 2049, 0, r, 90.0f, points);
  EXPECT_FLOAT_EQ(points.back().x, r.right());
  EXPECT_NEAR(points.back().y, r.top(), 1e-3f);
  // The same 1/3 that reads 0 dB in the other bins becomes 0.5 at Nyquist, or -3.0103 dB. On a 90
  // dB scale over 300 px that is about 10 px below the top.
  spectrum_points(third, 32000.0f, 1, 2049, 0, r, 90.0f, points);
  EXPECT_NEAR(points.back().y, r.top() + 300.0f * 3.0103f / 90.0f, 0.01f);
}

TEST(SpectrumDisplay, TheCursorPicksTheNearestBinUpToNyquist) {
  struct Case {
    float fraction, rate;
    std::size_t bin;
  };
  // The fractions 0 and 1 stand for 20 Hz and for the lower of 20 kHz and Nyquist. At 44.1 kHz,
  // 20000 / 10.77 = 1857.6 rounds to 1858, one bin beyond the end of the trace, so the cursor can
  // read a bin that is not drawn. At 8 kHz a bin is 1.95 Hz wide, and 20 Hz falls on 10.24, hence
  // bin 10.
  for (const Case c : {Case{1.0f, 44100.0f, 1858}, Case{1.0f, 40000.0f, 2048}, Case{1.0f, 32000.0f, 2048},
                       Case{0.0f, 48000.0f, 2}, Case{0.0f, 8000.0f, 10}}) {
    EXPECT_EQ(spectrum_cursor_bin(c.fraction, c.rate), c.bin) << c.fraction << " at " << c.rate;
  }
}

TEST(SpectrumDisplay, SilenceLiesOnTheBottomEdgeAndReadsMinusInfinity) {
  AnalysisView view(1);
  AnalysisSettings settings;
  DisplayRig rig(350.0f, [&](gui::Ui& ui) { spectrum_display(ui, view, settings, 44100.0f); });
  rig.frame();
  EXPECT_TRUE(rig.painted("Hover for Hz / dBFS."));
  EXPECT_TRUE(rig.painted("Live"));
  const auto traces = rig.harness->find_shapes(gui::PaintRecord::Kind::Path);
  // The count is asserted before the loops because they would pass without checking anything if no
  // path had been painted.
  ASSERT_EQ(traces.size(), 2u);
  for (const auto& t : traces)
    for (const gui::Vec2 p : t.points) EXPECT_FLOAT_EQ(p.y, rig.inner.bottom());

  // The pointer and the settings change between two frames. The draw callback holds `settings` by
  // reference, so the next `frame()` picks up both.
  rig.harness->move_to(rig.at(1.0f, 0.5f));
  settings.peak_hold = true;
  rig.frame();
  const std::string both = std::string("main ") + kMinusInf + " dBFS \xE2\x80\xA2 ref " + kMinusInf + " dBFS";
  EXPECT_TRUE(rig.painted(both));
  EXPECT_TRUE(rig.painted("(FFT bin 20004.3 Hz)")) << "bin 1858 at 44.1 kHz";
  EXPECT_TRUE(rig.painted("PEAK HOLD (Reset clears)"));
}

// ---------------------------------------------------------------- third-octave, kind 5

TEST(ThirdOctaveDisplay, BandsShareTheBinsByOverlap) {
  // Band edges lie a twentieth of a decade either side of the centre. Band 0 is centred on 19.95
  // Hz, which gives 10^1.25 = 17.78 and 10^1.35 = 22.39 Hz; band 17 is the 1000 Hz band.
  const ThirdOctaveBand band = third_octave_band(0);
  EXPECT_NEAR(band.lo, 17.78, 0.01);
  EXPECT_NEAR(band.hi, 22.39, 0.01);
  // The share is the overlap divided by the bin's own width: (22.39 - 17.58 - 0.20) / 11.72 =
  // 0.39. A bin without overlap still gets 1e-10 Hz over its width, so a share is small but not
  // zero.
  EXPECT_NEAR(bin_share(2, band.lo, band.hi, 48000.0), 0.39, 0.01) << "bin 2 covers 17.58..29.30 Hz";
  EXPECT_NEAR(bin_share(1, band.lo, band.hi, 48000.0), 1e-10 / (48000.0 / 4096.0), 1e-15) << "a floor share";
  EXPECT_DOUBLE_EQ(bin_share(0, 0.0, 48000.0, 48000.0), 1.0) << "bin 0 is half a bin wide";
  // Bands above Nyquist get floor shares only.
  const ThirdOctaveBand top = third_octave_band(30);
  const std::vector<float> ones = spectrum_of(1.0f);
  // Band 30 starts near 17.8 kHz, above the 16 kHz Nyquist. What remains is 2049 floor shares of
  // 1e-10 / 7.81, about 2.6e-8 before any calibration, which is well under the bound.
  EXPECT_LT(band_energy(ones, top.lo, top.hi, 32000.0), 1e-6);
}

TEST(ThirdOctaveDisplay, LabelsEveryThirdBandAndHoverPicksTheColumn) {
  AnalysisView view(5);
  AnalysisSettings settings;
  DisplayRig rig(360.0f, [&](gui::Ui& ui) { third_octave_display(ui, view, settings, 48000.0f); });
  rig.frame();
  for (const char* label : {"20", "40", "80", "160", "315", "630", "1.25k", "2.5k", "5k", "10k", "20k"})
    EXPECT_TRUE(rig.harness->text_record(label)) << label;
  // 25 Hz belongs to band 1, which carries no label because only bands 0, 3, 6 and so on up to 30
  // do.
  EXPECT_FALSE(rig.harness->text_record("25"));
  EXPECT_EQ(rig.harness->find_shapes(gui::PaintRecord::Kind::Rect, palette::kGreen).size(), 15u) << "odd bands";

  // Half a pixel into band 17's column lies in the 1 px gap before its bar.
  const float x = rig.inner.left() + 17.0f / 31.0f * rig.inner.width() + 0.5f;
  // The hover has to go by column and not by the painted bar, otherwise the readout would vanish
  // in the gaps between bars.
  rig.harness->move_to({x, rig.inner.center().y});
  rig.frame();
  EXPECT_TRUE(rig.harness->text_record(std::string("1000 Hz \xE2\x80\xA2 ") + kMinusInf + " dBFS energy"));
}

// ---------------------------------------------------------------- oscilloscope, kind 0

std::vector<WindowFrame> frames_of(const std::vector<float>& left) {
  // Only the main left sample is set. The remaining fields stay at zero, so a trigger test built
  // on this sees no tempo, no beat phase and no reference.
  std::vector<WindowFrame> out(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) out[i].left = left[i];
  return out;
}

TEST(ScopeDisplay, FreeModeShowsTheNewestWindow) {
  // The newest window starts at 4800 - 2400 = 2400. A capture shorter than the requested window is
  // shown whole, so `count` can be smaller than the length that was asked for.
  const std::vector<WindowFrame> window(4800);
  const ScopeSpan span = scope_span(window, 2400, 0, false, 48000.0f);
  EXPECT_EQ(span.start, 2400u);
  EXPECT_EQ(span.count, 2400u);
  const ScopeSpan short_capture = scope_span(std::vector<WindowFrame>(1000), 2400, 0, false, 48000.0f);
  EXPECT_EQ(short_capture.start, 0u);
  EXPECT_EQ(short_capture.count, 1000u);
}

TEST(ScopeDisplay, TheRisingZeroCrossingHoldsThePhase) {
  // 100 Hz at 48 kHz, half a sample off the crossing: main L rises through 0 at n = 480 k.
  for (const std::size_t offset : {0u, 37u, 123u, 250u, 479u}) {
    // Two periods of 480 samples are enough to hold one crossing with a whole window after it at
    // any phase. For an offset of 37 the crossing falls on sample 443, and 443 + 480 = 923 still
    // fits into 960. The half-sample shift keeps samples away from an exact zero, where rounding
    // could decide the sign.
    std::vector<float> x(960);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<float>(
          std::sin(2.0 * std::numbers::pi * 100.0 * (static_cast<double>(i + offset) + 0.5) / 48000.0));
    const ScopeSpan span = scope_span(frames_of(x), 480, 1, false, 48000.0f);
    EXPECT_EQ((span.start + offset) % 480, 0u) << offset;
    EXPECT_LE(span.start, 480u) << "a whole window fits after it";
  }
  // Silence and DC have no crossing: the newest window.
  for (const float v : {0.0f, 0.5f})
    EXPECT_EQ(scope_span(frames_of(std::vector<float>(960, v)), 480, 1, false, 48000.0f).start, 480u);
  // An exact 0.0 after a negative sample counts.
  std::vector<float> x(960, 0.3f);
  // The crossing is placed on the first sample that is not negative after a negative one, so the
  // start is 101 and not 100.
  x[100] = -0.2f;
  x[101] = 0.0f;
  EXPECT_EQ(scope_span(frames_of(x), 480, 1, false, 48000.0f).start, 101u);
}

TEST(ScopeDisplay, TheHostBeatTrigger) {
  // At 120 beats per minute a beat lasts half a second, or 24000 frames, and a phase of 0.25 means
  // that a quarter of it, 6000 frames, has passed.
  const BeatOffsets beat = beat_offsets(120.0f, 0.25f, 48000.0f);
  EXPECT_EQ(beat.per_beat, 24000u);
  EXPECT_EQ(beat.since_beat, 6000u);

  // 28800 frames, the last beat 6000 frames ago: a 4800-frame window starts on it.
  std::vector<WindowFrame> window(28800);
  // For this trigger the last two fields carry the beat phase and the tempo. The later cases
  // change only `window.back()`, which is enough because the position is worked out from the
  // newest frame.
  for (WindowFrame& f : window) f = {0, 0, 0, 0, 0.25f, 120.0f};
  EXPECT_EQ(scope_span(window, 4800, 2, true, 48000.0f).start, 22800u);
  // 10000 frames ago does not fit a whole window after it: one beat earlier.
  window.back().extra_a = 10000.0f / 24000.0f;
  // The beat lies at 28800 - 10000 = 18800. A 4800-frame window from there ends at 23600, inside
  // the capture, so this beat is used without stepping back.
  EXPECT_EQ(scope_span(window, 4800, 2, true, 48000.0f).start, 18800u - 0u) << "beat at 18800, window fits";
  window.back().extra_a = 0.9f;  // 21600 ago: fits as it is
  EXPECT_EQ(scope_span(window, 4800, 2, true, 48000.0f).start, 7200u);
  // The copied frame puts the beat 21600 frames back, far before the start of a 1000-frame
  // capture, and earlier beats are further away still. The caller gets a reason to show instead of
  // a start.
  EXPECT_EQ(scope_span(std::vector<WindowFrame>(1000, window.back()), 4800, 2, true, 48000.0f).wait,
            ScopeSpan::Wait::BeatOutsideHistory);
  // A stopped transport is reported even though this window holds a usable beat.
  EXPECT_EQ(scope_span(window, 4800, 2, false, 48000.0f).wait, ScopeSpan::Wait::NeedsTransport);

  // With the transport stopped only the requirement label shows.
  auto shared = AnalysisShared::create(0);
  AnalysisView view(0);
  // The window is the one that just yielded a valid start, so the missing plot can only come from
  // the transport state in `shared`, which this test leaves as created.
  view.window = window;
  AnalysisSettings settings;
  settings.option = 2;
  DisplayRig rig(330.0f, [&](gui::Ui& ui) { scope_display(ui, view, *shared, settings, 48000.0f); });
  rig.frame();
  EXPECT_TRUE(rig.painted("Host-beat trigger requires playing transport"));
  EXPECT_FALSE(rig.painted("Display "));
  EXPECT_TRUE(rig.harness->find_shapes(gui::PaintRecord::Kind::Path).empty()) << "no plot";
}

TEST(ScopeDisplay, ReadsTimeZoomAndCursors) {
  struct Case {
    float window_ms, zoom, a, b;
    const char* text;
  };
  // Each lane covers plus or minus 1 / zoom of full scale, so a zoom of 0.5 reads 2.000. Cursors
  // at 0.25 and 0.75 of a 20 ms window are 10 ms apart, or 100 Hz; equal cursors have no frequency
  // and show a dash. The literals are split after the hex escape because a following digit would
  // be read as part of it.
  const Case cases[] = {
      {50.0f, 1.0f, 0.25f, 0.75f,
       "Display 50.00 ms \xE2\x80\xA2 \xC2\xB1"
       "1.000 FS per lane"},
      {50.0f, 2.0f, 0.25f, 0.75f,
       "\xC2\xB1"
       "0.500 FS per lane"},
      {50.0f, 0.5f, 0.25f, 0.75f,
       "\xC2\xB1"
       "2.000 FS per lane"},
      {20.0f, 1.0f, 0.25f, 0.75f, "cursors \xCE\x94t 10.000 ms / 100.00 Hz"},
      {20.0f, 1.0f, 0.4f, 0.4f, "cursors \xCE\x94t 0.000 ms / \xE2\x80\x94 \xE2\x80\xA2"},
  };
  auto shared = AnalysisShared::create(0);
  for (const Case& c : cases) {
    AnalysisView view(0);
    // 4800 frames are 100 ms at 48 kHz, longer than both windows tested, so the display length
    // comes from the setting and not from a short capture.
    view.window.assign(4800, WindowFrame{});
    view.cursors[0] = c.a;
    view.cursors[1] = c.b;
    AnalysisSettings settings;
    settings.window_ms = c.window_ms;
    settings.zoom = c.zoom;
    DisplayRig rig(330.0f, [&](gui::Ui& ui) { scope_display(ui, view, *shared, settings, 48000.0f); });
    rig.frame();
    EXPECT_TRUE(rig.painted(c.text)) << c.text;
    EXPECT_TRUE(rig.painted("Route a stereo reference into the auxiliary input"));
  }
}

TEST(ScopeDisplay, ClicksPlaceAlternatingCursorsAndADragMovesTheNext) {
  auto shared = AnalysisShared::create(0);
  AnalysisView view(0);
  view.window.assign(4800, WindowFrame{});
  AnalysisSettings settings;
  std::vector<CursorRequest> requests;
  DisplayRig rig(330.0f, [&](gui::Ui& ui) {
    scope_display(ui, view, *shared, settings, 48000.0f);
    // The request is copied out and cleared after each drawn frame, as its consumer would do.
    // Without the clearing, one click would be counted again on later frames.
    if (view.cursor_request.requested) requests.push_back(view.cursor_request);
    view.cursor_request.requested = false;
  });
  rig.frame();
  for (const float fx : {0.2f, 0.6f, 0.4f}) rig.harness->click(rig.at(fx, 0.5f));
  ASSERT_EQ(requests.size(), 3u);
  // The cursors take turns regardless of which one is nearer. The third click at 0.4 therefore
  // moves cursor 0 from 0.2, and cursor 1 is left as the next to be placed.
  const std::uint64_t expected_cursor[3] = {0, 1, 0};
  const float expected_position[3] = {0.2f, 0.6f, 0.4f};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].cursor, expected_cursor[i]);
    EXPECT_NEAR(requests[i].position, expected_position[i], 1e-4f);
  }
  EXPECT_EQ(view.active_cursor, 1u);

  requests.clear();
  // Unlike a click, a drag sends a stream of requests for one cursor. It also moves the position
  // in the view itself, so the line follows the pointer before a request is answered.
  rig.harness->drag(rig.at(0.3f, 0.5f), rig.at(0.9f, 0.5f));
  ASSERT_FALSE(requests.empty());
  for (const CursorRequest& r : requests) EXPECT_EQ(r.cursor, 1u) << "the cursor the next click would place";
  EXPECT_NEAR(requests.back().position, 0.9f, 1e-4f);
  EXPECT_NEAR(view.cursors[1], 0.9f, 1e-4f);
  EXPECT_EQ(view.active_cursor, 1u) << "a drag does not hand over";
}

// ---------------------------------------------------------------- reference, kind 8

struct ReferenceRig {
  // The clock given to the view reads `now`, so tests set the time by hand. `now` is declared
  // before `view` and is therefore initialised when the view is built. `rig` is declared last and
  // destroyed first, since its callback uses the other members. Both callbacks capture `this`, so
  // the object must not move.
  ReferenceRig() : shared(AnalysisShared::create(8)), view(8, [this] { return now; }) {
    rig = std::make_unique<DisplayRig>(
        300.0f, [this](gui::Ui& ui) { reference_display(ui, view, *shared, settings, 48000.0f); });
  }
  // Main noise on the chosen side, the reference `delay` samples later and inverted.
  void fill(std::size_t n, std::size_t delay, bool left_silent = false) {
    // The fixed seed makes each call produce the same noise, and the unsigned arithmetic wraps by
    // definition. The upper 24 bits divided by 2^23, less 1, give values from -1 up to but not
    // including 1, which a float holds exactly.
    std::uint32_t seed = 99u;
    std::vector<float> x(n);
    for (float& v : x) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    view.window.assign(n, WindowFrame{});
    for (std::size_t i = 0; i < n; ++i) {
      // The first `delay` reference samples have no counterpart in `x` and are silent.
      const float ref = i >= delay ? -x[i - delay] : 0.0f;
      WindowFrame& f = view.window[i];
      if (left_silent) {
        f.right = x[i];
        f.aux_right = ref;
      } else {
        f.left = x[i];
        f.aux_left = ref;
      }
    }
    // This counter tells the display that the window is new. Refilled data without a higher count
    // would be treated as the frozen window and not be analysed.
    view.last_written = ++written;
  }
  std::shared_ptr<AnalysisShared> shared;
  AnalysisView::TimePoint now{};
  AnalysisView view;
  AnalysisSettings settings;
  std::uint64_t written = 0;
  std::unique_ptr<DisplayRig> rig;
};

TEST(ReferenceDisplay, ReadsADelayedInvertedReference) {
  ReferenceRig r;
  r.shared->aux_present.store(true);
  // 48 samples at 48 kHz are exactly 1 ms, so both readouts can be checked against round values.
  r.fill(9000, 48);
  r.rig->frame();
  ASSERT_TRUE(r.view.lag_result.valid & 1u);
  EXPECT_TRUE(r.rig->painted("   +48 samples"));
  EXPECT_TRUE(r.rig->painted("   +1.000 ms"));
  EXPECT_TRUE(r.rig->painted("Inverted"));
  EXPECT_TRUE(r.rig->painted("MAIN L"));

  // Frozen: the window does not change, so 100 ms later nothing is analysed again.
  r.view.window.assign(9000, WindowFrame{});
  r.now += std::chrono::milliseconds(150);
  r.rig->frame();
  EXPECT_TRUE(r.view.lag_result.valid & 1u) << "the silent copy was not analysed";
  // A new window is analysed (silence has no lag), the next one not before 100 ms have passed.
  r.view.last_written = ++r.written;
  r.rig->frame();
  EXPECT_FALSE(r.view.lag_result.valid & 1u) << "silence has no lag";
  r.fill(9000, 48);
  r.now += std::chrono::milliseconds(99);
  r.rig->frame();
  EXPECT_FALSE(r.view.lag_result.valid & 1u);
  r.now += std::chrono::milliseconds(1);
  r.rig->frame();
  EXPECT_TRUE(r.view.lag_result.valid & 1u);
}

TEST(ReferenceDisplay, TheAutoSourceTakesTheLouderSide) {
  ReferenceRig r;
  r.shared->aux_present.store(true);
  // The left side is silent in both main and reference, so the expected lag can be found only if
  // the right side was chosen.
  r.fill(9000, 20, true);
  r.rig->frame();
  EXPECT_EQ(r.view.selected_channel, 1u);
  EXPECT_TRUE(r.rig->painted("MAIN R"));
  EXPECT_TRUE(r.rig->painted("   +20 samples"));
}

TEST(ReferenceDisplay, WithoutAReferenceTheReadoutIsDashesAndTheCursorReadsTheLastFrame) {
  ReferenceRig r;
  // The window does contain a delayed reference, but `aux_present` is not set. The readout must
  // follow the flag and not the samples.
  r.fill(9000, 48);
  r.rig->frame();
  // The right edge is the last frame, index 8999 of 9000, and 8999 / 48 = 187.479 ms.
  r.rig->harness->move_to(r.rig->at(1.0f, 0.5f));
  r.rig->frame();
  EXPECT_FALSE(r.view.lag_result.valid & 1u);
  EXPECT_TRUE(r.rig->harness->text_record(std::string(kDash) + " samples"));
  EXPECT_TRUE(r.rig->harness->text_record(std::string(kDash) + " ms"));
  EXPECT_EQ(r.rig->harness->find_text(kDash).size(), 4u) << "lag, time, polarity, reliability";
  EXPECT_FALSE(r.rig->harness->find_shapes(gui::PaintRecord::Kind::Path, palette::kMain).empty()) << "main trace";
  EXPECT_TRUE(r.rig->painted("Cursor   8999 samples /   187.479 ms"));

  // 20 px below the data rectangle is still within the plot's 28 px bottom margin, so this checks
  // that the cursor readout is tied to the data area and not to the whole plot.
  r.rig->harness->move_to({r.rig->inner.left(), r.rig->inner.bottom() + 20.0f});
  r.rig->frame();
  EXPECT_TRUE(r.rig->painted("Cursor      \xE2\x80\x94 samples /         \xE2\x80\x94 ms"));
}

// ---------------------------------------------------------------- tonal balance, kind 6

TEST(TonalBalanceDisplay, SilenceReadsDashes) {
  AnalysisView view(6);
  AnalysisSettings settings;
  DisplayRig rig(300.0f, [&](gui::Ui& ui) { tonal_balance_display(ui, view, settings, 48000.0f); });
  rig.frame();
  for (const char* band : {"LOW", "MID", "HIGH"})
    EXPECT_TRUE(rig.harness->text_record(std::string(band) + " " + kDash)) << band;
  EXPECT_TRUE(rig.harness->text_record(std::string("Centroid ") + kDash + " \xE2\x80\xA2 tilt " + kDash));
}

TEST(TonalBalanceDisplay, ASineAtOneKilohertzIsAllMid) {
  auto shared = AnalysisShared::create(6);
  AnalysisEngine engine(48000.0f, 6, shared);
  AnalysisSettings settings;
  // Without smoothing the published spectrum does not have to settle, so a short run of frames is
  // enough to judge the energy split.
  settings.smoothing_ms = 0.0f;
  engine.configure(settings);
  for (int i = 0; i < 8192; ++i) {
    const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
    engine.push_frame(x, x, {});
  }
  std::vector<float> spectrum(AnalysisShared::kSpectrumBins * AnalysisShared::kSpectrumColumns);
  std::uint64_t sequence = 0;
  ASSERT_TRUE(shared->read_spectrum(spectrum, sequence));
  const TonalBalance t = tonal_balance(spectrum, 48000.0f, 250.0f, 4000.0f);
  EXPECT_GT(t.energy[1] / t.total, 0.999);
  // The tolerance is a little more than one bin of 11.72 Hz. 1000 Hz falls between bins 85 and 86,
  // so an exact match cannot be expected.
  EXPECT_NEAR(t.centroid_hz, 1000.0, 15.0);

  // One bin of little power: too few tilt bands hold energy, the centroid still shows.
  std::vector<float> one(spectrum.size(), 0.0f);
  // Bin 100 lies at 100 * 11.71875 = 1171.875 Hz, which is the centroid when no other bin holds
  // power. A slope needs several bands with energy, so the tilt is NaN here and is painted as a
  // dash.
  one[100 * 4] = one[100 * 4 + 1] = 1e-3f;
  const TonalBalance single = tonal_balance(one, 48000.0f, 250.0f, 4000.0f);
  EXPECT_TRUE(std::isnan(single.tilt_db_per_octave));
  AnalysisView view(6);
  view.display_spectrum = one;
  DisplayRig rig(300.0f, [&](gui::Ui& ui) { tonal_balance_display(ui, view, settings, 48000.0f); });
  rig.frame();
  EXPECT_TRUE(rig.harness->text_record(std::string("Centroid 1171.9 Hz \xE2\x80\xA2 tilt ") + kDash));
}

TEST(TonalBalanceDisplay, TheSplitsAreClamped) {
  struct Case {
    float low, high;
    double l, h;
  };
  const std::vector<float> silence = spectrum_of(0.0f);
  // The low split is limited to 23520 Hz, 0.98 of Nyquist, and the high split to the range from
  // the low split to Nyquist. A high split below the low one is raised to it, which leaves the top
  // band's lower neighbour empty but keeps the edges in order. NaN ends on a limit as well: a low
  // split becomes 23520, a high split takes the low one.
  for (const Case c : {Case{250.0f, 4000.0f, 250.0, 4000.0}, Case{30000.0f, 40000.0f, 23520.0, 24000.0},
                       Case{30000.0f, 100.0f, 23520.0, 23520.0}, Case{1000.0f, 500.0f, 1000.0, 1000.0},
                       Case{NAN, NAN, 23520.0, 23520.0}, Case{250.0f, NAN, 250.0, 250.0}}) {
    const TonalBalance t = tonal_balance(silence, 48000.0f, c.low, c.high);
    EXPECT_DOUBLE_EQ(t.edges[1], c.l) << c.low << " " << c.high;
    EXPECT_DOUBLE_EQ(t.edges[2], c.h) << c.low << " " << c.high;
  }
}

// ---------------------------------------------------------------- waterfall, kind 3

TEST(WaterfallDisplay, SpansAndTheirLabels) {
  struct Case {
    float seconds;
    std::uint64_t written, available, frames, rows;
    const char* label;
  };
  // The numbers follow from 48000 / 1024 = 46.875 band frames per second. Five seconds are 234
  // frames; sixty would be 2813, but 2048 is the most that can be shown, drawn in 360 rows. The
  // label gives the time really covered, 2048 / 46.875 = 43.7 s, not the setting.
  for (const Case c : {Case{5.0f, 1000, 234, 234, 234,
                            "\xE2\x88\x92"
                            "5.0s"},
                       Case{60.0f, 5000, 2813, 2048, 360,
                            "\xE2\x88\x92"
                            "43.7s"},
                       Case{5.0f, 100, 100, 100, 100,
                            "\xE2\x88\x92"
                            "2.1s"}}) {
    const WaterfallSpan span = waterfall_span(c.seconds, 48000.0f, c.written);
    EXPECT_EQ(span.available, c.available);
    EXPECT_EQ(span.frames, c.frames);
    EXPECT_EQ(span.rows, c.rows);

    auto shared = AnalysisShared::create(3);
    // Setting only the counter is enough to make frames available; their levels stay as created,
    // since cells are painted for silence too.
    shared->bands_written.store(c.written);
    AnalysisView view(3);
    AnalysisSettings settings;
    settings.time_seconds = c.seconds;
    DisplayRig rig(370.0f, [&](gui::Ui& ui) { waterfall_display(ui, view, *shared, settings, 48000.0f); });
    rig.frame();
    EXPECT_TRUE(rig.harness->text_record(c.label)) << c.label;
    const auto meshes = rig.harness->find_shapes(gui::PaintRecord::Kind::Mesh);
    ASSERT_EQ(meshes.size(), 1u) << "every cell in one mesh";
    // Each row has 96 bands and each cell brings its own four vertices, with none shared between
    // neighbours.
    EXPECT_EQ(meshes[0].vertex_count, c.rows * 96 * 4);
  }
}

TEST(WaterfallDisplay, TheIntensityLabelAndAResetHistory) {
  auto shared = AnalysisShared::create(3);
  AnalysisView view(3);
  AnalysisSettings settings;
  settings.intensity_db = 10.0f;
  DisplayRig rig(370.0f, [&](gui::Ui& ui) { waterfall_display(ui, view, *shared, settings, 48000.0f); });
  rig.harness->move_to(rig.at(0.5f, 0.5f));
  rig.frame();
  // A positive offset brightens the picture by lowering the level at which it turns dark, here
  // from -90 to -100 dBFS.
  EXPECT_TRUE(rig.painted("Dark \xE2\x89\xA4-100 dBFS \xE2\x80\xA2"));
  EXPECT_TRUE(rig.painted("intensity offset +10.0 dB"));
  EXPECT_TRUE(rig.harness->find_shapes(gui::PaintRecord::Kind::Mesh).empty()) << "no cells";
  EXPECT_TRUE(
      rig.harness->text_record("\xE2\x88\x92"
                               "0.0s"));
  EXPECT_FALSE(rig.painted(" s ago")) << "no hover";

  shared->bands_written.store(10);
  // The history is stored frame by frame with 96 bands each, so after ten written frames the
  // newest one is at index 9.
  shared->band_history[9 * 96 + 50].store(0.5f);  // the newest frame, band 50
  // 50.5 / 96 is the middle of band 50's column, and the newest frame is the bottom row. Ten rows
  // share 326 px, so 1 px above the edge is well inside it. The value is a power: 0.5 reads -3.01
  // dBFS, without the +10 dB offset that shifts only the colours.
  rig.harness->move_to({rig.inner.left() + 50.5f / 96.0f * rig.inner.width(), rig.inner.bottom() - 1.0f});
  rig.frame();
  EXPECT_TRUE(
      rig.painted("0.00\xE2\x80\x93"
                  "0.02 s ago \xC2\xB7 -3.01 dBFS energy (unshifted)"));
}

TEST(WaterfallDisplay, CellColoursRunFromDarkThroughTheAccentToAmber) {
  const gui::Color32 accent = gui::Color32::from_rgb(64, 128, 192);
  struct Case {
    float level_db;
    gui::Color32 colour;
  };
  // With no offset and a 90 dB range, t = (level + 90) / 90, so -18 dB gives 72 / 90 = 0.8. Levels
  // outside the range are clamped at both ends, and NaN falls to the dark end rather than
  // producing an undefined colour.
  for (const Case c :
       {Case{-90.0f, gui::Color32::from_rgb(10, 15, 24)},  // t = 0
        Case{-INFINITY, gui::Color32::from_rgb(10, 15, 24)}, Case{NAN, gui::Color32::from_rgb(10, 15, 24)},
        Case{-18.0f, gui::Color32::from_rgb(58, 116, 174)},  // t = 0.8: still the accent
        Case{0.0f, gui::Color32::from_rgb(242, 199, 111)},   // t = 1: amber
        Case{20.0f, gui::Color32::from_rgb(242, 199, 111)}}) {
    EXPECT_EQ(waterfall_colour(c.level_db, 0.0f, 90.0f, accent), c.colour) << c.level_db;
  }
}

// ---------------------------------------------------------------- crest, flux, clips: kinds 4, 9, 11

TEST(StatisticsDisplays, CrestReadsLevelsAndTheirRatio) {
  struct Case {
    float peak, rms;
    const char* crest;
  };
  // The ratio is taken as amplitudes: 20 log10(1 / 0.7071) = 3.01 dB. An RMS of zero, or one as
  // small as 1e-10, gives a dash instead of a huge or infinite crest.
  for (const Case c : {Case{1.0f, 0.70710677f, "3.01 dB"}, Case{0.5f, 0.5f, "0.00 dB"}, Case{1.0f, 0.0f, kDash},
                       Case{1.0f, 1e-10f, kDash}, Case{NAN, NAN, kDash}})
    EXPECT_EQ(crest_text(c.peak, c.rms), c.crest) << c.peak << " / " << c.rms;

  auto shared = AnalysisShared::create(4);
  // The engine is used only for what its construction leaves in `shared`; no audio is pushed
  // through it. NaN levels must read as minus infinity, and their ratio as a dash, in both rows.
  AnalysisEngine engine(48000.0f, 4, shared);  // made and reset: the summary holds NaN
  AnalysisSettings settings;
  DisplayRig rig(275.0f, [&](gui::Ui& ui) { crest_display(ui, *shared, settings, 48000.0f); });
  rig.frame();
  EXPECT_EQ(rig.harness->find_text(std::string("Peak ") + kMinusInf + " dBFS").size(), 2u);
  EXPECT_EQ(rig.harness->find_text(std::string("RMS ") + kMinusInf + " dBFS").size(), 2u);
  EXPECT_EQ(rig.harness->find_text(std::string("Crest ") + kDash).size(), 2u);

  // The first two fields are the peaks and the next two the RMS values, one of each per row.
  shared->summary.store(LevelSummary{1.0f, 1.0f, 0.70710677f, 0.70710677f, 0, 0, 0, 0});
  rig.frame();
  EXPECT_TRUE(rig.harness->text_record("Peak 0.00 dBFS"));
  EXPECT_TRUE(rig.harness->text_record("RMS -3.01 dBFS"));
  EXPECT_TRUE(rig.harness->text_record("Crest 3.01 dB"));
  EXPECT_TRUE(rig.painted("Non-overlapping 100.0 ms measurement windows"));
}

TEST(StatisticsDisplays, FluxReadout) {
  auto shared = AnalysisShared::create(9);
  AnalysisView view(9);
  AnalysisSettings settings;
  settings.threshold = 0.3f;
  DisplayRig rig(340.0f, [&](gui::Ui& ui) { flux_display(ui, view, *shared, settings, 48000.0f); });
  // The seventh field of the summary is the flux value; the fifth and sixth are the correlation
  // and the balance used by the stereo field.
  shared->summary.store(LevelSummary{0, 0, 0, 0, 0, 0, 0.25f, 0});
  shared->onsets.store(12);
  rig.frame();
  EXPECT_TRUE(rig.harness->text_record(" 0.250"));
  EXPECT_TRUE(rig.harness->text_record("       12"));
  EXPECT_TRUE(rig.harness->text_record(" 0.300"));
  EXPECT_TRUE(rig.harness->text_record("  100.0 ms"));
  EXPECT_EQ(view.threshold_edit.tag, core::LineEdit::kNoInteraction);
  // A flux that is not finite is shown as a dash rather than as a number.
  shared->summary.store(LevelSummary{0, 0, 0, 0, 0, 0, INFINITY, 0});
  rig.frame();
  EXPECT_TRUE(rig.harness->text_record(kDash));
}

// Drags the gold threshold line of a history plot far in `dy` and returns the edits.
std::vector<core::LineEdit> drag_threshold(DisplayRig& rig, AnalysisView& view, float dy) {
  std::vector<core::LineEdit> edits;
  const auto line = rig.harness->find_shapes(gui::PaintRecord::Kind::Line, palette::kGold);
  EXPECT_FALSE(line.empty());
  // A fatal assertion cannot be used in a function that returns a value, so a missing line is
  // recorded as a failure and an empty list goes back to the caller, which asserts on it.
  if (line.empty()) return edits;
  const gui::Vec2 on = (line[0].points[0] + line[0].points[1]) * 0.5f;
  const gui::Vec2 to = on + gui::Vec2{0.0f, dy};
  rig.harness->press(on);
  rig.frame();
  for (int i = 1; i <= 4; ++i) {
    // The edit is stored before each move, so the first entry is the one made by the press. The
    // four moves and the release follow, which gives six entries with the release last.
    edits.push_back(view.threshold_edit);
    rig.harness->move_to(on + (to - on) * (static_cast<float>(i) / 4.0f));
    rig.frame();
  }
  edits.push_back(view.threshold_edit);
  rig.harness->release(to);
  rig.frame();
  edits.push_back(view.threshold_edit);
  return edits;
}

TEST(StatisticsDisplays, ThresholdDragsStopAtTheirLimits) {
  struct Case {
    AnalysisKind kind;
    float threshold, dy, limit;
  };
  // The 2000 px drag leaves the plot in either direction, and y grows downwards, so a negative
  // `dy` raises the threshold. Flux stops at 0.01 at the bottom, clip detection at 0 dBFS at the
  // top and -24 dBFS at the bottom.
  for (const Case c :
       {Case{9, 0.3f, 2000.0f, 0.01f}, Case{11, -6.0f, -2000.0f, 0.0f}, Case{11, -6.0f, 2000.0f, -24.0f}}) {
    auto shared = AnalysisShared::create(c.kind);
    AnalysisView view(c.kind);
    AnalysisSettings settings;
    settings.threshold = c.threshold;
    DisplayRig rig(c.kind == 9 ? 340.0f : 300.0f, [&](gui::Ui& ui) {
      if (c.kind == 9) {
        flux_display(ui, view, *shared, settings, 48000.0f);
      } else {
        clip_events_display(ui, view, *shared, settings, 48000.0f);
      }
    });
    rig.frame();
    EXPECT_EQ(view.threshold_edit.tag, core::LineEdit::kNoInteraction) << "no interaction";
    const std::vector<core::LineEdit> edits = drag_threshold(rig, view, c.dy);
    ASSERT_FALSE(edits.empty());
    EXPECT_TRUE(edits.front().began) << int{c.kind};
    EXPECT_TRUE(edits.back().ended);
    // The edit that ends the drag still carries the limited value, so a receiver can store the
    // result from that one alone.
    EXPECT_TRUE(edits.back().has_value());
    EXPECT_FLOAT_EQ(edits.back().value, c.limit) << int{c.kind};
  }
}

TEST(StatisticsDisplays, ClipEventsCountPerChannel) {
  auto shared = AnalysisShared::create(11);
  AnalysisView view(11);
  AnalysisSettings settings;
  // Each counter is set on one side only, so a display that mixed up or summed the channels would
  // paint other texts. The untouched right peak is zero and reads minus infinity.
  shared->clip_samples_left.store(7);
  shared->clip_events_right.store(3);
  shared->max_abs_left.store(1.0f);
  DisplayRig rig(300.0f, [&](gui::Ui& ui) { clip_events_display(ui, view, *shared, settings, 48000.0f); });
  rig.frame();
  EXPECT_TRUE(rig.harness->text_record("7 samples \xE2\x89\xA5 threshold"));
  EXPECT_TRUE(rig.harness->text_record("3 contiguous events"));
  EXPECT_TRUE(rig.harness->text_record("Sample peak hold 0.00 dBFS"));
  EXPECT_TRUE(rig.harness->text_record(std::string("Sample peak hold ") + kMinusInf + " dBFS"));
}

// ---------------------------------------------------------------- envelope, kind 12

struct EnvelopeRig {
  EnvelopeRig() : view(12) {
    // 4800 frames at 48 kHz give the 100.00 ms that the header text shows.
    view.window.assign(4800, WindowFrame{0.3f, -0.3f, 0, 0, 0.3f, 0.3f});
    rig = std::make_unique<DisplayRig>(350.0f, [this](gui::Ui& ui) {
      envelope_display(ui, view, settings, 48000.0f);
      // One entry is kept per drawn frame and the view is reset afterwards, so an entry without
      // interaction really means that this frame reported none.
      edits.push_back(view.threshold_edit);
      view.threshold_edit = {};
    });
  }
  std::vector<gui::PaintRecord> guides() const {
    std::vector<gui::PaintRecord> out;
    // Colour alone does not single out the guides, so the stroke width is compared too. A change
    // of that width in the display would empty this list.
    for (const auto& l : rig->harness->find_shapes(gui::PaintRecord::Kind::Line, palette::kGold))
      if (l.stroke.width == 0.8f) out.push_back(l);
    return out;
  }
  AnalysisView view;
  AnalysisSettings settings;
  std::vector<core::LineEdit> edits;
  std::unique_ptr<DisplayRig> rig;
};

TEST(EnvelopeDisplay, GuidesSitAtTheThresholdInsideTheLane) {
  EnvelopeRig e;
  e.settings.threshold = 0.0f;
  e.rig->frame();
  // The plot holds two lanes, left above right, and full scale reaches 0.45 of a lane from its
  // centre at zoom 1. At 0 dBFS each lane therefore has one guide at +0.45 and one at -0.45.
  const float lane = e.rig->inner.height() / 2.0f;
  const auto guides = e.guides();
  ASSERT_EQ(guides.size(), 4u);
  const float centres[4] = {e.rig->inner.top() + lane / 2.0f, e.rig->inner.top() + lane / 2.0f,
                            e.rig->inner.top() + 1.5f * lane, e.rig->inner.top() + 1.5f * lane};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(std::fabs(guides[i].points[0].y - centres[i]), 0.45f * lane, 1e-3f);
  EXPECT_TRUE(e.rig->painted("peak follower"));

  // -3 dBFS is an amplitude of 0.708, and 0.708 * 4 * 0.45 = 1.27. A guide may be at most half a
  // lane from the centre, so none is drawn instead of one appearing in the other lane.
  e.settings.zoom = 4.0f;
  e.settings.threshold = -3.0f;
  e.settings.mode = 1;
  e.rig->frame();
  EXPECT_TRUE(e.guides().empty()) << "1.27 lane heights out";
  EXPECT_TRUE(
      e.rig->painted("100.00 ms \xE2\x80\xA2 RMS (one-pole power) follower \xE2\x80\xA2 analysis threshold -3.0 dBFS"));
}

TEST(EnvelopeDisplay, ADragReportsBeganValuesAndEnded) {
  EnvelopeRig e;
  e.settings.threshold = -6.0f;
  e.rig->frame();
  const auto guides = e.guides();
  ASSERT_EQ(guides.size(), 4u);
  e.edits.clear();
  // The left lane's upper guide (its lower one comes first), dragged away from the centre.
  const gui::Vec2 on = (guides[1].points[0] + guides[1].points[1]) * 0.5f;
  // At -6 dBFS the guide is about 34 px from the centre of its 153 px lane. 20 px more bring it to
  // roughly -2 dBFS, still below full scale, so the drag is not cut short by a limit.
  e.rig->harness->drag(on, on + gui::Vec2{0.0f, -20.0f});
  e.rig->frame();
  std::vector<core::LineEdit> touched;
  for (const core::LineEdit& edit : e.edits)
    if (edit.tag != core::LineEdit::kNoInteraction) touched.push_back(edit);
  ASSERT_GE(touched.size(), 3u);
  EXPECT_TRUE(touched.front().began);
  EXPECT_TRUE(touched[1].has_value());
  EXPECT_GT(touched[1].value, -6.0f) << "further from the centre: louder";
  EXPECT_TRUE(touched.back().ended);
  EXPECT_EQ(e.edits.back().tag, core::LineEdit::kNoInteraction) << "a frame without interaction";
}

// ---------------------------------------------------------------- stereo field, kind 2

TEST(StereoFieldDisplay, FieldAndLissajousGeometry) {
  const gui::Vec2 c{500, 300};
  std::vector<gui::Vec2> points;
  // Both channels follow one sine and differ only in gain and sign, so each picture collapses to a
  // straight line whose direction can be checked point by point.
  auto frames_lr = [](float l, float r) {
    std::vector<WindowFrame> f(200);
    for (std::size_t i = 0; i < f.size(); ++i) {
      const float s = std::sin(static_cast<float>(i) * 0.1f);
      f[i].left = l * s;
      f[i].right = r * s;
    }
    return f;
  };
  // Mode 0 draws the field, turned so that equal channels point up, and mode 1 the plain left
  // against right plot. Screen y grows downwards, which is why a rising diagonal has x and y
  // offsets of opposite sign.
  field_points(frames_lr(0.5f, 0.5f), 1.0f, 0, c, 100.0f, points);
  for (const gui::Vec2 p : points) EXPECT_NEAR(p.x, c.x, 1e-4f) << "mono is vertical";
  field_points(frames_lr(0.5f, 0.5f), 1.0f, 1, c, 100.0f, points);
  for (const gui::Vec2 p : points) EXPECT_NEAR(p.x - c.x, -(p.y - c.y), 1e-4f) << "the rising diagonal";
  field_points(frames_lr(0.5f, 0.0f), 1.0f, 0, c, 100.0f, points);
  for (const gui::Vec2 p : points) EXPECT_NEAR(p.x - c.x, p.y - c.y, 1e-4f) << "left alone: the falling diagonal";
  field_points(frames_lr(0.5f, -0.5f), 1.0f, 0, c, 100.0f, points);
  for (const gui::Vec2 p : points) EXPECT_NEAR(p.y, c.y, 1e-4f) << "anti-phase is horizontal";

  field_points(std::vector<WindowFrame>(12000), 1.0f, 0, c, 100.0f, points);
  EXPECT_EQ(points.size(), 6000u);
  // This reuses the vector that held 6000 points, so a size of 4999 also shows that the contents
  // are replaced and not appended.
  field_points(std::vector<WindowFrame>(4999), 1.0f, 0, c, 100.0f, points);
  EXPECT_EQ(points.size(), 4999u);
}

TEST(StereoFieldDisplay, CorrelationAndBalanceReadouts) {
  auto shared = AnalysisShared::create(2);
  AnalysisView view(2);
  AnalysisSettings settings;
  DisplayRig rig(320.0f, [&](gui::Ui& ui) { stereo_field_display(ui, view, *shared, settings, 48000.0f); });
  // The balance is (R - L) / (R + L), so -0.25 means more energy on the left. Correlation and
  // balance are missing independently: a NaN in one leaves the other readable.
  shared->summary.store(LevelSummary{0, 0, 0, 0, NAN, -0.25f, 0, 0});
  rig.frame();
  EXPECT_TRUE(rig.harness->text_record(std::string("Correlation ") + kDash));
  EXPECT_TRUE(rig.harness->text_record("Energy balance -25.0%  (R\xE2\x88\x92L)/(R+L)"));
  EXPECT_TRUE(rig.harness->text_record("MONO +1"));
  shared->summary.store(LevelSummary{0, 0, 0, 0, 0.5f, NAN, 0, 0});
  settings.mode = 1;
  rig.frame();
  EXPECT_TRUE(rig.harness->text_record("Correlation +0.500"));
  EXPECT_FALSE(rig.harness->text_record("MONO +1"));
  EXPECT_TRUE(rig.painted("L/R Lissajous"));
}

// ---------------------------------------------------------------- histogram, kind 10

std::vector<WindowFrame> left_samples(std::initializer_list<float> values) {
  std::vector<WindowFrame> out;
  for (const float v : values) out.push_back(WindowFrame{v, 0, 0, 0, 0, 0});
  return out;
}

TEST(HistogramDisplay, BinsAndTheirIntervals) {
  // The bin count follows the number of samples but stays between 2 and 512, so an empty or tiny
  // window still gives a histogram that can be drawn.
  for (const std::uint64_t count : {0u, 1u, 2u}) EXPECT_EQ(histogram_bins(count), 2u);
  EXPECT_EQ(histogram_bins(3), 3u);
  EXPECT_EQ(histogram_bins(100000), 512u);

  AmplitudeHistogram h;
  // Bins span -1 to +1 and include their lower edge, so with two bins the sample at 0.0 goes into
  // the upper one.
  count_amplitudes(left_samples({-0.5f, 0.0f, 0.5f}), false, 2, h);
  EXPECT_EQ(h.counts[0], 1u);
  EXPECT_EQ(h.counts[1], 2u);
  // Searching backwards from position 0 tests for a prefix. The first and last bins are open-ended
  // and can carry a note after the percentage.
  EXPECT_EQ(histogram_bin_text(h, 0).rfind("< 0.0000 FS: 1 samples (33.33%)", 0), 0u);
  EXPECT_EQ(histogram_bin_text(h, 1).rfind("\xE2\x89\xA5 0.0000 FS: 2 samples", 0), 0u);

  // 128 bins are 2 / 128 = 0.0156 wide, and 0.0 opens bin 64. Samples outside the range go into
  // the end bins. The same `h` is used again and its lowest bin holds 2, not 3, so the earlier
  // counts were cleared.
  count_amplitudes(left_samples({0.0f, 1.0f, -1.0f, 1.5f, -3.0f}), false, 128, h);
  EXPECT_EQ(h.counts[64], 1u);
  EXPECT_EQ(histogram_bin_text(h, 64), "[0.0000, 0.0156) FS: 1 samples (20.00%)");
  EXPECT_EQ(h.counts[127], 2u) << "+1.0 and 1.5";
  EXPECT_EQ(h.counts[0], 2u) << "-1.0 and -3.0";
  EXPECT_EQ(h.overloads, 2u) << "only |x| > 1";
  EXPECT_FLOAT_EQ(h.peak, 3.0f);
}

TEST(HistogramDisplay, TheLogarithmicAxis) {
  AmplitudeHistogram h;
  h.largest = 1000;
  // The steps are spaced evenly in log(1 + count), which keeps zero on the axis. With 1001 as the
  // top, three quarters give 1001^0.75 - 1 = 177, half gives 31 and one quarter gives 5.
  const std::array<std::string, 5> log_axis = histogram_axis_labels(h, true);
  EXPECT_EQ(log_axis, (std::array<std::string, 5>{"1000", "177", "31", "5", "0"}));
  const std::array<std::string, 5> linear = histogram_axis_labels(h, false);
  EXPECT_EQ(linear, (std::array<std::string, 5>{"1000", "750", "500", "250", "0"}));
}

TEST(HistogramDisplay, ANanSampleAndAnEmptyWindow) {
  AmplitudeHistogram h;
  // The NaN sample still counts, so the bins add up to the number of samples. The peak search
  // passes over it, but the sum of squares does not, so the RMS is lost for the whole window.
  count_amplitudes(left_samples({0.5f, NAN, -0.25f}), false, 8, h);
  EXPECT_EQ(h.counts[0], 1u) << "NaN counts into bin 0";
  EXPECT_FLOAT_EQ(h.peak, 0.5f);
  EXPECT_TRUE(std::isnan(h.rms));

  AnalysisView view(10);
  view.window = left_samples({0.5f, NAN, -0.25f});
  AnalysisSettings settings;
  settings.bin_count = 8;
  DisplayRig rig(340.0f, [&](gui::Ui& ui) { histogram_display(ui, view, settings, 48000.0f); });
  rig.frame();
  // Three samples last 3 / 48 = 0.0625 ms, and a peak of 0.5 reads -6.02 dBFS. The NaN RMS is
  // shown as minus infinity, and the NaN sample is not counted as beyond full scale.
  EXPECT_TRUE(rig.painted(std::string("3 actual samples \xE2\x80\xA2 0.06 ms \xE2\x80\xA2 RMS ") + kMinusInf +
                          " dBFS \xE2\x80\xA2 peak -6.02 dBFS \xE2\x80\xA2 0 beyond"));
  std::vector<float> rms_x;
  for (const auto& l : rig.harness->find_shapes(gui::PaintRecord::Kind::Line, palette::kGreen))
    rms_x.push_back(l.points[0].x);
  ASSERT_EQ(rms_x.size(), 2u);
  EXPECT_FLOAT_EQ(rms_x[0], rig.inner.left()) << "NaN RMS markers at -1 FS";
  EXPECT_FLOAT_EQ(rms_x[1], rig.inner.right()) << "and +1 FS";

  // An empty window must not divide by its sample count. It reads like silence, with a zero at
  // each of the five axis steps.
  view.window.clear();
  rig.frame();
  EXPECT_EQ(rig.harness->find_text("0").size() >= 5u, true);
  for (const char* t : {"1", "2"}) EXPECT_FALSE(rig.harness->text_record(t)) << "every axis step reads 0";
  EXPECT_TRUE(rig.painted(std::string("0 actual samples \xE2\x80\xA2 0.00 ms \xE2\x80\xA2 RMS ") + kMinusInf +
                          " dBFS \xE2\x80\xA2 peak " + kMinusInf + " dBFS"));

  // The right channel, and the hover text of the bin under the pointer.
  view.window = {WindowFrame{0.0f, 0.9f, 0, 0, 0, 0}};
  // With the left sample at 0.0 and the right one at 0.9, only the right channel can fill the last
  // bin. Eight bins are 0.25 wide, so that bin starts at 0.75, and 0.99 of the width lies over it.
  settings.option = 1;
  rig.harness->move_to(rig.at(0.99f, 0.5f));
  rig.frame();
  EXPECT_TRUE(rig.painted("\xE2\x89\xA5 0.7500 FS: 1 samples (100.00%) \xC2\xB7 includes positive overloads"));
}

}  // namespace
}  // namespace brimholt::analysis

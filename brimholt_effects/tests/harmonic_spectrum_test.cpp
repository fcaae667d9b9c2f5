// The harmonic spectrum capture and view: the rings and their position, the Goertzel levels
// (full scale on a probe reads 0 dBFS, silence and non-numbers the floor), the axis' top and
// the caption at common rates, and the drawn legend, plot and curves.
#include "brimholt_effects/src/lib/harmonic_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <string>

#include "brimholt_effects/tests/effects_test_support.h"

namespace brimholt::effects {
namespace {

constexpr std::size_t kN = HarmonicSpectrumCapture::kLength;

void fill_sine(HarmonicSpectrumCapture& c, double hz, double rate, double phase, float generated_gain = 0.0f) {
  for (std::size_t n = 0; n < kN; ++n) {
    const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate + phase));
    c.push(x, generated_gain * x);
  }
}

TEST(HarmonicSpectrumCapture, PushWritesBothRingsAndWrapsClearEmptiesThem) {
  HarmonicSpectrumCapture c;
  EXPECT_EQ(c.position(), 0u);
  for (std::size_t i = 0; i < kN + 5; ++i) c.push(static_cast<float>(i), -static_cast<float>(i));
  EXPECT_EQ(c.position(), 5u);
  EXPECT_EQ(c.input(4), static_cast<float>(kN + 4));
  EXPECT_EQ(c.generated(4), -static_cast<float>(kN + 4));
  EXPECT_EQ(c.input(5), 5.0f) << "the oldest sample sits at the position";
  c.clear();
  EXPECT_EQ(c.position(), 0u);
  for (std::size_t i = 0; i < kN; ++i) {
    ASSERT_EQ(c.input(i), 0.0f);
    ASSERT_EQ(c.generated(i), 0.0f);
  }
}

TEST(HarmonicSpectrumLevels, AFullScaleSineOnAProbeReadsZeroDbfs) {
  struct Case {
    float rate;
    std::size_t probe;
  };
  // The 20 Hz probe at 48 kHz fits less than one period into the block: the worst case.
  const Case cases[] = {{48000.0f, 0}, {48000.0f, 30}, {48000.0f, 70}, {48000.0f, 95},
                        {44100.0f, 0}, {44100.0f, 50}, {96000.0f, 95}, {22050.0f, 95}};
  auto workspace = std::make_unique<HarmonicSpectrumWorkspace>();
  for (const Case& c : cases) {
    for (double phase : {0.0, 0.7, 1.6, 2.9}) {
      SCOPED_TRACE(::testing::Message() << c.rate << " Hz, probe " << c.probe << ", phase " << phase);
      HarmonicSpectrumCapture capture;
      for (int shift = 0; shift < 3; ++shift) capture.push(0.0f, 0.0f);  // a position away from 0
      fill_sine(capture, harmonic_spectrum_probe_hz(c.probe, c.rate), c.rate, phase, 0.25f);
      harmonic_spectrum_levels(capture, c.rate, *workspace);
      EXPECT_NEAR(workspace->levels_db[0][c.probe], 0.0f, 0.7f);
      EXPECT_NEAR(workspace->levels_db[1][c.probe], 20.0f * std::log10(0.25f), 0.7f) << "the generated series";
    }
  }
}

TEST(HarmonicSpectrumLevels, SilenceAndNonNumbersLieOnTheFloor) {
  auto workspace = std::make_unique<HarmonicSpectrumWorkspace>();
  HarmonicSpectrumCapture capture;
  harmonic_spectrum_levels(capture, 48000.0f, *workspace);
  for (const auto& series : workspace->levels_db)
    for (float v : series) ASSERT_EQ(v, -100.0f);

  // One NaN (or infinity) in the block spoils every probe's recursion: the floor, not a
  // broken curve.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    fill_sine(capture, 100.0, 48000.0, 0.0, 1.0f);
    capture.push(bad, bad);
    harmonic_spectrum_levels(capture, 48000.0f, *workspace);
    for (const auto& series : workspace->levels_db)
      for (float v : series) ASSERT_EQ(v, -100.0f);
  }
  // A rate of 0 (lanes not yet rated) draws the floor too.
  fill_sine(capture, 100.0, 48000.0, 0.0, 1.0f);
  harmonic_spectrum_levels(capture, 0.0f, *workspace);
  for (float v : workspace->levels_db[0]) ASSERT_EQ(v, -100.0f);
}

TEST(HarmonicSpectrumAxis, TopFrequencyAndCaptionFollowTheRate) {
  struct Case {
    float rate;
    float top;
    const char* caption;
  };
  const Case cases[] = {
      {48000.0f, 2000.0f,
       "20 Hz \u2014 2000 Hz (log) \u00b7 \u2212100 \u2014 0 dBFS \u00b7 resolution 23.4 Hz; no certification claim"},
      {44100.0f, 2000.0f,
       "20 Hz \u2014 2000 Hz (log) \u00b7 \u2212100 \u2014 0 dBFS \u00b7 resolution 21.5 Hz; no certification claim"},
      {4000.0f, 1960.0f,
       "20 Hz \u2014 1960 Hz (log) \u00b7 \u2212100 \u2014 0 dBFS \u00b7 resolution 2.0 Hz; no certification claim"},
      {4081.0f, 0.49f * 4081.0f, nullptr},
      {4082.0f, 2000.0f, nullptr},
      {192000.0f, 2000.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(harmonic_spectrum_top_hz(c.rate), c.top);
    EXPECT_EQ(harmonic_spectrum_probe_hz(0, c.rate), 20.0f);
    EXPECT_NEAR(harmonic_spectrum_probe_hz(95, c.rate), c.top, c.top * 1e-6f);
    if (c.caption) {
      EXPECT_EQ(harmonic_spectrum_caption(c.rate), c.caption);
    }
  }
}

TEST(HarmonicSpectrumView, DrawsLegendPlotCurvesAndCaption) {
  auto capture = std::make_unique<HarmonicSpectrumCapture>();
  auto workspace = std::make_unique<HarmonicSpectrumWorkspace>();
  float rate = 48000.0f;
  testing::GuiHarness h = test::themed_harness(
      [&](gui::Ui& ui) { harmonic_spectrum_view(ui, *capture, rate, 150.0f, *workspace); }, 900.0f, 400.0f, "sub");
  h.run_frames(2);
  const std::pair<const char*, std::optional<gui::Color32>> legend[] = {
      {"Original", kHarmonicInputColor},
      {"Generated harmonics \u00d7 Amount", kHarmonicGeneratedColor},
      {"Full-rate Hann spectrum", std::nullopt}};
  for (const auto& [text, color] : legend) {
    const auto record = h.text_record(text);
    ASSERT_TRUE(record) << text;
    if (color) {
      EXPECT_EQ(record->text_color, *color) << text;
    }
  }
  EXPECT_TRUE(h.find_drawn_text("resolution 23.4 Hz"));
  const auto wells = test::plot_wells(h);
  ASSERT_EQ(wells.size(), 1u);
  const gui::Rect plot = wells[0];
  EXPECT_FLOAT_EQ(plot.height(), 150.0f);
  EXPECT_NEAR(plot.width(), 900.0f, 20.0f) << "the full width";

  // Silence: both curves on the bottom edge, from the left edge to the right one.
  for (gui::Color32 color : {kHarmonicInputColor, kHarmonicGeneratedColor}) {
    const auto lines = test::polylines(h, color);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), kHarmonicSpectrumPoints);
    EXPECT_FLOAT_EQ(lines[0].points.front().x, plot.left());
    EXPECT_FLOAT_EQ(lines[0].points.back().x, plot.right());
    EXPECT_EQ(lines[0].stroke.width, 1.5f);
    for (const gui::Vec2 p : lines[0].points) ASSERT_FLOAT_EQ(p.y, plot.bottom());
  }

  // A full-scale sine on probe 40 peaks the input curve at the top there; the generated one
  // (no layer) stays down.
  fill_sine(*capture, harmonic_spectrum_probe_hz(40, rate), rate, 0.3);
  h.run_frame();
  const auto input = test::polylines(h, kHarmonicInputColor);
  ASSERT_EQ(input.size(), 1u);
  EXPECT_NEAR(input[0].points[40].y, plot.top(), 0.7f / 100.0f * plot.height());
  const auto generated = test::polylines(h, kHarmonicGeneratedColor);
  ASSERT_EQ(generated.size(), 1u);
  for (const gui::Vec2 p : generated[0].points) ASSERT_FLOAT_EQ(p.y, plot.bottom());
}

}  // namespace
}  // namespace brimholt::effects

// The capture ring and the spectrum analyser: what a copy holds, restarts, the window
// length per rate, calibration of the spectra, the collecting and holding states.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "brimholt_eq/src/dsp/spectrum_analyzer/spectrum_analyzer.h"
#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"

namespace brimholt::eq {
namespace {

// Checks the capture ring and the spectrum analyser by feeding them frames of known values and
// comparing what comes back. Frames enter through push, and read_latest copies the newest of them
// out, while SpectrumAnalyzer::update takes its window and its rate from the same ring. A restart
// begins a new run with its own epoch, and both the copies and the analyser then count only frames
// pushed since. The analyser tests therefore push first, call update, and look at valid() before
// they trust the spectra.
void push_counting(CaptureBuffer& c, int from, int count) {
  for (int i = from; i < from + count; ++i) {
    const float v = static_cast<float>(i);
    c.push(v, -v, 2 * v, -2 * v, 1.0f);
  }
}

TEST(CaptureBuffer, ShortHistoryFillsTheFrontWithDefaultFrames) {
  CaptureBuffer c;
  push_counting(c, 0, 5);
  // The nines match neither a default frame nor a pushed one, so a slot that read_latest leaves
  // unwritten fails the test.
  std::vector<CaptureFrame> out(8, CaptureFrame{9, 9, 9, 9, 9});
  const auto r = c.read_latest(out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 5u);
  EXPECT_EQ(r->write_index, 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], CaptureFrame{}) << i;  // {0, 0, 0, 0, 1}
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[3 + i], (CaptureFrame{float(i), -float(i), 2.0f * i, -2.0f * i, 1.0f}));
}

TEST(CaptureBuffer, CopiesTheNewestFramesAcrossTheWrap) {
  CaptureBuffer c;
  // With 1000 frames more than the ring holds, the newest 4096 begin 3096 frames before the wrap
  // and end 1000 frames after it.
  const int total = static_cast<int>(CaptureBuffer::kCapacity) + 1000;
  push_counting(c, 0, total);
  std::vector<CaptureFrame> out(4096);
  const auto r = c.read_latest(out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 4096u);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(out[i].input_left, static_cast<float>(total - 4096 + i));
}

TEST(CaptureBuffer, RestartDropsEverythingBefore) {
  CaptureBuffer c;
  EXPECT_EQ(c.sample_rate_hz(), 44100.0f);
  push_counting(c, 0, 100);
  c.restart(96000.0f);
  EXPECT_EQ(c.epoch(), 1u);
  // A restart does not set the write position back to zero: start() marks where the new run
  // begins, here after the 100 frames already pushed.
  EXPECT_EQ(c.start(), 100u);
  EXPECT_EQ(c.sample_rate_hz(), 96000.0f);
  std::vector<CaptureFrame> out(16);
  auto r = c.read_latest(out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 0u);
  EXPECT_EQ(r->epoch, 1u);
  push_counting(c, 500, 3);
  c.restart();  // reset: same rate, new run
  EXPECT_EQ(c.epoch(), 2u);
  EXPECT_EQ(c.sample_rate_hz(), 96000.0f);
  push_counting(c, 900, 4);
  r = c.read_latest(out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 4u);
  // Four frames in a copy of 16 leave 12 of padding, so slot 11 is the last default frame and slot
  // 12 the first of the run. The three frames from 500 on went with the second restart.
  EXPECT_EQ(out[11], CaptureFrame{});
  EXPECT_EQ(out[12].input_left, 900.0f);
}

TEST(CaptureBufferDeathTest, AskingForMoreThanTheAnalysisLimitStops) {
  CaptureBuffer c;
  std::vector<CaptureFrame> out(CaptureBuffer::kMaxAnalysisSize + 1);
  // EXPECT_DEATH reads this text as a regular expression, so the parentheses have to be escaped.
  EXPECT_DEATH((void)c.read_latest(out), "assertion failed: out.len\\(\\) <= MAX_ANALYSIS_SIZE");
}

TEST(SpectrumAnalyzer, WindowLengthFollowsTheRate) {
  struct Case {
    float rate;
    std::size_t n;
  };
  // The lengths fit a third of a second rounded up to a power of two and kept within 1024 and
  // 131072. 44100 / 3 = 14700 gives 16384; 3072 / 3 is exactly 1024, while 3073 already needs
  // 2048. A NaN rate gets the smallest window.
  const Case cases[] = {{1000.0f, 1024},     {3072.0f, 1024},     {3073.0f, 2048},      {44100.0f, 16384},
                        {48000.0f, 16384},   {96000.0f, 32768},   {192000.0f, 65536},   {196608.0f, 65536},
                        {196609.0f, 131072}, {768000.0f, 131072}, {std::nanf(""), 1024}};
  for (const Case& c : cases) EXPECT_EQ(SpectrumAnalyzer::fft_size_for(c.rate), c.n) << c.rate;
  const SpectrumAnalyzer a(44100.0f);
  EXPECT_EQ(a.fft_size(), 16384u);
  // A real transform of 16384 points has 16384 / 2 + 1 = 8193 bins, with both zero frequency and
  // half the rate included.
  EXPECT_EQ(a.input_spectrum_db().size(), 8193u);
  EXPECT_FALSE(a.valid());
  for (float v : a.input_spectrum_db()) ASSERT_EQ(v, -120.0f);
}

// A capture at 48 kHz filled with a full-scale sine on bin `bin`, in both input channels and
// in the left output channel only.
CaptureBuffer& sine_capture(CaptureBuffer& c, std::size_t n, std::size_t bin, std::size_t frames) {
  // The restart drops whatever the ring held and fixes the rate, so the sine is the whole run.
  c.restart(48000.0f);
  for (std::size_t i = 0; i < frames; ++i) {
    // The sine makes exactly `bin` cycles in n frames, so its peak falls on one bin and not
    // between two. Bin 1000 of 16384 at 48 kHz is 2929.6875 Hz.
    const float s =
        static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(bin * i) / static_cast<double>(n)));
    c.push(s, s, s, 0.0f, 1.0f);
  }
  return c;
}

TEST(SpectrumAnalyzer, FullScaleSineOnABinReadsZeroDbAndSilenceMinus120) {
  CaptureBuffer c;
  SpectrumAnalyzer a(48000.0f);
  const std::size_t n = a.fft_size(), bin = 1000;
  sine_capture(c, n, bin, n);
  a.update(c);
  ASSERT_TRUE(a.valid());
  EXPECT_NEAR(a.input_spectrum_db()[bin], 0.0f, 0.01f);     // both channels
  // The silent right channel halves the mean power of the pair, and 10 log10(0.5) is -3.01 dB.
  EXPECT_NEAR(a.output_spectrum_db()[bin], -3.01f, 0.01f);  // one channel
  EXPECT_LT(a.input_spectrum_db()[bin + 3], -60.0f);        // the Hann window's side lobes fall fast

  CaptureBuffer quiet;
  quiet.restart(48000.0f);
  for (std::size_t i = 0; i < n; ++i) quiet.push(0, 0, 0, 0, 1);
  SpectrumAnalyzer b(48000.0f);
  b.update(quiet);
  ASSERT_TRUE(b.valid());
  for (float v : b.input_spectrum_db()) ASSERT_EQ(v, -120.0f);
  for (float v : b.output_spectrum_db()) ASSERT_EQ(v, -120.0f);
}

TEST(SpectrumAnalyzer, CollectsAFullWindowOfTheCurrentRunFirst) {
  CaptureBuffer c;
  SpectrumAnalyzer a(48000.0f);
  const std::size_t n = a.fft_size();
  sine_capture(c, n, 100, n);
  a.update(c);
  ASSERT_TRUE(a.valid());
  // A restart (reset) discards the old run: the analyser collects again from nothing.
  c.restart();
  // 5000 frames are fewer than the 16384 of a window at 48 kHz. The analyser must show that it is
  // still collecting, which is not a failed capture: capture_ok() stays true.
  for (int i = 0; i < 5000; ++i) c.push(0.1f, 0.1f, 0.1f, 0.1f, 1.0f);
  a.update(c);
  EXPECT_FALSE(a.valid());
  EXPECT_TRUE(a.capture_ok());
  EXPECT_EQ(a.captured(), 5000u);
  EXPECT_EQ(a.epoch(), c.epoch());
  for (std::size_t i = 5000; i < n; ++i) c.push(0.1f, 0.1f, 0.1f, 0.1f, 1.0f);
  a.update(c);
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(a.captured(), n);
}

TEST(SpectrumAnalyzer, AnalysesAgainOnlyAfterAnEighthOfAWindow) {
  CaptureBuffer c;
  SpectrumAnalyzer a(48000.0f);
  const std::size_t n = a.fft_size();
  sine_capture(c, n, 100, n);
  a.update(c);
  const std::uint64_t first = a.analysed_at();
  // This pushes n / 8 - 1 = 2047 frames, one short of the step that makes a new analysis due. The
  // single push further down completes the 2048.
  for (std::size_t i = 0; i + 1 < n / 8; ++i) c.push(0, 0, 0, 0, 1);
  a.update(c);
  EXPECT_EQ(a.analysed_at(), first);
  EXPECT_NEAR(a.input_spectrum_db()[100], 0.0f, 0.01f);  // the held spectra
  c.push(0, 0, 0, 0, 1);
  a.update(c);
  EXPECT_EQ(a.analysed_at(), first + n / 8);
}

TEST(SpectrumAnalyzer, RebuildsForANewRateButNotEveryFrameForANaNRate) {
  CaptureBuffer c;
  SpectrumAnalyzer a(44100.0f);
  c.restart(96000.0f);
  // The update has no frames to analyse yet, but it must already take over the rate and the longer
  // window.
  a.update(c);
  EXPECT_EQ(a.fft_size(), 32768u);
  EXPECT_EQ(a.sample_rate_hz(), 96000.0f);

  // NaN compares unequal even to itself, so a plain comparison of the old and new rate would call
  // for a rebuild on every update.
  c.restart(std::nanf(""));
  a.update(c);
  EXPECT_EQ(a.fft_size(), 1024u);
  for (int i = 0; i < 1024; ++i) c.push(0, 0, 0, 0, 1);
  a.update(c);
  ASSERT_TRUE(a.valid());
  const std::uint64_t analysed = a.analysed_at();
  // A rebuild would forget the analysis and analyse the unchanged window again.
  c.push(0, 0, 0, 0, 1);
  // One new frame is far below the 1024 / 8 = 128 that make an analysis due, so a changed
  // analysed_at() could only come from a rebuild.
  a.update(c);
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(a.analysed_at(), analysed);
}

}  // namespace
}  // namespace brimholt::eq

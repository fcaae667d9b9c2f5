// The stereo meter: block peaks, history entries every 100 ms of audio with the readout as
// last published, freeze, the ring's wrap, reset, and stretches measured as frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "brimholt_scope/src/dsp/meters/stereo_meter.h"

namespace brimholt::scope {
namespace {

// Couples one meter with the history it publishes into, so a test drives frames in through push
// and reads the results from the shared atomics.
struct Rig {
  explicit Rig(float rate = 44100.0f) : history(LoudnessTap::create()), meter(make(rate, history)) {}
  static StereoMeter make(float rate, const std::shared_ptr<LoudnessTap>& h) {
    std::string error;
    auto m = StereoMeter::create(rate, h, &error);
    EXPECT_TRUE(m) << error;
    return std::move(*m);
  }
  // n frames of a full-scale square wave (left) and its half (right), one frame per call.
  void push(std::uint64_t n, float level = 1.0f, bool frozen = false) {
    // The frame counter carries on between calls, so the wave keeps its phase when a test splits a
    // block over several pushes.
    for (std::uint64_t i = 0; i < n; ++i, ++frame) {
      // The sign flips every 20 frames, so any full block contains samples at the full level and
      // its peak is exactly known: 0 dB on the left, 20 log10(0.5) = -6.02 dB on the right.
      const float v = (frame / 20) % 2 == 0 ? level : -level;
      meter.process_frame(v, 0.5f * v, frozen);
    }
  }
  // Must stay declared before the meter: members initialise in declaration order, and the meter is
  // built from this pointer.
  std::shared_ptr<LoudnessTap> history;
  StereoMeter meter;
  std::uint64_t frame = 0;
};

TEST(StereoMeter, BlockPeaksReadFullScaleAsZeroAndSilenceAsMinusInfinity) {
  Rig r;
  EXPECT_EQ(r.meter.block_frames(), 4410u);
  EXPECT_EQ(r.history->peak_db_left.load(), LoudnessTap::kNoPeak);
  r.push(4410);
  EXPECT_FLOAT_EQ(r.history->peak_db_left.load(), 0.0f);
  EXPECT_NEAR(r.history->peak_db_right.load(), -6.0206f, 1e-3f);
  // A silent block replaces the earlier 0 dB, so the peak belongs to the last block and is not
  // held.
  r.push(4410, 0.0f);
  EXPECT_EQ(r.history->peak_db_left.load(), LoudnessTap::kNoPeak);
  EXPECT_EQ(r.history->peak_db_right.load(), LoudnessTap::kNoPeak);

  // The block length and the published rate are checked before any frame is pushed, so both must
  // be set on creation.
  Rig r48(48000.0f);
  EXPECT_EQ(r48.meter.block_frames(), 4800u);
  EXPECT_EQ(r48.history->sample_rate.load(), 48000u);
}

TEST(StereoMeter, AnEntryEveryBlockHoldingTheReadoutAsLastPublished) {
  Rig r;
  // One frame short of a block leaves the count at 0; frame 4410 closes the block and writes the
  // entry.
  r.push(4409);
  EXPECT_EQ(r.history->written.load(), 0u);
  r.push(1);
  ASSERT_EQ(r.history->written.load(), 1u);
  EXPECT_FLOAT_EQ(r.history->entry(0).elapsed_seconds, 0.1f);
  r.push(4410 * 3);
  ASSERT_EQ(r.history->written.load(), 4u);
  // Entries are written from the first block on, with NaN as the momentary value until 400 ms have
  // been measured.
  for (std::uint64_t n = 0; n < 3; ++n) EXPECT_TRUE(std::isnan(r.history->entry(n).momentary)) << n;
  const LoudnessEntry fourth = r.history->entry(3);
  EXPECT_TRUE(std::isfinite(fourth.momentary)) << "four 100 ms blocks make the first momentary loudness";
  EXPECT_EQ(fourth.momentary, r.history->readout->momentary.load());
  EXPECT_FLOAT_EQ(fourth.elapsed_seconds, 0.4f);
}

TEST(StereoMeter, FrozenPeaksMoveWithoutEntriesAndUnfreezingRestarts) {
  Rig r;
  r.push(4410 * 2);
  ASSERT_EQ(r.history->written.load(), 2u);
  r.push(4410, 0.0f, true);
  EXPECT_EQ(r.history->written.load(), 2u);
  EXPECT_EQ(r.history->peak_db_left.load(), LoudnessTap::kNoPeak);
  r.push(4410, 0.5f, true);
  EXPECT_NEAR(r.history->peak_db_left.load(), -6.0206f, 1e-3f);
  EXPECT_EQ(r.history->written.load(), 2u);
  // The first unfrozen frame already drops the two old entries, and it counts towards the new
  // block: 1 + 4409 = 4410 frames give one entry.
  r.push(1, 0.5f, false);
  EXPECT_EQ(r.history->written.load(), 0u);
  r.push(4409, 0.5f, false);
  EXPECT_EQ(r.history->written.load(), 1u);
}

TEST(StereoMeter, Entry600OverwritesSlotZero) {
  Rig r(1000.0f);  // 100-frame blocks
  r.push(100 * 600);
  ASSERT_EQ(r.history->written.load(), 600u);
  // Index 3 is the elapsed time in slot 0, which tells the entries apart: 0.1 s for entry 0, and
  // 601 x 0.1 = 60.1 s once entry 600 has replaced it.
  const float first = r.history->loudness[3].load();
  EXPECT_FLOAT_EQ(first, 0.1f);
  r.push(100);
  EXPECT_EQ(r.history->written.load(), 601u);
  EXPECT_FLOAT_EQ(r.history->loudness[3].load(), 60.1f) << "entry 600 in slot 0";
  EXPECT_FLOAT_EQ(r.history->entry(600).elapsed_seconds, 60.1f);
}

TEST(StereoMeter, ResetClearsTheMeasurementButNotTheEntries) {
  Rig r;
  r.push(4410 * 5);
  // The slot read here must hold a number after five blocks, because the equality check below
  // would fail on NaN even if nothing had changed.
  const float kept = r.history->loudness[3 * 4].load();
  r.meter.reset();
  EXPECT_EQ(r.history->written.load(), 0u);
  EXPECT_EQ(r.meter.frames_in_block(), 0u);
  EXPECT_EQ(r.history->peak_db_left.load(), LoudnessTap::kNoPeak);
  EXPECT_TRUE(std::isnan(r.history->readout->momentary.load()));
  EXPECT_EQ(r.history->readout->elapsed_seconds.load(), 0.0f);
  EXPECT_EQ(r.history->loudness[3 * 4].load(), kept) << "readers go by the count";
}

// Stretches of any length, cut anywhere, give the records of frame-by-frame measuring.
TEST(StereoMeter, StretchesMeasureAsFrameByFrame) {
  std::vector<float> left(30000), right(30000);
  for (std::size_t i = 0; i < left.size(); ++i) {
    // The left level drops to a tenth in every second run of 3000 frames, out of step with the
    // 4410-frame blocks, so a block boundary in the wrong place would change the peaks.
    left[i] = 0.8f * std::sin(0.01f * static_cast<float>(i)) * ((i / 3000) % 2 == 0 ? 1.0f : 0.1f);
    right[i] = 0.3f * std::cos(0.023f * static_cast<float>(i));
  }
  Rig one;
  // Frames 7000 to 13999 and 28000 onwards are frozen, so the run covers a freeze, the restart at
  // 14000 and an end in the frozen state.
  for (std::size_t i = 0; i < left.size(); ++i) one.meter.process_frame(left[i], right[i], (i / 7000) % 3 == 1);
  // The lengths cover many calls per block, cuts that drift against the blocks, exactly one block,
  // and a stretch longer than a block, which has to close one midway.
  for (std::size_t split : {7u, 513u, 4410u, 5000u}) {
    SCOPED_TRACE(split);
    Rig many;
    for (std::size_t start = 0; start < left.size();) {
      // A stretch never spans a change of the frozen flag (the plug-in reads it per block).
      const bool frozen = (start / 7000) % 3 == 1;
      // With a split of 5000 the second stretch runs from 5000 to 7000, not to 10000, because the
      // flag changes there.
      const std::size_t end = std::min({left.size(), start + split, (start / 7000 + 1) * 7000});
      many.meter.process(left.data() + start, right.data() + start, end - start, frozen);
      start = end;
    }
    ASSERT_EQ(many.history->written.load(), one.history->written.load());
    for (std::size_t i = 0; i < one.history->loudness.size(); ++i) {
      const float a = one.history->loudness[i].load(), b = many.history->loudness[i].load();
      // Results must match exactly, without a tolerance; NaN is matched separately because it
      // never compares equal to itself.
      ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << i;
    }
    EXPECT_EQ(many.history->peak_db_left.load(), one.history->peak_db_left.load());
    EXPECT_EQ(many.history->peak_db_right.load(), one.history->peak_db_right.load());
    EXPECT_EQ(many.history->readout->integrated.load(), one.history->readout->integrated.load());
    EXPECT_EQ(many.history->readout->true_peak_max.load(), one.history->readout->true_peak_max.load());
  }
}

// Creation fails with an empty result and puts the reason in the string, whose exact text is
// checked.
TEST(StereoMeter, ARateTheLoudnessMeterRefusesIsReported) {
  auto h = LoudnessTap::create();
  std::string error;
  EXPECT_FALSE(StereoMeter::create(3.0e6f, h, &error));
  EXPECT_EQ(error, "NoMem");
}

}  // namespace
}  // namespace brimholt::scope

// The waveform ring: what a snapshot holds, when it refuses a copy, and the shared range
// rule of the waveform views.
#include "brimholt_echo/src/dsp/waveform_buffer/waveform_capture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace brimholt::echo {
namespace {

// With out_of, gives each frame number four different values, so swapped channels or an input
// paired with another frame's output show up. Frame 3 is 3, -3, 1.5 and 6.
core::StereoFrame in_of(std::uint64_t k) { return {static_cast<float>(k), -static_cast<float>(k)}; }
core::StereoFrame out_of(std::uint64_t k) { return {0.5f * static_cast<float>(k), 2.0f * static_cast<float>(k)}; }

// Pushes frames from up to, but not including, from + count.
void push_frames(WaveformCapture& c, std::uint64_t from, std::uint64_t count) {
  for (std::uint64_t k = from; k < from + count; ++k) c.push(in_of(k), out_of(k));
}

void expect_frame(const core::WaveformFrame& f, std::uint64_t k) {
  EXPECT_EQ(f.input_left, in_of(k).left);
  EXPECT_EQ(f.input_right, in_of(k).right);
  EXPECT_EQ(f.output_left, out_of(k).left);
  EXPECT_EQ(f.output_right, out_of(k).right);
}

TEST(WaveformCapture, StartsEmptyAt44100) {
  auto c = std::make_unique<WaveformCapture>();
  EXPECT_EQ(c->position(), 0u);
  EXPECT_EQ(c->sequence(), 0u);
  EXPECT_EQ(c->sample_rate(), 44100.0f);
}

TEST(WaveformCapture, SnapshotPadsWithZerosInFrontOfTheNewestFrames) {
  struct Case {
    std::uint64_t written;
    std::uint64_t zeros;
  };
  // The snapshot always has 2048 frames: fewer written leaves zeros in front, more drops the
  // oldest.
  for (const Case k : {Case{0, 2048}, Case{1000, 1048}, Case{2048, 0}, Case{5000, 0}}) {
    auto c = std::make_unique<WaveformCapture>();
    push_frames(*c, 1, k.written);  // frames 1..written (frame 0 would read as zero)
    auto snap = std::make_unique<WaveformSnapshot>();
    ASSERT_TRUE(waveform_capture_snapshot(*c, *snap)) << k.written;
    for (std::uint64_t i = 0; i < k.zeros; ++i) {
      ASSERT_EQ((*snap)[i].input_left, 0.0f) << k.written << " at " << i;
      ASSERT_EQ((*snap)[i].output_right, 0.0f) << k.written << " at " << i;
    }
    // The frame number expected right after the zeros. For 5000 written it is 5001 - 2048 = 2953,
    // which puts frame 5000 last; for 1000 it is 1.
    const std::uint64_t first = k.written + 1 - (2048 - k.zeros);
    for (std::uint64_t i = k.zeros; i < 2048; ++i) expect_frame((*snap)[i], first + (i - k.zeros));
  }
}

TEST(WaveformCapture, ClearRestartsThePositionAndASnapshotReadsZeros) {
  auto c = std::make_unique<WaveformCapture>();
  push_frames(*c, 1, 3000);
  c->set_sample_rate(96000.0f);
  c->clear();
  EXPECT_EQ(c->position(), 0u);
  // A clear counts the sequence up twice, so it is odd while the clear runs and even once it is
  // done. The sample rate survives.
  EXPECT_EQ(c->sequence(), 2u);
  EXPECT_EQ(c->sample_rate(), 96000.0f);
  // One entry is made non-zero first, so the zeros checked below must have been written by the
  // snapshot.
  auto snap = std::make_unique<WaveformSnapshot>();
  (*snap)[5].input_left = 7.0f;
  ASSERT_TRUE(waveform_capture_snapshot(*c, *snap));
  for (const core::WaveformFrame& f : *snap) ASSERT_EQ(f.input_left, 0.0f);
}

// The seam moves a writer in the middle of each copy.
struct Interference {
  // The capture being read, not owned; the test keeps it alive through the call.
  WaveformCapture* capture;
  std::uint64_t advance = 0;  // frames pushed during each copy
  bool hold_clear = false;    // leave the sequence odd
  int calls = 0;
};
// Has the signature of the snapshot's hook and gets the Interference back through the untyped
// pointer. Since frames are numbered from 1, position() + 1 continues the numbering without a gap.
void interfere(void* context) {
  auto* i = static_cast<Interference*>(context);
  ++i->calls;
  push_frames(*i->capture, i->capture->position() + 1, i->advance);
}

TEST(WaveformCapture, AWriterOverrunningTheCopyFailsIt) {
  struct Case {
    std::uint64_t advance;
    bool accepted;
  };
  // The limit is one snapshot length: 2047 frames pushed during the copy are tolerated, 2048 are
  // not.
  for (const Case k : {Case{0, true}, Case{1, true}, Case{2047, true}, Case{2048, false}, Case{5000, false}}) {
    auto c = std::make_unique<WaveformCapture>();
    push_frames(*c, 1, 2500);
    Interference i{c.get(), k.advance};
    auto snap = std::make_unique<WaveformSnapshot>();
    EXPECT_EQ(waveform_capture_snapshot(*c, *snap, interfere, &i), k.accepted) << k.advance;
    // A refused copy is tried again, three attempts in all. The hook pushes the same number of
    // frames in each one, so no retry can succeed.
    EXPECT_EQ(i.calls, k.accepted ? 1 : 3) << k.advance;
  }
}

}  // namespace

// A clear held half-way: the sequence odd, as a reader sees it between the two increments.
struct WaveformCaptureProbe {
  // One increment turns the even sequence odd and end_clear makes it even again, so the two must
  // be called in pairs. The frames and the position stay untouched.
  static void begin_clear(WaveformCapture& c) { c.sequence_.fetch_add(1); }
  static void end_clear(WaveformCapture& c) { c.sequence_.fetch_add(1); }
};

namespace {

TEST(WaveformCapture, AClearInProgressFailsEveryAttempt) {
  auto c = std::make_unique<WaveformCapture>();
  push_frames(*c, 1, 100);
  WaveformCaptureProbe::begin_clear(*c);
  // Advance stays 0, so the hook only counts how many copies were started.
  Interference i{c.get()};
  auto snap = std::make_unique<WaveformSnapshot>();
  EXPECT_FALSE(waveform_capture_snapshot(*c, *snap, interfere, &i));
  EXPECT_EQ(i.calls, 0) << "no attempt copies while the sequence is odd";
  WaveformCaptureProbe::end_clear(*c);
  EXPECT_TRUE(waveform_capture_snapshot(*c, *snap, interfere, &i));
}

// Here the clear is complete before the copy ends, so the sequence is even both before and after.
// Only comparing the two values reveals it, and as the hook clears again on each retry, every
// attempt fails.
TEST(WaveformCapture, AClearDuringEachCopyFailsIt) {
  auto c = std::make_unique<WaveformCapture>();
  push_frames(*c, 1, 100);
  auto snap = std::make_unique<WaveformSnapshot>();
  EXPECT_FALSE(waveform_capture_snapshot(
      *c, *snap, [](void* context) { static_cast<WaveformCapture*>(context)->clear(); }, c.get()));
}

TEST(WaveformAutoRange, RoundsUpToTheSteps) {
  struct Case {
    float peak;
    float range;
  };
  // The range leaves headroom above the peak: 0.86 still fits 1, but 0.9 moves on to 2 and 2.2
  // skips 2.5 for 5. A single factor on the peak fits these rows if it lies between about 1.14
  // (2.5 / 2.2) and 1.16 (1 / 0.86). Silence and NaN both end at the smallest range, 0.01.
  for (const Case k : {Case{0.0f, 0.01f}, Case{0.005f, 0.01f}, Case{0.5f, 1.0f}, Case{0.86f, 1.0f}, Case{0.9f, 2.0f},
                       Case{1.0f, 2.0f}, Case{1.8f, 2.5f}, Case{2.2f, 5.0f}, Case{3.0f, 5.0f}, Case{5.0f, 10.0f},
                       Case{0.02f, 0.025f}, Case{0.1f, 0.2f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.01f}}) {
    EXPECT_FLOAT_EQ(waveform_auto_range(k.peak), k.range) << k.peak;
  }
}

}  // namespace
}  // namespace brimholt::echo

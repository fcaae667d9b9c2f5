// The waveform monitor's ring and snapshot: zeros before the first frames, order, the
// overtaking rule, and the scale, point mapping and texts of the view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "brimholt_pulse/src/dsp/waveform_buffer/waveform_buffer.h"
#include "brimholt_pulse/src/ui/waveform/waveform_view.h"

namespace brimholt::pulse {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Frame k of a test stream: every word tells k apart from its neighbours.
WaveformFrame frame_of(std::uint64_t k) {
  // Counting from k + 1 keeps frame 0, {1, -1, 2, -2}, distinct from the all-zero frame that
  // stands for "nothing pushed yet".
  const float f = static_cast<float>(k + 1);
  return {f, -f, 2.0f * f, -2.0f * f};
}
// Pushes frames `from` to `from + count - 1` of the test stream. The values match the buffer's own
// numbering only if `from` equals the number of frames pushed so far.
void push_frames(WaveformBuffer& b, std::uint64_t from, std::uint64_t count) {
  for (std::uint64_t k = from; k < from + count; ++k) {
    const WaveformFrame f = frame_of(k);
    b.push({f.input_left, f.input_right}, {f.output_left, f.output_right});
  }
}

TEST(WaveformBuffer, SnapshotHoldsTheNewestFramesOldestFirst) {
  struct Case {
    const char* what;
    std::uint64_t pushes;
  };
  // The counts cover an empty ring, a partly filled window, a full window, and a ring that has
  // wrapped once and ten times, where a wrong slot calculation would return frames from an older
  // lap.
  const Case cases[] = {
      {"nothing pushed", 0},        {"100 frames", 100},
      {"exactly the window", 2048}, {"more than the ring", 4096 + 777},
      {"many laps", 10 * 4096 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = std::make_unique<WaveformBuffer>();
    push_frames(*b, 0, c.pushes);
    EXPECT_EQ(b->counter(), c.pushes);
    auto snap = std::make_unique<WaveformSnapshot>();
    snap->fill(frame_of(999999));  // stale contents must not survive
    ASSERT_TRUE(waveform_snapshot(*b, *snap));
    // With 100 pushes, real is 100 and zeros is 1948: slots 0 to 1947 are zero frames and slot
    // 1948 holds frame 0.
    const std::uint64_t real = std::min<std::uint64_t>(c.pushes, kWaveformWindow);
    const std::size_t zeros = kWaveformWindow - real;
    for (std::size_t i = 0; i < zeros; ++i) ASSERT_EQ((*snap)[i], WaveformFrame{}) << i;
    for (std::size_t i = zeros; i < kWaveformWindow; ++i) {
      // The subtraction is unsigned and wraps when fewer frames than the window were pushed;
      // adding i brings it back in range, as in 100 - 2048 + 1948 = 0.
      ASSERT_EQ((*snap)[i], frame_of(c.pushes - kWaveformWindow + i)) << i;
    }
  }
}

TEST(WaveformBuffer, SampleRateChangesNothingElse) {
  auto b = std::make_unique<WaveformBuffer>();
  EXPECT_EQ(b->sample_rate(), 44100.0f);
  push_frames(*b, 0, 10);
  // A fractional rate shows that the value is kept as given and not rounded, while the counter and
  // the frames already pushed stay as they were.
  b->set_sample_rate(22049.6f);
  EXPECT_EQ(b->sample_rate(), 22049.6f);
  EXPECT_EQ(b->counter(), 10u);
  auto snap = std::make_unique<WaveformSnapshot>();
  ASSERT_TRUE(waveform_snapshot(*b, *snap));
  EXPECT_EQ(snap->back(), frame_of(9));
}

// Plays the writer from inside the snapshot's callback, so the race is repeatable on one thread.
// If the counter was c when the copy began, frame c + 2048 falls in the slot of c - 2048, the
// oldest frame of the window, in a ring of 4096. After 2048 more pushes that slot is the next to
// be written, so the copy is refused; after 2047 it is still out of reach.
TEST(WaveformBuffer, AWriterOvertakingTheCopy) {
  struct Case {
    const char* what;
    std::vector<std::uint64_t> ahead;  // frames the writer adds during attempt 1, 2, 3
    bool ok;
    int attempts;
  };
  // The length of `ahead` is also the number of attempts expected: a snapshot is retried until one
  // attempt stays under 2048, and given up after the third.
  const Case cases[] = {
      {"2047 frames ahead is still consistent", {2047}, true, 1},
      {"2048 ahead on every attempt", {2048, 2048, 2048}, false, 3},
      {"far ahead on every attempt", {9000, 5000, 4096}, false, 3},
      {"overtaken twice, then caught", {2048, 3000, 10}, true, 3},
      {"overtaken once", {4096, 0}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = std::make_unique<WaveformBuffer>();
    // More than one lap of the ring, so the window is full and no zero frames take part.
    push_frames(*b, 0, 5000);
    auto snap = std::make_unique<WaveformSnapshot>();
    std::size_t attempt = 0;
    const bool ok = waveform_snapshot(*b, *snap, [&] {
      // Guards the index below. Inside the lambda a failed assertion returns from the callback
      // alone, so the snapshot goes on, but the test is still marked as failed.
      ASSERT_LT(attempt, c.ahead.size());
      push_frames(*b, b->counter(), c.ahead[attempt++]);
    });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(attempt, static_cast<std::size_t>(c.attempts));
  }
}

// The scale is the largest magnitude among inputs, outputs and their differences over both
// channels, and never below 1. NaN is passed over, whereas infinity comes through as the scale.
TEST(WaveformView, CommonScale) {
  struct Case {
    const char* what;
    WaveformFrame frame;
    float scale;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Frames read input left, input right, output left, output right. In the third case the right
  // channel goes from -0.9 to 0.9, so the difference of 1.8 decides although neither signal
  // exceeds 0.9.
  const Case cases[] = {
      {"quiet", {0.1f, -0.2f, 0.3f, 0.4f}, 1.0f},
      {"input 0.5, output 2", {0.5f, 0.0f, 2.0f, 0.0f}, 2.0f},
      {"a difference larger than both", {0.0f, -0.9f, 0.0f, 0.9f}, 1.8f},
      {"NaN leaves the scale", {kNaN, 0.0f, kNaN, 0.0f}, 1.0f},
      {"the right channel counts", {0.0f, -3.0f, 0.0f, 0.0f}, 3.0f},
      {"infinity", {0.0f, 0.0f, inf, 0.0f}, inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<WaveformFrame> frames(kWaveformWindow);
    // One odd frame among zeros, away from both ends, so it is found only if the whole window is
    // searched.
    frames[700] = c.frame;
    EXPECT_FLOAT_EQ(common_scale(frames), c.scale);
  }
  EXPECT_EQ(common_scale({}), 1.0f);
}

// A value v lands at centre - v / scale * half height, and entry j of n at left + j / (n - 1) *
// width: entry 2 of 5 is at 10 + 2 / 4 * 200 = 110.
TEST(WaveformView, PointsOfTheThreeTraces) {
  const gui::Rect lane = gui::Rect::from_ltrb(10.0f, 100.0f, 210.0f, 300.0f);  // centre 200, half height 100
  struct Case {
    const char* what;
    WaveformFrame frame;
    int channel;
    WaveformTrace trace;
    float scale;
    float y;
  };
  const Case cases[] = {
      {"difference of 0.5 -> 2.0 at scale 2 is 0.75 of the half height",
       {0.5f, 0.0f, 2.0f, 0.0f},
       0,
       WaveformTrace::Difference,
       2.0f,
       200.0f - 75.0f},
      {"output at scale 2", {0.5f, 0.0f, 2.0f, 0.0f}, 0, WaveformTrace::Output, 2.0f, 100.0f},
      {"input of the right channel", {0.0f, -0.5f, 0.0f, 0.0f}, 1, WaveformTrace::Input, 1.0f, 250.0f},
      {"NaN plots at the centre", {0.0f, 0.0f, kNaN, 0.0f}, 0, WaveformTrace::Output, 1.0f, 200.0f},
      {"an infinite difference plots at the centre",
       {1.0f, 0.0f, std::numeric_limits<float>::infinity(), 0.0f},
       0,
       WaveformTrace::Difference,
       1.0f,
       200.0f},
      {"values are not clamped", {0.0f, 0.0f, 0.0f, 3.0f}, 1, WaveformTrace::Output, 1.0f, -100.0f},
  };
  // The frame under test sits at index 2; the zero frame after it must stay on the centre line, so
  // a NaN or an infinity does not spread to its neighbour.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<WaveformFrame> frames(5);
    frames[2] = c.frame;
    std::vector<gui::Vec2> points;
    waveform_points(frames, lane, c.channel, c.trace, c.scale, points);
    ASSERT_EQ(points.size(), 5u);
    EXPECT_FLOAT_EQ(points[2].y, c.y);
    EXPECT_FLOAT_EQ(points[0].x, 10.0f);
    EXPECT_FLOAT_EQ(points[2].x, 110.0f);
    EXPECT_FLOAT_EQ(points[4].x, 210.0f);
    EXPECT_FLOAT_EQ(points[3].y, 200.0f);
  }
}

// With one entry n - 1 would be 0, so the divisor is held at 1 and the point lies on the left
// edge. Its height is 25 - 0.5 * 25 = 12.5.
TEST(WaveformView, FewerThanTwoEntriesDivideByOne) {
  const gui::Rect lane = gui::Rect::from_ltrb(0.0f, 0.0f, 100.0f, 50.0f);
  std::vector<gui::Vec2> points;
  const std::vector<WaveformFrame> one{{0.0f, 0.0f, 0.5f, 0.0f}};
  waveform_points(one, lane, 0, WaveformTrace::Output, 1.0f, points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].x, 0.0f);
  EXPECT_FLOAT_EQ(points[0].y, 12.5f);
  // Emptied here, so the next check holds whether or not the function clears the vector itself.
  points.clear();
  waveform_points({}, lane, 0, WaveformTrace::Output, 1.0f, points);
  EXPECT_TRUE(points.empty());
}

TEST(WaveformView, Texts) {
  struct Case {
    float rate, scale;
    const char* caption;
  };
  // The duration is the window over the rate: 2048 / 48000 s is 42.7 ms and 2048 / 44100 s is 46.4
  // ms. A rate of 0 is printed as "inf" and not replaced by a default.
  const Case cases[] = {
      {48000.0f, 1.0f,
       "L / R \u00b7 42.7 ms \u00b7 shared \u00b11.00 FS scale \u00b7 sample-aligned, zero processing latency"},
      {44100.0f, 2.0f,
       "L / R \u00b7 46.4 ms \u00b7 shared \u00b12.00 FS scale \u00b7 sample-aligned, zero processing latency"},
      {0.0f, 1.0f,
       "L / R \u00b7 inf ms \u00b7 shared \u00b11.00 FS scale \u00b7 sample-aligned, zero processing latency"},
  };
  for (const Case& c : cases) EXPECT_EQ(waveform_caption(c.rate, c.scale), c.caption);
  EXPECT_EQ(waveform_lane_label(0, 1.0f), "L \u00b7 \u00b11.00 FS");
  EXPECT_EQ(kWaveformInputColor.to_packed(), 0xffb8a390u);
  EXPECT_EQ(kWaveformDifferenceColor.to_packed(), 0xff7092fbu);
  EXPECT_EQ(kWaveformLabelColor.to_packed(), 0xffafa39du);
  EXPECT_EQ(waveform_lane_label(1, 2.5f), "R \u00b7 \u00b12.50 FS");
}

}  // namespace
}  // namespace brimholt::pulse

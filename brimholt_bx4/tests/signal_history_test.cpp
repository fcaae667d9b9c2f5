// The signal-history ring: what a snapshot holds before, at and past the ring's wrap, the
// overtaking rule of the reader and its three attempts, restarts, and the gain-reduction
// trace of the history views.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "brimholt_bx4/src/shared/signal_history.h"

namespace brimholt::bx4 {
namespace {

// Record k carries k in every sample field and a gain that tells it apart too.
SignalHistoryRecord record(std::uint64_t k) {
  const float v = static_cast<float>(k);
  return {v, v + 0.25f, v + 0.5f, v + 0.75f, 1.0f / (1.0f + v)};
}

void write(SignalHistory& h, std::uint64_t from, std::uint64_t count) {
  for (std::uint64_t k = from; k < from + count; ++k) h.push(record(k));
}

TEST(SignalHistory, SnapshotHoldsTheNewestRecordsInWriteOrder) {
  struct Case {
    std::uint64_t written;
    std::uint64_t first;  // index of the oldest record in the snapshot
    std::uint64_t empty;  // empty records in front
  };
  // 5000 written: indices 2952 .. 4999, from slots 2952 .. 4095 and then 0 .. 903.
  const Case cases[] = {{0, 0, 2048}, {100, 0, 1948}, {2048, 0, 0}, {5000, 2952, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    auto h = std::make_unique<SignalHistory>();
    write(*h, 0, c.written);
    EXPECT_EQ(h->write_index(), c.written);
    SignalHistory::Snapshot s;
    ASSERT_TRUE(signal_history_read(*h, s));
    for (std::uint64_t i = 0; i < c.empty; ++i) ASSERT_EQ(s[i].gain, 1.0f) << i;
    for (std::uint64_t i = 0; i < c.empty; ++i) ASSERT_EQ(s[i].input_left, 0.0f) << i;
    for (std::uint64_t i = c.empty; i < SignalHistory::kSnapshotLength; ++i) {
      const SignalHistoryRecord want = record(c.first + i - c.empty);
      ASSERT_EQ(s[i].input_left, want.input_left) << i;
      ASSERT_EQ(s[i].output_right, want.output_right) << i;
      ASSERT_EQ(s[i].gain, want.gain) << i;
    }
  }
}

TEST(SignalHistory, RestartHidesTheOldRecords) {
  auto h = std::make_unique<SignalHistory>();
  write(*h, 0, 3000);
  h->restart();
  EXPECT_EQ(h->write_index(), 0u);
  SignalHistory::Snapshot s;
  ASSERT_TRUE(signal_history_read(*h, s));
  for (const SignalHistoryRecord& r : s) ASSERT_EQ(r.input_left, 0.0f);
  write(*h, 7, 3);
  ASSERT_TRUE(signal_history_read(*h, s));
  EXPECT_EQ(s[2045].input_left, 7.0f);
  EXPECT_EQ(s[2047].input_left, 9.0f);
  EXPECT_EQ(s[2044].input_left, 0.0f);
  h->set_sample_rate(500.0f);
  EXPECT_EQ(h->sample_rate(), 500.0f);
}

// A writer that appends `overtake` records while a copy is under way.
TEST(SignalHistory, AWriterOvertakingTheCopyByTheFreeRoomFailsIt) {
  struct Case {
    std::uint64_t overtake;
    bool consistent;
  };
  const Case cases[] = {{0, true}, {2047, true}, {2048, false}, {5000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overtake);
    auto h = std::make_unique<SignalHistory>();
    write(*h, 0, 3000);
    std::uint64_t next = 3000;
    SignalHistory::Snapshot s;
    EXPECT_EQ(detail::signal_history_copy(*h, s,
                                          [&] {
                                            write(*h, next, c.overtake);
                                            next += c.overtake;
                                          }),
              c.consistent);
  }
}

TEST(SignalHistory, ThreeOvertakenCopiesReturnFalseAndARetryCanSucceed) {
  struct Case {
    int overtaken;  // the first attempts that the writer overtakes
    bool result;
    int attempts;
  };
  const Case cases[] = {{1, true, 2}, {2, true, 3}, {3, false, 3}, {5, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overtaken);
    auto h = std::make_unique<SignalHistory>();
    write(*h, 0, 100);
    std::uint64_t next = 100;
    int attempts = 0;
    SignalHistory::Snapshot s;
    const bool ok = signal_history_read(*h, s, [&] {
      if (attempts++ < c.overtaken) {
        write(*h, next, 2048);
        next += 2048;
      }
    });
    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(attempts, c.attempts);
    // The snapshot holds the last copy made.
    EXPECT_EQ(s[2047].input_left, static_cast<float>(next - 1 - (c.result ? 0 : 2048)));
  }
}

TEST(SignalHistory, ARestartDuringTheCopyFailsIt) {
  auto h = std::make_unique<SignalHistory>();
  write(*h, 0, 3000);
  SignalHistory::Snapshot s;
  EXPECT_FALSE(detail::signal_history_copy(*h, s, [&] { h->restart(); }));
}

TEST(SignalHistoryGainPoints, ReductionIsLinearInDecibels) {
  const gui::Rect rect = gui::Rect::from_ltrb(10.0f, 100.0f, 210.0f, 142.0f);  // 40 px between the ends
  struct Case {
    float gain, y;
  };
  // Top + 1 for no reduction, bottom - 1 for 40 dB or more; 0.1 (20 dB) on the third grid
  // line at half the height, within the 1 px margins.
  const Case cases[] = {{1.0f, 101.0f}, {0.1f, 121.0f}, {0.0f, 141.0f}, {1e-12f, 141.0f}, {2.0f, 101.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    const SignalHistoryRecord r{0, 0, 0, 0, c.gain};
    std::vector<gui::Vec2> out;
    signal_history_gain_points(std::span(&r, 1), rect, 2047.0f, 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].y, c.y, 1e-4f);
    EXPECT_EQ(out[0].x, 10.0f);
  }
  // x runs from the left edge to the right edge over the divisor.
  std::vector<SignalHistoryRecord> records(2048);
  std::vector<gui::Vec2> out;
  signal_history_gain_points(records, rect, 2047.0f, 0, out);
  ASSERT_EQ(out.size(), 2048u);
  EXPECT_FLOAT_EQ(out.back().x, 210.0f);
  out.clear();
  signal_history_gain_points(std::span(records).first(1), rect, 2047.0f, 2047, out);
  EXPECT_FLOAT_EQ(out[0].x, 210.0f) << "the first index shifts the slice";
}

}  // namespace
}  // namespace brimholt::bx4

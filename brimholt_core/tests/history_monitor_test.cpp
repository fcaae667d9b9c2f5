// History monitor: wrap-around, clearing, and the copy of the newest frames.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "brimholt_core/src/monitor/history_monitor.h"

namespace brimholt::core {
namespace {

TEST(HistoryMonitor, WrapsAfter2048Pushes) {
  auto m = std::make_unique<HistoryMonitor>();
  // One push more than the ring holds, so push 2049 lands in slot 0 and the index moves on to 1,
  // while slot 1 still holds push 2.
  for (int i = 1; i <= 2049; ++i) {
    const float v = static_cast<float>(i);
    // Sign and quarter offset keep the four channels apart, and the values are exact in a float,
    // so equality checks work.
    m->push(v, v + 0.25f, -v, -v - 0.25f);
  }
  EXPECT_EQ(m->index(), 1u);
  EXPECT_EQ(m->dry_left(0), 2049.0f);
  EXPECT_EQ(m->dry_right(0), 2049.25f);
  EXPECT_EQ(m->output_left(0), -2049.0f);
  EXPECT_EQ(m->output_right(0), -2049.25f);
  EXPECT_EQ(m->dry_left(1), 2.0f);  // the oldest frame sits at the index
  EXPECT_EQ(m->dry_left(2047), 2048.0f);
}

TEST(HistoryMonitor, ClearZeroesRingsAndIndex) {
  auto m = std::make_unique<HistoryMonitor>();
  // After 3000 pushes every slot is non-zero and the index stands at 3000 - 2048 = 952, so
  // leftovers from either would show after the clear.
  for (int i = 0; i < 3000; ++i) m->push(1.0f, 2.0f, 3.0f, 4.0f);
  m->clear();
  for (int i = 0; i < 3; ++i) m->push(5.0f, 5.0f, 5.0f, 5.0f);
  EXPECT_EQ(m->index(), 3u);
  for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(m->output_right(s), 5.0f);
  for (std::size_t s = 3; s < HistoryMonitor::kFrames; ++s) {
    ASSERT_EQ(m->dry_left(s), 0.0f) << s;
    ASSERT_EQ(m->dry_right(s), 0.0f) << s;
    ASSERT_EQ(m->output_left(s), 0.0f) << s;
    ASSERT_EQ(m->output_right(s), 0.0f) << s;
  }
}

TEST(HistoryMonitor, ReadLatestCopiesTheNewestFramesOldestFirstAndNothingFromBeforeAClear) {
  auto m = std::make_unique<HistoryMonitor>();
  // The newest 2048 of the values 0 to 2999 are 952 to 2999; they start mid-ring at slot 952, so
  // the copy has to cross the wrap.
  for (int i = 0; i < 3000; ++i) m->push(static_cast<float>(i), 0.0f, 0.0f, -static_cast<float>(i));
  std::vector<HistoryFrame> view(HistoryMonitor::kFrames);
  auto r = m->read_latest(view);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, HistoryMonitor::kFrames);
  EXPECT_EQ(view.front().dry_left, 3000.0f - 2048.0f);
  EXPECT_EQ(view.back().output_right, -2999.0f);

  m->clear();
  for (int i = 0; i < 3; ++i) m->push(5.0f, 6.0f, 7.0f, 8.0f);
  // Filled with ones so that a zero in front proves the copy wrote that frame.
  std::vector<HistoryFrame> four(4, HistoryFrame{1.0f, 1.0f, 1.0f, 1.0f});
  r = m->read_latest(four);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 3u);
  EXPECT_EQ(four[0].dry_left, 0.0f) << "a zero frame in front of the three since the clear";
  EXPECT_EQ(four[0].output_right, 0.0f);
  for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(four[k].output_right, 8.0f) << k;
}

}  // namespace
}  // namespace brimholt::core

// History monitor: wrap-around and clearing.
#include <gtest/gtest.h>

#include <memory>

#include "brimholt_core/src/monitor/history_monitor.h"

namespace brimholt::core {
namespace {

TEST(HistoryMonitor, WrapsAfter2048Pushes) {
  auto m = std::make_unique<HistoryMonitor>();
  for (int i = 1; i <= 2049; ++i) {
    const float v = static_cast<float>(i);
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

}  // namespace
}  // namespace brimholt::core

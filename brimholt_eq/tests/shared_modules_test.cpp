// The editor modules other products link: the signal history view's point mapping.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "brimholt_eq/src/shared/signal_history_view.h"

namespace brimholt::eq {
namespace {

TEST(SignalHistoryPoints, MapsEachTraceIntoTheRect) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const gui::Rect rect = gui::Rect::from_ltrb(100.0f, 50.0f, 300.0f, 150.0f);  // centre y 100, half height 50
  const std::vector<SignalHistoryRecord> records{
      {1.0f, -0.5f, 0.5f, -1.0f, 1.0f},
      {kNaN, 0.25f, kInf, 0.25f, 1.0f},
      {-1.0f, 2.0f, -1.0f, 0.0f, 1.0f},
  };
  struct Case {
    const char* what;
    HistorySource source;
    HistoryChannel channel;
    float scale;
    std::vector<float> ys;
  };
  const Case cases[] = {
      // +scale at the top edge, -scale at the bottom edge, non-finite on the centre line.
      {"input L", HistorySource::Input, HistoryChannel::Left, 1.0f, {50.0f, 100.0f, 150.0f}},
      {"input R, beyond the rect", HistorySource::Input, HistoryChannel::Right, 1.0f, {125.0f, 87.5f, 0.0f}},
      {"output L", HistorySource::Output, HistoryChannel::Left, 1.0f, {75.0f, 100.0f, 150.0f}},
      {"difference L (inf - NaN is NaN)",
       HistorySource::Difference,
       HistoryChannel::Left,
       1.0f,
       {125.0f, 100.0f, 100.0f}},
      {"difference R at scale 2", HistorySource::Difference, HistoryChannel::Right, 2.0f, {112.5f, 100.0f, 150.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<gui::Vec2> points;
    signal_history_points<SignalHistoryRecord>(records, c.source, c.channel, rect, c.scale, 0, 2.0f, points);
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(points[k].x, 100.0f + 100.0f * static_cast<float>(k));  // oldest left, newest right
      EXPECT_FLOAT_EQ(points[k].y, c.ys[k]) << "record " << k;
    }
  }

  // A slice that starts later in the trace continues where the first part stopped; a single
  // record with denominator 1 sits on the left edge.
  std::vector<gui::Vec2> points{{-1.0f, -1.0f}};
  signal_history_points<SignalHistoryRecord>(std::span(records).subspan(1), HistorySource::Input, HistoryChannel::Right,
                                             rect, 1.0f, 1, 2.0f, points);
  ASSERT_EQ(points.size(), 3u);  // appended after what was there
  EXPECT_FLOAT_EQ(points[1].x, 200.0f);
  EXPECT_FLOAT_EQ(points[2].x, 300.0f);
  points.clear();
  signal_history_points<SignalHistoryRecord>(std::span(records).first(1), HistorySource::Output, HistoryChannel::Left,
                                             rect, 1.0f, 0, 1.0f, points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], (gui::Vec2{100.0f, 75.0f}));
}

}  // namespace
}  // namespace brimholt::eq

// The editor state's shared values: the top frequency of the plot's axis and the gesture
// memory that the plot writes and the main panel reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "brimholt_eq/src/ui/editor_state.h"
#include "framework/gui/context.h"

namespace brimholt::eq {
namespace {

TEST(EditorState, TopFrequencyFollowsTheCaptureRate) {
  struct Case {
    float rate_hz;
    float top_hz;
  };
  const Case cases[] = {
      {44100.0f, 22000.0f},  // 22005.9 is capped
      {48000.0f, 22000.0f}, {192000.0f, 22000.0f},
      {32000.0f, 15968.0f},                    // 10k is then the last grid line
      {8000.0f, 3992.0f},   {500.0f, 499.0f},  // rates below 1 kHz count as 1 kHz
      {0.0f, 499.0f},       {std::numeric_limits<float>::quiet_NaN(), 499.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(top_frequency_hz(c.rate_hz), c.top_hz, 0.01f) << "rate " << c.rate_hz;
  }
}

TEST(EditorState, GestureMemoryDefaultsAndRoundTrips) {
  gui::Context ctx;
  EXPECT_TRUE(read_selected_bands(ctx).empty());
  EXPECT_FALSE(read_dragging_band(ctx));
  EXPECT_FALSE(read_box_select_start(ctx));

  store_selected_bands(ctx, {7, 2});
  store_dragging_band(ctx, 7);
  store_box_select_start(ctx, gui::Vec2{120.0f, 80.5f});
  EXPECT_EQ(read_selected_bands(ctx), (BandSelection{2, 7}));
  EXPECT_EQ(read_dragging_band(ctx), 7u);
  EXPECT_EQ(read_box_select_start(ctx), (gui::Vec2{120.0f, 80.5f}));

  // A drag stop stores "no band"; the value stays stored but reads as none.
  store_dragging_band(ctx, std::nullopt);
  store_box_select_start(ctx, std::nullopt);
  EXPECT_FALSE(read_dragging_band(ctx));
  EXPECT_FALSE(read_box_select_start(ctx));
  EXPECT_TRUE(ctx.memory().contains_any(dragging_band_id()));
}

TEST(EditorState, SelectionIteratesInIndexOrder) {
  BandSelection s{11, 0, 5, 31, 40};  // 40 cannot be held
  std::vector<std::size_t> seen(s.begin(), s.end());
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 5, 11, 31}));
  EXPECT_EQ(s.first(), 0u);
  s.toggle(0);
  s.toggle(3);
  EXPECT_EQ(s, (BandSelection{3, 5, 11, 31}));
}

}  // namespace
}  // namespace brimholt::eq

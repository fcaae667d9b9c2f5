// The test product's editor driven headless: its button and slider must reach the host as
// well-formed parameter gestures.
#include <imgui.h>

#include <gtest/gtest.h>

#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::test_product {
namespace {

using testing::RecordingGuiContext;
using Event = RecordingGuiContext::Event;

constexpr gui::Color32 kTrack = gui::Color32::from_rgb(37, 45, 61);

class TestGainEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(3);
  }
  gui::Rect track() const {
    const auto tracks = harness_->find_shapes(gui::PaintRecord::Kind::Rect, kTrack);
    EXPECT_EQ(tracks.size(), 1u);
    return tracks.empty() ? gui::Rect() : tracks.front().rect;
  }
  RecordingGuiContext& rec() { return *harness_->recorder(); }
  TestGainParams& params() { return host_.plugin_as<TestGainPlugin>().test_params(); }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(TestGainEditorTest, ButtonTogglesBypassInOneGesturePerClick) {
  const auto off = harness_->text_center("Bypass: off");
  ASSERT_TRUE(off);
  harness_->click(*off);
  EXPECT_EQ(rec().events(),
            (std::vector<Event>{RecordingGuiContext::begin("bypass"), RecordingGuiContext::set("bypass", 1.0f),
                                RecordingGuiContext::end("bypass")}));
  EXPECT_TRUE(params().bypass.value());

  harness_->run_frame();
  const auto on = harness_->text_center("Bypass: on");
  ASSERT_TRUE(on);
  rec().clear();
  harness_->click(*on);
  EXPECT_EQ(rec().events(),
            (std::vector<Event>{RecordingGuiContext::begin("bypass"), RecordingGuiContext::set("bypass", 0.0f),
                                RecordingGuiContext::end("bypass")}));
  EXPECT_FALSE(params().bypass.value());
}

TEST_F(TestGainEditorTest, SliderDragIsOneGestureEndingAtThePointer) {
  const gui::Rect t = track();
  const float y = t.center().y;
  harness_->drag({t.left() + 0.25f * t.width(), y}, {t.left() + 0.75f * t.width(), y}, 5);

  const auto events = rec().events_for("gain");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), RecordingGuiContext::begin("gain"));
  EXPECT_EQ(events.back(), RecordingGuiContext::end("gain"));
  std::string why;
  EXPECT_TRUE(rec().gestures_well_formed(&why)) << why;
  int begins = 0;
  float last = -1.0f;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::Begin) ++begins;
    if (e.kind == Event::Kind::Set) {
      EXPECT_GE(e.value, last) << "a rightward drag only raises the value";
      last = e.value;
    }
  }
  EXPECT_EQ(begins, 1);
  EXPECT_NEAR(last, 0.75f, 1e-4f);
  EXPECT_NEAR(params().gain.value(), 12.0f, 1e-2f);
  EXPECT_TRUE(rec().events_for("bypass").empty());
}

TEST_F(TestGainEditorTest, SliderClickWithoutDragJumpsInOneGesture) {
  const gui::Rect t = track();
  // Moving less than the drag threshold between press and release is still a click.
  const gui::Vec2 p{t.left() + 0.5f * t.width(), t.center().y};
  harness_->press(p);
  harness_->run_frame();
  harness_->release(p + gui::Vec2{3.0f, 0.0f});
  harness_->run_frame();
  const auto events = rec().events_for("gain");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], RecordingGuiContext::begin("gain"));
  EXPECT_EQ(events[1].kind, Event::Kind::Set);
  EXPECT_NEAR(events[1].value, 0.5f + 3.0f / t.width(), 1e-4f);
  EXPECT_EQ(events[2], RecordingGuiContext::end("gain"));
}

TEST_F(TestGainEditorTest, DragReleasedOutsideTheWindowStillEndsTheGesture) {
  const gui::Rect t = track();
  const float y = t.center().y;
  harness_->drag({t.left() + 0.5f * t.width(), y}, {t.left() - 400.0f, y + 600.0f}, 3);
  const auto events = rec().events_for("gain");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), RecordingGuiContext::end("gain"));
  EXPECT_TRUE(rec().gestures_well_formed());
  EXPECT_FLOAT_EQ(params().gain.value(), -24.0f);  // clamped at the bottom of the range
}

TEST_F(TestGainEditorTest, EditorSendsTheNavigationKeyPolicyOnce) {
  harness_->run_frames(5);
  const plugin::HostKeyboardPolicy policy = harness_->policy().get();
  EXPECT_EQ(policy.mode, plugin::HostKeyboardPolicy::Mode::ConsumeListed);
  EXPECT_EQ(policy.keys.size(), 7u);
  EXPECT_EQ(harness_->policy().changes(), 1u);
}

}  // namespace
}  // namespace brimholt::test_product

namespace brimholt::test_product {
namespace {

TEST(TestGainEditorDpi, ClicksAreInLogicalPointsAtAnyScale) {
  testing::OfflineHost host{plugin::product_description()};
  auto h = testing::GuiHarness::for_editor(host.instance(), {.pixels_per_point = 2.0f});
  ASSERT_NE(h, nullptr);
  h->run_frames(3);
  const auto off = h->text_center("Bypass: off");
  ASSERT_TRUE(off);
  h->click(*off);
  EXPECT_TRUE(host.plugin_as<TestGainPlugin>().test_params().bypass.value());
  // The draw data is in physical pixels: twice the logical window size.
  EXPECT_FLOAT_EQ(h->last_output().draw_data->DisplaySize.x, 2.0f * 1600.0f);
}

}  // namespace
}  // namespace brimholt::test_product

// The noise suppressor's editor driven headless: the measured-reduction readout, the span
// label at each history rate, the signal view's least height, a frame in which the writer
// overtakes every copy of the history, where gains land in the reduction strip, the advanced
// strip's knobs, and the host keyboard policy.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "brimholt_bx4/src/shared/compressor_history_view.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_noise_suppressor/src/lib/noise_plugin.h"
#include "brimholt_noise_suppressor/src/ui/noise_editor.h"
#include "brimholt_noise_suppressor/src/ui/reduction_signal_view.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"

namespace brimholt::noise {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;
using Kind = gui::PaintRecord::Kind;

const std::vector<std::string> kSevenKeys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};

TEST(NoiseEditorTexts, ReductionReadout) {
  const std::pair<float, const char*> cases[] = {
      {-6.02f, "6.0 dB"}, {-40.0f, "40.0 dB"}, {0.0f, "0.0 dB"}, {-0.04f, "0.0 dB"}, {-23.96f, "24.0 dB"}};
  for (const auto& [cell, text] : cases) EXPECT_EQ(reduction_text(cell), text) << cell;
}

class NoiseEditor : public ::testing::Test {
 protected:
  void open(std::optional<float> rate) {
    host_ = std::make_unique<testing::OfflineHost>(plugin::product_description());
    if (rate) {
      ASSERT_TRUE(host_->activate(*rate, 512));
    }
    harness_ = testing::GuiHarness::for_editor(host_->instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  NoiseSuppressorPlugin& noise() { return host_->plugin_as<NoiseSuppressorPlugin>(); }
  std::unique_ptr<testing::OfflineHost> host_;
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(NoiseEditor, SpanLabelFollowsTheHistoryRate) {
  const std::pair<std::optional<float>, const char*> cases[] = {
      {std::nullopt, "46.4 ms"}, {44100.0f, "46.4 ms"}, {48000.0f, "42.7 ms"}};
  for (const auto& [rate, ms] : cases) {
    SCOPED_TRACE(ms);
    open(rate);
    const std::string label = std::string("L / R independent \u00b7 ") + ms + " \u00b7 signed linear amplitude";
    EXPECT_TRUE(harness_->find_drawn_text(label)) << label;
  }
}

TEST_F(NoiseEditor, SectionsReadoutAndAdvancedKnobs) {
  open(48000.0f);
  for (std::string_view title : {kSuppressTitle, kSignalTitle}) EXPECT_TRUE(harness_->text_record(title)) << title;
  EXPECT_TRUE(harness_->find_drawn_text("0.0 dB")) << "the cell starts at 0 dB";
  noise().gain_reduction()->db.store(-6.02f);
  harness_->run_frames(2);
  EXPECT_TRUE(harness_->find_drawn_text("6.0 dB"));
  // The advanced strip starts open with both mask-time knobs.
  EXPECT_TRUE(harness_->find_drawn_text(kAdvancedHeader));
  EXPECT_TRUE(harness_->find_drawn_text("Attack"));
  EXPECT_TRUE(harness_->find_drawn_text("Release"));
  EXPECT_TRUE(harness_->find_drawn_text("Steady noise down"));
}

TEST_F(NoiseEditor, KeyboardPolicy) {
  open(48000.0f);
  // The first frame sends the navigation keys; frames without a change send nothing.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(5);
  EXPECT_EQ(harness_->policy().changes(), 1u);
  // Ctrl held passes every key to the host.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
}

// The view alone in a window of a given size, over a history a test fills.
struct ViewFixture {
  explicit ViewFixture(float height)
      : h([this](gui::Ui& ui) { reduction_signal_view(ui, *history, between); }, {},
          testing::HarnessOptions{.width = 900.0f, .height = height}) {}
  std::shared_ptr<SignalHistory> history = std::make_shared<SignalHistory>();
  std::function<void()> between;
  testing::GuiHarness h;

  std::optional<gui::Rect> plot() const {
    for (const auto& r : h.find_shapes(Kind::Rect))
      if (r.fill == core::palette::kWellFill) return r.rect;
    return std::nullopt;
  }
  // The points of the gain-reduction trace.
  std::vector<gui::Vec2> gain_trace() const {
    for (const auto& r : h.find_shapes(Kind::Path, bx4::kHistoryGuideColor))
      if (r.stroke.width == 1.8f) return r.points;
    return {};
  }
};

TEST(ReductionSignalView, KeepsItsLeastHeightInAShortArea) {
  ViewFixture f(120.0f);
  f.h.run_frames(2);
  const auto plot = f.plot();
  ASSERT_TRUE(plot);
  EXPECT_FLOAT_EQ(plot->height(), kSignalViewMinHeight);
}

TEST(ReductionSignalView, GainsAtTheStripsEnds) {
  ViewFixture f(500.0f);
  // Half the records at 0.01 (-40 dB) and below, half at 1 and above.
  for (int i = 0; i < 2048; ++i) {
    const float gain = i < 512 ? 0.01f : i < 1024 ? 1e-4f : i < 1536 ? 1.0f : 2.0f;
    f.history->push({0.1f, -0.1f, 0.05f, -0.05f, gain});
  }
  f.h.run_frames(2);
  const auto plot = f.plot();
  ASSERT_TRUE(plot);
  const std::vector<gui::Vec2> trace = f.gain_trace();
  ASSERT_EQ(trace.size(), 2048u);
  const float top = plot->top() + 0.875f * plot->height();
  const float bottom = plot->bottom() - 4.0f;
  for (int i : {0, 511, 512, 1023}) EXPECT_FLOAT_EQ(trace[i].y, bottom - 1.0f) << i;
  for (int i : {1024, 1535, 1536, 2047}) EXPECT_FLOAT_EQ(trace[i].y, top + 1.0f) << i;
  EXPECT_FLOAT_EQ(trace.front().x, plot->left() + 4.0f);
  EXPECT_FLOAT_EQ(trace.back().x, plot->right() - 4.0f);
  EXPECT_TRUE(f.h.find_drawn_text("L \u00b7 \u00b11.00 FS"));
  EXPECT_TRUE(f.h.find_drawn_text("R \u00b7 \u00b11.00 FS"));
}

TEST(ReductionSignalView, OvertakenOnEveryCopyShowsOnlyLegendAndLabel) {
  ViewFixture f(500.0f);
  f.between = [&] {
    for (int i = 0; i < 2048; ++i) f.history->push({0.0f, 0.0f, 0.0f, 0.0f, 0.5f});
  };
  f.h.run_frames(2);
  EXPECT_TRUE(f.h.find_drawn_text("Audible output"));
  EXPECT_TRUE(f.h.find_drawn_text("signed linear amplitude"));
  EXPECT_FALSE(f.plot()) << "no grid";
  EXPECT_TRUE(f.h.find_text("GAIN REDUCTION").empty());
  EXPECT_TRUE(f.gain_trace().empty());
  // A writer that leaves room: the whole view.
  f.between = [&] { f.history->push({0.0f, 0.0f, 0.0f, 0.0f, 0.5f}); };
  f.h.run_frames(2);
  EXPECT_TRUE(f.plot());
  EXPECT_FALSE(f.h.find_text("GAIN REDUCTION").empty());
}

}  // namespace
}  // namespace brimholt::noise

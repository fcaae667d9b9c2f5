// The equaliser's whole editor driven headless through its frame hook: the selection the
// panel hands on, the analysis drawers and the host keyboard policy.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_eq/src/lib/eq_plugin.h"
#include "brimholt_eq/src/ui/editor_state.h"
#include "brimholt_eq/src/ui/main_panel.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"

namespace brimholt::eq {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;

const std::vector<std::string> kSevenKeys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};

TEST(MainPanel, PrunesTheSelectionToPresentVisibleBands) {
  struct Case {
    const char* what;
    std::int32_t active_bands;
    std::vector<int> absent;  // slots whose `present` is off
    BandSelection stored;
    BandSelection kept;
  };
  const Case cases[] = {
      {"beyond the visible count", 4, {}, {2, 7}, {2}},    {"a cleared slot", 12, {5}, {0, 5, 11}, {0, 11}},
      {"indexes above 11", 12, {}, {3, 12, 31}, {3}},      {"no visible band", 0, {}, {0, 1}, {}},
      {"everything kept", 12, {}, {0, 6, 11}, {0, 6, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EqParams params;
    params.active_bands_count.set_plain_value(static_cast<float>(c.active_bands));
    for (const int i : c.absent) params.bands[static_cast<std::size_t>(i)].present.set_plain_value(0.0f);
    EXPECT_EQ(prune_selection(c.stored, visible_band_count(params), params), c.kept);
  }
}

class EqEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  gui::Context& ctx() { return harness_->context(); }
  bool flag(std::string_view key) { return ctx().memory().get_or<bool>(gui::Id(key), false); }
  const ImGuiWindow* drawer_window(std::string_view title) {
    for (ImGuiWindow* w : ctx().imgui_context()->Windows) {
      if (std::string_view(w->Name).starts_with(std::string(title) + "###") && w->Active) return w;
    }
    return nullptr;
  }
  void click_text(std::string_view text) {
    const auto at = harness_->text_center(text);
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    harness_->run_frame();
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(EqEditor, SelectionOfBandsThatAreGoneIsDroppedInTheSameFrame) {
  host_.set_param("active_bands_count", 4);
  store_selected_bands(ctx(), {2, 7});
  harness_->run_frame();
  EXPECT_EQ(read_selected_bands(ctx()), (BandSelection{2}));
  EXPECT_TRUE(harness_->find_drawn_text("BAND 3")) << "the band panel shows the one band left";

  host_.set_param("b3_present", 0);
  harness_->run_frame();
  EXPECT_TRUE(read_selected_bands(ctx()).empty());
  EXPECT_FALSE(harness_->find_drawn_text("BAND 3"));
  EXPECT_TRUE(harness_->find_drawn_text("Use + Add Band"));
}

TEST_F(EqEditor, DrawerButtonsToggleTheirWindows) {
  EXPECT_FALSE(flag(kHistogramOpenKey));
  EXPECT_FALSE(harness_->find_drawn_text("AMPLITUDE DISTRIBUTION"));

  // A click opens, a second click closes.
  click_text(kHistogramWindowTitle);
  EXPECT_TRUE(flag(kHistogramOpenKey));
  harness_->run_frame();
  const ImGuiWindow* w = drawer_window(kHistogramWindowTitle);
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 1080.0f);
  EXPECT_FLOAT_EQ(w->Size.y, 420.0f);
  EXPECT_TRUE(harness_->find_drawn_text("AMPLITUDE DISTRIBUTION"));
  EXPECT_TRUE(harness_->find_drawn_text("Waiting for captured samples")) << "no audio has been captured";
  click_text(kHistogramWindowTitle);
  EXPECT_FALSE(flag(kHistogramOpenKey));
  harness_->run_frame();
  EXPECT_FALSE(harness_->find_drawn_text("AMPLITUDE DISTRIBUTION"));

  // Both windows open at once; each closes with its own close button and its drawer button
  // opens it again.
  click_text(kHistogramWindowTitle);
  click_text(kWaveformsWindowTitle);
  harness_->run_frame();
  EXPECT_TRUE(flag(kHistogramOpenKey));
  EXPECT_TRUE(flag(kWaveformsOpenKey));
  EXPECT_TRUE(harness_->find_drawn_text("Audible output"));
  w = drawer_window(kWaveformsWindowTitle);
  ASSERT_NE(w, nullptr);
  // The second window first opens below the first one's title bar, not on top of it.
  const ImGuiWindow* h = drawer_window(kHistogramWindowTitle);
  ASSERT_NE(h, nullptr);
  ImGui::SetCurrentContext(ctx().imgui_context());  // the title bar's height reads the context
  EXPECT_GE(w->Pos.y - h->Pos.y, h->TitleBarHeight());
  EXPECT_GT(w->Pos.x, h->Pos.x);
  harness_->click({w->Pos.x + w->Size.x - 10.0f, w->Pos.y + 8.0f});
  harness_->run_frame();
  EXPECT_FALSE(flag(kWaveformsOpenKey));
  EXPECT_TRUE(flag(kHistogramOpenKey));
  click_text(kWaveformsWindowTitle);
  EXPECT_TRUE(flag(kWaveformsOpenKey));
}

TEST_F(EqEditor, KeyboardPolicyIsSentOnlyWhenItChanges) {
  // The first frame sent the navigation keys; frames since then changed nothing.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(5);
  EXPECT_EQ(harness_->policy().changes(), 1u);

  harness_->queue(gui::InputEvent::key_event("Alt", true, gui::Modifiers{.alt = true}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
  harness_->queue(gui::InputEvent::key_event("Alt", false, {}));
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  EXPECT_EQ(harness_->policy().changes(), 3u);
}

// Escape in the editor closes the open drop-down list and nothing else: an open drawer window
// and the selection stay, and a second Escape with nothing open changes nothing.
TEST_F(EqEditor, EscapeClosesTheInnermostOpenPopupOnly) {
  const auto popups = [&] { return ctx().imgui_context()->OpenPopupStack.Size; };
  host_.set_param("active_bands_count", 3);
  host_.set_param("b1_type", 2);
  host_.set_param("b1_present", 1);
  store_selected_bands(ctx(), {0});
  harness_->run_frame();
  click_text(kHistogramWindowTitle);
  ASSERT_TRUE(flag(kHistogramOpenKey));
  // Out of the drawer window's way: drag it far down and right by its title bar.
  const ImGuiWindow* w = drawer_window(kHistogramWindowTitle);
  ASSERT_NE(w, nullptr);
  harness_->drag({w->Pos.x + 200.0f, w->Pos.y + 8.0f}, {w->Pos.x + 1300.0f, w->Pos.y + 700.0f}, 6);
  harness_->run_frames(2);

  // The band type's drop-down, from the band panel.
  const auto type = harness_->find_drawn_text("BAND 1");
  ASSERT_TRUE(type);
  const auto combo = harness_->text_record("Bell");
  ASSERT_TRUE(combo);
  harness_->click(combo->rect.center());
  harness_->run_frame();
  ASSERT_EQ(popups(), 1);

  harness_->key("Escape");
  harness_->run_frames(2);
  EXPECT_EQ(popups(), 0);
  EXPECT_TRUE(flag(kHistogramOpenKey)) << "the drawer window is no popup";
  EXPECT_EQ(read_selected_bands(ctx()), (BandSelection{0}));

  harness_->key("Escape");
  harness_->run_frames(2);
  EXPECT_TRUE(flag(kHistogramOpenKey)) << "an Escape with nothing open closes nothing";
  EXPECT_EQ(read_selected_bands(ctx()), (BandSelection{0}));
}

}  // namespace
}  // namespace brimholt::eq

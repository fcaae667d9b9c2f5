// The framework test product's editor view through its built bundle, embedded the way a
// host embeds it: the controller's view attached to a parent window on a private Xvfb
// server, the host frame's run loop firing its timer and descriptor handler. What the
// window shows is read back from the server; edits are read from the component handler.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "framework/plugin/params.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/test_product/test_gain.h"
#include "framework/vst3/tests/test_host.h"
// X headers last: their macros clash with names in other headers.
#include "framework/testing/x11_host_window.h"

namespace brimholt::vst3 {
namespace {

using brimholt::testing::X11HostWindow;
using Geometry = X11HostWindow::Geometry;
using test_host::ComponentHandler;
using test_host::Instance;
using test_host::Module;
using test_host::PlugFrame;

constexpr std::size_t kDrawnColours = 8;  // background, slider, button, text

class EditorViewDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
    std::string error;
    module_ = Module::load(BRIMHOLT_VST3_BUNDLE_PATH, &error);
    ASSERT_TRUE(module_) << error;
    instance_ = Instance::create(*module_, &error);
    ASSERT_TRUE(instance_) << error;
    view_ = instance_->controller()->createView(abi::kViewTypeEditor);
    ASSERT_NE(view_, nullptr) << "the test product has an editor";
    ASSERT_EQ(view_->setFrame(&frame_), abi::kResultOk);
    void* scaling = nullptr;
    ASSERT_EQ(view_->queryInterface(abi::IPlugViewContentScaleSupport::iid.bytes, &scaling), abi::kResultOk);
    scaling_ = static_cast<abi::IPlugViewContentScaleSupport*>(scaling);
  }
  void TearDown() override {
    if (scaling_) scaling_->release();
    if (view_) {
      view_->setFrame(nullptr);
      EXPECT_EQ(view_->release(), 0u) << "the host's reference was the last one";
    }
    EXPECT_EQ(frame_.refs(), 0) << "the view kept references to the host frame";
    instance_.reset();
    module_.reset();
  }

  bool run_until(const std::function<bool()>& done) { return frame_.run_until(done); }
  void run_for(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    run_until([&] { return std::chrono::steady_clock::now() >= end; });
  }
  ::testing::AssertionResult geometry_becomes(Geometry want) {
    std::optional<Geometry> got;
    if (run_until([&] { return (got = x_.geometry(x_.only_child())) == want; })) return ::testing::AssertionSuccess();
    if (!got) return ::testing::AssertionFailure() << "no child window";
    return ::testing::AssertionFailure() << got->width << " x " << got->height
                                         << (got->viewable ? " viewable" : " unmapped");
  }
  ::testing::AssertionResult drawn() {
    std::size_t colours = 0;
    if (run_until([&] { return (colours = x_.distinct_colours(x_.only_child())) >= kDrawnColours; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the window holds " << colours << " colours";
  }
  abi::tresult attach() {
    return view_->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(x_.parent())),
                           abi::kPlatformTypeX11EmbedWindowID);
  }
  abi::ViewRect size() {
    abi::ViewRect r{};
    EXPECT_EQ(view_->getSize(&r), abi::kResultOk);
    return r;
  }

  X11HostWindow x_;
  std::unique_ptr<Module> module_;
  std::unique_ptr<Instance> instance_;
  PlugFrame frame_;
  abi::IPlugView* view_ = nullptr;
  abi::IPlugViewContentScaleSupport* scaling_ = nullptr;
};

TEST_F(EditorViewDisplayTest, AttachedViewDrawsFromTheRunLoopResizesRescalesAndIsRemovedCleanly) {
  ASSERT_EQ(scaling_->setContentScaleFactor(1.5f), abi::kResultOk);
  abi::ViewRect want{0, 0, 750, 450};
  ASSERT_EQ(view_->checkSizeConstraint(&want), abi::kResultOk);
  ASSERT_EQ(view_->onSize(&want), abi::kResultOk);
  EXPECT_EQ(size().width(), 750);
  EXPECT_EQ(size().height(), 450);

  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE("attach " + std::to_string(cycle));
    ASSERT_EQ(attach(), abi::kResultOk);
    ASSERT_EQ(frame_.timers.size(), 1u);
    ASSERT_EQ(frame_.descriptors.size(), 1u);
    ASSERT_TRUE(geometry_becomes({750, 450, true}));
    ASSERT_TRUE(drawn()) << "the run loop drew no frame";
    ASSERT_EQ(view_->removed(), abi::kResultOk);
    EXPECT_TRUE(x_.children().empty());
    EXPECT_TRUE(frame_.timers.empty());
    EXPECT_TRUE(frame_.descriptors.empty());
  }

  ASSERT_EQ(attach(), abi::kResultOk);
  ASSERT_TRUE(drawn());
  // The host resizes: first to what the view takes, then the window follows.
  EXPECT_EQ(view_->canResize(), abi::kResultTrue);
  abi::ViewRect odd{10, 10, 911, 610};  // 901 x 600
  ASSERT_EQ(view_->checkSizeConstraint(&odd), abi::kResultOk);
  EXPECT_EQ(odd.left, 10);
  EXPECT_EQ(odd.width(), 902) << "whole points at 1.5 pixels a point";
  EXPECT_EQ(odd.height(), 600);
  ASSERT_EQ(view_->onSize(&odd), abi::kResultOk);
  EXPECT_EQ(size().width(), 902);
  ASSERT_TRUE(geometry_becomes({902, 600, true}));
  EXPECT_TRUE(frame_.resize_requests.empty()) << "the host's own resize is not asked back";

  // A new scale while attached: the window opens again at the new pixel size and the host
  // frame is asked for it; the run loop watches the new window's connection.
  ASSERT_EQ(scaling_->setContentScaleFactor(1.0f), abi::kResultOk);
  ASSERT_EQ(frame_.resize_requests.size(), 1u);
  EXPECT_EQ(frame_.resize_requests[0].width(), 601);
  EXPECT_EQ(frame_.resize_requests[0].height(), 400);
  ASSERT_TRUE(geometry_becomes({601, 400, true}));
  ASSERT_TRUE(drawn());
  EXPECT_EQ(frame_.timers.size(), 1u);
  EXPECT_EQ(frame_.descriptors.size(), 1u);

  ASSERT_EQ(view_->removed(), abi::kResultOk);
  EXPECT_TRUE(x_.children().empty());
  EXPECT_TRUE(frame_.timers.empty());
  EXPECT_TRUE(frame_.descriptors.empty());
  EXPECT_EQ(X11HostWindow::errors(), 0);
}

TEST_F(EditorViewDisplayTest, AClickOnTheBypassButtonReachesTheHandlerAsOneGesture) {
  // Where the button is, from a headless run of the same editor at the same size.
  std::optional<gui::Vec2> button;
  {
    brimholt::testing::OfflineHost host(plugin::product_description());
    host.plugin_as<test_product::TestGainPlugin>().test_params().editor_state->set_size({500, 300});
    auto harness = brimholt::testing::GuiHarness::for_editor(host.instance());
    ASSERT_NE(harness, nullptr);
    harness->run_frames(3);
    button = harness->text_center("Bypass: off");
  }
  ASSERT_TRUE(button);
  constexpr float kScale = 2.0f;
  ASSERT_EQ(scaling_->setContentScaleFactor(kScale), abi::kResultOk);
  abi::ViewRect want{0, 0, 1000, 600};
  ASSERT_EQ(view_->onSize(&want), abi::kResultOk);
  ASSERT_EQ(attach(), abi::kResultOk);
  ASSERT_TRUE(drawn());

  const Window child = x_.only_child();
  const int x = static_cast<int>(button->x * kScale);
  const int y = static_cast<int>(button->y * kScale);
  x_.motion(child, x, y, 0);
  run_for(std::chrono::milliseconds(60));
  x_.button(child, true, x, y);
  run_for(std::chrono::milliseconds(60));
  x_.button(child, false, x, y, Button1Mask);
  const abi::ParamID bypass = plugin::host_param_id("bypass");
  ComponentHandler& handler = instance_->handler();
  ASSERT_TRUE(run_until([&] { return handler.edits.size() >= 3; })) << "no edit reached the handler";
  ASSERT_EQ(handler.edits.size(), 3u);
  EXPECT_EQ(handler.edits[0].kind, ComponentHandler::Edit::Kind::Begin);
  EXPECT_EQ(handler.edits[1].kind, ComponentHandler::Edit::Kind::Perform);
  EXPECT_EQ(handler.edits[1].value, 1.0);
  EXPECT_EQ(handler.edits[2].kind, ComponentHandler::Edit::Kind::End);
  for (const auto& edit : handler.edits) EXPECT_EQ(edit.id, bypass);
  EXPECT_EQ(instance_->controller()->getParamNormalized(bypass), 1.0);
  ASSERT_EQ(view_->removed(), abi::kResultOk);
}

}  // namespace
}  // namespace brimholt::vst3

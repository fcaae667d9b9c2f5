// The editor view with a real child window from the window shell, under a private Xvfb
// server: a stand-in editor opens the shell's window with a small frame source, the view
// embeds it in a host window and the host's run loop (the test frame) drives it.
#include "framework/vst3/plug_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/plugin/plugin.h"
#include "framework/vst3/plugin_object.h"
#include "framework/vst3/tests/test_host.h"
#include "framework/window/tests/demo_frame_source.h"
#include "framework/window/window.h"
// X headers last: their macros clash with names in other headers.
#include "framework/window/tests/x11_test_host.h"

namespace brimholt::vst3 {
namespace {

using window::testing::DemoFrameSource;
using window::testing::DemoRecord;

// An editor whose windows are the shell's, drawing the demo frame source.
class ShellEditor final : public plugin::Editor {
 public:
  explicit ShellEditor(std::shared_ptr<DemoRecord> record) : record_(std::move(record)) {}
  std::unique_ptr<plugin::EditorWindow> spawn(const plugin::ParentWindow& parent,
                                              std::shared_ptr<plugin::GuiContext> /*context*/) override {
    window::WindowOptions options;
    options.parent = parent;
    options.size = size_;
    options.scale = scale_;
    std::string error;
    auto w = window::open_window(options, std::make_unique<DemoFrameSource>(record_), &error);
    EXPECT_NE(w, nullptr) << error;
    return w;
  }
  plugin::EditorSize size() const override { return size_; }
  bool set_scale_factor(float scale) override {
    scale_ = scale;
    return true;
  }
  float scale_factor() const override { return scale_; }
  bool set_size(plugin::EditorSize size) override {
    size_ = size;
    return true;
  }

 private:
  std::shared_ptr<DemoRecord> record_;
  plugin::EditorSize size_{400, 300};
  float scale_ = 1.0f;
};

class PlugViewDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(host_.display(), nullptr) << "needs an X display: run through framework/testing/with_xvfb.sh";
    object_ = PluginObject::create(plugin::product_description());
    view_ = PlugView::create(*object_, editor_);
    view_->setFrame(&frame_);
  }
  void TearDown() override {
    if (view_) {
      EXPECT_EQ(view_->release(), 0u);
    }
    if (object_) {
      EXPECT_EQ(object_->release(), 0u);
    }
    EXPECT_EQ(frame_.refs(), 0);
  }

  bool run_until(const std::function<bool()>& done) { return frame_.run_until(done); }

  bool child_geometry(unsigned& width, unsigned& height) {
    XSync(host_.display(), False);
    const Window child = host_.only_child(host_.parent());
    if (child == 0) return false;
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned border = 0;
    unsigned depth = 0;
    return XGetGeometry(host_.display(), child, &root, &x, &y, &width, &height, &border, &depth) != 0;
  }

  window::testing::TestHost host_;
  std::shared_ptr<DemoRecord> record_ = std::make_shared<DemoRecord>();
  plugin::EmbeddedEditor editor_{std::make_unique<ShellEditor>(record_)};  // outlives the view
  PluginObject* object_ = nullptr;
  PlugView* view_ = nullptr;
  test_host::PlugFrame frame_;
};

TEST_F(PlugViewDisplayTest, EmbedsAScaledChildWindowThatTheHostRunLoopDrawsAndResizes) {
  ASSERT_EQ(view_->setContentScaleFactor(1.5f), abi::kResultOk);
  void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(host_.parent()));
  ASSERT_EQ(view_->attached(parent, abi::kPlatformTypeX11EmbedWindowID), abi::kResultOk);
  ASSERT_EQ(frame_.timers.size(), 1u);
  ASSERT_EQ(frame_.descriptors.size(), 1u) << "the window's X connection goes to the run loop";
  EXPECT_GE(frame_.descriptors[0].fd, 0);

  unsigned width = 0;
  unsigned height = 0;
  ASSERT_TRUE(child_geometry(width, height)) << "no child window in the host window";
  EXPECT_EQ(width, 600u);
  EXPECT_EQ(height, 450u);
  ASSERT_TRUE(run_until([&] { return record_->frames.size() >= 3; })) << "the run loop drew no frames";
  EXPECT_FLOAT_EQ(record_->frames.back().pixels_per_point, 1.5f);

  // The host resizes its window: the child follows in physical pixels.
  abi::ViewRect rect{0, 0, 900, 750};
  ASSERT_EQ(view_->onSize(&rect), abi::kResultOk);
  ASSERT_TRUE(run_until([&] { return child_geometry(width, height) && width == 900u && height == 750u; }))
      << width << " x " << height;
  ASSERT_TRUE(run_until([&] { return record_->frames.back().width == 600.0f; }));
  EXPECT_FLOAT_EQ(record_->frames.back().height, 500.0f);

  ASSERT_EQ(view_->removed(), abi::kResultOk);
  EXPECT_TRUE(frame_.timers.empty());
  EXPECT_TRUE(frame_.descriptors.empty());
  XSync(host_.display(), False);
  EXPECT_EQ(host_.only_child(host_.parent()), 0u) << "the child window is gone";
  EXPECT_TRUE(record_->destroyed);
}

}  // namespace
}  // namespace brimholt::vst3

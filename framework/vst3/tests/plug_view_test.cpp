// The editor view with a stand-in editor: embedding into the host window, the host's run
// loop, sizes under content scaling, resize requests, and the one editor an object keeps
// across its views. No display is needed: the stand-in records what a real editor window
// would be asked to do.
#include "framework/vst3/plug_view.h"

#include <gtest/gtest.h>

#include "framework/plugin/plugin.h"
#include "framework/testing/stand_in_editor.h"
#include "framework/tests/test_product/test_gain.h"
#include "framework/vst3/plugin_object.h"
#include "framework/vst3/tests/test_host.h"

namespace brimholt::vst3 {
namespace {

using test_host::PlugFrame;

using brimholt::testing::StandInEditor;

struct EditorLog : brimholt::testing::StandInEditorLog {
  int editors_made = 0;  // times the product was asked for its editor
};

// The log the product's editors write to (each test starts a new one).
std::shared_ptr<EditorLog>& current_log() {
  static std::shared_ptr<EditorLog> log;
  return log;
}

// The test product, with a stand-in for its editor.
class StandInEditorProduct final : public test_product::TestGainPlugin {
 public:
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& /*executor*/) override {
    ++current_log()->editors_made;
    return std::make_unique<StandInEditor>(current_log());
  }
};

const plugin::PluginDescription& stand_in_description() {
  static const plugin::PluginDescription d = [] {
    plugin::PluginDescription desc = plugin::product_description();
    desc.create = [] { return std::make_unique<StandInEditorProduct>(); };
    return desc;
  }();
  return d;
}

class PlugViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current_log() = log_;
    object_ = PluginObject::create(stand_in_description());
    view_ = create_view();
    ASSERT_NE(view_, nullptr);
    view_->setFrame(&frame_);
  }
  void TearDown() override {
    if (view_) {
      EXPECT_EQ(view_->release(), 0u);
    }
    EXPECT_EQ(frame_.refs(), 0);
    EXPECT_EQ(object_->release(), 0u) << "the view gave its reference on the object back";
    log_->context.reset();
    current_log().reset();
  }

  PlugView* create_view() { return static_cast<PlugView*>(object_->createView(abi::kViewTypeEditor)); }
  abi::tresult attach(PlugView* view) { return view->attached(parent_, abi::kPlatformTypeX11EmbedWindowID); }

  void* parent_ = reinterpret_cast<void*>(std::uintptr_t{0x2a0001});
  std::shared_ptr<EditorLog> log_ = std::make_shared<EditorLog>();
  PluginObject* object_ = nullptr;
  PlugView* view_ = nullptr;
  PlugFrame frame_;
};

TEST_F(PlugViewTest, AttachingEmbedsTheWindowAndDrivesItFromTheHostRunLoop) {
  ASSERT_EQ(view_->attached(parent_, abi::kPlatformTypeX11EmbedWindowID), abi::kResultOk);
  EXPECT_EQ(log_->parent.kind, plugin::ParentWindow::Kind::X11);
  EXPECT_EQ(log_->parent.handle, std::uintptr_t{0x2a0001});
  EXPECT_EQ(log_->context, object_->gui_context());
  EXPECT_EQ(log_->shows, 1);
  ASSERT_EQ(frame_.timers.size(), 1u);
  EXPECT_EQ(frame_.timers[0].milliseconds, PlugView::kFrameIntervalMs);
  ASSERT_EQ(frame_.descriptors.size(), 1u);
  EXPECT_EQ(frame_.descriptors[0].fd, 42);

  frame_.fire_timers();
  frame_.fire_descriptors();
  EXPECT_EQ(log_->idles, 2);

  ASSERT_EQ(view_->removed(), abi::kResultOk);
  EXPECT_TRUE(frame_.timers.empty());
  EXPECT_TRUE(frame_.descriptors.empty());
  EXPECT_EQ(log_->closed, 1);

  // Attach again after removal: a new window.
  ASSERT_EQ(view_->attached(parent_, abi::kPlatformTypeX11EmbedWindowID), abi::kResultOk);
  EXPECT_EQ(log_->spawns, 2);
  // Released while attached: the view still unregisters and closes.
  EXPECT_EQ(view_->release(), 0u);
  view_ = nullptr;
  EXPECT_TRUE(frame_.timers.empty());
  EXPECT_EQ(log_->closed, 2);
}

TEST_F(PlugViewTest, RefusesOtherPlatformsNoParentAndASecondAttach) {
  EXPECT_EQ(view_->isPlatformTypeSupported(abi::kPlatformTypeX11EmbedWindowID), abi::kResultTrue);
  EXPECT_EQ(view_->isPlatformTypeSupported("HWND"), abi::kResultFalse);
  EXPECT_EQ(view_->isPlatformTypeSupported(nullptr), abi::kResultFalse);
  EXPECT_EQ(view_->attached(parent_, "HWND"), abi::kResultFalse);
  EXPECT_EQ(view_->attached(nullptr, abi::kPlatformTypeX11EmbedWindowID), abi::kResultFalse);
  EXPECT_EQ(log_->spawns, 0);
  ASSERT_EQ(view_->attached(parent_, abi::kPlatformTypeX11EmbedWindowID), abi::kResultOk);
  EXPECT_EQ(view_->attached(parent_, abi::kPlatformTypeX11EmbedWindowID), abi::kResultFalse);
  EXPECT_EQ(log_->spawns, 1);
  view_->removed();
}

TEST_F(PlugViewTest, SizesAreLogicalTimesTheContentScale) {
  abi::ViewRect rect{};
  ASSERT_EQ(view_->getSize(&rect), abi::kResultOk);
  EXPECT_EQ(rect.width(), 800);
  EXPECT_EQ(rect.height(), 600);
  EXPECT_EQ(view_->canResize(), abi::kResultTrue);

  ASSERT_EQ(view_->setContentScaleFactor(2.0f), abi::kResultOk);
  ASSERT_EQ(view_->getSize(&rect), abi::kResultOk);
  EXPECT_EQ(rect.width(), 1600);
  EXPECT_EQ(rect.height(), 1200);
  EXPECT_NE(view_->setContentScaleFactor(0.0f), abi::kResultOk);
  EXPECT_TRUE(frame_.resize_requests.empty()) << "no window yet, nothing to resize";

  ASSERT_EQ(view_->attached(parent_, abi::kPlatformTypeX11EmbedWindowID), abi::kResultOk);
  abi::ViewRect host{10, 20, 1010, 720};
  ASSERT_EQ(view_->onSize(&host), abi::kResultOk);
  EXPECT_EQ(log_->window_size, (plugin::EditorSize{500, 350}));

  abi::ViewRect small{5, 5, 105, 105};
  ASSERT_EQ(view_->checkSizeConstraint(&small), abi::kResultOk);
  EXPECT_EQ(small.left, 5);
  EXPECT_EQ(small.width(), 800);   // 400 logical
  EXPECT_EQ(small.height(), 600);  // 300 logical

  // A new scale while open asks the host for the new physical size.
  ASSERT_EQ(view_->setContentScaleFactor(1.5f), abi::kResultOk);
  ASSERT_EQ(frame_.resize_requests.size(), 1u);
  EXPECT_EQ(frame_.resize_requests[0].width(), 750);
  EXPECT_EQ(frame_.resize_requests[0].height(), 525);

  // The editor asks for its stored size through its context.
  ASSERT_TRUE(log_->context->request_resize());
  EXPECT_EQ(frame_.resize_requests.size(), 2u);
  view_->removed();
  EXPECT_FALSE(log_->context->request_resize());
}

TEST_F(PlugViewTest, ANewViewShowsTheEditorTheClosedOneShowed) {
  ASSERT_EQ(attach(view_), abi::kResultOk);
  abi::ViewRect host{0, 0, 1000, 700};
  ASSERT_EQ(view_->onSize(&host), abi::kResultOk);
  ASSERT_EQ(view_->removed(), abi::kResultOk);
  ASSERT_EQ(view_->release(), 0u);

  // Closed and opened again: the editor the product made first, with the size it was given
  // (held only by the editor object), in a new window.
  view_ = create_view();
  ASSERT_NE(view_, nullptr);
  view_->setFrame(&frame_);
  EXPECT_EQ(log_->editors_made, 1);
  abi::ViewRect rect{};
  ASSERT_EQ(view_->getSize(&rect), abi::kResultOk);
  EXPECT_EQ(rect.width(), 1000);
  EXPECT_EQ(rect.height(), 700);
  ASSERT_EQ(attach(view_), abi::kResultOk);
  EXPECT_EQ(log_->spawns, 2);
  EXPECT_EQ(log_->window_size, (plugin::EditorSize{1000, 700}));
  ASSERT_EQ(frame_.timers.size(), 1u);

  // Released by the host while attached, without removed(): the window closes and the
  // next view may open the editor again.
  ASSERT_EQ(view_->release(), 0u);
  view_ = nullptr;
  EXPECT_EQ(log_->open_windows, 0);
  EXPECT_TRUE(frame_.timers.empty());
  view_ = create_view();
  ASSERT_NE(view_, nullptr);
  view_->setFrame(&frame_);
  ASSERT_EQ(attach(view_), abi::kResultOk);
  EXPECT_EQ(log_->open_windows, 1);
  EXPECT_EQ(log_->editors_made, 1);
  view_->removed();
}

TEST_F(PlugViewTest, NoSecondViewWhileOneIsAttached) {
  ASSERT_EQ(attach(view_), abi::kResultOk);
  EXPECT_EQ(create_view(), nullptr);
  ASSERT_EQ(view_->removed(), abi::kResultOk);

  PlugView* second = create_view();
  ASSERT_NE(second, nullptr) << "the window is closed: a new view may have it";
  EXPECT_EQ(second->release(), 0u);
  EXPECT_EQ(log_->editors_made, 1);
}

TEST_F(PlugViewTest, AViewMadeBeforeAnotherAttachedLeavesThatViewsWindowAlone) {
  PlugView* second = create_view();
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(attach(view_), abi::kResultOk);
  abi::ViewRect host{0, 0, 900, 650};
  ASSERT_EQ(view_->onSize(&host), abi::kResultOk);

  EXPECT_EQ(attach(second), abi::kResultFalse);
  abi::ViewRect other{0, 0, 500, 400};
  EXPECT_EQ(second->onSize(&other), abi::kResultFalse);
  EXPECT_EQ(second->setContentScaleFactor(2.0f), abi::kResultFalse);
  EXPECT_EQ(second->release(), 0u);
  EXPECT_EQ(log_->spawns, 1);
  EXPECT_EQ(log_->open_windows, 1) << "the attached view's window stays open";
  EXPECT_EQ(log_->window_size, (plugin::EditorSize{900, 650}));
  abi::ViewRect rect{};
  ASSERT_EQ(view_->getSize(&rect), abi::kResultOk);
  EXPECT_EQ(rect.width(), 900) << "the scale is the attached view's";

  frame_.fire_timers();
  EXPECT_EQ(log_->idles, 1);
  ASSERT_EQ(view_->removed(), abi::kResultOk);
  EXPECT_EQ(log_->open_windows, 0);
}

}  // namespace
}  // namespace brimholt::vst3

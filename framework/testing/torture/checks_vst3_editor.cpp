// The torture suite's editor checks through a product's .vst3 bundle (embedded in X11
// windows on Linux, in HWNDs under Wine).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/testing/torture/checks.h"
#include "framework/testing/torture/clap_driver.h"
#include "framework/testing/torture/vst3_driver.h"
// Window system headers last: their macros clash with names in other headers.
#include "framework/testing/host_display.h"

// ---- editors through the bundle: the IPlugView a host asks the controller for, embedded
// ("X11EmbedWindowID" or "HWND") in parent windows of the system's kind, the host frame's
// run loop (or on Windows the view's own timer, through the host's message loop) driving it. A bundle whose controller makes no view has no editor: the checks say so and
// are skipped, unless the product makes one (a failure).
namespace brimholt::testing::torture {

namespace {

class Vst3Editor {
 public:
  Vst3Editor(Vst3Driver& d, HostDisplay& x) : d_(d), x_(x) {
    view_ = d_.instance().controller()->createView(vst3_abi::kViewTypeEditor);
  }
  ~Vst3Editor() { close(); }

  bool exists() const { return view_ != nullptr; }
  vst3_abi::IPlugView* view() const { return view_; }
  vst3_host::PlugFrame& frame() { return frame_; }

  ::testing::AssertionResult open() {
    if (view_->isPlatformTypeSupported(kVst3PlatformType) != vst3_abi::kResultTrue) {
      return ::testing::AssertionFailure() << "no " << kVst3PlatformType << " embedding";
    }
    view_->setFrame(&frame_);
    vst3_abi::ViewRect r{};
    if (view_->getSize(&r) != vst3_abi::kResultOk || r.width() <= 0 || r.height() <= 0) {
      return ::testing::AssertionFailure() << "no size (" << r.width() << " x " << r.height() << ")";
    }
    parent_ = x_.make_parent(static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
    if (view_->attached(vst3_parent_for(parent_), kVst3PlatformType) != vst3_abi::kResultOk) {
      return ::testing::AssertionFailure() << "attached failed";
    }
    attached_ = true;
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult run(int frames) {
    for (int i = 0; i < frames; ++i) {
      frame_.fire_descriptors();
      frame_.fire_timers();
      x_.sync();
      if (d_.active()) {
        if (d_.process(256) != vst3_abi::kResultOk) return ::testing::AssertionFailure() << "processing failed";
        if (const auto bad = invalid_sample(d_.outputs(), d_.output_channels(), 256)) {
          return ::testing::AssertionFailure() << "invalid output: " << *bad;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
  }

  // Removes and releases the view; the host frame must have every reference back.
  void close() {
    if (!view_) return;
    if (attached_) view_->removed();
    attached_ = false;
    view_->setFrame(nullptr);
    view_->release();
    view_ = nullptr;
    if (parent_ != HostWindow{}) x_.destroy(parent_);
    parent_ = HostWindow{};
    EXPECT_TRUE(frame_.timers.empty()) << "timers left registered after the editor closed";
    EXPECT_TRUE(frame_.descriptors.empty()) << "descriptors left registered after the editor closed";
    EXPECT_EQ(frame_.refs(), 0) << "the editor kept references to the host frame";
  }

  HostWindow parent() const { return parent_; }

 private:
  Vst3Driver& d_;
  HostDisplay& x_;
  vst3_host::PlugFrame frame_;
  vst3_abi::IPlugView* view_ = nullptr;
  bool attached_ = false;
  HostWindow parent_{};
};

std::unique_ptr<Vst3Driver> vst3_editor_instance(Context& ctx, const SignalProgram& program) {
  auto d = ctx.vst3_driver();
  if (!d) return nullptr;
  EXPECT_TRUE(d->activate(48000.0, 256));
  d->set_program(&program);
  return d;
}

}  // namespace

void check_vst3_editor_open_close(Context& ctx) {
  const SignalProgram program(ctx.seed("vst3 editor"), 0.5f);
  auto d = vst3_editor_instance(ctx, program);
  ASSERT_TRUE(d);
  HostDisplay x;
  {
    Vst3Editor probe(*d, x);
    if (!probe.exists()) {
      EXPECT_FALSE(ctx.has_editor()) << "the product makes an editor, but its controller made no view";
      GTEST_SKIP() << "no editor";
    }
  }
  ASSERT_TRUE(x.ok()) << "needs a display (the build runs this test under Xvfb)";
  for (int cycle = 0; cycle < 6; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    Vst3Editor editor(*d, x);
    ASSERT_TRUE(editor.exists());
    if (cycle == 5) continue;  // made and released without ever being attached
    ASSERT_TRUE(editor.open());
    ASSERT_TRUE(editor.run(8));
    EXPECT_EQ(x.children(editor.parent()).size(), 1u) << "the editor put no window, or several, into its parent";
  }
}

void check_vst3_editor_two_open(Context& ctx) {
  const SignalProgram program(ctx.seed("vst3 two editors"), 0.5f);
  auto a = vst3_editor_instance(ctx, program);
  auto b = vst3_editor_instance(ctx, program);
  ASSERT_TRUE(a && b);
  HostDisplay x;
  auto first = std::make_unique<Vst3Editor>(*a, x);
  if (!first->exists()) {
    EXPECT_FALSE(ctx.has_editor()) << "the product makes an editor, but its controller made no view";
    GTEST_SKIP() << "no editor";
  }
  ASSERT_TRUE(x.ok()) << "needs a display (the build runs this test under Xvfb)";
  Vst3Editor second(*b, x);
  ASSERT_TRUE(first->open());
  ASSERT_TRUE(second.open());
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(first->run(2));
    ASSERT_TRUE(second.run(2));
  }
  first.reset();
  ASSERT_TRUE(second.run(6));
}

void check_vst3_editor_resize_scale(Context& ctx) {
  const SignalProgram program(ctx.seed("vst3 resize"), 0.5f);
  auto d = vst3_editor_instance(ctx, program);
  ASSERT_TRUE(d);
  HostDisplay x;
  Vst3Editor editor(*d, x);
  if (!editor.exists()) {
    EXPECT_FALSE(ctx.has_editor()) << "the product makes an editor, but its controller made no view";
    GTEST_SKIP() << "no editor";
  }
  ASSERT_TRUE(x.ok()) << "needs a display (the build runs this test under Xvfb)";
  ASSERT_TRUE(editor.open());
  ASSERT_TRUE(editor.run(4));
  vst3_abi::IPlugView* view = editor.view();
  vst3_abi::ViewRect start{};
  ASSERT_EQ(view->getSize(&start), vst3_abi::kResultOk);
  if (view->canResize() == vst3_abi::kResultTrue) {
    for (const auto& [w, h] :
         {std::pair{start.width() + 123, start.height() + 77}, std::pair{start.width() / 2, start.height() / 3},
          std::pair{5000, 3000}, std::pair{1, 1}, std::pair{start.width(), start.height()}}) {
      vst3_abi::ViewRect r{0, 0, w, h};
      view->checkSizeConstraint(&r);
      ASSERT_EQ(view->onSize(&r), vst3_abi::kResultOk)
          << "refused its own constrained size " << r.width() << " x " << r.height();
      vst3_abi::ViewRect got{};
      ASSERT_EQ(view->getSize(&got), vst3_abi::kResultOk);
      EXPECT_EQ(got.width(), r.width());
      EXPECT_EQ(got.height(), r.height());
      ASSERT_TRUE(editor.run(3));
    }
  }
  void* scaling = nullptr;
  if (view->queryInterface(vst3_abi::IPlugViewContentScaleSupport::iid.bytes, &scaling) == vst3_abi::kResultOk &&
      scaling) {
    auto* support = static_cast<vst3_abi::IPlugViewContentScaleSupport*>(scaling);
    for (const float scale : {2.0f, 1.5f, 1.0f}) {
      SCOPED_TRACE("scale " + std::to_string(scale));
      support->setContentScaleFactor(scale);
      vst3_abi::ViewRect r{};
      ASSERT_EQ(view->getSize(&r), vst3_abi::kResultOk);
      EXPECT_GT(r.width(), 0);
      EXPECT_GT(r.height(), 0);
      ASSERT_TRUE(editor.run(3));
    }
    support->release();
  }
}

}  // namespace brimholt::testing::torture

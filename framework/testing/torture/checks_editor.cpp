// Torture checks of editors through the CLAP gui extension, embedded in parent windows of
// the system's own kind ("x11" on a private X server, "win32" under Wine), with the host's
// timers and descriptors pumped as an event loop would and audio processed between frames. A .clap that offers no gui extension has
// no editor: the checks say so and are skipped, unless the product makes one (a failure).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/testing/torture/checks.h"
// Window system headers last: their macros clash with names in other headers.
#include "framework/testing/host_display.h"

namespace brimholt::testing::torture {

namespace {

const clap_plugin_gui_t* gui_of(Driver& d) { return d.plugin().extension<clap_plugin_gui_t>(CLAP_EXT_GUI); }

// What the editor left registered with its host's event loop.
std::size_t registered(Driver& d) { return d.host().editor_loop().timers.size() + d.host().editor_loop().fds.size(); }

// One instance's editor in a parent window of its own.
class ClapEditor {
 public:
  ClapEditor(Driver& d, HostDisplay& x) : d_(d), x_(x), gui_(gui_of(d)) {}
  ~ClapEditor() { close(); }

  ::testing::AssertionResult open(double scale = 1.0) {
    const clap_plugin_t* p = d_.plugin().clap();
    if (!gui_->is_api_supported(p, kClapWindowApi, false))
      return ::testing::AssertionFailure() << "no " << kClapWindowApi << " embedding";
    if (!gui_->create(p, kClapWindowApi, false)) return ::testing::AssertionFailure() << "create failed";
    created_ = true;
    gui_->set_scale(p, scale);  // may be refused: the x11 API leaves the scale to the plug-in
    std::uint32_t w = 0, h = 0;
    if (!gui_->get_size(p, &w, &h) || w == 0 || h == 0) {
      return ::testing::AssertionFailure() << "no size (" << w << " x " << h << ")";
    }
    parent_ = x_.make_parent(w, h);
    const clap_window_t window = clap_window_for(parent_);
    if (!gui_->set_parent(p, &window)) return ::testing::AssertionFailure() << "set_parent failed";
    if (!gui_->show(p)) return ::testing::AssertionFailure() << "show failed";
    if (registered(d_) == 0)
      return ::testing::AssertionFailure() << "the editor registered no timer or descriptor to be drawn by";
    return ::testing::AssertionSuccess();
  }

  // Frames of the host's event loop, a block of audio after each.
  ::testing::AssertionResult run(int frames) {
    for (int i = 0; i < frames; ++i) {
      d_.host().pump(d_.plugin().clap());
      x_.sync();
      if (d_.active()) {
        const BlockResult r = d_.process(256);
        if (r.status == CLAP_PROCESS_ERROR)
          return ::testing::AssertionFailure() << "processing failed with the editor open";
        if (const auto bad = invalid_output(d_)) return ::testing::AssertionFailure() << "invalid output: " << *bad;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
  }

  void close(bool hide_first = true) {
    const clap_plugin_t* p = d_.plugin().clap();
    if (created_) {
      if (hide_first) gui_->hide(p);
      gui_->destroy(p);
      created_ = false;
      if (parent_ != HostWindow{}) {
        EXPECT_TRUE(x_.children(parent_).empty()) << "the editor's window outlived destroy";
      }
    }
    if (parent_ != HostWindow{}) {
      x_.destroy(parent_);
      parent_ = HostWindow{};
    }
  }

  const clap_plugin_gui_t* gui() const { return gui_; }
  const clap_plugin_t* plugin() const { return d_.plugin().clap(); }
  HostWindow parent() const { return parent_; }

 private:
  Driver& d_;
  HostDisplay& x_;
  const clap_plugin_gui_t* gui_;
  bool created_ = false;
  HostWindow parent_{};
};

// An instance on a host that serves editors, active and processing, or null when the
// .clap offers no gui (the test is then skipped by the caller; a failure where the product
// makes an editor).
std::unique_ptr<Driver> editor_instance(Context& ctx, const SignalProgram& program) {
  auto d = ctx.driver(true);
  if (!d) return nullptr;
  if (!gui_of(*d)) {
    EXPECT_FALSE(ctx.has_editor()) << "the product makes an editor, but its .clap offers no gui extension";
    return nullptr;
  }
  EXPECT_TRUE(d->activate(48000.0, 256));
  d->set_program(&program);
  return d;
}

}  // namespace

// ---- ours: editors opened and closed again and again (closed with and without hiding, and
// created and destroyed without ever being shown), audio running all the while; nothing the
// editor registered with the host outlives it.
void check_editor_open_close(Context& ctx) {
  const SignalProgram program(ctx.seed("editor"), 0.5f);
  auto d = editor_instance(ctx, program);
  if (!d) GTEST_SKIP() << "no editor";
  HostDisplay x;
  ASSERT_TRUE(x.ok()) << "needs a display (the build runs this test under Xvfb)";
  const int x_errors = HostDisplay::errors();
  for (int cycle = 0; cycle < 6; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ClapEditor editor(*d, x);
    if (cycle == 5) {
      const clap_plugin_t* p = editor.plugin();
      ASSERT_TRUE(editor.gui()->create(p, kClapWindowApi, false));
      editor.gui()->destroy(p);
    } else {
      ASSERT_TRUE(editor.open());
      ASSERT_TRUE(editor.run(8));
      const std::vector<HostWindow> kids = x.children(editor.parent());
      ASSERT_EQ(kids.size(), 1u) << "the editor put no window, or several, into its parent";
      const auto shown = x.geometry(kids[0]);
      ASSERT_TRUE(shown);
      EXPECT_TRUE(shown->viewable) << "the editor's window is not mapped after show";
      editor.close(cycle % 2 == 0);
    }
    EXPECT_EQ(d->host().editor_loop().timers.size(), 0u) << "timers left registered after the editor closed";
    EXPECT_EQ(d->host().editor_loop().fds.size(), 0u) << "descriptors left registered after the editor closed";
  }
  ASSERT_TRUE(ClapEditor(*d, x).run(4));  // processing goes on with no editor
  EXPECT_EQ(d->host().editor_loop().bad_unregistrations, 0)
      << "timers or descriptors given back that were not registered";
  EXPECT_EQ(HostDisplay::errors(), x_errors) << "X protocol errors";
}

// ---- ours: two instances with their editors open at once, closed one after the other.
void check_editor_two_open(Context& ctx) {
  const SignalProgram program(ctx.seed("two editors"), 0.5f);
  auto a = editor_instance(ctx, program);
  if (!a) GTEST_SKIP() << "no editor";
  auto b = editor_instance(ctx, program);
  ASSERT_TRUE(b);
  HostDisplay x;
  ASSERT_TRUE(x.ok()) << "needs a display (the build runs this test under Xvfb)";
  auto first = std::make_unique<ClapEditor>(*a, x);
  ClapEditor second(*b, x);
  ASSERT_TRUE(first->open());
  ASSERT_TRUE(second.open());
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(first->run(2));
    ASSERT_TRUE(second.run(2));
  }
  first.reset();  // the first one closes while the second stays open
  ASSERT_TRUE(second.run(6));
  second.close();
  EXPECT_EQ(registered(*a) + registered(*b), 0u) << "timers or descriptors left registered";
}

// ---- ours: an open editor resized to sizes the plug-in adjusted, and its scale changed.
void check_editor_resize_scale(Context& ctx) {
  const SignalProgram program(ctx.seed("resize"), 0.5f);
  auto d = editor_instance(ctx, program);
  if (!d) GTEST_SKIP() << "no editor";
  HostDisplay x;
  ASSERT_TRUE(x.ok()) << "needs a display (the build runs this test under Xvfb)";
  ClapEditor editor(*d, x);
  ASSERT_TRUE(editor.open());
  ASSERT_TRUE(editor.run(4));
  const clap_plugin_t* p = editor.plugin();
  const clap_plugin_gui_t* gui = editor.gui();
  std::uint32_t w0 = 0, h0 = 0;
  ASSERT_TRUE(gui->get_size(p, &w0, &h0));
  if (gui->can_resize(p)) {
    for (const auto& [w, h] : {std::pair{w0 + 123, h0 + 77}, std::pair{w0 / 2, h0 / 3}, std::pair{5000u, 3000u},
                               std::pair{1u, 1u}, std::pair{w0, h0}}) {
      std::uint32_t aw = w, ah = h;
      ASSERT_TRUE(gui->adjust_size(p, &aw, &ah)) << w << " x " << h;
      ASSERT_TRUE(gui->set_size(p, aw, ah)) << "refused its own adjusted size " << aw << " x " << ah;
      std::uint32_t gw = 0, gh = 0;
      ASSERT_TRUE(gui->get_size(p, &gw, &gh));
      EXPECT_EQ(gw, aw);
      EXPECT_EQ(gh, ah);
      ASSERT_TRUE(editor.run(3));
    }
  }
  for (const double scale : {2.0, 1.5, 1.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    gui->set_scale(p, scale);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui->get_size(p, &w, &h));
    EXPECT_GT(w, 0u);
    EXPECT_GT(h, 0u);
    ASSERT_TRUE(editor.run(3));
  }
  editor.close();
}

}  // namespace brimholt::testing::torture

// Editor windows: child windows inside a host's window, top-level windows, resizing,
// focus, key hand-back to the host, and surviving a host that destroys its window first.
#include "framework/window/window.h"

#include <gtest/gtest.h>

#include "framework/window/tests/demo_frame_source.h"
#include "framework/window/tests/event_text.h"
#include "framework/window/tests/x11_test_host.h"
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace brimholt::window {
namespace {

using testing::DemoFrameSource;
using testing::DemoRecord;
using testing::describe;
using testing::pump_for;
using testing::pump_until;
using testing::TestHost;
using Lines = std::vector<std::string>;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(host_.display(), nullptr) << "needs an X display: run through framework/testing/with_xvfb.sh";
  }

  std::unique_ptr<plugin::EditorWindow> open(WindowOptions options) {
    std::string error;
    auto window = open_window(options, std::make_unique<DemoFrameSource>(record_), &error);
    EXPECT_NE(window, nullptr) << error;
    return window;
  }
  WindowOptions child_options(plugin::EditorSize size = {400, 300}, float scale = 1.0f) {
    WindowOptions options;
    options.parent = host_.parent_window();
    options.size = size;
    options.scale = scale;
    return options;
  }
  bool frames_at_least(std::size_t n) const { return record_->frames.size() >= n; }
  // Key and text events of every frame so far, in order.
  Lines typed() const {
    Lines lines;
    for (const auto& frame : record_->frames) {
      for (const auto& e : frame.events) {
        if (e.type == gui::InputEvent::Type::Key || e.type == gui::InputEvent::Type::Text) lines.push_back(describe(e));
      }
    }
    return lines;
  }

  TestHost host_;
  std::shared_ptr<DemoRecord> record_ = std::make_shared<DemoRecord>();
};

TEST_F(WindowTest, ChildWindowSitsInTheHostWindowAtItsScaledSize) {
  auto window = open(child_options({400, 300}, 1.5f));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(2); }));

  const Window child = host_.only_child(host_.parent());
  ASSERT_NE(child, 0u);
  Window root = 0;
  int x = -1;
  int y = -1;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  ASSERT_TRUE(XGetGeometry(host_.display(), child, &root, &x, &y, &width, &height, &border, &depth));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(width, 600u);
  EXPECT_EQ(height, 450u);
  XWindowAttributes attributes{};
  XGetWindowAttributes(host_.display(), child, &attributes);
  EXPECT_EQ(attributes.map_state, IsViewable);
  // Embedders can tell it speaks their protocol.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(host_.display(), child, XInternAtom(host_.display(), "_XEMBED_INFO", False), 0, 2, False,
                     AnyPropertyType, &type, &format, &count, &after, &data);
  EXPECT_EQ(count, 2u);
  if (data) XFree(data);

  const gui::FrameInput& frame = record_->frames.back();
  EXPECT_EQ(frame.width, 400.0f);
  EXPECT_EQ(frame.height, 300.0f);
  EXPECT_EQ(frame.pixels_per_point, 1.5f);
  EXPECT_GT(frame.time, record_->frames.front().time);
  EXPECT_GE(window->event_fd(), 0);

  window.reset();
  EXPECT_TRUE(record_->destroyed);
  EXPECT_EQ(host_.only_child(host_.parent()), 0u);
}

TEST_F(WindowTest, OpeningFailsCleanlyWithoutAUsableParent) {
  std::string error;
  WindowOptions options = child_options();
  options.parent.handle = 0x7ffffffe;  // no such window
  EXPECT_EQ(open_window(options, std::make_unique<DemoFrameSource>(record_), &error), nullptr);
  EXPECT_NE(error.find("parent window"), std::string::npos) << error;

  options.parent.handle = 0;
  EXPECT_EQ(open_window(options, std::make_unique<DemoFrameSource>(record_), &error), nullptr);
  EXPECT_NE(error.find("parent window"), std::string::npos) << error;

  options = child_options();
  options.size = {0, 300};
  EXPECT_EQ(open_window(options, std::make_unique<DemoFrameSource>(record_), &error), nullptr);
  options = child_options();
  options.scale = 0.0f;
  EXPECT_EQ(open_window(options, std::make_unique<DemoFrameSource>(record_), &error), nullptr);
  EXPECT_EQ(open_window(child_options(), nullptr, &error), nullptr);
}

TEST_F(WindowTest, HostAndUserResizesReachTheEditor) {
  std::vector<plugin::EditorSize> resizes;
  WindowOptions options = child_options({400, 300}, 2.0f);
  options.on_resize = [&](plugin::EditorSize size) { resizes.push_back(size); };
  auto window = open(options);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  const Window child = host_.only_child(host_.parent());

  // The host resizes through the plug-in API.
  window->set_size({500, 200});
  ASSERT_TRUE(pump_until(*window, [&] { return record_->frames.back().width == 500.0f; }));
  XWindowAttributes attributes{};
  XGetWindowAttributes(host_.display(), child, &attributes);
  EXPECT_EQ(attributes.width, 1000);
  EXPECT_EQ(attributes.height, 400);
  EXPECT_EQ(record_->frames.back().height, 200.0f);

  // Someone resizes the X window itself.
  XResizeWindow(host_.display(), child, 300, 150);
  XSync(host_.display(), False);
  ASSERT_TRUE(pump_until(*window, [&] { return record_->frames.back().width == 150.0f; }));
  EXPECT_EQ(record_->frames.back().height, 75.0f);

  ASSERT_EQ(resizes.size(), 2u);
  EXPECT_EQ(resizes[0], (plugin::EditorSize{500, 200}));
  EXPECT_EQ(resizes[1], (plugin::EditorSize{150, 75}));
}

TEST_F(WindowTest, SurvivesTheHostDestroyingItsWindowFirst) {
  auto window = open(child_options());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  XDestroyWindow(host_.display(), host_.parent());
  host_.forget_parent();
  XSync(host_.display(), False);
  // An X error reaching the default handler would end the test program here.
  pump_for(*window, std::chrono::milliseconds(60));
  const std::size_t frames = record_->frames.size();
  window->set_size({200, 200});
  window->show();
  pump_for(*window, std::chrono::milliseconds(40));
  EXPECT_EQ(record_->frames.size(), frames);
  window.reset();
  EXPECT_TRUE(record_->destroyed);
}

// The editor's own connection to the X server broken (a client killed it, the server went):
// inside a host that must not end the host's process, as Xlib's default handling would. The
// window draws no more, answers every call quietly and closes cleanly.
TEST_F(WindowTest, SurvivesLosingItsConnectionToTheServer) {
  auto window = open(child_options());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  const Window child = host_.only_child(host_.parent());
  ASSERT_NE(child, 0u);
  XKillClient(host_.display(), child);
  XSync(host_.display(), False);
  pump_for(*window, std::chrono::milliseconds(60));
  const std::size_t frames = record_->frames.size();
  window->set_size({200, 200});
  window->show();
  window->hide();
  pump_for(*window, std::chrono::milliseconds(40));
  EXPECT_EQ(record_->frames.size(), frames);
  EXPECT_FALSE(window->close_requested()) << "an embedded window leaves closing to its host";
  window.reset();
  EXPECT_TRUE(record_->destroyed);
}

TEST_F(WindowTest, KeysAndTextReachTheEditorWithRepeats) {
  auto window = open(child_options());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  const Window child = host_.only_child(host_.parent());
  // A held key as servers without detectable auto-repeat send it: release and press pairs
  // with one timestamp.
  host_.send_key(child, true, XK_a, 0, 10);
  host_.send_key(child, false, XK_a, 0, 20);
  host_.send_key(child, true, XK_a, 0, 20);
  host_.send_key(child, false, XK_a, 0, 30);
  host_.send_key(child, true, XK_Return, 0, 40);
  XSync(host_.display(), False);
  ASSERT_TRUE(pump_until(*window, [&] { return typed().size() >= 6; }));
  EXPECT_EQ(typed(), (Lines{"key a down", "text a", "key a down repeat", "text a", "key a up", "key Enter down"}));
}

TEST_F(WindowTest, ClickInAChildWindowTakesTheKeyboardFocus) {
  auto window = open(child_options({400, 300}, 2.0f));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  const Window child = host_.only_child(host_.parent());
  EXPECT_FALSE(record_->frames.back().window_focused);
  host_.send_button(child, true, Button1, 40, 60, CurrentTime);
  host_.send_button(child, false, Button1, 40, 60, CurrentTime);
  XSync(host_.display(), False);
  ASSERT_TRUE(pump_until(*window, [&] { return record_->frames.back().window_focused; }));
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(host_.display(), &focus, &revert);
  EXPECT_EQ(focus, child);
  Lines seen;
  for (const auto& frame : record_->frames) {
    for (const auto& e : frame.events) seen.push_back(describe(e));
  }
  EXPECT_EQ(seen, (Lines{"move 20,30", "primary down 20,30", "primary up 20,30", "focus in"}));
}

struct HandBackCase {
  const char* what;
  plugin::HostKeyboardPolicy policy;
  std::vector<unsigned long> given_to_host;  // keysyms whose press and release reach the parent
};

TEST_F(WindowTest, KeysTheEditorLeavesGoBackToTheHost) {
  using Mode = plugin::HostKeyboardPolicy::Mode;
  // The editor consumes Enter; the policy decides about the rest.
  record_->consumed_keys = {"Enter"};
  const HandBackCase cases[] = {
      {"listed keys stay, the rest goes", {Mode::ConsumeListed, {"ArrowLeft"}}, {XK_a}},
      {"a text field keeps everything", {Mode::ConsumeAll, {}}, {}},
      {"a shortcut passes everything unconsumed", {Mode::PassAll, {"ArrowLeft"}}, {XK_a, XK_Left}},
  };
  auto slot = std::make_shared<plugin::KeyboardPolicySlot>();
  WindowOptions options = child_options();
  options.keyboard_policy = slot;
  auto window = open(options);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  const Window child = host_.only_child(host_.parent());

  unsigned long time = 100;
  for (const HandBackCase& c : cases) {
    slot->set(c.policy);
    const std::size_t before = typed().size();
    for (const unsigned long keysym : {XK_a, XK_Left, XK_Return}) {
      host_.send_key(child, true, keysym, 0, ++time);
      host_.send_key(child, false, keysym, 0, ++time);
    }
    XSync(host_.display(), False);
    ASSERT_TRUE(pump_until(*window, [&] { return typed().size() >= before + 7; })) << c.what;
    pump_for(*window, std::chrono::milliseconds(20));
    std::vector<std::pair<int, unsigned>> expected;
    for (const unsigned long keysym : c.given_to_host) {
      const unsigned code = XKeysymToKeycode(host_.display(), keysym);
      expected.push_back({KeyPress, code});
      expected.push_back({KeyRelease, code});
    }
    std::vector<std::pair<int, unsigned>> received;
    for (const XKeyEvent& key : host_.keys_at_parent()) {
      received.push_back({key.type, key.keycode});
      EXPECT_EQ(key.window, host_.parent());
    }
    EXPECT_EQ(received, expected) << c.what;
  }
}

TEST_F(WindowTest, AKeyTheHostSendsBackIsNotHandedBackAgain) {
  auto window = open(child_options());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  const Window child = host_.only_child(host_.parent());
  host_.send_key(child, true, XK_q, 0, 500);
  XSync(host_.display(), False);
  std::vector<XKeyEvent> at_parent;
  ASSERT_TRUE(pump_until(*window, [&] {
    for (const XKeyEvent& key : host_.keys_at_parent()) at_parent.push_back(key);
    return !at_parent.empty();
  }));
  // An embedder that forwards whatever reaches it to its focused child.
  XEvent echo{};
  echo.xkey = at_parent.front();
  echo.xkey.window = child;
  XSendEvent(host_.display(), child, False, KeyPressMask, &echo);
  XSync(host_.display(), False);
  ASSERT_TRUE(pump_until(*window, [&] { return typed().size() >= 4; }));  // two presses, each with text
  pump_for(*window, std::chrono::milliseconds(40));
  EXPECT_TRUE(host_.keys_at_parent().empty());
}

TEST_F(WindowTest, HiddenWindowDrawsNothingAndIdleFramesStop) {
  record_->repaint = false;
  auto window = open(child_options());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  // Nothing asks for a frame: after the first ones (map, expose) the editor is left alone.
  pump_for(*window, std::chrono::milliseconds(150));
  const std::size_t settled = record_->frames.size();
  EXPECT_LE(settled, 3u);
  pump_for(*window, std::chrono::milliseconds(100));
  EXPECT_EQ(record_->frames.size(), settled);
  // Input asks for one.
  host_.send_key(host_.only_child(host_.parent()), true, XK_x, 0, 700);
  XSync(host_.display(), False);
  ASSERT_TRUE(pump_until(*window, [&] { return record_->frames.size() > settled; }));

  record_->repaint = true;
  window->hide();
  pump_for(*window, std::chrono::milliseconds(50));
  const std::size_t hidden = record_->frames.size();
  pump_for(*window, std::chrono::milliseconds(100));
  EXPECT_EQ(record_->frames.size(), hidden);
  window->show();
  ASSERT_TRUE(pump_until(*window, [&] { return record_->frames.size() > hidden; }));
}

TEST_F(WindowTest, FramesArePacedWhateverTheIdleRate) {
  auto window = open(child_options());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  const std::size_t start = record_->frames.size();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  int calls = 0;
  while (std::chrono::steady_clock::now() < end) {
    window->idle();
    ++calls;
  }
  // About 60 a second: a busy host loop calling idle thousands of times draws no more.
  EXPECT_GT(calls, 100);
  EXPECT_LE(record_->frames.size() - start, 18u);
}

class TopLevelWindowTest : public WindowTest {
 protected:
  Window find_top_level(const std::string& title) {
    Display* d = host_.display();
    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, children[i], net_wm_name, 0, 256, False, AnyPropertyType, &type, &format, &items,
                             &after, &data) == Success &&
          data != nullptr) {
        if (std::string(reinterpret_cast<char*>(data), items) == title) found = children[i];
        XFree(data);
      }
    }
    if (children) XFree(children);
    return found;
  }
};

TEST_F(TopLevelWindowTest, TitleAndCloseRequest) {
  const std::string title = "Brimholt Test Gain \xE2\x80\x93 0.6.1";  // with an en dash
  WindowOptions options;
  options.parent.kind = plugin::ParentWindow::Kind::TopLevel;
  options.parent.title = title;
  options.size = {320, 200};
  options.resizable = false;
  auto window = open(options);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pump_until(*window, [&] { return frames_at_least(1); }));
  const Window top = find_top_level(title);
  ASSERT_NE(top, 0u);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(host_.display(), top, &hints, &supplied));
  EXPECT_EQ(hints.min_width, 320);
  EXPECT_EQ(hints.max_width, 320);
  EXPECT_EQ(hints.max_height, 200);

  // Keys of a top-level window never go anywhere else.
  host_.send_key(top, true, XK_a, 0, 900);
  XSync(host_.display(), False);
  ASSERT_TRUE(pump_until(*window, [&] { return !typed().empty(); }));

  EXPECT_FALSE(window->close_requested());
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = top;
  close.xclient.message_type = XInternAtom(host_.display(), "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(host_.display(), "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(host_.display(), top, False, NoEventMask, &close);
  XSync(host_.display(), False);
  EXPECT_TRUE(pump_until(*window, [&] { return window->close_requested(); }));
  EXPECT_TRUE(host_.keys_at_parent().empty());
}

}  // namespace
}  // namespace brimholt::window

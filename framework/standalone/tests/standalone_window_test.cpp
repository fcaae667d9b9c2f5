// The test product's standalone program with its editor in a real top-level window on a
// private X server: the window's title, size and minimum size, and closing it (or destroying
// it from outside) ending the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/eventually.h"
// X headers last: their macros clash with names in other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brimholt::standalone {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;

const std::string kProgram = BRIMHOLT_TEST_GAIN_STANDALONE;
// The test product editor's minimum size.
constexpr struct {
  int width;
  int height;
} kTestGainMinimum{440, 240};

class XConnection {
 public:
  XConnection() : display_(XOpenDisplay(nullptr)) {}
  ~XConnection() {
    if (display_) XCloseDisplay(display_);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  Display* get() const { return display_; }

  // The top-level window with this title, or 0.
  Window find_window(const std::string& title) const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  // What a window manager sends when the user clicks the close button.
  void request_close(Window window) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &e);
    XFlush(display_);
  }

 private:
  Display* display_;
};

TEST(StandaloneWindow, OpensTheEditorScaledAndClosingItEndsTheProgram) {
  XConnection x;
  ASSERT_TRUE(x.get()) << "no X display: " << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)");
  ChildProcess program({kProgram, "--backend", "dummy", "--dpi-scale", "0.75"});
  ASSERT_TRUE(program.started());
  auto says = [&](const char* text) { return program.output().find(text) != std::string::npos; };
  ASSERT_TRUE(eventually([&] { return says("Opening the editor window") || says("has no editor window"); }))
      << program.output();
  if (says("has no editor window")) {
    GTEST_SKIP() << "the test product has no editor in this build";
  }

  Window window = 0;
  ASSERT_TRUE(eventually([&] { return (window = x.find_window("Brimholt Test Gain")) != 0; })) << program.output();
  // The stored editor size (1600 x 900) times --dpi-scale.
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(x.get(), window, &attributes));
  EXPECT_EQ(attributes.width, 1200);
  EXPECT_EQ(attributes.height, 675);
  // The window manager is asked for no less than the editor's minimum, scaled alike.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x.get(), window, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, kTestGainMinimum.width * 3 / 4);
  EXPECT_EQ(hints.min_height, kTestGainMinimum.height * 3 / 4);
  EXPECT_TRUE(program.running());

  x.request_close(window);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_NE(program.output().find("The editor window was closed; stopping"), std::string::npos) << program.output();
  EXPECT_EQ(program.output().find("Could not open the editor window"), std::string::npos) << program.output();
}

// Another client destroying the window, or killing the program's X connection (what a
// window manager's kill and `xdotool windowkill` do), leaves no program running without a
// window: it stops as a closed window makes it stop, with status 0.
TEST(StandaloneWindow, DestroyingTheWindowFromOutsideEndsTheProgram) {
  XConnection x;
  ASSERT_TRUE(x.get()) << "no X display: " << (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)");
  struct Way {
    const char* name;
    void (*end)(Display*, Window);
  };
  const Way ways[] = {
      {"the window destroyed", [](Display* d, Window w) { XDestroyWindow(d, w); }},
      {"the program's connection killed", [](Display* d, Window w) { XKillClient(d, w); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ChildProcess program({kProgram, "--backend", "dummy"});
    ASSERT_TRUE(program.started());
    auto says = [&](const char* text) { return program.output().find(text) != std::string::npos; };
    ASSERT_TRUE(eventually([&] { return says("Opening the editor window") || says("has no editor window"); }))
        << program.output();
    if (says("has no editor window")) {
      GTEST_SKIP() << "the test product has no editor in this build";
    }
    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = x.find_window("Brimholt Test Gain")) != 0; })) << program.output();
    // Once it is up (named before it is mapped).
    ASSERT_TRUE(eventually([&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(x.get(), window, &a) != 0 && a.map_state == IsViewable;
    })) << program.output();

    way.end(x.get(), window);
    XSync(x.get(), False);
    EXPECT_EQ(program.wait(20s), 0) << program.output();
    EXPECT_NE(program.output().find("The editor window was closed; stopping"), std::string::npos) << program.output();
  }
}

}  // namespace
}  // namespace brimholt::standalone

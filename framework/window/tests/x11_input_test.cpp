// X events to editor input: key names, text, repeats, modifiers, pointer, wheel, focus.
// The events are made by hand and translated against the server's real keymap.
#include <functional>

#include <gtest/gtest.h>

#include "framework/window/tests/event_text.h"
#include "framework/window/tests/x11_test_host.h"
#include "framework/window/x11_input.h"
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace brimholt::window {
namespace {

using testing::describe;
using Lines = std::vector<std::string>;

// The parameter says whether text comes through an X input method (true) or from the keysym alone
// (false). The TEST_P cases run both ways with the same expected lines. Members are public because
// the lambdas in the case table reach them through an X11InputTest reference, which protected
// access would refuse inside a derived test class.
class X11InputTest : public ::testing::TestWithParam<bool> {
 public:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "needs an X display: run through framework/testing/with_xvfb.sh";
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
    translator_ = std::make_unique<X11InputTranslator>(display_, 1.0f);
    if (GetParam()) {
      im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
      ASSERT_NE(im_, nullptr);
      // The "nothing" styles ask for no preedit or status drawing, so no callbacks or fonts are
      // needed. The argument list has to end with a null pointer.
      ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_, XNFocusWindow,
                      window_, nullptr);
      ASSERT_NE(ic_, nullptr);
      translator_->set_input_context(ic_);
    }
  }
  void TearDown() override {
    // Taken down in the reverse order of creation: the translator uses the context, the context
    // belongs to the method, and both need the display. The null checks cover a SetUp that stopped
    // halfway.
    translator_.reset();
    if (ic_) XDestroyIC(ic_);
    if (im_) XCloseIM(im_);
    if (display_) {
      XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
    }
  }

  // Events and raw keys pile up in events_ and raw_ over several calls. The state is the modifiers
  // as they were before the event, as X reports them. A keysym missing from the server's keymap
  // has keycode 0; the assertion then leaves only this helper, and the test goes on.
  void key(bool press, KeySym keysym, unsigned state) {
    XEvent e = testing::make_key_event(display_, window_, press, keysym, state, ++time_);
    ASSERT_NE(e.xkey.keycode, 0u) << "no key for keysym " << keysym;
    translator_->translate(e, events_, &raw_);
  }
  void press(KeySym keysym, unsigned state = 0) { key(true, keysym, state); }
  void release(KeySym keysym, unsigned state = 0) { key(false, keysym, state); }

  // The mode matters: a FocusOut with NotifyGrab must leave the focus as it is. Focus events add
  // nothing to raw_, so null is passed for it.
  void focus(bool in, int mode = NotifyNormal) {
    XEvent e{};
    e.xfocus.type = in ? FocusIn : FocusOut;
    e.xfocus.display = display_;
    e.xfocus.window = window_;
    e.xfocus.mode = mode;
    e.xfocus.detail = NotifyNonlinear;
    translator_->translate(e, events_, nullptr);
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  XIM im_ = nullptr;
  XIC ic_ = nullptr;
  std::unique_ptr<X11InputTranslator> translator_;
  gui::InputEvents events_;
  std::vector<RawKey> raw_;
  // Moves on with each key event, so no two carry the same time. Starting above 0 keeps clear of
  // X's CurrentTime.
  Time time_ = 1000;
};

TEST_P(X11InputTest, TypingGivesKeyNamesAndText) {
  struct Case {
    const char* what;
    // A function rather than a list of events, so that the keys are pressed only once the loop
    // below has set up the row's translator.
    std::function<void(X11InputTest&)> type;
    Lines expected;
  };
  const Case cases[] = {
      {"plain letter",
       [](X11InputTest& t) {
         t.press(XK_a);
         t.release(XK_a);
       },
       {"key a down", "text a", "key a up"}},
      {"letter with Shift",
       [](X11InputTest& t) {
         // X's state leaves out the key of the event itself: this press has state 0 and the last
         // release still has ShiftMask. The expected lines show it corrected both ways, with
         // "+shift" on the press and none on the release.
         t.press(XK_Shift_L);
         t.press(XK_a, ShiftMask);
         t.release(XK_a, ShiftMask);
         t.release(XK_Shift_L, ShiftMask);
       },
       {"key Shift down +shift", "key A down +shift", "text A", "key A up +shift", "key Shift up"}},
      {"release after Shift let go keeps the press's name",
       [](X11InputTest& t) {
         t.press(XK_a, ShiftMask);
         // By the keymap this release would be "a". The name is remembered from the press, so
         // whoever saw "A" go down sees "A" go up, while the modifiers are those of the release.
         t.release(XK_a, 0);
       },
       {"key A down +shift", "text A", "key A up"}},
      {"Caps Lock", [](X11InputTest& t) { t.press(XK_q, LockMask); }, {"key Q down", "text Q"}},
      {"digits and punctuation",
       [](X11InputTest& t) {
         t.press(XK_7);
         t.press(XK_1, ShiftMask);
         // The last expected line ends in two spaces: one parts the word from the text, the other
         // is the text typed.
         t.press(XK_space);
       },
       {"key 7 down", "text 7", "key ! down +shift", "text !", "key Space down", "text  "}},
      {"Ctrl shortcut types nothing",
       [](X11InputTest& t) {
         t.press(XK_Control_L);
         t.press(XK_z, ControlMask);
         t.release(XK_z, ControlMask);
       },
       {"key Control down +ctrl", "key z down +ctrl", "key z up +ctrl"}},
      {"Alt and Super type nothing",
       [](X11InputTest& t) {
         // Mod1 is read as Alt and Mod4 as Super, and either one holds back the text, though the
         // key events still come.
         t.press(XK_x, Mod1Mask);
         t.release(XK_x, Mod1Mask);
         t.press(XK_x, Mod4Mask);
       },
       {"key x down +alt", "key x up +alt", "key x down +super"}},
      {"named keys type nothing",
       [](X11InputTest& t) {
         // Return, Tab, Backspace, Escape and Delete yield control characters in X, which must not
         // come out as text.
         for (KeySym k : {XK_Return, XK_Tab, XK_BackSpace, XK_Escape, XK_Delete, XK_Left, XK_F5}) t.press(k);
       },
       {"key Enter down", "key Tab down", "key Backspace down", "key Escape down", "key Delete down",
        "key ArrowLeft down", "key F5 down"}},
      {"Shift+Tab is Tab with Shift", [](X11InputTest& t) { t.press(XK_Tab, ShiftMask); }, {"key Tab down +shift"}},
      {"held key repeats until released",
       [](X11InputTest& t) {
         t.press(XK_b);
         // A press of a key still held is a repeat, and it types again. After the release the same
         // key counts as a first press.
         t.press(XK_b);
         t.press(XK_b);
         t.release(XK_b);
         t.press(XK_b);
       },
       {"key b down", "text b", "key b down repeat", "text b", "key b down repeat", "text b", "key b up", "key b down",
        "text b"}},
  };
  for (const Case& c : cases) {
    events_.clear();
    // Some rows leave keys down, such as q after Caps Lock, and a translator kept from row to row
    // would still hold them. The new one needs the context set again; in the run without an input
    // method that is null.
    translator_ = std::make_unique<X11InputTranslator>(display_, 1.0f);
    translator_->set_input_context(ic_);
    c.type(*this);
    EXPECT_EQ(describe(events_), c.expected) << c.what;
  }
}

TEST_P(X11InputTest, KeyEventsKeepTheirXEventForTheHost) {
  press(XK_a);
  release(XK_a);
  // One raw entry for each key event, none for the text. Press and release share the keycode, so a
  // host given both sees a matching pair.
  ASSERT_EQ(raw_.size(), 2u);
  EXPECT_EQ(raw_[0].event.type, KeyPress);
  EXPECT_EQ(raw_[0].key, "a");
  EXPECT_TRUE(raw_[0].pressed);
  EXPECT_EQ(raw_[1].event.type, KeyRelease);
  EXPECT_EQ(raw_[1].event.keycode, raw_[0].event.keycode);
}

TEST_P(X11InputTest, LosingFocusReleasesHeldKeys) {
  focus(true);
  press(XK_Shift_L);
  press(XK_a, ShiftMask);
  focus(false, NotifyGrab);  // a grab does not take the keyboard away
  focus(false);
  focus(false);  // already out: nothing more
  // The held keys go up before "focus out", here the letter before Shift, and under the names of
  // their presses. Neither the grab nor the second FocusOut leaves a line.
  EXPECT_EQ(describe(events_), (Lines{"focus in", "key Shift down +shift", "key A down +shift", "text A", "key A up",
                                      "key Shift up", "focus out"}));
  EXPECT_FALSE(translator_->focused());
  // The synthetic releases are the editor's business only.
  EXPECT_EQ(raw_.size(), 2u);
}

// The text becomes part of the test's name, so it must differ for the two values and hold only
// letters, digits or underscores.
std::string input_method_name(const ::testing::TestParamInfo<bool>& param) {
  return param.param ? "WithInputMethod" : "KeysymText";
}
// (X's Bool macro hides ::testing::Bool.)
INSTANTIATE_TEST_SUITE_P(InputMethod, X11InputTest, ::testing::Values(false, true), input_method_name);

// Pointer events need neither a window nor an input method, only the display the translator is
// built on.
class X11PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "needs an X display: run through framework/testing/with_xvfb.sh";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }
  // XEvent is a union, so the fields are set through the member that fits the type, and the rest
  // stays zero. Button and state are not used for crossings, nor is the button for motion.
  XEvent pointer(int type, int x, int y, unsigned button = 0, unsigned state = 0) {
    XEvent e{};
    e.type = type;
    e.xany.display = display_;
    if (type == MotionNotify) {
      e.xmotion.x = x;
      e.xmotion.y = y;
      e.xmotion.state = state;
    } else if (type == EnterNotify || type == LeaveNotify) {
      e.xcrossing.x = x;
      e.xcrossing.y = y;
      e.xcrossing.mode = NotifyNormal;
      e.xcrossing.detail = NotifyAncestor;
    } else {
      e.xbutton.x = x;
      e.xbutton.y = y;
      e.xbutton.button = button;
      e.xbutton.state = state;
    }
    return e;
  }
  // A new translator for each call, so no button or position carries over from an earlier
  // sequence. The events go into one list, which is what lets moves in a row merge.
  Lines run(float scale, std::vector<XEvent> xevents) {
    X11InputTranslator translator(display_, scale);
    gui::InputEvents out;
    for (XEvent& e : xevents) translator.translate(e, out, nullptr);
    return describe(out);
  }
  Display* display_ = nullptr;
};

TEST_F(X11PointerTest, PositionsAreLogicalPoints) {
  // At scale 2 the press at 10,21 is at 5,10.5. A press elsewhere first moves the pointer there,
  // and that move takes the place of the earlier one to 50,25, which is why no line shows it. The
  // middle button goes down where the pointer already is and adds no move.
  EXPECT_EQ(run(2.0f, {pointer(MotionNotify, 100, 50), pointer(ButtonPress, 10, 21, Button1, ShiftMask),
                       pointer(ButtonRelease, 10, 21, Button1), pointer(ButtonPress, 4, 4, Button3),
                       pointer(ButtonPress, 4, 4, Button2)}),
            (Lines{"move 5,10.5", "primary down 5,10.5 +shift", "primary up 5,10.5", "move 2,2", "secondary down 2,2",
                   "middle down 2,2"}));
}

TEST_F(X11PointerTest, MovesInARowBecomeOne) {
  // Only the last of the three moves remains. The press ends the row, so the move to 5,5 is kept
  // apart and cannot slip in before it.
  EXPECT_EQ(run(1.0f, {pointer(MotionNotify, 1, 1), pointer(MotionNotify, 2, 2), pointer(MotionNotify, 3, 4),
                       pointer(ButtonPress, 3, 4, Button1), pointer(MotionNotify, 5, 5)}),
            (Lines{"move 3,4", "primary down 3,4", "move 5,5"}));
}

TEST_F(X11PointerTest, WheelNotchesAreStepsInPoints) {
  // X sends the wheel as buttons 4 to 7: up gives +50, down -50, left +50 and right -50. The step
  // is already in points, so the scale of 1.5 leaves it alone. The wheel button's release and
  // button 8 give nothing.
  EXPECT_EQ(run(1.5f, {pointer(ButtonPress, 0, 0, Button4), pointer(ButtonRelease, 0, 0, Button4),
                       pointer(ButtonPress, 0, 0, Button5, ControlMask), pointer(ButtonPress, 0, 0, 6),
                       pointer(ButtonPress, 0, 0, 7), pointer(ButtonPress, 0, 0, 8)}),
            (Lines{"wheel 0,50", "wheel 0,-50 +ctrl", "wheel 50,0", "wheel -50,0"}));
}

TEST_F(X11PointerTest, PointerIsGoneAfterADragEndsOutside) {
  // With no button down, leaving means gone at once, and the leave's own position of 0,-1 gives no
  // move.
  EXPECT_EQ(run(1.0f, {pointer(EnterNotify, 5, 5), pointer(LeaveNotify, 0, -1)}), (Lines{"move 5,5", "gone"}));
  // A drag that leaves the window goes on until the release; then the pointer is gone.
  EXPECT_EQ(run(1.0f, {pointer(MotionNotify, 5, 5), pointer(ButtonPress, 5, 5, Button1), pointer(LeaveNotify, 5, -1),
                       pointer(MotionNotify, 5, -20), pointer(ButtonRelease, 5, -20, Button1)}),
            (Lines{"move 5,5", "primary down 5,5", "move 5,-20", "primary up 5,-20", "gone"}));
  // Back inside before the release: not gone.
  EXPECT_EQ(run(1.0f, {pointer(ButtonPress, 5, 5, Button1), pointer(LeaveNotify, 5, -1), pointer(EnterNotify, 5, 2),
                       pointer(ButtonRelease, 5, 2, Button1)}),
            (Lines{"move 5,5", "primary down 5,5", "move 5,2", "primary up 5,2"}));
}

}  // namespace
}  // namespace brimholt::window

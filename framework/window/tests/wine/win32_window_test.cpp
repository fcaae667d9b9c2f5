// Win32 editor windows under Wine: a child of a host's HWND and a window of its own, a DPI
// change (WM_DPICHANGED) taken in place with the content kept and the host asked for the
// new size, keys the editor leaves going back to the host window, the close button, and the
// offscreen render.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "framework/gui/editor.h"
#include "framework/plugin/embedded_editor.h"
#include "framework/window/tests/demo_frame_source.h"
#include "framework/window/window.h"
// Window system headers last: their macros clash with names in other headers.
#include "framework/testing/win32_host_window.h"

namespace brimholt::window {
namespace {

using namespace std::chrono_literals;
using brimholt::testing::Win32Display;
using testing::DemoFrameSource;
using testing::DemoRecord;

// Turns the host's loop and the window's idle for a while, as a host's timer would.
void run(const Win32Display& host, plugin::EditorWindow& window, std::chrono::milliseconds how_long) {
  // The deadline is tested after a pass, so even a zero duration turns both loops once. The steady
  // clock keeps the wait unaffected by changes to the system time.
  const auto until = std::chrono::steady_clock::now() + how_long;
  do {
    host.sync();
    window.idle();
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < until);
}

// Null stands for no child as well as for several, so a caller's null check catches both.
HWND only_child(const Win32Display& host, HWND parent) {
  const auto kids = host.children(parent);
  return kids.size() == 1 ? kids[0] : nullptr;
}

class Win32WindowTest : public ::testing::Test {
 protected:
  // A failure here skips the test body but not TearDown, which is why that one tests parent_ for
  // null.
  void SetUp() override { ASSERT_TRUE(host_.ok()); }
  void TearDown() override {
    if (parent_ != nullptr) host_.destroy(parent_);
  }

  // Besides filling the options this creates parent_, which TearDown destroys. The fixture keeps a
  // single parent, so call it once per test. Scale and DPI following are left at their defaults
  // for the test to set.
  WindowOptions child_options(plugin::EditorSize size = {400, 300}) {
    parent_ = host_.make_parent(size.width, size.height);
    WindowOptions options;
    options.parent.kind = plugin::ParentWindow::Kind::Win32;
    options.parent.handle = reinterpret_cast<std::uintptr_t>(parent_);
    options.size = size;
    return options;
  }
  // ASSERT macros need a function returning void, so a failed open is only noted here and the
  // caller must check for null itself. The returned window is a local of the test body and so goes
  // away before TearDown destroys its parent.
  std::unique_ptr<plugin::EditorWindow> open(const WindowOptions& options) {
    std::string error;
    auto window = open_window(options, std::make_unique<DemoFrameSource>(record_), &error);
    EXPECT_NE(window, nullptr) << error;
    return window;
  }

  Win32Display host_;
  HWND parent_ = nullptr;
  // Shared with the frame source, which moves into the window: this is how a test still sees the
  // frames drawn, and whether the content was destroyed, after giving the source away.
  std::shared_ptr<DemoRecord> record_ = std::make_shared<DemoRecord>();
};

TEST_F(Win32WindowTest, AChildWindowTakesANewDpiInPlaceAndKeepsItsContent) {
  WindowOptions options = child_options();
  options.follow_system_dpi = true;
  std::vector<float> scales_told;
  // Holds scales_told by reference, so that vector is declared before the window and outlives it.
  options.on_scale_change = [&](float s) { scales_told.push_back(s); };
  auto window = open(options);
  ASSERT_NE(window, nullptr);
  run(host_, *window, 100ms);
  const HWND child = only_child(host_, parent_);
  ASSERT_NE(child, nullptr);
  ASSERT_FALSE(record_->frames.empty());
  // The test starts from scale 1, so it relies on a display at 96 DPI.
  EXPECT_FLOAT_EQ(record_->frames.back().pixels_per_point, 1.0f);
  const std::size_t frames_before = record_->frames.size();

  // The rectangle for the new DPI: 192 / 96 = 2, and 400x300 points at 2 are 800x600 pixels.
  // SendMessageW returns only after the message is handled, so a local may back the pointer.
  RECT suggested{0, 0, 800, 600};
  SendMessageW(child, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  run(host_, *window, 100ms);

  // Comparing the whole list also checks that the callback ran just once.
  EXPECT_EQ(scales_told, std::vector<float>{2.0f}) << "the editor is told the window's new scale";
  EXPECT_FLOAT_EQ(window->scale(), 2.0f);
  const auto size = host_.geometry(child);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 800);
  EXPECT_EQ(size->height, 600);
  // The same content (never destroyed, its frames going on) at the same logical size.
  EXPECT_FALSE(record_->destroyed);
  // Without a frame drawn after the change, the checks below would be reading an old one.
  ASSERT_GT(record_->frames.size(), frames_before);
  EXPECT_FLOAT_EQ(record_->frames.back().pixels_per_point, 2.0f);
  EXPECT_FLOAT_EQ(record_->frames.back().width, 400.0f);
  EXPECT_FLOAT_EQ(record_->frames.back().height, 300.0f);
}

TEST_F(Win32WindowTest, AWindowAtTheHostsScaleIgnoresTheSystemsDpi) {
  WindowOptions options = child_options();
  options.scale = 1.5f;  // the host gave a scale: follow_system_dpi stays off
  auto window = open(options);
  ASSERT_NE(window, nullptr);
  run(host_, *window, 60ms);
  const HWND child = only_child(host_, parent_);
  ASSERT_NE(child, nullptr);
  SendMessageW(child, WM_DPICHANGED_AFTERPARENT, 0, 0);
  run(host_, *window, 60ms);
  EXPECT_FLOAT_EQ(window->scale(), 1.5f);
  // 400 points at the host's 1.5 are 600 pixels, the same as before the message.
  EXPECT_EQ(host_.geometry(child)->width, 600);
}

// A host's GUI context that records nothing: the editor below edits no parameter.
class QuietContext final : public plugin::GuiContext {
 public:
  void begin_set_parameter(const plugin::Param&) override {}
  void set_parameter_normalized(const plugin::Param&, float) override {}
  void end_set_parameter(const plugin::Param&) override {}
  plugin::PluginState get_state() override { return {}; }
  void set_state(const plugin::PluginState&) override {}
};

TEST_F(Win32WindowTest, AnEmbeddedEditorKeepsItsStateAcrossADpiChangeAndAsksTheHostForTheNewSize) {
  // An editor counting its frames in its GUI memory: a reopened content would start again.
  struct Seen {
    int count = 0;
    float pixels_per_point = 0.0f;
  };
  // Lives outside the editor, so the test can read the last count and scale. The count itself is
  // kept in the GUI memory under the id below, and that memory is what is being tested.
  auto seen = std::make_shared<Seen>();
  const gui::Id counter("frames-drawn");
  auto editor =
      gui::create_editor(plugin::EditorState::create(), {},
                         [seen, counter](gui::Ui& ui, const plugin::ParamSetter&, plugin::KeyboardPolicySlot&) {
                           // An empty memory gives 0, so the first frame counts as 1, and so would
                           // the first frame of a reopened content.
                           const int n = ui.ctx().memory().get_or<int>(counter, 0) + 1;
                           ui.ctx().memory().insert(counter, n);
                           seen->count = n;
                           seen->pixels_per_point = ui.ctx().pixels_per_point();
                           ui.label("state");
                         });
  plugin::EmbeddedEditor embedded(std::move(editor));
  // Taken before opening, as the parent has to be made to fit and the sizes expected later are
  // worked out from it.
  const plugin::PixelSize at_one = embedded.size();
  parent_ = host_.make_parent(at_one.width, at_one.height);
  std::string error;
  ASSERT_TRUE(embedded.open(plugin::ParentWindow::Kind::Win32, reinterpret_cast<std::uintptr_t>(parent_),
                            std::make_shared<QuietContext>(), &error))
      << error;
  embedded.show();
  ASSERT_NE(embedded.window(), nullptr);
  run(host_, *embedded.window(), 100ms);
  const int counted = seen->count;
  ASSERT_GT(counted, 0);

  const HWND child = only_child(host_, parent_);
  ASSERT_NE(child, nullptr);
  // 144 / 96 = 1.5. There is no suggested rectangle this time, so the new size has to come from
  // the scale alone.
  SendMessageW(child, WM_DPICHANGED, MAKEWPARAM(144, 144), 0);
  std::vector<plugin::PixelSize> asked;
  run(host_, *embedded.window(), 100ms);
  // The window has already changed scale during the run above. The host hears of the size only
  // through this callback, and returning true accepts it.
  embedded.negotiate_size([&](plugin::PixelSize s) {
    asked.push_back(s);
    return true;
  });

  EXPECT_FALSE(embedded.needs_reopen()) << "the window already draws at the new scale";
  // The casts drop the fraction: a width of 301 would give 451.5 and so 451.
  const plugin::PixelSize wanted{static_cast<std::uint32_t>(at_one.width * 1.5),
                                 static_cast<std::uint32_t>(at_one.height * 1.5)};
  EXPECT_EQ(embedded.size(), wanted);
  ASSERT_EQ(asked.size(), 1u) << "the host is asked once for the new size";
  EXPECT_EQ(asked[0], wanted);
  EXPECT_GT(seen->count, counted) << "the editor's memory went on: its content was not opened anew";
  EXPECT_FLOAT_EQ(seen->pixels_per_point, 1.5f);
  // Closed by hand while the parent still exists, so that the check below can see the child gone
  // from it.
  embedded.close();
  EXPECT_TRUE(host_.children(parent_).empty());
}

TEST_F(Win32WindowTest, KeysTheEditorLeavesGoBackToTheHostWindow) {
  WindowOptions options = child_options();
  options.keyboard_policy = std::make_shared<plugin::KeyboardPolicySlot>();
  // The arrow is both listed in the policy and consumed by the content, while F5 is neither, so
  // the two keys must take different ways.
  options.keyboard_policy->set({plugin::HostKeyboardPolicy::Mode::ConsumeListed, {"ArrowLeft"}});
  record_->consumed_keys = {"ArrowLeft"};
  auto window = open(options);
  ASSERT_NE(window, nullptr);
  run(host_, *window, 50ms);
  const HWND child = only_child(host_, parent_);
  ASSERT_NE(child, nullptr);
  // The list is static and not tied to this fixture, so it may hold keys from earlier on.
  Win32Display::received_keys().clear();
  host_.key(child, VK_LEFT);
  host_.key(child, VK_F5);
  run(host_, *window, 100ms);
  std::vector<std::pair<UINT, WPARAM>> at_parent;
  for (const auto& k : Win32Display::received_keys()) {
    EXPECT_EQ(k.to, parent_);
    at_parent.emplace_back(k.message, k.virtual_key);
  }
  // One call of host_.key gives a press and a release. Comparing the whole list in order catches a
  // lost or doubled half of F5 as well as a stray arrow.
  EXPECT_EQ(at_parent, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_F5}, {WM_KEYUP, VK_F5}}))
      << "F5 goes to the host whole; the arrow the editor keeps does not";
}

TEST_F(Win32WindowTest, AWindowOfItsOwnFollowsTheSuggestedRectangleAndAsksToClose) {
  WindowOptions options;
  // FindWindowW looks the window up by this title below, so no other top-level window may carry
  // it.
  options.parent.title = "Brimholt window test";
  options.size = {320, 200};
  options.follow_system_dpi = true;
  auto window = open(options);
  ASSERT_NE(window, nullptr);
  run(host_, *window, 50ms);
  const HWND hwnd = FindWindowW(nullptr, L"Brimholt window test");
  ASSERT_NE(hwnd, nullptr);
  RECT client{};
  // A client rectangle starts at 0,0, so right and bottom are the width and height without the
  // frame.
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200);

  RECT suggested{0, 0, 640, 400};
  // The suggested rectangle is for the whole window, so the 640x400 client area is grown by the
  // frame. That pushes left and top below zero, and the offset then puts the outer corner at
  // 50,40: a left of -8 is moved by 58.
  AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE, 0);
  OffsetRect(&suggested, 50 - suggested.left, 40 - suggested.top);
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  run(host_, *window, 60ms);
  EXPECT_FLOAT_EQ(window->scale(), 2.0f);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 400);
  // 640 pixels at scale 2 are still 320 points.
  EXPECT_FLOAT_EQ(record_->frames.back().width, 320.0f) << "the logical size stays";

  EXPECT_FALSE(window->close_requested());
  // Posting only queues the message, and the run below delivers it. The window then reports the
  // request but stays open for its owner to close.
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  run(host_, *window, 30ms);
  EXPECT_TRUE(window->close_requested());
}

TEST_F(Win32WindowTest, OpeningInAWindowThatDoesNotExistFailsWithAReason) {
  WindowOptions options;
  options.parent.kind = plugin::ParentWindow::Kind::Win32;
  // Must not be the handle of a live window, or the open could succeed.
  options.parent.handle = 0x7ffe1234;
  options.size = {100, 100};
  std::string error;
  EXPECT_EQ(open_window(options, std::make_unique<DemoFrameSource>(record_), &error), nullptr);
  EXPECT_NE(error.find("parent window"), std::string::npos) << error;
}

TEST_F(Win32WindowTest, RendersOffscreenToAPng) {
  // No window is opened here: the source is drawn directly and shares record_, where the two
  // frames asked for are counted.
  DemoFrameSource source(record_);
  gui::FrameInput input;
  input.width = 200;
  input.height = 120;
  input.pixels_per_point = 1.5f;
  const std::string path = (std::filesystem::temp_directory_path() / "brimholt-win32-render.png").string();
  std::string error;
  ASSERT_TRUE(render_to_png(source, input, 2, path, &error)) << error;
  // A bare minimum that rules out an empty or barely started file; the picture itself is not
  // compared.
  EXPECT_GT(std::filesystem::file_size(path), 100u);
  ASSERT_EQ(record_->frames.size(), 2u);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace brimholt::window

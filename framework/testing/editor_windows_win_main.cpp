// The window test every product with an editor gets in the Windows build, under Wine on a
// private Xvfb server: the built .clap's gui extension ("win32") and the built VST3 bundle's
// editor view ("HWND") open the editor as a child of a host's window at its stored size; a
// click on a control of the editor changes a parameter, and the host sees the change (a
// parameter event out of the .clap, an edit through the VST3 component handler); the editor
// resizes when the host resizes it and leaves no window behind when closed; two instances'
// editors are open at once; and the standalone program opens the editor in a window of its
// own, named after the product, and stops when that window is closed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "framework/clap/tests/clap_test_host.h"
#include "framework/gui/editor.h"
#include "framework/platform/windows_text.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"
#include "framework/vst3/abi/controller.h"
#include "framework/vst3/abi/view.h"
#include "framework/vst3/tests/test_host.h"
// Window system headers last: their macros clash with names in other headers.
#include "framework/testing/host_display.h"

namespace brimholt {
namespace {

using brimholt::testing::HostDisplay;
using namespace std::chrono_literals;
namespace abi = vst3::abi;

// What the tests expect of the built plugins, measured on instances made in this process. click
// and clicked_param are set together; both stay empty when no tried control sets a parameter.
struct EditorFacts {
  plugin::EditorSize stored;
  plugin::EditorSize minimum;
  // Where a click on the editor at its stored size changes a parameter, and which.
  std::optional<gui::Vec2> click;
  std::string clicked_param;
};

// A click that changes a parameter, found by clicking the editor's controls headless, each
// on a fresh instance, until one sets a parameter: the windows below must do the same.
void find_param_click(EditorFacts& facts) {
  testing::OfflineHost probe(plugin::product_description());
  auto harness = testing::GuiHarness::for_editor(probe.instance());
  if (!harness) return;
  // Frames have to run before the widget log is read, as it is the drawn editor that lists its
  // controls there.
  harness->run_frames(3);
  std::vector<gui::Rect> candidates;
  for (const gui::WidgetRecord& w : harness->context().widget_log()) {
    // Disabled and native widgets are passed over, and so are those under 6 units on a side: 5 x
    // 40 is out, 6 x 6 is in.
    if (w.sense.click && w.enabled && !w.native && w.rect.width() >= 6 && w.rect.height() >= 6) {
      candidates.push_back(w.rect);
    }
  }
  // At most 40 controls are tried, since each costs a new instance and harness. Starting afresh
  // keeps the effect of one click from moving the controls the next click aims at.
  for (std::size_t i = 0; i < candidates.size() && i < 40; ++i) {
    testing::OfflineHost host(plugin::product_description());
    auto h = testing::GuiHarness::for_editor(host.instance());
    // As many frames as the probe ran, so that the rects taken there fit the layout clicked here.
    h->run_frames(3);
    h->click(candidates[i].center());
    h->run_frames(2);
    for (const auto& e : h->recorder()->events()) {
      // Other kinds of event do not count, nor does a Set whose id is empty or "?", as the tests
      // need a parameter they can name in a failure.
      if (e.kind == testing::RecordingGuiContext::Event::Kind::Set && !e.id.empty() && e.id != "?") {
        facts.click = candidates[i].center();
        facts.clicked_param = e.id;
        return;
      }
    }
  }
}

std::optional<EditorFacts> editor_facts() {
  testing::OfflineHost host(plugin::product_description());
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  // An empty result here is what makes the fixture skip its tests.
  if (!dynamic_cast<gui::GuiEditor*>(editor.get())) return std::nullopt;
  EditorFacts facts{editor->size(), editor->minimum_size(), std::nullopt, {}};
  find_param_click(facts);
  return facts;
}

const std::optional<EditorFacts>& facts() {
  // The search for a click is slow, so it runs on the first call and its result, even an empty
  // one, serves the rest of the process.
  static const std::optional<EditorFacts> cached = editor_facts();
  return cached;
}

// Turns the host's loop for a while: its messages, then what `pump` drives (the host's
// timers), as a host's idle time would.
void run_host(const HostDisplay& x, const std::function<void()>& pump, std::chrono::milliseconds for_how_long) {
  const auto until = std::chrono::steady_clock::now() + for_how_long;
  // The body runs at least once, even for a time of 0. With 5 ms of sleep a round, 120 ms gives at
  // most about 24 rounds.
  do {
    x.sync();
    pump();
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < until);
}

// The click `facts` found, on the editor's window (at scale 1).
void click_editor(const HostDisplay& x, HWND child, const std::function<void()>& pump) {
  // The caller must have checked that facts()->click holds a value.
  const gui::Vec2 at = *facts()->click;
  // Fractions are cut off to get whole pixels: 103.5 becomes 103.
  const int px = static_cast<int>(at.x);
  const int py = static_cast<int>(at.y);
  x.button(child, true, px, py);
  // Gives the editor time to take in the press before the release arrives; sent back to back, the
  // two could fall into one frame.
  run_host(x, pump, 120ms);
  x.button(child, false, px, py);
  run_host(x, pump, 120ms);
}

class EditorWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests dereference facts() without a
    // check of their own.
    if (!facts()) GTEST_SKIP() << plugin::product_description().name << " has no editor window";
    ASSERT_TRUE(x_.ok());
  }
  HostDisplay x_;
};

// ---- CLAP

struct ClapInstance {
  // plugin is built from host, so host has to be declared first; members are destroyed in reverse
  // order, so plugin also goes before the host it was given.
  explicit ClapInstance(const clap::testing::PluginModule& module) : plugin(module, host) {}
  clap::testing::TestHost host;
  clap::testing::TestPlugin plugin;
  // Made by open() and not destroyed with the struct: the test passes it to HostDisplay::destroy
  // once the gui is gone.
  HWND parent = nullptr;

  const clap_plugin_gui_t* gui() const { return plugin.gui(); }
  const clap_plugin_t* p() const { return plugin.clap(); }
  void pump() { host.pump(p()); }

  ::testing::AssertionResult open(const HostDisplay& x, int at_x = 0) {
    if (!plugin.ok() || !plugin.activate(48000.0, 1, 512)) return ::testing::AssertionFailure() << "no instance";
    if (gui() == nullptr) return ::testing::AssertionFailure() << "no gui extension";
    if (!gui()->is_api_supported(p(), CLAP_WINDOW_API_WIN32, false)) return ::testing::AssertionFailure() << "no win32";
    // The order matters: the gui must exist before it can tell its size, the parent is made to
    // that size, and the editor is put into the parent before it is shown.
    if (!gui()->create(p(), CLAP_WINDOW_API_WIN32, false)) return ::testing::AssertionFailure() << "create failed";
    std::uint32_t w = 0, h = 0;
    if (!gui()->get_size(p(), &w, &h)) return ::testing::AssertionFailure() << "no size";
    parent = x.make_parent(w, h, at_x);
    const clap_window_t window = testing::clap_window_for(parent);
    if (!gui()->set_parent(p(), &window)) return ::testing::AssertionFailure() << "set_parent failed";
    if (!gui()->show(p())) return ::testing::AssertionFailure() << "show failed";
    return ::testing::AssertionSuccess();
  }
  HWND child(const HostDisplay& x) const {
    const auto kids = x.children(parent);
    // Null for two or more children as well as for none, so a stray extra window also fails the
    // tests.
    return kids.size() == 1 ? kids[0] : nullptr;
  }
};

TEST_F(EditorWindows, TheClapEditorOpensInTheHostWindowTakesAClickResizesAndCloses) {
  std::string error;
  auto module = clap::testing::PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
  ASSERT_TRUE(module) << error;
  ClapInstance c(*module);
  ASSERT_TRUE(c.open(x_));
  const HWND child = c.child(x_);
  ASSERT_NE(child, nullptr) << "no child window in the host window";
  const auto shown = x_.geometry(child);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->viewable);
  EXPECT_EQ(shown->width, static_cast<int>(facts()->stored.width));
  EXPECT_EQ(shown->height, static_cast<int>(facts()->stored.height));
  run_host(
      x_, [&] { c.pump(); }, 200ms);

  if (facts()->click) {
    // Taken before the click, to be compared with the values after the block below.
    const auto before = c.plugin.values();
    click_editor(x_, child, [&] { c.pump(); });
    clap::testing::OutputEvents out;
    clap::testing::AudioIO io;
    // The .clap hands its parameter changes to the host as output events of process(), so a block
    // of 256 silent frames is run to collect them.
    io.inputs = c.plugin.silent_inputs(256);
    c.plugin.process(io, 256, nullptr, &out);
    bool event_seen = false;
    for (const auto& e : out.events()) event_seen |= e.type == CLAP_EVENT_PARAM_VALUE;
    EXPECT_TRUE(event_seen) << "the click on the editor sent the host no parameter change (" << facts()->clicked_param
                            << ")";
    EXPECT_NE(c.plugin.values(), before) << facts()->clicked_param << " did not change";
  } else {
    // An editor without such a control fails here, while the VST3 test just passes over the click.
    ADD_FAILURE() << "no control of the editor changes a parameter on a click";
  }

  if (c.gui()->can_resize(c.p())) {
    // adjust_size may change both numbers, so the window is compared with what it leaves in w and
    // h. A stored size of 800 x 500 asks for 900 x 560.
    std::uint32_t w = facts()->stored.width + 100;
    std::uint32_t h = facts()->stored.height + 60;
    ASSERT_TRUE(c.gui()->adjust_size(c.p(), &w, &h));
    ASSERT_TRUE(c.gui()->set_size(c.p(), w, h));
    run_host(
        x_, [&] { c.pump(); }, 60ms);
    const auto resized = x_.geometry(child);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width, static_cast<int>(w));
    EXPECT_EQ(resized->height, static_cast<int>(h));
  }
  EXPECT_TRUE(c.gui()->hide(c.p()));
  c.gui()->destroy(c.p());
  // Checked while the parent still exists, because destroying a parent window takes its children
  // with it and would hide a leftover.
  EXPECT_TRUE(x_.children(c.parent).empty()) << "the child window outlived destroy";
  EXPECT_TRUE(c.host.editor_loop().timers.empty()) << "timers left registered";
  x_.destroy(c.parent);
}

TEST_F(EditorWindows, TwoClapEditorsOfTwoInstancesAreOpenAtOnce) {
  std::string error;
  auto module = clap::testing::PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
  ASSERT_TRUE(module) << error;
  // On the heap so that it can be destroyed in the middle of the test. The module is declared
  // before both instances and so outlives them.
  auto a = std::make_unique<ClapInstance>(*module);
  ClapInstance b(*module);
  ASSERT_TRUE(a->open(x_));
  ASSERT_TRUE(b.open(x_, 200));
  run_host(
      x_,
      [&] {
        a->pump();
        b.pump();
      },
      150ms);
  EXPECT_NE(a->child(x_), nullptr);
  EXPECT_NE(b.child(x_), nullptr);
  // The gui goes first, then the window that held it, then the instance.
  a->gui()->destroy(a->p());
  x_.destroy(a->parent);
  a.reset();  // the first closes while the second stays open
  run_host(
      x_, [&] { b.pump(); }, 100ms);
  const auto still = x_.geometry(b.child(x_));
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->viewable);
  b.gui()->destroy(b.p());
  x_.destroy(b.parent);
}

// ---- VST3

struct Vst3Instance {
  // Nothing here closes the view on destruction, so close() must run before an opened Vst3Instance
  // goes away.
  std::unique_ptr<vst3::test_host::Instance> instance;
  abi::IPlugView* view = nullptr;
  // The view is given this member's address, so the struct must stay where it is from open() until
  // close() clears the frame.
  vst3::test_host::PlugFrame frame;
  HWND parent = nullptr;

  ::testing::AssertionResult open(const vst3::test_host::Module& module, const HostDisplay& x, int at_x = 0) {
    std::string error;
    instance = vst3::test_host::Instance::create(module, &error);
    if (!instance || !instance->activate(48000.0, 512)) return ::testing::AssertionFailure() << error;
    // The caller owns the reference createView returns; close() releases it.
    view = instance->controller()->createView(abi::kViewTypeEditor);
    if (view == nullptr) return ::testing::AssertionFailure() << "no view";
    if (view->isPlatformTypeSupported(abi::kPlatformTypeHWND) != abi::kResultTrue)
      return ::testing::AssertionFailure() << "no HWND embedding";
    // Set before attached(), so that the view already has its host frame when it creates its
    // window.
    view->setFrame(&frame);
    abi::ViewRect size{};
    if (view->getSize(&size) != abi::kResultOk) return ::testing::AssertionFailure() << "no size";
    parent = x.make_parent(static_cast<unsigned>(size.width()), static_cast<unsigned>(size.height()), at_x);
    if (view->attached(parent, abi::kPlatformTypeHWND) != abi::kResultOk)
      return ::testing::AssertionFailure() << "attached failed";
    return ::testing::AssertionSuccess();
  }
  // The host's idle: its run loop where it lends one (none on Windows: the view's own
  // timer fires through the message loop).
  void pump() {
    frame.fire_descriptors();
    frame.fire_timers();
  }
  HWND child(const HostDisplay& x) const {
    const auto kids = x.children(parent);
    return kids.size() == 1 ? kids[0] : nullptr;
  }
  void close(const HostDisplay& x) {
    // Makes close() harmless when open() got no view, and on a second call, since view is set to
    // null below.
    if (view == nullptr) return;
    // The view leaves the parent while that window still exists, then lets go of the frame, and is
    // released last.
    EXPECT_EQ(view->removed(), abi::kResultOk);
    EXPECT_TRUE(x.children(parent).empty()) << "the child window outlived removed";
    view->setFrame(nullptr);
    // A count of 0 shows that the reference from createView was the last one. The frame's own
    // count is read after this, when the view can hold no more references to it.
    EXPECT_EQ(view->release(), 0u);
    view = nullptr;
    EXPECT_EQ(frame.refs(), 0) << "the view kept references to the host frame";
    x.destroy(parent);
  }
};

TEST_F(EditorWindows, TheVst3EditorViewOpensInTheHostWindowTakesAClickResizesAndCloses) {
  std::string error;
  auto module = vst3::test_host::Module::load(BRIMHOLT_VST3_BUNDLE_PATH, &error);
  ASSERT_TRUE(module) << error;
  Vst3Instance v;
  ASSERT_TRUE(v.open(*module, x_));
  const HWND child = v.child(x_);
  ASSERT_NE(child, nullptr) << "no child window in the host window";
  const auto shown = x_.geometry(child);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->viewable);
  EXPECT_EQ(shown->width, static_cast<int>(facts()->stored.width));
  EXPECT_EQ(shown->height, static_cast<int>(facts()->stored.height));
  run_host(
      x_, [&] { v.pump(); }, 200ms);

  if (facts()->click) {
    // Drops edits recorded while the editor opened, so that those found below come from the click.
    v.instance->handler().edits.clear();
    click_editor(x_, child, [&] { v.pump(); });
    bool performed = false;
    for (const auto& e : v.instance->handler().edits) {
      // Just a Perform edit carries a new value to the host; other kinds of edit do not satisfy
      // the test.
      performed |= e.kind == vst3::test_host::ComponentHandler::Edit::Kind::Perform;
    }
    EXPECT_TRUE(performed) << "the click on the editor performed no edit for the host (" << facts()->clicked_param
                           << ")";
  }

  if (v.view->canResize() == abi::kResultTrue) {
    abi::ViewRect r{0, 0, static_cast<abi::int32>(facts()->stored.width) + 100,
                    static_cast<abi::int32>(facts()->stored.height) + 60};
    // The view may alter r here, and onSize gets the altered rect, so the child is compared with r
    // and not with the size first asked for.
    ASSERT_EQ(v.view->checkSizeConstraint(&r), abi::kResultOk);
    ASSERT_EQ(v.view->onSize(&r), abi::kResultOk);
    run_host(
        x_, [&] { v.pump(); }, 60ms);
    const auto resized = x_.geometry(child);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width, r.width());
    EXPECT_EQ(resized->height, r.height());
  }
  v.close(x_);
}

TEST_F(EditorWindows, TwoVst3EditorsOfTwoInstancesAreOpenAtOnce) {
  std::string error;
  auto module = vst3::test_host::Module::load(BRIMHOLT_VST3_BUNDLE_PATH, &error);
  ASSERT_TRUE(module) << error;
  auto a = std::make_unique<Vst3Instance>();
  Vst3Instance b;
  ASSERT_TRUE(a->open(*module, x_));
  ASSERT_TRUE(b.open(*module, x_, 200));
  run_host(
      x_,
      [&] {
        a->pump();
        b.pump();
      },
      150ms);
  EXPECT_NE(a->child(x_), nullptr);
  EXPECT_NE(b.child(x_), nullptr);
  // Closed before the reset, while the instance behind the view is still there.
  a->close(x_);
  a.reset();
  run_host(
      x_, [&] { b.pump(); }, 100ms);
  const auto still = x_.geometry(b.child(x_));
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->viewable);
  b.close(x_);
}

// ---- the standalone program

TEST_F(EditorWindows, TheStandaloneProgramOpensItsWindowAndStopsWhenItIsClosed) {
  // The process id in the name keeps test runs at the same time out of each other's folders.
  const std::filesystem::path appdata =
      std::filesystem::temp_directory_path() / ("brimholt-appdata-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(appdata);
  // Changed in this process, because the program inherits its environment: CreateProcessW gets a
  // null environment block below.
  SetEnvironmentVariableW(L"APPDATA", appdata.wstring().c_str());
  // The quotes keep a path with spaces in one piece. The string has to be writable, as
  // CreateProcessW may modify its command line.
  std::wstring command = L"\"" + platform::utf8_to_wide(BRIMHOLT_STANDALONE_PATH) + L"\" --backend dummy";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      << platform::last_error_text();
  const std::wstring title = platform::utf8_to_wide(plugin::product_description().name);
  HWND window = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (window == nullptr && std::chrono::steady_clock::now() < deadline) {
    // A null class name matches a window of any class, so the title alone decides and must be
    // equal to the product's name.
    window = FindWindowW(nullptr, title.c_str());
    if (window == nullptr) std::this_thread::sleep_for(50ms);
  }
  // An EXPECT, so that without a window the test still goes on to wait for the program, end it and
  // close its handles.
  EXPECT_NE(window, nullptr) << "no window titled " << plugin::product_description().name;
  if (window != nullptr) {
    // The client area leaves out the title bar and borders, so it is the part that must equal the
    // editor's size.
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, static_cast<LONG>(facts()->stored.width));
    EXPECT_EQ(client.bottom - client.top, static_cast<LONG>(facts()->stored.height));
    // Posted, not sent, so the test does not block on the other process; WM_CLOSE is also what the
    // window's close button leads to.
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the program went on after its window was closed";
  // A program that has not stopped within 30 seconds is ended by force, so that it does not
  // outlive the test.
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  // Starts at 1 so that a failed GetExitCodeProcess cannot look like a clean exit.
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  EXPECT_EQ(status, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // With an error code remove_all reports failure without throwing, and a folder that cannot be
  // removed does not fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(appdata, ignored);
}

}  // namespace
}  // namespace brimholt

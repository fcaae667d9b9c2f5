// The framework test product's editor through its built .clap, embedded the way a host
// embeds it: a parent window on a private Xvfb server, the CLAP gui calls, and the host's
// timers and watched descriptors pumped as an event loop would. What the window shows is
// read back from the server; what the editor edits is read from the host's event lists.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "framework/clap/tests/clap_test_host.h"
#include "framework/gui/painter.h"
#include "framework/plugin/state.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/test_product/test_gain.h"
// X headers last: their macros clash with names in other headers.
#include "framework/testing/x11_host_window.h"

namespace brimholt::clap::testing {
namespace {

using brimholt::testing::X11HostWindow;
using Size = std::pair<std::uint32_t, std::uint32_t>;
using Geometry = X11HostWindow::Geometry;

const PluginModule& module() {
  static const std::unique_ptr<PluginModule> m = [] {
    std::string error;
    auto opened = PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    if (!opened) ADD_FAILURE() << error;
    return opened;
  }();
  return *m;
}

// The test gain editor at 500 x 300 points, 1.5 pixels a point.
constexpr double kScale = 1.5;
constexpr Size kPixels{750, 450};

// One instance of the .clap on a host of its own, and its editor.
class Instance {
 public:
  explicit Instance(const std::function<void(EditorLoop&)>& configure = {}) {
    if (configure) configure(host_.editor_loop());
    plugin_ = std::make_unique<TestPlugin>(module(), host_);
    gui_ = plugin_->gui();
  }

  TestPlugin& plugin() { return *plugin_; }
  TestHost& host() { return host_; }
  const clap_plugin_t* p() const { return plugin_->clap(); }
  const clap_plugin_gui_t* gui() const { return gui_; }
  EditorLoop& loop() { return host_.editor_loop(); }

  // create, set_scale, set_size, set_parent and show, as hosts open an editor.
  ::testing::AssertionResult open(Window parent, double scale = kScale, Size pixels = kPixels, bool show = true) {
    if (!gui_) return ::testing::AssertionFailure() << "no gui extension";
    if (!gui_->create(p(), CLAP_WINDOW_API_X11, false)) return ::testing::AssertionFailure() << "create";
    if (!gui_->set_scale(p(), scale)) return ::testing::AssertionFailure() << "set_scale";
    if (!gui_->set_size(p(), pixels.first, pixels.second)) return ::testing::AssertionFailure() << "set_size";
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    if (!gui_->set_parent(p(), &window)) return ::testing::AssertionFailure() << "set_parent";
    if (show && !gui_->show(p())) return ::testing::AssertionFailure() << "show";
    return ::testing::AssertionSuccess();
  }

  Size size() const {
    Size s{0, 0};
    EXPECT_TRUE(gui_->get_size(p(), &s.first, &s.second));
    return s;
  }

  // Turns of the host's event loop until `done` holds (false after 15 seconds: a loaded
  // machine under the sanitizers draws slowly).
  bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      host_.pump(p());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void pump_for(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
      host_.pump(p());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 private:
  TestHost host_;
  std::unique_ptr<TestPlugin> plugin_;
  const clap_plugin_gui_t* gui_ = nullptr;
};

// The editor's background, slider, button and text: many colours, where an undrawn window
// has one or none.
constexpr std::size_t kDrawnColours = 8;

class ClapEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
    ASSERT_NE(module().factory(), nullptr);
  }
  // `poke` runs on every turn of the loop (input for an editor that draws only on input).
  ::testing::AssertionResult drawn(Instance& e, const std::function<void()>& poke = {}) {
    std::size_t colours = 0;
    if (e.pump_until([&] {
          if (poke) poke();
          return (colours = x_.distinct_colours(x_.only_child())) >= kDrawnColours;
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the window holds " << colours << " colours";
  }
  ::testing::AssertionResult geometry_becomes(Instance& e, Geometry want) {
    std::optional<Geometry> got;
    if (e.pump_until([&] { return (got = x_.geometry(x_.only_child())) == want; })) {
      return ::testing::AssertionSuccess();
    }
    if (!got) return ::testing::AssertionFailure() << "no child window";
    return ::testing::AssertionFailure() << got->width << " x " << got->height
                                         << (got->viewable ? " viewable" : " unmapped");
  }

  X11HostWindow x_;
};

TEST_F(ClapEditorWindow, OpensAsAChildOfTheHostWindowDrawsResizesHidesAndClosesCycleAfterCycle) {
  Instance e;
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_TRUE(e.open(x_.parent(), kScale, kPixels, false));
    EXPECT_EQ(e.size(), kPixels);
    const Window child = x_.only_child();
    ASSERT_NE(child, 0u) << "no window inside the host's";
    EXPECT_EQ(x_.geometry(child), (Geometry{750, 450, false})) << "not shown before show()";
    ASSERT_EQ(e.loop().timers.size(), 1u);
    EXPECT_EQ(e.loop().timers.begin()->second, 16u);
    ASSERT_EQ(e.loop().fds.size(), 1u);

    ASSERT_TRUE(e.gui()->show(e.p()));
    ASSERT_TRUE(geometry_becomes(e, {750, 450, true}));
    ASSERT_TRUE(drawn(e)) << "the host's loop drew no frame";

    // The host resizes its window, asking for the nearest size first.
    Size wanted{901, 600};
    ASSERT_TRUE(e.gui()->adjust_size(e.p(), &wanted.first, &wanted.second));
    EXPECT_EQ(wanted, (Size{902, 600})) << "whole points at 1.5 pixels a point";
    ASSERT_TRUE(e.gui()->set_size(e.p(), wanted.first, wanted.second));
    EXPECT_EQ(e.size(), wanted);
    ASSERT_TRUE(geometry_becomes(e, {902, 600, true}));
    EXPECT_TRUE(e.loop().resize_requests.empty()) << "the host's own resize is not asked back";

    ASSERT_TRUE(e.gui()->hide(e.p()));
    ASSERT_TRUE(geometry_becomes(e, {902, 600, false}));
    ASSERT_TRUE(e.gui()->show(e.p()));
    ASSERT_TRUE(geometry_becomes(e, {902, 600, true}));
    ASSERT_TRUE(drawn(e));

    e.gui()->destroy(e.p());
    EXPECT_TRUE(x_.children().empty()) << "the editor window outlived destroy";
    EXPECT_TRUE(e.loop().timers.empty());
    EXPECT_TRUE(e.loop().fds.empty());
  }
  EXPECT_EQ(e.loop().bad_unregistrations, 0);
  EXPECT_EQ(X11HostWindow::errors(), 0);
}

// A host with timers only draws the editor at the timer's pace; one that only watches the
// descriptor draws it when the window has events (pointer moves here).
TEST_F(ClapEditorWindow, DrawsWithOnlyATimerOrOnlyAWatchedDescriptor) {
  for (const bool timers : {true, false}) {
    SCOPED_TRACE(timers ? "timer only" : "descriptor only");
    Instance e([&](EditorLoop& loop) {
      loop.offer_timers = timers;
      loop.offer_fds = !timers;
    });
    ASSERT_TRUE(e.open(x_.parent()));
    EXPECT_EQ(e.loop().timers.size(), timers ? 1u : 0u);
    EXPECT_EQ(e.loop().fds.size(), timers ? 0u : 1u);
    int x = 0;
    const auto move_pointer = [&] {
      if (!timers) x_.motion(x_.only_child(), 10 + (x++ % 50), 10, 0);
    };
    ASSERT_TRUE(drawn(e, move_pointer));
    e.gui()->destroy(e.p());
  }
}

TEST_F(ClapEditorWindow, ANewScaleOpensTheWindowAgainAtItsNewPixelSize) {
  Instance e;
  ASSERT_TRUE(e.open(x_.parent(), 1.0, {500, 300}));
  ASSERT_TRUE(drawn(e));
  ASSERT_EQ(e.loop().fd_registrations, 1);

  ASSERT_TRUE(e.gui()->set_scale(e.p(), 2.0));
  EXPECT_EQ(e.size(), (Size{1000, 600}));
  ASSERT_EQ(e.loop().resize_requests.size(), 1u);
  EXPECT_EQ(e.loop().resize_requests[0], (Size{1000, 600}));
  ASSERT_TRUE(geometry_becomes(e, {1000, 600, true}));
  ASSERT_TRUE(drawn(e));
  EXPECT_EQ(e.loop().timers.size(), 1u);
  EXPECT_EQ(e.loop().timer_registrations, 1);
  // The new window has a connection of its own: the old descriptor was given back and the
  // new one is watched (the system may hand out the same number again).
  EXPECT_EQ(e.loop().fds.size(), 1u);
  EXPECT_EQ(e.loop().fd_registrations, 2);
  e.gui()->destroy(e.p());
  EXPECT_EQ(e.loop().bad_unregistrations, 0);
}

TEST_F(ClapEditorWindow, TwoInstancesDrawAtOnceAndOneGoesOnAfterTheOtherCloses) {
  X11HostWindow left(800, 500, 0);
  X11HostWindow right(800, 500, 900);
  Instance a;
  Instance b;
  ASSERT_TRUE(a.open(left.parent()));
  ASSERT_TRUE(b.open(right.parent()));
  const auto both_drawn = [&] {
    b.host().pump(b.p());
    return left.distinct_colours(left.only_child()) >= kDrawnColours &&
           right.distinct_colours(right.only_child()) >= kDrawnColours;
  };
  ASSERT_TRUE(a.pump_until(both_drawn));

  a.gui()->destroy(a.p());
  EXPECT_TRUE(left.children().empty());
  // The other editor still draws: a new gain from the host moves its slider.
  const std::uint64_t before = right.pixel_hash(right.only_child());
  InputEvents events;
  events.param_value(0, b.plugin().param_named("Gain")->id, 18.0);
  b.plugin().flush(events);
  EXPECT_TRUE(b.pump_until([&] { return right.pixel_hash(right.only_child()) != before; }));
  b.gui()->destroy(b.p());
  EXPECT_EQ(a.loop().bad_unregistrations + b.loop().bad_unregistrations, 0);
}

// Where the test product's gain slider lies in an editor of this size and scale, from a
// headless run of the same editor.
std::optional<gui::Rect> gain_track(plugin::EditorSize size, float scale) {
  brimholt::testing::OfflineHost host(plugin::product_description());
  host.plugin_as<test_product::TestGainPlugin>().test_params().editor_state->set_size(size);
  brimholt::testing::HarnessOptions options;
  options.pixels_per_point = scale;
  auto harness = brimholt::testing::GuiHarness::for_editor(host.instance(), options);
  if (!harness) return std::nullopt;
  harness->run_frames(3);
  // The slider's track colour in the test product's editor.
  const auto tracks = harness->find_shapes(gui::PaintRecord::Kind::Rect, gui::Color32::from_rgb(37, 45, 61));
  if (tracks.empty()) return std::nullopt;
  return tracks.front().rect;
}

TEST_F(ClapEditorWindow, ADragOnTheGainSliderReachesTheHostAsOneGestureInOrder) {
  const auto track = gain_track({500, 300}, static_cast<float>(kScale));
  ASSERT_TRUE(track) << "the slider was not found in a headless run";
  const auto at = [&](float fraction) {
    const double x = static_cast<double>(track->left() + fraction * track->width());
    return std::pair<int, int>{static_cast<int>(x * kScale),
                               static_cast<int>(static_cast<double>(track->center().y) * kScale)};
  };

  for (const bool processing : {false, true}) {
    SCOPED_TRACE(processing ? "while processing: the edits leave with the next block"
                            : "not processing: the host flushes on request");
    Instance e;
    AudioIO io;
    if (processing) {
      ASSERT_TRUE(e.plugin().activate(48000.0, 1, 256));
      e.plugin().process(io, 64);
    }
    ASSERT_TRUE(e.open(x_.parent()));
    ASSERT_TRUE(drawn(e));
    const Window child = x_.only_child();

    const auto [x0, y] = at(0.25f);
    x_.motion(child, x0, y, 0);
    e.pump_for(std::chrono::milliseconds(60));
    x_.button(child, true, x0, y);
    e.pump_for(std::chrono::milliseconds(60));
    for (const float f : {0.4f, 0.55f, 0.7f, 0.75f}) {
      x_.motion(child, at(f).first, y, Button1Mask);
      e.pump_for(std::chrono::milliseconds(60));
    }
    x_.button(child, false, at(0.75f).first, y, Button1Mask);
    e.pump_for(std::chrono::milliseconds(100));

    OutputEvents out;
    if (processing) {
      e.plugin().process(io, 64, nullptr, &out);
    } else {
      EXPECT_GT(e.host().calls().params_flush_requests.load(), 0) << "the host was not asked to flush";
      e.plugin().flush(InputEvents{}, &out);
    }
    const clap_id gain = e.plugin().param_named("Gain")->id;
    const std::vector<OutputEvent>& got = out.events();
    ASSERT_GE(got.size(), 3u) << "no gesture reached the host";
    EXPECT_EQ(got.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(got.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    double last = -100.0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].param_id, gain) << i;
      if (i == 0 || i + 1 == got.size()) continue;
      ASSERT_EQ(got[i].type, CLAP_EVENT_PARAM_VALUE) << "event " << i << " inside the gesture";
      EXPECT_GE(got[i].value, last) << "the drag only moves right";
      last = got[i].value;
    }
    // Three quarters along -24 .. +24 dB.
    EXPECT_NEAR(last, 12.0, 0.5);
    EXPECT_NEAR(*e.plugin().value(gain), last, 1e-6);
    e.gui()->destroy(e.p());
  }
}

// A restored state brings another editor size while the editor is open.
TEST_F(ClapEditorWindow, ARestoredEditorSizeIsAskedOfTheHostAndTheWindowFollowsOrStays) {
  for (const bool granted : {true, false}) {
    SCOPED_TRACE(granted ? "granted" : "refused");
    Instance e;
    e.loop().on_resize_request = [&](std::uint32_t, std::uint32_t) { return granted; };
    ASSERT_TRUE(e.open(x_.parent()));
    ASSERT_TRUE(drawn(e));
    auto state = plugin::state_from_json(*e.plugin().save());
    ASSERT_TRUE(state);
    state->fields[std::string(plugin::EditorState::kFieldKey)] = plugin::EditorState({600, 350}).to_json();
    ASSERT_TRUE(e.plugin().load(plugin::state_to_json(*state)));

    ASSERT_TRUE(e.pump_until([&] { return !e.loop().resize_requests.empty(); }));
    EXPECT_EQ(e.loop().resize_requests[0], (Size{900, 525}));
    const Geometry want = granted ? Geometry{900, 525, true} : Geometry{750, 450, true};
    ASSERT_TRUE(geometry_becomes(e, want));
    EXPECT_EQ(e.size(), (Size{static_cast<std::uint32_t>(want.width), static_cast<std::uint32_t>(want.height)}));
    e.pump_for(std::chrono::milliseconds(50));
    EXPECT_EQ(e.loop().resize_requests.size(), 1u) << "asked once";
    e.gui()->destroy(e.p());
  }
}

}  // namespace
}  // namespace brimholt::clap::testing

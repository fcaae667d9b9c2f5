// The gui extension from the inside, with no display: a small product whose editor is a
// stand-in recording what a real editor window would be asked (parent, shown or hidden,
// size, pumps), driven through the CLAP gui, timer-support and posix-fd-support calls of
// the test host. The real window shell is exercised through the built .clap under Xvfb.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "framework/clap/module.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/clap/wrapper.h"
#include "framework/plugin/plugin.h"
#include "framework/testing/stand_in_editor.h"

extern "C" const clap_plugin_entry_t clap_entry;

namespace brimholt::clap::testing {
namespace {

// ---- a product with a stand-in editor

struct EditorLog : brimholt::testing::StandInEditorLog {
  int editors_made = 0;
};

// The one log every stand-in editor of these tests writes (a fixture starts it afresh).
const std::shared_ptr<EditorLog>& shared_log() {
  static const auto l = std::make_shared<EditorLog>();
  return l;
}
EditorLog& log() { return *shared_log(); }

class StandInParams : public plugin::Params {
 public:
  plugin::FloatParam level{"Level", 0.0f, plugin::FloatRange::linear(0.0f, 1.0f)};
  std::vector<plugin::ParamEntry> param_map() override { return {{"level", &level, ""}}; }
};

class StandInPlugin : public plugin::Plugin {
 public:
  plugin::Params& params() override { return params_; }
  bool initialize(const plugin::AudioLayout&, const plugin::BufferConfig&, plugin::InitContext&) override {
    return true;
  }
  void reset() noexcept override {}
  plugin::ProcessStatus process(plugin::AudioBuffer&, const plugin::AuxBuffers&,
                                plugin::ProcessContext&) noexcept override {
    return plugin::ProcessStatus::normal();
  }
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor&) override {
    ++log().editors_made;
    return std::make_unique<brimholt::testing::StandInEditor>(shared_log());
  }

 private:
  StandInParams params_;
};

const plugin::PluginDescription& stand_in_description() {
  static const plugin::PluginDescription d = [] {
    plugin::PluginDescription desc;
    desc.name = "Editor Stand-in";
    desc.clap_id = "audio.brimholt.editor-stand-in";
    desc.clap_description = "A product with a stand-in editor for the gui extension's tests";
    desc.clap_features = {"audio-effect"};
    desc.vst3_class_id = "BrimholtStandIn0";
    desc.audio_layouts = {plugin::AudioLayout{}};
    desc.create = [] { return std::make_unique<StandInPlugin>(); };
    return desc;
  }();
  return d;
}

const Module& stand_in_module() {
  static const Module module(stand_in_description());
  return module;
}

const clap_plugin_entry_t stand_in_entry = {CLAP_VERSION_INIT, [](const char*) { return true; }, [] {},
                                            [](const char* id) { return stand_in_module().get_factory(id); }};

constexpr std::uintptr_t kParent = 0x2a0001;

// One instance on a test host; `configure` runs on the host before the plug-in exists.
struct Fixture {
  explicit Fixture(const std::function<void(EditorLoop&)>& configure = {}) {
    log() = EditorLog{};
    if (configure) configure(host.editor_loop());
    plugin = std::make_unique<TestPlugin>(*module, host);
    gui = plugin->gui();
  }
  ~Fixture() {
    plugin.reset();
    log().context.reset();
  }
  const clap_plugin_t* p() const { return plugin->clap(); }
  ClapPlugin& wrapper() { return ClapPlugin::from(plugin->clap()); }
  EditorLoop& loop() { return host.editor_loop(); }
  bool open(double scale = 1.0) {
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = kParent;
    return gui->create(p(), CLAP_WINDOW_API_X11, false) && gui->set_scale(p(), scale) && gui->set_parent(p(), &window);
  }
  std::pair<std::uint32_t, std::uint32_t> size() const {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    EXPECT_TRUE(gui->get_size(p(), &w, &h));
    return {w, h};
  }
  void on_timer() {
    ASSERT_EQ(loop().timers.size(), 1u);
    plugin->extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT)->on_timer(p(), loop().timers.begin()->first);
  }
  void on_fd(int fd) {
    plugin->extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT)->on_fd(p(), fd, CLAP_POSIX_FD_READ);
  }

  std::unique_ptr<PluginModule> module = PluginModule::linked(stand_in_entry);
  TestHost host;
  std::unique_ptr<TestPlugin> plugin;
  const clap_plugin_gui_t* gui = nullptr;
};

using Size = std::pair<std::uint32_t, std::uint32_t>;

// ---- what is offered

TEST(ClapGui, OfferedForProductsWithAnEditorAndMadeOnTheMainThreadOnly) {
  {
    // The framework's test product has an editor; a product without one offers no gui.
    auto linked = PluginModule::linked(clap_entry);
    TestHost host;
    TestPlugin plugin(*linked, host);
    EXPECT_NE(plugin.gui(), nullptr);
  }
  log() = EditorLog{};
  auto module = PluginModule::linked(stand_in_entry);
  TestHost host;
  TestPlugin plugin(*module, host);
  EXPECT_EQ(log().editors_made, 0) << "nothing is made before a host asks";
  const void* from_other_thread = &host;
  std::thread([&] { from_other_thread = plugin.clap()->get_extension(plugin.clap(), CLAP_EXT_GUI); }).join();
  EXPECT_EQ(from_other_thread, nullptr) << "an answer off the main thread would have made the editor there";
  EXPECT_EQ(log().editors_made, 0);
  ASSERT_NE(plugin.gui(), nullptr);
  EXPECT_EQ(log().editors_made, 1);
  std::thread([&] { from_other_thread = plugin.clap()->get_extension(plugin.clap(), CLAP_EXT_GUI); }).join();
  EXPECT_EQ(from_other_thread, plugin.gui()) << "once made, every thread sees it";
  EXPECT_EQ(log().editors_made, 1);
}

TEST(ClapGui, EmbedsInX11OnlyAndNeverFloats) {
  Fixture f;
  ASSERT_NE(f.gui, nullptr);
  struct Case {
    const char* api;
    bool floating;
    bool supported;
  };
  for (const Case& c : {Case{CLAP_WINDOW_API_X11, false, true}, Case{CLAP_WINDOW_API_X11, true, false},
                        Case{CLAP_WINDOW_API_WAYLAND, false, false}, Case{CLAP_WINDOW_API_WIN32, false, false},
                        Case{nullptr, false, false}}) {
    SCOPED_TRACE(std::string(c.api ? c.api : "null") + (c.floating ? " floating" : " embedded"));
    EXPECT_EQ(f.gui->is_api_supported(f.p(), c.api, c.floating), c.supported);
    EXPECT_EQ(f.gui->create(f.p(), c.api, c.floating), c.supported);
    f.gui->destroy(f.p());
  }
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(f.gui->get_preferred_api(f.p(), &api, &floating));
  EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
  EXPECT_FALSE(floating);
  clap_window_t transient{};
  transient.api = CLAP_WINDOW_API_X11;
  transient.x11 = kParent;
  ASSERT_TRUE(f.gui->create(f.p(), CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(f.gui->set_transient(f.p(), &transient)) << "only floating windows are transient";
  f.gui->suggest_title(f.p(), "ignored");
  f.gui->destroy(f.p());
}

TEST(ClapGui, RefusesCallsOutOfOrderAndBadWindows) {
  Fixture f;
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = kParent;
  EXPECT_FALSE(f.gui->set_parent(f.p(), &window)) << "before create";
  EXPECT_FALSE(f.gui->show(f.p()));
  EXPECT_FALSE(f.gui->set_scale(f.p(), 2.0));
  ASSERT_TRUE(f.gui->create(f.p(), CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(f.gui->create(f.p(), CLAP_WINDOW_API_X11, false)) << "one editor per instance";
  EXPECT_FALSE(f.gui->show(f.p())) << "no window before set_parent";
  EXPECT_FALSE(f.gui->hide(f.p()));
  clap_window_t other = window;
  other.api = CLAP_WINDOW_API_WIN32;
  clap_window_t none = window;
  none.x11 = 0;
  EXPECT_FALSE(f.gui->set_parent(f.p(), &other));
  EXPECT_FALSE(f.gui->set_parent(f.p(), &none));
  EXPECT_FALSE(f.gui->set_parent(f.p(), nullptr));
  std::uint32_t w = 0;
  EXPECT_FALSE(f.gui->get_size(f.p(), &w, nullptr));
  EXPECT_EQ(log().spawns, 0);

  // A window the editor cannot open: refused, and nothing is left registered.
  log().refuse_spawn = true;
  EXPECT_FALSE(f.gui->set_parent(f.p(), &window));
  EXPECT_TRUE(f.loop().timers.empty());
  EXPECT_TRUE(f.loop().fds.empty());
  log().refuse_spawn = false;
  EXPECT_TRUE(f.gui->set_parent(f.p(), &window));
  f.gui->destroy(f.p());
  EXPECT_EQ(f.loop().bad_unregistrations, 0);
}

// The window and its X connection belong to the main thread: a host calling from another
// thread is refused and changes nothing.
TEST(ClapGui, CallsFromAnotherThreadAreRefused) {
  Fixture f;
  ASSERT_TRUE(f.open(2.0));
  ASSERT_TRUE(f.gui->show(f.p()));
  const int idles = log().idles;
  const plugin::EditorSize window = log().window_size;
  const clap_id timer = f.loop().timers.begin()->first;
  const auto* timers = f.plugin->extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
  const auto* fds = f.plugin->extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
  std::vector<std::pair<const char*, bool>> answers;
  std::thread([&] {
    const clap_plugin_t* p = f.p();
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    clap_gui_resize_hints_t hints{};
    answers = {{"is_api_supported", f.gui->is_api_supported(p, CLAP_WINDOW_API_X11, false)},
               {"create", f.gui->create(p, CLAP_WINDOW_API_X11, false)},
               {"set_scale", f.gui->set_scale(p, 1.0)},
               {"get_size", f.gui->get_size(p, &w, &h)},
               {"can_resize", f.gui->can_resize(p)},
               {"get_resize_hints", f.gui->get_resize_hints(p, &hints)},
               {"set_size", f.gui->set_size(p, 1000, 800)},
               {"hide", f.gui->hide(p)}};
    timers->on_timer(p, timer);
    fds->on_fd(p, log().fd, CLAP_POSIX_FD_READ);
    f.gui->destroy(p);
  }).join();
  for (const auto& [call, answer] : answers) EXPECT_FALSE(answer) << call;
  EXPECT_EQ(log().idles, idles) << "pumped off the main thread";
  EXPECT_EQ(log().open_windows, 1) << "destroyed off the main thread";
  EXPECT_TRUE(log().visible);
  EXPECT_EQ(log().window_size, window);
  EXPECT_EQ(log().window_scale, 2.0f);
  // The main thread goes on as before.
  f.on_timer();
  EXPECT_EQ(log().idles, idles + 1);
  f.gui->destroy(f.p());
  EXPECT_EQ(log().open_windows, 0);
}

// ---- window, pumps and lifetime

TEST(ClapGui, OpensAtSetParentHiddenUntilShownAndPumpsFromTimerAndDescriptor) {
  Fixture f;
  ASSERT_TRUE(f.gui->create(f.p(), CLAP_WINDOW_API_X11, false));
  ASSERT_TRUE(f.gui->set_scale(f.p(), 2.0));
  EXPECT_EQ(f.size(), (Size{1600, 1200}));
  EXPECT_TRUE(f.loop().timers.empty()) << "no window, nothing to pump yet";
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = kParent;
  ASSERT_TRUE(f.gui->set_parent(f.p(), &window));
  EXPECT_EQ(log().parent.handle, kParent);
  EXPECT_EQ(log().context, f.wrapper().gui_context());
  EXPECT_EQ(log().window_scale, 2.0f);
  EXPECT_FALSE(log().visible) << "the host has not shown it yet";
  ASSERT_EQ(f.loop().timers.size(), 1u);
  EXPECT_EQ(f.loop().timers.begin()->second, GuiExtension::kFramePeriodMs);
  ASSERT_EQ(f.loop().fds.size(), 1u);
  const int fd = f.loop().fds.begin()->first;
  EXPECT_EQ(fd, log().fd);
  EXPECT_EQ(f.loop().fds.begin()->second, clap_posix_fd_flags_t{CLAP_POSIX_FD_READ});

  ASSERT_TRUE(f.gui->show(f.p()));
  EXPECT_TRUE(log().visible);
  f.on_timer();
  f.on_fd(fd);
  EXPECT_EQ(log().idles, 2);
  // Someone else's timer or descriptor is not ours to pump.
  f.plugin->extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT)->on_timer(f.p(), 999);
  f.on_fd(fd + 1);
  EXPECT_EQ(log().idles, 2);
  ASSERT_TRUE(f.gui->hide(f.p()));
  EXPECT_FALSE(log().visible);

  f.gui->destroy(f.p());
  EXPECT_EQ(log().open_windows, 0);
  EXPECT_TRUE(f.loop().timers.empty());
  EXPECT_TRUE(f.loop().fds.empty());
  EXPECT_EQ(f.loop().bad_unregistrations, 0);
  f.gui->destroy(f.p());  // a second destroy does nothing
  EXPECT_EQ(f.loop().bad_unregistrations, 0);

  // Created again: a new window; the same editor.
  ASSERT_TRUE(f.open());
  EXPECT_EQ(log().spawns, 2);
  EXPECT_EQ(log().editors_made, 1);
}

TEST(ClapGui, APluginDestroyedWithItsEditorOpenGivesEverythingBack) {
  Fixture f;
  ASSERT_TRUE(f.open());
  ASSERT_EQ(f.loop().timers.size(), 1u);
  f.plugin.reset();
  EXPECT_EQ(log().open_windows, 0);
  EXPECT_TRUE(f.loop().timers.empty());
  EXPECT_TRUE(f.loop().fds.empty());
  EXPECT_EQ(f.loop().bad_unregistrations, 0);
}

TEST(ClapGui, PumpsWithWhatTheHostOffers) {
  struct Case {
    bool timers;
    bool fds;
    std::size_t want_timers;
    std::size_t want_fds;
  };
  for (const Case& c :
       {Case{true, true, 1, 1}, Case{true, false, 1, 0}, Case{false, true, 0, 1}, Case{false, false, 0, 0}}) {
    SCOPED_TRACE(std::string(c.timers ? "timers" : "no timers") + (c.fds ? ", descriptors" : ", no descriptors"));
    Fixture f([&](EditorLoop& loop) {
      loop.offer_timers = c.timers;
      loop.offer_fds = c.fds;
    });
    ASSERT_TRUE(f.open()) << "the window opens even when the host cannot pump it";
    EXPECT_EQ(f.loop().timers.size(), c.want_timers);
    EXPECT_EQ(f.loop().fds.size(), c.want_fds);
    f.gui->destroy(f.p());
    EXPECT_EQ(log().open_windows, 0);
  }
}

// ---- sizes and scale

TEST(ClapGui, SizesAreTheLogicalSizeInPixelsAtTheHostScale) {
  Fixture f;
  ASSERT_TRUE(f.gui->create(f.p(), CLAP_WINDOW_API_X11, false));
  EXPECT_TRUE(f.gui->can_resize(f.p()));
  clap_gui_resize_hints_t hints{};
  ASSERT_TRUE(f.gui->get_resize_hints(f.p(), &hints));
  EXPECT_TRUE(hints.can_resize_horizontally);
  EXPECT_TRUE(hints.can_resize_vertically);
  EXPECT_FALSE(hints.preserve_aspect_ratio);

  struct Case {
    double scale;
    Size asked;
    Size adjusted;  // the nearest size the editor takes (at least 400 x 300 logical)
  };
  for (const Case& c : {Case{1.0, {1000, 700}, {1000, 700}}, Case{1.0, {10, 10}, {400, 300}},
                        Case{2.0, {1001, 1203}, {1002, 1204}}, Case{2.0, {100, 2000}, {800, 2000}},
                        Case{1.5, {901, 700}, {902, 701}}, Case{1.0, {20000, 500}, {16384, 500}}}) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + ", " + std::to_string(c.asked.first) + " x " +
                 std::to_string(c.asked.second));
    ASSERT_TRUE(f.gui->set_scale(f.p(), c.scale));
    Size adjusted = c.asked;
    ASSERT_TRUE(f.gui->adjust_size(f.p(), &adjusted.first, &adjusted.second));
    EXPECT_EQ(adjusted, c.adjusted);
    Size again = adjusted;
    ASSERT_TRUE(f.gui->adjust_size(f.p(), &again.first, &again.second));
    EXPECT_EQ(again, adjusted) << "an adjusted size needs no more adjusting";
    ASSERT_TRUE(f.gui->set_size(f.p(), adjusted.first, adjusted.second));
    EXPECT_EQ(f.size(), adjusted);
    // A size the host did not adjust is taken to the nearest one too.
    ASSERT_TRUE(f.gui->set_size(f.p(), c.asked.first, c.asked.second));
    EXPECT_EQ(f.size(), adjusted);
  }
  const Size before = f.size();
  EXPECT_FALSE(f.gui->set_size(f.p(), 0, 500));
  for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(f.gui->set_scale(f.p(), bad)) << bad;
  }
  EXPECT_EQ(f.size(), before);
  f.gui->destroy(f.p());
}

TEST(ClapGui, HostResizesReachTheOpenWindow) {
  Fixture f;
  ASSERT_TRUE(f.open(2.0));
  ASSERT_TRUE(f.gui->set_size(f.p(), 1200, 900));
  EXPECT_EQ(log().window_size, (plugin::EditorSize{600, 450}));
  f.on_timer();
  EXPECT_TRUE(f.loop().resize_requests.empty()) << "the host's own resize is not asked back";
  f.gui->destroy(f.p());
}

TEST(ClapGui, ANewScaleWhileOpenReopensTheWindowAndAsksTheHostForItsSize) {
  Fixture f;
  ASSERT_TRUE(f.open(1.0));
  ASSERT_TRUE(f.gui->show(f.p()));
  ASSERT_TRUE(f.gui->set_scale(f.p(), 1.5));
  EXPECT_EQ(log().spawns, 2);
  EXPECT_EQ(log().open_windows, 1) << "the old window is closed first";
  EXPECT_EQ(log().window_scale, 1.5f);
  EXPECT_TRUE(log().visible) << "a shown editor stays shown";
  EXPECT_EQ(f.loop().timers.size(), 1u);
  // The old window's descriptor closed with it, so it was given back first and the new
  // one (here with the same number) watched afresh.
  EXPECT_EQ(f.loop().fds.size(), 1u);
  EXPECT_EQ(f.loop().fd_registrations, 2);
  ASSERT_EQ(f.loop().resize_requests.size(), 1u);
  EXPECT_EQ(f.loop().resize_requests.back(), (Size{1200, 900}));
  EXPECT_EQ(f.size(), (Size{1200, 900}));

  ASSERT_TRUE(f.gui->hide(f.p()));
  ASSERT_TRUE(f.gui->set_scale(f.p(), 2.0));
  EXPECT_FALSE(log().visible) << "a hidden editor stays hidden";
  ASSERT_TRUE(f.gui->set_scale(f.p(), 2.0));
  EXPECT_EQ(log().spawns, 3) << "the same scale again changes nothing";
  EXPECT_EQ(f.loop().resize_requests.size(), 2u);
  f.gui->destroy(f.p());
  EXPECT_EQ(f.loop().bad_unregistrations, 0);
}

// The editor's size changed without the host (the editor asked, or a restored state set
// it): the host is asked, and its answer decides.
TEST(ClapGui, EditorSizeChangesAreAskedOfTheHost) {
  enum class Host { Grants, Refuses, ResizesItself };
  struct Case {
    Host host;
    bool through_context;  // the editor's own request, else noticed at the next timer
    plugin::EditorSize editor_after;
  };
  for (const Case& c : {Case{Host::Grants, false, {1000, 700}}, Case{Host::Refuses, false, {800, 600}},
                        Case{Host::ResizesItself, false, {900, 650}}, Case{Host::Grants, true, {1000, 700}},
                        Case{Host::Refuses, true, {800, 600}}}) {
    SCOPED_TRACE(std::string(c.through_context ? "editor request, " : "timer, ") + (c.host == Host::Grants ? "granted"
                                                                                    : c.host == Host::Refuses
                                                                                        ? "refused"
                                                                                        : "host resizes"));
    Fixture f;
    ASSERT_TRUE(f.open(2.0));
    f.loop().on_resize_request = [&](std::uint32_t, std::uint32_t) {
      if (c.host == Host::ResizesItself) f.gui->set_size(f.p(), 1800, 1300);
      return c.host != Host::Refuses;
    };
    plugin::Editor& editor = f.wrapper().gui().editor()->editor();
    editor.set_size({1000, 700});
    if (c.through_context) {
      EXPECT_EQ(log().context->request_resize(), c.host != Host::Refuses);
    } else {
      f.on_timer();
    }
    ASSERT_EQ(f.loop().resize_requests.size(), 1u);
    EXPECT_EQ(f.loop().resize_requests[0], (Size{2000, 1400}));
    EXPECT_EQ(editor.size(), c.editor_after);
    EXPECT_EQ(log().window_size, c.editor_after);
    f.on_timer();
    EXPECT_EQ(f.loop().resize_requests.size(), 1u) << "asked once";
    f.gui->destroy(f.p());
  }
}

}  // namespace
}  // namespace brimholt::clap::testing

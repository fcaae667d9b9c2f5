#include "framework/standalone/standalone_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "framework/standalone/tests/eventually.h"
#include "framework/standalone/tests/log_capture.h"
#include "framework/standalone/tests/recording_plugin.h"

namespace brimholt::standalone {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;
using testing::Recording;

// What the fake editor is told to do and what it saw.
struct EditorScript {
  bool fail = false;
  std::string reason;
  std::size_t close_after_blocks = 0;  // the window asks to close once audio ran this long; 0 = never
  std::shared_ptr<Recording> recording;

  std::mutex mutex;
  std::optional<plugin::ParentWindow> parent;
  float scale = 0.0f;
  bool window_closed = false;
  bool audio_ran_while_open = false;
};

class FakeWindow : public plugin::EditorWindow {
 public:
  explicit FakeWindow(std::shared_ptr<EditorScript> script) : script_(std::move(script)) {}
  ~FakeWindow() override {
    std::lock_guard lock(script_->mutex);
    script_->window_closed = true;
  }
  void idle() override {}
  bool close_requested() const override {
    if (!script_->close_after_blocks) return false;
    const bool close = script_->recording->block_count() >= script_->close_after_blocks;
    if (close) {
      std::lock_guard lock(script_->mutex);
      script_->audio_ran_while_open = true;
    }
    return close;
  }

 private:
  std::shared_ptr<EditorScript> script_;
};

class FakeEditor : public plugin::Editor {
 public:
  explicit FakeEditor(std::shared_ptr<EditorScript> script) : script_(std::move(script)) {}
  std::unique_ptr<plugin::EditorWindow> spawn(const plugin::ParentWindow& parent,
                                              std::shared_ptr<plugin::GuiContext> context) override {
    EXPECT_TRUE(context);
    std::lock_guard lock(script_->mutex);
    script_->parent = parent;
    if (script_->fail) return nullptr;
    return std::make_unique<FakeWindow>(script_);
  }
  std::string spawn_error() const override { return script_->reason; }
  plugin::EditorSize size() const override { return {}; }
  bool set_scale_factor(float scale) override {
    std::lock_guard lock(script_->mutex);
    script_->scale = scale;
    return true;
  }
  float scale_factor() const override { return script_->scale; }
  bool set_size(plugin::EditorSize) override { return true; }

 private:
  std::shared_ptr<EditorScript> script_;
};

class EditorPlugin : public testing::RecordingPlugin {
 public:
  EditorPlugin(std::shared_ptr<Recording> recording, std::shared_ptr<EditorScript> script)
      : RecordingPlugin(std::move(recording)), script_(std::move(script)) {}
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor&) override {
    return std::make_unique<FakeEditor>(script_);
  }

 private:
  std::shared_ptr<EditorScript> script_;
};

Options options_for(const plugin::PluginDescription& d, std::vector<const char*> args) {
  args.insert(args.begin(), "test");
  auto r = parse_options(d, static_cast<int>(args.size()), args.data());
  EXPECT_TRUE(r.options) << r.text;
  return r.options.value_or(Options{});
}

struct HostRig {
  explicit HostRig(std::shared_ptr<EditorScript> editor_script = nullptr)
      : recording(std::make_shared<Recording>()), script(std::move(editor_script)) {
    description = testing::recording_description(recording);
    if (script) {
      script->recording = recording;
      description.create = [r = recording, s = script] { return std::make_unique<EditorPlugin>(r, s); };
    }
  }
  // Runs the host on a thread; the result arrives through the future.
  std::future<int> start(std::vector<const char*> args) {
    host = std::make_unique<StandaloneHost>(description, options_for(description, std::move(args)));
    return std::async(std::launch::async, [this] { return host->run(stop); });
  }
  bool wait_for_blocks(std::size_t n) {
    return testing::eventually([&] { return recording->block_count() >= n; });
  }
  // The result, or a failure and a stop request when the host does not end by itself.
  int finish(std::future<int>& result) {
    if (result.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the host did not stop";
      stop.request();
    }
    return result.get();
  }

  std::shared_ptr<Recording> recording;
  std::shared_ptr<EditorScript> script;
  plugin::PluginDescription description;
  StopSignals stop;
  std::unique_ptr<StandaloneHost> host;
};

TEST(StandaloneHost, ClosingTheEditorWindowStopsAudioAndExitsZero) {
  auto script = std::make_shared<EditorScript>();
  script->close_after_blocks = 5;
  HostRig rig(script);
  auto result = rig.start({"--backend", "dummy", "--period-size", "64", "--dpi-scale", "1.5"});
  EXPECT_EQ(rig.finish(result), 0);

  EXPECT_FALSE(rig.host->audio_running());
  std::lock_guard lock(script->mutex);
  EXPECT_TRUE(script->audio_ran_while_open);
  EXPECT_TRUE(script->window_closed);
  ASSERT_TRUE(script->parent);
  EXPECT_EQ(script->parent->kind, plugin::ParentWindow::Kind::TopLevel);
  EXPECT_EQ(script->parent->title, "Brimholt Recorder");
  EXPECT_EQ(script->scale, 1.5f);
  // Audio has stopped: no block runs any more.
  const std::size_t blocks = rig.recording->block_count();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(rig.recording->block_count(), blocks);
}

TEST(StandaloneHost, WithoutAWindowItSaysWhyAndProcessesUntilSigterm) {
  LogCapture log;
  auto script = std::make_shared<EditorScript>();
  script->fail = true;
  script->reason = "cannot open display :77";
  HostRig rig(script);
  auto result = rig.start({"--backend", "dummy", "--period-size", "32"});
  ASSERT_TRUE(log.wait_for("Could not open the editor window: cannot open display :77")) << log.text();
  const std::size_t before = rig.recording->block_count();
  ASSERT_TRUE(rig.wait_for_blocks(before + 20)) << "audio stopped without a window";
  kill(getpid(), SIGTERM);
  EXPECT_EQ(rig.finish(result), 0);
  EXPECT_TRUE(log.contains("Stopping on SIGTERM")) << log.text();
  EXPECT_FALSE(rig.host->audio_running());
}

TEST(StandaloneHost, ProductWithoutEditorRunsTheDummyStreamUntilSigint) {
  LogCapture log;
  HostRig rig;
  auto result = rig.start({"--backend", "dummy", "--sample-rate", "44100", "--period-size", "100", "--tempo", "90"});
  ASSERT_TRUE(rig.wait_for_blocks(10));
  kill(getpid(), SIGINT);
  EXPECT_EQ(rig.finish(result), 0);
  EXPECT_TRUE(log.contains("has no editor window")) << log.text();
  EXPECT_FALSE(log.contains("Falling back")) << "an explicit dummy back end is no fallback";

  std::lock_guard lock(rig.recording->mutex);
  ASSERT_EQ(rig.recording->initializes.size(), 1u);
  EXPECT_EQ(rig.recording->initializes[0].sample_rate, 44100.0f);
  EXPECT_EQ(rig.recording->initializes[0].max_block_size, 100u);
  for (std::size_t i = 0; i < 10; ++i) {
    const auto& b = rig.recording->blocks[i];
    EXPECT_EQ(b.frames, 100u);
    EXPECT_EQ(b.first_samples, (std::vector<float>{0.0f, 0.0f}));  // silent input
    EXPECT_EQ(b.transport.pos_samples, static_cast<std::int64_t>(100 * i));
    EXPECT_EQ(b.transport.tempo, 90.0);
  }
}

struct StartFailure {
  std::vector<const char*> args;
  bool refuse_initialize;
  const char* message;
};

TEST(StandaloneHost, StartFailuresExitOne) {
  const std::vector<StartFailure> cases = {
      {{"--backend", "wasapi"}, false, "Could not initialize the WASAPI backend: WASAPI is only available on Windows"},
      {{"--backend", "dummy", "--sample-rate", "192000"},
       true,
       "Brimholt Recorder could not be initialized at 192000 Hz with 512-frame periods"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    HostRig rig;
    rig.recording->refuse_initialize = c.refuse_initialize;
    auto result = rig.start(c.args);
    EXPECT_EQ(rig.finish(result), 1) << c.message;
    EXPECT_TRUE(log.contains(c.message)) << log.text();
    EXPECT_EQ(rig.recording->block_count(), 0u);
  }
}

}  // namespace
}  // namespace brimholt::standalone

// The stereo analyser's editor frame at 1600 x 900 through the headless GUI harness (the
// frame's draw data, no rendering), after four seconds of stereo noise with a delayed
// reference: the dashboard with the head idle (its cached mesh repainted), the waterfall
// workspace, and the dashboard while the head orbits (a new yaw every frame, so a rebuild of
// its 12130 vertices and 24060 triangles each frame). Printed in microseconds per frame
// beside the 16.7 ms of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_signals.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_scope/src/editor/scope_editor.h"
#include "brimholt_scope/src/lib/scope_plugin.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace {

namespace scope = brimholt::scope;
namespace testing = brimholt::testing;
namespace plugin = brimholt::plugin;

enum class Scene { Dashboard, Waterfall, Orbit };

void editor_frame(benchmark::State& state, Scene scene) {
  testing::OfflineHost host{plugin::product_description()};
  if (!host.activate(48000.0f, 512)) return state.SkipWithError("activate failed");
  const auto& n = brimholt::bench::stereo_noise();
  const std::size_t frames = std::min<std::size_t>(n.left.size(), 4 * 48000);
  testing::Channels in{std::vector<float>(n.left.begin(), n.left.begin() + static_cast<std::ptrdiff_t>(frames)),
                       std::vector<float>(n.right.begin(), n.right.begin() + static_cast<std::ptrdiff_t>(frames))};
  testing::Channels ref(2, std::vector<float>(frames, 0.0f));
  for (std::size_t i = 48; i < frames; ++i) ref[0][i] = ref[1][i] = in[0][i - 48];
  if (scene == Scene::Waterfall) {
    host.set_param("workspace", 2.0f);
    host.set_param("spectrum_panel", 3.0f);
  }
  host.render(in, 512, {}, {}, {ref});
  auto& p = host.plugin_as<scope::ScopePlugin>();
  testing::RecordingGuiContext recorder{host.instance()};
  const plugin::ParamSetter setter{recorder};
  scope::ScopeEditorHandles handles{p.scope_params(), p.shared(), p.stereo_history(), p.input_history(),
                                    std::make_shared<scope::ScopeEditorState>()};
  testing::HarnessOptions options;
  options.paint_log = false;
  testing::GuiHarness harness([&](brimholt::gui::Ui& ui) { scope::editor_frame_hook(ui, setter, handles); },
                              [](brimholt::gui::Context& ctx) { brimholt::core::install_theme(ctx, "svx"); }, options);
  harness.run_frames(10);
  float yaw = 0.0f;
  for (auto _ : state) {
    if (scene == Scene::Orbit) {
      yaw += 0.01f;
      handles.state->head.set_view(yaw, 0.1f);
    }
    benchmark::DoNotOptimize(harness.run_frame());
  }
  state.counters["head_rebuilds"] = static_cast<double>(handles.state->head.rebuilds());
}

}  // namespace

BENCHMARK_CAPTURE(editor_frame, dashboard, Scene::Dashboard)
    ->Name("editor_frame/1600x900/dashboard")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(5);
BENCHMARK_CAPTURE(editor_frame, waterfall, Scene::Waterfall)
    ->Name("editor_frame/1600x900/waterfall")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(5);
BENCHMARK_CAPTURE(editor_frame, orbit, Scene::Orbit)
    ->Name("editor_frame/1600x900/head_orbiting")
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(5);

BENCHMARK_MAIN();

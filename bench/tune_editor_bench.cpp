// The pitch corrector's editor frame, headless at 1600 x 900 (the frame's draw data, no
// rendering), in the states where it draws most: a steady 430 Hz tone tracked and corrected
// (the note, readouts and cents bar on the display), with every knob group closed and with
// every group open. Beside brim_tune_plugin_bench's editor line, which draws the default
// state after noise (no pitch), it shows what the pitch display and the groups cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "brim_tune/src/editor/advanced_monitor.h"
#include "brim_tune/src/lib/tune_plugin.h"
#include "framework/gui/id.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"

namespace {

namespace plugin = brimholt::plugin;
namespace testing = brimholt::testing;
namespace tune = brimholt::tune;

void editor_frame(benchmark::State& state) {
  testing::OfflineHost host(plugin::product_description());
  if (!host.activate(48000.0f, 512)) {
    state.SkipWithError("initialize failed");
    return;
  }
  host.set_param("mod_pitch_amt", 0.0f);
  testing::Channels in(2, std::vector<float>(96000));
  for (std::size_t i = 0; i < in[0].size(); ++i)
    in[0][i] = in[1][i] =
        static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 430.0 * static_cast<double>(i) / 48000.0));
  host.render(in, 512);
  testing::HarnessOptions options;
  options.paint_log = false;
  auto harness = testing::GuiHarness::for_editor(host.instance(), options);
  if (!harness) {
    state.SkipWithError("the editor could not be made");
    return;
  }
  if (state.range(0) != 0)
    for (const tune::KnobGroup& g : tune::knob_groups(*host.plugin_as<tune::TunePlugin>().tune_params()))
      harness->context().memory().insert(brimholt::gui::Id(g.title), true);
  harness->run_frames(10);  // fonts and first-frame work
  for (auto _ : state) benchmark::DoNotOptimize(harness->run_frame());
  state.counters["frames_per_cpu_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(editor_frame)->ArgName("groups_open")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK_MAIN();

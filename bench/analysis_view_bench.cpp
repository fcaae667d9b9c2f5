// One measurement display's GUI frame through the headless GUI harness (the frame's draw
// data, no rendering), at 1200 x 700, from a kind-13 record fed a minute of the displays'
// fixed programme: the waterfall over 60 s (360 rows x 96 bands of up to 2048 band frames,
// one mesh), the third-octave display (31 bands over 2049 bins) and the scope at 1000 ms in
// four lanes (48,000 frames per lane decimated to the plot width). The window copy is made
// once before the timed frames (the record does not move), so the figures are the displays'
// own cost. Printed in milliseconds per frame beside the 16.7 ms of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/tests/display_programme.h"
#include "framework/testing/gui_harness.h"
#include "bench/fastest_runs.h"

namespace {

namespace analysis = brimholt::analysis;

analysis::testing::Programme& programme() {
  static analysis::testing::Programme* p = [] {
    auto* fed = new analysis::testing::Programme;
    analysis::testing::feed_programme(*fed, 60.0);
    return fed;
  }();
  return *p;
}

void display_frame(benchmark::State& state, analysis::AnalysisKind kind, analysis::AnalysisSettings settings) {
  analysis::testing::Programme& p = programme();
  analysis::AnalysisView view(13);
  view.switch_kind(kind);
  brimholt::testing::HarnessOptions options;
  options.width = 1200.0f;
  options.height = 700.0f;
  options.paint_log = false;
  brimholt::testing::GuiHarness harness([&](brimholt::gui::Ui& ui) { view.ui(ui, *p.shared, settings); }, {}, options);
  harness.run_frames(10);  // fonts, the window copy
  for (auto _ : state) benchmark::DoNotOptimize(harness.run_frame());
}

void waterfall_60s(benchmark::State& state) {
  analysis::AnalysisSettings s;
  s.time_seconds = 60.0f;
  display_frame(state, 3, s);
}

void third_octave(benchmark::State& state) { display_frame(state, 5, {}); }

void scope_1000ms_four_lanes(benchmark::State& state) {
  analysis::AnalysisSettings s;
  s.window_ms = 1000.0f;
  s.mode = 0;
  display_frame(state, 0, s);
}

BENCHMARK(waterfall_60s)
    ->Name("editor_frame/waterfall_60s")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5);
BENCHMARK(third_octave)->Name("editor_frame/third_octave")->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(scope_1000ms_four_lanes)
    ->Name("editor_frame/scope_1000ms_four_lanes")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  brimholt::bench::FastestRuns runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  std::printf("\nMeasurement displays, one headless GUI frame at 1200 x 700 (fastest repetition, CPU time):\n");
  for (const auto& [name, seconds] : runs.seconds())
    std::printf("  %-40s %7.3f ms/frame  (%4.1f%% of a 60 Hz frame)\n", name.c_str(), seconds * 1e3, seconds * 60.0 * 100.0);
  return 0;
}

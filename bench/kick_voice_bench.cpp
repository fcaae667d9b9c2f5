// The kick's voice loop alone on 20 s at 48 kHz with note 36 every 250 ms, as
// brimholt_kick_plugin_bench plays it: the voice's render per sample from the default and
// from the heavy settings (the longest note, full drive, every click at full level an octave
// up), without the smoothers, the meter, the lanes and the crossfades of the plug-in. Set
// beside the plug-in's figures they show what the rest of a frame costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_signals.h"
#include "bench/fastest_runs.h"
#include "brimholt_kick/src/dsp/kick_voice.h"

namespace {

using brimholt::bench::kFrames;
using brimholt::bench::kRate;
namespace kick = brimholt::kick;

constexpr std::size_t kNoteEvery = kRate / 4;

void run_voice(benchmark::State& state, const kick::KickVoiceParams& params) {
  kick::KickVoice voice(static_cast<float>(kRate));
  for (auto _ : state) {
    voice.reset();
    float sum = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i) {
      const kick::KickTrigger trigger{i % kNoteEvery == 0, 36, 1.0f};
      const kick::StereoOut out = voice.render(params, trigger);
      sum += out.left + out.right;
    }
    benchmark::DoNotOptimize(sum);
  }
}

void voice_default(benchmark::State& state) { run_voice(state, kick::KickVoiceParams{}); }

void voice_heavy(benchmark::State& state) {
  kick::KickVoiceParams p;
  p.length = 2000.0f;
  p.drive = 1.0f;
  p.tune = 12.0f;
  for (kick::ClickSettings& c : p.clicks) c.level = 1.0f;
  run_voice(state, p);
}

BENCHMARK(voice_default)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(voice_heavy)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  brimholt::bench::FastestRuns runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  std::printf("\nKick voice alone at 48 kHz, note 36 every 250 ms (fastest repetition, CPU time):\n");
  for (const auto& [name, seconds] : runs.seconds())
    std::printf("  %-14s %8.1f ns/frame\n", name.c_str(), brimholt::bench::ns_per_frame(seconds));
  return 0;
}

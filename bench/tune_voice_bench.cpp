// The pitch corrector's voice stages alone, a stereo pair of each as the engine runs them,
// on the same 20 s of 48 kHz stereo noise: the grain shifters at ratio 1 (an exact delay)
// and shifting by +3 semitones (splicing every 3900 samples per head), and the formant
// processors idle (a delay with the overlap gain, no transform) and active (seven
// 2048-point real transforms per hop of 512 per channel). Set beside
// brim_tune_plugin_bench's process figures they show the share of each stage.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_signals.h"
#include "bench/fastest_runs.h"
#include "brim_tune/src/dsp/formant/formant_processor.h"
#include "brim_tune/src/dsp/pitch_shifter/grain_shifter.h"

namespace {

using brimholt::bench::kFrames;
using brimholt::bench::kRate;
namespace tune = brimholt::tune;

const brimholt::bench::StereoNoise& noise() { return brimholt::bench::stereo_noise(); }

void run_shifters(benchmark::State& state, float ratio) {
  const auto& n = noise();
  const auto sizes = tune::GrainShifter::sizes_at(static_cast<float>(kRate));
  std::array<tune::GrainShifter, 2> shifters{tune::GrainShifter(sizes), tune::GrainShifter(sizes)};
  for (auto _ : state) {
    for (auto& s : shifters) s.reset();
    float sum = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i) {
      sum += shifters[0].process(n.left[i], ratio);
      sum += shifters[1].process(n.right[i], ratio);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void run_formants(benchmark::State& state, bool active) {
  const auto& n = noise();
  std::array<tune::FormantProcessor, 2> formants{tune::FormantProcessor(static_cast<float>(kRate)),
                                                 tune::FormantProcessor(static_cast<float>(kRate))};
  for (auto _ : state) {
    tune::FormantProcessor::reset_pair(formants);
    float sum = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i) {
      // The shifted signal against a dry one: the other channel stands in for it.
      sum += formants[0].process_sample(n.left[i], n.right[i], 1.1f, active);
      sum += formants[1].process_sample(n.right[i], n.left[i], 1.1f, active);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void shifters_unity(benchmark::State& state) { run_shifters(state, 1.0f); }
void shifters_up_3_semitones(benchmark::State& state) { run_shifters(state, 1.18920712f); }
void formants_idle(benchmark::State& state) { run_formants(state, false); }
void formants_active(benchmark::State& state) { run_formants(state, true); }

BENCHMARK(shifters_unity)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(shifters_up_3_semitones)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(formants_idle)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(formants_active)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return brimholt::bench::run_per_frame(argc, argv, "BRIM TUNE's voice stages"); }

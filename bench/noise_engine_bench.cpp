// The noise suppressor's costs one by one, from its heavy settings (full Suppress, the
// fastest mask attack, a one-second release), 48 kHz stereo: the spectral engine alone (the
// main loop: hum canceller, rings, frame analysis every 256 samples, overlap-add, crossfades)
// and the whole process of the plug-in instance in 512-frame blocks (meter and signal
// history included), each on the shared 20 s of bench noise and on the same noise scaled to
// 0.01, quiet enough for the hum canceller to adapt on every sample. Set beside
// brimholt_noise_suppressor_plugin_bench's clap/heavy line they show where a frame goes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_signals.h"
#include "bench/fastest_runs.h"
#include "brimholt_noise_suppressor/src/dsp/engine/noise_engine.h"
#include "framework/plugin/instance.h"

namespace {

using brimholt::bench::kFrames;
using brimholt::bench::kRate;
namespace noise = brimholt::noise;
namespace plugin = brimholt::plugin;

struct Input {
  std::vector<float> left, right;
};

const Input& input(bool quiet) {
  static const Input loud{brimholt::bench::stereo_noise().left, brimholt::bench::stereo_noise().right};
  static const Input scaled = [] {
    Input s = loud;
    for (float& x : s.left) x *= 0.01f;
    for (float& x : s.right) x *= 0.01f;
    return s;
  }();
  return quiet ? scaled : loud;
}

void run_engine(benchmark::State& state, bool quiet) {
  const Input& in = input(quiet);
  noise::NoiseSuppressorEngine engine(static_cast<float>(kRate));
  noise::SuppressorSettings s;
  s.suppress = 1.0f;
  s.attack_ms = 0.1f;
  s.release_ms = 1000.0f;
  for (auto _ : state) {
    engine.reset();
    float sum = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i) sum += engine.process_sample({in.left[i], in.right[i]}, s).left;
    benchmark::DoNotOptimize(sum);
  }
}

void run_process(benchmark::State& state, bool quiet) {
  const Input& in = input(quiet);
  plugin::PluginInstance instance(plugin::product_description());
  if (!instance.initialize(plugin::AudioLayout{}, {static_cast<float>(kRate), 512})) {
    state.SkipWithError("initialize failed");
    return;
  }
  const auto id = [&](const char* name) { return static_cast<std::uint32_t>(*instance.params().index_of_id(name)); };
  const std::vector<plugin::ParamChange> heavy = {
      {0, id("suppress"), 1.0f, true}, {0, id("mask_attack"), 0.1f, true}, {0, id("mask_release"), 1000.0f, true}};
  std::vector<float> left(512), right(512);
  float* channels[2] = {left.data(), right.data()};
  const plugin::Transport transport{};
  for (auto _ : state) {
    instance.reset();
    for (std::size_t at = 0; at + 512 <= kFrames; at += 512) {
      std::copy_n(in.left.begin() + static_cast<std::ptrdiff_t>(at), 512, left.begin());
      std::copy_n(in.right.begin() + static_cast<std::ptrdiff_t>(at), 512, right.begin());
      plugin::AudioBuffer buffer(channels, 2, 512);
      (void)instance.process(buffer, {}, transport, at == 0 ? heavy : std::vector<plugin::ParamChange>{}, {});
    }
    benchmark::DoNotOptimize(left[0]);
  }
}

void engine_heavy(benchmark::State& state) { run_engine(state, false); }
void engine_heavy_quiet(benchmark::State& state) { run_engine(state, true); }
void process_heavy(benchmark::State& state) { run_process(state, false); }
void process_heavy_quiet(benchmark::State& state) { run_process(state, true); }

BENCHMARK(engine_heavy)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(engine_heavy_quiet)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(process_heavy)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(process_heavy_quiet)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return brimholt::bench::run_per_frame(argc, argv, "DR-9's parts"); }

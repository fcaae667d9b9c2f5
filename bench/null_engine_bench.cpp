// The null utility's costs one by one, on the same 20 s of 48 kHz stereo noise (the
// reference gets the same noise): its engine alone from the default and the heavy settings
// (the alignment ring and crossfades, the signed gain, the RMS window), the output meter fed
// one frame per call as the plug-in feeds it, and the signal-lane pushes. Set beside
// brimholt_null_plugin_bench's process figures they show where a frame's time goes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_signals.h"
#include "bench/fastest_runs.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "brimholt_null/src/dsp/engine/null_engine.h"

namespace {

using brimholt::bench::kFrames;
using brimholt::bench::kRate;
namespace null = brimholt::null;

const brimholt::bench::StereoNoise& noise() { return brimholt::bench::stereo_noise(); }

void run_engine(benchmark::State& state, const null::NullSettings& settings) {
  const auto& n = noise();
  null::NullEngine engine(static_cast<float>(kRate));
  for (auto _ : state) {
    engine.reset();
    float sum = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i) {
      const brimholt::core::StereoFrame frame{n.left[i], n.right[i]};
      const brimholt::core::StereoFrame r = engine.process_frame(frame, frame, settings);
      sum += r.left;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(engine.rms());
  }
}

void engine_default(benchmark::State& state) { run_engine(state, null::NullSettings{}); }
// As the product's heavy state: the whole ring on the Main path, the reference 6 dB down and added.
void engine_heavy(benchmark::State& state) { run_engine(state, null::NullSettings{-6.0f, 0.0f, 4096, 1, 1}); }

void meter_one_frame_per_call(benchmark::State& state) {
  const auto& n = noise();
  auto readout = std::make_shared<brimholt::core::MeterReadout>();
  auto meter = std::move(brimholt::core::OutputMeter::create(kRate, 2, readout)).value();
  for (auto _ : state) {
    meter.reset();
    for (std::size_t i = 0; i < kFrames; ++i) {
      const std::span<const float> frame[2] = {{&n.left[i], 1}, {&n.right[i], 1}};
      benchmark::DoNotOptimize(meter.process(frame));
    }
  }
}

void lanes_push(benchmark::State& state) {
  const auto& n = noise();
  auto lanes = std::make_shared<brimholt::effects::SignalLanes>();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      lanes->push_audio({n.left[i], n.right[i]}, {n.right[i], n.left[i]});
      lanes->push_detectors({n.left[i], n.right[i], n.left[i], n.right[i], 0.5f, n.right[i]});
    }
    benchmark::DoNotOptimize(lanes->position());
  }
}

BENCHMARK(engine_default)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(engine_heavy)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(meter_one_frame_per_call)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(lanes_push)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return brimholt::bench::run_per_frame(argc, argv, "Brimholt Null's parts"); }

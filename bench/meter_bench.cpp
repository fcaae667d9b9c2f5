// Loudness meter cost: our OutputMeter fed one frame per call, as every product feeds it,
// against libebur128 (momentary, short-term, integrated and true peak) fed 512-frame chunks,
// on the same 20 s of 48 kHz stereo noise. Prints ns per frame of both and their ratio.
#include <benchmark/benchmark.h>
#include <ebur128.h>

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

namespace {

using brimholt::bench::kFrames;
using brimholt::bench::kRate;
// Must divide kFrames, since the chunked loops below have no short last chunk: 20 s at 48 kHz is
// 960000 frames, exactly 1875 chunks. Any other size would read past the end of the noise.
constexpr std::size_t kChunk = 512;

const brimholt::bench::StereoNoise& noise() { return brimholt::bench::stereo_noise(); }

void ours_one_frame_per_call(benchmark::State& state) {
  const auto& n = noise();
  auto readout = std::make_shared<brimholt::core::MeterReadout>();
  auto meter = std::move(brimholt::core::OutputMeter::create(kRate, 2, readout)).value();
  for (auto _ : state) {
    // Inside the timed loop, so every iteration meters the same 20 s from the same start.
    meter.reset();
    for (std::size_t i = 0; i < kFrames; ++i) {
      // One span per channel, each a single sample long and pointing straight into the noise, so
      // no copying is timed.
      const std::span<const float> frame[2] = {{&n.left[i], 1}, {&n.right[i], 1}};
      benchmark::DoNotOptimize(meter.process(frame));
    }
    // Reading the integrated loudness once per pass matches the global loudness query in the
    // libebur128 run.
    benchmark::DoNotOptimize(readout->integrated.load());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

// Same meter and input as above, so the gap between the two is the cost of calling per frame. It
// stays out of the final ratio.
void ours_512_frame_chunks(benchmark::State& state) {
  const auto& n = noise();
  auto readout = std::make_shared<brimholt::core::MeterReadout>();
  auto meter = std::move(brimholt::core::OutputMeter::create(kRate, 2, readout)).value();
  for (auto _ : state) {
    meter.reset();
    for (std::size_t i = 0; i < kFrames; i += kChunk) {
      const std::span<const float> block[2] = {{&n.left[i], kChunk}, {&n.right[i], kChunk}};
      benchmark::DoNotOptimize(meter.process(block));
    }
    benchmark::DoNotOptimize(readout->integrated.load());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void libebur128_512_frame_chunks(benchmark::State& state) {
  const auto& n = noise();
  for (auto _ : state) {
    // A fresh state per iteration plays the part of reset() above, so its setup and teardown are
    // timed too.
    ebur128_state* st =
        ebur128_init(2, kRate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    for (std::size_t i = 0; i < kFrames; i += kChunk) {
      // Samples are interleaved but the count is in frames: the chunk at frame 512 starts at
      // sample 1024.
      ebur128_add_frames_float(st, &n.interleaved[2 * i], kChunk);
    }
    double v = 0.0;
    ebur128_loudness_global(st, &v);
    benchmark::DoNotOptimize(v);
    ebur128_destroy(&st);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

BENCHMARK(ours_one_frame_per_call)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(ours_512_frame_chunks)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(libebur128_512_frame_chunks)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  brimholt::bench::FastestRuns runs(brimholt::bench::FastestRuns::Clock::real);
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();

  std::printf("\nStereo frame at 48 kHz, 20 s of noise (fastest of the repetitions):\n");
  brimholt::bench::print_per_frame(runs, 32);
  const auto ours = runs.seconds().find("ours_one_frame_per_call");
  const auto ref = runs.seconds().find("libebur128_512_frame_chunks");
  // A benchmark filter on the command line can leave either run out; then no ratio is printed.
  if (ours != runs.seconds().end() && ref != runs.seconds().end()) {
    // Both times cover the same frames, so their ratio is also the per-frame ratio: 50 ms against
    // 10 ms prints 5.00x. The target is only printed; missing it doesn't change the exit code.
    std::printf("libebur128 (512-frame chunks) / ours (one frame per call): %.2fx (target: at least 5x)\n",
                ref->second / ours->second);
  }
  return 0;
}

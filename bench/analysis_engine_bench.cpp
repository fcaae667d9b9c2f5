// The analysis capture engine's push_frame (and push_block, the same work a block at a time),
// per stereo frame at 48 kHz in 512-frame blocks (configure and set_transport once per block,
// as the products call them), for kind 13 (the
// stereo analyser: every capture) and kind 7 (the tuner: history only), on 20 s of noise with
// the same noise as aux input. Printed beside the whole-plug-in peers of the two products,
// timed in the same run through lv2peer when it is built, and beside the output meter fed
// one frame per call, so the room left for the processor and its meters shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_signals.h"
#include "bench/fastest_runs.h"
#include "bench/lv2_peers.h"
#include "brimholt_analysis/src/engine/analysis_engine.h"
#include "brimholt_core/src/meter/output_meter.h"

namespace {

using brimholt::bench::kFrames;
using brimholt::bench::kRate;
namespace analysis = brimholt::analysis;
constexpr std::size_t kBlock = 512;

void push_frames(benchmark::State& state, analysis::AnalysisKind kind, bool blocks) {
  const auto& n = brimholt::bench::stereo_noise();
  auto shared = analysis::AnalysisShared::create(kind);
  analysis::AnalysisEngine engine(static_cast<float>(kRate), kind, shared);
  analysis::AnalysisSettings settings;
  for (auto _ : state) {
    engine.reset();
    double beat = 0.0;
    for (std::size_t start = 0; start < kFrames; start += kBlock) {
      engine.configure(settings);
      engine.set_transport(120.0f, beat);
      beat += static_cast<double>(kBlock) * 120.0 / (kRate * 60.0);
      const std::size_t end = std::min(kFrames, start + kBlock);
      if (blocks) {
        engine.push_block(&n.left[start], &n.right[start], &n.right[start], &n.left[start], end - start, end - start);
      } else {
        for (std::size_t i = start; i < end; ++i)
          engine.push_frame(n.left[i], n.right[i], analysis::AuxFrame{true, n.right[i], n.left[i]});
      }
    }
    benchmark::DoNotOptimize(shared->history_written.load());
  }
}

void kind13(benchmark::State& state) { push_frames(state, 13, false); }
void kind7(benchmark::State& state) { push_frames(state, 7, false); }
void kind13_blocks(benchmark::State& state) { push_frames(state, 13, true); }
void kind7_blocks(benchmark::State& state) { push_frames(state, 7, true); }

void meter_one_frame_per_call(benchmark::State& state) {
  const auto& n = brimholt::bench::stereo_noise();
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

BENCHMARK(kind13)->Name("push_frame/kind13")->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(kind7)->Name("push_frame/kind7")->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(kind13_blocks)->Name("push_block/kind13")->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(kind7_blocks)->Name("push_block/kind7")->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(meter_one_frame_per_call)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

// The two products' peers (whole plug-ins, their default settings).
void print_peer(const std::string& label, const std::string& uri, double seen_earlier) {
  const std::string lv2peer = BRIMHOLT_LV2PEER;
  if (lv2peer.empty()) {
    std::printf("  %-28s not timed (%s); %.0f ns/frame on an earlier machine\n", label.c_str(),
                BRIMHOLT_LV2PEER_MISSING, seen_earlier);
    return;
  }
  const auto t = brimholt::bench::time_peer(lv2peer, {label, uri, {}}, kBlock, kRate, static_cast<long>(kFrames), 5);
  if (!t.ns_per_frame) {
    std::printf("  %-28s not timed: %s\n", label.c_str(), t.error.c_str());
    return;
  }
  std::printf("  %-28s %8.1f ns/frame  %8.0fx realtime\n", label.c_str(), *t.ns_per_frame,
              1e9 / (*t.ns_per_frame * kRate));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  brimholt::bench::FastestRuns runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  std::printf(
      "\nAnalysis engine, stereo frame at 48 kHz, 512-frame blocks, 20 s of noise (fastest repetition, CPU time):\n");
  brimholt::bench::print_per_frame(runs);
  std::printf("Peers, whole plug-ins (the engine is one part of ours), same input, fastest of 5 runs:\n");
  print_peer("svx peer (StereoTools)", "http://calf.sourceforge.net/plugins/StereoTools", 142.0);
  print_peer("tuner peer (tuna one)", "http://gareus.org/oss/lv2/tuna#one", 591.0);
  return 0;
}

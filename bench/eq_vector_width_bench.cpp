// The equaliser's process at each vector width of its cascades and detectors (512-bit where
// the processor has AVX-512F, 256-bit with AVX, and the 128-bit path every x86-64 processor
// runs), so the paths that processors without the widest vectors take are measured on a
// machine that has them. Default and heavy state, 48 kHz, stereo, 512-frame blocks, on the
// same 20 s of noise as the other benchmarks:
//   - process/<state>/<width>: the plug-in's whole process (band engine, output meter,
//     capture ring, publication), driven through its PluginInstance;
//   - engine/<state>/<width>: the band engine alone on the same parameters.
// Prints ns per stereo frame and times realtime for the fastest repetition of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_signals.h"
#include "bench/fastest_runs.h"
#include "brimholt_eq/src/lib/eq_engine.h"
#include "brimholt_eq/src/lib/eq_plugin.h"
#include "framework/plugin/instance.h"

namespace {

using brimholt::bench::kFrames;
using brimholt::bench::kRate;
namespace eq = brimholt::eq;
namespace plugin = brimholt::plugin;

constexpr std::uint32_t kBlock = 512;

const std::string& heavy_state() {
  static const std::string state = [] {
    const char* alt = std::getenv("EQPERF_STATE");
    std::ifstream in(alt ? alt : BRIMHOLT_BENCH_HEAVY_STATE, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read the heavy state %s\n", BRIMHOLT_BENCH_HEAVY_STATE);
      std::exit(1);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  return state;
}

const char* width_name(eq::VectorWidth w) {
  switch (w) {
    case eq::VectorWidth::k512: return "512";
    case eq::VectorWidth::k256: return "256";
    case eq::VectorWidth::k128: return "128";
  }
  return "?";
}

// A prepared instance at 48 kHz in the chosen state, its vectors limited to w.
struct Prepared {
  plugin::PluginInstance instance{plugin::product_description()};
  eq::EqPlugin* eq = nullptr;
  std::string error;

  Prepared(bool heavy, eq::VectorWidth w) {
    if (heavy && !instance.load_state(heavy_state(), &error)) return;
    const plugin::AudioLayout& layout = instance.description().audio_layouts.front();
    if (!instance.initialize(layout, {static_cast<float>(kRate), kBlock})) {
      error = "initialize failed";
      return;
    }
    instance.reset();
    eq = dynamic_cast<eq::EqPlugin*>(&instance.plugin());
    if (eq == nullptr) {
      error = "not the equaliser";
      return;
    }
    eq->set_vector_width(w);
  }
};

void report_frames(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void whole_process(benchmark::State& state, bool heavy, eq::VectorWidth w) {
  const auto& n = brimholt::bench::stereo_noise();
  Prepared p(heavy, w);
  if (p.eq == nullptr) return state.SkipWithError(p.error.c_str());
  std::vector<float> left(kBlock), right(kBlock);
  float* ptrs[2] = {left.data(), right.data()};
  plugin::AudioBuffer buffer(ptrs, 2, kBlock);
  auto run = [&](std::size_t frames) {
    for (std::size_t i = 0; i + kBlock <= frames; i += kBlock) {
      std::copy_n(&n.left[i], kBlock, left.data());
      std::copy_n(&n.right[i], kBlock, right.data());
      benchmark::DoNotOptimize(p.instance.process(buffer, {}, plugin::Transport{}, {}, {}));
    }
    benchmark::ClobberMemory();
  };
  run(kRate);  // warm-up
  for (auto _ : state) run(kFrames);
  report_frames(state);
}

void engine_alone(benchmark::State& state, bool heavy, eq::VectorWidth w) {
  const auto& n = brimholt::bench::stereo_noise();
  Prepared p(heavy, w);
  if (p.eq == nullptr) return state.SkipWithError(p.error.c_str());
  eq::EqParams& params = *p.eq->eq_params();
  eq::EqEngine engine(static_cast<float>(kRate));
  engine.set_vector_width(w);
  const eq::BlockControls controls{static_cast<std::uint64_t>(std::clamp(params.active_bands_count.value(), 0, 12)),
                                   params.bypass.value(), params.delta.value()};
  std::vector<float> left(kBlock), right(kBlock);
  auto run = [&](std::size_t frames) {
    for (std::size_t i = 0; i + kBlock <= frames; i += kBlock) {
      engine.process(params, controls, &n.left[i], &n.right[i], left.data(), right.data(), kBlock);
      benchmark::DoNotOptimize(left.data());
    }
    benchmark::ClobberMemory();
  };
  run(kRate);
  for (auto _ : state) run(kFrames);
  report_frames(state);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> order;
  for (const char* what : {"process", "engine"}) {
    for (const auto& [state_name, heavy] : {std::pair{"default", false}, std::pair{"heavy", true}}) {
      for (eq::VectorWidth w : {eq::VectorWidth::k512, eq::VectorWidth::k256, eq::VectorWidth::k128}) {
        if (eq::supported_width(w) != w) continue;  // the processor lacks these vectors
        const std::string name = std::string(what) + "/" + state_name + "/" + width_name(w);
        order.push_back(name);
        auto* b = std::string(what) == "process" ? benchmark::RegisterBenchmark(name.c_str(), whole_process, heavy, w)
                                                 : benchmark::RegisterBenchmark(name.c_str(), engine_alone, heavy, w);
        b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
      }
    }
  }
  brimholt::bench::FastestRuns runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();

  std::printf(
      "\nEqualiser by vector width, 48 kHz, stereo, 512-frame blocks, 20 s of noise "
      "(fastest repetition, CPU time):\n");
  for (const std::string& name : order) {
    const auto it = runs.seconds().find(name);
    if (it == runs.seconds().end()) continue;
    const double ns = brimholt::bench::ns_per_frame(it->second);
    std::printf("  %-22s %8.1f ns/frame  %8.1fx realtime\n", name.c_str(), ns,
                static_cast<double>(kFrames) / kRate / it->second);
  }
  return 0;
}

// Equaliser cost: EqPlugin::process through the plug-in instance that every wrapper drives
// (meter, capture ring and crossfades included), 48 kHz stereo, 512-frame blocks, on 20 s
// of deterministic noise. Two states: a fresh instance (no band active) and a heavy one
// (all twelve bands processing, both cuts at 48 dB/oct, four dynamic bands working).
// Prints ns per stereo frame and times realtime.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "brimholt_eq/src/lib/eq_plugin.h"
#include "framework/plugin/instance.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 512;
constexpr std::size_t kFrames = std::size_t{20} * 48000;

struct Noise {
  std::vector<float> left, right;
  Noise() : left(kFrames), right(kFrames) {
    std::uint32_t s = 0x12345678u;
    for (std::size_t i = 0; i < kFrames; ++i) {
      for (float* out : {&left[i], &right[i]}) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        *out = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
      }
    }
  }
};

const Noise& noise() {
  static const Noise n;
  return n;
}

void set(brimholt::plugin::PluginInstance& instance, const std::string& id, float plain) {
  const auto index = instance.params().index_of_id(id);
  if (!index) std::abort();
  instance.params().entry(*index).param->set_plain_value(plain);
}

// Twelve processing bands: both cuts at 48 dB/oct, the shelves and two bells dynamic with
// thresholds the noise crosses, every bell boosting or cutting.
void make_heavy(brimholt::plugin::PluginInstance& instance) {
  set(instance, "active_bands_count", 12);
  for (int n = 1; n <= 12; ++n) {
    const std::string b = "b" + std::to_string(n) + "_";
    set(instance, b + "enable", 1);
    set(instance, b + "gain", n % 2 == 0 ? 4.0f : -3.0f);
  }
  set(instance, "b1_slope", 2);
  set(instance, "b8_slope", 2);
  for (const char* b : {"b2_", "b3_", "b4_", "b5_"}) {
    set(instance, std::string(b) + "dynamic", 1);
    set(instance, std::string(b) + "threshold", -40.0f);
    set(instance, std::string(b) + "range", -6.0f);
  }
}

void run(benchmark::State& state, bool heavy) {
  const Noise& n = noise();
  brimholt::plugin::PluginInstance instance(brimholt::plugin::product_description());
  if (heavy) make_heavy(instance);
  if (!instance.initialize(brimholt::plugin::AudioLayout{}, {kRate, kBlock})) std::abort();
  instance.reset();
  std::vector<float> left(kBlock), right(kBlock);
  float* channels[2] = {left.data(), right.data()};
  brimholt::plugin::AudioBuffer buffer(channels, 2, kBlock);
  const brimholt::plugin::Transport transport{};
  for (auto _ : state) {
    for (std::size_t i = 0; i + kBlock <= kFrames; i += kBlock) {
      std::copy_n(&n.left[i], kBlock, left.data());
      std::copy_n(&n.right[i], kBlock, right.data());
      benchmark::DoNotOptimize(instance.process(buffer, {}, transport, {}, {}));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}

void eq_default_state(benchmark::State& state) { run(state, false); }
void eq_heavy_state(benchmark::State& state) { run(state, true); }

BENCHMARK(eq_default_state)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(eq_heavy_state)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
        const double ns = r.GetAdjustedRealTime() * 1e6 / static_cast<double>(kFrames);  // ms -> ns/frame
        auto [it, added] = ns_per_frame.try_emplace(r.run_name.function_name, ns);
        if (!added && ns < it->second) it->second = ns;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns_per_frame;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  std::printf("\nEqPlugin::process, stereo at 48 kHz, 512-frame blocks, 20 s of noise (fastest repetition):\n");
  for (const auto& [name, ns] : recorder.ns_per_frame) {
    std::printf("  %-20s %8.1f ns/frame  %8.0fx realtime\n", name.c_str(), ns, 1e9 / (ns * 48000.0));
  }
  return 0;
}

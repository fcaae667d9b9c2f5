// One product's cost as a host sees it: its built .clap opened with dlopen and processed at
// 48 kHz, stereo, 512-frame blocks, out of place, on 20 s of deterministic noise (aux
// inputs get the same noise; a product that takes notes gets note 36 every 250 ms), after
// one second of warm-up, from the default state and from
// the product's heavy state; the same through the product's own PluginInstance (the
// difference is the CLAP wrapper's share); and one headless editor frame at 1600 x 900
// where the product has an editor. Then, in the same run, the product's open peers from its
// table bench/peers/<lib>.txt, each through the lv2peer tool on the same kind of input.
// Prints ns per stereo frame and times realtime (seconds of audio per second of CPU) for the
// fastest repetition of each, ours and the peers side by side.
//
// The build compiles this file once per product with BRIMHOLT_CLAP_PLUGIN_PATH (its .clap),
// BRIMHOLT_BENCH_HEAVY_STATE (its heavy state file, or ""), BRIMHOLT_BENCH_LIB (its library
// name), BRIMHOLT_BENCH_PEER_TABLE (its peer table, or ""), BRIMHOLT_LV2PEER (the built
// lv2peer, or "" with the reason in BRIMHOLT_LV2PEER_MISSING) and, when the headless GUI
// harness exists, BRIMHOLT_BENCH_EDITOR; the product library is linked in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_signals.h"
#include "bench/fastest_runs.h"
#include "bench/lv2_peers.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/plugin/instance.h"

#if defined(BRIMHOLT_BENCH_EDITOR)
#include "framework/testing/gui_harness.h"
#endif

namespace {

using brimholt::bench::kFrames;
using brimholt::bench::kRate;
namespace clap_host = brimholt::clap::testing;
namespace plugin = brimholt::plugin;

constexpr std::uint32_t kBlock = 512;
// Products that take notes get note 36 at full velocity every 250 ms, so an instrument's
// figures time its voice sounding rather than idle.
constexpr std::size_t kNoteEvery = kRate / 4;
constexpr std::int16_t kScheduleNote = 36;

bool takes_notes() { return plugin::product_description().midi_input; }

// The schedule's note offset within the block starting at `first`, if one falls in it.
std::optional<std::uint32_t> scheduled_note(std::size_t first) {
  if (!takes_notes()) return std::nullopt;
  const std::size_t next = (first + kNoteEvery - 1) / kNoteEvery * kNoteEvery;
  if (next >= first + kBlock) return std::nullopt;
  return static_cast<std::uint32_t>(next - first);
}

std::optional<std::string> heavy_state() {
  static const std::optional<std::string> state = []() -> std::optional<std::string> {
    const std::string path = BRIMHOLT_BENCH_HEAVY_STATE;
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read the heavy state %s\n", path.c_str());
      std::exit(1);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  return state;
}

const clap_host::PluginModule& module() {
  static const std::unique_ptr<clap_host::PluginModule> m = [] {
    std::string error;
    auto opened = clap_host::PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    if (!opened) {
      std::fprintf(stderr, "cannot open %s: %s\n", BRIMHOLT_CLAP_PLUGIN_PATH, error.c_str());
      std::exit(1);
    }
    return opened;
  }();
  return *m;
}

void fail(benchmark::State& state, const char* why) { state.SkipWithError(why); }

void report_frames(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(kFrames) / kRate, benchmark::Counter::kIsRate);
}

// ---- through the .clap, as a host runs it

void through_clap(benchmark::State& state, bool heavy) {
  const auto& n = brimholt::bench::stereo_noise();
  clap_host::TestHost host;
  clap_host::TestPlugin p(module(), host);
  if (!p.ok()) return fail(state, "create or init failed");
  if (heavy && !p.load(*heavy_state())) return fail(state, "the heavy state was refused");
  if (!p.activate(kRate, 1, kBlock) || !p.start_processing()) return fail(state, "activation failed");

  // Inputs read the noise where it lies; outputs are buffers of their own.
  const auto in_infos = p.audio_port_infos(true);
  const auto out_infos = p.audio_port_infos(false);
  std::vector<std::vector<float*>> in_ptrs(in_infos.size());
  std::vector<std::vector<std::vector<float>>> out_storage(out_infos.size());
  std::vector<std::vector<float*>> out_ptrs(out_infos.size());
  std::vector<clap_audio_buffer_t> in_bufs(in_infos.size()), out_bufs(out_infos.size());
  for (std::size_t o = 0; o < out_infos.size(); ++o) {
    out_storage[o].assign(out_infos[o].channel_count, std::vector<float>(kBlock));
    for (auto& ch : out_storage[o]) out_ptrs[o].push_back(ch.data());
    out_bufs[o] = {out_ptrs[o].data(), nullptr, out_infos[o].channel_count, 0, 0};
  }
  clap_host::InputEvents no_events;
  // Every block's events, made before timing starts.
  std::vector<clap_host::InputEvents> block_events(kFrames / kBlock + 1);
  for (std::size_t b = 0; b < block_events.size(); ++b)
    if (const auto at = scheduled_note(b * kBlock)) block_events[b].note_on(*at, 0, kScheduleNote, 1.0);
  clap_output_events_t drop{};
  drop.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
  clap_process_t call{};
  call.frames_count = kBlock;
  call.audio_inputs = in_bufs.data();
  call.audio_outputs = out_bufs.data();
  call.audio_inputs_count = static_cast<std::uint32_t>(in_bufs.size());
  call.audio_outputs_count = static_cast<std::uint32_t>(out_bufs.size());
  call.in_events = no_events.clap();
  call.out_events = &drop;

  auto run = [&](std::size_t frames) {
    for (std::size_t i = 0; i + kBlock <= frames; i += kBlock) {
      for (std::size_t port = 0; port < in_infos.size(); ++port) {
        in_ptrs[port].resize(in_infos[port].channel_count);
        for (std::size_t c = 0; c < in_ptrs[port].size(); ++c)
          in_ptrs[port][c] = const_cast<float*>(c % 2 ? &n.right[i] : &n.left[i]);
        in_bufs[port] = {in_ptrs[port].data(), nullptr, in_infos[port].channel_count, 0, 0};
      }
      call.steady_time = static_cast<std::int64_t>(i);
      call.in_events = block_events[i / kBlock].clap();
      benchmark::DoNotOptimize(p.clap()->process(p.clap(), &call));
    }
    benchmark::ClobberMemory();
  };
  run(kRate);  // warm-up
  for (auto _ : state) run(kFrames);
  report_frames(state);
}

// ---- the product's PluginInstance driven directly (no wrapper)

void through_instance(benchmark::State& state, bool heavy) {
  const auto& n = brimholt::bench::stereo_noise();
  plugin::PluginInstance instance(plugin::product_description());
  if (heavy && !instance.load_state(*heavy_state())) return fail(state, "the heavy state was refused");
  const plugin::AudioLayout& layout = instance.description().audio_layouts.front();
  if (!instance.initialize(layout, {static_cast<float>(kRate), kBlock})) return fail(state, "initialize failed");
  instance.reset();
  const std::uint32_t channels = layout.main_output_channels;
  std::vector<std::vector<float>> storage(channels, std::vector<float>(kBlock));
  std::vector<float*> ptrs;
  for (auto& ch : storage) ptrs.push_back(ch.data());
  plugin::AudioBuffer buffer(ptrs.data(), channels, kBlock);
  std::vector<std::vector<std::span<const float>>> aux_spans(layout.aux_input_channels.size());
  std::vector<plugin::AuxInput> aux(layout.aux_input_channels.size());
  const plugin::Transport transport{};
  std::vector<std::vector<plugin::NoteEvent>> block_notes(kFrames / kBlock + 1);
  for (std::size_t b = 0; b < block_notes.size(); ++b) {
    if (const auto at = scheduled_note(b * kBlock)) {
      plugin::NoteEvent e;
      e.timing = *at;
      e.note = kScheduleNote;
      e.velocity = 1.0f;
      block_notes[b].push_back(e);
    }
  }

  auto run = [&](std::size_t frames) {
    for (std::size_t i = 0; i + kBlock <= frames; i += kBlock) {
      for (std::uint32_t c = 0; c < channels; ++c)
        std::copy_n(c % 2 ? &n.right[i] : &n.left[i], kBlock, storage[c].data());
      for (std::size_t a = 0; a < aux.size(); ++a) {
        aux_spans[a].assign(layout.aux_input_channels[a], std::span<const float>());
        for (std::size_t c = 0; c < aux_spans[a].size(); ++c)
          aux_spans[a][c] = {c % 2 ? &n.right[i] : &n.left[i], kBlock};
        aux[a].channels = aux_spans[a];
      }
      benchmark::DoNotOptimize(
          instance.process(buffer, plugin::AuxBuffers{aux}, transport, {}, block_notes[i / kBlock]));
    }
    benchmark::ClobberMemory();
  };
  run(kRate);
  for (auto _ : state) run(kFrames);
  report_frames(state);
}

#if defined(BRIMHOLT_BENCH_EDITOR)
// ---- one editor frame at 1600 x 900, headless (the frame's draw data, no rendering)

void editor_frame(benchmark::State& state) {
  const auto& n = brimholt::bench::stereo_noise();
  plugin::PluginInstance instance(plugin::product_description());
  const plugin::AudioLayout& layout = instance.description().audio_layouts.front();
  if (!instance.initialize(layout, {static_cast<float>(kRate), kBlock})) return fail(state, "initialize failed");
  instance.reset();
  brimholt::testing::HarnessOptions options;
  options.paint_log = false;
  auto harness = brimholt::testing::GuiHarness::for_editor(instance, options);
  if (!harness) return fail(state, "the editor could not be made");
  harness->set_size(1600.0f, 900.0f);
  // A second of audio first, so meters and views have something to show.
  std::vector<std::vector<float>> storage(layout.main_output_channels, std::vector<float>(kBlock));
  std::vector<float*> ptrs;
  for (auto& ch : storage) ptrs.push_back(ch.data());
  plugin::AudioBuffer buffer(ptrs.data(), layout.main_output_channels, kBlock);
  for (std::size_t i = 0; i + kBlock <= kRate; i += kBlock) {
    for (std::size_t c = 0; c < storage.size(); ++c)
      std::copy_n(c % 2 ? &n.right[i] : &n.left[i], kBlock, storage[c].data());
    instance.process(buffer, {}, plugin::Transport{}, {}, {});
  }
  harness->run_frames(10);  // fonts and first-frame work
  for (auto _ : state) benchmark::DoNotOptimize(harness->run_frame());
  state.counters["frames_per_cpu_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Whether the product has an editor the headless harness can run.
bool has_editor() {
  plugin::PluginInstance instance(plugin::product_description());
  return brimholt::testing::GuiHarness::for_editor(instance, {}) != nullptr;
}
#endif

// The peers of the product's table, timed now, printed beside `ours` (the figure of ours that
// does the same job: the heavy state where there is one).
void print_peers(std::optional<std::pair<std::string, double>> ours) {
  const std::string table = BRIMHOLT_BENCH_PEER_TABLE;
  const std::string lv2peer = BRIMHOLT_LV2PEER;
  if (table.empty()) {
    std::printf("  peers: none listed (add bench/peers/%s.txt, see bench/README.md)\n", BRIMHOLT_BENCH_LIB);
    return;
  }
  if (lv2peer.empty()) {
    std::printf("  peers: not timed: %s\n", BRIMHOLT_LV2PEER_MISSING);
    return;
  }
  std::string error;
  const auto peers = brimholt::bench::read_peer_table(table, &error);
  if (!peers) {
    std::printf("  peers: %s\n", error.c_str());
    return;
  }
  constexpr int kRuns = 5;
  std::printf("  peers through lv2peer, same input, fastest of %d runs:\n", kRuns);
  std::optional<std::pair<std::string, double>> fastest;
  for (const auto& peer : *peers) {
    const auto t = brimholt::bench::time_peer(lv2peer, peer, kBlock, kRate, static_cast<long>(kFrames), kRuns);
    if (!t.ns_per_frame) {
      std::printf("  %-16s not timed: %s (%s)\n", peer.label.c_str(), t.error.c_str(), peer.uri.c_str());
      continue;
    }
    std::printf("  %-16s %9.1f ns/frame  %9.1fx realtime\n", peer.label.c_str(), *t.ns_per_frame,
                1e9 / (*t.ns_per_frame * kRate));
    if (!fastest || *t.ns_per_frame < fastest->second) fastest = {{peer.label, *t.ns_per_frame}};
  }
  if (ours && fastest) {
    std::printf("  %s / fastest peer (%s): %.2f\n", ours->first.c_str(), fastest->first.c_str(),
                ours->second / fastest->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool heavy = heavy_state().has_value();
  std::vector<std::pair<std::string, bool>> states = {{"default", false}};
  if (heavy) states.push_back({"heavy", true});
  for (const auto& [name, is_heavy] : states) {
    benchmark::RegisterBenchmark(("clap/" + name).c_str(), through_clap, is_heavy)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
    benchmark::RegisterBenchmark(("direct/" + name).c_str(), through_instance, is_heavy)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5);
  }
#if defined(BRIMHOLT_BENCH_EDITOR)
  const bool editor = has_editor();
  if (editor) {
    benchmark::RegisterBenchmark("editor_frame/1600x900", editor_frame)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5)
        ->Repetitions(5);
  }
#endif
  brimholt::bench::FastestRuns runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();

  const std::string product = plugin::product_description().name;
  std::printf("\n%s at 48 kHz, stereo, 512-frame blocks, 20 s of noise%s (fastest repetition, CPU time):\n",
              product.c_str(), takes_notes() ? ", note 36 every 250 ms" : "");
  std::optional<std::pair<std::string, double>> same_job;  // the figure set beside the peers
  for (const auto& [name, seconds] : runs.seconds()) {
    if (name.rfind("editor_frame", 0) == 0) continue;
    const double ns = brimholt::bench::ns_per_frame(seconds);
    std::printf("  %-16s %9.1f ns/frame  %9.1fx realtime\n", name.c_str(), ns,
                static_cast<double>(kFrames) / kRate / seconds);
    if (name == (heavy ? "clap/heavy" : "clap/default")) same_job = {{name, ns}};
  }
  if (!heavy) std::printf("  (no heavy state: the product gives none to brimholt_add_product)\n");
  print_peers(same_job);
#if defined(BRIMHOLT_BENCH_EDITOR)
  if (!editor) {
    std::printf("  editor frame: no editor\n");
  } else if (const auto it = runs.seconds().find("editor_frame/1600x900"); it != runs.seconds().end()) {
    std::printf("  editor frame at 1600 x 900: %.1f us of CPU (%.0f frames per CPU second)\n", it->second * 1e6,
                1.0 / it->second);
  } else if (const auto e = runs.errors().find("editor_frame/1600x900"); e != runs.errors().end()) {
    std::printf("  editor frame: %s\n", e->second.c_str());
  }
#else
  std::printf("  editor frame: not measured (this build has no headless GUI harness)\n");
#endif
  return 0;
}

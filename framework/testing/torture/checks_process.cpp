// Torture checks of loading and processing: scan time, basic and subnormal input, sleep and
// status consistency, rates, block sizes, reset and reactivation, channel counts, short aux
// inputs and bursts of invalid or extreme input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "framework/platform/thread_clock.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/torture/checks.h"
#include "framework/testing/torture/torture_stream.h"

namespace brimholt::testing::torture {

namespace {

// -120 dBFS: hosts treat output below this as silence.
constexpr float kQuiet = 1.0f / 1048576.0f;

// Processes `frames` in blocks of `block` and checks each; false (with a failure naming
// `what`) at the first bad block.
bool render_checked(Driver& d, std::uint64_t frames, std::uint32_t block, std::string_view what,
                    const BufferShape& shape = {}) {
  for (std::uint64_t done = 0; done < frames; done += block) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, frames - done));
    const BlockResult r = d.process(n, nullptr, nullptr, shape);
    if (r.status == CLAP_PROCESS_ERROR) {
      ADD_FAILURE() << what << ": the block at frame " << r.start << " returned an error";
      return false;
    }
    if (const auto bad = invalid_output(d)) {
      ADD_FAILURE() << what << ": invalid output in the block at frame " << r.start << ": " << *bad;
      return false;
    }
  }
  return true;
}

std::string seconds_text(double s) { return std::to_string(s * 1e3) + " ms"; }

}  // namespace

// ---- scan-time: load, entry init, factory and descriptors well inside a second.
void check_scan_time(Context& ctx) {
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  auto module = PluginModule::open(ctx.plugin_path(), &error);
  ASSERT_TRUE(module) << error;
  const clap_plugin_factory_t* factory = module->factory();
  ASSERT_TRUE(factory);
  const std::uint32_t count = factory->get_plugin_count(factory);
  ASSERT_GE(count, 1u);
  for (std::uint32_t i = 0; i < count; ++i) ASSERT_TRUE(factory->get_plugin_descriptor(factory, i));
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // The validator's limit; a scan normally takes a few milliseconds.
  EXPECT_LT(elapsed.count(), 1.0) << "scanning " << ctx.plugin_path() << " took " << seconds_text(elapsed.count());
}

// ---- process-audio-basic: noise with the start state's parameters at every required rate,
// out of place and in place (which must agree bit for bit).
void check_process_audio_basic(Context& ctx) {
  for (const double rate : kRequiredRates) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    const SignalProgram program(ctx.seed("basic"), 0.5f, false);
    std::vector<std::vector<std::vector<float>>> outputs;
    for (const bool in_place : {false, true}) {
      auto d = ctx.driver();
      ASSERT_TRUE(d);
      ASSERT_TRUE(d->activate(rate, 1024)) << "refused to run at " << rate << " Hz";
      d->set_program(&program);
      d->set_recording(true);
      BufferShape shape;
      shape.in_place = in_place;
      ASSERT_TRUE(render_checked(*d, 16 * 1024, 1024, in_place ? "in place" : "out of place", shape));
      outputs.push_back(d->recorded());
    }
    const auto diff = first_difference(outputs[0], outputs[1]);
    EXPECT_FALSE(diff) << "in-place output differs from out-of-place output at " << *diff;
  }
}

// ---- process-audio-denormals: subnormal input gives no subnormal output and is not
// markedly slower than noise (the thread's work time, best of several interleaved runs).
void check_process_audio_denormals(Context& ctx) {
  constexpr double kRate = 48000.0;
  constexpr std::uint32_t kBlock = 512;
  constexpr std::uint64_t kFrames = 2 * 48000;
  const SignalProgram normal(ctx.seed("normal"), 0.5f, false);
  SignalProgram subnormal(ctx.seed("subnormal"), 0.5f, false);
  subnormal.with_burst(0, UINT64_MAX, Signal::Denormal);

  auto a = ctx.driver();
  auto b = ctx.driver();
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->activate(kRate, kBlock));
  ASSERT_TRUE(b->activate(kRate, kBlock));
  a->set_program(&normal);
  b->set_program(&subnormal);

  double best_normal = 1e9, best_subnormal = 1e9;
  for (int round = 0; round < 5; ++round) {
    double t0 = platform::thread_work_seconds();
    ASSERT_TRUE(render_checked(*a, kFrames, kBlock, "noise input"));
    best_normal = std::min(best_normal, platform::thread_work_seconds() - t0);
    t0 = platform::thread_work_seconds();
    ASSERT_TRUE(render_checked(*b, kFrames, kBlock, "subnormal input"));
    best_subnormal = std::min(best_subnormal, platform::thread_work_seconds() - t0);
  }
  // Generous: a product computing on subnormals runs ten or more times slower.
  EXPECT_LE(best_subnormal, 3.0 * best_normal + 0.002)
      << "2 s of subnormal input took " << seconds_text(best_subnormal) << ", noise " << seconds_text(best_normal);
}

// ---- process-sleep-*: one second of noise, then silence (flagged constant on the input).
namespace {

enum class SleepPart { ConstantMask, Status };

void run_sleep(Context& ctx, SleepPart part) {
  constexpr double kRate = 48000.0;
  constexpr std::uint32_t kBlock = 512;
  constexpr std::uint64_t kSilentFrom = 48000;
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->activate(kRate, kBlock));
  SignalProgram program(ctx.seed("sleep"), 0.5f, false);
  program.silent_from(kSilentFrom);
  d->set_program(&program);
  const std::uint64_t latency = d->latency();
  std::uint64_t frames = kSilentFrom + latency + 3 * 48000;
  const std::uint64_t first_tail = d->tail();
  if (first_tail < 10 * 48000) frames += first_tail;

  BufferShape shape;
  shape.mark_constant_inputs = true;
  bool could_sleep = false;
  std::string why_sleep;
  for (std::uint64_t pos = 0; pos < frames; pos += kBlock) {
    const BlockResult r = d->process(kBlock, nullptr, nullptr, shape);
    ASSERT_NE(r.status, CLAP_PROCESS_ERROR) << "block at frame " << r.start;
    const auto bad = invalid_output(*d);
    ASSERT_FALSE(bad) << "block at frame " << r.start << ": " << *bad;
    const float peak = output_peak(*d);
    const bool quiet = peak <= kQuiet;

    if (part == SleepPart::ConstantMask) {
      for (std::uint32_t c = 0; c < d->output_channels(); ++c) {
        if (!(d->output_constant_mask() & (std::uint64_t{1} << c))) continue;
        const float* out = d->output(c);
        const bool constant = std::all_of(out, out + kBlock, [&](float v) { return v == out[0]; });
        ASSERT_TRUE(constant) << "output channel " << c << " is flagged constant in the block at frame " << r.start
                              << " but is not";
      }
      continue;
    }

    ASSERT_FALSE(could_sleep && !quiet) << why_sleep << ", but the block at frame " << r.start << " peaks at " << peak;
    ASSERT_FALSE(r.status == CLAP_PROCESS_SLEEP && !quiet)
        << "the block at frame " << r.start << " returned sleep with output peaking at " << peak;
    if (r.start < kSilentFrom) continue;
    const std::uint64_t silent_for = r.start + r.frames - kSilentFrom;
    const std::string at = "the block at frame " + std::to_string(r.start) + " (input silent for " +
                           std::to_string(silent_for) + " frames, latency " + std::to_string(latency) + ")";
    if (r.status == CLAP_PROCESS_SLEEP || (r.status == CLAP_PROCESS_CONTINUE_IF_NOT_QUIET && quiet)) {
      if (!could_sleep)
        why_sleep = at + " was quiet with status '" + status_name(r.status) + "', so a host may stop processing";
      could_sleep = true;
    } else if (r.status == CLAP_PROCESS_TAIL) {
      const std::uint64_t tail = d->tail();
      if (silent_for >= tail + latency + kBlock) {
        ASSERT_TRUE(quiet) << at << " still peaks at " << peak << " after the " << tail << "-frame tail it reported";
        if (!could_sleep) why_sleep = at + " was past its tail, so a host may stop processing";
        could_sleep = true;
      }
    }
  }
}

}  // namespace

void check_process_sleep_constant_mask(Context& ctx) { run_sleep(ctx, SleepPart::ConstantMask); }
void check_process_sleep_process_status(Context& ctx) { run_sleep(ctx, SleepPart::Status); }

// ---- process-varying-sample-rates: the required rates and fractional ones in between.
void check_process_varying_sample_rates(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  const SignalProgram program(ctx.seed("rates"), 0.5f);
  d->set_program(&program);
  EventFuzzer fuzz(ctx.params(), ctx.takes_notes(), ctx.seed("rates"));
  std::vector<double> rates = kRequiredRates;
  rates.insert(rates.end(), {22050.5, 44100.5, 47999.97, 96000.25, 176400.0, 191999.9});
  for (const double rate : rates) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    StreamOptions o;
    o.rates = {rate};
    o.max_frames = {64, 512, 4096};
    o.blocks = 40;
    o.events.notes = 2;
    if (d->active()) d->deactivate();
    ASSERT_TRUE(run_stream(*d, fuzz, o, "varying rates"));
  }
}

// ---- process-varying-block-sizes / process-random-block-sizes: maximum block sizes from 1
// to 16384 (powers of two and not), random sizes up to the maximum, empty blocks included.
void check_process_varying_block_sizes(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  const SignalProgram program(ctx.seed("blocks"), 0.5f);
  d->set_program(&program);
  EventFuzzer fuzz(ctx.params(), ctx.takes_notes(), ctx.seed("blocks"));
  for (const std::uint32_t max : {1u, 2u, 3u, 17u, 64u, 100u, 511u, 512u, 1000u, 4096u, 8191u, 8192u, 16384u}) {
    SCOPED_TRACE("blocks up to " + std::to_string(max));
    StreamOptions o;
    o.rates = kRequiredRates;
    o.max_frames = {max};
    o.blocks = static_cast<int>(std::clamp<std::uint32_t>(65536 / max, 12, 300));
    o.events.values = 3;
    o.events.notes = 3;
    o.events.transports = 1;
    if (d->active()) d->deactivate();
    ASSERT_TRUE(run_stream(*d, fuzz, o, "random block sizes"));
  }
}

// ---- process-reset-reactivate: resets, reactivations at other rates and sizes, flushes
// while inactive and active, in random order between blocks.
void check_process_reset_reactivate(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  const SignalProgram program(ctx.seed("reset"), 0.5f);
  d->set_program(&program);
  EventFuzzer fuzz(ctx.params(), ctx.takes_notes(), ctx.seed("reset"));
  StreamOptions o;
  o.rates = kRequiredRates;
  o.max_frames = {1, 37, 512, 2048, 8192};
  o.blocks = 250;
  o.reset_chance = 0.1;
  o.reactivate_chance = 0.05;
  o.flush_chance = 0.05;
  o.events.notes = 3;
  ASSERT_TRUE(run_stream(*d, fuzz, o, "resets and reactivations"));

  // Reactivation edge cases: a flush while inactive, an empty first block, resets in a row.
  for (int cycle = 0; cycle < 8; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    d->deactivate();
    InputEvents events;
    fuzz.fill_all_params(events, cycle % 2 == 1);
    d->flush(events);
    ASSERT_TRUE(d->activate(kRequiredRates[static_cast<std::size_t>(cycle) % kRequiredRates.size()], 256));
    ASSERT_NE(d->process(0).status, CLAP_PROCESS_ERROR);
    d->reset();
    d->reset();
    StreamOptions short_run;
    short_run.rates = {d->sample_rate()};
    short_run.max_frames = {256};
    short_run.blocks = 6;
    ASSERT_TRUE(run_stream(*d, fuzz, short_run, "after reactivation"));
  }
}

// ---- ours: 0, 1 and 2 channels on every port, in place or not; the buffers a host may
// hand over on any call, carrying NaN, infinities and subnormals now and then.
void check_channel_counts(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->activate(48000.0, 512));
  SignalProgram program(ctx.seed("channels"), 0.5f);
  const Signal kinds[] = {Signal::NaN, Signal::Denormal, Signal::PosInf, Signal::NonFiniteMix, Signal::NegInf};
  for (std::uint64_t at = 300, k = 0; at < 400000; at += 1500, ++k) program.with_burst(at, at + 400, kinds[k % 5]);
  d->set_program(&program);
  EventFuzzer fuzz(ctx.params(), ctx.takes_notes(), ctx.seed("channels"));
  const std::vector<int> aux_counts = d->aux_port_count() > 0 ? std::vector<int>{0, 1, 2} : std::vector<int>{-1};
  StreamOptions o;
  for (int in = 0; in <= 2; ++in) {
    for (int out = 0; out <= 2; ++out) {
      for (const int aux : aux_counts) {
        for (const bool in_place : {false, true}) {
          BufferShape shape{in, out, aux, in_place, false};
          SCOPED_TRACE("main in " + std::to_string(in) + ", main out " + std::to_string(out) + ", aux " +
                       std::to_string(aux) + (in_place ? ", in place" : ""));
          for (int b = 0; b < 4; ++b) {
            const std::uint32_t frames = b == 0 ? 0 : random_block_size(fuzz, 512, o);
            InputEvents events;
            fuzz.fill_block(events, frames, o.events);
            const BlockResult r = d->process(frames, &events, nullptr, shape);
            ASSERT_NE(r.status, CLAP_PROCESS_ERROR) << frames << " frames";
            const auto bad = invalid_output(*d);
            ASSERT_FALSE(bad) << *bad;
          }
        }
      }
    }
  }
  ASSERT_TRUE(render_checked(*d, 4096, 512, "stereo again after the other channel counts"));
}

// ---- ours: aux inputs whose channels are shorter (or longer) than the block, empty aux
// ports and fewer aux ports than declared, through the product itself (a CLAP host cannot
// pass such buffers, other hosts and the standalone program can).
void check_aux_shorter_than_block(Context& ctx) {
  if (!ctx.linked()) GTEST_SKIP() << "needs the product linked into the test program";
  const plugin::AudioLayout& layout = ctx.linked()->audio_layouts.front();
  if (layout.aux_input_channels.empty()) GTEST_SKIP() << "the product has no aux input";

  OfflineHost host(*ctx.linked());
  if (ctx.state().json) {
    ASSERT_TRUE(host.restore_state(*ctx.state().json));
  }
  ASSERT_TRUE(host.activate(48000.0f, 1024));
  std::mt19937 rng(ctx.seed("aux"));
  auto below = [&rng](std::uint32_t n) { return n == 0 ? 0u : static_cast<std::uint32_t>(rng() % n); };
  const std::uint32_t out_channels =
      layout.main_input_channels > 0 ? layout.main_input_channels : layout.main_output_channels;
  for (int b = 0; b < 80; ++b) {
    const std::uint32_t n = b == 0 ? 0 : below(1025);
    Channels main = noise(out_channels, n, rng(), 0.5);
    std::vector<Channels> aux(layout.aux_input_channels.size());
    if (below(10) == 0) aux.resize(below(static_cast<std::uint32_t>(aux.size())));
    for (std::size_t p = 0; p < aux.size(); ++p) {
      std::uint32_t channels = layout.aux_input_channels[p];
      if (below(8) == 0) channels = below(channels);
      for (std::uint32_t c = 0; c < channels; ++c) {
        const std::uint32_t lengths[] = {0, 1, n / 2, n > 0 ? n - 1 : 0, n, n + 9, below(n + 1)};
        aux[p].push_back(noise(1, lengths[below(7)], rng(), 0.5)[0]);
      }
    }
    host.process(main, n, {}, {}, aux);
    for (std::uint32_t c = 0; c < main.size(); ++c) {
      for (std::uint32_t i = 0; i < n; ++i) {
        const float v = main[c][i];
        ASSERT_TRUE(std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL)
            << "block " << b << " (" << n << " frames): channel " << c << " frame " << i << " is " << v;
      }
    }
  }
}

// ---- ours: during any burst the output stays finite, normal and bounded. Bursts of NaN,
// infinities and subnormals must be read as silence: once the burst has left the latency-
// aligned dry path, the output is that of the same input with zeros in their place, bit
// for bit (while it passes, a product may silence the samples whose dry input was not
// finite). After a full-scale burst, five seconds later (or once the tail the product reports
// has run out, up to a minute: a long echo rings on by design) the output is back to what an
// instance that never saw the burst gives.
void check_nonfinite_input_burst(Context& ctx) {
  constexpr double kRate = 48000.0;
  constexpr std::uint32_t kMaxBlock = 512;
  constexpr float kBound = 1000.0f;  // +60 dBFS
  constexpr std::uint64_t kBurstBegin = 48000 + 123;
  constexpr std::uint64_t kBurstEnd = kBurstBegin + 12007;
  constexpr std::uint64_t kSettle = 5 * 48000;
  constexpr std::uint64_t kLongestSettle = 60 * 48000;
  constexpr std::uint64_t kWindow = 48000;

  for (const Signal kind : {Signal::NaN, Signal::PosInf, Signal::NegInf, Signal::NonFiniteMix, Signal::Denormal,
                            Signal::FullScaleNoise, Signal::FullScaleSquare}) {
    const std::string name = signal_name(kind);
    SCOPED_TRACE(name + " burst");
    auto a = ctx.driver();
    auto z = ctx.driver();
    ASSERT_TRUE(a && z);
    ASSERT_TRUE(a->activate(kRate, kMaxBlock));
    ASSERT_TRUE(z->activate(kRate, kMaxBlock));
    SignalProgram program(ctx.seed("burst"), 0.25f, false);
    program.with_burst(kBurstBegin, kBurstEnd, kind);
    const std::uint64_t aux_burst = kBurstEnd + 48000 + 50;
    if (a->aux_port_count() > 0) program.with_burst(aux_burst, aux_burst + 4801, kind, a->has_main_input() ? 1 : 0);
    for (Driver* d : {a.get(), z.get()}) {
      d->set_program(&program);
      d->set_recording(true);
    }
    z->set_clean_input(true);

    const std::uint64_t last_burst_end = a->aux_port_count() > 0 ? aux_burst + 4801 : kBurstEnd;
    std::uint64_t total = last_burst_end + a->latency() + kSettle + kWindow;
    std::mt19937 rng(ctx.seed("burst blocks"));
    while (a->position() < total) {
      const auto n = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(rng() % 8 == 0 ? 0 : 1 + rng() % kMaxBlock, total - a->position()));
      const BlockResult ra = a->process(n);
      const BlockResult rz = z->process(n);
      ASSERT_NE(ra.status, CLAP_PROCESS_ERROR) << "block at frame " << ra.start;
      ASSERT_NE(rz.status, CLAP_PROCESS_ERROR) << "clean twin, block at frame " << rz.start;
      const auto bad = invalid_output(*a);
      ASSERT_FALSE(bad) << "the block at frame " << ra.start << " (burst from " << kBurstBegin << " to " << kBurstEnd
                        << "): " << *bad;
      ASSERT_LE(output_peak(*a), kBound) << "the block at frame " << ra.start << " is not bounded";
      const std::uint64_t settle = std::clamp<std::uint64_t>(a->tail(), kSettle, kLongestSettle);
      total = std::max(total, last_burst_end + a->latency() + settle + kWindow);
    }

    if (reads_as_silence(kind)) {
      const auto diff = first_difference_after(a->recorded(), z->recorded(), last_burst_end + a->latency(), true);
      EXPECT_FALSE(diff) << "a burst of " << name << " must be read as silence, but after it the output differs from "
                         << "that of the same input with zeros in its place at " << *diff;
      continue;
    }
    const double residual = residual_ratio(a->recorded(), z->recorded(), kWindow);
    EXPECT_LE(residual, 1e-2) << "five seconds (or the reported tail) after a " << name
                              << " burst the output is not back to normal: residual " << 10.0 * std::log10(residual)
                              << " dB against an instance that never saw the burst";
  }
}

}  // namespace brimholt::testing::torture

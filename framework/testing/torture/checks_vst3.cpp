// The torture suite's pass through a product's .vst3 bundle: the checks the bundle's own
// tests leave out (heap and lock calls in process, bursts of invalid input, output after a
// state restored mid-stream, two instances on two threads). Random blocks, parameter
// points, notes and process contexts come from run_vst3_stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "framework/testing/torture/checks.h"
#include "framework/testing/torture/clap_driver.h"
#include "framework/testing/torture/realtime_probe.h"
#include "framework/testing/torture/torture_stream.h"
#include "framework/testing/torture/vst3_driver.h"

namespace brimholt::testing::torture {

// Loads a bundle the first time its path is asked for and builds each driver on that shared
// module, starting from the context's current state. Each failure is recorded with ADD_FAILURE
// before null is returned, so callers only need to stop on null.
std::unique_ptr<Vst3Driver> Context::vst3_driver() {
  if (vst3_path_.empty()) {
    ADD_FAILURE() << "this program has no .vst3 bundle to check";
    return nullptr;
  }
  // The map owns the modules for the rest of the process and a loaded entry is not erased, so the
  // raw pointer taken under the lock stays valid after the lock is released.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<vst3_host::Module>> modules;
  const vst3_host::Module* module = nullptr;
  {
    std::lock_guard lock(mutex);
    auto& slot = modules[vst3_path_];
    if (!slot) {
      std::string error;
      slot = vst3_host::Module::load(vst3_path_, &error);
      if (!slot) {
        ADD_FAILURE() << "cannot load " << vst3_path_ << ": " << error;
        // The lookup has already inserted an empty entry. Erasing it leaves slot dangling, so
        // nothing may use slot between here and the return.
        modules.erase(vst3_path_);
        return nullptr;
      }
    }
    module = slot.get();
  }
  auto d = std::make_unique<Vst3Driver>(*module, state().json);
  if (!d->error().empty()) {
    ADD_FAILURE() << "new instance of " << vst3_path_ << " (" << state().name << " state): " << d->error();
    return nullptr;
  }
  return d;
}

namespace {

// Both realtime checks run this same stream; heap only selects what expect_quiet_audio_thread
// judges in the counted calls at the end.
void run_vst3_counted(Context& ctx, bool heap) {
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the allocation and lock probe is compiled out in sanitizer builds";
  auto d = ctx.vst3_driver();
  ASSERT_TRUE(d);
  SignalProgram program(ctx.seed("vst3 realtime program"), 0.5f);
  // The bursts put NaN and denormal samples into counted blocks, so that work a product does only
  // for such input is counted too.
  program.with_burst(20000, 21000, Signal::NaN).with_burst(60000, 70000, Signal::Denormal);
  d->set_program(&program);
  std::mt19937 rng(ctx.seed("vst3 realtime"));
  Vst3StreamOptions o;
  o.rates = kRequiredRates;
  o.max_frames = {1, 64, 512, 4096, 8192};
  o.blocks = 50;
  o.reactivate_chance = 0.03;
  o.check_output = false;
  // The reset comes after the driver is built and before counting starts, which keeps the cost of
  // loading and creating the instance out of the result.
  RealtimeProbe::reset();
  d->set_counting(true);
  // Four segments of 50 blocks make 200 in all. Segments two to four each run on an instance that
  // has just loaded its own saved state.
  for (int segment = 0; segment < 4; ++segment) {
    ASSERT_TRUE(run_vst3_stream(*d, rng, o, "counted stream"));
    const std::string saved = d->save();
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(d->load(saved));  // a host restoring a state between blocks
  }
  d->set_counting(false);
  expect_quiet_audio_thread(heap, d->counted_calls());
}

std::uint32_t vst3_latency(Vst3Driver& d) { return d.instance().processor()->getLatencySamples(); }

}  // namespace

void check_vst3_no_alloc_in_process(Context& ctx) { run_vst3_counted(ctx, true); }
void check_vst3_no_lock_in_process(Context& ctx) { run_vst3_counted(ctx, false); }

// As nonfinite_input_burst, through the bundle.
void check_vst3_nonfinite_input_burst(Context& ctx) {
  // At 48 kHz the burst begins just after one second, at frame 48321, and ends at 48321 + 9001 =
  // 57322. The window is one second long.
  constexpr std::uint64_t kBurstBegin = 48000 + 321;
  constexpr std::uint64_t kBurstEnd = kBurstBegin + 9001;
  constexpr std::uint64_t kWindow = 48000;
  for (const Signal kind : {Signal::NaN, Signal::NonFiniteMix, Signal::Denormal, Signal::FullScaleNoise}) {
    const std::string name = signal_name(kind);
    SCOPED_TRACE(name + " burst");
    auto a = ctx.vst3_driver();
    auto z = ctx.vst3_driver();
    ASSERT_TRUE(a && z);
    ASSERT_TRUE(a->activate(48000.0, 512));
    ASSERT_TRUE(z->activate(48000.0, 512));
    SignalProgram program(ctx.seed("vst3 burst"), 0.25f, false);
    program.with_burst(kBurstBegin, kBurstEnd, kind);
    for (Vst3Driver* d : {a.get(), z.get()}) {
      d->set_program(&program);
      d->set_recording(true);
    }
    // This is the reference instance. It shares the program and the block lengths with the other
    // one and differs only in getting clean input, so a lasting difference comes from the burst.
    z->set_clean_input(true);
    // Five seconds, or the tail the product reports, up to a minute.
    std::uint64_t settled = kBurstEnd + vst3_latency(*a) + 5 * 48000;
    std::mt19937 rng(ctx.seed("vst3 burst blocks"));
    while (a->position() < settled + kWindow) {
      // A random length of 1 to 512 frames, cut so that the last block ends exactly at the target.
      // The minimum is taken in 64 bits, before the value is narrowed.
      const auto n =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(1 + rng() % 512, settled + kWindow - a->position()));
      const std::uint64_t start = a->position();
      ASSERT_EQ(a->process(n), vst3_abi::kResultOk);
      ASSERT_EQ(z->process(n), vst3_abi::kResultOk);
      // Every block is checked, including those within the burst: bad input may disturb the sound,
      // but may not produce invalid samples or a peak above 1000.
      const auto bad = invalid_sample(a->outputs(), a->output_channels(), n);
      ASSERT_FALSE(bad) << "the block at frame " << start << ": " << *bad;
      ASSERT_LE(peak(a->outputs(), a->output_channels(), n), 1000.0f) << "the block at frame " << start;
      const std::uint64_t tail = a->instance().processor()->getTailSamples();
      // The tail is read again after each block because it may change while rendering; max lets
      // the target move only later. The cap of 2880000 frames keeps a product that reports an
      // endless tail from making the loop run practically forever.
      settled = std::max(settled, kBurstEnd + vst3_latency(*a) + std::min<std::uint64_t>(tail, 60 * 48000));
    }
    // Input read as silence must leave no trace once the burst has passed through the latency:
    // with 256 frames of latency the comparison starts at 57322 + 256 = 57578. Other kinds
    // legitimately ring on, so they only need a residual ratio of at most 0.01 over a window.
    if (reads_as_silence(kind)) {
      const auto diff = first_difference_after(a->recorded(), z->recorded(), kBurstEnd + vst3_latency(*a), true);
      EXPECT_FALSE(diff) << "a burst of " << name << " must be read as silence, but after it the output differs at "
                         << *diff;
    } else {
      EXPECT_LE(residual_ratio(a->recorded(), z->recorded(), kWindow), 1e-2)
          << "five seconds (or the reported tail) after the burst the output is not back to normal";
    }
  }
}

// As state_restore_mid_stream, through the bundle: the running instance is reactivated
// (how VST3 hosts reset a plug-in), the fresh one loads the chunk and is activated.
void check_vst3_state_restore_mid_stream(Context& ctx) {
  constexpr std::uint32_t kMaxFrames[] = {64, 4096};
  for (int round = 0; round < 2; ++round) {
    // The two rounds take neighbouring entries of the rate list, wrapping at its end: with a seed
    // of 7 and four rates they would be entries 3 and 0.
    const double rate = kRequiredRates[(ctx.seed() + static_cast<std::uint32_t>(round)) % kRequiredRates.size()];
    const std::uint32_t max = kMaxFrames[round];
    SCOPED_TRACE("round " + std::to_string(round) + " (" + std::to_string(rate) + " Hz, blocks up to " +
                 std::to_string(max) + ")");
    const SignalProgram program(ctx.seed("vst3 restore program") + static_cast<std::uint32_t>(round), 0.5f);
    Vst3StreamOptions o;
    // A single rate and a single maximum keep the stream before the save in the same setup as the
    // activations that follow it.
    o.rates = {rate};
    o.max_frames = {max};
    o.blocks = 40;
    auto a = ctx.vst3_driver();
    ASSERT_TRUE(a);
    a->set_program(&program);
    std::mt19937 before(ctx.seed("vst3 before") + static_cast<std::uint32_t>(round));
    ASSERT_TRUE(run_vst3_stream(*a, before, o, "before the save"));
    const std::string saved = a->save();
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(a->activate(rate, max));  // reactivation: a reset

    auto b = ctx.vst3_driver();
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->load(saved)) << "a fresh instance refused the saved chunk";
    // A different chunk is reported without stopping the check, so the output comparison below
    // still runs.
    EXPECT_EQ(b->save(), saved) << "the fresh instance saves another chunk than it loaded";
    ASSERT_TRUE(b->activate(rate, max));
    // Moves the fresh instance to the running one's position, so both read the same input from
    // here on, and turns on recording in both. It has to come before either of the two streams
    // below.
    const std::uint64_t restored_at = follow_in_step(*a, *b, program);
    o.blocks = 60;
    // Each stream draws from its own generator with the same seed. A shared one would hand the
    // second stream other blocks and events than the first.
    std::mt19937 after_a(ctx.seed("vst3 after") + static_cast<std::uint32_t>(round));
    std::mt19937 after_b(ctx.seed("vst3 after") + static_cast<std::uint32_t>(round));
    ASSERT_TRUE(run_vst3_stream(*a, after_a, o, "running instance after the save"));
    ASSERT_TRUE(run_vst3_stream(*b, after_b, o, "restored instance"));
    const auto diff = first_difference(a->recorded(), b->recorded(), restored_at);
    EXPECT_FALSE(diff) << "after a restore at frame " << restored_at << " the outputs differ at " << *diff;
  }
}

// As block_split_invariance, through the bundle: parameter points at the same frames of
// every render, in blocks of 1, 7, 64, 513 and random frames against one block the wrapper
// cuts itself.
void check_vst3_block_split_invariance(Context& ctx) {
  constexpr std::uint32_t kFrames = kSplitRenderFrames;
  const SignalProgram program(ctx.seed("vst3 blocks program"), 0.5f);
  auto whole = ctx.vst3_driver();
  ASSERT_TRUE(whole);
  // The frame counts from the start of the whole render, not of a block, and the value is
  // normalized to 0 to 1.
  struct Point {
    std::uint32_t frame;
    vst3_abi::ParamID id;
    double value;
  };
  std::vector<Point> points;
  std::mt19937 rng(ctx.seed("vst3 blocks events"));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // A product without parameters gets no points; testing for that in the condition also keeps the
  // modulo below from dividing by zero.
  for (int k = 0; k < 12 && !whole->params().empty(); ++k) {
    const auto& p = whole->params()[rng() % whole->params().size()];
    double v = unit(rng);
    // Stepped parameters get a value that lies on a step: with a step count of 4, 0.6 becomes
    // round(2.4) / 4 = 0.5.
    if (p.step_count > 0) v = std::round(v * p.step_count) / p.step_count;
    points.push_back({1 + static_cast<std::uint32_t>(rng() % (kFrames - 1)), p.id, v});
  }
  // The render walks the points with a forward cursor, so they must be in frame order. Stability
  // keeps points on the same frame in one fixed order for all renders.
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.frame < b.frame; });
  // Renders all kFrames on a driver that is already activated for the longest length given. The
  // lengths are cycled and the last block is shortened to fit.
  auto render = [&](Vst3Driver& d, const std::vector<std::uint32_t>& lengths) {
    d.set_program(&program);
    d.set_clean_input(true);
    d.set_recording(true);
    std::size_t next = 0;
    std::size_t next_point = 0;
    for (std::uint32_t start = 0; start < kFrames;) {
      const std::uint32_t n = std::min(lengths[next++ % lengths.size()], kFrames - start);
      vst3_host::ParameterChanges changes;
      // Takes the points before the block's end, which is exclusive, and makes their frames
      // relative to its start. In blocks of 64, a point at frame 100 goes to the block at 64 with
      // offset 36, and one at 128 opens the next block with offset 0.
      for (; next_point < points.size() && points[next_point].frame < start + n; ++next_point) {
        const Point& p = points[next_point];
        changes.add(p.id, static_cast<vst3_abi::int32>(p.frame - start), p.value);
      }
      if (d.process(n, &changes) != vst3_abi::kResultOk) {
        ADD_FAILURE() << "process failed on the " << n << "-frame block at frame " << start;
        return false;
      }
      start += n;
    }
    return true;
  };
  ASSERT_TRUE(whole->activate(48000.0, kFrames));
  ASSERT_TRUE(render(*whole, {kFrames}));
  for (const BlockSplit& split : block_splits(ctx.seed("vst3 blocks lengths"))) {
    auto d = ctx.vst3_driver();
    ASSERT_TRUE(d);
    // The maximum differs from the one the single-block render was activated with, so output that
    // depends on the announced maximum shows up as a difference too.
    ASSERT_TRUE(d->activate(48000.0, kMaxSplitBlock));
    ASSERT_TRUE(render(*d, split.lengths));
    const auto diff = first_difference(whole->recorded(), d->recorded());
    EXPECT_FALSE(diff) << "blocks of " << split.name << " frames differ from one " << kFrames << "-frame block at "
                       << *diff;
  }
}

// As two_instances_threads, through the bundle.
void check_vst3_two_instances_threads(Context& ctx) {
  // Seeds, rates and signals differ between the two instances, so anything leaking from one into
  // the other is likely to change its output.
  const std::uint32_t seeds[2] = {ctx.seed("vst3 first"), ctx.seed("vst3 second")};
  const double rates[2] = {48000.0, 96000.0};
  const SignalProgram programs[2] = {SignalProgram(seeds[0], 0.5f), SignalProgram(seeds[1], 0.3f)};
  auto options = [&](int i) {
    Vst3StreamOptions o;
    o.rates = {rates[i]};
    o.max_frames = {512};
    o.blocks = 150;
    return o;
  };
  std::vector<std::vector<float>> alone[2];
  // The references are rendered one after the other. Each driver is destroyed at the end of its
  // pass, so its recording is kept in alone.
  for (int i = 0; i < 2; ++i) {
    auto d = ctx.vst3_driver();
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->activate(rates[i], 512));
    d->set_program(&programs[i]);
    d->set_recording(true);
    std::mt19937 rng(seeds[i]);
    ASSERT_TRUE(run_vst3_stream(*d, rng, options(i), "alone"));
    alone[i] = d->recorded();
  }
  std::unique_ptr<Vst3Driver> drivers[2] = {ctx.vst3_driver(), ctx.vst3_driver()};
  ASSERT_TRUE(drivers[0] && drivers[1]);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(drivers[i]->activate(rates[i], 512));
    drivers[i]->set_program(&programs[i]);
    drivers[i]->set_recording(true);
  }
  // Each thread uses its own driver, generator and options and only reads the shared arrays.
  // Seeding as in the lone run repeats the same stream; the callback after each block is the only
  // change to the options.
  ASSERT_TRUE(run_two_in_step([&](int i, const std::function<void()>& after_block) {
    std::mt19937 rng(seeds[i]);
    Vst3StreamOptions o = options(i);
    o.after_block = after_block;
    return run_vst3_stream(*drivers[i], rng, o, i == 0 ? "first thread" : "second thread");
  }));
  for (int i = 0; i < 2; ++i) {
    const auto diff = first_difference(drivers[i]->recorded(), alone[i]);
    EXPECT_FALSE(diff) << "instance " << i << " on its own thread beside another differs from itself alone at "
                       << *diff;
  }
}

}  // namespace brimholt::testing::torture

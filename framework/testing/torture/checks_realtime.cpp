// Torture checks of real-time safety (no heap call and no blocking lock inside process after
// the first block of an activation) and of threads (two instances on two threads; main-thread
// calls while the audio thread processes).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/testing/torture/checks.h"
#include "framework/testing/torture/realtime_probe.h"
#include "framework/testing/torture/torture_stream.h"

namespace brimholt::testing::torture {

namespace {

enum class Counted { Heap, Locks };

// Everything a host may do while processing, counted inside every process call and
// audio-thread flush: random sizes up to every maximum, automation, modulation, notes,
// transports, bursts of NaN, infinities and subnormals, other channel counts, resets,
// reactivations and state loads between blocks.
void run_counted(Context& ctx, Counted what) {
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the allocation and lock probe is compiled out in sanitizer builds";
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  SignalProgram program(ctx.seed("realtime program"), 0.5f);
  program.with_burst(20000, 21000, Signal::NaN)
      .with_burst(60000, 70000, Signal::Denormal)
      .with_burst(90000, 90500, Signal::NonFiniteMix)
      .with_burst(120000, 130000, Signal::FullScaleNoise);
  d->set_program(&program);
  EventFuzzer fuzz(ctx.params(), ctx.takes_notes(), ctx.seed("realtime"));
  StreamOptions o;
  o.rates = kRequiredRates;
  o.max_frames = {1, 64, 512, 4096, 8192};
  o.blocks = 50;
  o.reset_chance = 0.05;
  o.reactivate_chance = 0.03;
  o.flush_chance = 0.05;
  o.shape_chance = 0.1;
  o.events = {6, 4, 6, 2, 0.2};
  o.check_output = false;  // what the output holds is the other checks' business

  RealtimeProbe::reset();
  d->set_counting(true);
  for (int segment = 0; segment < 6; ++segment) {
    ASSERT_TRUE(run_stream(*d, fuzz, o, "counted stream"));
    // A host restoring a state between blocks (a state of random values every other time).
    if (segment % 2 == 0) {
      const auto saved = d->plugin().save();
      ASSERT_TRUE(saved);
      ASSERT_TRUE(d->plugin().load(*saved));
    } else {
      auto other = ctx.driver();
      ASSERT_TRUE(other);
      InputEvents values;
      fuzz.fill_all_params(values, false);
      other->flush(values);
      const auto state = other->plugin().save();
      ASSERT_TRUE(state);
      ASSERT_TRUE(d->plugin().load(*state));
    }
  }
  d->set_counting(false);
  expect_quiet_audio_thread(what == Counted::Heap, d->counted_calls());
}

StreamOptions threaded_stream(double rate) {
  StreamOptions o;
  o.rates = {rate};
  o.max_frames = {512};
  o.blocks = 150;
  o.reset_chance = 0.03;
  o.events.values = 4;
  o.events.notes = 4;
  o.events.transports = 1;
  return o;
}

}  // namespace

void check_no_alloc_in_process(Context& ctx) { run_counted(ctx, Counted::Heap); }
void check_no_lock_in_process(Context& ctx) { run_counted(ctx, Counted::Locks); }

// ---- ours: two instances processing on two threads at once give bit for bit the output each
// gives alone (no state shared between instances, no data race between them).
void check_two_instances_threads(Context& ctx) {
  struct Job {
    std::uint32_t seed;
    double rate;
  };
  const Job jobs[2] = {{ctx.seed("first"), 48000.0}, {ctx.seed("second"), 44100.0}};
  const SignalProgram programs[2] = {SignalProgram(jobs[0].seed, 0.5f), SignalProgram(jobs[1].seed, 0.3f)};
  const auto& params = ctx.params();
  const bool notes = ctx.takes_notes();

  std::vector<std::vector<float>> alone[2];
  for (int i = 0; i < 2; ++i) {
    auto d = ctx.driver();
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->activate(jobs[i].rate, 512));
    d->set_program(&programs[i]);
    d->set_recording(true);
    EventFuzzer fuzz(params, notes, jobs[i].seed);
    ASSERT_TRUE(run_stream(*d, fuzz, threaded_stream(jobs[i].rate), "alone"));
    alone[i] = d->recorded();
  }

  std::unique_ptr<Driver> drivers[2] = {ctx.driver(), ctx.driver()};
  ASSERT_TRUE(drivers[0] && drivers[1]);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(drivers[i]->activate(jobs[i].rate, 512));
    drivers[i]->set_program(&programs[i]);
    drivers[i]->set_recording(true);
  }
  ASSERT_TRUE(run_two_in_step([&](int i, const std::function<void()>& after_block) {
    EventFuzzer fuzz(params, notes, jobs[i].seed);
    StreamOptions o = threaded_stream(jobs[i].rate);
    o.after_block = after_block;
    return run_stream(*drivers[i], fuzz, o, i == 0 ? "first thread" : "second thread");
  }));
  for (int i = 0; i < 2; ++i) {
    const auto diff = first_difference(drivers[i]->recorded(), alone[i]);
    EXPECT_FALSE(diff) << "instance " << i << " on its own thread beside another differs from itself alone at "
                       << *diff;
  }
}

// ---- ours: while the audio thread processes, the main thread saves and loads states and
// reads parameter values and texts, latency and tail, as hosts do.
void check_concurrent_main_thread(Context& ctx) {
  const auto& params = ctx.params();
  const bool notes = ctx.takes_notes();
  std::vector<std::string> states;
  for (int i = 0; i < 3; ++i) {
    auto source = ctx.driver();
    ASSERT_TRUE(source);
    EventFuzzer fuzz(params, notes, ctx.seed("states") + static_cast<std::uint32_t>(i));
    InputEvents values;
    fuzz.fill_all_params(values, i == 2);
    source->flush(values);
    const auto saved = source->plugin().save();
    ASSERT_TRUE(saved);
    states.push_back(*saved);
  }

  auto d = ctx.driver();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->activate(48000.0, 256));
  const SignalProgram program(ctx.seed("concurrent program"), 0.5f);
  d->set_program(&program);
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread audio([&] {
    EventFuzzer fuzz(params, notes, ctx.seed("audio thread"));
    StreamOptions o = threaded_stream(48000.0);
    o.max_frames = {256};
    o.blocks = 600;
    o.flush_chance = 0.02;
    ok = run_stream(*d, fuzz, o, "audio thread");
    done.store(true);
  });

  std::vector<std::string> saved_while_processing;
  for (int i = 0; !done.load(); ++i) {
    const auto saved = d->plugin().save();
    EXPECT_TRUE(saved && !saved->empty()) << "save failed while processing";
    if (saved && i % 10 == 0) saved_while_processing.push_back(*saved);
    if (i % 25 == 24) {
      EXPECT_TRUE(d->plugin().load(states[static_cast<std::size_t>(i / 25) % states.size()]));
    }
    for (const auto& info : params) {
      const auto v = d->plugin().value(info.id);
      EXPECT_TRUE(v) << info.name;
      if (!v) continue;
      const auto text = d->plugin().value_to_text(info.id, *v);
      EXPECT_TRUE(text) << info.name;
      if (text) {
        EXPECT_TRUE(d->plugin().text_to_value(info.id, *text)) << info.name << ": '" << *text << "'";
      }
    }
    (void)d->latency();
    (void)d->tail();
  }
  audio.join();
  EXPECT_TRUE(ok);
  for (const auto& s : saved_while_processing) {
    auto check = ctx.driver();
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->plugin().load(s)) << "a state saved while processing is refused";
  }
}

void expect_quiet_audio_thread(bool heap, std::uint64_t counted_calls) {
  const RtCounts c = RealtimeProbe::counts();
  if (heap) {
    EXPECT_EQ(c.heap(), 0u) << "heap calls in " << counted_calls << " counted process calls: " << c.describe_heap()
                            << "\nthe first one from:\n"
                            << RealtimeProbe::first_call_stack(false);
  } else {
    EXPECT_EQ(c.locks(), 0u) << "blocking lock calls in " << counted_calls
                             << " counted process calls: " << c.describe_locks() << "\nthe first one from:\n"
                             << RealtimeProbe::first_call_stack(true);
  }
}

}  // namespace brimholt::testing::torture

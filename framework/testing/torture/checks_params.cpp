// Torture checks of parameters and transport: values set with the host's cookies, random
// and range-end fuzzing, events inside blocks every 10, 100 and 1000 samples, modulation,
// and transport events inside blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "framework/testing/torture/checks.h"
#include "framework/testing/torture/torture_stream.h"

namespace brimholt::testing::torture {

namespace {

// Rounds of: a new value for every parameter (through process or an audio-thread flush),
// then one to three blocks of audio with notes and transports.
void fuzz_rounds(Context& ctx, bool bounds_only, std::string_view what) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  const SignalProgram program(ctx.seed(what), 0.5f);
  d->set_program(&program);
  EventFuzzer fuzz(ctx.params(), ctx.takes_notes(), ctx.seed(what));
  StreamOptions o;
  o.rates = kRequiredRates;
  o.max_frames = {1024};
  o.events.values = 0;
  o.events.notes = 4;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Rounds 0, 40 and 80 start a fresh activation, with rate indices 0, 1 and 2 wrapped to the
    // length of the list. In between, the instance keeps running, so new values meet the state
    // left by earlier rounds.
    if (round % 40 == 0 && d->active()) d->deactivate();
    if (!d->active()) {
      ASSERT_TRUE(d->activate(o.rates[static_cast<std::size_t>(round / 40) % o.rates.size()], 1024));
    }
    InputEvents values;
    if (bounds_only && round < 4) {
      // All at the minimum, all at the maximum, then alternating ends.
      for (std::size_t i = 0; i < ctx.params().size(); ++i) {
        const auto& info = ctx.params()[i];
        // Round 0 gives false throughout and round 1 true. Round 2 puts even indices at the
        // maximum and round 3 odd ones, so neighbouring parameters sit at opposite ends and then
        // swap.
        const bool high = round == 1 || (round >= 2 && (i + static_cast<std::size_t>(round)) % 2 == 0);
        values.param_value(0, info.id, high ? info.max_value : info.min_value);
      }
    } else {
      fuzz.fill_all_params(values, bounds_only);
    }
    // Even rounds deliver the values by flush and then empty the list, so the process call below
    // does not send them a second time. Odd rounds leave them in the list for that call.
    if (round % 2 == 0) {
      d->flush(values);
      values.clear();
    }
    o.blocks = 1 + static_cast<int>(fuzz.below(3));
    // This block is processed apart from the stream so that bad output can be pinned on the new
    // values. run_stream then adds one to three more blocks on the same driver, continuing the
    // same random sequence.
    const BlockResult first = d->process(random_block_size(fuzz, 1024, o), &values);
    ASSERT_NE(first.status, CLAP_PROCESS_ERROR);
    const auto bad = invalid_output(*d);
    ASSERT_FALSE(bad) << "right after the new values: " << *bad;
    ASSERT_TRUE(run_stream(*d, fuzz, o, what));
  }
}

}  // namespace

// ---- param-set-events with the cookies the host was given: the same values through a
// flush and through process.
void check_param_set_events(Context& ctx) {
  auto flushed = ctx.driver();
  auto processed = ctx.driver();
  ASSERT_TRUE(flushed && processed);
  // Only this instance is activated; the other takes its values by flush while inactive. The two
  // delivery paths are thus compared on the same event list.
  ASSERT_TRUE(processed->activate(48000.0, 256));
  const auto infos = flushed->plugin().param_infos();
  EventFuzzer fuzz(infos, false, ctx.seed("cookies"));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    InputEvents events;
    for (const auto& info : infos) {
      const double v = fuzz.random_value(info, round == 3 ? 1.0 : 0.0);
      events.param_value(0, info.id, v, CLAP_CORE_EVENT_SPACE_ID, info.cookie);
    }
    flushed->flush(events);
    ASSERT_NE(processed->process(64, &events).status, CLAP_PROCESS_ERROR);
    // Compared after each round, without resetting either instance, so a value that one path drops
    // or rounds differently shows up in the round that caused it.
    EXPECT_EQ(flushed->plugin().values(), processed->plugin().values());
  }
}

void check_param_fuzz_basic(Context& ctx) { fuzz_rounds(ctx, false, "random values"); }
void check_param_fuzz_bounds(Context& ctx) { fuzz_rounds(ctx, true, "values at the range ends"); }

// ---- param-fuzz-sample-accurate: value events every 10, 100 and 1000 samples in blocks.
void check_param_fuzz_sample_accurate(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->activate(48000.0, 4096));
  const SignalProgram program(ctx.seed("sample accurate"), 0.5f);
  d->set_program(&program);
  const auto& infos = ctx.params();
  if (infos.empty()) GTEST_SKIP() << "no parameters";
  EventFuzzer fuzz(infos, ctx.takes_notes(), ctx.seed("sample accurate"));
  for (const std::uint32_t step : {10u, 100u, 1000u}) {
    for (const std::uint32_t frames : {4096u, 4095u, 1000u, 3999u, 4096u, 4096u}) {
      SCOPED_TRACE("an event every " + std::to_string(step) + " samples, " + std::to_string(frames) + "-frame block");
      InputEvents events;
      // Starting at step leaves sample 0 without an event, and times come out in ascending order,
      // as CLAP requires of an event list. With a step of 1000, a 4096-frame block gets events at
      // 1000, 2000, 3000 and 4000, while a 1000-frame block gets none.
      for (std::uint32_t t = step; t < frames; t += step) {
        // The count is drawn once, in the initializer, giving one or two events at the same
        // sample. Both may pick the same parameter.
        for (std::uint32_t k = 0, n = 1 + fuzz.below(2); k < n; ++k) {
          const auto& info = infos[fuzz.below(static_cast<std::uint32_t>(infos.size()))];
          events.param_value(t, info.id, fuzz.random_value(info, 0.1));
        }
      }
      ASSERT_NE(d->process(frames, &events).status, CLAP_PROCESS_ERROR);
      const auto bad = invalid_output(*d);
      ASSERT_FALSE(bad) << *bad;
    }
  }
}

// ---- param-fuzz-modulation: irregular value and modulation events (unknown ids and
// non-finite amounts among them). Modulation must be harmless: the values stay those of a
// twin instance that got the same value events without the modulation.
void check_param_fuzz_modulation(Context& ctx) {
  auto d = ctx.driver();
  auto twin = ctx.driver();
  ASSERT_TRUE(d && twin);
  ASSERT_TRUE(d->activate(44100.0, 2048));
  ASSERT_TRUE(twin->activate(44100.0, 2048));
  const SignalProgram program(ctx.seed("modulation"), 0.5f);
  d->set_program(&program);
  twin->set_program(&program);
  const auto& infos = ctx.params();
  EventFuzzer fuzz(infos, ctx.takes_notes(), ctx.seed("modulation"));
  StreamOptions o;
  o.empty_block_chance = 0.1;
  struct Pending {
    std::uint32_t time;
    bool modulation;
    clap_id id;
    double amount;  // the value, or the modulation amount
  };
  for (int b = 0; b < 150; ++b) {
    const std::uint32_t frames = random_block_size(fuzz, 2048, o);
    // An empty block has no valid offset to draw, so its events are put at time 0.
    auto at = [&] { return frames ? fuzz.below(frames) : 0u; };
    std::vector<Pending> pending;
    // Up to 15 events per block. The test for an empty list keeps the indexing below from running
    // when the product has no parameters; the blocks are then still processed, without events.
    for (std::uint32_t k = 0, n = fuzz.below(16); k < n && !infos.empty(); ++k) {
      const auto& info = infos[fuzz.below(static_cast<std::uint32_t>(infos.size()))];
      const double span = info.max_value - info.min_value;
      // About a quarter of the events set values and the rest modulate, so value changes land
      // among modulations already in force.
      if (fuzz.chance(0.25)) {
        pending.push_back({at(), false, info.id, fuzz.random_value(info, 0.1)});
      } else {
        const clap_id id = fuzz.chance(0.1) ? 0x7ffffff0u - fuzz.below(16) : info.id;
        // Amounts reach twice the parameter's span in either direction: for a range of 0 to 1 they
        // run from -2 to 2, enough to push a modulated value far past both ends.
        const double amount = fuzz.chance(0.05) ? std::nan("") : fuzz.uniform(-2.0 * span, 2.0 * span);
        pending.push_back({at(), true, id, amount});
      }
    }
    // Times were drawn at random, but CLAP wants events in time order. The stable sort keeps
    // events at the same sample in the order drawn, so which of two values for one parameter comes
    // last does not depend on the sort.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& x, const Pending& y) { return x.time < y.time; });
    InputEvents events, values_only;
    for (const Pending& p : pending) {
      if (p.modulation) {
        events.param_mod(p.time, p.id, p.amount);
      } else {
        events.param_value(p.time, p.id, p.amount);
        // The twin gets the value events at the same times and in the same relative order, which
        // leaves modulation as the one difference between the two event lists.
        values_only.param_value(p.time, p.id, p.amount);
      }
    }
    const BlockResult r = d->process(frames, &events);
    ASSERT_NE(r.status, CLAP_PROCESS_ERROR) << "block " << b;
    const auto bad = invalid_output(*d);
    ASSERT_FALSE(bad) << "block " << b << ": " << *bad;
    // The twin must process the same number of frames, even in an empty block, to stay in step.
    // Its output is not compared, since modulation may rightly change the sound; the parameter
    // values must match exactly.
    ASSERT_NE(twin->process(frames, &values_only).status, CLAP_PROCESS_ERROR);
    ASSERT_EQ(d->plugin().values(), twin->plugin().values()) << "modulation changed parameter values in block " << b;
  }
}

// ---- transport-fuzz-sample-accurate: transport events every 1, 100 and 1000 samples in
// blocks, with parameter changes and no transport at all in between.
void check_transport_fuzz_sample_accurate(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->activate(48000.0, 4096));
  const SignalProgram program(ctx.seed("transport"), 0.5f);
  d->set_program(&program);
  EventFuzzer fuzz(ctx.params(), ctx.takes_notes(), ctx.seed("transport"));
  for (const std::uint32_t step : {1u, 100u, 1000u}) {
    for (int b = 0; b < 4; ++b) {
      SCOPED_TRACE("a transport every " + std::to_string(step) + " samples, block " + std::to_string(b));
      // The last block of each step is one frame short of the activated maximum, so the events
      // also meet an odd block length.
      const std::uint32_t frames = b == 3 ? 4095 : 4096;
      InputEvents events;
      for (std::uint32_t t = 0; t < frames; t += step) {
        events.transport(t, fuzz.random_transport());
        // The parameter changes share samples with transport events and follow them in the list.
        // Steps of 1 and 100 both hit 0, 700, 1400, 2100, 2800 and 3500; a step of 1000 hits only
        // sample 0 within these blocks.
        if (t % 700 == 0 && !ctx.params().empty()) {
          const auto& info = ctx.params()[fuzz.below(static_cast<std::uint32_t>(ctx.params().size()))];
          events.param_value(t, info.id, fuzz.random_value(info));
        }
      }
      clap_event_transport_t block_transport = fuzz.random_transport();
      // Block 1 passes no block transport, yet its list still carries transport events, so the
      // plug-in has to take up a transport in the middle of a block that began without one.
      const BlockResult r = d->process(frames, &events, b == 1 ? nullptr : &block_transport);
      ASSERT_NE(r.status, CLAP_PROCESS_ERROR);
      const auto bad = invalid_output(*d);
      ASSERT_FALSE(bad) << *bad;
    }
  }
}

}  // namespace brimholt::testing::torture

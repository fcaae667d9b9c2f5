// Torture checks that compare outputs: a block with parameter events inside it must sound
// exactly like the same block cut at each event with the events at the pieces' starts, and
// a stream rendered in blocks of 1, 7, 64, 513 and random sizes must sound exactly like the
// same stream rendered as one block. Both instances start from the same state, get the same
// input from one SignalProgram and the same events at the same absolute frames, so every
// difference is a product (or wrapper) that moves events in time or whose output depends on
// where the host cuts its blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/testing/torture/checks.h"
#include "framework/testing/torture/event_fuzzer.h"

namespace brimholt::testing::torture {

namespace {

constexpr double kRate = 48000.0;

struct Automation {
  InputEvents events;
  std::vector<std::uint32_t> times;  // where they are, sorted, each once
};

// Parameter value events at random frames in [1, frames) of a render: `count` times, one or
// two parameters each (values a little away from the range ends).
Automation random_automation(EventFuzzer& fuzz, std::uint32_t frames, int count) {
  Automation a;
  const auto& infos = fuzz.params();
  if (infos.empty()) return a;
  for (int k = 0; k < count && frames > 1; ++k) a.times.push_back(1 + fuzz.below(frames - 1));
  std::sort(a.times.begin(), a.times.end());
  a.times.erase(std::unique(a.times.begin(), a.times.end()), a.times.end());
  for (const std::uint32_t t : a.times) {
    for (std::uint32_t k = 0, n = 1 + fuzz.below(2); k < n; ++k) {
      const auto& info = infos[fuzz.below(static_cast<std::uint32_t>(infos.size()))];
      a.events.param_value(t, info.id, fuzz.random_value(info, 0.1));
    }
  }
  return a;
}

// A new recording instance on the program, activated for blocks of up to max_frames.
std::unique_ptr<Driver> recording_driver(Context& ctx, const SignalProgram& program, std::uint32_t max_frames) {
  auto d = ctx.driver();
  if (!d) return nullptr;
  if (!d->activate(kRate, max_frames)) {
    ADD_FAILURE() << "activation at " << kRate << " Hz with blocks of up to " << max_frames << " frames failed";
    return nullptr;
  }
  d->set_program(&program);
  d->set_clean_input(true);
  d->set_recording(true);
  return d;
}

// Renders frames [0, total) in the given block lengths (cycled), handing each block the
// events that fall into it.
bool render_in_blocks(Driver& d, const InputEvents& events, std::uint32_t total,
                      const std::vector<std::uint32_t>& lengths) {
  std::size_t next = 0;
  for (std::uint32_t start = 0; start < total;) {
    const std::uint32_t n = std::min(lengths[next++ % lengths.size()], total - start);
    const InputEvents block = events.slice(start, start + n);
    const BlockResult r = d.process(n, &block);
    if (r.status == CLAP_PROCESS_ERROR) {
      ADD_FAILURE() << "process failed on the " << n << "-frame block at frame " << start;
      return false;
    }
    start += n;
  }
  return true;
}

}  // namespace

// ---- ours: sample-accurate parameter events equal the block cut at each event.
void check_param_events_split(Context& ctx) {
  const auto& infos = ctx.params();
  if (infos.empty()) GTEST_SKIP() << "no parameters";
  constexpr std::uint32_t kMax = 4096;
  const SignalProgram program(ctx.seed("split program"), 0.5f);
  auto whole = recording_driver(ctx, program, kMax);
  auto cut = recording_driver(ctx, program, kMax);
  ASSERT_TRUE(whole && cut);
  EventFuzzer fuzz(infos, false, ctx.seed("split events"));
  for (const std::uint32_t frames : {4096u, 1000u, 4095u, 2500u, 4096u}) {
    const Automation a = random_automation(fuzz, frames, 1 + static_cast<int>(fuzz.below(6)));
    const InputEvents& events = a.events;
    ASSERT_NE(whole->process(frames, &events).status, CLAP_PROCESS_ERROR);
    // The same block in pieces from event to event, each piece's events at its frame 0.
    std::vector<std::uint32_t> cuts = {0};
    cuts.insert(cuts.end(), a.times.begin(), a.times.end());
    cuts.push_back(frames);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      const InputEvents piece = events.slice(cuts[i], cuts[i + 1]);
      ASSERT_NE(cut->process(cuts[i + 1] - cuts[i], &piece).status, CLAP_PROCESS_ERROR);
    }
    const auto diff = first_difference(whole->recorded(), cut->recorded());
    ASSERT_FALSE(diff) << "a " << frames << "-frame block with " << events.size()
                       << " parameter events inside differs from the same block cut at its events, at " << *diff;
  }
}

// ---- ours: any split of a stream into blocks equals the stream as one block.
void check_block_split_invariance(Context& ctx) {
  constexpr std::uint32_t kFrames = kSplitRenderFrames;
  const SignalProgram program(ctx.seed("blocks program"), 0.5f);
  EventFuzzer fuzz(ctx.params(), false, ctx.seed("blocks events"));
  const InputEvents events = random_automation(fuzz, kFrames, 12).events;
  auto whole = recording_driver(ctx, program, kFrames);
  ASSERT_TRUE(whole);
  ASSERT_TRUE(render_in_blocks(*whole, events, kFrames, {kFrames}));

  for (const BlockSplit& split : block_splits(ctx.seed("blocks lengths"))) {
    auto d = recording_driver(ctx, program, kMaxSplitBlock);
    ASSERT_TRUE(d);
    ASSERT_TRUE(render_in_blocks(*d, events, kFrames, split.lengths));
    const auto diff = first_difference(whole->recorded(), d->recorded());
    EXPECT_FALSE(diff) << "blocks of " << split.name << " frames differ from one " << kFrames << "-frame block at "
                       << *diff;
  }
}

std::vector<BlockSplit> block_splits(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> random_lengths;
  for (int i = 0; i < 64; ++i)
    random_lengths.push_back(1 + static_cast<std::uint32_t>(rng() % (rng() % 3 == 0 ? 16 : kMaxSplitBlock)));
  return {{"1", {1}}, {"7", {7}}, {"64", {64}}, {"513", {513}}, {"random", random_lengths}};
}

}  // namespace brimholt::testing::torture

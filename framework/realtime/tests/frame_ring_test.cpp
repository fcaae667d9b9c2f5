// The frame ring: what a copy holds (padding, the newest frames, restarts), staging, and
// under a writer thread that pushes, stages and restarts without pause: every accepted copy
// is a contiguous run of written frames of the run it names.
#include "framework/realtime/frame_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/realtime/tests/stress_writer.h"

namespace brimholt::realtime {
namespace {

// Frame k of run e: k in two fields (a torn frame shows) and e.
struct Frame {
  std::uint32_t index = 0;
  std::uint32_t check = 7;  // ~index for written frames; 7 in default frames
  std::uint32_t run = 0;
  bool operator==(const Frame&) const = default;
};
Frame frame(std::uint32_t k, std::uint32_t e) { return {k, ~k, e}; }

using SmallRing = FrameRing<Frame, 16>;

TEST(FrameRing, CopiesTheNewestFramesOldestFirstAndPadsWhatIsMissing) {
  struct Case {
    std::uint32_t pushed;
    std::size_t length;
    std::uint64_t available;
  };
  const Case cases[] = {
      {0, 4, 0}, {3, 8, 3}, {8, 8, 8}, {40, 8, 8}, {40, 15, 15}, {5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pushed << " pushed, " << c.length << " read");
    SmallRing ring;
    for (std::uint32_t k = 0; k < c.pushed; ++k) ring.push(frame(k, 0));
    std::vector<Frame> out(c.length, frame(999, 9));
    const auto r = ring.read_latest(out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->available, c.available);
    EXPECT_EQ(r->write_index, c.pushed);
    EXPECT_EQ(r->epoch, 0u);
    const std::size_t pad = c.length - c.available;
    for (std::size_t i = 0; i < pad; ++i) EXPECT_EQ(out[i], Frame{}) << i;
    for (std::size_t i = pad; i < c.length; ++i)
      EXPECT_EQ(out[i], frame(static_cast<std::uint32_t>(c.pushed - c.length + i), 0)) << i;
  }
}

TEST(FrameRing, ARestartDropsEarlierFramesAndCountsTheEpoch) {
  SmallRing ring;
  for (std::uint32_t k = 0; k < 10; ++k) ring.push(frame(k, 0));
  ring.restart();
  EXPECT_EQ(ring.start(), 10u);
  EXPECT_EQ(ring.epoch(), 1u);
  std::vector<Frame> out(4);
  auto r = ring.read_latest(out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 0u);
  EXPECT_EQ(r->epoch, 1u);
  ring.push_n(2, [](std::size_t i) { return frame(100 + static_cast<std::uint32_t>(i), 1); });
  r = ring.read_latest(out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 2u);
  EXPECT_EQ(out, (std::vector<Frame>{{}, {}, frame(100, 1), frame(101, 1)}));
  EXPECT_EQ(ring.write_count(), 12u) << "the write count never goes back";
}

TEST(FrameRing, AStagedFrameShowsOnlyToPeekUntilPublished) {
  SmallRing ring;
  ring.push(frame(1, 0));
  ring.stage(frame(2, 0));
  ring.stage_part(offsetof(Frame, run), std::uint32_t{5});
  EXPECT_EQ(ring.peek(1), (Frame{2, ~2u, 5}));
  std::vector<Frame> out(2);
  ASSERT_TRUE(ring.read_latest(out));
  EXPECT_EQ(out, (std::vector<Frame>{{}, frame(1, 0)}));
  ring.publish();
  ASSERT_TRUE(ring.read_latest(out));
  EXPECT_EQ(out, (std::vector<Frame>{frame(1, 0), Frame{2, ~2u, 5}}));
}

TEST(FrameRing, ACopyAsLongAsTheRingIsRefused) {
  SmallRing ring;
  std::vector<Frame> out(16);
  EXPECT_FALSE(ring.read_latest(out)) << "no room left for the writer";
  EXPECT_TRUE(ring.read_latest(std::span(out).first(15)));
  EXPECT_FALSE(ring.read_latest(std::span(out).first(4), 0)) << "no attempt allowed, no copy";
}

// A ring not much longer than the longest copies, so that the writer overtakes copies often
// and the overrun test is exercised (a test that allowed the writer the whole ring instead
// of what the copy leaves free fails here), not only the happy path.
TEST(FrameRingThreads, AcceptedCopiesAreContiguousRunsOfTheirEpoch) {
  using Ring = FrameRing<Frame, 4096>;
  auto ring = std::make_unique<Ring>();
  testing::StressWriter writer([&ring](const std::atomic<bool>& stop) {
    std::uint32_t k = 0, e = 0, next_restart = 5'000;
    while (!stop.load(std::memory_order_relaxed)) {
      // Blocks of 64 as an audio thread writes them, a staged frame now and then.
      ring->push_n(64, [&](std::size_t i) { return frame(k + static_cast<std::uint32_t>(i), e); });
      k += 64;
      ring->stage(frame(k, e));
      ring->publish();
      ++k;
      if (k >= next_restart) {
        ring->restart();
        ++e;
        next_restart = k + 1 + (k * 7919u) % 20'000u;  // runs longer and shorter than the ring
      }
    }
  });
  std::uint64_t accepted = 0, rejected = 0;
  std::vector<Frame> out(3500);
  const std::size_t lengths[] = {3500, 1, 333, 64, 3000};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (std::size_t round = 0; std::chrono::steady_clock::now() < until; ++round) {
    const std::span<Frame> view(out.data(), lengths[round % 5]);
    const auto r = ring->read_latest(view);
    if (!r) {
      ++rejected;
      continue;
    }
    ++accepted;
    const std::size_t pad = view.size() - r->available;
    for (std::size_t i = 0; i < pad; ++i) ASSERT_EQ(view[i], Frame{});
    for (std::size_t i = pad; i < view.size(); ++i) {
      ASSERT_EQ(view[i].check, ~view[i].index) << "a torn frame";
      ASSERT_EQ(view[i].run, r->epoch) << "a frame of another run";
      if (i > pad) {
        ASSERT_EQ(view[i].index, view[i - 1].index + 1) << "not contiguous";
      }
    }
    if (r->available > 0) {
      ASSERT_EQ(view.back().index, static_cast<std::uint32_t>(r->write_index - 1));
    }
  }
  writer.stop();
  EXPECT_GT(accepted, 0u);
  RecordProperty("rejected", static_cast<int>(rejected));
}

}  // namespace
}  // namespace brimholt::realtime

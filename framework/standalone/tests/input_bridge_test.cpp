// The bridge between a capture device and a render device on separate clocks: it starts at
// its target fill, passes frames in order, holds the fill near the target when one clock
// runs fast or slow, and drops rather than waits when the ring is full.
#include "framework/standalone/input_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace brimholt::standalone {
namespace {

// Writes frames whose samples count up (channel c holds index + c / 10) and reads them back,
// so the tests can tell which input frame each output sample came from.
struct Counting {
  explicit Counting(InputBridge& b) : bridge(b) {}

  std::uint32_t write(std::uint32_t frames) {
    std::vector<float> block(static_cast<std::size_t>(frames) * bridge.channels());
    for (std::uint32_t i = 0; i < frames; ++i)
      for (std::uint32_t c = 0; c < bridge.channels(); ++c)
        block[static_cast<std::size_t>(i) * bridge.channels() + c] = static_cast<float>(next + i) + 0.1f * c;
    const std::uint32_t kept = bridge.write(block.data(), frames);
    next += frames;
    return kept;
  }

  // One period of planar output.
  std::vector<std::vector<float>> read(std::uint32_t frames) {
    std::vector<std::vector<float>> out(bridge.channels(), std::vector<float>(frames, -1.0f));
    std::vector<float*> ptrs;
    for (auto& ch : out) ptrs.push_back(ch.data());
    bridge.read(ptrs.data(), frames);
    return out;
  }

  InputBridge& bridge;
  std::uint64_t next = 1;  // 0 is silence
};

TEST(InputBridge, StartsAtTheTargetAndPassesFramesInOrder) {
  InputBridge bridge(2, 4096, 1000);
  Counting io(bridge);
  io.write(1000);
  EXPECT_EQ(io.read(256)[0], std::vector<float>(256, 0.0f)) << "silent until a period is there beyond the target";
  EXPECT_EQ(bridge.fill(), 1000u);
  io.write(256);
  const auto out = io.read(256);
  for (std::uint32_t i = 0; i < 256; ++i) {
    EXPECT_FLOAT_EQ(out[0][i], static_cast<float>(1 + i));
    EXPECT_FLOAT_EQ(out[1][i], static_cast<float>(1 + i) + 0.1f);
  }
  EXPECT_EQ(bridge.fill(), 1000u) << "the target stays behind the period read";
  EXPECT_EQ(bridge.underruns() + bridge.overruns() + bridge.skips(), 0u);
}

// Two device clocks: the capture device delivers `capture` frames per event at a rate
// `ratio` times the render device's, which takes `render` frames per event. Reports the
// fill seen after every render event once running.
struct ClockRun {
  std::uint32_t min_fill = ~0u, max_fill = 0;
  std::uint64_t discontinuities = 0;  // output frames that do not follow the previous one
};

ClockRun run_clocks(InputBridge& bridge, double ratio, std::uint32_t capture, std::uint32_t render, int seconds) {
  Counting io(bridge);
  ClockRun run;
  const double rate = 48000.0;
  double next_capture = 0.0, next_render = 0.0;
  float last = 0.0f;
  bool started = false;
  while (next_render < seconds) {
    if (next_capture <= next_render) {
      io.write(capture);
      next_capture += capture / (rate * ratio);
    } else {
      const auto out = io.read(render);
      for (const float v : out[0]) {
        if (v == 0.0f) continue;
        if (started && v != last + 1.0f) ++run.discontinuities;
        started = true;
        last = v;
      }
      if (started) {
        run.min_fill = std::min(run.min_fill, bridge.fill());
        run.max_fill = std::max(run.max_fill, bridge.fill());
      }
      next_render += render / rate;
    }
  }
  return run;
}

TEST(InputBridge, HoldsTheTargetFillWhenTheClocksDrift) {
  struct Case {
    double ratio;
    bool expect_skips, expect_underruns;
  };
  for (const Case c : {Case{1.0, false, false}, Case{1.03, true, false}, Case{0.97, false, true}}) {
    SCOPED_TRACE(c.ratio);
    InputBridge bridge(2, 19200, 7200);  // 0.4 s and 0.15 s at 48 kHz
    const ClockRun run = run_clocks(bridge, c.ratio, 480, 512, 60);
    EXPECT_EQ(bridge.overruns(), 0u);
    EXPECT_EQ(bridge.skips() > 0, c.expect_skips) << bridge.skips();
    EXPECT_EQ(bridge.underruns() > 0, c.expect_underruns) << bridge.underruns();
    // Never far from the target: a fast input is cut back within a period and the margin,
    // a slow one restarts at the target after running dry.
    EXPECT_LE(run.max_fill, 7200u + 512 + 19200 / 8 + 480);
    if (!c.expect_underruns) {
      EXPECT_GE(run.min_fill, 7200u - 512);
    }
    // A 3 % drift over a minute is about 86000 frames; each correction takes up at least
    // the margin, so the output jumps a few dozen times, not on every period.
    EXPECT_LE(run.discontinuities, 60u) << "skips " << bridge.skips() << ", underruns " << bridge.underruns();
  }
}

TEST(InputBridge, DropsWhatDoesNotFitAndRestartsAfterRunningDry) {
  InputBridge bridge(1, 1000, 200);
  Counting io(bridge);
  EXPECT_EQ(io.write(1500), 1000u);
  EXPECT_EQ(bridge.overruns(), 1u);
  EXPECT_EQ(bridge.fill(), 1000u);

  // The oldest frames were kept; the fill is far beyond target + period + margin, so the
  // first read skips back to the target.
  const auto first = io.read(100)[0];
  EXPECT_EQ(bridge.skips(), 1u);
  EXPECT_FLOAT_EQ(first[0], 701.0f);
  EXPECT_EQ(bridge.fill(), 200u);

  // Reading faster than anything arrives: two periods, then an underrun whose tail is silent.
  io.read(100);
  const auto dry = io.read(150)[0];
  EXPECT_EQ(bridge.underruns(), 1u);
  EXPECT_FLOAT_EQ(dry[0], 901.0f);
  EXPECT_FLOAT_EQ(dry[99], 1000.0f);
  EXPECT_FLOAT_EQ(dry[100], 0.0f);
  EXPECT_EQ(bridge.fill(), 0u);
  // Silent again until the target and a period are back.
  io.write(250);
  EXPECT_EQ(io.read(100)[0], std::vector<float>(100, 0.0f));
  io.write(50);
  EXPECT_FLOAT_EQ(io.read(100)[0][0], 1501.0f) << "the frames dropped by the overrun never appear";
}

TEST(InputBridge, SilenceAndNullOutputs) {
  InputBridge bridge(2, 64, 0);
  bridge.write(nullptr, 8);
  std::vector<float> left(8, -1.0f);
  float* ptrs[2] = {left.data(), nullptr};
  bridge.read(ptrs, 8);
  EXPECT_EQ(left, std::vector<float>(8, 0.0f));
  EXPECT_EQ(bridge.fill(), 0u);
}

// Both sides on their own threads, neither ever waiting on the other: frames come out in
// order, with jumps only where the bridge counted a skip, underrun or overrun.
TEST(InputBridge, WriterAndReaderOnSeparateThreads) {
  InputBridge bridge(1, 4096, 512);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<float> block(64);
    float next = 1.0f;
    for (int n = 0; n < 20000; ++n) {
      for (float& v : block) v = next++;
      bridge.write(block.data(), 64);
      if (n % 16 == 0) std::this_thread::yield();
    }
    done = true;
  });
  std::vector<float> out(100);
  float* ptr = out.data();
  float last = 0.0f;
  std::uint64_t jumps = 0;
  while (!done.load()) {
    bridge.read(&ptr, 100);
    for (const float v : out) {
      if (v == 0.0f) continue;
      EXPECT_GT(v, last);
      if (last != 0.0f && v != last + 1.0f) ++jumps;
      last = v;
    }
  }
  writer.join();
  EXPECT_LE(jumps, bridge.skips() + bridge.underruns() + bridge.overruns());
}

}  // namespace
}  // namespace brimholt::standalone

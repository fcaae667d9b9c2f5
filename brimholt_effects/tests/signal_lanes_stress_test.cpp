// The lanes under a writer and a reader thread at once, as the audio thread and the editor
// use them: every access is atomic (ThreadSanitizer runs this test), the position a reader
// sees is always a valid slot, and every slot holds a value some push wrote.
#include "brimholt_effects/src/lib/signal_lanes.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace brimholt::effects {
namespace {

TEST(SignalLanesStress, ReaderSeesValidPositionsAndWrittenValuesWhileTheWriterRuns) {
  SignalLanes lanes;
  std::atomic<bool> done{false};
  constexpr int kSamples = 200000;
  std::thread writer([&] {
    for (int i = 1; i <= kSamples; ++i) {
      const float v = static_cast<float>(i);
      lanes.push_audio({v, v}, {v, v});
      lanes.push_detectors({v, v, v, v, v, v});
      if (i % 4096 == 0) lanes.set_sample_rate(48000.0f);
    }
    done.store(true);
  });
  int passes = 0;
  bool bad = false;
  while (!done.load() || passes < 4) {
    const std::uint64_t p = lanes.position();
    if (p >= SignalLanes::kLength) bad = true;
    for (std::size_t s = 0; s < SignalLanes::kLength; ++s) {
      const float d = lanes.detector(0, s);
      const float diff = lanes.audio(SignalLanes::kDifferenceLeft, s);
      // Values are the whole sample numbers pushed so far (or 0 before the first push).
      if (d < 0.0f || d > static_cast<float>(kSamples) || d != static_cast<float>(static_cast<int>(d))) bad = true;
      if (diff != 0.0f) bad = true;
    }
    ++passes;
  }
  writer.join();
  EXPECT_FALSE(bad);
  EXPECT_EQ(lanes.position(), static_cast<std::uint64_t>(kSamples) % SignalLanes::kLength);
  EXPECT_EQ(lanes.detector(3, (kSamples - 1) % SignalLanes::kLength), static_cast<float>(kSamples));
}

}  // namespace
}  // namespace brimholt::effects

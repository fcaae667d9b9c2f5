// One writer pushing numbered frames (and clearing now and then) against readers taking
// snapshots: every accepted copy is zeros followed by consecutive frames whose input and
// output belong together. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "brimholt_echo/src/dsp/waveform_buffer/waveform_capture.h"

namespace brimholt::echo {
namespace {

TEST(WaveformCaptureThreads, AcceptedCopiesAreContiguous) {
  auto capture = std::make_unique<WaveformCapture>();
  std::atomic<bool> done{false};
  constexpr std::uint64_t kFramesToWrite = 3'000'000;  // exact in float

  std::thread writer([&] {
    for (std::uint64_t k = 1; k <= kFramesToWrite; ++k) {
      const float v = static_cast<float>(k);
      capture->push({v, -v}, {0.5f * v, 2.0f * v});
      if (k % 250'000 == 0) capture->clear();
    }
    done.store(true);
  });

  std::atomic<std::uint64_t> accepted{0};
  std::atomic<std::uint64_t> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      auto snap = std::make_unique<WaveformSnapshot>();
      while (!done.load()) {
        if (!waveform_capture_snapshot(*capture, *snap)) continue;
        accepted.fetch_add(1);
        std::size_t i = 0;
        while (i < snap->size() && (*snap)[i].input_left == 0.0f) ++i;
        for (std::size_t j = i; j < snap->size(); ++j) {
          const core::WaveformFrame& f = (*snap)[j];
          const bool together = f.input_right == -f.input_left && f.output_left == 0.5f * f.input_left &&
                                f.output_right == 2.0f * f.input_left;
          const bool follows = j == i || f.input_left == (*snap)[j - 1].input_left + 1.0f;
          if (!together || !follows) {
            bad.fetch_add(1);
            break;
          }
        }
      }
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0u);
  EXPECT_GT(accepted.load(), 0u);
}

}  // namespace
}  // namespace brimholt::echo

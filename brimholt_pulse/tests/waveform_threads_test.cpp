// The waveform ring under a writer thread and a reader thread: every snapshot that is
// accepted is a contiguous run of pushed frames, each frame whole. Short enough for every
// pass; meant for the ThreadSanitizer build as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "brimholt_pulse/src/dsp/waveform_buffer/waveform_buffer.h"

namespace brimholt::pulse {
namespace {

// Runs a writer until the scope ends, also when an assertion leaves the test early.
class Writer {
 public:
  template <class F>
  explicit Writer(F body) : thread_([this, body] { body(stop_); }) {}
  ~Writer() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(WaveformBufferThreads, AcceptedSnapshotsAreContiguousRunsOfPushedFrames) {
  auto buffer = std::make_unique<WaveformBuffer>();
  // Frame k holds k + 1 (modulo 2^24, exact in a float) in all four words, so a torn frame,
  // an overwritten slot or a gap shows.
  Writer writer([&buffer](const std::atomic<bool>& stop) {
    std::uint32_t k = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      const float v = static_cast<float>((k & 0xFFFFFF) + 1);
      buffer->push({v, v}, {v, v});
      ++k;
    }
  });
  auto snap = std::make_unique<WaveformSnapshot>();
  std::uint64_t accepted = 0, rejected = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < until) {
    if (!waveform_snapshot(*buffer, *snap)) {
      ++rejected;
      continue;
    }
    ++accepted;
    std::size_t first = 0;
    while (first < snap->size() && (*snap)[first] == WaveformFrame{}) ++first;
    for (std::size_t i = first; i < snap->size(); ++i) {
      const WaveformFrame& f = (*snap)[i];
      ASSERT_EQ(f.input_right, f.input_left) << "a torn frame";
      ASSERT_EQ(f.output_left, f.input_left) << "a torn frame";
      ASSERT_EQ(f.output_right, f.input_left) << "a torn frame";
      if (i > first) {
        const auto prev = static_cast<std::uint32_t>((*snap)[i - 1].input_left);
        ASSERT_EQ(static_cast<std::uint32_t>(f.input_left), prev == 0x1000000u ? 1u : prev + 1)
            << "not contiguous at " << i;
      }
    }
    if (first > 0 && first < snap->size()) {
      ASSERT_EQ((*snap)[first].input_left, 1.0f) << "zeros only before the first frame";
    }
  }
  EXPECT_GT(accepted, 0u);
  RecordProperty("rejected", static_cast<int>(rejected));
}

}  // namespace
}  // namespace brimholt::pulse

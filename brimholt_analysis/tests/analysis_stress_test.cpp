// One writer thread drives a capture engine with resets and freeze toggles while a
// reader thread copies history windows and spectra. Every window the reader accepts must be
// contiguous and from one epoch, and every spectrum it accepts must come from one
// publication.
//
// The signals make that checkable: main left is the number of the frame within the current
// capture (0 after every reset and restart), main right the epoch the frame belongs to; the
// aux input is a single impulse every 4096 frames, whose spectrum is flat at a level set by
// the window value under the impulse, and that level differs from one hop to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_engine.h"

namespace brimholt::analysis {
namespace {

struct StressCase {
  AnalysisKind kind;
  std::size_t window_frames;  // asked of each read
};

class AnalysisStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(AnalysisStress, AcceptedCopiesAreConsistent) {
  const StressCase c = GetParam();
  auto shared = AnalysisShared::create(c.kind);
  AnalysisEngine engine(48000.0f, c.kind, shared);
  std::atomic<bool> done{false};

  std::thread writer([&] {
    AnalysisSettings s;
    s.smoothing_ms = 0.0f;
    std::uint64_t in_capture = 0;
    std::uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    // Cycles of 512 blocks of 256 frames: 448 quiet ones (spectra get published, the ring
    // wraps), then 64 with a reset, a reset request or a freeze toggle every few blocks
    // (windows get cut).
    for (int block = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500); ++block) {
      const int phase = block % 512;
      const bool busy = phase >= 448;
      const bool was_frozen = s.freeze;
      s.freeze = busy && phase % 7 == 3;
      if (busy && phase % 5 == 1) shared->request_reset();
      const std::uint64_t epoch_before = shared->epoch.load();
      engine.configure(s);
      if (busy && phase % 11 == 4) engine.reset();
      if (shared->epoch.load() != epoch_before || (was_frozen && !s.freeze)) in_capture = 0;
      const float epoch = static_cast<float>(shared->epoch.load());
      for (int i = 0; i < 256; ++i, ++total) {
        const float impulse = total % 4096 == 300 ? 1.0f : 0.0f;
        engine.push_frame(static_cast<float>(in_capture), epoch, AuxFrame{true, impulse, impulse});
        if (!s.freeze) ++in_capture;
      }
    }
    done = true;
  });

  std::vector<WindowFrame> window;
  std::vector<float> spectrum(AnalysisShared::kSpectrumBins * AnalysisShared::kSpectrumColumns);
  std::uint64_t last_sequence = ~std::uint64_t{0};
  std::uint64_t windows = 0, slow_windows = 0, spectra = 0;
  while (!done.load()) {
    if (shared->read_window(window, c.window_frames) && !window.empty()) {
      ++windows;
      for (std::size_t k = 1; k < window.size(); ++k) {
        ASSERT_EQ(window[k].left, window[0].left + static_cast<float>(k)) << "contiguous";
        ASSERT_EQ(window[k].right, window[0].right) << "one epoch";
      }
    }
    // A slow reader of its own (as the editors' caches are) through the same check: a copy
    // that pauses every 256 frames, so that the writer often overtakes it.
    if (const auto ticket = shared->history_length ? shared->begin_window_read() : std::nullopt) {
      const std::uint64_t n = std::min<std::uint64_t>(ticket->written, 3 * shared->history_length / 4);
      std::vector<float> left(n), tag(n);
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::uint64_t base = ((ticket->written - n + k) % shared->history_length) * shared->history_channels;
        left[k] = shared->history[base].load(std::memory_order_acquire);
        tag[k] = shared->history[base + 1].load(std::memory_order_acquire);
        if (k % 256 == 255) std::this_thread::yield();
      }
      if (shared->window_read_valid(*ticket, n)) {
        ++slow_windows;
        for (std::size_t k = 1; k < n; ++k) {
          ASSERT_EQ(left[k], left[0] + static_cast<float>(k)) << "contiguous (slow copy)";
          ASSERT_EQ(tag[k], tag[0]) << "one epoch (slow copy)";
        }
      }
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (!shared->read_spectrum(spectrum, last_sequence)) continue;
      ++spectra;
      // Columns 2 and 3 (aux): flat over bins 1 ... 2047, one level for both columns.
      const float level = spectrum[1 * 4 + 2];
      for (std::size_t k = 1; k < 2048; ++k) {
        ASSERT_NEAR(spectrum[k * 4 + 2], level, 1e-4f * level + 1e-30f) << "bin " << k;
        ASSERT_NEAR(spectrum[k * 4 + 3], level, 1e-4f * level + 1e-30f) << "bin " << k;
      }
    }
  }
  writer.join();
  EXPECT_GT(windows, 0u);
  EXPECT_GT(slow_windows, 0u);
  if (!shared->spectrum.empty()) {
    EXPECT_GT(spectra, 0u);
  }
}

// Kind 13: every capture, the spectrum included. Kind 8: a ring of 32768 frames read three
// quarters at a time, so that the writer often overtakes a copy.
INSTANTIATE_TEST_SUITE_P(Kinds, AnalysisStress, ::testing::Values(StressCase{13, 4096}, StressCase{8, 24576}),
                         [](const auto& p) { return "kind" + std::to_string(p.param.kind); });

}  // namespace
}  // namespace brimholt::analysis

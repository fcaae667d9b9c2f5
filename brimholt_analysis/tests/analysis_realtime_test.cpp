// Every audio-thread call of the capture engine allocates and locks nothing: configure,
// set_transport, push_frame and reset, with an editor's reset request and freeze toggles,
// counted by the real-time probe linked into this test program.
#include <gtest/gtest.h>

#include <memory>

#include "brimholt_analysis/src/engine/analysis_engine.h"
#include "framework/testing/torture/expect_realtime.h"
#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::analysis {
namespace {

using testing::RealtimeProbe;

class AnalysisRealtime : public ::testing::TestWithParam<AnalysisKind> {};

TEST_P(AnalysisRealtime, AudioThreadCallsAllocateAndLockNothing) {
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the real-time probe is compiled out in sanitizer builds";
  const AnalysisKind kind = GetParam();
  auto shared = AnalysisShared::create(kind);
  AnalysisEngine engine(48000.0f, kind, shared);
  AnalysisSettings settings;
  settings.peak_hold = true;

  RealtimeProbe::reset();
  RealtimeProbe::arm();
  std::uint32_t s = 1;
  for (int block = 0; block < 400; ++block) {  // 400 blocks of 512 frames: every hop and window path
    if (block == 100) shared->request_reset();
    if (block == 150) engine.reset();
    settings.freeze = block >= 200 && block < 260;
    settings.window_ms = block < 300 ? 100.0f : 50.0f;
    settings.envelope_mode = block < 320 ? 0 : 1;
    engine.configure(settings);
    engine.set_transport(128.0f, block * 0.5);
    for (int i = 0; i < 512; ++i) {
      s = s * 1664525u + 1013904223u;
      const float x = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
      engine.push_frame(x, 0.5f * x, AuxFrame{i % 2 == 0, -x, x});
    }
  }
  RealtimeProbe::disarm();
  testing::expect_no_heap_or_lock_calls();
  EXPECT_GT(shared->history_written.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AnalysisRealtime, ::testing::Values(AnalysisKind{7}, AnalysisKind{13}));

}  // namespace
}  // namespace brimholt::analysis

// The output meter allocates and locks nothing while it measures: ten minutes of audio
// through process, fed one frame per call as the products do and in host-sized blocks,
// counted by the real-time probe linked into this test program.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "brimholt_core/src/meter/output_meter.h"
#include "framework/testing/torture/expect_realtime.h"
#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::core {
namespace {

struct RunCase {
  std::uint32_t channels;
  std::size_t frames_per_call;
};

class MeterAllocation : public ::testing::TestWithParam<RunCase> {};

using testing::RealtimeProbe;

TEST_P(MeterAllocation, TenMinutesAllocateNothing) {
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the real-time probe is compiled out in sanitizer builds";
  const RunCase run = GetParam();
  constexpr std::uint32_t kRate = 48000;
  constexpr std::size_t kFrames = std::size_t{10} * 60 * kRate;
  auto readout = std::make_shared<MeterReadout>();
  auto made = OutputMeter::create(kRate, run.channels, readout);
  ASSERT_TRUE(made.ok());
  OutputMeter meter = std::move(made).value();

  // A few seconds of a tone and noise, repeated; prepared before counting starts.
  std::vector<std::vector<float>> audio(run.channels, std::vector<float>(kRate * 3));
  std::uint32_t s = 12345;
  for (auto& ch : audio) {
    for (std::size_t i = 0; i < ch.size(); ++i) {
      s = s * 1664525u + 1013904223u;
      ch[i] = 0.3f * static_cast<float>(i % 97) / 97.0f + 0.2f * (static_cast<float>(s >> 8) / 16777216.0f - 0.5f);
    }
  }
  std::vector<std::span<const float>> slices(run.channels);

  RealtimeProbe::reset();
  RealtimeProbe::arm();
  std::size_t done = 0;
  std::size_t pos = 0;
  bool all_ok = true;
  while (done < kFrames) {
    const std::size_t n = std::min(run.frames_per_call, audio[0].size() - pos);
    for (std::uint32_t c = 0; c < run.channels; ++c) slices[c] = std::span<const float>(audio[c].data() + pos, n);
    if (done == kFrames / 2) readout->reset_requested.store(true);  // a reset mid-run, taken in process
    all_ok = all_ok && !meter.process(slices).has_value();
    done += n;
    pos = pos + n == audio[0].size() ? 0 : pos + n;
  }
  RealtimeProbe::disarm();

  EXPECT_TRUE(all_ok);
  testing::expect_no_heap_or_lock_calls();
  EXPECT_FALSE(std::isnan(readout->integrated.load()));
  EXPECT_GT(readout->elapsed_seconds.load(), 200.0f);
}

INSTANTIATE_TEST_SUITE_P(Runs, MeterAllocation, ::testing::Values(RunCase{1, 1}, RunCase{2, 1}, RunCase{2, 512}),
                         [](const auto& p) {
                           return (p.param.channels == 1 ? std::string("Mono") : std::string("Stereo")) + "Frames" +
                                  std::to_string(p.param.frames_per_call);
                         });

std::vector<int>* g_escape = nullptr;

TEST(MeterAllocationProbe, CountsAllocations) {
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the real-time probe is compiled out in sanitizer builds";
  RealtimeProbe::reset();
  RealtimeProbe::arm();
  g_escape = new std::vector<int>(100);
  RealtimeProbe::disarm();
  EXPECT_GE(RealtimeProbe::counts().heap(), 2u);  // the vector and its storage
  delete g_escape;
}

}  // namespace
}  // namespace brimholt::core

// The voice stages allocate and lock nothing while they process: a stereo pair of shifters
// splicing at a changing ratio and of formant processors switching between active and
// inactive hops, counted by the real-time probe linked into this program.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "brim_tune/src/dsp/formant/formant_processor.h"
#include "brim_tune/src/dsp/pitch_shifter/grain_shifter.h"
#include "brim_tune/tests/voice/voice_signals.h"
#include "framework/testing/torture/expect_realtime.h"
#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::tune {
namespace {

using testing::RealtimeProbe;

TEST(VoiceAllocation, ShiftersAndFormantProcessorsAllocateNothing) {
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the real-time probe is compiled out in sanitizer builds";
  constexpr float kRate = 48000.0f;
  std::array<GrainShifter, 2> shifters{GrainShifter(GrainShifter::sizes_at(kRate)),
                                       GrainShifter(GrainShifter::sizes_at(kRate))};
  std::array<FormantProcessor, 2> formants{FormantProcessor(kRate), FormantProcessor(kRate)};
  const std::vector<float> x = test::noise(96000, 1);
  float sink = 0.0f;
  RealtimeProbe::reset();
  RealtimeProbe::arm();
  for (std::size_t t = 0; t < x.size(); ++t) {
    const float ratio = 1.0f + 0.5f * std::sin(static_cast<float>(t) * 0.0002f);
    const bool active = (t / 9000) % 2 == 0;
    for (std::size_t c = 0; c < 2; ++c) {
      const float shifted = shifters[c].process(x[t], ratio);
      sink += formants[c].process_sample(shifted, x[t], 1.2f, active);
    }
  }
  for (GrainShifter& s : shifters) s.reset();
  FormantProcessor::reset_pair(formants);
  RealtimeProbe::disarm();
  testing::expect_no_heap_or_lock_calls();
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace brimholt::tune

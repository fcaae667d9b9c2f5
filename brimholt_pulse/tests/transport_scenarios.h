// Host transports that the tremolo's beat handling must read the same through every plug-in
// format, and what they do to a synced triangle at full depth over a constant input of 1:
// the output is |2p - 1| for the LFO phase p, so the phase of every sample can be read back.
// The state below sets that sound up (Quarter division, 48 kHz, 120 BPM grid).
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace brimholt::pulse::testing {

inline constexpr const char* kSyncedTriangleState =
    "{\"version\": \"0.6.1\", \"params\": {\"sync\": {\"bool\": true}, \"depth\": {\"f32\": 1.0}, "
    "\"shape\": {\"i32\": 1}, \"division\": {\"i32\": 2}}}";

struct TransportScenario {
  const char* what;
  bool playing;
  std::optional<double> tempo;
  std::optional<double> beats;
  std::optional<double> seconds;        // CLAP only
  std::optional<std::int64_t> samples;  // VST3 always sends a sample position
  double first_phase;                   // the phase of the block's first sample
};

// Every scenario advances 1/24000 beat (a quarter is one cycle) per sample at 48 kHz: the
// host's tempo when usable, else 120 BPM.
inline constexpr double kPhasePerSample = 1.0 / 24000.0;
inline constexpr double kSampleRate = 48000.0;

inline const TransportScenario kCommonScenarios[] = {
    {"120 BPM from beat 0", true, 120.0, 0.0, std::nullopt, 0, 0.0},
    {"120 BPM at beat 2.25", true, 120.0, 2.25, std::nullopt, 0, 0.25},
    {"tempo 1.0 advances at 120", true, 1.0, 0.1, std::nullopt, 0, 0.1},
    {"no tempo advances at 120", true, std::nullopt, 0.1, std::nullopt, 0, 0.1},
    {"stopped ignores the positions and runs from phase 0", false, 120.0, 0.25, 0.5, 12000, 0.0},
};
inline const TransportScenario kSecondsScenario{"only seconds at 0.5 BPM", true, 0.5, std::nullopt, 60.0,
                                                std::nullopt, 0.5};
inline const TransportScenario kSamplesScenario{"only samples at 0.5 BPM", true, 0.5, std::nullopt, std::nullopt,
                                                2'880'000, 0.5};

// The expected output of sample i.
inline float synced_triangle_output(const TransportScenario& s, std::uint32_t i) {
  double p = std::fmod(s.first_phase + static_cast<double>(i) * kPhasePerSample, 1.0);
  return static_cast<float>(std::fabs(2.0 * p - 1.0));
}

}  // namespace brimholt::pulse::testing

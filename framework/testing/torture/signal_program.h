// Deterministic test input for the torture checks: every sample is a function of a seed,
// the input port, the channel and the absolute frame, so any number of instances fed the
// same program in any block sizes see exactly the same audio. The program is noise whose
// level changes in sections (some sections silent), with optional bursts of other signals
// (NaN, infinities, subnormals, full-scale noise) over frame ranges. [test thread]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brimholt::testing::torture {

enum class Signal : std::uint8_t {
  Silence,
  Noise,     // uniform noise at the section's level
  Denormal,  // random subnormal numbers of both signs
  NaN,       // quiet NaNs
  PosInf,
  NegInf,
  NonFiniteMix,     // NaN, +inf, -inf and zeros mixed sample by sample
  FullScaleNoise,   // uniform noise in [-1, 1]
  FullScaleSquare,  // +1/-1 alternating every 37 frames
};

std::string signal_name(Signal s);
// Whether a burst of this signal must be read exactly as silence (non-finite values are read
// as 0 and subnormal inputs count as 0).
bool reads_as_silence(Signal s);

class SignalProgram {
 public:
  // level: peak of the noise; varying: section levels change every 4096 frames (a tenth of
  // the sections silent, others between -40 dB and 0 dB of level).
  explicit SignalProgram(std::uint32_t seed, float level = 0.5f, bool varying = true);

  // frames [begin, end) of every input port carry `signal` (on the given port only when
  // port >= 0).
  SignalProgram& with_burst(std::uint64_t begin, std::uint64_t end, Signal signal, int port = -1);
  // From `begin` on, every input is silent.
  SignalProgram& silent_from(std::uint64_t begin);

  float sample(std::uint32_t port, std::uint32_t channel, std::uint64_t frame) const;
  // The sample the program would give without its bursts (silence for bursts that read as
  // silence), for twins that must see what the product should make of the burst.
  float clean_sample(std::uint32_t port, std::uint32_t channel, std::uint64_t frame) const;
  // Whether all of [begin, end) is silent on every port.
  bool silent(std::uint64_t begin, std::uint64_t end) const;

  void fill(float* out, std::uint32_t port, std::uint32_t channel, std::uint64_t start, std::uint32_t n,
            bool clean = false) const;

 private:
  struct Burst {
    std::uint64_t begin, end;
    Signal signal;
    int port;
  };
  float base(std::uint32_t port, std::uint32_t channel, std::uint64_t frame) const;

  std::uint32_t seed_;
  float level_;
  bool varying_;
  std::uint64_t silent_from_ = UINT64_MAX;
  std::vector<Burst> bursts_;
};

}  // namespace brimholt::testing::torture

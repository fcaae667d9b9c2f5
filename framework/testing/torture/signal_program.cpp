/*
 * Computes each sample by hashing its coordinates, with no generator state, so samples may be
 * asked for in any order and repeated. sample() searches the bursts from the newest back and falls
 * through to base(), the noise whose level is drawn per section. clean_sample() makes the same
 * search but gives zero or the plain noise in place of the burst. silent() answers for a whole
 * range by redrawing the section hash, so its test for a silent section must stay the same as the
 * one in base().
 */
#include "framework/testing/torture/signal_program.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace brimholt::testing::torture {

namespace {

constexpr std::uint64_t kSectionFrames = 4096;

// The splitmix64 step. It is invertible, so two different inputs never give the same output, while
// neighbouring inputs come out unrelated.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// The salt separates the draws: 0 for the noise, 1 for section levels, 2 for bursts. The port is
// shifted clear of the low channel numbers, so port 1 channel 0 and port 0 channel 1 differ.
std::uint64_t hash(std::uint32_t seed, std::uint32_t port, std::uint32_t channel, std::uint64_t frame,
                   std::uint64_t salt = 0) {
  return mix(mix(mix(seed ^ (salt << 32)) ^ (static_cast<std::uint64_t>(port) << 40 | channel)) ^ frame);
}

// Uniform in [-1, 1).
float unit(std::uint64_t h) { return static_cast<float>(static_cast<double>(h >> 40) / 8388608.0 - 1.0); }

// Bit 0 is forced on, so the result is never zero. The sign comes from bit 63, which plays no part
// in the mantissa.
float subnormal(std::uint64_t h) {
  // Mantissa bits only (exponent 0): a subnormal, or zero for an all-zero mantissa.
  const std::uint32_t bits = (static_cast<std::uint32_t>(h) & 0x007fffffu) | 1u | ((h >> 63) ? 0x80000000u : 0u);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

std::string signal_name(Signal s) {
  switch (s) {
    case Signal::Silence: return "silence";
    case Signal::Noise: return "noise";
    case Signal::Denormal: return "subnormal numbers";
    case Signal::NaN: return "NaN";
    case Signal::PosInf: return "+inf";
    case Signal::NegInf: return "-inf";
    case Signal::NonFiniteMix: return "NaN, +-inf and noise mixed";
    case Signal::FullScaleNoise: return "full-scale noise";
    case Signal::FullScaleSquare: return "full-scale square";
  }
  return "?";
}

bool reads_as_silence(Signal s) {
  return s == Signal::Silence || s == Signal::Denormal || s == Signal::NaN || s == Signal::PosInf ||
         s == Signal::NegInf || s == Signal::NonFiniteMix;
}

SignalProgram::SignalProgram(std::uint32_t seed, float level, bool varying)
    : seed_(seed), level_(level), varying_(varying) {}

// Where bursts overlap, the one added last wins, because the readers search from the back.
SignalProgram& SignalProgram::with_burst(std::uint64_t begin, std::uint64_t end, Signal signal, int port) {
  bursts_.push_back({begin, end, signal, port});
  return *this;
}

SignalProgram& SignalProgram::silent_from(std::uint64_t begin) {
  silent_from_ = begin;
  return *this;
}

float SignalProgram::base(std::uint32_t port, std::uint32_t channel, std::uint64_t frame) const {
  if (frame >= silent_from_) return 0.0f;
  float level = level_;
  if (varying_) {
    // Port and channel are fixed at 0, so every input shares the section's level and falls silent
    // together.
    const std::uint64_t h = hash(seed_, 0, 0, frame / kSectionFrames, 1);
    if (h % 10 == 0) return 0.0f;
    // The draw runs from 0 to 999: 0 keeps the full level, 500 gives a factor of 0.1 (-20 dB), and
    // 999 stops just short of 0.01 (-40 dB).
    level *= std::pow(10.0f, -2.0f * static_cast<float>((h >> 8) % 1000) / 1000.0f);
  }
  return level * unit(hash(seed_, port, channel, frame));
}

float SignalProgram::sample(std::uint32_t port, std::uint32_t channel, std::uint64_t frame) const {
  for (auto it = bursts_.rbegin(); it != bursts_.rend(); ++it) {
    const Burst& b = *it;
    // The end frame is outside the burst, and a negative port matches every port.
    if (frame < b.begin || frame >= b.end || (b.port >= 0 && static_cast<std::uint32_t>(b.port) != port)) continue;
    const std::uint64_t h = hash(seed_, port, channel, frame, 2);
    switch (b.signal) {
      case Signal::Silence: return 0.0f;
      // Plain noise follows the section rules, so this burst is zero in a silent section and after
      // silent_from_.
      case Signal::Noise: return base(port, channel, frame);
      case Signal::Denormal: return subnormal(h);
      case Signal::NaN: return std::numeric_limits<float>::quiet_NaN();
      case Signal::PosInf: return std::numeric_limits<float>::infinity();
      case Signal::NegInf: return -std::numeric_limits<float>::infinity();
      case Signal::NonFiniteMix:
        switch (h % 4) {
          case 0: return std::numeric_limits<float>::quiet_NaN();
          case 1: return std::numeric_limits<float>::infinity();
          case 2: return -std::numeric_limits<float>::infinity();
          default: return 0.0f;  // reads as silence with the rest of the burst
        }
      case Signal::FullScaleNoise: return unit(h);
      // Frames 0 to 36 give -1, 37 to 73 give +1, counted from the timeline's start and not from
      // the burst's.
      case Signal::FullScaleSquare: return (frame / 37) % 2 ? 1.0f : -1.0f;
    }
  }
  return base(port, channel, frame);
}

float SignalProgram::clean_sample(std::uint32_t port, std::uint32_t channel, std::uint64_t frame) const {
  for (auto it = bursts_.rbegin(); it != bursts_.rend(); ++it) {
    const Burst& b = *it;
    if (frame < b.begin || frame >= b.end || (b.port >= 0 && static_cast<std::uint32_t>(b.port) != port)) continue;
    if (reads_as_silence(b.signal)) return 0.0f;
    return base(port, channel, frame);
  }
  return base(port, channel, frame);
}

bool SignalProgram::silent(std::uint64_t begin, std::uint64_t end) const {
  // Errs towards false: an overlapping burst on one port is enough, even one that reads as
  // silence.
  for (const Burst& b : bursts_)
    if (b.begin < end && begin < b.end && b.signal != Signal::Silence) return false;
  if (begin >= silent_from_) return true;
  if (!varying_) return false;
  // Checks each section the range touches: 4000 to 5000 looks at sections 0 and 1. Frames from
  // silent_from_ on need no check.
  for (std::uint64_t s = begin / kSectionFrames; s * kSectionFrames < std::min(end, silent_from_); ++s)
    if (hash(seed_, 0, 0, s, 1) % 10 != 0) return false;
  return true;
}

void SignalProgram::fill(float* out, std::uint32_t port, std::uint32_t channel, std::uint64_t start, std::uint32_t n,
                         bool clean) const {
  for (std::uint32_t i = 0; i < n; ++i)
    out[i] = clean ? clean_sample(port, channel, start + i) : sample(port, channel, start + i);
}

}  // namespace brimholt::testing::torture

#include "brimholt_lm7/src/dsp/engine/lm7_engine.h"

namespace brimholt::lm7 {

namespace {

// 10 ms in whole samples, rounded up (in single precision: 441 at 44.1 kHz, 480 at 48 kHz).
std::uint64_t latency_for(float rate) noexcept { return core::saturating_cast<std::uint64_t>(std::ceil(0.01f * rate)); }

// The RMS window: 10 ms rounded to the nearest sample, at least one.
std::size_t rms_length_for(float rate) noexcept {
  return std::max<std::size_t>(core::saturating_cast<std::size_t>(std::round(0.01f * rate)), 1);
}

// An identity section that the first design always replaces (no shape has code 7).
core::BiquadCoefficients identity_filter() noexcept {
  core::BiquadCoefficients f;
  f.b0 = 1.0f;
  f.shape = static_cast<core::BiquadShape>(7);
  return f;
}

struct FilterDesign {
  core::BiquadShape shape;
  float gain_db;
};

FilterDesign filter_design(std::int32_t type) noexcept {
  switch (static_cast<SidechainFilter>(type)) {
    case SidechainFilter::LowPass: return {core::BiquadShape::LowPass, 0.0f};
    case SidechainFilter::BandPass: return {core::BiquadShape::BandPass, 0.0f};
    case SidechainFilter::LowShelf: return {core::BiquadShape::LowShelf, 6.0f};
    case SidechainFilter::HighShelf: return {core::BiquadShape::HighShelf, 6.0f};
    default: return {core::BiquadShape::HighPass, 0.0f};
  }
}

}  // namespace

Lm7Engine::Lm7Engine(float sample_rate_hz)
    : sample_rate_(std::fmax(sample_rate_hz, 1000.0f)),
      latency_(latency_for(sample_rate_)),
      delay_(sample_rate_, latency_),
      detector_(sample_rate_, latency_),
      rms_window_(rms_length_for(sample_rate_), 0.0f),
      filter_left_(identity_filter()),
      filter_right_(identity_filter()) {
  detector_.set_delay(0);
}

void Lm7Engine::reset() noexcept {
  delay_.reset();
  detector_.reset();
  delay_.set_delay(latency_);
  std::fill(rms_window_.begin(), rms_window_.end(), 0.0f);
  rms_index_ = 0;
  rms_sum_ = 0.0;
  filter_left_.z1 = filter_left_.z2 = 0.0f;
  filter_right_.z1 = filter_right_.z2 = 0.0f;
  aligned_dry_ = {};
  gain_ = 1.0f;
  detector_level_ = 0.0f;
}

void Lm7Engine::set_lookahead(float ms) noexcept {
  lookahead_key_ = std::bit_cast<std::uint32_t>(ms);
  const float z = std::clamp(std::round(ms / 1000.0f * sample_rate_), 0.0f, static_cast<float>(latency_));
  detector_.set_delay(latency_ - std::min(core::saturating_cast<std::uint64_t>(z), latency_));
}

void Lm7Engine::redesign_filters(const Lm7Settings& s) noexcept {
  filter_type_key_ = s.sidechain_filter_type;
  filter_freq_key_ = s.sidechain_freq;
  filter_q_key_ = s.sidechain_q;
  const FilterDesign d = filter_design(s.sidechain_filter_type);
  filter_left_.set(d.shape, s.sidechain_freq, d.gain_db, s.sidechain_q, sample_rate_);
  filter_right_.set(d.shape, s.sidechain_freq, d.gain_db, s.sidechain_q, sample_rate_);
}

}  // namespace brimholt::lm7

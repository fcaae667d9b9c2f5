// A literal, frame-at-a-time model of the band engine for the tests: one scalar section
// per channel, band and cascade position, every design checked every frame, the detectors
// and the crossfades exactly in the order the engine's description gives. Slow and
// obvious; the real engine (chunked, two channels per vector, sections as a wavefront)
// must match it bit for bit.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_eq/src/dsp/biquad/eq_section.h"
#include "brimholt_eq/src/lib/eq_engine.h"

namespace brimholt::eq::testing {

class ReferenceBank {
 public:
  explicit ReferenceBank(float rate) : rate_(std::fmax(rate, 1000.0f)) { counts_.fill(1); }

  void clear() {
    for (auto& band : sections_)
      for (auto& s : band) s.clear_state();
    solo_.clear_state();
    solo_active_ = false;
    was_enabled_.fill(false);
  }

  void update(const std::array<BandSettings, 12>& bands, std::uint64_t n, const std::array<float, 12>& gains) {
    int chosen = -1;
    for (std::size_t i = 0; i < 12; ++i) {
      const BandSettings& b = bands[i];
      if (i < n) {
        if (b.enabled != was_enabled_[i]) {
          clear_band(i);
          was_enabled_[i] = b.enabled;
        }
        if (!b.enabled) continue;
      } else {
        if (was_enabled_[i]) {
          clear_band(i);
          was_enabled_[i] = false;
        }
        continue;
      }
      std::uint64_t count = 1;
      if (b.band_type == 0 || b.band_type == 4) count = b.sections == 2 ? 2 : (b.sections == 4 ? 4 : 1);
      if (count != counts_[i]) {
        clear_band(i);
        counts_[i] = count;
      }
      const float f = std::min(std::min(std::fmax(rate_, 1000.0f) * 0.499f, 22000.0f), std::max(10.0f, b.frequency));
      sections_[i][0].set(b.band_type, f, b.gain_db + gains[i], b.q, rate_);
      for (std::uint64_t k = 1; k < count; ++k) sections_[i][k].set(b.band_type, f, b.gain_db + gains[i], b.q, rate_);
      if (chosen < 0 && b.solo) chosen = static_cast<int>(i);
    }
    if (chosen < 0) {
      solo_active_ = false;
    } else {
      if (!solo_active_ || solo_band_ != chosen) solo_.clear_state();
      solo_.set(6, bands[chosen].frequency, 0.0f, bands[chosen].q, rate_);
      solo_active_ = true;
      solo_band_ = chosen;
    }
  }

  float process(float x, const std::array<BandSettings, 12>& bands, std::uint64_t n) {
    float v = x;
    for (std::size_t i = 0; i < n && i < 12; ++i) {
      if (!bands[i].enabled) continue;
      for (std::uint64_t k = 0; k < counts_[i]; ++k) {
        const double in = std::isfinite(v) ? static_cast<double>(v) : 0.0;
        const double y = sections_[i][k].tick(in);
        v = std::isfinite(y) ? static_cast<float>(y) : 0.0f;
      }
    }
    if (solo_active_) {
      const double in = std::isfinite(x) ? static_cast<double>(x) : 0.0;
      const double y = solo_.tick(in);
      return std::isfinite(y) ? static_cast<float>(y) : 0.0f;
    }
    return v;
  }

  float rate() const { return rate_; }
  const EqSection& section(std::size_t band, std::size_t k) const { return sections_[band][k]; }
  std::uint64_t count(std::size_t band) const { return counts_[band]; }
  bool was_enabled(std::size_t band) const { return was_enabled_[band]; }

 private:
  void clear_band(std::size_t i) {
    for (auto& s : sections_[i]) s.clear_state();
  }

  float rate_;
  bool solo_active_ = false;
  int solo_band_ = 0;
  std::array<std::array<EqSection, 4>, 12> sections_{};
  EqSection solo_{};
  std::array<std::uint64_t, 12> counts_{};
  std::array<bool, 12> was_enabled_{};
};

class ReferenceEngine {
 public:
  explicit ReferenceEngine(float sample_rate)
      : rate_(std::fmax(sample_rate, 1000.0f)), dry_(rate_, 0), left_(rate_), right_(rate_) {
    attack_ = std::exp(-1.0f / (0.01f * rate_));
    release_ = std::exp(-1.0f / (0.12f * rate_));
  }

  core::StereoFrame process_frame(core::StereoFrame input, const FrameSettings& s) {
    const double xl = std::isfinite(input.left) ? static_cast<double>(input.left) : 0.0;
    const double xr = std::isfinite(input.right) ? static_cast<double>(input.right) : 0.0;
    const std::uint64_t n = std::min<std::uint64_t>(s.active_count, 12);
    for (std::size_t i = 0; i < 12; ++i) {
      const BandSettings& b = s.bands[i];
      if ((b.band_type == 1 || b.band_type == 2 || b.band_type == 3) && i < n && b.enabled && b.dynamic) {
        if (counter_ == 0) {
          const std::uint8_t shape = b.band_type == 1 ? 4 : (b.band_type == 2 ? 6 : 0);
          det_[i][0].set(shape, b.frequency, 0.0f, b.q, left_.rate());
          det_[i][1].set(shape, b.frequency, 0.0f, b.q, left_.rate());
        }
        double yl = det_[i][0].tick(xl);
        double yr = det_[i][1].tick(xr);
        if (!std::isfinite(yl)) yl = 0.0;
        if (!std::isfinite(yr)) yr = 0.0;
        const float fl = static_cast<float>(yl), fr = static_cast<float>(yr);
        const float p = std::fmax(fl * fl, fr * fr);
        const float coef = p > env_[i] ? attack_ : release_;
        env_[i] = (1.0f - coef) * p + env_[i] * coef;
        if (counter_ == 0) {
          const float level = 10.0f * std::log10(std::fmax(env_[i], 1e-12f));
          const float x = (level - b.threshold_db) / 12.0f;
          gain_[i] = std::fmin(std::fmax(x, 0.0f), 1.0f) * b.range_db;
        }
      } else if (env_[i] != 0.0f || gain_[i] != 0.0f) {
        det_[i][0].clear_state();
        det_[i][1].clear_state();
        env_[i] = 0.0f;
        gain_[i] = 0.0f;
      }
    }
    counter_ = (counter_ + 1) % 16;
    left_.update(s.bands, n, gain_);
    right_.update(s.bands, n, gain_);
    output_gain_db_ = s.output_gain_db;
    const float wl = left_.process(input.left, s.bands, n);
    const float wr = right_.process(input.right, s.bands, n);
    const core::StereoFrame dry = dry_.push(input);
    const core::CrossfadeMix m = dry_.advance_mix(s.bypass, s.delta);
    const float g = std::pow(10.0f, output_gain_db_ / 20.0f);
    float ol = (wl * g - m.delta * dry.left) * (1.0f - m.bypass) + dry.left * m.bypass;
    float orr = (wr * g - m.delta * dry.right) * (1.0f - m.bypass) + dry.right * m.bypass;
    if (!std::isnormal(ol)) ol = 0.0f;
    if (!std::isnormal(orr)) orr = 0.0f;
    return {ol, orr};
  }

  void reset() {
    left_.clear();
    right_.clear();
    dry_.reset();
    for (auto& d : det_) {
      d[0].clear_state();
      d[1].clear_state();
    }
    env_.fill(0.0f);
    gain_.fill(0.0f);
    counter_ = 0;
    output_gain_db_ = 0.0f;
  }

  const ReferenceBank& left() const { return left_; }
  const std::array<float, 12>& gains() const { return gain_; }
  const std::array<float, 12>& envelopes() const { return env_; }

 private:
  float rate_;
  core::DelayLine dry_;
  ReferenceBank left_, right_;
  std::array<std::array<EqSection, 2>, 12> det_{};
  std::array<float, 12> env_{};
  std::array<float, 12> gain_{};
  std::uint64_t counter_ = 0;
  float attack_ = 0.0f, release_ = 0.0f;
  float output_gain_db_ = 0.0f;
};

}  // namespace brimholt::eq::testing

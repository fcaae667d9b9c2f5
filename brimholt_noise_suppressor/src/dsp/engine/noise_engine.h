// The noise suppressor's signal engine. Per stereo sample it removes the mains-hum estimate
// (HumCanceller), collects the hum-free signal in rings of one frame (N samples, about 21 ms)
// and, every quarter frame, analyses one periodic-Hann frame per channel: it tracks each
// bin's noise floor from order statistics of a perceptual neighbourhood and from minima over
// half-second sub-windows, derives a Wiener-like gain with a -24 dB floor, smooths it with
// the Attack and Release times and resynthesises by overlap-add. The result, delayed by N
// against the input, is mixed with the dry input delayed as much by the Suppress amount;
// then the 5 ms bypass and delta crossfades apply. It also publishes the energy-weighted
// broadband gain of the last frame for the editor's gain-reduction trace.
//
// [audio thread] process_sample and reset: noexcept, no allocation, no locks; the frame work
// (two transforms per channel) falls on every N/4-th sample. Construction: [main thread,
// not processing] (the plug-in's constructor and initialize); it plans the transforms and
// allocates every buffer.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_noise_suppressor/src/dsp/engine/hum_canceller.h"
#include "framework/dsp/fft.h"

namespace brimholt::noise {

// What one sample is processed with, as the plug-in reads it from its parameters.
struct SuppressorSettings {
  float suppress = 0.0f;      // 0..1, smoothed; above 1 is full, not finite is dry
  float attack_ms = 1.0f;     // clamped to 0.1..50, not finite as 1
  float release_ms = 180.0f;  // clamped to 10..5000, not finite as 180
  bool bypass = false;
  bool delta = false;
};

// The rate the engine runs at: the host rate clamped to 1000..384000 Hz, 48000 when not finite.
float engine_rate(float sample_rate_hz) noexcept;
// The frame length N at a host rate: the power of two at or above 21 ms, within 256..8192.
std::uint32_t frame_length_at(float sample_rate_hz) noexcept;

// The second smallest and the median of five values, by a fixed comparison network.
struct OrderPair {
  float second;
  float median;
};
OrderPair second_and_median(float v0, float v1, float v2, float v3, float v4) noexcept;

class NoiseSuppressorEngine {
 public:
  static constexpr float kGainFloor = 0.0039810715f;  // -24 dB in power: the floor of a bin's gain squared

  explicit NoiseSuppressorEngine(float sample_rate_hz);

  // Rings, spectra, floors, minima and hum state back to their start (masks 1), the
  // crossfades unprimed. The mask times, their coefficients and the wet weight stay.
  void reset() noexcept;

  // One stereo sample; returns the delivered pair.
  core::StereoFrame process_sample(core::StereoFrame input, const SuppressorSettings& settings) noexcept;

  // ---- read by the plug-in after each sample
  std::uint32_t frame_length() const noexcept { return n_; }  // the latency
  core::StereoFrame aligned_dry() const noexcept { return aligned_dry_; }
  float wet() const noexcept { return wet_; }
  float energy_gain() const noexcept { return energy_gain_; }
  // 1 - wet + wet x energy gain: what the editor's trace shows.
  float broadband_gain() const noexcept { return 1.0f - wet_ + wet_ * energy_gain_; }

  // ---- for tests and benchmarks
  float rate() const noexcept { return rate_; }
  std::uint32_t bins() const noexcept { return n_ / 2 + 1; }
  float frame_rate() const noexcept { return frame_rate_; }
  std::uint64_t subwindow_length() const noexcept { return subwindow_len_; }
  std::uint32_t neighbourhood_width(std::size_t bin) const noexcept { return neighbourhood_[bin]; }
  float noise_floor(std::size_t channel, std::size_t bin) const noexcept { return channels_[channel].noise_floor[bin]; }
  float local_floor(std::size_t channel, std::size_t bin) const noexcept;  // K of the current smoothed power
  float mask(std::size_t channel, std::size_t bin) const noexcept { return channels_[channel].mask[bin]; }
  bool tracking(std::size_t channel) const noexcept { return channels_[channel].tracking; }
  float attack_coefficient() const noexcept { return attack_coef_; }
  float release_coefficient() const noexcept { return release_coef_; }
  const HumCanceller& hum() const noexcept { return hum_; }
  core::CrossfadeMix crossfade() const noexcept { return crossfade_.mix(); }
  // Keeps every mask at 1 (the floors still track), so the output is the hum-free input
  // resynthesised: what the overlap-add alone does.
  void hold_unity_mask(bool hold) noexcept { hold_unity_mask_ = hold; }

 private:
  struct ChannelState {
    std::vector<float> input_ring;     // clamped input
    std::vector<float> residual_ring;  // input minus the hum estimate
    std::vector<float> output_ring;    // overlap-add accumulator
    std::vector<float> smoothed_power;
    std::vector<float> noise_floor;
    std::vector<float> mask;
    std::vector<float> window_min;    // the local floor's minimum in this sub-window
    std::vector<float> previous_min;  // ... and in the previous one
    bool tracking = false;
  };

  void analyse_frame(const SuppressorSettings& settings) noexcept;
  void update_mask_times(float attack_ms, float release_ms) noexcept;
  // One channel's analysis, masking and overlap-add; adds to the broadband sums.
  void analyse_channel(std::size_t c, bool rollover, double& sum_out, double& sum_in) noexcept;
  void update_bin(std::size_t c, std::size_t k, float power) noexcept;

  float rate_;
  std::uint32_t n_;
  std::uint32_t hop_;
  float frame_rate_;
  float a_p_, a_f_, a_s_, a_r_;
  std::uint64_t subwindow_len_;

  std::array<ChannelState, 2> channels_;
  std::vector<float> window_;
  std::vector<std::uint32_t> neighbourhood_;
  std::vector<float> frame_;                   // one windowed frame, and the resynthesised one
  std::vector<std::complex<float>> spectrum_;  // its N/2 + 1 bins
  std::vector<float> power_;                   // this frame's bin powers
  dsp::RealFft fft_;
  core::DelayLine crossfade_;
  HumCanceller hum_;

  std::uint64_t position_ = 0;  // ring index of the oldest sample (the next to be overwritten)
  std::uint64_t hop_count_ = 0;
  std::uint64_t filled_ = 0;  // saturates at N
  std::uint64_t subwindow_count_ = 0;
  core::StereoFrame aligned_dry_{};
  float attack_ms_ = 1.0f;
  float release_ms_ = 180.0f;
  float attack_coef_;
  float release_coef_;
  float energy_gain_ = 1.0f;
  float wet_ = 0.0f;
  bool hold_unity_mask_ = false;
};

}  // namespace brimholt::noise

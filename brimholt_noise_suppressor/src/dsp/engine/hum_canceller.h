// The mains-hum canceller in front of the noise suppressor's spectral stage: eleven reference
// oscillators at the first six harmonics of both 50 Hz and 60 Hz mains, each with an
// in-phase and a quadrature weight per channel adapted by least mean squares. Every
// component adapts at once (there is no mains choice); adaptation runs only on quiet
// material once the engine's rings are full, stops for the rest of a frame after one loud
// sample, and no component grows beyond amplitude 0.03. The residual (input minus the hum
// estimate) is what the spectral stage analyses.
//
// [audio thread] step, advance, set_quietness and reset: noexcept, no allocation, no locks.
// Construction: [main thread, not processing] (with its engine).
#pragma once

#include <array>
#include <cstddef>

namespace brimholt::noise {

class HumCanceller {
 public:
  static constexpr std::size_t kComponents = 11;
  static constexpr std::size_t kChannels = 2;
  // In bank order.
  static constexpr std::array<double, kComponents> kFrequencies = {50.0,  60.0,  100.0, 120.0, 150.0, 180.0,
                                                                   200.0, 240.0, 250.0, 300.0, 360.0};
  static constexpr float kInputGate = 0.06f;           // a louder sample stops adaptation until the next frame
  static constexpr float kAmplitudeCap = 0.03f;        // the largest amplitude of one component
  static constexpr double kQuietMeanSquare = 2.25e-4;  // frame mean square of full adaptation
  static constexpr double kLoudMeanSquare = 9e-4;      // ... and of none

  // The bank for the engine's (already clamped) rate.
  explicit HumCanceller(float engine_rate_hz);

  // Weights 0, adaptation factors 1, every phasor back to (1, 0).
  void reset() noexcept;

  // One sample x (finite, clamped) of `channel`: returns x minus the hum estimate and adapts
  // the weights when allowed. `window_full`: the engine has written a whole frame since it
  // started.
  float step(std::size_t channel, float x, bool window_full) noexcept;
  // Once per stereo sample, after both channels' steps.
  void advance() noexcept;
  // Once per frame and channel, from the windowed mean square of the frame's input.
  void set_quietness(std::size_t channel, double mean_square) noexcept;

  // ---- for tests
  float step_size() const noexcept { return mu_; }
  float adaptation(std::size_t channel) const noexcept { return channels_[channel].phi; }
  float in_phase(std::size_t channel, std::size_t k) const noexcept { return channels_[channel].a[k]; }
  float quadrature(std::size_t channel, std::size_t k) const noexcept { return channels_[channel].b[k]; }

 private:
  struct Channel {
    std::array<float, kComponents> a{};
    std::array<float, kComponents> b{};
    float phi = 1.0f;
  };

  // The phasors in double precision (never renormalised) and their single-precision copies
  // that the estimate and the adaptation use.
  std::array<double, kComponents> re_{};
  std::array<double, kComponents> im_{};
  std::array<float, kComponents> re_f_{};
  std::array<float, kComponents> im_f_{};
  std::array<double, kComponents> cos_{};
  std::array<double, kComponents> sin_{};
  std::array<Channel, kChannels> channels_{};
  float mu_ = 0.0f;
};

}  // namespace brimholt::noise

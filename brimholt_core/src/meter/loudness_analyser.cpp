// Loudness and true-peak measurement. The per-frame work is one templated kernel (unrolled
// for one and two channels, the counts every product uses) that runs both K-weighting
// sections in double precision, accumulates the block energy and runs the four
// oversampling phases of the true-peak interpolator in single precision.
#include "brimholt_core/src/meter/loudness_analyser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace brimholt::core {

namespace {

// Interpolation filter of the true-peak measurement: the 48-tap, 4-phase FIR of BS.1770-4
// Annex 2, stored by tap (rows) and phase (columns). Phases 2 and 3 are phases 1 and 0
// reversed, so the set of phases does not depend on the order in which taps meet the window.
alignas(16) constexpr float kInterpolator[12][4] = {
    {0.0017089843750f, -0.0291748046875f, -0.0189208984375f, -0.0083007812500f},
    {0.0109863281250f, 0.0292968750000f, 0.0330810546875f, 0.0148925781250f},
    {-0.0196533203125f, -0.0517578125000f, -0.0582275390625f, -0.0266113281250f},
    {0.0332031250000f, 0.0891113281250f, 0.1015625000000f, 0.0476074218750f},
    {-0.0594482421875f, -0.1665039062500f, -0.2003173828125f, -0.1022949218750f},
    {0.1373291015625f, 0.4650878906250f, 0.7797851562500f, 0.9721679687500f},
    {0.9721679687500f, 0.7797851562500f, 0.4650878906250f, 0.1373291015625f},
    {-0.1022949218750f, -0.2003173828125f, -0.1665039062500f, -0.0594482421875f},
    {0.0476074218750f, 0.1015625000000f, 0.0891113281250f, 0.0332031250000f},
    {-0.0266113281250f, -0.0582275390625f, -0.0517578125000f, -0.0196533203125f},
    {0.0148925781250f, 0.0330810546875f, 0.0292968750000f, 0.0109863281250f},
    {-0.0083007812500f, -0.0189208984375f, -0.0291748046875f, 0.0017089843750f},
};

// Input samples that are not finite count as 0. So do magnitudes below 1e-20 (-400 dBFS):
// they cannot change any published value, and keeping them out stops subnormal products in
// the interpolator.
inline float clean_sample(float x) noexcept {
  const float a = std::fabs(x);
  return (a >= 1e-20f && a <= std::numeric_limits<float>::max()) ? x : 0.0f;
}

// Filter states decaying in silence are flushed before they become subnormal.
inline double flush_tiny(double v) noexcept { return std::fabs(v) < 1e-200 ? 0.0 : v; }

}  // namespace

MeterResult<LoudnessAnalyser> LoudnessAnalyser::create(std::uint32_t channels, std::uint32_t sample_rate_hz) {
  if (channels < kMinChannels || channels > kMaxChannels || sample_rate_hz < kMinSampleRate ||
      sample_rate_hz > kMaxSampleRate) {
    return MeterError::NoMem;
  }
  LoudnessAnalyser a;
  try {
    a.channels_.resize(channels);
    a.histogram_ = std::make_unique<GatingHistogram>();
  } catch (const std::bad_alloc&) {
    return MeterError::NoMem;
  }
  a.channel_count_ = channels;
  a.sample_rate_hz_ = sample_rate_hz;
  a.block_frames_ = std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(sample_rate_hz) + 5) / 10);
  a.k_ = design_k_weighting(static_cast<double>(sample_rate_hz));
  a.reset();
  return a;
}

void LoudnessAnalyser::reset() noexcept {
  std::fill(channels_.begin(), channels_.end(), Channel{});
  block_energy_.fill(0.0);
  block_ring_pos_ = 0;
  frames_in_block_ = 0;
  completed_blocks_ = 0;
  history_pos_ = 0;
  histogram_->clear();
}

template <std::size_t kChannels>
void LoudnessAnalyser::run(std::span<const std::span<const float>> input, std::size_t offset,
                           std::size_t frames) noexcept {
  const std::size_t channel_count = kChannels == 0 ? channel_count_ : kChannels;
  const KWeighting k = k_;
  std::uint32_t pos = history_pos_;
  Channel* const state = channels_.data();
  for (std::size_t i = offset; i < offset + frames; ++i) {
    for (std::size_t c = 0; c < channel_count; ++c) {
      Channel& ch = state[c];
      const float x = clean_sample(input[c][i]);

      // True peak: the newest kTaps samples through every phase of the interpolator.
      ch.history[pos] = x;
      ch.history[pos + kTaps] = x;
      const float* window = ch.history + pos + 1;
      float acc[kPhases] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (std::size_t t = 0; t < kTaps; ++t) {
        for (std::size_t p = 0; p < kPhases; ++p) acc[p] += kInterpolator[t][p] * window[t];
      }
      for (std::size_t p = 0; p < kPhases; ++p) ch.peak[p] = std::max(ch.peak[p], std::fabs(acc[p]));
      ch.sample_peak = std::max(ch.sample_peak, std::fabs(x));

      // K-weighting: shelf, then high-pass with numerator (1, -2, 1).
      const double xd = x;
      const double shelf = k.shelf_b0 * xd + ch.shelf_z1;
      ch.shelf_z1 = flush_tiny(k.shelf_b1 * xd - k.shelf_a1 * shelf + ch.shelf_z2);
      ch.shelf_z2 = flush_tiny(k.shelf_b2 * xd - k.shelf_a2 * shelf);
      const double y = shelf + ch.highpass_z1;
      ch.highpass_z1 = flush_tiny(-2.0 * shelf - k.highpass_a1 * y + ch.highpass_z2);
      ch.highpass_z2 = flush_tiny(shelf - k.highpass_a2 * y);
      ch.energy += y * y;
    }
    pos = pos + 1 == kTaps ? 0 : pos + 1;
  }
  history_pos_ = pos;
}

void LoudnessAnalyser::add_frames(std::span<const std::span<const float>> input, std::size_t frames) noexcept {
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, block_frames_ - frames_in_block_));
    switch (channel_count_) {
      case 1: run<1>(input, done, count); break;
      case 2: run<2>(input, done, count); break;
      default: run<0>(input, done, count); break;
    }
    done += count;
    frames_in_block_ += count;
    if (frames_in_block_ == block_frames_) finish_block();
  }
}

void LoudnessAnalyser::finish_block() noexcept {
  double energy = 0.0;
  for (Channel& ch : channels_) {
    energy += ch.energy;
    ch.energy = 0.0;
  }
  block_energy_[block_ring_pos_] = energy / static_cast<double>(block_frames_);
  block_ring_pos_ = block_ring_pos_ + 1 == kShortTermBlocks ? 0 : block_ring_pos_ + 1;
  frames_in_block_ = 0;
  if (completed_blocks_ != std::numeric_limits<std::uint64_t>::max()) ++completed_blocks_;
  // Every 100 ms a 400 ms gating block ends (75 % overlap).
  if (completed_blocks_ >= kMomentaryBlocks) histogram_->add(mean_of_last_blocks(kMomentaryBlocks));
}

double LoudnessAnalyser::mean_of_last_blocks(std::size_t count) const noexcept {
  double sum = 0.0;
  std::size_t slot = block_ring_pos_;
  for (std::size_t i = 0; i < count; ++i) {
    slot = slot == 0 ? kShortTermBlocks - 1 : slot - 1;
    sum += block_energy_[slot];
  }
  return sum / static_cast<double>(count);
}

std::optional<double> LoudnessAnalyser::momentary_lufs() const noexcept {
  if (completed_blocks_ < kMomentaryBlocks) return std::nullopt;
  return energy_to_lufs(mean_of_last_blocks(kMomentaryBlocks));
}

std::optional<double> LoudnessAnalyser::short_term_lufs() const noexcept {
  if (completed_blocks_ < kShortTermBlocks) return std::nullopt;
  return energy_to_lufs(mean_of_last_blocks(kShortTermBlocks));
}

std::optional<double> LoudnessAnalyser::integrated_lufs() const noexcept {
  if (completed_blocks_ < kMomentaryBlocks) return std::nullopt;
  return histogram_->integrated_lufs();
}

std::optional<double> LoudnessAnalyser::sample_peak(std::uint32_t channel) const noexcept {
  if (channel >= channel_count_) return std::nullopt;
  return static_cast<double>(channels_[channel].sample_peak);
}

std::optional<double> LoudnessAnalyser::true_peak(std::uint32_t channel) const noexcept {
  if (channel >= channel_count_) return std::nullopt;
  const Channel& ch = channels_[channel];
  float peak = ch.sample_peak;
  for (float p : ch.peak) peak = std::max(peak, p);
  // Only samples near the float limit can overflow the interpolator; report the limit.
  if (std::isinf(peak)) peak = std::numeric_limits<float>::max();
  return static_cast<double>(peak);
}

}  // namespace brimholt::core

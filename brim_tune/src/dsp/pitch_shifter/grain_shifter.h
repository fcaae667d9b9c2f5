// Duration-preserving pitch shift of one channel by a ratio within 0.25..4: a circular
// delay line read by two heads half a cycle apart whose delays sweep through a span of 2f
// samples, each faded in and out with a raised cosine (the two weights sum to 1). When a
// head wraps around the span its new delay is moved by up to the search radius so that its
// waveform lines up with the other head's (a waveform-similarity splice). At ratio 1 the
// phase settles at 0.5, where head A reads exactly f samples back with weight 1: the output
// is then the input delayed by f samples, bit for bit. A ratio above 1 makes the delays
// shrink (the heads run faster than the input), below 1 grow.
//
// Construction: [main thread, not processing]; it allocates the buffer of 2 (f + x) + 16
// samples. [audio thread] process, find_splice and reset: noexcept, no allocation, no locks.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimholt::tune {

// The construction values at a sample rate (taken as at least 8000 Hz).
struct GrainShifterSizes {
  std::size_t half_span;  // f = max(round(0.025 r), 32): the latency, 1200 at 48 kHz
  std::size_t radius;     // x = max(round(0.005 r), 1): splice search radius, 240 at 48 kHz
  std::size_t stride;     // k = max(round(r / 48000), 1): splice search stride, 1 at 48 kHz
};

class GrainShifter {
 public:
  static constexpr float kMinRatio = 0.25f;
  static constexpr float kMaxRatio = 4.0f;

  static GrainShifterSizes sizes_at(float sample_rate_hz) noexcept;

  // half_span f (at least 1), search radius x, search stride k (at least 1).
  GrainShifter(std::size_t half_span, std::size_t radius, std::size_t stride);
  explicit GrainShifter(const GrainShifterSizes& sizes) : GrainShifter(sizes.half_span, sizes.radius, sizes.stride) {}

  // One sample in (non-finite stored as 0), one out; ratio clamped to 0.25..4 (NaN as 1).
  float process(float sample, float ratio) noexcept;

  // Both channels of a stereo pair, one ratio: the same samples out as two process calls.
  // The raised-cosine weights are computed once when the two phases agree (they do whenever
  // the pair has seen the same ratios since a common reset).
  static void process_pair(GrainShifter& left, GrainShifter& right, float& left_sample, float& right_sample,
                           float ratio) noexcept {
    if (left.at_rest_ && right.at_rest_ && left.shortcut_ && right.shortcut_ && is_unit(ratio) &&
        left.pos_ == right.pos_ && left.half_span_ == right.half_span_ && left.size_ == right.size_) {
      // The settled pair in lockstep: one position for both, and while both buffers are tame
      // the cubic at fraction 0 is its middle tap (plus 0, as the full path adds head B's +0).
      const std::uint64_t n = left.size_;
      const std::uint64_t pos = left.pos_;
      const std::uint64_t f = left.half_span_;
      left.store(left_sample);
      right.store(right_sample);
      if (left.quiet() && right.quiet()) [[likely]] {
        const std::uint64_t i = pos >= f ? pos - f : pos + n - f;
        left_sample = left.buffer_[i] + 0.0f;
        right_sample = right.buffer_[i] + 0.0f;
      } else {
        left_sample = left.settled_read();
        right_sample = right.settled_read();
      }
      const std::uint64_t next = pos + 1 == n ? 0 : pos + 1;
      left.pos_ = next;
      right.pos_ = next;
      return;
    }
    process_pair_general(left, right, left_sample, right_sample, ratio);
  }

  // The splice offset for a head wrapping to delay `center`, matched against the other
  // head's waveform at delay `limit`. Uses the write position as process leaves it.
  float find_splice(float center, float limit) noexcept;

  // Buffer zeroed, position 0, both offsets 0, phase 0.5.
  void reset() noexcept;

  std::size_t latency() const noexcept { return half_span_; }  // f
  std::size_t buffer_size() const noexcept { return buffer_.size(); }
  float phase() const noexcept { return phase_; }  // head A's, in [0, 1)
  float offset_a() const noexcept { return offset_a_; }
  float offset_b() const noexcept { return offset_b_; }
  // True while the shifter is settled at ratio 1 (phase 0.5, both offsets 0), where a sample
  // costs only the delay.
  bool settled() const noexcept { return at_rest_; }

  // For tests: off runs every sample through the full two-head path, which the settled
  // shortcut must match bit for bit. On by default.
  void use_settled_shortcut(bool on) noexcept { shortcut_ = on; }

 private:
  // Head A's phase, head B's, and their raised-cosine weights.
  struct Heads {
    float phase_a;
    float phase_b;
    float weight_a;
    float weight_b;
  };
  static Heads heads_at(float phase_a) noexcept;
  // The ratio as the phase update reads it: NaN as 1, clamped to 0.25..4.
  static float usable_ratio(float ratio) noexcept;
  static bool is_unit(float usable) noexcept { return std::fabs(usable - 1.0f) <= 0.000001f; }

  // process_pair for every case but the settled pair in lockstep.
  static void process_pair_general(GrainShifter& left, GrainShifter& right, float& left_sample, float& right_sample,
                                   float ratio) noexcept;
  // One sample through both heads with weights already computed for the current phase.
  float step(float sample, float usable, const Heads& heads) noexcept;
  // One sample while settled at ratio 1: head A alone, f samples back, at fraction 0.
  float settled_step(float sample) noexcept;
  // The settled output for the sample just stored (the write position not yet advanced).
  float settled_read() const noexcept;
  // Stores one input sample (non-finite as 0) at the write position and counts the run of
  // tame samples it extends.
  void store(float sample) noexcept {
    if (std::fabs(sample) <= kTame) [[likely]] {
      buffer_[pos_] = sample;
      ++quiet_;
      return;
    }
    const float x = std::isfinite(sample) ? sample : 0.0f;
    buffer_[pos_] = x;
    quiet_ = std::fabs(x) > kTame ? 0 : quiet_ + 1;
  }
  // Every sample in the buffer is tame: the cubic's terms stay finite, so at fraction 0 it
  // returns its middle tap exactly.
  bool quiet() const noexcept { return quiet_ >= size_; }
  bool takes_shortcut(float usable) const noexcept { return shortcut_ && is_unit(usable) && at_rest_; }
  // Phase 0.5 and both offsets 0 (with settled_exact_), kept after every change of them.
  void update_rest() noexcept { at_rest_ = settled_exact_ && phase_ == 0.5f && offset_a_ == 0.0f && offset_b_ == 0.0f; }

  std::vector<float> buffer_;  // circular input history
  std::uint64_t size_ = 0;     // its length N
  std::uint64_t span_;         // W = 2f, the sweep span of the head delays
  std::uint64_t half_span_;    // f
  std::uint64_t pos_ = 0;      // write position
  float offset_a_ = 0.0f;      // splice offsets of the two heads, in samples
  float offset_b_ = 0.0f;
  std::uint64_t radius_;  // x
  std::int64_t stride_;   // k, signed like the lags it steps
  float phase_ = 0.5f;    // head A; head B is half a cycle ahead
  // Magnitude up to which no term of the cubic can overflow (its largest is a few times the
  // largest tap).
  static constexpr float kTame = 1.0e30f;
  std::uint64_t quiet_ = 0;  // samples written since the last one above kTame
  // The weights at phase 0.5 are exactly 1 and 0 (so the settled output is head A's cubic
  // at fraction 0, plus 0), as computed by the full path on this platform.
  bool settled_exact_ = false;
  bool shortcut_ = true;
  bool at_rest_ = false;  // settled: see settled()
};

}  // namespace brimholt::tune

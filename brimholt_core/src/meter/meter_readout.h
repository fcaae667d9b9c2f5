// The published meter values shared between a product's audio side and its editor.
// [any thread] Every field is an independent atomic 32-bit word: the audio thread stores,
// the editor loads (relaxed; a reader may see fields of two successive publications).
// The editor requests a meter reset by storing true in reset_requested; the next
// OutputMeter::process call takes it.
#pragma once

#include <atomic>
#include <limits>

namespace brimholt::core {

struct MeterReadout {
  static constexpr float kNoLoudness = std::numeric_limits<float>::quiet_NaN();
  static constexpr float kNoPeak = -std::numeric_limits<float>::infinity();

  // Loudness in LUFS: NaN until enough audio was measured, -inf at or below -120 LUFS.
  std::atomic<float> momentary{kNoLoudness};   // 400 ms window
  std::atomic<float> short_term{kNoLoudness};  // 3 s window
  std::atomic<float> integrated{kNoLoudness};  // gated programme loudness since the last reset
  std::atomic<float> elapsed_seconds{0.0f};    // audio measured since the last reset, s
  // True peaks in dBTP since the last reset: -inf while at or below 1e-12 linear.
  std::atomic<float> true_peak_left{kNoPeak};   // channel 0
  std::atomic<float> true_peak_right{kNoPeak};  // channel 1; a copy of the left for one channel
  std::atomic<float> true_peak_max{kNoPeak};    // larger of the two
  std::atomic<bool> reset_requested{false};     // set by the editor, taken by process

  // Asks the audio side for a full meter reset; the next OutputMeter::process takes the
  // request. Asking again before then changes nothing. [any thread]
  void request_reset() noexcept { reset_requested.store(true, std::memory_order_release); }

  // Stores the values of a freshly reset meter; reset_requested is left as it is.
  void store_reset_values() noexcept {
    constexpr auto r = std::memory_order_relaxed;
    momentary.store(kNoLoudness, r);
    short_term.store(kNoLoudness, r);
    integrated.store(kNoLoudness, r);
    elapsed_seconds.store(0.0f, r);
    true_peak_left.store(kNoPeak, r);
    true_peak_right.store(kNoPeak, r);
    true_peak_max.store(kNoPeak, r);
  }
};

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace brimholt::core

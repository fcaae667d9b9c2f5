/*
 * Gathers the current parameter values into one settings object, which the audio thread passes to
 * the capture engine in each block and the editor's workspace completes for the kind it shows.
 */
#include "brimholt_scope/src/lib/scope_params.h"

#include <cstdint>

namespace brimholt::scope {

analysis::AnalysisSettings ScopeParams::analysis_settings() const {
  analysis::AnalysisSettings s;
  s.bin_count = 128;
  s.max_lag = static_cast<std::uint64_t>(max_lag.value());
  s.cursor_a = cursor_a.value() * 0.01f;
  s.cursor_b = cursor_b.value() * 0.01f;
  s.window_ms = window_ms.value();
  s.zoom = zoom.value();
  s.mode = 0;
  s.option = 0;
  s.reference_hz = 440.0f;
  s.threshold = 0.0f;
  s.attack_ms = attack_ms.value();
  s.release_ms = release_ms.value();
  s.low_split_hz = low_split.value();
  s.high_split_hz = high_split.value();
  s.smoothing_ms = smoothing.value();
  s.cooldown_ms = cooldown_ms.value();
  s.range_db = range_db.value();
  s.intensity_db = intensity.value();
  s.time_seconds = time_seconds.value();
  // The clip and flux thresholds have fields of their own whatever is on display;
  // envelope_threshold is not copied here and arrives only as the threshold of kind 12.
  s.clip_threshold_db = clip_threshold.value();
  s.flux_threshold = flux_threshold.value();
  s.envelope_mode = static_cast<std::uint32_t>(envelope_mode.value());
  s.freeze = freeze.value();
  s.peak_hold = peak_hold.value();
  return s;
}

}  // namespace brimholt::scope

// The settings record the products fill every block for the analysis engine (and the editors
// for their measurement view). The engine reads window_ms, mode, threshold, attack_ms,
// release_ms, smoothing_ms, cooldown_ms, clip_threshold_db, flux_threshold, envelope_mode,
// freeze and peak_hold; the other fields are the view's. Defaults are the engine's start values.
// [any thread] Plain value.
#pragma once

#include <cstdint>

namespace brimholt::analysis {

struct AnalysisSettings {
  std::uint64_t bin_count = 128;
  std::uint64_t max_lag = 2048;
  float cursor_a = 0.25f;
  float cursor_b = 0.75f;
  float window_ms = 100.0f;  // statistics window
  float zoom = 1.0f;
  std::uint32_t mode = 0;  // follower mode of kind 12: 1 mean square, else absolute value
  std::uint32_t option = 0;
  float reference_hz = 440.0f;
  float threshold = 0.0f;     // clip level in dBFS for kinds other than 13; onset threshold of kind 9
  float attack_ms = 10.0f;    // follower attack
  float release_ms = 100.0f;  // follower release
  float low_split_hz = 250.0f;
  float high_split_hz = 4000.0f;
  float smoothing_ms = 200.0f;  // spectrum smoothing; 0 publishes the raw power
  float cooldown_ms = 100.0f;   // shortest time between two onsets
  float range_db = 90.0f;
  float intensity_db = 0.0f;
  float time_seconds = 5.0f;
  float clip_threshold_db = 0.0f;   // clip level of kind 13, dBFS
  float flux_threshold = 0.3f;      // onset threshold of kind 13, [0, 1]
  std::uint32_t envelope_mode = 0;  // follower mode of kind 13
  bool freeze = false;              // stops publication; measuring goes on
  bool peak_hold = false;           // publish the held spectrum peaks (kinds 1 and 13)
};

}  // namespace brimholt::analysis

// The detailed compressor's static law: the gain change in dB for a detector level in dB,
// shared by the engine and the editor's transfer curve. A downward compressor with a
// quadratic soft knee of width K centred on the threshold, or a downward expander that
// lowers the output R dB per dB of input below the threshold, with the same knee. Both are
// continuous at the knee edges.
// [any thread] Pure function; real-time safe.
#pragma once

namespace brimholt::lm7 {

// `ratio` is already at least 1; a knee of 0 or less is a hard knee.
inline float static_gain_db(float level_db, float threshold_db, float ratio, float knee_db, bool expand) noexcept {
  const float h = knee_db / 2.0f;
  const float over = level_db - threshold_db;
  if (expand) {
    const float slope = ratio - 1.0f;
    if (knee_db <= 0.0f) return over < 0.0f ? over * slope : 0.0f;
    if (over >= h) return 0.0f;
    if (over <= -h) return over * slope;
    const float under = h - over;
    return -slope * under * under / (2.0f * knee_db);
  }
  const float slope = 1.0f - 1.0f / ratio;
  if (knee_db <= 0.0f) return over > 0.0f ? -over * slope : 0.0f;
  if (level_db <= threshold_db - h) return 0.0f;
  if (level_db >= threshold_db + h) return -over * slope;
  const float into = over + h;
  return -into * into * slope / (2.0f * knee_db);
}

}  // namespace brimholt::lm7

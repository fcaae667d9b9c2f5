// The response plot's coordinate mappings: a logarithmic frequency axis from 10 Hz at the left
// edge to the top frequency F at the right edge, a response axis of +-30 dB that reaches 0.42
// of the height from the centre, and a spectrum axis from -120 dBFS at the bottom to +12 dBFS
// at the top. The plot, its context menu and the box selection all map through this one type.
// [any thread] Plain value; pure functions in single precision.
#pragma once

#include "framework/gui/geometry.h"

namespace brimholt::eq {

inline constexpr float kPlotMinFrequencyHz = 10.0f;
inline constexpr float kPlotResponseRangeDb = 30.0f;  // the response axis spans +-30 dB
inline constexpr float kPlotResponseReach = 0.42f;    // +-30 dB lie 0.42 of the height from the centre
inline constexpr float kSpectrumTopDbfs = 12.0f;
inline constexpr float kSpectrumBottomDbfs = -120.0f;

struct PlotGeometry {
  gui::Rect rect;                     // the plot rectangle R
  float top_frequency_hz = 22000.0f;  // F, at least 499 Hz

  float width() const { return rect.width(); }
  float height() const { return rect.height(); }
  float mid_y() const { return (rect.top() + rect.bottom()) * 0.5f; }

  // x(f) = left + w ln(min(F, max(10, f)) / 10) / ln(F / 10): frequencies outside 10..F are
  // drawn at the edges (a NaN frequency at the left edge).
  float x_of_frequency(float frequency_hz) const;
  // f(x) = 10 (F / 10)^t with t = (x - left) / w clamped to 0..1.
  float frequency_of_x(float x) const;
  // y(g) = mid - 0.42 h clamp(g, -30, 30) / 30.
  float y_of_response_db(float gain_db) const;
  // g(y) = clamp((mid - y) / (0.42 h) 30, -30, 30).
  float response_db_of_y(float y) const;
  // ys(d) = bottom - h clamp((d + 120) / 132, 0, 1); NaN reads as the bottom.
  float y_of_spectrum_dbfs(float dbfs) const;
};

}  // namespace brimholt::eq

// Kind 2, the stereo field: a goniometer of the main signal, as a signed mid/side field
// (mono vertical, anti-phase horizontal) or as an L/R Lissajous figure, then the history of
// correlation and balance and their newest values. [gui thread]
#pragma once

#include <span>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

// The trace: every step-th frame (step = max(1, n / 5000)), mode 1 at (L, -R), any other
// mode at ((R - L), -(L + R)) / sqrt 2, scaled by zoom x radius about `centre`.
void field_points(std::span<const WindowFrame> frames, float zoom, std::uint32_t mode, gui::Vec2 centre, float radius,
                  std::vector<gui::Vec2>& points);

void stereo_field_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared,
                          const AnalysisSettings& settings, float sample_rate);

}  // namespace brimholt::analysis

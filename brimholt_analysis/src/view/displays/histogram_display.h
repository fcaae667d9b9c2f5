// Kind 10, the amplitude histogram: the signed sample values of one channel over the
// analysis window in 2 .. 512 equal bins from -1 to +1 full scale (values beyond fall into
// the edge bins), with +-RMS and +-sample-peak markers, the overload count and the exact
// interval of the hovered bin. [gui thread]
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

inline constexpr std::size_t kMaxHistogramBins = 512;

struct AmplitudeHistogram {
  std::size_t bins = 2;
  std::array<std::uint64_t, kMaxHistogramBins> counts{};
  std::uint64_t samples = 0;
  std::uint64_t overloads = 0;  // |x| > 1
  float peak = 0.0f;            // NaN samples leave it unchanged
  float rms = 0.0f;             // NaN once a NaN sample was counted
  std::uint64_t largest = 0;
};

// bin_count below 3 gives 2 bins, above 512 gives 512.
std::size_t histogram_bins(std::uint64_t bin_count);

// The distribution of the left (or right) samples of `frames`.
void count_amplitudes(std::span<const WindowFrame> frames, bool right, std::size_t bins, AmplitudeHistogram& out);

// The hover text of bin j: "< -0.9922 FS: ..." for the first, "≥ ..." for the last,
// "[lo, hi) FS: ..." between.
std::string histogram_bin_text(const AmplitudeHistogram& h, std::size_t bin);

// The count axis from its top (k = 0) to its bottom (k = 4).
std::array<std::string, 5> histogram_axis_labels(const AmplitudeHistogram& h, bool logarithmic);

void histogram_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sample_rate);

}  // namespace brimholt::analysis

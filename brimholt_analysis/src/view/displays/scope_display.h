// Kind 0, the oscilloscope: main L/R and reference L/R of the capture window in four lanes
// or overlaid, started free, at the newest rising zero crossing of main L that leaves a
// whole window, or at the host's latest beat that does; two time cursors placed by clicks
// (A, B, A, ...) and reported to the hosting editor in `cursor_request`. [gui thread]
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

enum class ScopeTrigger : std::uint32_t { Free = 0, RisingZero = 1, HostBeat = 2 };

// Where the shown frames come from, or why nothing is shown.
struct ScopeSpan {
  enum class Wait { None, NeedsTransport, BeatOutsideHistory, NoAlignedWindow };
  Wait wait = Wait::None;
  std::size_t start = 0;  // first shown frame of the window
  std::size_t count = 0;  // frames shown (the window frames, or fewer when less is captured)
  std::size_t span = 1;   // frames the display spans: the window frames as far as captured, at least 1
};

// Samples per beat (at least 1) and samples since the last beat at the host's tempo and
// beat phase.
struct BeatOffsets {
  std::uint64_t per_beat;
  std::uint64_t since_beat;
};
BeatOffsets beat_offsets(float tempo_bpm, float phase, float sample_rate);

// The frames to show of `window` for a display of `window_frames` frames.
ScopeSpan scope_span(std::span<const WindowFrame> window, std::uint64_t window_frames, std::uint32_t trigger,
                     bool transport_valid, float sample_rate);

void scope_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                   float sample_rate);

}  // namespace brimholt::analysis

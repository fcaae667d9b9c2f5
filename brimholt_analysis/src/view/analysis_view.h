// The GUI-thread half of the analysis library: an editor's private copies of what the audio
// thread publishes in AnalysisShared (the capture window, a double-buffered spectrum), the
// working memory of the two GUI-side analyses (the tuner's pitch, the reference lag), the
// bookkeeping of when to copy and recompute, and the two edits a frame leaves for the hosting
// editor (a cursor placement, a threshold drag). `ui` draws one measurement display per
// frame: the one `kind` selects, then the common footer. It never writes the shared record
// and never waits for it. [gui thread]
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_kind.h"
#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "brimholt_analysis/src/view/displays/display_buffers.h"
#include "brimholt_analysis/src/view/lag_estimator.h"
#include "brimholt_analysis/src/view/pitch_estimator.h"
#include "brimholt_core/src/extras/line_drag.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

struct CursorRequest {
  bool requested = false;
  std::uint64_t cursor = 0;  // 0 cursor A, 1 cursor B
  float position = 0.0f;     // 0..1 of the plot width
};

struct LagResult {
  std::uint32_t valid = 0;  // bit 0
  std::int32_t lag = 0;
  float peak = 0.0f;
  float reliability = 0.0f;
};

// What `ui` shows and why, for callers and tests.
enum class FrameState { Drawn, Capturing, Waiting };

class AnalysisView {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;
  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

  // Buffers by kind, all allocated here: the window as long as the kind's history ring,
  // channel copies for kinds 7, 8 and 13, the spectrum pair for the spectrum kinds, the lag
  // workspace for 8 and 13, the pitch estimator for 7. Kinds above 13 get nothing.
  explicit AnalysisView(
      AnalysisKind kind, Clock clock = [] { return std::chrono::steady_clock::now(); });

  // One frame: the copies brought up to date, the display of `kind`, the footer.
  FrameState ui(gui::Ui& ui, const AnalysisShared& shared, const AnalysisSettings& settings);

  // Shows another kind from the next frame on (the analyser's workspaces): the window is
  // read afresh and the lag result dropped.
  void switch_kind(AnalysisKind kind);

  // The number of frames `ui` asks the capture for (window_ms, the reference's lag margin,
  // the scope's two windows or one beat more).
  static std::uint64_t requested_frames(AnalysisKind kind, const AnalysisSettings& settings, float sample_rate,
                                        float tempo);
  // The analysed window in frames: window_ms at the rate, fraction dropped, saturating.
  static std::uint64_t window_frames(const AnalysisSettings& settings, float sample_rate);

  // The GUI-side analyses (pitch, reference lag): due when at least `interval_ms` whole
  // milliseconds have passed since the last one and the window or a setting it depends on
  // changed; `mark_analysed` records what the one just run used.
  bool analysis_due(const AnalysisSettings& settings, float sample_rate, TimePoint now, std::int64_t interval_ms) const;
  void mark_analysed(const AnalysisSettings& settings, float sample_rate, TimePoint now);
  TimePoint now() const { return clock_(); }

  CursorRequest cursor_request;
  std::vector<WindowFrame> window;
  std::vector<float> channel_samples;
  std::vector<float> reference_samples;
  std::vector<float> display_spectrum;
  std::vector<float> spectrum_back;
  std::unique_ptr<LagWorkspace> lag_workspace;
  std::unique_ptr<PitchEstimator> pitch;
  LagResult lag_result;
  TimePoint last_refresh;
  std::uint64_t last_spectrum_sequence = 0;
  std::uint64_t last_written = kNone;
  std::uint64_t last_need = 0;
  std::uint64_t last_analysed = kNone;
  std::uint32_t analysed_option = 0;
  float analysed_window_ms = 0.0f;
  std::uint32_t analysed_max_lag = 0;
  float analysed_sample_rate = 0.0f;
  std::uint64_t selected_channel = 0;
  float cursors[2] = {0.25f, 0.75f};
  std::uint64_t active_cursor = 0;
  std::uint64_t last_epoch = 0;
  std::optional<PitchReading> pitch_result;
  core::LineEdit threshold_edit;
  AnalysisKind kind;
  // The displays' per-frame scratch (traces, the waterfall's mesh), sized once here.
  DisplayBuffers buffers;

 private:
  void discard_copies();
  void draw_display(gui::Ui& ui, const AnalysisShared& shared, const AnalysisSettings& settings, float sample_rate);
  void pitch_display(gui::Ui& ui, const AnalysisSettings& settings, float sample_rate);
  void footer(gui::Ui& ui, const AnalysisShared& shared, float sample_rate) const;

  Clock clock_;
};

// The plot height of each kind's display (kind 7: what is left above its labels, at least 240).
float display_height(AnalysisKind kind, float available_height);

// The source channel of the GUI-side analyses: option 1 left (0), 2 right (1), otherwise the
// louder of the two over the window, ties to the left.
std::uint64_t choose_source_channel(std::span<const WindowFrame> window, std::uint32_t option);

}  // namespace brimholt::analysis

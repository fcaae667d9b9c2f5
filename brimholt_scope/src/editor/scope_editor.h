// The stereo analyser's editor: the design system's product frame for "svx" with the header
// and its loudness readout, then a fixed dashboard of cards over the panel rectangle. The
// upper band holds the ANALYSIS and STEREO METERS column on the left and either the stereo
// view (field plot or reference head, the STEREO FIELD strip, the spatial knobs, phase and
// correlation, the audition route) or the large card of a workspace (one display of the
// analysis view); the lower band the four cards that lead into the workspaces; the bottom
// strip the MEASURE bar and the output footer. A floating window gathers the settings.
// The editor reads what the plug-in publishes without locks and changes parameters only
// through the setter; the one request it writes is the capture's reset. [gui thread]
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_scope/src/dsp/meters/loudness_tap.h"
#include "brimholt_scope/src/lib/scope_params.h"
#include "brimholt_scope/src/widgets/wireframe_head/wireframe_head.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::scope {

inline constexpr std::string_view kProductId = "svx";
// The dashboard's cards are fixed fractions of the window: below this height the MONITOR
// and SPATIAL CONTROLS cards no longer hold their rows.
inline constexpr plugin::EditorSize kMinimumEditorSize{1200, 860};
inline constexpr std::size_t kSummaryPoints = 160;
inline constexpr std::size_t kCacheFrames = 2048;
inline constexpr std::uint64_t kNoCount = std::numeric_limits<std::uint64_t>::max();

inline constexpr std::string_view kAnalysisTitle = "ANALYSIS";
inline constexpr std::string_view kMetersTitle = "STEREO METERS";
inline constexpr std::string_view kFieldTitle = "SIGNED STEREO FIELD";
inline constexpr std::string_view kSpatialTitle = "SPATIAL CONTROLS";
inline constexpr std::string_view kPhaseTitle = "PHASE & CORRELATION";
inline constexpr std::string_view kMonitorTitle = "MONITOR";
inline constexpr std::string_view kAnalyzeTitle = "ANALYZE";
inline constexpr std::string_view kProcessTitle = "PROCESS";
inline constexpr std::string_view kControlTitle = "CONTROL";
inline constexpr std::string_view kWorkspaceTitle = "WORKSPACE";
inline constexpr std::array<std::string_view, 6> kWorkspaceTitles{
    "", "LOUDNESS / CREST HISTORY", "SPECTRUM", "DYNAMICS", "OSCILLOSCOPE", "REFERENCE ALIGNMENT"};
inline constexpr std::string_view kSettingsTitle = "Processing & measurement settings";
inline constexpr std::string_view kResetMeasurementText = "Reset measurement";
inline constexpr std::string_view kResetMeasurementHover =
    "Resets both tap loudness integrations, clips/onsets, followers and capture/spectrum/history epochs; audio "
    "remains warm.";

inline constexpr std::array<std::string_view, 6> kMonitorNames{"Stereo", "Mono", "Left", "Right", "Mid", "Side"};
inline constexpr std::array<std::string_view, 3> kStrengthNames{"Subtle", "Natural", "Bold"};
inline constexpr std::array<std::string_view, 2> kTapNames{"Input", "Programme"};
inline constexpr std::array<std::string_view, 4> kSpectrumPanelNames{"Stereo spectrum", "Third-octave", "Tonal balance",
                                                                     "Waterfall"};
inline constexpr std::array<std::string_view, 4> kDynamicsPanelNames{"Envelope", "Clip events", "Spectral flux",
                                                                     "Crest"};
inline constexpr std::array<std::string_view, 6> kWorkspaceNames{"Stereo",   "Loudness", "Spectrum",
                                                                 "Dynamics", "Scope",    "Reference"};

// The editor's own state, made with the editor and kept while it lives.
struct ScopeEditorState {
  ScopeEditorState();

  analysis::AnalysisView view;
  WireframeHead head;
  std::vector<analysis::WindowFrame> window;          // room for 4096 frames
  std::vector<analysis::WindowFrame> window_scratch;  // where a read lands before it is accepted
  std::uint64_t window_written = kNoCount;
  std::uint64_t window_epoch = kNoCount;
  std::array<std::pair<float, float>, kSummaryPoints> spectrum{};
  std::array<std::pair<float, float>, kSummaryPoints> spectrum_spare{};
  std::uint64_t spectrum_sequence = kNoCount;
  float window_peak = 0.0f;
  bool settings_open = false;
};

// What the editor shares with the plug-in, and its own state.
struct ScopeEditorHandles {
  std::shared_ptr<ScopeParams> params;
  std::shared_ptr<analysis::AnalysisShared> shared;
  std::shared_ptr<LoudnessTap> stereo_history;  // the programme tap
  std::shared_ptr<LoudnessTap> input_history;
  std::shared_ptr<ScopeEditorState> state;  // made by create_scope_editor when absent

  // The tap `measurement_source` selects.
  const LoudnessTap& selected_tap() const;
};

// The card rectangles over the panel rectangle r.
struct ScopeLayout {
  gui::Rect analysis;    // A
  gui::Rect meters;      // B
  gui::Rect workspace;   // C
  gui::Rect field;       // D (and the head view)
  gui::Rect strip;       // E
  gui::Rect spatial;     // F
  gui::Rect phase;       // G1
  gui::Rect monitor;     // G2
  gui::Rect analyze;     // H1
  gui::Rect process;     // H2
  gui::Rect control;     // H3
  gui::Rect workspaces;  // H4
  gui::Rect measure;     // I
  gui::Rect footer;      // J
};
ScopeLayout scope_layout(gui::Rect r);
// The panel rectangle: the full width and the whole visible height left, at least 100 px.
gui::Rect allocate_dashboard(gui::Ui& ui);

// The module kind card C shows for a workspace (1..5) and its sub-selections.
analysis::AnalysisKind workspace_kind(int workspace, int spectrum_panel, int dynamics_panel);

// ---- controls
// A button for workspace `target`, selected while it is shown; pressing it selects it.
gui::Response workspace_button(gui::Ui& ui, const plugin::ParamSetter& setter, const ScopeParams& params, int target,
                               std::string_view text);
// One button per option; pressing option i sets the parameter to i.
void choice_row(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::IntParam& param,
                std::span<const std::string_view> options);

// ---- capture cache and field plot
void refresh_capture_cache(ScopeEditorState& state, const analysis::AnalysisShared& shared);
// The scale of the field plot (0 while there is nothing to scale to).
float field_plot_scale(float window_peak, bool lissajous, float zoom);
std::string field_scale_label(float scale);
void stereo_field_plot(gui::Ui& ui, const ScopeEditorState& state, const ScopeParams& params, float height);

// ---- small displays
void analysis_panel(gui::Ui& ui, const LoudnessTap& tap, const analysis::AnalysisShared& shared);
void loudness_history_plot(gui::Ui& ui, gui::Rect rect, const LoudnessTap& tap);
void mini_spectrum_plot(gui::Ui& ui, gui::Rect rect, const ScopeEditorState& state);
struct StatSeries {
  std::size_t index;  // LevelSummary entry 0..7
  gui::Color32 color;
};
void statistics_history_plot(gui::Ui& ui, gui::Rect rect, const analysis::AnalysisShared& shared,
                             std::span<const StatSeries> series, bool linear);
void phase_correlation_panel(gui::Ui& ui, const analysis::AnalysisShared& shared);
void level_row(gui::Ui& ui, std::string_view name, float level, gui::Color32 color);
// The Main and Ref levels of the cached window (dB; minus infinity for silence).
std::pair<float, float> window_levels(std::span<const analysis::WindowFrame> window);
std::string correlation_text(float correlation);
std::string balance_text(float balance);
std::string short_term_text(float lufs);
// Where the marker of a correlation sits on a bar from a of width w.
float correlation_marker_x(float correlation, float a, float w);
// Vertical mappings over [top, bottom].
float lufs_y(float lufs, float top, float bottom);
float db_y(float db, float top, float bottom);
float signed_y(float s, float top, float bottom);

// ---- workspace host and settings window
analysis::AnalysisSettings workspace_settings(const ScopeParams& params, analysis::AnalysisKind kind);
void workspace_view(gui::Ui& ui, const plugin::ParamSetter& setter, const ScopeParams& params, ScopeEditorState& state,
                    const analysis::AnalysisShared& shared, analysis::AnalysisKind kind);
// After the view's frame: its cursor request and threshold drag as parameter gestures.
void apply_view_edits(const plugin::ParamSetter& setter, const ScopeParams& params, analysis::AnalysisView& view,
                      analysis::AnalysisKind kind);
// The shared bin of summary point i (0..159) at a sample rate.
std::size_t summary_bin(std::size_t i, float sample_rate);
std::string fft_resolution_text(float sample_rate);
void settings_window(gui::Ui& ui, const plugin::ParamSetter& setter, ScopeEditorHandles& handles);
void settings_contents(gui::Ui& ui, const plugin::ParamSetter& setter, ScopeEditorHandles& handles);

// ---- frame
void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                ScopeEditorHandles& handles);
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, ScopeEditorHandles& handles);
std::unique_ptr<plugin::Editor> create_scope_editor(ScopeEditorHandles handles);

}  // namespace brimholt::scope

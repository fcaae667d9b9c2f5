// The workspace host: one display of the analysis view in the workspace card, its settings
// from the parameters, and its edits (cursor placements, threshold drags) back as gestures.
#include <algorithm>

#include "brimholt_scope/src/editor/scope_editor.h"

namespace brimholt::scope {

// Two workspaces hand over to a second choice of four panels: workspace 3 with dynamics panel 1
// reads kDynamics[1] and gives kind 11. The panels are clamped to 0..3 before the cast, since a
// negative value cast to size_t would index far outside the table.
analysis::AnalysisKind workspace_kind(int workspace, int spectrum_panel, int dynamics_panel) {
  static constexpr std::array<analysis::AnalysisKind, 4> kSpectrum{1, 5, 6, 3};
  static constexpr std::array<analysis::AnalysisKind, 4> kDynamics{12, 11, 9, 4};
  switch (workspace) {
    case 2: return kSpectrum[static_cast<std::size_t>(std::clamp(spectrum_panel, 0, 3))];
    case 3: return kDynamics[static_cast<std::size_t>(std::clamp(dynamics_panel, 0, 3))];
    case 4: return 0;
    case 5: return 8;
    default: return 4;
  }
}

// Fills in mode, option and threshold, which analysis_settings() leaves at 0 because their source
// depends on the kind on display.
analysis::AnalysisSettings workspace_settings(const ScopeParams& p, analysis::AnalysisKind kind) {
  analysis::AnalysisSettings s = p.analysis_settings();
  // The parameter reaches 1000 ms, but kind 8 gets at most 100: 400 becomes 100, 50 stays 50, and
  // the parameter itself is untouched.
  if (kind == 8) s.window_ms = std::min(s.window_ms, 100.0f);
  s.mode = kind == 0    ? static_cast<std::uint32_t>(p.scope_overlay.value())
           : kind == 2  ? static_cast<std::uint32_t>(p.stereo_plot.value())
           : kind == 12 ? static_cast<std::uint32_t>(p.envelope_mode.value())
                        : 0u;
  s.option = kind == 0   ? static_cast<std::uint32_t>(p.scope_trigger.value())
             : kind == 8 ? static_cast<std::uint32_t>(p.align_source.value())
                         : 0u;
  s.threshold = kind == 9    ? p.flux_threshold.value()
                : kind == 11 ? p.clip_threshold.value()
                : kind == 12 ? p.envelope_threshold.value()
                             : 0.0f;
  return s;
}

// Each request is copied and cleared before it is applied, so the next call does not send it
// again.
void apply_view_edits(const plugin::ParamSetter& setter, const ScopeParams& p, analysis::AnalysisView& view,
                      analysis::AnalysisKind kind) {
  const analysis::CursorRequest request = view.cursor_request;
  view.cursor_request.requested = false;
  if (request.requested) {
    const plugin::FloatParam& cursor = request.cursor != 0 ? p.cursor_b : p.cursor_a;
    setter.begin_set_parameter(cursor);
    // The view works in fractions and the parameter in percent, so a request at 0.25 sets 25.
    setter.set_parameter(cursor, request.position * 100.0f);
    setter.end_set_parameter(cursor);
  }
  const core::LineEdit edit = view.threshold_edit;
  view.threshold_edit.tag = core::LineEdit::kNoInteraction;
  if (edit.tag == core::LineEdit::kNoInteraction) return;
  const plugin::FloatParam& target = kind == 9    ? p.flux_threshold
                                     : kind == 12 ? p.envelope_threshold
                                                  : p.clip_threshold;
  // Start, value and end are tested separately: a drag may spread over many calls and still reach
  // the host as one gesture, while an edit that carries all three goes out in the right order.
  if (edit.began) setter.begin_set_parameter(target);
  if (edit.tag == core::LineEdit::kHasValue) setter.set_parameter(target, edit.value);
  if (edit.ended) setter.end_set_parameter(target);
}

void workspace_view(gui::Ui& ui, const plugin::ParamSetter& setter, const ScopeParams& params, ScopeEditorState& state,
                    const analysis::AnalysisShared& shared, analysis::AnalysisKind kind) {
  // The switch comes before ui(), so that the view is already on the kind its settings were made
  // for.
  if (kind != state.view.kind) state.view.switch_kind(kind);
  state.view.ui(ui, shared, workspace_settings(params, kind));
  apply_view_edits(setter, params, state.view, kind);
}

}  // namespace brimholt::scope

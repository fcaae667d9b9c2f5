// The noise suppressor's editor: inside the design system's product frame, the branded
// header and loudness readout, the Suppress section ("ADAPTIVE NOISE REDUCTION": the big
// knob, the measured reduction, Delta), the signal section ("ALIGNED SIGNAL / MEASURED
// REDUCTION": the history scope and gain-reduction strip), the advanced strip (Attack and
// Release of the spectral mask under a collapsible header, and the guidance texts) and the
// output footer. Every frame is drawn from the shared records; parameters change only
// through the framework's setter, one begin / set / end gesture per change.
// [gui thread]
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_noise_suppressor/src/lib/noise_plugin.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::noise {

inline constexpr float kMainPanelHeight = 740.0f;  // the tallest the panel's area grows

inline constexpr std::string_view kSuppressTitle = "ADAPTIVE NOISE REDUCTION";
inline constexpr std::string_view kSignalTitle = "ALIGNED SIGNAL / MEASURED REDUCTION";
inline constexpr std::string_view kAdvancedHeader = "Advanced \u00b7 spectral response";

// The records the editor shares with the plug-in (each a reference of the editor's own).
struct NoiseEditorHandles {
  std::shared_ptr<NoiseSuppressorParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<GainReductionCell> gain_reduction;
  std::shared_ptr<SignalHistory> history;
};

// The sections of the panel's area, as fractions of its width and height.
struct NoisePanelLayout {
  gui::Rect suppress;
  gui::Rect signal;
  gui::Rect advanced;
  gui::Rect footer;
};
NoisePanelLayout noise_panel_layout(gui::Rect area);

// The measured reduction of a cell value in dB: its sign flipped, one decimal (-6.02 reads
// "6.0 dB", 0 reads "0.0 dB").
std::string reduction_text(float cell_db);

// The panel, top to bottom: header, loudness readout, the sections, the footer.
void noise_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                 const NoiseEditorHandles& handles);

// Once per frame: the product frame with the panel (the framework's editor then hands the
// host the keyboard policy).
void noise_editor_frame(gui::Ui& ui, const plugin::ParamSetter& setter, const NoiseEditorHandles& handles);

}  // namespace brimholt::noise

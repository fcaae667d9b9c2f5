// The distortion editor's own state: the references it holds to the records shared with the
// audio side, and its view record (not persisted): the Advanced window's flag, the residual
// switch of the waveform overlay, the harmonics cache, the EQ editors' drag and selection,
// and the buffers the views reuse every frame. Created with the editor
// (DistortionPlugin::editor) and handed to every frame of every window it opens. [gui thread]
#pragma once

#include <memory>

#include "brimholt_distortion/src/lib/distortion_plugin.h"
#include "brimholt_distortion/src/ui/equalizer/eq_curve_editor.h"
#include "brimholt_distortion/src/ui/harmonics/harmonics_analysis.h"
#include "brimholt_distortion/src/ui/waveform/waveform_overlay.h"

namespace brimholt::distortion {

// Per-frame buffers (two 32 KiB snapshots among them, so on the heap).
struct DistortionViewStorage {
  WaveformOverlayStorage overlay;
  WaveformSnapshot harmonics_snapshot{};
  EqCurveStorage eq;
};

struct DistortionViewState {
  bool advanced_open = false;  // the "Advanced · Distortion" window is shown
  bool show_residual = false;  // the overlay adds output minus input
  HarmonicsCache harmonics;
  EqEditorState eq;
  std::unique_ptr<DistortionViewStorage> storage = std::make_unique<DistortionViewStorage>();
};

struct DistortionEditorState {
  DistortionShared shared;
  DistortionViewState view;
};

}  // namespace brimholt::distortion

// The transient shaper editor's own state: the handles of the records it shares with the
// audio side and the waveform view's storage. Created with the editor (WhackPlugin::editor)
// and handed, locked, to every frame of every window the editor opens. [gui thread]
#pragma once

#include <memory>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_pulse/src/dsp/waveform_buffer/waveform_buffer.h"
#include "brimholt_pulse/src/ui/waveform/waveform_view.h"
#include "brimholt_whack/src/lib/whack_params.h"

namespace brimholt::whack {

struct WhackEditorState {
  std::shared_ptr<WhackParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<pulse::WaveformBuffer> waveform;
  // The snapshot the view copies into every frame (32 KiB, so on the heap).
  std::unique_ptr<pulse::WaveformViewStorage> view = std::make_unique<pulse::WaveformViewStorage>();
};

}  // namespace brimholt::whack

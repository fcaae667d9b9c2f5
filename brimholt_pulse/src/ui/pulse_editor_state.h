// The tremolo editor's own state: the handles of the records it shares with the audio side
// and the waveform view's storage. Created with the editor (PulsePlugin::editor) and handed,
// locked, to every frame of every window the editor opens. [gui thread]
#pragma once

#include <memory>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_pulse/src/dsp/waveform_buffer/waveform_buffer.h"
#include "brimholt_pulse/src/lib/pulse_params.h"
#include "brimholt_pulse/src/ui/waveform/waveform_view.h"

namespace brimholt::pulse {

struct PulseEditorState {
  std::shared_ptr<PulseParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<WaveformBuffer> waveform;
  // The snapshot the view copies into every frame (32 KiB, so on the heap).
  std::unique_ptr<WaveformViewStorage> view = std::make_unique<WaveformViewStorage>();
};

}  // namespace brimholt::pulse

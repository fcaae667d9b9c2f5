// The echo editor's own state: the handles of the records it shares with the audio side and
// the per-frame buffers of its views. Created with the editor (EchoPlugin::editor) and handed
// to every frame of every window the editor opens. [gui thread]
#pragma once

#include <memory>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_echo/src/dsp/waveform_buffer/waveform_capture.h"
#include "brimholt_echo/src/lib/echo_params.h"
#include "brimholt_echo/src/lib/echo_plugin.h"
#include "brimholt_echo/src/ui/waveform/phrase_view.h"

namespace brimholt::echo {

// Buffers kept from frame to frame: the phrase view's and the output history strip's
// snapshots (32 KiB each, so on the heap), points and meshes.
struct EchoViewStorage {
  PhraseViewStorage phrase;
  WaveformSnapshot history{};
};

struct EchoEditorState {
  std::shared_ptr<EchoParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<EchoDisplayState> display;
  std::shared_ptr<WaveformCapture> waveform;
  std::unique_ptr<EchoViewStorage> views = std::make_unique<EchoViewStorage>();
};

}  // namespace brimholt::echo

// The dummy audio back end: no device, a thread paced by the clock at the requested rate and
// period that runs the processor on silent input and discards the output. It keeps a
// product's editor, meters and transport alive where no audio device is available.
// [main thread] for every member; the pacing thread only runs the processor.
#pragma once

#include <memory>

#include "framework/standalone/audio_backend.h"

namespace brimholt::standalone {

std::unique_ptr<AudioBackend> open_dummy_backend(const StreamRequest& request, StreamFormat format);

}  // namespace brimholt::standalone

// Chooses and opens the audio back end the command line asks for: auto tries JACK, then
// WASAPI, then falls back to the dummy back end; an explicitly chosen back end that fails is
// reported and nothing else is tried. Also tells the user which given options the chosen
// back end does not use. [main thread]
#pragma once

#include <memory>

#include "framework/standalone/audio_backend.h"

namespace brimholt::standalone {

// nullptr when the chosen back end failed (the reason is logged).
std::unique_ptr<AudioBackend> open_backend(const StreamRequest& request);

}  // namespace brimholt::standalone

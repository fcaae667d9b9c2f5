// The WASAPI audio back end (Windows shared-mode devices, with winmm MIDI). On other systems
// opening it fails with a reason, so the back-end order stays the same everywhere.
// [main thread]
#pragma once

#include <memory>
#include <string>

#include "framework/standalone/audio_backend.h"

namespace brimholt::standalone {

std::unique_ptr<AudioBackend> open_wasapi_backend(const StreamRequest& request, std::string* error);

}  // namespace brimholt::standalone

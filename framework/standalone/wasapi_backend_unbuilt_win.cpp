// WASAPI in a Windows build without its back end yet: opening fails with the reason, and
// the automatic choice goes on to the dummy back end.
#include "framework/standalone/wasapi_backend.h"

namespace brimholt::standalone {

std::unique_ptr<AudioBackend> open_wasapi_backend(const StreamRequest& /*request*/, std::string* error) {
  *error = "the WASAPI back end is not part of this build yet";
  return nullptr;
}

}  // namespace brimholt::standalone

// WASAPI on systems other than Windows: there is no such API, so opening always fails.
#include "framework/standalone/wasapi_backend.h"

namespace brimholt::standalone {

std::unique_ptr<AudioBackend> open_wasapi_backend(const StreamRequest& /*request*/, std::string* error) {
  *error = "WASAPI is only available on Windows";
  return nullptr;
}

}  // namespace brimholt::standalone

#include "framework/standalone/jack_library.h"

namespace brimholt::standalone {

const char* const kJackLibraryName = "libjack64.dll";

}  // namespace brimholt::standalone

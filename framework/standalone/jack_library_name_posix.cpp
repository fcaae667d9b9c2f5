#include "framework/standalone/jack_library.h"

namespace brimholt::standalone {

const char* const kJackLibraryName = "libjack.so.0";

}  // namespace brimholt::standalone

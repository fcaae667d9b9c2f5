#include "framework/platform/process_exit.h"

namespace brimholt::platform {

// Threads go on running while a POSIX process runs its static destructors.
bool process_is_exiting() { return false; }

}  // namespace brimholt::platform

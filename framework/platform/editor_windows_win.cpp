#include "framework/platform/editor_windows.h"

namespace brimholt::platform {

// The Win32 window shell is not built yet: no editor is offered to hosts.
bool embedded_editors_available() { return false; }

}  // namespace brimholt::platform

#include "framework/platform/editor_windows.h"

namespace brimholt::platform {

// Win32 child windows with WGL (framework/window).
bool embedded_editors_available() { return true; }

}  // namespace brimholt::platform

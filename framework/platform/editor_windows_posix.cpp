#include "framework/platform/editor_windows.h"

namespace brimholt::platform {

// X11 child windows with GLX (framework/window).
bool embedded_editors_available() { return true; }

}  // namespace brimholt::platform

// Placeholder for the window shell until the X11 implementation lands: every call fails
// with a clear message so callers can link and handle the failure path. [gui thread]
#include "framework/window/window.h"

namespace brimholt::window {

namespace {
constexpr const char* kNotBuilt = "the window shell is not built yet";
}

std::unique_ptr<plugin::EditorWindow> open_window(const WindowOptions& /*options*/,
                                                  std::unique_ptr<gui::FrameSource> /*source*/, std::string* error) {
  if (error) *error = kNotBuilt;
  return nullptr;
}

bool render_to_png(gui::FrameSource& /*source*/, const gui::FrameInput& /*input*/, int /*frames*/,
                   const std::string& /*path*/, std::string* error) {
  if (error) *error = kNotBuilt;
  return false;
}

}  // namespace brimholt::window

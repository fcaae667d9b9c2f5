// The native window shell: top-level windows for the standalone programs and child windows
// of a host's window for the plug-ins, each with an OpenGL 3.3 core context and the
// toolkit's OpenGL3 renderer: X11 and GLX on Linux, Win32 and WGL on Windows. Only this
// folder talks to those. [gui thread]
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/gui/frame.h"
#include "framework/plugin/editor.h"

namespace brimholt::window {

struct WindowOptions {
  plugin::ParentWindow parent;
  plugin::EditorSize size;  // logical size
  float scale = 1.0f;       // DPI scale: physical = logical * scale
  bool resizable = true;
  // A resizable top-level window asks the window manager for no less than this.
  plugin::EditorSize minimum_size{1, 1};
  // Called when the window's logical size changes (user resize, host resize).
  std::function<void(plugin::EditorSize)> on_resize;
  // Windows: take the scale of the monitor the window is on (times `scale` for a top-level
  // window) and follow the system's DPI changes, keeping the logical size. Elsewhere the
  // window keeps `scale`.
  bool follow_system_dpi = false;
  // Called when the window took a new scale of its own (it opened on a monitor of another
  // scale, or the system's DPI changed); not called for a top-level window.
  std::function<void(float)> on_scale_change;
  // Routes key events: what the policy gives the host is sent back to the parent window.
  std::shared_ptr<plugin::KeyboardPolicySlot> keyboard_policy;
};

// Opens a window that draws the source's frames. Returns nullptr and an error text when
// no window can be opened (no display, no suitable GL visual).
std::unique_ptr<plugin::EditorWindow> open_window(const WindowOptions& options,
                                                  std::unique_ptr<gui::FrameSource> source, std::string* error);

// Renders `frames` frames of the source offscreen at the given logical size and scale and
// writes the last one to a PNG file. Needs a display (Xvfb in the tests, also under Wine).
bool render_to_png(gui::FrameSource& source, const gui::FrameInput& input, int frames, const std::string& path,
                   std::string* error);

}  // namespace brimholt::window

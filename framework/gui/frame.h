// The seam between the GUI host (which runs editor frames) and the window shell (which owns
// native windows, GL contexts and the renderer). [gui thread]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/gui/input_event.h"

struct ImGuiContext;
struct ImDrawData;

namespace brimholt::gui {

enum class CursorShape : std::uint8_t { Default, Pointer, Text, ResizeVertical, ResizeHorizontal, Move, NotAllowed };

struct FrameInput {
  InputEvents events;     // this frame's events, in order
  float width = 1600.0f;  // window size in logical points
  float height = 900.0f;
  float pixels_per_point = 1.0f;  // DPI scale
  double time = 0.0;              // seconds, monotonic, the same clock for every frame
  bool window_focused = true;
};

struct FrameOutput {
  ImDrawData* draw_data = nullptr;  // valid until the next run_frame; in physical pixels
  CursorShape cursor = CursorShape::Default;
  bool repaint_requested = true;  // another frame should follow at once
  bool fonts_changed = false;     // the font atlas was rebuilt: re-upload its texture
  // Key events the editor did not consume, for the shell to hand back to the host.
  InputEvents unconsumed_keys;
};

// Something that produces frames: an editor's GUI runtime (or a test stand-in).
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The toolkit context the renderer must make current before drawing this source's data.
  virtual ImGuiContext* imgui_context() = 0;
  virtual FrameOutput run_frame(const FrameInput& input) = 0;
};

}  // namespace brimholt::gui

// A small frame source for the shell's tests: a toolkit context of its own that draws a
// coloured panel, a filled rectangle and a line of text, records every input it was given
// and leaves the keys a test names unconsumed. [gui thread]
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/gui/frame.h"

namespace brimholt::window::testing {

struct DemoRecord {
  std::vector<gui::FrameInput> frames;  // every frame's input, in order
  // Keys (by name) the source says it consumed; every other key event is unconsumed.
  std::vector<std::string> consumed_keys;
  // Frames on which the source rebuilds its font atlas (at another size) and says so.
  std::vector<int> rebuild_fonts_on;
  // Draw only the text (white on the cleared background), no panel or rectangle.
  bool text_only = false;
  gui::CursorShape cursor = gui::CursorShape::Default;
  bool repaint = true;
  bool destroyed = false;
};

class DemoFrameSource final : public gui::FrameSource {
 public:
  explicit DemoFrameSource(std::shared_ptr<DemoRecord> record);
  ~DemoFrameSource() override;

  ImGuiContext* imgui_context() override { return context_; }
  gui::FrameOutput run_frame(const gui::FrameInput& input) override;

 private:
  std::shared_ptr<DemoRecord> record_;
  ImGuiContext* context_ = nullptr;
  int frame_ = 0;
  double last_time_ = -1.0;
};

}  // namespace brimholt::window::testing

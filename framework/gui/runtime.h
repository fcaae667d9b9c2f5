// The GUI runtime of one editor window: a GUI context with a build closure (run once,
// before the first frame: themes and fonts are installed there) and a frame closure (run
// every frame with the root UI). It is the `FrameSource` the window shell draws, and what
// the headless harness runs. [gui thread]
#pragma once

#include <functional>
#include <memory>

#include "framework/gui/context.h"
#include "framework/gui/frame.h"
#include "framework/gui/ui.h"

namespace brimholt::gui {

class GuiRuntime final : public FrameSource {
 public:
  using Build = std::function<void(Context&)>;
  using Run = std::function<void(Ui&)>;

  GuiRuntime(Build build, Run run);
  ~GuiRuntime() override;

  ImGuiContext* imgui_context() override { return ctx_->imgui_context(); }
  FrameOutput run_frame(const FrameInput& input) override;

  Context& context() { return *ctx_; }

 private:
  std::unique_ptr<Context> ctx_;
  Run run_;
};

}  // namespace brimholt::gui

#include "framework/gui/runtime.h"

namespace brimholt::gui {

GuiRuntime::GuiRuntime(Build build, Run run) : ctx_(std::make_unique<Context>()), run_(std::move(run)) {
  if (build) build(*ctx_);
}

GuiRuntime::~GuiRuntime() = default;

FrameOutput GuiRuntime::run_frame(const FrameInput& input) {
  return ctx_->run_frame(input, [this](Ui& ui) {
    if (run_) run_(ui);
  });
}

}  // namespace brimholt::gui

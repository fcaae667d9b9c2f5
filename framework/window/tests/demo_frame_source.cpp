#include "framework/window/tests/demo_frame_source.h"

#include <algorithm>

#include <imgui.h>

namespace brimholt::window::testing {

DemoFrameSource::DemoFrameSource(std::shared_ptr<DemoRecord> record) : record_(std::move(record)) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.Fonts->AddFontDefault();
  io.Fonts->Build();
  ImGui::SetCurrentContext(previous);
}

DemoFrameSource::~DemoFrameSource() {
  ImGui::DestroyContext(context_);
  record_->destroyed = true;
}

gui::FrameOutput DemoFrameSource::run_frame(const gui::FrameInput& input) {
  record_->frames.push_back(input);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();

  gui::FrameOutput output;
  const auto& rebuild = record_->rebuild_fonts_on;
  if (std::find(rebuild.begin(), rebuild.end(), frame_) != rebuild.end()) {
    ImFontConfig config;
    config.SizePixels = 13.0f + static_cast<float>(frame_ % 7);
    io.Fonts->Clear();
    io.Fonts->AddFontDefault(&config);
    io.Fonts->Build();
    output.fonts_changed = true;
  }

  const float scale = input.pixels_per_point;
  io.DisplaySize = ImVec2(input.width * scale, input.height * scale);
  io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
  io.DeltaTime =
      last_time_ < 0.0 || input.time <= last_time_ ? 1.0f / 60.0f : static_cast<float>(input.time - last_time_);
  last_time_ = input.time;
  for (const gui::InputEvent& event : input.events) {
    if (event.type == gui::InputEvent::Type::Key) {
      const auto& consumed = record_->consumed_keys;
      if (std::find(consumed.begin(), consumed.end(), event.key) == consumed.end()) {
        output.unconsumed_keys.push_back(event);
      }
    } else if (event.type == gui::InputEvent::Type::PointerMoved) {
      io.MousePos = ImVec2(event.x * scale, event.y * scale);
    }
  }

  ImGui::NewFrame();
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  if (!record_->text_only) {
    draw->AddRectFilled(ImVec2(0, 0), io.DisplaySize, IM_COL32(30, 60, 90, 255));
    draw->AddRectFilled(ImVec2(20 * scale, 20 * scale), ImVec2(120 * scale, 80 * scale), IM_COL32(230, 120, 20, 255));
    draw->AddCircleFilled(ImVec2(200 * scale, 60 * scale), 30 * scale, IM_COL32(40, 200, 90, 255));
  }
  draw->AddText(ImVec2(20 * scale, 100 * scale), IM_COL32(255, 255, 255, 255), "Brimholt window shell");
  ImGui::Render();
  ++frame_;

  output.draw_data = ImGui::GetDrawData();
  output.cursor = record_->cursor;
  output.repaint_requested = record_->repaint;
  ImGui::SetCurrentContext(previous);
  return output;
}

}  // namespace brimholt::window::testing

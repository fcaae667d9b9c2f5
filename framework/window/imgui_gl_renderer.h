// Draws one frame source's output with the toolkit's OpenGL3 renderer. One renderer per
// source and GL context: the renderer's state lives in the source's toolkit context, and
// its font texture in the GL context. Every call needs that GL context current. [gui thread]
#pragma once

#include <memory>
#include <string>

#include "framework/gui/frame.h"

namespace brimholt::window {

class ImGuiGlRenderer {
 public:
  // Sets the renderer up in the toolkit context; nullptr and an error text when the context
  // already has a renderer or the GL context lacks what the renderer needs.
  static std::unique_ptr<ImGuiGlRenderer> create(ImGuiContext* context, std::string* error);
  ~ImGuiGlRenderer();
  ImGuiGlRenderer(const ImGuiGlRenderer&) = delete;
  ImGuiGlRenderer& operator=(const ImGuiGlRenderer&) = delete;

  // Call before the source runs a frame: points the font atlas at this GL context's texture.
  void before_frame();
  // Clears a framebuffer of the given physical size and draws the frame into it. Uploads
  // the font texture on first use and again when the output says the atlas was rebuilt.
  void render(const gui::FrameOutput& output, int width_px, int height_px);

 private:
  explicit ImGuiGlRenderer(ImGuiContext* context) : context_(context) {}

  ImGuiContext* context_;
  bool device_ready_ = false;
  void* font_texture_ = nullptr;       // the atlas texture id of this GL context
  void* atlas_id_at_frame_ = nullptr;  // what the atlas said when the frame was built
};

}  // namespace brimholt::window

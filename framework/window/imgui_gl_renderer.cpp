#include "framework/window/imgui_gl_renderer.h"

#ifdef _WIN32
#undef NOGDI
#include <windows.h>  // before GL/gl.h, which needs its calling conventions
#endif
#include <GL/gl.h>
#include <imgui.h>
// Debian's package keeps the renderer under backends/; the Windows build installs it beside
// imgui.h.
#if __has_include(<backends/imgui_impl_opengl3.h>)
#include <backends/imgui_impl_opengl3.h>
#else
#include <imgui_impl_opengl3.h>
#endif

namespace brimholt::window {

namespace {

// Makes a toolkit context current for a scope and restores the previous one.
class ScopedImGuiContext {
 public:
  explicit ScopedImGuiContext(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ScopedImGuiContext() { ImGui::SetCurrentContext(previous_); }
  ScopedImGuiContext(const ScopedImGuiContext&) = delete;
  ScopedImGuiContext& operator=(const ScopedImGuiContext&) = delete;

 private:
  ImGuiContext* previous_;
};

}  // namespace

std::unique_ptr<ImGuiGlRenderer> ImGuiGlRenderer::create(ImGuiContext* context, std::string* error) {
  if (context == nullptr) {
    if (error) *error = "the frame source has no toolkit context";
    return nullptr;
  }
  ScopedImGuiContext scoped(context);
  if (ImGui::GetIO().BackendRendererUserData != nullptr) {
    if (error) *error = "the frame source is already drawn by another renderer";
    return nullptr;
  }
  if (!ImGui_ImplOpenGL3_Init("#version 330")) {
    if (error) *error = "the OpenGL3 renderer could not start (OpenGL 3.3 functions missing)";
    return nullptr;
  }
  return std::unique_ptr<ImGuiGlRenderer>(new ImGuiGlRenderer(context));
}

ImGuiGlRenderer::~ImGuiGlRenderer() {
  ScopedImGuiContext scoped(context_);
  ImGui_ImplOpenGL3_Shutdown();
}

void ImGuiGlRenderer::before_frame() {
  ScopedImGuiContext scoped(context_);
  ImGuiIO& io = ImGui::GetIO();
  if (device_ready_) io.Fonts->SetTexID(font_texture_);
  atlas_id_at_frame_ = io.Fonts->TexID;
}

void ImGuiGlRenderer::render(const gui::FrameOutput& output, int width_px, int height_px) {
  ScopedImGuiContext scoped(context_);
  ImGuiIO& io = ImGui::GetIO();
  void* const atlas_id_after_frame = io.Fonts->TexID;
  const bool had_device = device_ready_;
  // Creates the shaders, buffers and the font texture the first time.
  ImGui_ImplOpenGL3_NewFrame();
  if (had_device && output.fonts_changed) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
  device_ready_ = true;
  font_texture_ = io.Fonts->TexID;

  ImDrawData* draw_data = output.draw_data;
  if (draw_data != nullptr && font_texture_ != atlas_id_at_frame_) {
    // The frame was built before this GL context's font texture existed (or was replaced):
    // point its font draws at the texture now uploaded.
    for (int i = 0; i < draw_data->CmdListsCount; ++i) {
      for (ImDrawCmd& cmd : draw_data->CmdLists[i]->CmdBuffer) {
        if (cmd.TextureId == atlas_id_at_frame_ || cmd.TextureId == atlas_id_after_frame || cmd.TextureId == nullptr) {
          cmd.TextureId = font_texture_;
        }
      }
    }
  }

  glViewport(0, 0, width_px, height_px);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (draw_data != nullptr) ImGui_ImplOpenGL3_RenderDrawData(draw_data);
}

}  // namespace brimholt::window

#include "framework/window/offscreen_render.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/window/imgui_gl_renderer.h"
#include "framework/window/png_file.h"
#ifdef _WIN32
#undef NOGDI
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>

namespace brimholt::window {

namespace {

struct FramebufferFunctions {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC gen_renderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bind_renderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status = nullptr;

  bool load(GlProcLookup get) {
    gen_framebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    delete_framebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    bind_framebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    gen_renderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    delete_renderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
    bind_renderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    renderbuffer_storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
    framebuffer_renderbuffer = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    check_framebuffer_status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    return gen_framebuffers && delete_framebuffers && bind_framebuffer && gen_renderbuffers && delete_renderbuffers &&
           bind_renderbuffer && renderbuffer_storage && framebuffer_renderbuffer && check_framebuffer_status;
  }
};

// A framebuffer object with one RGBA8 colour buffer, deleted with this.
class Framebuffer {
 public:
  explicit Framebuffer(const FramebufferFunctions& gl) : gl_(gl) {}
  ~Framebuffer() {
    if (framebuffer_ != 0) gl_.delete_framebuffers(1, &framebuffer_);
    if (renderbuffer_ != 0) gl_.delete_renderbuffers(1, &renderbuffer_);
  }
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;

  bool create(PhysicalSize size) {
    gl_.gen_framebuffers(1, &framebuffer_);
    gl_.gen_renderbuffers(1, &renderbuffer_);
    gl_.bind_renderbuffer(GL_RENDERBUFFER, renderbuffer_);
    gl_.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(size.width),
                             static_cast<GLsizei>(size.height));
    gl_.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    const bool complete = gl_.check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return complete && glGetError() == GL_NO_ERROR;
  }
  void unbind() const { gl_.bind_framebuffer(GL_FRAMEBUFFER, 0); }

 private:
  const FramebufferFunctions& gl_;
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
};

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

bool offscreen_size(const gui::FrameInput& input, int frames, PhysicalSize* size, std::string* error) {
  if (frames < 1) return fail(error, "nothing to render: at least one frame is needed");
  if (!std::isfinite(input.pixels_per_point) || input.pixels_per_point <= 0.0f) {
    return fail(error, "the scale must be a positive number");
  }
  if (!std::isfinite(input.width) || !std::isfinite(input.height) || input.width < 1.0f || input.height < 1.0f) {
    return fail(error, "the image size must be at least one point each way");
  }
  const double width_px = std::round(static_cast<double>(input.width) * static_cast<double>(input.pixels_per_point));
  const double height_px = std::round(static_cast<double>(input.height) * static_cast<double>(input.pixels_per_point));
  if (width_px > kMaxWindowSidePixels || height_px > kMaxWindowSidePixels) {
    return fail(error, "the image is larger than " + std::to_string(kMaxWindowSidePixels) + " pixels each way");
  }
  *size = PhysicalSize{scaled_side(width_px), scaled_side(height_px)};
  return true;
}

bool render_frames_to_png(gui::FrameSource& source, const gui::FrameInput& input, int frames, PhysicalSize size,
                          GlProcLookup lookup, const std::string& path, std::string* error) {
  FramebufferFunctions gl;
  if (!gl.load(lookup)) return fail(error, "the OpenGL driver lacks framebuffer objects");
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
  if (max_size <= 0 || size.width > static_cast<std::uint32_t>(max_size) ||
      size.height > static_cast<std::uint32_t>(max_size)) {
    return fail(error, "the image is larger than the OpenGL driver can render");
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * size.height * 4);
  {
    Framebuffer target(gl);
    if (!target.create(size)) {
      target.unbind();
      return fail(error, "cannot create an offscreen framebuffer of that size");
    }
    std::unique_ptr<ImGuiGlRenderer> renderer = ImGuiGlRenderer::create(source.imgui_context(), error);
    if (!renderer) {
      target.unbind();
      return false;
    }
    for (int i = 0; i < frames; ++i) {
      gui::FrameInput frame = input;
      if (i > 0) frame.events.clear();  // the scripted input goes into the first frame only
      frame.time = input.time + i * (1.0 / 60.0);
      renderer->before_frame();
      const gui::FrameOutput output = source.run_frame(frame);
      renderer->render(output, static_cast<int>(size.width), static_cast<int>(size.height));
    }
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    const bool read = glGetError() == GL_NO_ERROR;
    renderer.reset();
    target.unbind();
    if (!read) return fail(error, "reading the rendered pixels back failed");
  }

  // OpenGL's rows run bottom-up; images top-down.
  const std::size_t row = static_cast<std::size_t>(size.width) * 4;
  std::vector<std::uint8_t> line(row);
  for (std::size_t top = 0, bottom = size.height - 1; top < bottom; ++top, --bottom) {
    std::memcpy(line.data(), pixels.data() + top * row, row);
    std::memcpy(pixels.data() + top * row, pixels.data() + bottom * row, row);
    std::memcpy(pixels.data() + bottom * row, line.data(), row);
  }
  return write_png(path, static_cast<int>(size.width), static_cast<int>(size.height), pixels, error);
}

}  // namespace brimholt::window

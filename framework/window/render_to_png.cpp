// Offscreen rendering of a frame source into a PNG file: a GLX pbuffer (or an unmapped
// window where the server has no pbuffers) carries a 3.3 core context that draws into a
// framebuffer object of the requested physical size. [gui thread]
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/window/imgui_gl_renderer.h"
#include "framework/window/png_file.h"
#include "framework/window/window.h"
#include "framework/window/window_size.h"
// X headers last: their macros (None, Bool, CursorShape) clash with names in other headers.
#include <X11/Xlib.h>
#include <GL/glx.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include "framework/window/glx_context.h"
#include "framework/window/x11_error_trap.h"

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

  bool load() {
    auto get = [](const char* name) { return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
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

// Everything the offscreen render holds, released in reverse order on every path.
class OffscreenTarget {
 public:
  ~OffscreenTarget() {
    if (display_ == nullptr) return;
    {
      XErrorTrap trap(display_);
      if (context_ != nullptr) {
        if (framebuffer_ != 0 || renderbuffer_ != 0) {
          ScopedGlxCurrent current(display_, drawable_, context_);
          if (current.ok()) {
            gl_.delete_framebuffers(1, &framebuffer_);
            gl_.delete_renderbuffers(1, &renderbuffer_);
          }
        }
        glXDestroyContext(display_, context_);
      }
      if (pbuffer_ != 0) glXDestroyPbuffer(display_, pbuffer_);
      if (window_ != 0) XDestroyWindow(display_, window_);
      if (colormap_ != 0) XFreeColormap(display_, colormap_);
      trap.sync_and_take_error();
    }
    XCloseDisplay(display_);
  }

  // Connects, picks a drawable and a context, and makes an RGBA8 framebuffer object of
  // the given size. The context is not left current.
  bool create(PhysicalSize size, std::string* error) {
    auto fail = [&](const char* text) {
      if (error) *error = text;
      return false;
    };
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return fail("cannot connect to the X display (is DISPLAY set?)");
    XErrorTrap trap(display_);
    const int screen = DefaultScreen(display_);
    std::optional<GLXFBConfig> config = choose_fb_config(display_, screen, GlxSurface::Pbuffer, nullptr);
    if (config) {
      const int attributes[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
      pbuffer_ = glXCreatePbuffer(display_, *config, attributes);
      if (trap.sync_and_take_error() != 0) pbuffer_ = 0;
      drawable_ = pbuffer_;
    }
    if (drawable_ == 0) {
      // No pbuffers: an unmapped window serves as the drawable; the pixels live in the
      // framebuffer object either way.
      config = choose_fb_config(display_, screen, GlxSurface::Window, error);
      if (!config) return false;
      XVisualInfo* visual = glXGetVisualFromFBConfig(display_, *config);
      if (visual == nullptr) return fail("the GLX configuration has no X visual");
      const Window root = RootWindow(display_, screen);
      colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
      XSetWindowAttributes window_attributes{};
      window_attributes.colormap = colormap_;
      window_attributes.border_pixel = 0;
      window_ = XCreateWindow(display_, root, 0, 0, 16, 16, 0, visual->depth, InputOutput, visual->visual,
                              CWColormap | CWBorderPixel, &window_attributes);
      XFree(visual);
      if (trap.sync_and_take_error() != 0) {
        window_ = 0;
        return fail("cannot create an offscreen drawable");
      }
      drawable_ = window_;
    }
    context_ = create_core_context(display_, *config, error);
    if (context_ == nullptr) return false;

    ScopedGlxCurrent current(display_, drawable_, context_);
    if (!current.ok()) return fail("cannot make the OpenGL context current");
    if (!gl_.load()) return fail("the OpenGL driver lacks framebuffer objects");
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
    if (max_size <= 0 || size.width > static_cast<std::uint32_t>(max_size) ||
        size.height > static_cast<std::uint32_t>(max_size)) {
      return fail("the image is larger than the OpenGL driver can render");
    }
    gl_.gen_framebuffers(1, &framebuffer_);
    gl_.gen_renderbuffers(1, &renderbuffer_);
    gl_.bind_renderbuffer(GL_RENDERBUFFER, renderbuffer_);
    gl_.renderbuffer_storage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(size.width),
                             static_cast<GLsizei>(size.height));
    gl_.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    const bool complete = gl_.check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl_.bind_framebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || glGetError() != GL_NO_ERROR) return fail("cannot create an offscreen framebuffer of that size");
    return true;
  }

  Display* display() const { return display_; }
  GLXDrawable drawable() const { return drawable_; }
  GLXContext context() const { return context_; }
  void bind() const { gl_.bind_framebuffer(GL_FRAMEBUFFER, framebuffer_); }

 private:
  Display* display_ = nullptr;
  GLXPbuffer pbuffer_ = 0;
  Window window_ = 0;
  Colormap colormap_ = 0;
  GLXDrawable drawable_ = 0;
  GLXContext context_ = nullptr;
  FramebufferFunctions gl_;
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
};

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

bool render_to_png(gui::FrameSource& source, const gui::FrameInput& input, int frames, const std::string& path,
                   std::string* error) {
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
  const PhysicalSize size{scaled_side(width_px), scaled_side(height_px)};

  OffscreenTarget target;
  if (!target.create(size, error)) return false;
  XErrorTrap trap(target.display());
  ScopedGlxCurrent current(target.display(), target.drawable(), target.context());
  if (!current.ok()) return fail(error, "cannot make the OpenGL context current");

  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * size.height * 4);
  {
    std::unique_ptr<ImGuiGlRenderer> renderer = ImGuiGlRenderer::create(source.imgui_context(), error);
    if (!renderer) return false;
    target.bind();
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
    if (glGetError() != GL_NO_ERROR) return fail(error, "reading the rendered pixels back failed");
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

// Offscreen rendering of a frame source into a PNG file on X11: a GLX pbuffer (or an
// unmapped window where the server has no pbuffers) carries a 3.3 core context that draws
// into a framebuffer object of the requested physical size. [gui thread]
#include "framework/window/offscreen_render.h"
#include "framework/window/window.h"
// X headers last: their macros (None, Bool, CursorShape) clash with names in other headers.
#include <X11/Xlib.h>
#include <GL/glx.h>

#include "framework/window/glx_context.h"
#include "framework/window/x11_error_trap.h"

namespace brimholt::window {

namespace {

void* glx_lookup(const char* name) {
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// The drawable and context of the render, released in reverse order on every path.
class OffscreenTarget {
 public:
  ~OffscreenTarget() {
    if (display_ == nullptr) return;
    {
      XErrorTrap trap(display_);
      if (context_ != nullptr) glXDestroyContext(display_, context_);
      if (pbuffer_ != 0) glXDestroyPbuffer(display_, pbuffer_);
      if (window_ != 0) XDestroyWindow(display_, window_);
      if (colormap_ != 0) XFreeColormap(display_, colormap_);
      trap.sync_and_take_error();
    }
    XCloseDisplay(display_);
  }

  // Connects and picks a drawable and a context. The context is not left current.
  bool create(std::string* error) {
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
    return context_ != nullptr;
  }

  Display* display() const { return display_; }
  GLXDrawable drawable() const { return drawable_; }
  GLXContext context() const { return context_; }

 private:
  Display* display_ = nullptr;
  GLXPbuffer pbuffer_ = 0;
  Window window_ = 0;
  Colormap colormap_ = 0;
  GLXDrawable drawable_ = 0;
  GLXContext context_ = nullptr;
};

}  // namespace

bool render_to_png(gui::FrameSource& source, const gui::FrameInput& input, int frames, const std::string& path,
                   std::string* error) {
  PhysicalSize size;
  if (!offscreen_size(input, frames, &size, error)) return false;
  OffscreenTarget target;
  if (!target.create(error)) return false;
  XErrorTrap trap(target.display());
  ScopedGlxCurrent current(target.display(), target.drawable(), target.context());
  if (!current.ok()) {
    if (error) *error = "cannot make the OpenGL context current";
    return false;
  }
  return render_frames_to_png(source, input, frames, size, &glx_lookup, path, error);
}

}  // namespace brimholt::window

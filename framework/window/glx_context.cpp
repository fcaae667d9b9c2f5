#include "framework/window/glx_context.h"

#include <cstring>

#include "framework/window/x11_error_trap.h"

namespace brimholt::window {

namespace {

using CreateContextAttribsFn = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalExtFn = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesaFn = int (*)(unsigned int);

constexpr int kContextMajorVersion = 0x2091;  // GLX_CONTEXT_MAJOR_VERSION_ARB
constexpr int kContextMinorVersion = 0x2092;  // GLX_CONTEXT_MINOR_VERSION_ARB
constexpr int kContextProfileMask = 0x9126;   // GLX_CONTEXT_PROFILE_MASK_ARB
constexpr int kContextCoreProfileBit = 0x1;   // GLX_CONTEXT_CORE_PROFILE_BIT_ARB

bool has_extension(Display* display, int screen, const char* name) {
  const char* list = glXQueryExtensionsString(display, screen);
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == '\0' || p[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

template <typename Fn>
Fn glx_function(const char* name) {
  return reinterpret_cast<Fn>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

std::optional<GLXFBConfig> choose_fb_config(Display* display, int screen, GlxSurface surface, std::string* error) {
  int major = 0;
  int minor = 0;
  if (!glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
    if (error) *error = "the X server has no GLX 1.3";
    return std::nullopt;
  }
  const bool window = surface == GlxSurface::Window;
  const int attributes[] = {GLX_X_RENDERABLE, window ? True : static_cast<int>(GLX_DONT_CARE), GLX_DRAWABLE_TYPE,
                            window ? GLX_WINDOW_BIT : GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER,
                            window ? True : static_cast<int>(GLX_DONT_CARE), GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                            GLX_BLUE_SIZE, 8,
                            // A window needs no destination alpha; asking for it can pick a
                            // 32-bit ARGB visual that compositors show translucent.
                            GLX_ALPHA_SIZE, window ? 0 : 8, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
  if (configs == nullptr || count == 0) {
    if (configs) XFree(configs);
    if (error) *error = window ? "no double-buffered RGB8 GLX visual" : "no RGBA8 GLX pbuffer configuration";
    return std::nullopt;
  }
  // glXChooseFBConfig sorts the best match first; for windows keep the first with a plain
  // 24-bit X visual, else the first with a deeper one.
  std::optional<GLXFBConfig> chosen;
  std::optional<GLXFBConfig> deeper;
  for (int i = 0; i < count && !chosen; ++i) {
    if (!window) {
      chosen = configs[i];
      break;
    }
    if (XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i])) {
      if (visual->depth == 24) {
        chosen = configs[i];
      } else if (visual->depth > 24 && !deeper) {
        deeper = configs[i];
      }
      XFree(visual);
    }
  }
  if (!chosen) chosen = deeper;
  XFree(configs);
  if (!chosen && error) *error = "no GLX configuration with a 24-bit X visual";
  return chosen;
}

GLXContext create_core_context(Display* display, GLXFBConfig config, std::string* error) {
  const int screen = DefaultScreen(display);
  if (!has_extension(display, screen, "GLX_ARB_create_context") ||
      !has_extension(display, screen, "GLX_ARB_create_context_profile")) {
    if (error) *error = "the GLX driver cannot create OpenGL core profile contexts";
    return nullptr;
  }
  auto create = glx_function<CreateContextAttribsFn>("glXCreateContextAttribsARB");
  if (create == nullptr) {
    if (error) *error = "glXCreateContextAttribsARB is missing";
    return nullptr;
  }
  const int attributes[] = {kContextMajorVersion,   3,   kContextMinorVersion, 3, kContextProfileMask,
                            kContextCoreProfileBit, None};
  XErrorTrap trap(display);
  GLXContext context = create(display, config, nullptr, True, attributes);
  const int x_error = trap.sync_and_take_error();
  if (context == nullptr || x_error != 0) {
    if (context) glXDestroyContext(display, context);
    if (error) *error = "the GLX driver refused an OpenGL 3.3 core context";
    return nullptr;
  }
  return context;
}

void disable_swap_wait(Display* display, GLXDrawable drawable) {
  const int screen = DefaultScreen(display);
  if (has_extension(display, screen, "GLX_EXT_swap_control")) {
    if (auto fn = glx_function<SwapIntervalExtFn>("glXSwapIntervalEXT")) fn(display, drawable, 0);
  } else if (has_extension(display, screen, "GLX_MESA_swap_control")) {
    if (auto fn = glx_function<SwapIntervalMesaFn>("glXSwapIntervalMESA")) fn(0);
  }
}

ScopedGlxCurrent::ScopedGlxCurrent(Display* display, GLXDrawable drawable, GLXContext context)
    : previous_display_(glXGetCurrentDisplay()),
      previous_draw_(glXGetCurrentDrawable()),
      previous_read_(glXGetCurrentReadDrawable()),
      previous_context_(glXGetCurrentContext()),
      display_(display) {
  ok_ = glXMakeContextCurrent(display, drawable, drawable, context) == True;
}

ScopedGlxCurrent::~ScopedGlxCurrent() {
  if (previous_context_ != nullptr && previous_display_ != nullptr) {
    glXMakeContextCurrent(previous_display_, previous_draw_, previous_read_, previous_context_);
  } else {
    glXMakeContextCurrent(display_, None, None, nullptr);
  }
}

}  // namespace brimholt::window

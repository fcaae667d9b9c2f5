#undef NOGDI
#include <windows.h>

#include "framework/window/wgl_context.h"

#include <cstdint>
#include <cstring>

namespace brimholt::window {

namespace {

constexpr int kContextMajorVersion = 0x2091;  // WGL_CONTEXT_MAJOR_VERSION_ARB
constexpr int kContextMinorVersion = 0x2092;  // WGL_CONTEXT_MINOR_VERSION_ARB
constexpr int kContextProfileMask = 0x9126;   // WGL_CONTEXT_PROFILE_MASK_ARB
constexpr int kContextCoreProfileBit = 0x1;   // WGL_CONTEXT_CORE_PROFILE_BIT_ARB

using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
using GetExtensionsStringFn = const char*(WINAPI*)(HDC);
using SwapIntervalFn = BOOL(WINAPI*)(int);

template <typename Fn>
Fn wgl_function(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

bool has_extension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == '\0' || p[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

bool fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

bool set_pixel_format(HDC dc, std::string* error) {
  if (GetPixelFormat(dc) != 0) return true;  // a window's format is set once for its life
  PIXELFORMATDESCRIPTOR wanted{};
  wanted.nSize = sizeof(wanted);
  wanted.nVersion = 1;
  wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  wanted.iPixelType = PFD_TYPE_RGBA;
  wanted.cColorBits = 24;
  wanted.cAlphaBits = 8;
  wanted.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc, &wanted);
  if (format == 0) return fail(error, "no double-buffered RGBA8 OpenGL pixel format");
  PIXELFORMATDESCRIPTOR chosen{};
  DescribePixelFormat(dc, format, sizeof(chosen), &chosen);
  if (!SetPixelFormat(dc, format, &chosen)) return fail(error, "the window refused its OpenGL pixel format");
  return true;
}

}  // namespace

HGLRC create_core_context(HDC dc, std::string* error) {
  if (!set_pixel_format(dc, error)) return nullptr;
  // The ARB entry points exist only with a context current: a legacy one serves to look
  // them up and goes again.
  HGLRC legacy = wglCreateContext(dc);
  if (legacy == nullptr) {
    fail(error, "the OpenGL driver made no context for the window");
    return nullptr;
  }
  HGLRC context = nullptr;
  {
    ScopedWglCurrent current(dc, legacy);
    if (!current.ok()) {
      wglDeleteContext(legacy);
      fail(error, "cannot make an OpenGL context current");
      return nullptr;
    }
    auto extensions = wgl_function<GetExtensionsStringFn>("wglGetExtensionsStringARB");
    const char* list = extensions ? extensions(dc) : nullptr;
    auto create = wgl_function<CreateContextAttribsFn>("wglCreateContextAttribsARB");
    if (create == nullptr || !has_extension(list, "WGL_ARB_create_context") ||
        !has_extension(list, "WGL_ARB_create_context_profile")) {
      fail(error,
           "the OpenGL driver cannot create OpenGL 3.3 core profile contexts "
           "(no WGL_ARB_create_context_profile)");
    } else {
      const int attributes[] = {kContextMajorVersion,   3, kContextMinorVersion, 3, kContextProfileMask,
                                kContextCoreProfileBit, 0};
      context = create(dc, nullptr, attributes);
      if (context == nullptr) fail(error, "the OpenGL driver refused an OpenGL 3.3 core context");
    }
  }
  wglDeleteContext(legacy);
  return context;
}

void disable_swap_wait() {
  if (auto swap_interval = wgl_function<SwapIntervalFn>("wglSwapIntervalEXT")) swap_interval(0);
}

void* wgl_lookup(const char* name) {
  void* p = reinterpret_cast<void*>(wglGetProcAddress(name));
  // Some drivers answer 1, 2, 3 or -1 for functions they do not have.
  const auto value = reinterpret_cast<std::intptr_t>(p);
  if (value >= -1 && value <= 3) p = nullptr;
  if (p == nullptr) {
    if (HMODULE gl = GetModuleHandleW(L"opengl32.dll")) p = reinterpret_cast<void*>(GetProcAddress(gl, name));
  }
  return p;
}

ScopedWglCurrent::ScopedWglCurrent(HDC dc, HGLRC context)
    : previous_dc_(wglGetCurrentDC()), previous_context_(wglGetCurrentContext()) {
  ok_ = wglMakeCurrent(dc, context) == TRUE;
}

ScopedWglCurrent::~ScopedWglCurrent() {
  if (previous_context_ != nullptr && previous_dc_ != nullptr) {
    wglMakeCurrent(previous_dc_, previous_context_);
  } else {
    wglMakeCurrent(nullptr, nullptr);
  }
}

}  // namespace brimholt::window

// OpenGL 3.3 core contexts on WGL: the pixel format of a window's device context, context
// creation through wglCreateContextAttribsARB (looked up with a short-lived legacy context),
// and saving/restoring whatever context the host had current around our drawing.
// [gui thread] Windows only; include after <windows.h>.
#pragma once

#include <string>

namespace brimholt::window {

// Gives the device context a double-buffered RGBA8 pixel format (once per window) and makes
// an OpenGL 3.3 core profile context for it; nullptr and an error text when the driver has
// no such format, lacks WGL_ARB_create_context(_profile) or refuses the context.
HGLRC create_core_context(HDC dc, std::string* error);

// Turns off waiting for vertical blank for the current context when the driver allows it,
// so that a host's timer never blocks in a buffer swap; frames are paced by the shell.
void disable_swap_wait();

// Looks an OpenGL function up: the extension entry points through wglGetProcAddress (the
// context must be current), the OpenGL 1.1 ones from opengl32.dll.
void* wgl_lookup(const char* name);

// Makes a context current for the scope and puts back the previously current one.
class ScopedWglCurrent {
 public:
  ScopedWglCurrent(HDC dc, HGLRC context);
  ~ScopedWglCurrent();
  ScopedWglCurrent(const ScopedWglCurrent&) = delete;
  ScopedWglCurrent& operator=(const ScopedWglCurrent&) = delete;

  bool ok() const { return ok_; }

 private:
  HDC previous_dc_;
  HGLRC previous_context_;
  bool ok_ = false;
};

}  // namespace brimholt::window

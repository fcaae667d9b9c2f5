// OpenGL 3.3 core contexts on GLX: framebuffer configuration choice, context creation
// through glXCreateContextAttribsARB, and saving/restoring whatever context the host had
// current around our drawing. [gui thread]
#pragma once
// Include after the project's other headers: X defines macros such as None and Bool.

#include <X11/Xlib.h>
#include <GL/glx.h>

#include <optional>
#include <string>

namespace brimholt::window {

enum class GlxSurface : unsigned char { Window, Pbuffer };

// A double-buffered RGB8 configuration with a 24-bit visual (windows) or an RGBA8 one
// (pbuffers); nullopt and an error text when the display has none.
std::optional<GLXFBConfig> choose_fb_config(Display* display, int screen, GlxSurface surface, std::string* error);

// An OpenGL 3.3 core profile context for the configuration; nullptr and an error text when
// the driver cannot make one.
GLXContext create_core_context(Display* display, GLXFBConfig config, std::string* error);

// Turns off waiting for vertical blank on a drawable when the driver allows it, so that a
// host's timer callback never blocks in a buffer swap; frames are paced by the shell.
void disable_swap_wait(Display* display, GLXDrawable drawable);

// Makes a context current for the scope and puts back the previously current one (a host
// may draw with GL on the same thread).
class ScopedGlxCurrent {
 public:
  ScopedGlxCurrent(Display* display, GLXDrawable drawable, GLXContext context);
  ~ScopedGlxCurrent();
  ScopedGlxCurrent(const ScopedGlxCurrent&) = delete;
  ScopedGlxCurrent& operator=(const ScopedGlxCurrent&) = delete;

  bool ok() const { return ok_; }

 private:
  Display* previous_display_;
  GLXDrawable previous_draw_;
  GLXDrawable previous_read_;
  GLXContext previous_context_;
  Display* display_;
  bool ok_ = false;
};

}  // namespace brimholt::window

// The part of an offscreen render every window system shares: the checks of what is asked,
// and, with an OpenGL 3.3 core context current, frames of a source drawn into a framebuffer
// object of the physical size, read back and written to a PNG file. The GLX and WGL renders
// make the context and call this. [gui thread]
#pragma once

#include <string>

#include "framework/gui/frame.h"
#include "framework/window/window_size.h"

namespace brimholt::window {

// The physical size of the image `input` asks for, or false with an error text when the
// request cannot be rendered (no frames, a scale or size that is not a positive number, an
// image larger than the shell opens).
bool offscreen_size(const gui::FrameInput& input, int frames, PhysicalSize* size, std::string* error);

// Looks an OpenGL function up in the current context.
using GlProcLookup = void* (*)(const char* name);

// Renders `frames` frames of the source (the input's events go into the first only) into a
// framebuffer object of `size` and writes the last one to `path`. Needs the context current
// and leaves nothing of its own behind in it.
bool render_frames_to_png(gui::FrameSource& source, const gui::FrameInput& input, int frames, PhysicalSize size,
                          GlProcLookup lookup, const std::string& path, std::string* error);

}  // namespace brimholt::window

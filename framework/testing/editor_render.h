// A product's editor rendered offscreen to a PNG for review, the one way every product's
// display tests do it: a fresh GUI runtime of the editor over the instance, an optional
// preparation of its GUI memory (a drawer open, a selection) and an optional scroll, then
// window::render_to_png; the image is checked for its size, for more than 500 colours (a
// drawn editor, not a blank frame) and, unless scrolled, for the bright header texts.
// Needs an X display (run under framework/testing/with_xvfb.sh). [test thread]
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "framework/gui/context.h"
#include "framework/gui/geometry.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/instance.h"
#include "framework/window/tests/png_probe.h"

namespace brimholt::testing {

struct EditorRender {
  EditorRender(float w, float h, std::string name, std::function<void(gui::Context&)> before = {}, float down = 0.0f,
               std::optional<gui::Vec2> at = std::nullopt)
      : width(w), height(h), file(std::move(name)), prepare(std::move(before)), scroll(down), scroll_at(at) {}

  float width;
  float height;
  std::string file;                            // the PNG's name in the artifacts folder
  std::function<void(gui::Context&)> prepare;  // run before the first frame
  float scroll;                                // points of wheel movement down before the drawn frame
  std::optional<gui::Vec2> scroll_at;          // where the pointer turns the wheel (default: the centre)
};

// Renders `editor` of `instance` as `render` says into `artifacts`/`render.file` (replaced),
// prints the path, checks the image with GoogleTest and returns it (empty when it failed).
window::testing::PngImage render_editor(plugin::Editor& editor, plugin::PluginInstance& instance,
                                        const std::string& artifacts, const EditorRender& render);

}  // namespace brimholt::testing

/*
 * Runs the editor's GUI by hand for one drawn frame, after two warm-up frames when it is to be
 * scrolled, and reads the written PNG back for its checks. The checks use EXPECT, so a failed one
 * is recorded and the image is still returned to the caller.
 */
#include "framework/testing/editor_render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "framework/gui/editor.h"
#include "framework/plugin/gui_context.h"
#include "framework/window/window.h"

namespace brimholt::testing {

window::testing::PngImage render_editor(plugin::Editor& editor, plugin::PluginInstance& instance,
                                        const std::string& artifacts, const EditorRender& r) {
  auto* gui_editor = dynamic_cast<gui::GuiEditor*>(&editor);
  EXPECT_NE(gui_editor, nullptr) << "the product's editor is not one of the GUI layer";
  if (gui_editor == nullptr) return {};
  auto runtime = gui_editor->create_runtime(std::make_shared<plugin::InstanceGuiContext>(instance),
                                            std::make_shared<plugin::KeyboardPolicySlot>());
  if (r.prepare) r.prepare(runtime->context());
  gui::FrameInput input;
  input.width = r.width;
  input.height = r.height;
  if (r.scroll != 0.0f) {
    // Two frames first, so the scroll area knows how far it can scroll.
    gui::FrameInput warm = input;
    // Without a given point a 400 x 300 image puts the pointer at 200, 150.
    const gui::Vec2 at = r.scroll_at.value_or(gui::Vec2{r.width / 2.0f, r.height / 2.0f});
    warm.events.push_back(gui::InputEvent::pointer_moved(at.x, at.y));
    runtime->run_frame(warm);
    warm.events.clear();
    warm.time += 1.0 / 60.0;
    runtime->run_frame(warm);
    // Each frame is 1/60 s after the one before. The wheel goes into the drawn frame alone,
    // negated because r.scroll counts downwards.
    input.time = warm.time + 1.0 / 60.0;
    input.events.push_back(gui::InputEvent::wheel(0.0f, -r.scroll));
  }
  const std::string path = artifacts + "/" + r.file;
  // A PNG left by an earlier run could otherwise pass the checks below when this drawing fails.
  std::filesystem::remove(path);
  std::string error;
  EXPECT_TRUE(window::render_to_png(*runtime, input, 4, path, &error)) << error;
  std::cout << "rendered " << path << "\n";
  window::testing::PngImage image = window::testing::PngImage::load(path);
  EXPECT_EQ(image.width, static_cast<int>(r.width)) << r.file;
  EXPECT_EQ(image.height, static_cast<int>(r.height)) << r.file;
  EXPECT_GT(image.distinct_colours(), 500u) << r.file;
  // The probed strip leaves out 40 pixels on either side, so it is empty unless the image is wider
  // than 80.
  if (r.scroll == 0.0f && image.width > 80) {
    EXPECT_GT(image.bright_pixels(40, 20, image.width - 40, 130, 200), 100) << r.file << ": header texts";
  }
  return image;
}

}  // namespace brimholt::testing

// The kick's editor on a real display (a private Xvfb server), rendered offscreen after a
// note at its default size (with the signal-detail window and the transient detail open)
// and at its smallest size. The images stay in the build folder for review.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "brimholt_kick/src/lib/kick_plugin.h"
#include "brimholt_kick/src/ui/kick_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::kick {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

// A kick from the defaults, 120 ms of it in the lanes.
void play_a_note(testing::OfflineHost& host) {
  plugin::NoteEvent n;
  n.timing = 0;
  n.note = 36;
  n.velocity = 1.0f;
  testing::Channels io(2, std::vector<float>(5760));
  host.process(io, 5760, {}, std::vector<plugin::NoteEvent>{n});
}

gui::InputEvents click_at(gui::Vec2 at) {
  return {gui::InputEvent::pointer_moved(at.x, at.y),
          gui::InputEvent::pointer_button(gui::PointerButton::Primary, true, at.x, at.y),
          gui::InputEvent::pointer_button(gui::PointerButton::Primary, false, at.x, at.y)};
}

TEST(KickEditorRender, WholeEditorAfterANoteAtItsDefaultAndSmallestSize) {
  testing::OfflineHost host(plugin::product_description());
  ASSERT_TRUE(host.activate(48000.0f, 8192));
  play_a_note(host);
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor.get());
  ASSERT_NE(gui_editor, nullptr);
  const auto context = std::make_shared<plugin::InstanceGuiContext>(host.instance());
  struct Case {
    float width, height;
    bool details;
    const char* name;
  };
  for (const Case c : {Case{1600, 900, true, "kick-editor-1600x900.png"},
                       Case{static_cast<float>(gui::kMinimumEditorSize.width),
                            static_cast<float>(gui::kMinimumEditorSize.height), false, "kick-editor-1200x700.png"}}) {
    SCOPED_TRACE(c.name);
    auto runtime = gui_editor->create_runtime(context, std::make_shared<plugin::KeyboardPolicySlot>());
    gui::FrameInput input;
    input.width = c.width;
    input.height = c.height;
    double time = 0.0;
    auto frame = [&](gui::InputEvents events) {
      input.events = std::move(events);
      input.time = time += 1.0 / 60.0;
      runtime->run_frame(input);
    };
    frame({});
    frame({});
    if (c.details) {
      // Where the two openers are, from the same editor headless at this size.
      host.plugin_as<KickPlugin>().kick_params()->editor_state->set_size(
          {static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height)});
      auto probe = testing::GuiHarness::for_editor(host.instance());
      probe->run_frames(2);
      const auto detail = probe->text_center("Signal detail");
      const auto title = probe->text_center(kTransientTitle);
      ASSERT_TRUE(detail && title);
      // The transient detail header lies below the card's first rows: scroll the card to it.
      const gui::Vec2 card{title->x, title->y + 80.0f};
      const gui::InputEvents scroll = {gui::InputEvent::pointer_moved(card.x, card.y),
                                       gui::InputEvent::wheel(0.0f, -4.0f * gui::kWheelNotchPoints)};
      for (const gui::InputEvent& e : scroll) probe->queue(e);
      probe->run_frames(3);
      const auto transient = probe->text_center(kTransientDetailText);
      ASSERT_TRUE(transient);
      frame(click_at(*detail));
      frame({});
      frame(scroll);
      frame({});
      frame({});
      frame(click_at(*transient));
      frame({});
      frame(scroll);
      frame({gui::InputEvent::pointer_gone()});
    }
    input.events.clear();
    input.time = time + 1.0 / 60.0;
    const std::string path = artifact(c.name);
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(window::render_to_png(*runtime, input, 4, path, &error)) << error;
    std::cout << "rendered " << path << "\n";
    const PngImage image = PngImage::load(path);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
  }
}

}  // namespace
}  // namespace brimholt::kick

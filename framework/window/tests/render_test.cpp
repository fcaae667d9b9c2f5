// Offscreen rendering to PNG: what the frame source draws lands in the image at the
// requested size and scale; bad requests fail with a message. The images stay in the build
// folder for review.
#include "framework/window/window.h"

#include <cmath>
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

#include "framework/window/tests/demo_frame_source.h"
#include "framework/window/tests/png_probe.h"

namespace brimholt::window {
namespace {

using testing::DemoFrameSource;
using testing::DemoRecord;
using testing::PngImage;

std::string artefact(const std::string& name) {
  const std::string path = std::string(BRIMHOLT_WINDOW_TEST_ARTIFACTS) + "/" + name;
  std::filesystem::remove(path);
  return path;
}

gui::FrameInput input_of(float width, float height, float scale) {
  gui::FrameInput input;
  input.width = width;
  input.height = height;
  input.pixels_per_point = scale;
  return input;
}

TEST(RenderToPng, DrawsTheSourceAtItsLogicalSizeAndScale) {
  struct Case {
    float scale;
    const char* file;
  };
  for (const Case c : {Case{1.0f, "demo-1x.png"}, Case{2.0f, "demo-2x.png"}, Case{1.25f, "demo-1.25x.png"}}) {
    auto record = std::make_shared<DemoRecord>();
    DemoFrameSource source(record);
    const std::string path = artefact(c.file);
    std::string error;
    ASSERT_TRUE(render_to_png(source, input_of(320, 180, c.scale), 3, path, &error)) << error;
    std::cout << "rendered " << path << "\n";
    EXPECT_EQ(record->frames.size(), 3u);

    const PngImage image = PngImage::load(path);
    ASSERT_EQ(image.width, static_cast<int>(std::lround(320 * c.scale))) << c.file;
    ASSERT_EQ(image.height, static_cast<int>(std::lround(180 * c.scale))) << c.file;
    const auto at = [&](float x) { return static_cast<int>(x * c.scale); };
    // Panel, orange rectangle, green disc and text: the image is not blank.
    EXPECT_GE(image.distinct_colours(), 4u) << c.file;
    EXPECT_TRUE(image.near(at(5), at(5), {30, 60, 90})) << c.file;
    EXPECT_TRUE(image.near(at(70), at(50), {230, 120, 20})) << c.file;
    EXPECT_TRUE(image.near(at(200), at(60), {40, 200, 90})) << c.file;
    EXPECT_GT(image.bright_pixels(at(20), at(100), at(220), at(118)), 20) << c.file;
    // Top row first: the rectangle's top edge is near the top of the image.
    EXPECT_FALSE(image.near(at(70), at(15), {230, 120, 20})) << c.file;
  }
}

TEST(RenderToPng, TextSurvivesAFontAtlasRebuild) {
  for (const bool rebuild : {false, true}) {
    auto record = std::make_shared<DemoRecord>();
    record->text_only = true;
    // On the last frame, so the drawn frame refers to the atlas that was just rebuilt.
    if (rebuild) record->rebuild_fonts_on = {0, 2};
    DemoFrameSource source(record);
    const std::string path = artefact(rebuild ? "demo-fonts-rebuilt.png" : "demo-fonts.png");
    std::string error;
    ASSERT_TRUE(render_to_png(source, input_of(320, 180, 1.0f), 3, path, &error)) << error;
    std::cout << "rendered " << path << "\n";
    const PngImage image = PngImage::load(path);
    ASSERT_EQ(image.width, 320);
    EXPECT_GT(image.bright_pixels(0, 90, 320, 130), 20) << (rebuild ? "rebuilt" : "plain");
  }
}

TEST(RenderToPng, OneSourceRendersAgain) {
  auto record = std::make_shared<DemoRecord>();
  DemoFrameSource source(record);
  std::string error;
  ASSERT_TRUE(render_to_png(source, input_of(100, 100, 1.0f), 1, artefact("demo-again-1.png"), &error)) << error;
  ASSERT_TRUE(render_to_png(source, input_of(100, 100, 1.0f), 1, artefact("demo-again-2.png"), &error)) << error;
}

TEST(RenderToPng, BadRequestsFailWithAReason) {
  auto record = std::make_shared<DemoRecord>();
  DemoFrameSource source(record);
  struct Case {
    const char* what;
    gui::FrameInput input;
    int frames;
    std::string path;
  };
  const std::string ok_path = artefact("never-written.png");
  const Case cases[] = {
      {"no frames", input_of(100, 100, 1.0f), 0, ok_path},
      {"zero width", input_of(0, 100, 1.0f), 1, ok_path},
      {"NaN scale", input_of(100, 100, std::nanf("")), 1, ok_path},
      {"negative scale", input_of(100, 100, -1.0f), 1, ok_path},
      {"too large", input_of(20000, 100, 1.0f), 1, ok_path},
      {"missing folder", input_of(100, 100, 1.0f), 1, std::string(BRIMHOLT_WINDOW_TEST_ARTIFACTS) + "/none/x.png"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(render_to_png(source, c.input, c.frames, c.path, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(ok_path));
}

}  // namespace
}  // namespace brimholt::window

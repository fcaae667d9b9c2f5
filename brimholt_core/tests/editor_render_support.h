// Renders a product editor under a private X server into a PNG in the build folder (kept for
// review) and reads the image back for checks. Used by the display tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/theme.h"
#include "framework/gui/runtime.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::core::test {

// Three frames of an editor of `product_id` (its theme, its product frame around `content`),
// 1600 x 900 unless told, rendered to <artefact folder>/<file_name>. Returns the image read
// back; on a failed render the failure is recorded and the image is empty (width 0).
inline window::testing::PngImage render_product_editor(std::string_view product_id, const plugin::ParamSetter& setter,
                                                       const plugin::BoolParam& bypass, const ProductContent& content,
                                                       const std::string& file_name, float width = 1600.0f,
                                                       float height = 900.0f) {
  const std::string id(product_id);
  gui::GuiRuntime runtime([&](gui::Context& ctx) { install_theme(ctx, id); },
                          [&](gui::Ui& root) { product_frame(root, id, setter, bypass, content); });
  gui::FrameInput input;
  input.width = width;
  input.height = height;
  const std::string path = std::string(BRIMHOLT_DESIGN_TEST_ARTIFACTS) + "/" + file_name;
  std::filesystem::remove(path);
  std::string error;
  if (!window::render_to_png(runtime, input, 3, path, &error)) {
    ADD_FAILURE() << "rendering " << path << " failed: " << error;
    return {};
  }
  std::cout << "rendered " << path << "\n";
  window::testing::PngImage image = window::testing::PngImage::load(path);
  EXPECT_EQ(image.width, static_cast<int>(width));
  EXPECT_EQ(image.height, static_cast<int>(height));
  return image;
}

}  // namespace brimholt::core::test

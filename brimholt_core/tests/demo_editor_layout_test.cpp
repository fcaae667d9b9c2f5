// The design system's demo editors laid out headless at the smallest size an editor window
// takes, at 1600 x 900 and at 2560 x 1440: no overlapping or cut text, no control out of reach.
#include <gtest/gtest.h>

#include <string>

#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/tests/design_demo_editors.h"
#include "framework/gui/editor.h"
#include "framework/testing/layout_check.h"

namespace brimholt::core {
namespace {

const std::vector<plugin::EditorSize> kSizes = {gui::kMinimumEditorSize, {1600, 900}, {2560, 1440}};

void expect_layout_holds(const plugin::ParamSetter& setter, const plugin::BoolParam& bypass,
                         const ProductContent& content) {
  const auto frame = [&](gui::Ui& root) { product_frame(root, "eq", setter, bypass, content); };
  for (const auto& r :
       brimholt::testing::check_frame_layout(frame, kSizes, [](gui::Context& ctx) { install_theme(ctx, "eq"); }))
    EXPECT_TRUE(r.report.ok()) << "at " << r.size.width << " x " << r.size.height << ":\n" << r.report.describe();
}

TEST(DemoEditorLayout, EveryWidgetHoldsAtEverySize) {
  test::WidgetDemo demo;
  expect_layout_holds(demo.setter, demo.bypass,
                      [&](gui::Ui& ui, const ProductInfo& info, std::string_view, const plugin::ParamSetter&,
                          const plugin::BoolParam&) { demo.content(ui, info); });
}

TEST(DemoEditorLayout, TheChromeHoldsAtEverySize) {
  test::ChromeDemo demo;
  expect_layout_holds(demo.rig.setter, demo.rig.params().bypass,
                      [&](gui::Ui& ui, const ProductInfo& info, std::string_view id, const plugin::ParamSetter& setter,
                          const plugin::BoolParam& bypass) { demo.content(ui, info, id, setter, bypass); });
}

}  // namespace
}  // namespace brimholt::core

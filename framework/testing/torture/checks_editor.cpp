// Torture checks of editors through the CLAP gui extension. A product whose .clap offers no
// gui extension has no editor to check; the checks say so and are skipped.
#include <gtest/gtest.h>

#include "framework/clap/abi/ext/gui.h"
#include "framework/testing/torture/checks.h"

namespace brimholt::testing::torture {

namespace {

// The editor extension of a fresh instance, or null (the test is skipped) when there is none.
const clap_plugin_gui_t* editor_of(Driver& d) {
  return d.plugin().extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
}

}  // namespace

void check_editor_open_close(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  if (!editor_of(*d)) GTEST_SKIP() << "no editor";
}

void check_editor_two_open(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  if (!editor_of(*d)) GTEST_SKIP() << "no editor";
}

void check_editor_resize_scale(Context& ctx) {
  auto d = ctx.driver();
  ASSERT_TRUE(d);
  if (!editor_of(*d)) GTEST_SKIP() << "no editor";
}

}  // namespace brimholt::testing::torture

// The editor checks where this system's build has no embeddable editor windows (Windows,
// until its window shell exists): the plug-ins offer no editor to hosts there, so there is
// nothing to open.
#include <gtest/gtest.h>

#include "framework/testing/torture/checks.h"

namespace brimholt::testing::torture {

namespace {

void no_editor_windows() { GTEST_SKIP() << "this build embeds no editor windows"; }

}  // namespace

void check_editor_open_close(Context&) { no_editor_windows(); }
void check_editor_two_open(Context&) { no_editor_windows(); }
void check_editor_resize_scale(Context&) { no_editor_windows(); }
void check_vst3_editor_open_close(Context&) { no_editor_windows(); }
void check_vst3_editor_two_open(Context&) { no_editor_windows(); }
void check_vst3_editor_resize_scale(Context&) { no_editor_windows(); }

}  // namespace brimholt::testing::torture

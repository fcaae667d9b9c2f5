// main() of the bundle test programs: the bundle comes from --bundle <path> or
// $BRIMHOLT_VST3_BUNDLE; listing the tests needs neither.
#include <gtest/gtest.h>

#include "framework/vst3/tests/test_host.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  brimholt::vst3::test_host::g_bundle_path = brimholt::vst3::test_host::bundle_path_from(argc, argv);
  return RUN_ALL_TESTS();
}

// The bundle a per-product bundle test program checks; the build defines the path.
#include "framework/vst3/tests/bundle_path.h"

const char* brimholt_vst3_bundle_path() { return BRIMHOLT_VST3_BUNDLE_PATH; }

// The built bundle a per-product bundle test program checks (defined by the build in
// each program's own bundle_path.cpp). [test thread]
#pragma once

const char* brimholt_vst3_bundle_path();

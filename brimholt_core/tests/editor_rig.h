// An editor's view of a running instance of the framework's test product, for widget tests:
// the plug-in's parameters (a float gain in dB, a skewed tone in Hz, an int latency, a bypass)
// behind a GUI context that records every begin / set / end, as a host would see them.
#pragma once

#include "framework/plugin/gui_context.h"
#include "framework/plugin/instance.h"
#include "framework/testing/recording_gui_context.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::core::test {

struct EditorRig {
  plugin::PluginInstance instance{plugin::product_description()};
  brimholt::testing::RecordingGuiContext recorder{instance};
  plugin::ParamSetter setter{recorder};

  test_product::TestGainParams& params() {
    return static_cast<test_product::TestGainPlugin&>(instance.plugin()).test_params();
  }
  using Event = brimholt::testing::RecordingGuiContext::Event;
  static Event begin(const char* id) { return brimholt::testing::RecordingGuiContext::begin(id); }
  static Event set(const char* id, float v) { return brimholt::testing::RecordingGuiContext::set(id, v); }
  static Event end(const char* id) { return brimholt::testing::RecordingGuiContext::end(id); }
};

}  // namespace brimholt::core::test

// What hosts and stored sessions already hold of the equaliser keeps its meaning: the
// parameter list (ids, order, names, groups, host ids, ranges, texts), a host state and a
// preset file written by an earlier build load and save back byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "brimholt_core/src/design/session/preset_file.h"
#include "brimholt_eq/src/lib/eq_plugin.h"
#include "framework/plugin/instance.h"
#include "framework/tests/stored_state_checks.h"

namespace brimholt::eq {
namespace {

const std::filesystem::path kData = BRIMHOLT_EQ_TEST_DATA;

std::string data(const char* name) {
  const std::string bytes = testing::read_file_bytes(kData / name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

TEST(StoredState, ParameterListIsWhatHostsSawBefore) {
  plugin::PluginInstance instance(plugin::product_description());
  EXPECT_EQ(testing::param_listing(instance.params()), data("param_listing.json"));
}

TEST(StoredState, HostStateSavedBeforeLoadsAndSavesBackByteForByte) {
  const std::string saved = data("state_saved_before.json");
  plugin::PluginInstance instance(plugin::product_description());
  ASSERT_TRUE(instance.load_state(saved));
  EXPECT_EQ(instance.save_state(), saved);
  const auto& eq = static_cast<EqPlugin&>(instance.plugin());
  EXPECT_EQ(eq.eq_params()->editor_state->size(), (plugin::EditorSize{1280, 720}));
  EXPECT_TRUE(eq.eq_params()->bypass.value());
  EXPECT_EQ(eq.eq_params()->bands[3].q.value(), 0.12345679f);
}

TEST(StoredState, PresetSavedBeforeRendersBackByteForByte) {
  const std::string saved = data("preset_saved_before.json");
  std::string error;
  const auto preset = core::read_preset(saved, &error);
  ASSERT_TRUE(preset) << error;
  plugin::PluginInstance instance(plugin::product_description());
  instance.set_state(preset->state);
  const auto rendered = core::render_preset({preset->product, instance.get_state()});
  ASSERT_TRUE(rendered);
  EXPECT_EQ(*rendered, saved);
}

}  // namespace
}  // namespace brimholt::eq

// What hosts and stored sessions already hold of the test product keeps its meaning: the
// parameter list and a host state written by an earlier build (an enum stored by its id,
// one stored by its index, the editor size) load and save back byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "framework/plugin/instance.h"
#include "framework/tests/stored_state_checks.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::test_product {
namespace {

const std::filesystem::path kData = BRIMHOLT_FRAMEWORK_TEST_DATA;

TEST(TestGainStoredState, ParameterListIsWhatHostsSawBefore) {
  plugin::PluginInstance instance(plugin::product_description());
  const std::string saved = testing::read_file_bytes(kData / "test_gain_param_listing.json");
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(testing::param_listing(instance.params()), saved);
}

TEST(TestGainStoredState, HostStateSavedBeforeLoadsAndSavesBackByteForByte) {
  const std::string saved = testing::read_file_bytes(kData / "test_gain_state_saved_before.json");
  ASSERT_FALSE(saved.empty());
  plugin::PluginInstance instance(plugin::product_description());
  ASSERT_TRUE(instance.load_state(saved));
  EXPECT_EQ(instance.save_state(), saved);
  auto& p = static_cast<TestGainPlugin&>(instance.plugin()).test_params();
  EXPECT_EQ(p.polarity.value(), 1);
  EXPECT_EQ(p.flavour.value(), 2);
  EXPECT_EQ(p.editor_state->size(), (plugin::EditorSize{900, 500}));
}

}  // namespace
}  // namespace brimholt::test_product

// Shared pieces of the checks every product's .clap goes through: the file under test, its
// module (opened once per test program), and the product's own description and parameter
// map for comparison. The program is linked with the product library, so
// product_description() is that product's. [test thread]
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/clap/tests/clap_test_host.h"
#include "framework/plugin/instance.h"

namespace brimholt::clap::testing {

// The .clap under test: BRIMHOLT_CLAP_PLUGIN when set, else the path this program was
// built for.
std::string plugin_path();

// The module of plugin_path(), opened on first use; fails the calling test (and returns
// null) when it cannot be opened.
const PluginModule* shared_module();

// A reference instance of the same product, driven directly (not through CLAP).
std::unique_ptr<plugin::PluginInstance> reference_instance();

// A value inside the parameter's range at fraction f of it (whole numbers for stepped ones).
double value_at(const clap_param_info_t& info, double f);

// Whether the product takes note events.
bool takes_notes();

// Base of the checks: a host and one created, initialized plug-in from the shared module;
// more instances on the same host through make_plugin().
class ClapConformance : public ::testing::Test {
 protected:
  void SetUp() override;
  std::unique_ptr<TestPlugin> make_plugin();

  const PluginModule* module_ = nullptr;
  TestHost host_;
  std::unique_ptr<TestPlugin> plugin_;
};

}  // namespace brimholt::clap::testing

// Defined per test program: the path of the .clap it was built to check.
const char* brimholt_clap_plugin_path();

#include "framework/clap/tests/conformance_support.h"

#include <cmath>
#include <cstdlib>

namespace brimholt::clap::testing {

std::string plugin_path() {
  if (const char* env = std::getenv("BRIMHOLT_CLAP_PLUGIN"); env && *env) return env;
  return brimholt_clap_plugin_path();
}

const PluginModule* shared_module() {
  static std::string error;
  static const std::unique_ptr<PluginModule> module = PluginModule::open(plugin_path(), &error);
  if (!module) ADD_FAILURE() << "cannot open " << plugin_path() << ": " << error;
  return module.get();
}

std::unique_ptr<plugin::PluginInstance> reference_instance() {
  return std::make_unique<plugin::PluginInstance>(plugin::product_description());
}

double value_at(const clap_param_info_t& info, double f) {
  const double v = info.min_value + (info.max_value - info.min_value) * f;
  if (info.flags & CLAP_PARAM_IS_STEPPED) return std::round(v);
  // Plain values travel as f32 inside the plug-in; use one that survives the trip.
  return static_cast<double>(static_cast<float>(v));
}

bool takes_notes() {
  const auto& d = plugin::product_description();
  return d.midi_input || d.is_instrument();
}

void ClapConformance::SetUp() {
  module_ = shared_module();
  ASSERT_TRUE(module_);
  plugin_ = make_plugin();
  ASSERT_TRUE(plugin_->ok()) << "create or init failed";
}

std::unique_ptr<TestPlugin> ClapConformance::make_plugin() { return std::make_unique<TestPlugin>(*module_, host_); }

}  // namespace brimholt::clap::testing

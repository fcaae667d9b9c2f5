#include "framework/clap/module.h"

#include <cstring>
#include <exception>

#include "framework/clap/wrapper.h"
#include "framework/plugin/log.h"
#include "framework/plugin/task_executor.h"

namespace brimholt::clap {

const Module& Module::from(const clap_plugin_factory_t* factory) {
  // Factory is standard layout and starts with the CLAP table, so the cast is exact.
  return *reinterpret_cast<const Factory*>(factory)->module;
}

Module::Module(const plugin::PluginDescription& description) : description_(description) {
  for (const std::string& f : description_.clap_features) features_.push_back(f.c_str());
  features_.push_back(nullptr);
  descriptor_ = {};
  descriptor_.clap_version = CLAP_VERSION_INIT;
  descriptor_.id = description_.clap_id.c_str();
  descriptor_.name = description_.name.c_str();
  descriptor_.vendor = description_.vendor.c_str();
  descriptor_.url = description_.url.c_str();
  descriptor_.manual_url = description_.url.c_str();
  descriptor_.support_url = description_.url.c_str();
  descriptor_.version = description_.version.c_str();
  descriptor_.description = description_.clap_description.c_str();
  descriptor_.features = features_.data();

  factory_.clap.get_plugin_count = [](const clap_plugin_factory_t*) -> std::uint32_t { return 1; };
  factory_.clap.get_plugin_descriptor = [](const clap_plugin_factory_t* f,
                                           std::uint32_t index) -> const clap_plugin_descriptor_t* {
    return index == 0 ? &from(f).descriptor() : nullptr;
  };
  factory_.clap.create_plugin = [](const clap_plugin_factory_t* f, const clap_host_t* host,
                                   const char* plugin_id) -> const clap_plugin_t* {
    return from(f).create(host, plugin_id);
  };
  factory_.module = this;
}

bool Module::init(const char*) {
  init_count_.fetch_add(1);
  return true;
}

void Module::deinit() {
  int count = init_count_.load();
  while (count > 0 && !init_count_.compare_exchange_weak(count, count - 1)) {
  }
  // The host is done with the module: the editors' worker ends before it is unloaded.
  if (count == 1) plugin::TaskExecutor::stop_shared();
}

const void* Module::get_factory(const char* factory_id) const {
  if (factory_id && std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) == 0) return &factory_.clap;
  return nullptr;
}

const clap_plugin_t* Module::create(const clap_host_t* host, const char* plugin_id) const {
  if (!host || !plugin_id || std::strcmp(plugin_id, descriptor_.id) != 0) return nullptr;
  if (!clap_version_is_compatible(host->clap_version)) return nullptr;
  try {
    return (new ClapPlugin(description_, &descriptor_, host))->clap();
  } catch (const std::exception& e) {
    plugin::log_error("{}: could not create the plug-in: {}", description_.name, e.what());
  } catch (...) {
  }
  return nullptr;
}

}  // namespace brimholt::clap

// What one plug-in module exports: the descriptor of its single plug-in, built from the
// product's description, and the plug-in factory that creates it. clap_entry.cpp, compiled
// into every product's .clap, owns one Module and forwards the entry functions to it.
// [main thread] for init/deinit; the factory is [any thread] (it only reads).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "framework/clap/abi/entry.h"
#include "framework/plugin/plugin.h"

namespace brimholt::clap {

class Module {
 public:
  explicit Module(const plugin::PluginDescription& description);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Entry init/deinit: nothing to set up, so init always succeeds and repeated pairs are
  // harmless.
  bool init(const char* plugin_path);
  void deinit();
  // "clap.plugin-factory", or null for any other id.
  const void* get_factory(const char* factory_id) const;

  const clap_plugin_descriptor_t& descriptor() const { return descriptor_; }
  const plugin::PluginDescription& description() const { return description_; }

  // Creates the plug-in for exactly our id (compared whole, so a longer id is refused) and
  // a host of a compatible CLAP version; null otherwise.
  const clap_plugin_t* create(const clap_host_t* host, const char* plugin_id) const;

 private:
  // The factory handed to hosts; the struct starts with the CLAP table so the table's
  // address leads back to the module.
  struct Factory {
    clap_plugin_factory_t clap;
    const Module* module;
  };
  static const Module& from(const clap_plugin_factory_t* factory);

  const plugin::PluginDescription& description_;
  std::vector<const char*> features_;  // null-terminated; points into description_
  clap_plugin_descriptor_t descriptor_;
  Factory factory_;
  std::atomic<int> init_count_{0};
};

}  // namespace brimholt::clap

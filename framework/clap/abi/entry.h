// CLAP binary interface, our own declarations: the module entry (the exported data symbol
// `clap_entry`) and the plug-in factory. [main thread]; the factory is [thread-safe].
#pragma once

#include "framework/clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_plugin_entry {
  clap_version_t clap_version;
  // Called once after loading (and again after each deinit); plugin_path is the module's
  // file. False: the module is unusable.
  bool (*init)(const char* plugin_path);
  void (*deinit)(void);
  // A factory by id, or null.
  const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

typedef struct clap_plugin_factory {
  uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
  // Null for an index out of range.
  const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const struct clap_plugin_factory* factory, uint32_t index);
  // Null for an unknown id; the host then calls init on the result.
  const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory, const clap_host_t* host,
                                        const char* plugin_id);
} clap_plugin_factory_t;

#ifdef __cplusplus
}
#endif

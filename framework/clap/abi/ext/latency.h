// CLAP binary interface, our own declarations: the latency extension.
// Plug-in get: [main thread, while being activated or active]. Host changed: [main
// thread, only during activate]; an active plug-in asks for a restart instead.
#pragma once

#include "framework/clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CLAP_EXT_LATENCY "clap.latency"

typedef struct clap_plugin_latency {
  uint32_t (*get)(const clap_plugin_t* plugin);  // samples
} clap_plugin_latency_t;

typedef struct clap_host_latency {
  void (*changed)(const clap_host_t* host);
} clap_host_latency_t;

#ifdef __cplusplus
}
#endif

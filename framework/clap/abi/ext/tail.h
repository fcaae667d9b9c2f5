// CLAP binary interface, our own declarations: the tail extension.
// Plug-in get: [main or audio thread]. Host changed: [audio thread].
#pragma once

#include "framework/clap/abi/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CLAP_EXT_TAIL "clap.tail"

typedef struct clap_plugin_tail {
  // Samples of output after the input went silent; INT32_MAX or more: infinite.
  uint32_t (*get)(const clap_plugin_t* plugin);
} clap_plugin_tail_t;

typedef struct clap_host_tail {
  void (*changed)(const clap_host_t* host);
} clap_host_tail_t;

#ifdef __cplusplus
}
#endif

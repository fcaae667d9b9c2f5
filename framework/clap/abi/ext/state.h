// CLAP binary interface, our own declarations: the state extension. [main thread]
#pragma once

#include "framework/clap/abi/plugin.h"
#include "framework/clap/abi/stream.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CLAP_EXT_STATE "clap.state"

typedef struct clap_plugin_state {
  bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
  bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
  // The plug-in's state changed in a way the host cannot see from parameter events.
  void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

#ifdef __cplusplus
}
#endif

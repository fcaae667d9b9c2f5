// CLAP binary interface, our own declarations: the host as a plug-in sees it.
// Function threads: get_extension [thread-safe], request_restart / request_process /
// request_callback [thread-safe].
#pragma once

#include "framework/clap/abi/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_host {
  clap_version_t clap_version;
  void* host_data;  // reserved for the host
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  // A host extension by id, or null.
  const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
  // Deactivate and reactivate the plug-in (latency changed while active, ...).
  void (*request_restart)(const struct clap_host* host);
  // Activate and start processing.
  void (*request_process)(const struct clap_host* host);
  // Schedule a call to clap_plugin.on_main_thread.
  void (*request_callback)(const struct clap_host* host);
} clap_host_t;

#ifdef __cplusplus
}
#endif

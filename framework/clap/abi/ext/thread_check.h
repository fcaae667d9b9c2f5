// CLAP binary interface, our own declarations: the host tells which thread is which.
// [any thread]
#pragma once

#include "framework/clap/abi/host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CLAP_EXT_THREAD_CHECK "clap.thread-check"

typedef struct clap_host_thread_check {
  bool (*is_main_thread)(const clap_host_t* host);
  bool (*is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

#ifdef __cplusplus
}
#endif

// CLAP binary interface, our own declarations: the byte streams of state save and load.
// [main thread]; a stream may move fewer bytes per call than asked.
#pragma once

#include "framework/clap/abi/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct clap_istream {
  void* ctx;  // reserved for the host
  // Bytes read (at most size); 0 at the end of the stream, -1 on error.
  int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
  void* ctx;  // reserved for the host
  // Bytes written (at most size); -1 on error.
  int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

#ifdef __cplusplus
}
#endif

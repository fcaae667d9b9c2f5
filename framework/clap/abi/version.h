// CLAP binary interface, our own declarations: the interface version and the basic types
// every other part uses (ids, fixed-point time, name sizes). Only what this code base
// needs is declared. [any thread] Plain data.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Symbols a plug-in module exports.
#if defined(_WIN32)
#define CLAP_EXPORT __declspec(dllexport)
#else
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

typedef struct clap_version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
} clap_version_t;

// The version these declarations follow: 1.2.2.
#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 2
#define CLAP_VERSION_INIT \
  { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION }

// Every 1.x interface is binary compatible with every other; 0.x ones are drafts.
static inline bool clap_version_is_compatible(clap_version_t v) { return v.major >= 1; }

typedef uint32_t clap_id;
#define CLAP_INVALID_ID UINT32_MAX

// Fixed-point musical and wall-clock time: value * 2^31.
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
#define CLAP_BEATTIME_FACTOR (1LL << 31)
#define CLAP_SECTIME_FACTOR (1LL << 31)

// Sizes of the fixed character arrays in info structs, terminating zero included.
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

#ifdef __cplusplus
}
#endif

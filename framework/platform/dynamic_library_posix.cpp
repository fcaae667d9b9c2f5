/*
 * Wraps the dlopen calls so that a null library is accepted: lookup returns null and closing does
 * nothing.
 */
#include "framework/platform/dynamic_library.h"

#include <dlfcn.h>

namespace brimholt::platform {

void* open_library(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) {
    // Reading dlerror clears it, so it is called once.
    const char* why = dlerror();
    *error = why ? why : "unknown error";
  }
  return handle;
}

void* library_symbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void close_library(void* library) {
  if (library) dlclose(library);
}

}  // namespace brimholt::platform

// Opening a shared library at run time and looking up its symbols: dlopen on Linux,
// LoadLibraryW on Windows (the path is UTF-8 on every system). [any thread]
#pragma once

#include <string>

namespace brimholt::platform {

// The library at path (or a name the system's search finds), with every symbol bound now and
// none of them made visible to other libraries. Null, with the system's reason in *error,
// when it cannot be opened.
void* open_library(const std::string& path, std::string* error);
// The address of an exported function or variable, or null.
void* library_symbol(void* library, const char* name);
void close_library(void* library);

}  // namespace brimholt::platform

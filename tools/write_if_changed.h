// Shared by the build tools: rewrite a generated file only when its content changes, so that
// rebuilds stay incremental.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace brimholt::tools {

inline bool write_if_changed(const std::string& path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  if (old) {
    std::string current((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (current == text) return true;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace brimholt::tools

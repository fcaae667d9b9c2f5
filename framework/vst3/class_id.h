// VST3 class ids of our products: the 16 ASCII bytes of a product's class id stored in COM
// GUID byte order (bytes 0-3 reversed, 4-5 reversed, 6-7 reversed, 8-15 as they are) on
// every platform, so hosts and sessions see the same id on Windows and Linux.
// [any thread] Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "framework/vst3/abi/base.h"

namespace brimholt::vst3 {

// The id hosts see for 16 ASCII bytes; the inverse of class_id_text.
inline abi::Uid class_id_from_text(std::string_view sixteen) {
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  abi::Uid id{};
  for (int i = 0; i < 16; ++i) {
    const auto k = static_cast<std::size_t>(kOrder[i]);
    id.bytes[i] = k < sixteen.size() ? sixteen[k] : '\0';
  }
  return id;
}

// The 16 ASCII bytes of a class id as hosts see it.
inline std::string class_id_text(const char* bytes) {
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string text(16, '\0');
  for (int i = 0; i < 16; ++i) text[static_cast<std::size_t>(kOrder[i])] = bytes[i];
  return text;
}

}  // namespace brimholt::vst3

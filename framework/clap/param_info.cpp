#include "framework/clap/param_info.h"

#include <algorithm>
#include <cstring>

namespace brimholt::clap {

void copy_text(std::string_view text, char* out, std::size_t capacity) {
  if (!out || capacity == 0) return;
  std::size_t n = std::min(text.size(), capacity - 1);
  if (n < text.size()) {
    // Do not end inside a multi-byte character: back off over continuation bytes.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

void fill_param_info(const plugin::ParamEntry& entry, std::uint32_t host_id, clap_param_info_t& info) {
  const plugin::Param& p = *entry.param;
  std::memset(&info, 0, sizeof info);
  info.id = host_id;
  info.flags = CLAP_PARAM_IS_AUTOMATABLE;
  switch (p.kind()) {
    case plugin::ParamKind::Float: break;
    case plugin::ParamKind::Int: info.flags |= CLAP_PARAM_IS_STEPPED; break;
    case plugin::ParamKind::Bool:
      // Every product's "bypass" is an ordinary automatable switch with its own crossfade,
      // not the host's bypass: hosts must not take it over.
      info.flags |= CLAP_PARAM_IS_STEPPED;
      break;
    case plugin::ParamKind::Enum: info.flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM; break;
  }
  info.cookie = nullptr;
  copy_text(p.name(), info.name, sizeof info.name);
  copy_text(entry.group, info.module, sizeof info.module);
  info.min_value = static_cast<double>(p.preview_plain(0.0f));
  info.max_value = static_cast<double>(p.preview_plain(1.0f));
  info.default_value = static_cast<double>(p.default_plain_value());
}

}  // namespace brimholt::clap

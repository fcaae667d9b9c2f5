#include "framework/plugin/gui_context.h"

#include <algorithm>

namespace brimholt::plugin {

bool HostKeyboardPolicy::editor_keeps(std::string_view key) const {
  switch (mode) {
    case Mode::ConsumeAll: return true;
    case Mode::PassAll: return false;
    case Mode::ConsumeListed: return std::find(keys.begin(), keys.end(), key) != keys.end();
  }
  return false;
}

}  // namespace brimholt::plugin

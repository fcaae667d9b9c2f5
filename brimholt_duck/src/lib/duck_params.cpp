/*
 * Only logs the key it is handed; no parameter value changes here.
 */
#include "brimholt_duck/src/lib/duck_params.h"

#include "framework/plugin/log.h"

namespace brimholt::duck {

void DuckParams::report_unknown_field(std::string_view key) const {
  plugin::log_trace("Unknown serialized field name: {}", key);
}

}  // namespace brimholt::duck

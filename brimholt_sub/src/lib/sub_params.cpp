/*
 * Sends a stored key that matches no known field to the debug log and changes no parameter.
 */
#include "brimholt_sub/src/lib/sub_params.h"

#include "framework/plugin/log.h"

namespace brimholt::sub {

void SubParams::report_unknown_field(std::string_view key) const {
  plugin::log_debug("Unknown serialized field name: {} (this may not be accurate when using nested param structs)",
                    key);
}

}  // namespace brimholt::sub

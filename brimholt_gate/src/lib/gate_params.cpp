#include "brimholt_gate/src/lib/gate_params.h"

#include "framework/plugin/log.h"

namespace brimholt::gate {

void GateParams::report_unknown_field(std::string_view key) const {
  plugin::log_trace("Unknown serialized field name: {}", key);
}

}  // namespace brimholt::gate

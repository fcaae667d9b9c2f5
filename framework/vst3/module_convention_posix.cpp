#include "framework/vst3/module_convention.h"

namespace brimholt::vst3 {

const ModuleConvention& module_convention() {
  static constexpr ModuleConvention kLinux{"x86_64-linux", ".so", "ModuleEntry", "ModuleExit", true};
  return kLinux;
}

}  // namespace brimholt::vst3

#include "framework/vst3/module_convention.h"

namespace brimholt::vst3 {

const ModuleConvention& module_convention() {
  static constexpr ModuleConvention kWindows{"x86_64-win", ".vst3", "InitDll", "ExitDll", false};
  return kWindows;
}

}  // namespace brimholt::vst3

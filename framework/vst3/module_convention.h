// How a VST3 module is laid out and entered on this system: the binary's folder inside the
// bundle and its file suffix, and the functions a host calls after loading it and before
// unloading it. Hosts of ours (the test host) read it. [any thread] Constant data.
#pragma once

namespace brimholt::vst3 {

struct ModuleConvention {
  const char* architecture_folder;  // under <bundle>/Contents/
  const char* binary_suffix;
  const char* entry;        // called once after loading
  const char* exit;         // called once before unloading
  bool entry_takes_handle;  // entry(void* library_handle) rather than entry()
};

const ModuleConvention& module_convention();

}  // namespace brimholt::vst3

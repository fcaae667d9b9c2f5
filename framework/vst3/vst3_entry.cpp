// The exported entry points of a product's VST3 module; compiled into each product's
// bundle (the product library supplies product_description()). Only these symbols leave
// the module (exports.map). [main thread]
#include "framework/plugin/guarded.h"
#include "framework/plugin/plugin.h"
#include "framework/plugin/task_executor.h"
#include "framework/vst3/factory.h"

#if defined(_WIN32)
#define BRIMHOLT_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define BRIMHOLT_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The product's description is built on the first call (it allocates): a throw there
// gives the host no factory.
BRIMHOLT_VST3_EXPORT brimholt::vst3::abi::IPluginFactory* BRIMHOLT_VST3_API GetPluginFactory() {
  using brimholt::vst3::abi::IPluginFactory;
  return brimholt::plugin::guarded("VST3", "GetPluginFactory", static_cast<IPluginFactory*>(nullptr), [] {
    return brimholt::vst3::plugin_factory(brimholt::plugin::product_description());
  });
}

#if defined(_WIN32)
// The host calls these after loading and before unloading the module; the editors' worker
// ends before the module goes.
BRIMHOLT_VST3_EXPORT bool InitDll() { return true; }
BRIMHOLT_VST3_EXPORT bool ExitDll() {
  brimholt::plugin::TaskExecutor::stop_shared();
  return true;
}
#else
// The host calls these after loading and before unloading the module; the editors' worker
// ends before the module goes.
BRIMHOLT_VST3_EXPORT bool ModuleEntry(void* /*library_handle*/) { return true; }
BRIMHOLT_VST3_EXPORT bool ModuleExit() {
  brimholt::plugin::TaskExecutor::stop_shared();
  return true;
}
#endif

// The one symbol a product's .clap exports: clap_entry, the CLAP module entry, forwarding
// to the framework's Module built from this product's description. Compiled into each
// product's plug-in module (never into a library), so product_description() resolves to
// that product.
#include "framework/clap/abi/entry.h"
#include "framework/clap/module.h"
#include "framework/plugin/plugin.h"

namespace {

brimholt::clap::Module& module() {
  static brimholt::clap::Module instance(brimholt::plugin::product_description());
  return instance;
}

bool entry_init(const char* plugin_path) { return module().init(plugin_path); }
void entry_deinit() { module().deinit(); }
const void* entry_get_factory(const char* factory_id) { return module().get_factory(factory_id); }

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entry_init, entry_deinit,
                                                               entry_get_factory};

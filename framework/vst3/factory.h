// The module's plug-in factory: exactly one class, the product, described from its
// PluginDescription (vendor, URL, e-mail, name, "Audio Module Class", subcategories,
// version, class id). [any thread] Reference counting is atomic; the factory lives as long
// as the module.
#pragma once

#include "framework/plugin/plugin.h"
#include "framework/vst3/abi/factory.h"

namespace brimholt::vst3 {

// The version string class infos report for the interface level we implement.
inline constexpr const char* kSdkVersionText = "VST 3.7.9";

// The factory of this module for the product's description, with one reference added for
// the caller. Every call returns the same object.
abi::IPluginFactory* plugin_factory(const plugin::PluginDescription& description);

}  // namespace brimholt::vst3

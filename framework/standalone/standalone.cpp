#include "framework/standalone/standalone.h"

#include <cstdio>

namespace brimholt::standalone {

int run(const plugin::PluginDescription& description, int, char**) {
  std::printf("%s %s: the standalone host is not built yet; nothing to run.\n", description.name.c_str(),
              description.version.c_str());
  return 0;
}

}  // namespace brimholt::standalone

#include "framework/standalone/standalone.h"

#include <cstdio>

#include "framework/standalone/options.h"
#include "framework/standalone/standalone_host.h"
#include "framework/standalone/stop_signals.h"

namespace brimholt::standalone {

int run(const plugin::PluginDescription& description, int argc, char** argv) {
  ParseOutcome outcome = parse_options(description, argc, argv);
  if (!outcome.options) {
    std::fputs(outcome.text.c_str(), outcome.exit_code == 0 ? stdout : stderr);
    return outcome.exit_code;
  }
  // Handlers first, so a stop during start-up still ends the program cleanly.
  StopSignals stop;
  StandaloneHost host(description, std::move(*outcome.options));
  return host.run(stop);
}

}  // namespace brimholt::standalone

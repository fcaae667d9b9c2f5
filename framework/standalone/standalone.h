// The standalone host: runs one product as a console program with its own audio back end
// and editor window. [main thread]
#pragma once

#include "framework/plugin/plugin.h"

namespace brimholt::standalone {

// Parses the command line, starts audio and the editor, and returns the exit status.
int run(const plugin::PluginDescription& description, int argc, char** argv);

}  // namespace brimholt::standalone

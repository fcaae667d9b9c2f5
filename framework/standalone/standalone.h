// The standalone host's entry: runs one product as a console program with its own audio back
// end (JACK, WASAPI, dummy) and editor window. [main thread]
#pragma once

#include "framework/plugin/plugin.h"

namespace brimholt::standalone {

// Parses the command line, runs the program and returns its exit status: 0 after --help,
// SIGINT/SIGTERM or a closed editor window; 1 when it cannot start or the stream dies; 2
// for a bad command line.
int run(const plugin::PluginDescription& description, int argc, char** argv);

}  // namespace brimholt::standalone

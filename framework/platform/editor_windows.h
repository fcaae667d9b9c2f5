// Whether this system's build can embed editor windows in a host's window. Where it cannot,
// the plug-ins tell hosts they have no editor (no CLAP gui extension, no VST3 view), which
// hosts handle as a plug-in without a GUI. [any thread]
#pragma once

namespace brimholt::platform {

bool embedded_editors_available();

}  // namespace brimholt::platform

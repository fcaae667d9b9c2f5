// Whether the process is ending (the system runs the static destructors of the program and
// its modules after it stopped every other thread). [any thread]
#pragma once

namespace brimholt::platform {

bool process_is_exiting();

}  // namespace brimholt::platform

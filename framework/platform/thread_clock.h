// A clock for timing work on the calling thread, in seconds from an arbitrary start: the
// thread's CPU time where the system counts it finely (POSIX), else the steady clock
// (Windows counts thread times in scheduler ticks of 10 to 16 ms, too coarse for timing a
// few milliseconds of processing). [any thread]
#pragma once

namespace brimholt::platform {

double thread_work_seconds();

}  // namespace brimholt::platform

// CLAP 1.2.2 binary interface as this code base uses it: every declaration in one include.
// Written from the published ABI; nothing here is generated or copied.
#pragma once

#include "framework/clap/abi/entry.h"
#include "framework/clap/abi/events.h"
#include "framework/clap/abi/ext/audio_ports.h"
#include "framework/clap/abi/ext/gui.h"
#include "framework/clap/abi/ext/latency.h"
#include "framework/clap/abi/ext/note_ports.h"
#include "framework/clap/abi/ext/params.h"
#include "framework/clap/abi/ext/posix_fd_support.h"
#include "framework/clap/abi/ext/state.h"
#include "framework/clap/abi/ext/tail.h"
#include "framework/clap/abi/ext/thread_check.h"
#include "framework/clap/abi/ext/timer_support.h"
#include "framework/clap/abi/host.h"
#include "framework/clap/abi/plugin.h"
#include "framework/clap/abi/process.h"
#include "framework/clap/abi/stream.h"
#include "framework/clap/abi/version.h"

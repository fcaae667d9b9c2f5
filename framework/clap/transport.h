// Host transport in CLAP form -> the framework's Transport, carrying exactly the fields the
// host's flags say are valid (a non-finite or non-positive tempo and a time signature with a
// zero part count as absent) and nothing derived. [audio thread] real-time safe.
#pragma once

#include "framework/clap/abi/events.h"
#include "framework/plugin/transport.h"

namespace brimholt::clap {

// A null transport (free running) gives a stopped transport with no positions.
plugin::Transport transport_from_clap(const clap_event_transport_t* transport, float sample_rate) noexcept;

}  // namespace brimholt::clap

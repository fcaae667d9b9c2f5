// Float-to-integer conversion that saturates (NaN gives 0, values beyond the target's range
// give its minimum or maximum, everything else truncates towards zero): the core's one
// conversion, under the name the equaliser's code uses.
// [any thread] Pure function; real-time safe.
#pragma once

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::eq {

using core::saturating_cast;

}  // namespace brimholt::eq

// Number texts of the effects widgets: a value with exactly one decimal place (42.66 shows
// as "42.7"). [any thread] Pure function.
#pragma once

#include <string>

namespace brimholt::effects {

std::string one_decimal(float value);

}  // namespace brimholt::effects

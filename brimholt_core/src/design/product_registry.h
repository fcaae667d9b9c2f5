// The product registry: display name, category, tagline, help text and the two colours of
// each Brimholt product, looked up by product id.
// [any thread] Pure lookup over static data; no allocation.
#pragma once

#include <string_view>

#include "brimholt_core/src/design/color.h"

namespace brimholt::core {

struct ProductInfo {
  std::string_view name;      // display name, upper case (UTF-8, static)
  std::string_view category;  // "FORM / KIND"; one beginning with "ANALYSIS" marks an analysis editor
  std::string_view tagline;   // one sentence: first line of the help popup
  std::string_view help;      // usage text: second line of the help popup
  Color primary;              // theme accent, emblem outline, power colour
  Color secondary;            // "instrument-secondary", emblem stem
};

// The entry of a product id ("eq", "svx", "tune", ...), compared byte for byte. An id that is
// not in the registry stops the program with "unknown Brimholt product: " and the id.
ProductInfo product_info(std::string_view product_id);

}  // namespace brimholt::core

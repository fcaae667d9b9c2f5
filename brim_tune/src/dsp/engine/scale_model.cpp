#include "brim_tune/src/dsp/engine/scale_model.h"

#include <algorithm>

namespace brimholt::tune {

NoteMask scale_mask(std::int32_t key, std::int32_t scale) noexcept {
  const NoteMask& pattern = kScalePatterns[static_cast<std::size_t>(std::clamp(scale, 0, kScaleCount - 1))];
  NoteMask mask{};
  // The key is reduced first so that n - key cannot overflow for any key.
  const std::int32_t root = ((key % 12) + 12) % 12;
  for (std::int32_t n = 0; n < 12; ++n)
    mask[static_cast<std::size_t>(n)] = pattern[static_cast<std::size_t>((n - root + 12) % 12)];
  return mask;
}

}  // namespace brimholt::tune

// Makes this process's file writes fail past a size, as on a full disk: writes beyond the
// limit return an error (EFBIG) instead of raising a signal. For tests that check what a
// failed write leaves behind; call it only in a child process (a death-test body), since
// the limit cannot be raised again.
#pragma once

#include <cstdint>

namespace brimholt::testing {

// Returns false when the limit could not be set.
bool limit_file_size(std::uint64_t bytes);

}  // namespace brimholt::testing

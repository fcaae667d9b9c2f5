#include "framework/testing/file_size_limit.h"

namespace brimholt::testing {

// Windows has no per-process file size limit.
bool limit_file_size(std::uint64_t /*bytes*/) { return false; }

}  // namespace brimholt::testing

#include "framework/testing/file_size_limit.h"

#include <csignal>

#include <sys/resource.h>

namespace brimholt::testing {

bool limit_file_size(std::uint64_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace brimholt::testing

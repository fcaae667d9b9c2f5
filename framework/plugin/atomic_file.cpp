#include "framework/plugin/atomic_file.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <string>

namespace brimholt::plugin::detail {

std::filesystem::path temporary_sibling(const std::filesystem::path& target, std::uint64_t process_id) {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t seed = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }();
  const std::uint64_t n = seed ^ (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull) ^ process_id;
  static const char* hex = "0123456789abcdef";
  std::string suffix = ".";
  for (int shift = 60; shift >= 0; shift -= 4) suffix.push_back(hex[(n >> shift) & 15]);
  // Concatenated as paths, so a name outside ASCII stays as the system spells it.
  std::filesystem::path name(".");
  name += target.filename();
  name += suffix;
  return target.parent_path() / name;
}

}  // namespace brimholt::plugin::detail

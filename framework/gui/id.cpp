#include "framework/gui/id.h"

namespace brimholt::gui {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = kFnvOffset;
  for (const char c : text) {
    h ^= static_cast<std::uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}

// Final avalanche so that combining ids by xor does not cancel structure.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x == 0 ? 1 : x;
}

}  // namespace

Id::Id(std::string_view text) : value_(mix(fnv1a(text))) {}

Id Id::with(std::string_view text) const { return from_value(mix(value_ ^ (fnv1a(text) * kFnvPrime))); }

Id Id::with(std::uint64_t number) const { return from_value(mix(value_ ^ mix(number ^ 0x5bd1e995ull))); }

Id Id::with(const void* object) const {
  return with(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object)));
}

std::uint32_t Id::toolkit_id() const {
  const auto v = static_cast<std::uint32_t>(value_ ^ (value_ >> 32));
  return v == 0 ? 1u : v;
}

}  // namespace brimholt::gui

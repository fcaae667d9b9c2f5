// Errors of the loudness meter and a small value-or-error result for its constructors.
// [any thread] Plain values; no allocation.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

namespace brimholt::core {

// What the loudness measurement reports when it refuses a request. The names are what
// products print after their log prefix ("Failed to initialize OutputMeter: NoMem").
enum class MeterError : std::uint8_t {
  NoMem,                // out of memory, or a channel count / sample rate outside the limits
  InvalidMode,          // a value was asked for that the measurement does not keep
  InvalidChannelIndex,  // a channel index or a channel list that does not fit the meter
};

constexpr std::string_view meter_error_name(MeterError error) noexcept {
  switch (error) {
    case MeterError::NoMem: return "NoMem";
    case MeterError::InvalidMode: return "InvalidMode";
    case MeterError::InvalidChannelIndex: return "InvalidChannelIndex";
  }
  return "InvalidMode";
}

// A value or a MeterError. Check ok() before value().
template <typename T>
class MeterResult {
 public:
  MeterResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  MeterResult(MeterError error) : v_(std::in_place_index<1>, error) {}    // NOLINT: implicit by design

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  MeterError error() const {
    assert(!ok());
    return std::get<1>(v_);
  }

 private:
  std::variant<T, MeterError> v_;
};

}  // namespace brimholt::core

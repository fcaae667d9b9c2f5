// Widget and memory ids: a 64-bit hash of text, combinable with more text, numbers or object
// identities. Independent of the toolkit's own id stack, which only its native widgets use.
// `Id("host-keyboard-policy")` is hashed from the text alone, so such "global" ids are the
// same in every scope; `ui.id().with("product-help")` is salted by the enclosing UI.
// [any thread] Plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace brimholt::gui {

class Id {
 public:
  // The null id (no widget); never produced by hashing.
  constexpr Id() = default;
  explicit Id(std::string_view text);
  explicit Id(const char* text) : Id(std::string_view(text)) {}
  static constexpr Id from_value(std::uint64_t v) { return Id(v, 0); }
  static constexpr Id null() { return Id(); }

  // A child id: this id combined with text, a number or an object's address.
  Id with(std::string_view text) const;
  Id with(const char* text) const { return with(std::string_view(text)); }
  Id with(std::uint64_t number) const;
  Id with(int number) const { return with(static_cast<std::uint64_t>(static_cast<std::int64_t>(number))); }
  Id with(std::uint32_t number) const { return with(static_cast<std::uint64_t>(number)); }
  Id with(const void* object) const;
  // Combined with another id (a child UI salted by a widget's id).
  Id with(Id other) const { return with(other.value()); }

  constexpr std::uint64_t value() const { return value_; }
  constexpr bool is_null() const { return value_ == 0; }
  // The 32-bit id handed to the toolkit for native widgets and windows (never 0).
  std::uint32_t toolkit_id() const;

  constexpr bool operator==(const Id&) const = default;
  constexpr auto operator<=>(const Id&) const = default;

 private:
  constexpr Id(std::uint64_t v, int) : value_(v) {}
  std::uint64_t value_ = 0;
};

}  // namespace brimholt::gui

template <>
struct std::hash<brimholt::gui::Id> {
  std::size_t operator()(const brimholt::gui::Id& id) const noexcept { return static_cast<std::size_t>(id.value()); }
};

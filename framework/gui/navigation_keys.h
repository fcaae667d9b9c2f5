// The navigation-key list of the host keyboard policy, one builder for every product's
// editor: the editor keeps these keys from the host while no text field is being edited
// and no Ctrl, Command or Alt is held.
// [any thread] Pure functions (navigation_keys allocates its result).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brimholt::gui {

// The keys every editor keeps, in this order; products add none of their own.
inline constexpr std::array<std::string_view, 7> kNavigationKeyNames{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown",
                                                                     "Tab",       "Enter",      "Escape"};

// Whether a name is a W3C UI Events key value: exactly one printable character (" ", "a",
// "é"), or one of the standard's named key values ("Enter", "F5", "MediaPlayPause").
bool is_key_value(std::string_view name);

// One key value per name, in the given order, in a vector whose capacity is exactly the
// number of names. A name that is not a key value is a programming error (the names are
// fixed in the code): the program stops with "Valid navigation key".
std::vector<std::string> navigation_keys(std::span<const std::string_view> names);
// The seven keys of kNavigationKeyNames.
std::vector<std::string> navigation_keys();

}  // namespace brimholt::gui

// How a UI places what it allocates: main direction (left to right, right to left, top down,
// bottom up), wrapping of horizontal rows, and alignment across the main direction.
// [any thread] Plain values.
#pragma once

#include <cstdint>

#include "framework/gui/geometry.h"

namespace brimholt::gui {

enum class Direction : std::uint8_t { LeftToRight, RightToLeft, TopDown, BottomUp };

struct Layout {
  Direction main_dir = Direction::TopDown;
  bool main_wrap = false;  // horizontal rows continue on a new row when full
  Align cross_align = Align::Min;
  bool cross_justify = false;  // items take the full cross size

  static constexpr Layout top_down(Align cross = Align::Min) { return {Direction::TopDown, false, cross, false}; }
  static constexpr Layout top_down_justified(Align cross = Align::Min) {
    return {Direction::TopDown, false, cross, true};
  }
  static constexpr Layout bottom_up(Align cross = Align::Min) { return {Direction::BottomUp, false, cross, false}; }
  static constexpr Layout left_to_right(Align cross = Align::Center) {
    return {Direction::LeftToRight, false, cross, false};
  }
  static constexpr Layout right_to_left(Align cross = Align::Center) {
    return {Direction::RightToLeft, false, cross, false};
  }

  constexpr Layout with_main_wrap(bool wrap) const {
    Layout l = *this;
    l.main_wrap = wrap;
    return l;
  }
  constexpr Layout with_cross_align(Align a) const {
    Layout l = *this;
    l.cross_align = a;
    return l;
  }
  constexpr Layout with_cross_justify(bool j) const {
    Layout l = *this;
    l.cross_justify = j;
    return l;
  }

  constexpr bool is_horizontal() const {
    return main_dir == Direction::LeftToRight || main_dir == Direction::RightToLeft;
  }
  constexpr bool is_vertical() const { return !is_horizontal(); }
  // Whether nested horizontal layouts should run right to left: a right-to-left layout,
  // or a vertical one aligned to the right.
  constexpr bool prefer_right_to_left() const {
    return main_dir == Direction::RightToLeft || (is_vertical() && cross_align == Align::Max);
  }
  constexpr bool operator==(const Layout&) const = default;
};

}  // namespace brimholt::gui

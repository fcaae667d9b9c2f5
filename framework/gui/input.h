// One frame's input as the widgets see it: the ordered event list the window shell
// collected (filtered and consumed as the frame goes on), the pointer, modifiers, wheel,
// window focus and time.
//
// Filters (`retain`) remove events before widgets run: the editor never sees them and they
// are reported back as unconsumed, so the host may get them. Consumers (`consume_*`) remove
// events a widget handled. Native toolkit widgets (text fields, drag values) are fed from
// what remains when they run. Pointer state is derived from the frame's whole event list
// and is not affected by filtering. [gui thread]
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gui/geometry.h"
#include "framework/gui/input_event.h"

namespace brimholt::gui {

class Input {
 public:
  // ---- the event list
  // The remaining events of this frame, in order.
  const InputEvents& events() const { return events_; }
  // Every event of this frame as the shell delivered it, before any filter.
  const InputEvents& raw_events() const { return raw_; }
  // Keeps only the events for which keep(event) is true, in order. Removed events are
  // "filtered": not seen by widgets, handed back to the host as unconsumed keys.
  void retain(const std::function<bool(const InputEvent&)>& keep);
  // Removes the remaining event at `index` as handled by the editor.
  void consume(std::size_t index);
  // Consumes every remaining press (repeats included) of `key` whose modifiers pass
  // `mods_ok` (all pass when it is empty); returns how many were consumed.
  int consume_key_presses(std::string_view key, const std::function<bool(const Modifiers&)>& mods_ok = {});
  // Remaining presses (repeats included) of `key` in this frame.
  int count_key_presses(std::string_view key) const;
  bool key_pressed(std::string_view key) const { return count_key_presses(key) > 0; }
  bool key_released(std::string_view key) const;
  // Whether the key is held after this frame's events (tracked across frames).
  bool key_down(std::string_view key) const { return keys_down_.count(std::string(key)) != 0; }
  // Remaining text of this frame's text events, concatenated.
  std::string text() const;

  // ---- pointer
  // The latest pointer position in logical points; none when the pointer is outside.
  std::optional<Vec2> pointer_pos() const { return pointer_; }
  // Where the primary button went down, while it is held.
  std::optional<Vec2> press_origin() const { return press_origin_; }
  // The pointer position for interactions: the latest known position, or the press
  // origin when the pointer position is unknown.
  std::optional<Vec2> interact_pos() const { return pointer_ ? pointer_ : press_origin_; }
  // Pointer movement since the previous frame (0 when the pointer is unknown).
  Vec2 pointer_delta() const { return delta_; }
  bool button_down(PointerButton b) const { return down_[index(b)]; }
  bool any_button_down() const { return down_[0] || down_[1] || down_[2]; }
  bool button_pressed(PointerButton b) const { return pressed_[index(b)]; }
  bool button_released(PointerButton b) const { return released_[index(b)]; }
  // A press of this frame came within 0.3 s and 6 points of the previous press of the
  // same button (the second press of a double click).
  bool double_pressed(PointerButton b) const { return double_pressed_[index(b)]; }

  // ---- wheel (points; dy > 0 when the wheel turns up)
  // Scroll delta of this frame not yet taken by a widget or a scroll area.
  Vec2 wheel_delta() const { return wheel_; }
  void set_wheel_delta(Vec2 d) { wheel_ = d; }
  // Returns the vertical delta and sets it to 0.
  float take_wheel_delta_y() {
    const float d = wheel_.y;
    wheel_.y = 0.0f;
    return d;
  }

  // ---- keyboard state, window, time
  // Modifiers held after this frame's events.
  Modifiers modifiers() const { return modifiers_; }
  bool window_focused() const { return window_focused_; }
  // Seconds of GUI time (the same clock for every frame) and since the previous frame.
  double time() const { return time_; }
  float dt() const { return dt_; }
  // Frames run so far by this context, this one included.
  std::uint64_t frame_number() const { return frame_number_; }

  // Key events of this frame that no widget consumed (the remaining and the filtered ones).
  InputEvents unconsumed_keys() const;

  // ---- used by the GUI runtime
  // Starts a frame: takes the shell's events and updates the pointer and key state.
  void begin_frame(const InputEvents& events, double time, bool window_focused);
  // Sequence number (position in the raw list) of the remaining event at `i`.
  std::uint32_t sequence(std::size_t i) const { return seq_[i]; }
  void set_double_pressed(PointerButton b) { double_pressed_[index(b)] = true; }
  // Marks an event consumed by its sequence number (a native widget took it) while leaving
  // it in the list, so later code of the frame still sees what was typed.
  void mark_consumed(std::uint32_t seq) {
    if (seq < consumed_.size()) consumed_[seq] = true;
  }

 private:
  static constexpr std::size_t index(PointerButton b) { return static_cast<std::size_t>(b); }

  InputEvents raw_;
  InputEvents events_;
  std::vector<std::uint32_t> seq_;
  std::vector<bool> consumed_;  // by raw index
  std::vector<bool> filtered_;  // by raw index

  std::optional<Vec2> pointer_;
  std::optional<Vec2> last_frame_pointer_;
  std::optional<Vec2> press_origin_;
  Vec2 delta_;
  std::array<bool, 3> down_{};
  std::array<bool, 3> pressed_{};
  std::array<bool, 3> released_{};
  std::array<bool, 3> double_pressed_{};
  Vec2 wheel_;
  Modifiers modifiers_;
  std::set<std::string> keys_down_;
  bool window_focused_ = true;
  double time_ = 0.0;
  float dt_ = 1.0f / 60.0f;
  bool has_time_ = false;
  std::uint64_t frame_number_ = 0;
};

}  // namespace brimholt::gui

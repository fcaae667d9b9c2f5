#include "framework/gui/input.h"

#include <algorithm>

namespace brimholt::gui {

namespace {

// The modifier state after a key event: the event's own modifiers, updated by the key
// itself when it is a modifier key.
Modifiers after_key(const InputEvent& e) {
  Modifiers m = e.modifiers;
  if (e.key == "Shift") m.shift = e.pressed;
  if (e.key == "Control") m.ctrl = e.pressed;
  if (e.key == "Alt") m.alt = e.pressed;
  if (e.key == "Meta" || e.key == "Super" || e.key == "OS") m.super = e.pressed;
  return m;
}

}  // namespace

void Input::begin_frame(const InputEvents& events, double time, bool window_focused) {
  raw_ = events;
  events_ = events;
  seq_.resize(events.size());
  for (std::size_t i = 0; i < seq_.size(); ++i) seq_[i] = static_cast<std::uint32_t>(i);
  consumed_.assign(events.size(), false);
  filtered_.assign(events.size(), false);

  if (has_time_) {
    const double d = time - time_;
    dt_ = d > 0.0 ? static_cast<float>(d) : 1.0f / 60.0f;
  }
  time_ = time;
  has_time_ = true;
  ++frame_number_;

  pressed_ = {};
  released_ = {};
  double_pressed_ = {};
  wheel_ = {};
  window_focused_ = window_focused;
  last_frame_pointer_ = pointer_;

  for (const InputEvent& e : events) {
    switch (e.type) {
      case InputEvent::Type::Key:
        modifiers_ = after_key(e);
        if (e.pressed) {
          keys_down_.insert(e.key);
        } else {
          keys_down_.erase(e.key);
        }
        break;
      case InputEvent::Type::Text: break;
      case InputEvent::Type::PointerMoved: pointer_ = Vec2{e.x, e.y}; break;
      case InputEvent::Type::PointerButton: {
        pointer_ = Vec2{e.x, e.y};
        modifiers_ = e.modifiers;
        const std::size_t b = index(e.button);
        if (b >= down_.size()) break;
        if (e.pressed) {
          pressed_[b] = true;
          down_[b] = true;
          if (e.button == PointerButton::Primary) press_origin_ = Vec2{e.x, e.y};
        } else {
          released_[b] = true;
          down_[b] = false;
        }
        break;
      }
      case InputEvent::Type::PointerGone: pointer_.reset(); break;
      case InputEvent::Type::Wheel:
        modifiers_ = e.modifiers;
        wheel_ += Vec2{e.dx, e.dy};
        break;
      case InputEvent::Type::Focus:
        window_focused_ = e.focused;
        if (!e.focused) {
          // Keys released while the window had no focus never reach us.
          keys_down_.clear();
          modifiers_ = {};
        }
        break;
    }
  }
  if (!down_[index(PointerButton::Primary)]) press_origin_.reset();
  delta_ = (pointer_ && last_frame_pointer_) ? *pointer_ - *last_frame_pointer_ : Vec2{};
}

void Input::retain(const std::function<bool(const InputEvent&)>& keep) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < events_.size(); ++i) {
    if (keep(events_[i])) {
      if (out != i) {
        events_[out] = std::move(events_[i]);
        seq_[out] = seq_[i];
      }
      ++out;
    } else {
      filtered_[seq_[i]] = true;
    }
  }
  events_.resize(out);
  seq_.resize(out);
}

void Input::consume(std::size_t index) {
  if (index >= events_.size()) return;
  consumed_[seq_[index]] = true;
  events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(index));
  seq_.erase(seq_.begin() + static_cast<std::ptrdiff_t>(index));
}

int Input::consume_key_presses(std::string_view key, const std::function<bool(const Modifiers&)>& mods_ok) {
  int n = 0;
  for (std::size_t i = 0; i < events_.size();) {
    const InputEvent& e = events_[i];
    if (e.type == InputEvent::Type::Key && e.pressed && e.key == key && (!mods_ok || mods_ok(e.modifiers))) {
      consume(i);
      ++n;
    } else {
      ++i;
    }
  }
  return n;
}

int Input::count_key_presses(std::string_view key) const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(), [key](const InputEvent& e) {
    return e.type == InputEvent::Type::Key && e.pressed && e.key == key;
  }));
}

bool Input::key_released(std::string_view key) const {
  return std::any_of(events_.begin(), events_.end(), [key](const InputEvent& e) {
    return e.type == InputEvent::Type::Key && !e.pressed && e.key == key;
  });
}

std::string Input::text() const {
  std::string s;
  for (const InputEvent& e : events_)
    if (e.type == InputEvent::Type::Text) s += e.text;
  return s;
}

InputEvents Input::unconsumed_keys() const {
  InputEvents keys;
  for (std::size_t i = 0; i < raw_.size(); ++i)
    if (raw_[i].type == InputEvent::Type::Key && !consumed_[i]) keys.push_back(raw_[i]);
  return keys;
}

}  // namespace brimholt::gui

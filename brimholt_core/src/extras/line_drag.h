// The invisible interaction behind every draggable level line of the product plots: a thin
// band around the line is sensed, the vertical-resize cursor shows near it, the grab is
// remembered while a drag lasts and the pointer's height is turned back into a value through
// a `LineMapping`. Nothing is drawn; callers draw their lines and apply the result through
// the parameter setter: on `started` begin a gesture, on `has_value` set the value, on
// `finished` end the gesture.
//
// Two forms: a level mirrored about a lane's centre in decibels (`threshold_line_drag`, a pair
// of lines at centre -+ scale * 10^(level / 20)) and a value on a linear vertical scale
// (`mapping_drag`). The drag state lives in the GUI context's temporary memory under the
// caller's id combined with "mapping" while the drag lasts. [gui thread]
#pragma once

#include <cstdint>
#include <optional>

#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/memory.h"
#include "framework/gui/ui.h"

namespace brimholt::core {

// How a pointer height maps to a value. Screen y grows downwards.
struct LineMapping {
  enum Kind : std::uint32_t { Linear = 0, MirroredDecibel = 1 };

  std::uint32_t kind = Linear;
  float a = 0.0f;  // linear: the bottom edge y; mirrored: the lane's centre y
  float b = 0.0f;  // linear: the height in px; mirrored: px per unit of linear amplitude
  float c = 0.0f;  // linear: the value at the bottom; mirrored: the sign, +1 (upper) or -1 (lower)
  float d = 0.0f;  // linear: the value at the top; unused when mirrored

  static LineMapping linear(float bottom_y, float height, float bottom_value, float top_value) {
    return {Linear, bottom_y, height, bottom_value, top_value};
  }
  static LineMapping mirrored(float centre_y, float scale, float sign) {
    return {MirroredDecibel, centre_y, scale, sign, 0.0f};
  }
  bool operator==(const LineMapping&) const = default;
};

// What a drag remembers from its start: the mapping at that moment and where on the line the
// press landed (the press's y minus the line's y).
struct LineDragState {
  LineMapping mapping;
  float grab = 0.0f;
  bool operator==(const LineDragState&) const = default;
};

// One frame's outcome of an interaction with a line.
struct LineDragResult {
  bool has_value = false;  // `value` holds the value under the pointer this frame
  float value = 0.0f;      // clamped to the caller's range
  bool started = false;    // the drag began this frame
  bool finished = false;   // the drag ended this frame
  bool operator==(const LineDragResult&) const = default;
};

// The edit record of the product views that take a drag as one plain value: `tag` is
// kNoInteraction when nothing happened, otherwise bit 0 (kHasValue) says `value` is new.
struct LineEdit {
  static constexpr std::uint32_t kNoInteraction = 2;
  static constexpr std::uint32_t kHasValue = 1;

  std::uint32_t tag = kNoInteraction;
  float value = 0.0f;
  bool began = false;
  bool ended = false;

  bool has_value() const { return tag != kNoInteraction && (tag & kHasValue) != 0; }
  bool operator==(const LineEdit&) const = default;
};

// The one conversion from a drag result to an edit record.
LineEdit to_line_edit(const std::optional<LineDragResult>& result);

// Half the height of the band around a line in which a press grabs it, in px.
inline constexpr float kLineGrabDistance = 6.0f;

// The memory id of a drag's state: the caller's id combined with "mapping".
gui::Id line_drag_state_id(gui::Id id);
// The state stored for the drag of `id` (the caller's id, not the combined one), or none when
// no drag of that id is in progress. The history views read the scale of a mirrored drag's
// start from it (mapping.b) so a lane's scale stays put while its guide is dragged.
std::optional<LineDragState> read_line_drag_state(const gui::GuiMemory& memory, gui::Id id);
bool line_drag_active(const gui::GuiMemory& memory, gui::Id id);

// The drag of a line at `line_y` inside `rect`. The band is the line alone (linear mapping) or
// both mirrored lines (mirrored mapping), widened by kLineGrabDistance and clamped to the
// rect; a NaN bound takes the rect's. A press within kLineGrabDistance of `line_y` starts a
// drag; every frame of it reports the value under the pointer (grab offset kept), clamped to
// [range_min, range_max]; the release reports `finished` once with the last value. The range
// must have range_min <= range_max and no NaN bound: the program stops when a value is
// computed with a bad range.
std::optional<LineDragResult> line_drag(gui::Ui& ui, gui::Id id, gui::Rect rect, float line_y, LineMapping mapping,
                                        float range_min, float range_max);

// The mirrored-decibel line pair of a lane: the lines of `level_db` at centre -+ scale *
// 10^(level_db / 20); the line on the half of the lane under the pointer (under the press
// while a button is held) is the active one. Values are levels in dB clamped to the range.
std::optional<LineDragResult> threshold_line_drag(gui::Ui& ui, gui::Id id, gui::Rect lane, float level_db, float scale,
                                                  float range_min_db, float range_max_db);

// A value on a linear vertical scale: `line_y` is where the caller draws the line,
// [scale_bottom, scale_top] the values at the rect's bottom and top edges (the plot's value
// range), [range_min, range_max] the values the result is limited to.
LineEdit mapping_drag(gui::Ui& ui, gui::Id id, gui::Rect rect, float line_y, float scale_bottom, float scale_top,
                      float range_min, float range_max);

}  // namespace brimholt::core

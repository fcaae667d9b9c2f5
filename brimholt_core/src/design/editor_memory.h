// The editor memory: the few context-wide values in a GUI context's temporary memory through
// which the design-system widgets talk to each other within a frame. Each lives under an id
// made from its key text alone (not salted by any widget) and is typed: a read finds a value
// only when one of the same type is stored there. Writers rewrite their values every frame;
// readers that run before the writer in the first frame find nothing.
//
//   "instrument-secondary"  Color   written by the product frame, read by knobs and panels
//   "analysis-editor"       bool    written by the product frame, read by toggle buttons
//   "header-meter-rect"     Rect    written by the editor header, read by its loudness readout
//   "header-extra-rect"     Rect    written by the editor header, free for product panels
//
// [gui thread] Each accessor takes the memory's lock once and releases it before returning.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "framework/gui/context.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/ui.h"

namespace brimholt::core {

// Memory ids of the editor memory's keys.
gui::Id instrument_secondary_id();
gui::Id analysis_editor_id();
gui::Id header_meter_rect_id();
gui::Id header_extra_rect_id();

// Whether a registry category marks an analysis editor: it begins with the eight bytes
// "ANALYSIS" (case-sensitive).
bool is_analysis_category(std::string_view category);

// Writes "analysis-editor" (is_analysis_category(category)), then "instrument-secondary".
void store_instrument_memory(gui::Context& ctx, std::string_view category, Color secondary);

// The product's secondary colour; absent when none is stored (first frame, or no frame).
std::optional<Color> instrument_secondary(const gui::Context& ctx);
inline std::optional<Color> instrument_secondary(const gui::Ui& ui) { return instrument_secondary(ui.ctx()); }
// The same read under the name the product panels use.
inline std::optional<Color> read_instrument_secondary(const gui::Context& ctx) { return instrument_secondary(ctx); }
inline std::optional<Color> read_instrument_secondary(const gui::Ui& ui) { return instrument_secondary(ui.ctx()); }

// Whether the editor is an analysis editor; absent when nothing is stored.
std::optional<bool> read_analysis_editor(const gui::Context& ctx);

// Writes "header-meter-rect", then "header-extra-rect" (left, top, right, bottom).
void store_header_rects(gui::Context& ctx, gui::Rect meter_rect, gui::Rect extra_rect);
std::optional<gui::Rect> read_header_meter_rect(const gui::Context& ctx);
std::optional<gui::Rect> read_header_extra_rect(const gui::Context& ctx);

// A further reference to the reference-counted record stored under `id`; null when nothing of
// that type is stored.
template <class T>
std::shared_ptr<T> read_shared_slot(const gui::Context& ctx, gui::Id id) {
  return ctx.memory().shared_slot<T>(id);
}
// Stores a further reference under `id` (the caller keeps its own), replacing and releasing
// any earlier value.
template <class T>
void store_shared_slot(gui::Context& ctx, gui::Id id, std::shared_ptr<T> record) {
  ctx.memory().store_shared_slot<T>(id, std::move(record));
}

// Whether this frame's input shows user activity: a pointer button was pressed or released,
// or the remaining event list holds a key press or a wheel event. Pointer movement alone and
// key releases are no activity.
bool input_activity(const gui::Context& ctx);

}  // namespace brimholt::core

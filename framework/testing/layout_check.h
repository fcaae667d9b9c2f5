// Layout checks over one frame's paint and widget logs (the headless GUI harness records
// both): no two texts of one layer whose rectangles overlap, no text cut by the clip of its
// own widget or panel, and no interactive widget outside the region its panel shows (a
// scroll area's contents count as reachable along its scrolled axes). [test thread]
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/gui/context.h"
#include "framework/plugin/editor_state.h"
#include "framework/plugin/instance.h"

namespace brimholt::testing {

struct LayoutFinding {
  enum class Kind { TextOverlap, TextClipped, WidgetUnreachable };
  Kind kind;
  std::string what;  // the texts or the widget, with their rects
};

struct LayoutReport {
  std::vector<LayoutFinding> findings;
  bool ok() const { return findings.empty(); }
  bool has(LayoutFinding::Kind kind) const;
  // One finding per line (empty when ok).
  std::string describe() const;
};

// Overlaps and clips smaller than `tolerance` points (anti-aliasing, rounding) are not
// findings.
LayoutReport check_layout(const std::vector<gui::PaintRecord>& paints, const std::vector<gui::WidgetRecord>& widgets,
                          float tolerance = 1.0f);
LayoutReport check_layout(const gui::Context& ctx, float tolerance = 1.0f);

// The sizes an editor's layout must hold at: the smallest it accepts, 1600 x 900 and
// 2560 x 1440 (sizes it does not accept are left out).
std::vector<plugin::EditorSize> layout_check_sizes(const plugin::Editor& editor);

// Runs the instance's editor headless at each of `sizes` (a few frames each, so memory
// settled by the first frame takes effect) and checks the last frame. `prepare` runs on the
// editor's GUI context before the first frame of each size (to open drawers, select items).
// nullopt when the instance has no editor of the GUI layer.
struct SizedLayoutReport {
  plugin::EditorSize size;
  LayoutReport report;
};
std::optional<std::vector<SizedLayoutReport>> check_editor_layout(
    plugin::PluginInstance& instance, const std::vector<plugin::EditorSize>& sizes,
    const std::function<void(gui::Context&)>& prepare = {});
// The same for an editor's frame closure of its own (fixtures, editors without an instance).
// `build` runs once per context before its first frame (a theme, fonts).
std::vector<SizedLayoutReport> check_frame_layout(const std::function<void(gui::Ui&)>& frame,
                                                  const std::vector<plugin::EditorSize>& sizes,
                                                  const std::function<void(gui::Context&)>& build = {});

}  // namespace brimholt::testing

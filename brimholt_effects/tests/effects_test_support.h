// Shared pieces of the effects widget tests: parameter sets over which a recording GUI
// context records gestures, and a headless harness themed for one product (so the accent
// is that product's primary colour).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_core/src/design/theme.h"
#include "framework/gui/painter.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::effects::test {

// The plot well that `plot_grid` paints is the only rectangle filled with this colour.
inline constexpr gui::Color32 kPlotWellFill = gui::Color32::from_rgb(12, 14, 17);

inline testing::GuiHarness themed_harness(std::function<void(gui::Ui&)> frame, float width = 1200.0f,
                                          float height = 800.0f, std::string product_id = "gate") {
  testing::HarnessOptions options;
  options.width = width;
  options.height = height;
  return testing::GuiHarness(
      std::move(frame), [product_id](gui::Context& ctx) { core::install_theme(ctx, product_id); }, options);
}

// The plot wells drawn in the last frame, in drawing order.
inline std::vector<gui::Rect> plot_wells(const testing::GuiHarness& h) {
  std::vector<gui::Rect> out;
  for (const gui::PaintRecord& r : h.paint_log())
    if (r.kind == gui::PaintRecord::Kind::Rect && r.fill == kPlotWellFill) out.push_back(r.rect);
  return out;
}

// Open polylines drawn in `color` in the last frame.
inline std::vector<gui::PaintRecord> polylines(const testing::GuiHarness& h, gui::Color32 color) {
  std::vector<gui::PaintRecord> out;
  for (const gui::PaintRecord& r : h.paint_log())
    if (r.kind == gui::PaintRecord::Kind::Path && !r.closed && r.stroke.color == color) out.push_back(r);
  return out;
}

}  // namespace brimholt::effects::test

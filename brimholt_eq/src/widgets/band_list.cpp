// The BANDS column.
#include "brimholt_eq/src/widgets/band_list.h"

#include <algorithm>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_eq/src/widgets/band_menu.h"
#include "framework/gui/widgets.h"

namespace brimholt::eq {

// Draws a numbered chip for each present band and turns clicks into selection changes. Parameters
// are read afresh on every call, while edits happen inside the chip's menu, which reports back
// only a deletion. Slots count from 0 in code and from 1 in the texts.
std::string band_chip_hover_text(std::size_t slot, bool enabled) {
  return fmt::format("Band {} \u00B7 {} \u00B7 right-click for options", slot + 1, enabled ? "enabled" : "disabled");
}

void band_list(gui::Ui& ui, std::size_t visible_count, const EqParams& params, core::Color primary,
               BandSelection& selection, const plugin::ParamSetter& setter) {
  ui.set_min_width(kBandListMinWidth);
  ui.spacing_mut().button_padding = {8.0f, 4.0f};
  ui.strong("BANDS");
  ui.spacing_mut().item_spacing.x = 4.0f;
  ui.horizontal_wrapped([&](gui::Ui& row) {
    // Keeps the index inside `params.bands` if the caller passes a larger count.
    const std::size_t n = std::min(visible_count, EqParams::kBands);
    for (std::size_t i = 0; i < n; ++i) {
      const BandParams& band = params.bands[i];
      // Vacant slots are skipped without renumbering: with slots 0 and 2 present, the chips read 1
      // and 3.
      if (!band.present.value()) continue;
      const bool enabled = band.enable.value();
      gui::Response chip =
          gui::Button(gui::RichText(fmt::format("{}", i + 1)).color(enabled ? primary : core::palette::kMutedText))
              .selected(selection.contains(i))
              .show(row);
      chip.on_hover_text(band_chip_hover_text(i, enabled));
      if (chip.clicked()) selection.set_only(i);
      chip.context_menu([&](gui::Ui& menu) {
        if (band_menu(menu, params, setter, i)) selection.erase(i);
      });
    }
  });
}

}  // namespace brimholt::eq

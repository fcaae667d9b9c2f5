// The signal history legend.
#include "brimholt_eq/src/shared/signal_history_view.h"

namespace brimholt::eq {

// The input and difference colours are fixed; the caller passes the output colour, which should
// match its own output trace.
void signal_history_legend(gui::Ui& ui, gui::Color32 output_color) {
  ui.colored_label(kHistoryInputColor, "Input \u00b7 aligned dry");
  ui.colored_label(output_color, "Audible output");
  ui.colored_label(kHistoryDifferenceColor, "Difference \u00b7 output \u2212 dry");
}

}  // namespace brimholt::eq

// The editor's parameter writes and its integer drop-down.
#include "brim_tune/src/editor/param_choice.h"

#include <cstddef>
#include <optional>
#include <string>

#include "brimholt_core/src/design/palette.h"
#include "framework/gui/containers.h"

namespace brimholt::tune {

// Values go to the host through write_param as a begin, set, end triple, and param_choice sends
// its pick that way once the drop-down has been drawn.
void write_param(const plugin::ParamSetter& setter, const plugin::Param& param, float plain) {
  setter.begin_set_parameter(param);
  setter.set_parameter(param, plain);
  setter.end_set_parameter(param);
}

bool param_choice(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::IntParam& param,
                  std::span<const std::string_view> names) {
  const int current = param.value();
  // The range test comes before the indexing: with three names a value of 3 or -1 shows as that
  // number instead of reading outside the span.
  const bool named = current >= 0 && static_cast<std::size_t>(current) < names.size();
  const std::string face = named ? std::string(names[static_cast<std::size_t>(current)]) : std::to_string(current);
  // Empty means no click in this frame, which 0 could not express because entry 0 is a valid pick.
  std::optional<int> picked;
  ui.horizontal([&](gui::Ui& row) {
    row.label(gui::RichText(param.name()).size(11.0f).color(core::palette::kMutedText));
    gui::ComboBox(param.name()).selected_text(face).show_ui(row, [&](gui::Ui& list) {
      for (std::size_t i = 0; i < names.size(); ++i)
        if (list.selectable_label(static_cast<int>(i) == current, names[i]).clicked()) picked = static_cast<int>(i);
    });
  });
  if (!picked) return false;
  write_param(setter, param, static_cast<float>(*picked));
  return true;
}

}  // namespace brimholt::tune

// The labelled drop-down over an integer parameter.
#include "brimholt_effects/src/lib/choice_dropdown.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "framework/gui/containers.h"
#include "framework/gui/widgets.h"

namespace brimholt::effects {

std::string_view choice_name(std::span<const std::string_view> names, int value) {
  // The sign is tested before the cast because a negative int turned into size_t would become a
  // huge index. With three names, 2 gives the last one, while 3 and -1 both give "Unknown".
  if (value < 0 || static_cast<std::size_t>(value) >= names.size()) return "Unknown";
  return names[static_cast<std::size_t>(value)];
}

namespace {

void dropdown(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::Param& param, int current,
              std::string_view label, std::span<const std::string_view> names) {
  // Filled by a click in the list callback and acted on after the row is laid out, so one call
  // sends at most one gesture.
  std::optional<int> chosen;
  ui.horizontal([&](gui::Ui& row) {
    row.label(label);
    gui::ComboBox(label).selected_text(std::string(choice_name(names, current))).show_ui(row, [&](gui::Ui& list) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const int index = static_cast<int>(i);
        if (list.selectable_label(index == current, names[i]).clicked()) chosen = index;
      }
    });
  });
  if (!chosen) return;
  // A name beyond the parameter's range lands on the range's end; when that is the value
  // already held, nothing changes and nothing is sent.
  const float normalized = param.preview_normalized(static_cast<float>(*chosen));
  // The comparison uses the value the parameter would end up with, not the raw index. With a range
  // of 0 to 2 and a current value of 2, choosing index 4 maps back to 2 and returns here, before a
  // gesture is opened.
  if (param.preview_plain(normalized) == static_cast<float>(current)) return;
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, normalized);
  setter.end_set_parameter(param);
}

}  // namespace

void choice_dropdown(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::IntParam& param,
                     std::string_view label, std::span<const std::string_view> names) {
  dropdown(ui, setter, param, param.value(), label, names);
}

void choice_dropdown(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::EnumParam& param,
                     std::string_view label) {
  // An entry's position here becomes the value sent, so the order of variants() must be kept.
  std::vector<std::string_view> names;
  names.reserve(param.variants().size());
  for (const plugin::EnumVariant& v : param.variants()) names.push_back(v.name);
  dropdown(ui, setter, param, param.value(), label, names);
}

}  // namespace brimholt::effects

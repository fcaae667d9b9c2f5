// The toggle button.
#include "brimholt_core/src/design/toggle_button.h"

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/palette.h"
#include "framework/gui/widgets.h"

namespace brimholt::core {

namespace {

constexpr Color kOffCaption = palette::kMutedText;
constexpr Color kOffFill = palette::kWindowFill;
constexpr Color kOffOutline = palette::kOutline;
constexpr float kRounding = 8.0f;

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string toggle_caption(std::string_view display_name, bool on) {
  std::string caption = on ? "\u25CF" : "\u25CB";
  caption += "  ";
  caption += display_name;
  return caption;
}

std::string toggle_tooltip(std::string_view display_name, bool analysis_editor) {
  const std::string name = ascii_lower(display_name);
  if (name == "delta") return "Listen to the signed difference between processed output and latency-aligned dry input.";
  if (name == "bypass") {
    return analysis_editor ? "Pause analysis and meters; dry audio continues unchanged."
                           : "Bypass processing; listen to the dry signal. Bypass takes precedence over Delta.";
  }
  return std::string(display_name);
}

gui::Response toggle_button(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::BoolParam& param,
                            Color color) {
  const bool on = param.value();
  const Color caption_color = on ? color : kOffCaption;
  const Color fill = on ? color.scaled(0.12f) : kOffFill;
  const gui::Stroke outline(1.0f, on ? color.scaled(0.6f) : kOffOutline);
  gui::Response response = gui::Button(gui::RichText(toggle_caption(param.name(), on)).color(caption_color))
                               .fill(fill)
                               .stroke(outline)
                               .rounding(kRounding)
                               .show(ui);
  if (response.clicked()) {
    setter.begin_set_parameter(param);
    setter.set_parameter_normalized(param, on ? 0.0f : 1.0f);
    setter.end_set_parameter(param);
    response.mark_changed();
  }
  const bool analysis = read_analysis_editor(ui.ctx()).value_or(false);
  response.on_hover_text(toggle_tooltip(param.name(), analysis));
  return response;
}

}  // namespace brimholt::core

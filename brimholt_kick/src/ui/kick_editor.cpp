// The kick's editor.
#include "brimholt_kick/src/ui/kick_editor.h"

#include <array>
#include <functional>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_core/src/extras/section_caption.h"
#include "brimholt_effects/src/lib/envelope_node_editor.h"
#include "brimholt_effects/src/lib/signal_detail_window.h"
#include "framework/gui/containers.h"
#include "framework/gui/editor.h"
#include "framework/gui/widgets.h"
#include "framework/plugin/plugin.h"

namespace brimholt::kick {

namespace {

constexpr float kBodyKnobDiameter = 128.0f;
constexpr float kClickLevelDiameter = 52.0f;
constexpr float kClickDetailDiameter = 112.0f;
constexpr float kEnvelopeHeight = 120.0f;

// One label per detector lane, by index: the first two name the slots process overwrites with the
// final output. The pitch lane is scaled by the top of the pitch node range, so 150 Hz shows as
// 0.075.
constexpr std::array<std::string_view, 4> kDetectorLabels{"Delivered L", "Delivered R",
                                                          "Amplitude envelope \u00b7 linear", "Pitch / 2000 Hz"};
// Indexed by click number, so the order must match the click0, click1 and click2 parameters.
constexpr std::array<std::string_view, 3> kClickNames{"NOISE SNAP", "METAL TICK", "CHIRP"};

// A card's content, scrolling vertically when the card is too short for it (a small window),
// so every control stays reachable.
void scrolling(gui::Ui& ui, const std::function<void(gui::Ui&)>& body) {
  // Turning off auto-shrink keeps the scroll area as large as the card even when its content is
  // small.
  gui::ScrollArea::vertical().id_salt("card-scroll").auto_shrink(false, false).show(ui, body);
}

// Tune and drive fill the left column, length and output the right one. The audition button
// bypasses the parameter setter and stores straight into the trigger word, where it replaces a
// typed note still waiting; the audio thread picks it up in its next processed buffer.
void body_card(gui::Ui& ui, const KickEditorHandles& h, const plugin::ParamSetter& setter, core::Color primary) {
  const KickParams& p = *h.params;
  gui::columns(ui, 2, [&](std::span<gui::Ui> cols) {
    core::rotary_knob(cols[0], setter, p.tune, primary, kBodyKnobDiameter);
    core::rotary_knob(cols[0], setter, p.drive, primary, kBodyKnobDiameter);
    core::rotary_knob(cols[1], setter, p.length, primary, kBodyKnobDiameter);
    core::rotary_knob(cols[1], setter, p.output, primary, kBodyKnobDiameter);
  });
  ui.horizontal_wrapped([&](gui::Ui& row) {
    core::toggle_button(row, setter, p.delta, core::palette::kAlert);
    if (gui::Button(gui::RichText(kAuditionText)).show(row).clicked())
      h.trigger->store(kAuditionWord, std::memory_order_release);
  });
}

// Shared by the pitch and amplitude cards. The length serves to turn the stored time fractions
// into milliseconds, so 0.3 at 450 ms stands for 135 ms.
void envelope_card(gui::Ui& ui, const plugin::ParamSetter& setter, std::string_view label,
                   const effects::EnvelopeParams& envelope, bool logarithmic, float length_ms) {
  ui.label(gui::RichText(label));
  effects::envelope_node_editor(ui, setter, envelope, logarithmic, length_ms, kEnvelopeHeight);
}

// Keeps the three levels and the typing controls in view and puts the tune and pan knobs behind a
// collapsible header, since these are large and would crowd the small card.
void transient_card(gui::Ui& ui, const KickParams& p, const plugin::ParamSetter& setter, core::Color primary,
                    core::Color secondary, MusicalTypingState& typing) {
  ui.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, p.click0_level, secondary, kClickLevelDiameter);
    core::rotary_knob(row, setter, p.click1_level, secondary, kClickLevelDiameter);
    core::rotary_knob(row, setter, p.click2_level, secondary, kClickLevelDiameter);
  });
  typing_controls(ui, typing);
  gui::CollapsingHeader(gui::RichText(kTransientDetailText)).show(ui, [&](gui::Ui& body) {
    // One row per click, tune first and pan second. The loop below uses the column index for both
    // this table and the captions, so the number of columns must not exceed the three rows.
    const std::array<std::array<const plugin::FloatParam*, 2>, 3> knobs{
        {{&p.click0_tune, &p.click0_pan}, {&p.click1_tune, &p.click1_pan}, {&p.click2_tune, &p.click2_pan}}};
    gui::columns(body, 3, [&](std::span<gui::Ui> cols) {
      for (std::size_t c = 0; c < cols.size(); ++c) {
        core::section_caption(cols[c], kClickNames[c]);
        cols[c].horizontal_wrapped([&](gui::Ui& row) {
          core::rotary_knob(row, setter, *knobs[c][0], primary, kClickDetailDiameter);
          core::rotary_knob(row, setter, *knobs[c][1], primary, kClickDetailDiameter);
        });
      }
    });
  });
}

}  // namespace

// Splits the panel by fixed fractions into two rows of cards and a footer, with gaps of 1% of the
// width and 2% of the height. For a panel of 1000 by 500 at the origin, the body spans x 0 to 330
// and the signal card 340 to 1000, both y 0 to 310; the lower cards span y 320 to 460, with x 0 to
// 340, 350 to 690 and 700 to 1000; the footer takes y 470 to 500. The two rows have different
// column edges, so 330 and 340 are both intended.
KickPanelLayout kick_panel_layout(gui::Rect panel) {
  const float x = panel.left();
  const float y = panel.top();
  const float w = panel.width();
  const float h = panel.height();
  KickPanelLayout l;
  l.body = gui::Rect::from_ltrb(x, y, x + 0.33f * w, y + 0.62f * h);
  l.signal = gui::Rect::from_ltrb(x + 0.34f * w, y, x + w, y + 0.62f * h);
  l.pitch = gui::Rect::from_ltrb(x, y + 0.64f * h, x + 0.34f * w, y + 0.92f * h);
  l.amplitude = gui::Rect::from_ltrb(x + 0.35f * w, y + 0.64f * h, x + 0.69f * w, y + 0.92f * h);
  l.transient = gui::Rect::from_ltrb(x + 0.70f * w, y + 0.64f * h, x + w, y + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x, y + 0.94f * h, x + w, y + h);
  return l;
}

// Section colours come from the installed theme, not from the product info. Without an instrument
// secondary colour the accent serves for both, so a card always has a valid pair.
CardColors card_colors(const gui::Ui& ui) {
  const core::Color accent = ui.visuals().selection.stroke.color;
  return {accent, core::read_instrument_secondary(ui).value_or(accent)};
}

void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                const KickEditorHandles& handles, MusicalTypingState& typing) {
  const KickParams& p = *handles.params;
  core::editor_header(ui, info, kProductId, setter, p.bypass);
  core::header_measurement(ui, *handles.readout);

  // The header and its measurement are placed first, so the rectangle allocated here comes from
  // the space they leave.
  const KickPanelLayout layout = kick_panel_layout(core::allocate_plot_rect(ui, kPanelHeightLimit));
  const CardColors colors = card_colors(ui);
  // Knobs use the product's own colours, while the section frames use the theme pair above.
  const core::Color primary = info.primary;
  const core::Color secondary = info.secondary;
  // Reads the target value, not the smoother, because smoothers belong to the audio thread and
  // advancing one here would disturb its ramp.
  const float length_ms = p.length.value();

  core::reference_section(ui, layout.body, kBodyTitle, colors.accent, colors.second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) { body_card(area, handles, setter, primary); });
  });
  core::reference_section(ui, layout.signal, "", colors.accent, colors.second, [&](gui::Ui& card) {
    // Drawn without the scrolling wrapper, because this view is given the card's remaining height
    // and fills it.
    effects::signal_detail_window(*handles.lanes, card, kDetectorLabels, nullptr, setter, card.available_size().y);
  });
  core::reference_section(ui, layout.pitch, "", colors.accent, colors.second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) {
      // The braces hold the five node values and then the three times, in ascending order; a
      // swapped pair would make a handle edit the wrong parameter. The flag true selects the
      // logarithmic scale for frequency.
      envelope_card(
          area, setter, kPitchEnvelopeText,
          {{&p.pitch0, &p.pitch1, &p.pitch2, &p.pitch3, &p.pitch4}, {&p.pitch_time1, &p.pitch_time2, &p.pitch_time3}},
          true, length_ms);
    });
  });
  core::reference_section(ui, layout.amplitude, "", colors.accent, colors.second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) {
      // Linear, because amplitude nodes can be 0, which a logarithmic scale cannot show.
      envelope_card(area, setter, kAmpEnvelopeText,
                    {{&p.amp0, &p.amp1, &p.amp2, &p.amp3, &p.amp4}, {&p.amp_time1, &p.amp_time2, &p.amp_time3}}, false,
                    length_ms);
    });
  });
  core::reference_section(ui, layout.transient, kTransientTitle, colors.accent, colors.second, [&](gui::Ui& card) {
    // Typing state is passed by reference, so a click on the toggle in this card is already
    // visible to musical_typing later in the same frame.
    scrolling(card, [&](gui::Ui& area) { transient_card(area, p, setter, primary, secondary, typing); });
  });
  core::output_footer(ui, layout.footer, *handles.readout);
}

// The order of the three steps matters. The context check runs before drawing, so a reopened
// editor does not show typing as still on; musical_typing runs after it, so this frame's toggle
// clicks, octave changes and text focus count at once.
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot& policy,
                       const KickEditorHandles& handles, MusicalTypingState& typing) {
  typing_context_check(ui.ctx(), typing, *handles.trigger);
  // The lambda captures references to locals of this call, so it may run only during the frame and
  // must not be kept.
  core::product_frame(
      ui, plugin::product_description().id, setter, handles.params->bypass,
      [&](gui::Ui& content, const core::ProductInfo& info, std::string_view, const plugin::ParamSetter& content_setter,
          const plugin::BoolParam&) { main_panel(content, info, content_setter, handles, typing); });
  musical_typing(ui, typing, *handles.trigger, policy);
}

// Builds the editor around a frame function that owns its copy of the handles, so it does not
// depend on this call's argument. The typing state starts with octave 2 and typing off and is then
// kept between frames. The cast near the end requires create_editor to return a GuiEditor, because
// static_cast does not check it.
std::unique_ptr<plugin::Editor> create_kick_editor(KickEditorHandles handles) {
  // Copied before the call below moves handles into the lambda. Function arguments have no fixed
  // evaluation order, so reading handles.params among them could meet a pointer already moved
  // from.
  std::shared_ptr<plugin::EditorState> size = handles.params->editor_state;
  auto editor = gui::create_editor<MusicalTypingState>(
      std::move(size), MusicalTypingState{},
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [handles = std::move(handles)](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot& policy,
                                     MusicalTypingState& typing) {
        editor_frame_hook(ui, setter, policy, handles, typing);
      });
  // Musical typing hands the host a policy of its own while it is active.
  static_cast<gui::GuiEditor&>(*editor).set_frame_owns_keyboard_policy(true);
  return editor;
}

}  // namespace brimholt::kick

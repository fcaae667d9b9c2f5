// The equaliser's response section: chrome, control row, legend, plot, traces, handles,
// hover texts and band gestures.
#include "brimholt_eq/src/ui/response_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_eq/src/dsp/biquad/band_response.h"
#include "brimholt_eq/src/lib/eq_engine.h"
#include "brimholt_eq/src/widgets/band_choices.h"
#include "brimholt_eq/src/ui/band_slots.h"
#include "brimholt_eq/src/ui/editor_state.h"
#include "brimholt_eq/src/widgets/band_menu.h"
#include "framework/gui/widgets.h"

namespace brimholt::eq {

namespace {

using core::Color;

constexpr Color kMuted = core::palette::kMutedText;  // labels, messages, off handles
constexpr Color kGridLine = core::palette::kGridLine;
constexpr Color kZeroLine = core::palette::kOutline;  // (37, 45, 61)
constexpr Color kInputSpectrum = core::palette::kSignal;
constexpr Color kStaticResponse = core::palette::kEmphasis;  // also soloed handles, warnings
constexpr Color kIdleHandle = Color::from_rgb(220, 220, 230);
constexpr Color kDeltaAccent = core::palette::kAlert;

// Both the vertical lines and their labels come from this list, and both loops skip entries above
// the plot's top frequency.
constexpr float kGridFrequenciesHz[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
constexpr int kGridGainsDb[] = {-24, -18, -12, -6, 0, 6, 12, 18, 24};
// These values get labels on the right edge but no lines; the horizontal lines belong to the
// response gains in kGridGainsDb.
constexpr int kSpectrumAxisDbfs[] = {0, -30, -60, -90, -120};

constexpr float kHandleRadius = 7.0f;
// Behind the axis labels: the plot well's dark, mostly opaque.
const Color kLabelPlate = Color::from_rgb(12, 14, 17).scaled(0.85f);
constexpr float kSelectedHandleRadius = 9.0f;
// Measured from the handle's centre, so a pointer up to 7 px outside a plain handle, or 5 px
// outside a selected one, still hits it.
constexpr float kHandleHoverDistance = 14.0f;
constexpr float kSpectrumFade = 0.7f;
constexpr float kResolutionLimitHz = 3.0f;

// High-pass and low-pass bands are placed by frequency alone: handle_centre ignores their gain and
// puts them on the 0 dB line.
bool is_cut_type(std::uint8_t band_type) { return band_type == shape::kHighPass || band_type == shape::kLowPass; }

bool ctrl_or_command(const gui::Ui& ui) {
  const gui::Modifiers m = ui.input().modifiers();
  return m.ctrl || m.command();
}

// A number with an explicit sign; a negative zero reads as +0.
std::string signed_fixed(float value, int decimals) { return fmt::format("{:+.{}f}", value + 0.0f, decimals); }

}  // namespace

// ---- pieces

BandSnapshot band_snapshot(const EqParams& params, std::size_t visible_bands) {
  // Slots from `count` upward keep their default value, so every loop over a snapshot must stop at
  // `count`. Slots whose `present` is off are still copied, which is why the handle loops test
  // `present` again.
  BandSnapshot s;
  s.count = std::min(visible_bands, kBandCount);
  for (std::size_t k = 0; k < s.count; ++k) s.bands[k] = band_snapshot(params.bands[k], static_cast<std::int32_t>(k));
  return s;
}

float static_response_db(const BandSnapshot& snapshot, float output_db, float frequency_hz, float sample_rate_hz) {
  // The sum starts at the output gain because that gain is part of the drawn response. With an
  // output of -3 dB and two bands giving +6 dB and -1 dB at this frequency, the result is +2 dB.
  float g = output_db;
  for (std::size_t k = 0; k < snapshot.count; ++k)
    g += band_response_db(snapshot.bands[k], frequency_hz, sample_rate_hz, 0.0f);
  return g;
}

// Draws one point per pixel column, taking the loudest bin the column covers, so a narrow peak is
// not lost where many bins share a pixel. With bins of 2.93 Hz, a column from 1000 to 1010 Hz
// rounds to bins 341 to 345 and shows their maximum. At the low end one bin spans several columns,
// and its value simply repeats.
void spectrum_trace(std::span<const float> spectrum_db, float bin_width_hz, const PlotGeometry& geometry,
                    std::vector<gui::Vec2>& out) {
  out.clear();
  // The loop includes the right edge, so a plot 600 px wide yields up to 601 points.
  const auto columns = core::saturating_cast<std::uint64_t>(geometry.width());
  for (std::uint64_t i = 0; i <= columns; ++i) {
    const float x = geometry.rect.left() + static_cast<float>(i);
    const float lo = geometry.frequency_of_x(x - 0.5f);
    const float hi = geometry.frequency_of_x(x + 0.5f);
    // A skipped column adds no point and leaves no gap either: the line joins the points on each
    // side of it directly.
    if (lo > hi || lo < 0.0f) continue;
    const auto klo = core::saturating_cast<std::uint64_t>(std::round(lo / bin_width_hz));
    const auto khi = core::saturating_cast<std::uint64_t>(std::round(hi / bin_width_hz));
    // The last bin is checked before any indexing, so a column that reaches past the end of the
    // spectrum is dropped whole rather than drawn from part of its bins. An empty spectrum
    // therefore gives no points.
    if (khi == std::numeric_limits<std::uint64_t>::max() || khi >= spectrum_db.size() || klo > khi) continue;
    float d = spectrum_db[klo];
    // fmax returns the other operand when one is NaN, so a single NaN bin does not replace a real
    // level in the same column.
    for (std::uint64_t k = klo + 1; k <= khi; ++k) d = std::fmax(d, spectrum_db[k]);
    out.push_back({x, geometry.y_of_spectrum_dbfs(d)});
  }
}

// Gives the centre used for drawing, for the hover test and for box selection, so all three agree
// even when the position has been pulled in from the edge.
gui::Vec2 handle_centre(const PlotGeometry& geometry, const BandSettings& band) {
  const float y =
      is_cut_type(band.band_type) ? geometry.y_of_response_db(0.0f) : geometry.y_of_response_db(band.gain_db);
  // A band at the end of the range (10 Hz, the top frequency) keeps its whole handle, ring
  // and number inside the plot.
  const gui::Rect room = geometry.rect.shrink(kSelectedHandleRadius + 4.0f);
  // The margin is 9 + 4 = 13 px, the radius of a selected handle's ring. In a plot starting at x =
  // 0, a band whose frequency maps to x = 0 is drawn at x = 13; its parameter is not changed.
  const gui::Vec2 at{geometry.x_of_frequency(band.frequency), y};
  // In a plot too small to leave room inside the margins the limits would cross, and std::clamp is
  // undefined when the low limit exceeds the high one, so the unclamped point is returned.
  if (!room.is_positive()) return at;
  return {std::clamp(at.x, room.left(), room.right()), std::clamp(at.y, room.top(), room.bottom())};
}

// The order of the tests is the priority: off beats solo, solo beats selected, selected beats
// hovered. A soloed band that is switched off is therefore muted, and a selected band does not
// change fill under the pointer.
Color handle_fill(bool selected, bool enabled, bool solo, bool hovered, Color primary, Color secondary) {
  if (!enabled) return kMuted;
  if (solo) return kStaticResponse;
  if (selected) return secondary;
  return hovered ? primary : kIdleHandle;
}

// The casts truncate, which is exact for the grid's own values: 500 gives "500" and 2000 gives
// "2k". A value such as 1500 would read "1k", so new grid lines above 1 kHz need whole kilohertz.
std::string frequency_grid_label(float frequency_hz) {
  if (frequency_hz < 1000.0f) return fmt::format("{}", static_cast<int>(frequency_hz));
  return fmt::format("{}k", static_cast<int>(frequency_hz / 1000.0f));
}

// The sign is printed for zero too, so the labels run "-6dB", "+0dB", "+6dB".
std::string response_grid_label(int gain_db) { return fmt::format("{:+d}dB", gain_db); }

// ---- rows

void add_band_row(gui::Ui& ui, const EqParams& params, const plugin::ParamSetter& setter, BandSelection& selection) {
  ui.horizontal([&](gui::Ui& row) {
    // Looked up again each frame, so the button greys out as soon as the last free slot is taken.
    const std::optional<std::size_t> vacant = find_vacant_slot(params);
    gui::Response add = row.add_enabled_ui(vacant.has_value(), [](gui::Ui& u) { return u.button("+ Add Band"); }).inner;
    add.on_hover_text("Create a bell in the first vacant host-stable slot. Double-click the plot to place it.");
    if (add.clicked()) {
      const AddedBand added = add_bell_band(params, setter, 1000.0f, 0.0f);
      // The slot is read only after `added` is confirmed; if no band was created the old selection
      // stays as it was.
      if (added.added) selection.set_only(*added.slot);
    }
    core::toggle_button(row, setter, params.delta, kDeltaAccent);
    row.separator();
    row.label("Output");
    // The widget edits this local copy. The parameter is written further down, and only in a frame
    // where the value changed, so merely drawing the row sends nothing to the host.
    float output_db = params.output.value();
    gui::Response drag = gui::DragValue(&output_db)
                             .range(params.output.range().min, params.output.range().max)
                             .speed(0.1f)
                             .fixed_decimals(1)
                             .suffix(" dB")
                             .id(gui::Id("eq-output-gain"))
                             .show(row);
    drag.on_hover_text("Final output gain; included in the response and Delta.");
    if (drag.changed()) gesture_set_plain(setter, params.output, output_db);
  });
}

void response_legend(gui::Ui& ui, Color primary, Color secondary) {
  ui.horizontal([&](gui::Ui& row) {
    row.colored_label(kInputSpectrum, "Input spectrum");
    row.colored_label(primary, "Audible output spectrum");
    row.colored_label(kStaticResponse, "Static response");
    row.colored_label(secondary, "Effective dynamic response");
  });
}

// ---- the plot

namespace {

// An axis label on a plate of the plot's own dark, so it reads over any trace beneath it.
void plated_label(gui::Painter& p, gui::Vec2 pos, gui::Align2 anchor, std::string_view text, const gui::FontId& font) {
  // The anchor is resolved into a rectangle once, and the text is then drawn from that rectangle's
  // top left corner. Plate and text therefore stay aligned whichever anchor the caller passes.
  const gui::Rect r = anchor.anchor_size(pos, p.text_size(text, font));
  p.rect_filled(r.expand2({2.0f, 1.0f}), 3.0f, kLabelPlate);
  p.text(r.min, gui::Align2::left_top(), text, font, kMuted);
}

void draw_grid(const gui::Painter& painter, const PlotGeometry& g) {
  const gui::Rect& r = g.rect;
  gui::Painter p = painter;
  for (const float f : kGridFrequenciesHz) {
    // The top frequency follows the capture rate, so a line can fall outside the axis: with a top
    // of 16000 Hz the 20000 Hz line is left out.
    if (f > g.top_frequency_hz) continue;
    const float x = g.x_of_frequency(f);
    p.line_segment({x, r.top()}, {x, r.bottom()}, gui::Stroke(1.0f, kGridLine));
  }
  for (const int db : kGridGainsDb) {
    const float y = g.y_of_response_db(static_cast<float>(db));
    const gui::Stroke stroke = db == 0 ? gui::Stroke(1.5f, kZeroLine) : gui::Stroke(1.0f, kGridLine);
    p.line_segment({r.left(), y}, {r.right(), y}, stroke);
  }
}

// The grid's labels, drawn over the spectra and traces (each on its plate).
void draw_grid_labels(const gui::Painter& painter, const PlotGeometry& g) {
  const gui::Rect& r = g.rect;
  gui::Painter p = painter;
  for (const float f : kGridFrequenciesHz) {
    if (f > g.top_frequency_hz) continue;
    const float x = g.x_of_frequency(f);
    // The 20 kHz line can sit at the plot's right edge, so its label goes to the left of the line,
    // while the others go to the right.
    const bool last = f == 20000.0f;
    plated_label(p, {last ? x - 2.0f : x + 2.0f, r.bottom() - 14.0f},
                 last ? gui::Align2::right_bottom() : gui::Align2::left_bottom(), frequency_grid_label(f),
                 gui::FontId::proportional(10.0f));
  }
  for (const int db : kGridGainsDb) {
    const float y = g.y_of_response_db(static_cast<float>(db));
    plated_label(p, {r.left() + 4.0f, y - 2.0f}, gui::Align2::left_bottom(), response_grid_label(db),
                 gui::FontId::proportional(9.0f));
  }
}

void draw_spectrum_axis(const gui::Painter& painter, const PlotGeometry& g, const SpectrumAnalyzer& analyser) {
  const gui::Rect& r = g.rect;
  gui::Painter p = painter;
  plated_label(p, {r.right() - 4.0f, r.top() + 4.0f}, gui::Align2::right_top(),
               "Spectrum: +12 \u2026 \u2212120 dBFS (right) \u00B7 Response: \u00B130 dB (left)",
               gui::FontId::monospace(10.0f));
  for (const int d : kSpectrumAxisDbfs)
    plated_label(p, {r.right() - 4.0f, g.y_of_spectrum_dbfs(static_cast<float>(d))}, gui::Align2::right_bottom(),
                 fmt::format("{}", d), gui::FontId::monospace(9.0f));
  // Past this point there is no spectrum to show, and the message tells two cases apart: the
  // capture was read but the window is still filling, for example 4096/16384, or this frame's read
  // failed.
  if (analyser.valid()) return;
  const std::string message = analyser.capture_ok()
                                  ? fmt::format("Spectrum unavailable \u00B7 collecting full {}-sample window ({}/{})",
                                                analyser.fft_size(), analyser.captured(), analyser.fft_size())
                                  : std::string("Capture busy \u00B7 spectrum unavailable this frame");
  p.text({(r.left() + r.right()) * 0.5f, r.top() + 22.0f}, gui::Align2::center_top(), message,
         gui::FontId::proportional(12.0f), kMuted);
}

// The effective trace's colour and width, and whether a trace is stroked at all.
gui::Stroke trace_stroke(float width, Color color) { return gui::Stroke(color.is_invisible() ? 0.0f : width, color); }

}  // namespace

// Runs in a fixed order: rows, traces, labels, handles, then gestures. The gestures rely on the
// `hovered` band and the handle centres worked out while drawing, so what the user hits is what
// this frame shows. Selection, dragged band and box start are changed through `in`, and the last
// two are also stored in GUI memory because a drag spans many frames.
void response_plot(gui::Ui& ui, gui::Rect section, ResponsePlotInputs& in) {
  const Color accent = ui.visuals().selection.stroke.color;
  const Color second = core::instrument_secondary(ui).value_or(accent);
  std::vector<gui::Vec2> own_points;
  // One buffer serves both spectra and both response traces and is refilled for each, so a trace
  // must be handed to the painter before the next one is built. The local vector stands in when
  // the caller gives none.
  std::vector<gui::Vec2>& points = in.polyline ? *in.polyline : own_points;

  core::reference_section(ui, section, kResponseSectionTitle, accent, second, [&](gui::Ui& region) {
    // The rows come before the height is measured, since the plot takes what they leave. A band
    // added here changes the selection before the handles are drawn.
    add_band_row(region, in.params, in.setter, in.selection);
    response_legend(region, in.primary, in.secondary);

    // Plot rectangle and its interaction (clicks and drags; it takes no keyboard focus).
    const float height = std::max(region.available_height() - 8.0f, kResponsePlotMinHeight);
    const gui::Rect rect = region.allocate_space({region.available_width(), height});
    gui::Response resp = region.interact(rect, region.id().with("response-plot"), gui::Sense{true, true, false});
    const PlotGeometry g{rect, in.top_frequency_hz};
    const gui::Painter painter = region.painter_at(rect);
    core::plot_grid(painter, rect);
    draw_grid(painter, g);

    // Spectra.
    const SpectrumAnalyzer& an = in.analyser;
    // Needed even without a valid spectrum, because the analysis readout and the resolution
    // warning use it too. At 48000 Hz and 16384 samples it is 2.93 Hz.
    const float bin_width = an.sample_rate_hz() / static_cast<float>(an.fft_size());
    gui::Painter trace_painter = painter;
    if (an.valid()) {
      const struct {
        std::span<const float> spectrum;
        Color color;
      } spectra[2] = {{an.input_spectrum_db(), kInputSpectrum}, {an.output_spectrum_db(), in.primary}};
      for (const auto& s : spectra) {
        spectrum_trace(s.spectrum, bin_width, g, points);
        // A line needs two points, and a very narrow plot or a short spectrum may give fewer.
        if (points.size() >= 2) trace_painter.line(points, trace_stroke(1.2f, s.color.linear_multiply(kSpectrumFade)));
      }
    }

    // Response traces.
    const BandSnapshot snapshot = band_snapshot(in.params, in.visible_bands);
    // Read once per frame so that the dynamic trace and the message under the plot agree on
    // whether telemetry was available.
    const std::optional<TelemetrySnapshot> telemetry = in.telemetry.read();
    const float output_db = in.params.output.value();
    // This is the ratio of top to bottom frequency, not a count of decades. Raising it to t spaces
    // the points evenly on a logarithmic axis: from 10 Hz to 20000 Hz the ratio is 2000, and t =
    // 0.5 gives about 447 Hz.
    const float decades = in.top_frequency_hz / kPlotMinFrequencyHz;
    constexpr float kLastPoint = static_cast<float>(kResponseTracePoints - 1);
    points.clear();
    for (std::size_t m = 0; m < kResponseTracePoints; ++m) {
      // Dividing by the point count less one makes the last t exactly 1, so the trace ends on the
      // plot's right edge.
      const float t = static_cast<float>(m) / kLastPoint;
      const float f = kPlotMinFrequencyHz * std::pow(decades, t);
      points.push_back({rect.left() + t * rect.width(),
                        g.y_of_response_db(static_response_db(snapshot, output_db, f, in.sample_rate_hz))});
    }
    trace_painter.line(points, trace_stroke(1.2f, kStaticResponse));
    // Without telemetry the dynamic trace is left out rather than replaced by the static one.
    if (telemetry) {
      points.clear();
      for (std::size_t m = 0; m < kResponseTracePoints; ++m) {
        const float t = static_cast<float>(m) / kLastPoint;
        const float f = kPlotMinFrequencyHz * std::pow(decades, t);
        const double gain = telemetry->response_db(static_cast<double>(f), static_cast<double>(in.sample_rate_hz));
        points.push_back({rect.left() + t * rect.width(), g.y_of_response_db(static_cast<float>(gain))});
      }
      trace_painter.line(points, trace_stroke(2.5f, in.secondary));
    }

    // The axes' labels over everything drawn so far; only the handles go on top of them.
    draw_grid_labels(painter, g);
    draw_spectrum_axis(painter, g, an);

    // Handles. The hover test uses where the press began on the frame a drag starts (the
    // pointer has already moved away), else the hover position.
    std::optional<gui::Vec2> probe;
    if (resp.drag_started_by(gui::PointerButton::Primary))
      probe = resp.press_origin();
    else if (resp.hovered())
      probe = resp.hover_pos();
    std::array<gui::Vec2, kBandCount> centres{};
    std::optional<std::size_t> hovered;
    for (std::size_t k = 0; k < snapshot.count; ++k) {
      if (!in.params.bands[k].present.value()) continue;
      centres[k] = handle_centre(g, snapshot.bands[k]);
      // Later bands overwrite earlier ones, so where handles overlap the highest slot wins, which
      // is also the one drawn on top. An offset of (10, 9) px is 13.5 px away and hits; (10, 10)
      // is 14.1 px away and misses.
      if (probe && (*probe - centres[k]).length() < kHandleHoverDistance) hovered = k;
    }
    gui::Painter handles = painter;
    for (std::size_t k = 0; k < snapshot.count; ++k) {
      if (!in.params.bands[k].present.value()) continue;
      const BandSettings& b = snapshot.bands[k];
      const bool selected = in.selection.contains(k);
      const float radius = selected ? kSelectedHandleRadius : kHandleRadius;
      if (selected)
        handles.circle_stroke(centres[k], radius + 4.0f, gui::Stroke(2.0f, in.secondary.linear_multiply(0.8f)));
      handles.circle_filled(centres[k], radius,
                            handle_fill(selected, b.enabled, b.solo, hovered == k, in.primary, in.secondary));
      handles.circle_stroke(centres[k], radius, gui::Stroke(1.5f, Color::BLACK));
      handles.text(centres[k], gui::Align2::center_center(), fmt::format("{}", k + 1), gui::FontId::proportional(10.0f),
                   Color::BLACK);
    }

    // Hover texts: the band under the pointer, else the spectrum at the pointer.
    if (hovered) {
      const BandSettings& b = snapshot.bands[*hovered];
      resp.on_hover_text(fmt::format(
          "Band {} \u00B7 {:.1f} Hz \u00B7 static {} dB \u00B7 applied dynamic {} dB\nRight-click: type / solo / "
          "dynamics / delete",
          *hovered + 1, std::fmin(in.top_frequency_hz, std::fmax(kPlotMinFrequencyHz, b.frequency)),
          signed_fixed(b.gain_db, 1), signed_fixed(in.dynamic_offsets_db[*hovered], 2)));
    } else if (resp.hovered() && resp.hover_pos()) {
      const float fh = g.frequency_of_x(resp.hover_pos()->x);
      if (an.valid()) {
        // Rounds to the nearest bin and reports that bin's own frequency beside the pointer's: at
        // 1000 Hz with 2.93 Hz bins this is bin 341, shown as 999.02 Hz.
        const auto k = core::saturating_cast<std::uint64_t>(std::round(fh / bin_width));
        // Both spectra are indexed with the same bin, so it must lie inside each of them.
        if (k < an.input_spectrum_db().size() && k < an.output_spectrum_db().size()) {
          resp.on_hover_text(fmt::format(
              "{:.2f} Hz \u00B7 nearest real bin {:.2f} Hz\nInput {:.2f} dBFS \u00B7 audible output {:.2f} dBFS", fh,
              static_cast<float>(k) * bin_width, an.input_spectrum_db()[k], an.output_spectrum_db()[k]));
        } else {
          resp.on_hover_text(fmt::format("{:.2f} Hz \u00B7 spectral bin unavailable", fh));
        }
      } else {
        resp.on_hover_text(fmt::format("{:.2f} Hz \u00B7 spectrum unavailable", fh));
      }
    }

    // ---- gestures
    const bool multi = ctrl_or_command(region);
    BandSelection& selection = in.selection;

    // 1. Double-click on empty space adds a Bell at the pointer.
    if (resp.double_clicked() && !hovered) {
      if (const auto p = resp.interact_pointer_pos()) {
        const AddedBand added = add_bell_band(in.params, in.setter, g.frequency_of_x(p->x), g.response_db_of_y(p->y));
        if (added.added) selection.set_only(*added.slot);
      }
    }

    // 2. Right-click: remember the band and the position for the menu.
    if (resp.secondary_clicked()) {
      // An empty `hovered` is stored as well, so a right-click on empty space replaces the band
      // left by an earlier click. The menu stays open over later frames, when the pointer has
      // moved on, and so reads both values from memory.
      region.memory().insert(context_target_id(), hovered);
      region.memory().insert(context_position_id(), resp.interact_pointer_pos());
      if (hovered) selection.set_only(*hovered);
    }
    resp.context_menu([&](gui::Ui& menu) {
      plot_context_menu(menu, {in.params, in.setter, selection, g, context_target_id(), context_position_id()});
    });

    // 3. Drag start: on a handle it drags that band (with the selection), on empty space it
    //    begins a box selection.
    if (resp.drag_started_by(gui::PointerButton::Primary)) {
      if (hovered) {
        // Grabbing an unselected handle without a modifier drops the old selection; grabbing a
        // selected one keeps the group. With bands 0 and 2 selected, dragging band 1 moves it
        // alone, while dragging band 2 moves both.
        if (!multi && !selection.empty() && !selection.contains(*hovered)) selection.clear();
        selection.insert(*hovered);
        in.dragging_band = hovered;
        // The copy in `in` lets the drag step below act in this same frame; the stored one is read
        // back by main_panel on the next.
        store_dragging_band(region.ctx(), hovered);
      } else {
        // The press position is used because the pointer has already moved by the time the drag is
        // recognised.
        if (const auto origin = resp.press_origin()) in.box_select_start = origin;
        if (!multi) selection.clear();
      }
    }

    // 4. Click (not the second click of a double click).
    if (resp.clicked_by(gui::PointerButton::Primary) && !resp.double_clicked()) {
      // A plain click replaces the selection and a modified click toggles one band. A modified
      // click on empty space does nothing, so a slip does not lose a multi-selection.
      if (hovered) {
        if (multi)
          selection.toggle(*hovered);
        else
          selection.set_only(*hovered);
      } else if (!multi) {
        selection.clear();
      }
    }

    // 5. Drag: move every selected band by the pointer's movement, or grow the box.
    if (resp.dragged_by(gui::PointerButton::Primary)) {
      // A band drag takes precedence over a box, and the two starts are set in separate branches
      // above.
      if (in.dragging_band) {
        const gui::Vec2 d = resp.drag_delta();
        for (const std::size_t i : selection) {
          if (i >= kBandCount) continue;
          const BandParams& band = in.params.bands[i];
          // The parameter is turned into a pixel position, shifted and turned back, so every
          // selected band moves by the same distance on screen. On a logarithmic axis that is an
          // equal ratio, not an equal number of hertz: a tenth of the width on a 10 to 20000 Hz
          // axis multiplies each frequency by about 2.14.
          gesture_set_plain(in.setter, band.freq, g.frequency_of_x(g.x_of_frequency(band.freq.value()) + d.x));
          // Cut bands keep their stored gain, since their handle does not show it and vertical
          // movement has no meaning for them.
          if (!is_cut_type_value(band.type.value()))
            gesture_set_plain(in.setter, band.gain, g.response_db_of_y(g.y_of_response_db(band.gain.value()) + d.y));
        }
      } else if (in.box_select_start) {
        if (const auto p = resp.interact_pointer_pos()) {
          // Taking the minimum and maximum of both corners lets the box be drawn in any direction:
          // from (300, 200) to (250, 260) it becomes (250, 200) to (300, 260).
          const gui::Rect box(in.box_select_start->min(*p), in.box_select_start->max(*p));
          gui::Painter box_painter = painter;
          box_painter.rect_filled(box, 2.0f, in.primary.linear_multiply(0.1f));
          box_painter.rect_stroke(box, 2.0f, gui::Stroke(1.0f, in.primary));
          // Bands are added and not removed, so the box extends a selection kept with the
          // modifier, and a band it has covered stays selected if the box shrinks again.
          for (std::size_t k = 0; k < snapshot.count; ++k)
            if (in.params.bands[k].present.value() && box.contains(centres[k])) selection.insert(k);
        }
      }
    }

    // 6. Drag stop.
    if (resp.drag_stopped()) {
      // The dragged band is cleared both here and in memory, or the next frame would read it back
      // and treat a new drag as a continuation.
      in.dragging_band.reset();
      store_dragging_band(region.ctx(), std::nullopt);
      in.box_select_start.reset();
    }

    // 7. Wheel over the plot scales the Q of the selected bands (and scrolls nothing else).
    if (resp.hovered() && !selection.empty()) {
      // The wheel movement is taken only when there is a band to apply it to; with nothing
      // selected it is left for whatever else scrolls.
      const float dy = region.input().take_wheel_delta_y();
      if (dy != 0.0f) {
        // Only the direction counts, not the distance. The two factors are not inverses: a Q of
        // 1.0 goes to 1.1 with one step up and to 0.99 after one step down.
        const float factor = dy > 0.0f ? 1.1f : 0.9f;
        for (const std::size_t i : selection) {
          if (i >= kBandCount) continue;
          const plugin::FloatParam& q = in.params.bands[i].q;
          // Clamped to the parameter's own range, so repeated wheel steps stop at its limits.
          gesture_set_plain(in.setter, q, q.range().clamp(q.value() * factor));
        }
      }
    }

    // 8.
    store_box_select_start(region.ctx(), in.box_select_start);

    // The analysis readout, and the resolution warning.
    resp.on_hover_text(fmt::format(
        "{} samples \u00B7 {:.3f} s Hann \u00B7 {:.3f} Hz real bins \u00B7 stereo energy \u221A((L\u00B2+R\u00B2)/2). GUI FFT "
        "adds no latency. Bypass/Delta appear in output spectra; no zero-padding or invented bass detail.",
        an.fft_size(), static_cast<float>(an.fft_size()) / an.sample_rate_hz(), bin_width));
    // The comparison is strict. With 16384 samples, 48000 Hz gives 2.93 Hz and no warning, while
    // 96000 Hz gives 5.86 Hz and shows it.
    if (bin_width > kResolutionLimitHz) {
      gui::Painter warn = painter;
      warn.text({rect.left() + 8.0f, rect.top() + 22.0f}, gui::Align2::left_top(),
                "Analysis length limit: resolution exceeds 3 Hz", gui::FontId::proportional(12.0f), kStaticResponse);
    }

    if (!telemetry) region.label(gui::RichText("Live response telemetry busy \u00B7 no fabricated curve.").small());
  });
}

}  // namespace brimholt::eq

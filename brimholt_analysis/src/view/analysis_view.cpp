/*
 * Draws one measurement view from the shared capture record, working on its own copies of history
 * and spectrum. Each ui call drops the copies if the epoch has moved, fetches newer ones where
 * there are any, then runs the display of the current kind and the footer. A failed or empty
 * history window ends the call early with a message. The copies and analysis results persist
 * between calls; analysis_due limits how often a result is recomputed, and mark_analysed records
 * the inputs it was made from.
 */
#include "brimholt_analysis/src/view/analysis_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "brimholt_analysis/src/view/displays/envelope_display.h"
#include "brimholt_analysis/src/view/displays/histogram_display.h"
#include "brimholt_analysis/src/view/displays/reference_display.h"
#include "brimholt_analysis/src/view/displays/scope_display.h"
#include "brimholt_analysis/src/view/displays/spectrum_display.h"
#include "brimholt_analysis/src/view/displays/clip_events_display.h"
#include "brimholt_analysis/src/view/displays/crest_display.h"
#include "brimholt_analysis/src/view/displays/flux_display.h"
#include "brimholt_analysis/src/view/displays/stereo_field_display.h"
#include "brimholt_analysis/src/view/displays/third_octave_display.h"
#include "brimholt_analysis/src/view/displays/tonal_balance_display.h"
#include "brimholt_analysis/src/view/displays/waterfall_display.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "framework/gui/fonts.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {
namespace {

// 2049 x 4 = 8196, the exact size read_spectrum asserts for its output.
constexpr std::size_t kSpectrumValues = AnalysisShared::kSpectrumBins * AnalysisShared::kSpectrumColumns;

// The kinds whose displays read the spectrum are the engine's spectrum kinds (1, 3, 5, 6, 9, 13).
bool reads_spectrum(AnalysisKind kind) { return has_feature(kind, kSpectrum); }

// Clamps to kNone where the sum would pass it. The test subtracts instead of adding, because an
// unsigned sum could wrap to a small number and look valid.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > AnalysisView::kNone - b ? AnalysisView::kNone : a + b;
}

}  // namespace

// Kind 7 takes the available height less 72, but at least 240: 500 gives 428, while 300 gives 240.
// Kinds without a display of their own, 13 included, get 0.
float display_height(AnalysisKind kind, float available_height) {
  switch (kind) {
    case 0: return 330.0f;
    case 1: return 350.0f;
    case 2: return 320.0f;
    case 3: return 370.0f;
    case 4: return 275.0f;
    case 5: return 360.0f;
    case 6: return 300.0f;
    case 7: return std::max(available_height - 72.0f, 240.0f);
    case 8: return 300.0f;
    case 9: return 340.0f;
    case 10: return 340.0f;
    case 11: return 300.0f;
    case 12: return 350.0f;
    default: return 0.0f;
  }
}

// switch_kind allocates nothing, so what is set up here for k has to serve any kind chosen later.
// Kind 13 reserves both sample vectors, the spectrum pair and the lag workspace.
AnalysisView::AnalysisView(AnalysisKind k, Clock clock)
    : kind(k), buffers(k == 3 || k == 13), clock_(std::move(clock)) {
  // As long as the kind's history ring: a window copy of at most 3/4 of it never reallocates.
  const auto w = static_cast<std::size_t>(history_length_of(k));
  window.reserve(w);
  if (k == 7 || k == 8 || k == 13) channel_samples.reserve(w);
  if (k == 8 || k == 13) reference_samples.reserve(w);
  if (reads_spectrum(k)) {
    display_spectrum.assign(kSpectrumValues, 0.0f);
    spectrum_back.assign(kSpectrumValues, 0.0f);
  }
  if (k == 8 || k == 13) lag_workspace = std::make_unique<LagWorkspace>();
  if (k == 7) pitch = std::make_unique<PitchEstimator>();
  // Back-dating by a second makes the first analysis due at once, since 1000 ms already exceeds an
  // interval such as the 80 ms of pitch_display.
  last_refresh = clock_() - std::chrono::seconds(1);
}

// Forgetting last_written forces a new window copy even while the history stands still. This
// matters because the kind selects the layout: on an eight-channel record, kind 12 puts the
// follower where other kinds get beat and tempo. Clearing bit 0 of valid retires the old lag
// result.
void AnalysisView::switch_kind(AnalysisKind k) {
  kind = k;
  last_written = kNone;
  last_analysed = kNone;
  lag_result.valid &= ~1u;
}

// Milliseconds to frames, fraction dropped: 100 ms at 48000 Hz gives 4800.
std::uint64_t AnalysisView::window_frames(const AnalysisSettings& s, float sr) {
  return core::saturating_cast<std::uint64_t>(s.window_ms * sr * 0.001f);
}

// How much history the kind's display needs, before read_window_for caps it at what the ring can
// give. With a 4800-frame window, kind 8 and a max_lag of 2048 ask for 4800 + 2 x 2048 = 8896
// frames. Kind 0 asks for 9600, or with option 2 for the window plus one beat: 28800 at 120 bpm
// and 48000 Hz.
std::uint64_t AnalysisView::requested_frames(AnalysisKind kind, const AnalysisSettings& s, float sr, float tempo) {
  const std::uint64_t w = window_frames(s, sr);
  if (kind == 8) return saturating_add(w, saturating_add(s.max_lag, s.max_lag));
  if (kind == 0 && s.option == 2) {
    // The floor is the smallest normal float, so a tempo of 0 or below never divides by zero or
    // gives a negative beat; the huge quotient is left to saturating_cast.
    const float beat = std::ceil(sr * 60.0f / std::max(tempo, 1.1754944e-38f));
    return saturating_add(w, core::saturating_cast<std::uint64_t>(beat));
  }
  if (kind == 0) return saturating_add(w, w);
  return w;
}

// Options 1 and 2 force left and right; any other value picks the channel with more energy over
// the window. A tie, silence or an empty window gives left.
std::uint64_t choose_source_channel(std::span<const WindowFrame> window, std::uint32_t option) {
  if (option == 1) return 0;
  if (option == 2) return 1;
  double left = 0.0, right = 0.0;
  for (const WindowFrame& f : window) {
    left += static_cast<double>(f.left) * static_cast<double>(f.left);
    right += static_cast<double>(f.right) * static_cast<double>(f.right);
  }
  return right > left ? 1 : 0;
}

// Needs both a lapsed interval and a changed input, so a setting changed early waits for the
// interval, and a frozen window is not analysed again. An input that a new analysis depends on
// must be added here and in mark_analysed together.
bool AnalysisView::analysis_due(const AnalysisSettings& s, float sr, TimePoint now, std::int64_t interval_ms) const {
  const bool due = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_refresh).count() >= interval_ms;
  const bool changed = last_written != last_analysed || sr != analysed_sample_rate ||
                       static_cast<std::uint32_t>(s.max_lag) != analysed_max_lag || s.option != analysed_option ||
                       s.window_ms != analysed_window_ms;
  return due && changed;
}

// Callers pass the time they gave analysis_due, so the interval runs from the start of one
// analysis to the start of the next and does not include its duration.
void AnalysisView::mark_analysed(const AnalysisSettings& s, float sr, TimePoint now) {
  last_analysed = last_written;
  analysed_option = s.option;
  analysed_window_ms = s.window_ms;
  analysed_max_lag = static_cast<std::uint32_t>(s.max_lag);
  analysed_sample_rate = sr;
  last_refresh = now;
}

// Run when the epoch moves, as frame counts from before and after it are not comparable. The
// sequence goes back to 0 because reset_record restarts it there; a kept value could be reached
// again and that publication skipped. display_spectrum is zeroed but keeps its size, which ui and
// read_spectrum rely on.
void AnalysisView::discard_copies() {
  window.clear();
  pitch_result.reset();
  lag_result.valid &= ~1u;
  std::fill(display_spectrum.begin(), display_spectrum.end(), 0.0f);
  last_spectrum_sequence = 0;
  last_written = kNone;
  last_analysed = kNone;
}

FrameState AnalysisView::ui(gui::Ui& ui, const AnalysisShared& shared, const AnalysisSettings& settings) {
  const auto sr = static_cast<float>(shared.sample_rate.load(std::memory_order_relaxed));
  const std::uint64_t epoch = shared.epoch.load(std::memory_order_acquire);
  if (epoch != last_epoch) {
    discard_copies();
    last_epoch = epoch;
  }
  cursors[0] = settings.cursor_a;
  cursors[1] = settings.cursor_b;

  const std::uint64_t need = requested_frames(kind, settings, sr, shared.tempo.load(std::memory_order_relaxed));
  // Loaded before the copy, so it can only be older than what the copy holds. The worst case is
  // one extra copy at the next call, never a missed frame.
  const std::uint64_t written = shared.history_written.load(std::memory_order_acquire);
  if (written != last_written || need != last_need) {
    // last_written and last_need are set only after a successful copy, so a refused one is tried
    // again at the next call.
    if (!shared.read_window_for(window, static_cast<std::size_t>(need), kind)) {
      ui.label(gui::RichText("Capturing a coherent input window\xE2\x80\xA6"));
      return FrameState::Capturing;
    }
    last_written = written;
    last_need = need;
  }
  // Kinds without history also have an empty window here, but go on to draw from the spectrum or
  // the shared record.
  if (shared.history_length != 0 && window.empty()) {
    ui.label(gui::RichText("Waiting for audio capture (unfreeze to acquire a new window)."));
    return FrameState::Waiting;
  }
  if (reads_spectrum(kind) && !display_spectrum.empty() && !shared.spectrum.empty()) {
    std::uint64_t sequence = last_spectrum_sequence;
    // The copy goes into the back buffer and is swapped in only when complete. On false the
    // display keeps the previous spectrum, and the partly written buffer is simply overwritten
    // next time.
    if (shared.read_spectrum(spectrum_back, sequence)) {
      display_spectrum.swap(spectrum_back);
      last_spectrum_sequence = sequence;
    }
  }
  draw_display(ui, shared, settings, sr);
  footer(ui, shared, sr);
  return FrameState::Drawn;
}

// The one dispatch point of the displays.
void AnalysisView::draw_display(gui::Ui& ui, const AnalysisShared& shared, const AnalysisSettings& settings, float sr) {
  switch (kind) {
    case 0: scope_display(ui, *this, shared, settings, sr); return;
    case 1: spectrum_display(ui, *this, settings, sr); return;
    case 2: stereo_field_display(ui, *this, shared, settings, sr); return;
    case 3: waterfall_display(ui, *this, shared, settings, sr); return;
    case 4: crest_display(ui, shared, settings, sr); return;
    case 5: third_octave_display(ui, *this, settings, sr); return;
    case 6: tonal_balance_display(ui, *this, settings, sr); return;
    case 7: pitch_display(ui, settings, sr); return;
    case 8: reference_display(ui, *this, shared, settings, sr); return;
    case 9: flux_display(ui, *this, shared, settings, sr); return;
    case 10: histogram_display(ui, *this, settings, sr); return;
    case 11: clip_events_display(ui, *this, shared, settings, sr); return;
    case 12: envelope_display(ui, *this, settings, sr); return;
    default: return;  // 13 and above: the footer alone
  }
}

void AnalysisView::pitch_display(gui::Ui& ui, const AnalysisSettings& settings, float sr) {
  const TimePoint now = clock_();
  // Estimation runs at most once per 80 ms; the drawing below runs at every call and reuses the
  // last result.
  if (analysis_due(settings, sr, now, 80)) {
    selected_channel = choose_source_channel(window, settings.option);
    channel_samples.clear();
    for (const WindowFrame& f : window) channel_samples.push_back(selected_channel == 1 ? f.right : f.left);
    // An empty result is stored too, so an old note disappears once the input no longer has a
    // clear pitch.
    pitch_result = pitch ? pitch->estimate(channel_samples, sr) : std::nullopt;
    mark_analysed(settings, sr, now);
  }

  const PlotArea plot = measurement_plot(ui, display_height(7, ui.available_height()));
  const gui::Rect r = plot.inner;
  const float cx = (r.left() + r.right()) * 0.5f;
  gui::Painter painter = ui.painter_at(r);
  if (!pitch_result) {
    painter.text(r.center(), gui::Align2::center_center(), "\xE2\x80\x94  no stable monophonic pitch",
                 gui::FontId::proportional(28.0f), palette::kCaption);
    ui.label(
        gui::RichText("Silence, insufficient history and unvoiced input intentionally have no note/cents result."));
    return;
  }
  // The note is worked out at each draw, so a new reference_hz shows at once although analysis_due
  // does not watch it.
  const NoteReading note = note_of(pitch_result->frequency, settings.reference_hz);
  const float h = r.bottom() - r.top();
  painter.text({cx, r.top() + 0.23f * h}, gui::Align2::center_center(), note.name, gui::FontId::proportional(100.0f),
               palette::kGreen);
  painter.text({cx, r.top() + 0.51f * h}, gui::Align2::center_center(),
               fmt::format("{} Hz   {} cents", fixed(pitch_result->frequency, 2), signed_fixed(note.cents, 1)),
               gui::FontId::monospace(30.0f), palette::kMain);
  painter.line_segment({r.left(), r.bottom() - 50.0f}, {r.right(), r.bottom() - 50.0f},
                       gui::Stroke(2.0f, palette::kAxis));
  painter.line_segment({cx, r.bottom() - 70.0f}, {cx, r.bottom() - 30.0f}, gui::Stroke(1.5f, palette::kGreen));
  // A deviation of 50 cents moves the marker 45% of the plot width from the centre. On a plot 400
  // wide, +25 cents puts it 90 to the right.
  painter.circle_filled({cx + (r.right() - r.left()) * (note.cents / 50.0f) * 0.45f, r.bottom() - 50.0f}, 8.0f,
                        in_tune(note.cents) ? palette::kGreen : palette::kGold);
  ui.label(gui::RichText(
      fmt::format("Source {} \xE2\x80\xA2 confidence {}% \xE2\x80\xA2 A {} Hz \xE2\x80\xA2 "
                  "monophonic 50\xE2\x80\x93"
                  "1200 Hz",
                  selected_channel == 1 ? "R" : "L", fixed(100.0 * static_cast<double>(pitch_result->confidence), 1),
                  fixed(settings.reference_hz, 1))));
}

void AnalysisView::footer(gui::Ui& ui, const AnalysisShared& shared, float sr) const {
  ui.add_space(5.0f);
  ui.horizontal_wrapped([&](gui::Ui& row) {
    // Eight channels identify a kind 13 record. The record is asked, not the view's kind, which
    // switch_kind may have changed.
    if (shared.history_channels == 8) {
      row.small(
          fmt::format("{:.0f} Hz \xE2\x80\xA2 selected programme tap, before audition \xE2\x80\xA2 Freeze holds "
                      "plots, not DSP/meters",
                      sr));
    } else {
      row.small(
          fmt::format("{:.0f} Hz \xE2\x80\xA2 direct dry audio, always unchanged \xE2\x80\xA2 bypass pauses "
                      "measurement; freeze holds the display",
                      sr));
    }
    // The last figure is the bin spacing, 11.72 Hz at 48000 Hz. 4096 and 1024 are written out here
    // and have to follow the engine's kFftSize and kHop.
    if (reads_spectrum(kind))
      row.small(
          fmt::format("Hann {} \xE2\x80\xA2 hop {} \xE2\x80\xA2 \xCE\x94"
                      "f {:.2f} Hz",
                      4096, 1024, sr / 4096.0f));
  });
}

}  // namespace brimholt::analysis

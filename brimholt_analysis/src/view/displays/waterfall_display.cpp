/*
 * Turns a ring of band powers into a coloured grid of time rows and frequency columns. The display
 * first fixes the number of frames and rows with waterfall_span, reduces the frames of each row to
 * their maxima in view.buffers.cells, then colours those cells into the mesh. The hover readout
 * looks up the same cells and uses the same row_start division, so its time range matches the row
 * under the pointer. Both buffers belong to the view and are refilled on each call, the cells
 * before the mesh.
 */
#include "brimholt_analysis/src/view/displays/waterfall_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/history_plot.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {
namespace {

// The literal 96 in the band positions and hover arithmetic below has to equal this count, or the
// columns would no longer fill the plot width.
constexpr std::size_t kCellBands = AnalysisShared::kBandCount;

// u = 0 gives base and u = 1 gives target: base 10, target 200 and u = 0.5 give 105. A NaN fails
// the first comparison and becomes 0, so the cast never sees a value outside the byte range.
std::uint8_t blend(float base, std::uint8_t target, float u) {
  // u lies in 0..1, so the blend stays within 0..255; the integer part is taken.
  const float v = base * (1.0f - u) + static_cast<float>(target) * u;
  return static_cast<std::uint8_t>(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);
}

// The frames of row `row` of `rows` over `frames` frames: [first, end).
std::uint64_t row_start(std::uint64_t row, std::uint64_t frames, std::uint64_t rows) { return row * frames / rows; }

}  // namespace

// 10 s at 48000 Hz is 468.75 frames, rounded to 469; with 100 written, 100 are available. Rows
// never exceed frames, so each row covers at least one frame.
WaterfallSpan waterfall_span(float time_seconds, float sr, std::uint64_t bands_written) {
  const auto wanted = core::saturating_cast<std::uint64_t>(std::round(time_seconds * sr / 1024.0f));
  const std::uint64_t available = std::min(wanted, bands_written);
  return {available, std::min<std::uint64_t>(available, AnalysisShared::kBandFrames),
          std::min<std::uint64_t>(available, DisplayBuffers::kWaterfallRows)};
}

gui::Color32 waterfall_colour(float level_db, float intensity_db, float range_db, gui::Color32 accent) {
  // With range 60 and intensity 0, a level of -60 dB gives t = 0, -12 dB gives 0.8 and 0 dB gives
  // 1. Raising the intensity shifts the whole scale towards lower levels.
  float t = (level_db + intensity_db + range_db) / range_db;
  t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;  // NaN: dark
  const bool hot = t > 0.8f;
  // The square root lifts quiet levels out of the dark: t = 0.25 already blends halfway.
  const float u = std::sqrt(t);
  const gui::Color32 target = hot ? palette::kGold : accent;
  return gui::Color32::from_rgb(blend(10.0f, target.r, u), blend(15.0f, target.g, u), blend(24.0f, target.b, u));
}

void waterfall_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                       float sr) {
  const PlotArea plot = measurement_plot(ui, display_height(3, ui.available_height()));
  const gui::Rect r = plot.inner;
  // Loaded once, so that the span and the ring indices agree even if the count advances during
  // drawing. Acquire ordering keeps the relaxed history reads below from moving ahead of it.
  const std::uint64_t written = shared.bands_written.load(std::memory_order_acquire);
  const WaterfallSpan span = waterfall_span(settings.time_seconds, sr, written);
  const std::uint64_t n = span.frames;
  const std::uint64_t rows = span.rows;
  const bool has_history = !shared.band_history.empty();

  // Row maxima of every band, then one quad per cell into the mesh.
  std::vector<float>& cells = view.buffers.cells;
  // Zero is the starting value for the maxima; it also stands for silence in the cells when there
  // is no history.
  cells.assign(static_cast<std::size_t>(rows) * kCellBands, 0.0f);
  for (std::uint64_t row = 0; row < rows && has_history; ++row) {
    float* out = cells.data() + row * kCellBands;
    // Integer division spreads the frames without gaps or overlaps: for 2048 frames in 360 rows,
    // row 0 takes frames 0 to 4 and row 1 takes 5 to 10.
    for (std::uint64_t j = row_start(row, n, rows); j < row_start(row + 1, n, rows); ++j) {
      // Frame j counts from the oldest one used, so its absolute number is written - n + j. With
      // 3000 written and n = 2048, j = 0 reads slot 952 and j = 1096 wraps to slot 0.
      const std::size_t base = static_cast<std::size_t>((j + written - n) % AnalysisShared::kBandFrames) * kCellBands;
      for (std::size_t b = 0; b < kCellBands; ++b)
        if (const float v = shared.band_history[base + b].load(std::memory_order_relaxed); v > out[b]) out[b] = v;
    }
  }
  // One quad per cell, written in place (the buffers hold every cell of the largest image).
  gui::Mesh& mesh = view.buffers.mesh;
  const auto cell_count = static_cast<std::size_t>(rows) * kCellBands;
  // The sizes must be set before the raw pointers are taken, as a resize may move the storage.
  // With no rows both stay empty.
  mesh.vertices.resize(cell_count * 4);
  mesh.indices.resize(cell_count * 6);
  gui::MeshVertex* vertex = mesh.vertices.data();
  std::uint32_t* index = mesh.indices.data();
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  float band_x[kCellBands + 1];
  // One more edge than bands. Neighbouring cells share the same edge value, so rounding cannot
  // open a gap between them.
  for (std::size_t b = 0; b <= kCellBands; ++b) band_x[b] = r.left() + static_cast<float>(b) / 96.0f * r.width();
  for (std::uint64_t row = 0; row < rows; ++row) {
    const float y0 = r.top() + static_cast<float>(row) / static_cast<float>(rows) * r.height();
    const float y1 = r.top() + static_cast<float>(row + 1) / static_cast<float>(rows) * r.height();
    for (std::size_t b = 0; b < kCellBands; ++b) {
      const std::size_t cell = static_cast<std::size_t>(row) * kCellBands + b;
      const gui::Color32 c = waterfall_colour(power_db(static_cast<double>(cells[cell])), settings.intensity_db,
                                              settings.range_db, accent);
      // Index of the cell's first vertex. The largest image, 360 x 96 cells, has 138240 vertices,
      // more than 16 bits could number.
      const auto v = static_cast<std::uint32_t>(cell * 4);
      vertex[0] = {{band_x[b], y0}, c};
      vertex[1] = {{band_x[b + 1], y0}, c};
      vertex[2] = {{band_x[b + 1], y1}, c};
      vertex[3] = {{band_x[b], y1}, c};
      vertex += 4;
      // Two triangles sharing the diagonal from the top left to the bottom right corner.
      const std::uint32_t quad[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
      std::copy(quad, quad + 6, index);
      index += 6;
    }
  }
  gui::Painter painter = ui.painter_at(r);
  if (!mesh.empty()) painter.mesh(mesh);

  frequency_ticks(ui, r, sr);
  gui::Painter labels = ui.painter();
  labels.text({r.left() - 45.0f, r.top()}, gui::Align2::left_top(),
              fmt::format("{}{:.1f}s", kMinusSign, static_cast<double>(n) * 1024.0 / static_cast<double>(sr)),
              plot_font(), palette::kCaption);
  labels.text({r.left() - 45.0f, r.bottom() - 12.0f}, gui::Align2::left_top(), "now", plot_font(), palette::kCaption);
  // The first figure is the level at which t reaches 0: range 60 with intensity +10 gives -70
  // dBFS.
  ui.label(
      gui::RichText(fmt::format("Dark \xE2\x89\xA4{:.0f} dBFS \xE2\x80\xA2 product accent\xE2\x86\x92"
                                "amber near 0 dBFS \xE2\x80\xA2 intensity offset {:+.1f} dB",
                                -settings.range_db - settings.intensity_db, settings.intensity_db)));
  ui.small("Frequency \xE2\x86\x92 (log Hz) \xC2\xB7 time \xE2\x86\x93 \xC2\xB7 color = stereo band energy");

  const auto hover = plot.response.hover_pos();
  // A non-zero available count also means at least one row, without which rows - 1 would wrap
  // around.
  if (span.available > 0 && hover && r.contains(*hover)) {
    const auto b =
        static_cast<std::size_t>(std::clamp(std::floor((hover->x - r.left()) / r.width() * 96.0f), 0.0f, 95.0f));
    // Band edges on the 20 Hz to min(Nyquist, 20 kHz) log axis: at 48000 Hz the ratio is 1000 and
    // band 32 starts at 20 x 1000^(1/3) = 200 Hz.
    const double ratio = static_cast<double>(std::min(sr / 2.0f, 20000.0f)) / 20.0;
    const double lo = 20.0 * std::pow(ratio, static_cast<double>(b) / 96.0);
    const double hi = 20.0 * std::pow(ratio, static_cast<double>(b + 1) / 96.0);
    const auto row = static_cast<std::uint64_t>(std::clamp(
        std::floor((hover->y - r.top()) / r.height() * static_cast<float>(rows)), 0.0f, static_cast<float>(rows - 1)));
    const std::uint64_t first = row_start(row, n, rows);
    const std::uint64_t end = row_start(row + 1, n, rows);
    const float value = cells[row * kCellBands + b];
    const double frame_seconds = 1024.0 / static_cast<double>(sr);
    // Ages count back from the newest frame, so the bottom row, whose end is n, starts at 0 s. The
    // level is the stored maximum without the intensity offset that shifts the colours.
    ui.small(fmt::format("{:.1f}\xE2\x80\x93{:.1f} Hz \xC2\xB7 {:.2f}\xE2\x80\x93{:.2f} s ago \xC2\xB7 {} (unshifted)",
                         lo, hi, static_cast<double>(n - end) * frame_seconds,
                         static_cast<double>(n - first) * frame_seconds,
                         format_level(power_db(static_cast<double>(value)), "dBFS energy")));
  }
}

}  // namespace brimholt::analysis

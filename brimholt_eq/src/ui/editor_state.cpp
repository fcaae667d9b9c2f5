// The equaliser editor's state and its shared GUI memory.
#include "brimholt_eq/src/ui/editor_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brimholt::eq {

namespace {

// What is stored under the gesture ids. Both fit the memory's small-value storage, so
// rewriting them every frame allocates nothing.
using StoredBand = std::optional<std::uint32_t>;
using StoredPosition = std::optional<gui::Vec2>;

}  // namespace

// Keeps the band selection, the dragged band and the box-select start in GUI memory, each under an
// id built from a fixed key. Each read and its store share one id and one stored type, and a
// missing entry reads the same as a stored empty one. The remaining functions derive the frequency
// limit and the visible slot count, and the constructor ties the analyser to the capture buffer.
gui::Id selected_bands_id() { return gui::Id(kSelectedBandsKey); }
gui::Id dragging_band_id() { return gui::Id(kDraggingBandKey); }
gui::Id box_select_start_id() { return gui::Id(kBoxSelectStartKey); }

BandSelection read_selected_bands(const gui::Context& ctx) {
  return ctx.memory().get_or<BandSelection>(selected_bands_id(), BandSelection{});
}

void store_selected_bands(gui::Context& ctx, BandSelection selection) {
  ctx.memory().insert(selected_bands_id(), selection);
}

std::optional<std::size_t> read_dragging_band(const gui::Context& ctx) {
  const StoredBand band = ctx.memory().get_or<StoredBand>(dragging_band_id(), std::nullopt);
  if (!band) return std::nullopt;
  return static_cast<std::size_t>(*band);
}

void store_dragging_band(gui::Context& ctx, std::optional<std::size_t> band) {
  StoredBand stored;
  // Limits the index before narrowing it, since a plain cast would wrap 4294967296 to slot 0.
  if (band) stored = static_cast<std::uint32_t>(std::min<std::size_t>(*band, UINT32_MAX));
  ctx.memory().insert(dragging_band_id(), stored);
}

std::optional<gui::Vec2> read_box_select_start(const gui::Context& ctx) {
  return ctx.memory().get_or<StoredPosition>(box_select_start_id(), std::nullopt);
}

void store_box_select_start(gui::Context& ctx, std::optional<gui::Vec2> start) {
  ctx.memory().insert(box_select_start_id(), StoredPosition(start));
}

float top_frequency_hz(float capture_sample_rate_hz) {
  // fmax drops a NaN operand, so a NaN rate becomes 1000 and yields 499. At 96 kHz the product is
  // 47904 and the cap gives 22000.
  return std::fmin(0.499f * std::fmax(capture_sample_rate_hz, 1000.0f), 22000.0f);
}

std::size_t visible_band_count(const EqParams& params) {
  const std::int32_t count = params.active_bands_count.value();
  // Clamped while still signed: a count of -1 cast directly would become a huge slot count.
  return static_cast<std::size_t>(std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(EqParams::kBands)));
}

// Reads the rate through the `handles` member, as `shared` has been moved from by then. This
// relies on `handles` being declared before `analyzer`, and `capture` must not be null.
EqEditorState::EqEditorState(EqEditorHandles shared)
    : handles(std::move(shared)), analyzer(handles.capture->sample_rate_hz()) {}

}  // namespace brimholt::eq

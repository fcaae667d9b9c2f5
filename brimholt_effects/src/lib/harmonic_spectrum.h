// What the sub product adds, made visible: the audio thread captures, per sample, the raw left
// input and the left generated layer in the proportion it is mixed in; each editor frame the
// view turns the newest 2048 samples of each into a 96-point curve on a logarithmic axis from
// 20 Hz to min(0.49 x rate, 2000) Hz and a level axis from -100 to 0 dBFS. Each point is one
// Goertzel pass over the periodic-Hann-windowed block at the full rate (no FFT): a full-scale
// sine on a probe frequency reads 0 dBFS.
//
// HarmonicSpectrumCapture: one writer [audio thread] (push, clear: constant time, no
// allocation, no lock); readers [any thread]. Every slot and the position are relaxed atomic
// words, so a reader may see a window that mixes older and newer samples (a display artefact
// that the next frame corrects).
// The view: [gui thread]; it works in the caller's HarmonicSpectrumWorkspace (an editor
// member), so a frame allocates nothing for the window or the curves.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/gui/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::effects {

class HarmonicSpectrumCapture {
 public:
  static constexpr std::size_t kLength = 2048;
  static constexpr std::uint64_t kMask = kLength - 1;

  // Both rings 0, position 0.
  HarmonicSpectrumCapture() noexcept = default;
  HarmonicSpectrumCapture(const HarmonicSpectrumCapture&) = delete;
  HarmonicSpectrumCapture& operator=(const HarmonicSpectrumCapture&) = delete;

  // Writes both rings at the position, then advances it (wrapping after 2047).
  void push(float input, float generated) noexcept {
    const std::uint64_t p = position_.load(std::memory_order_relaxed);
    input_[p].store(input, std::memory_order_relaxed);
    generated_[p].store(generated, std::memory_order_relaxed);
    position_.store((p + 1) & kMask, std::memory_order_relaxed);
  }

  // Both rings and the position back to 0 (the plug-in's reset).
  void clear() noexcept;

  // ---- readers
  // The slot the next sample overwrites: also the oldest of both rings.
  std::uint64_t position() const noexcept { return position_.load(std::memory_order_relaxed); }
  float input(std::size_t slot) const noexcept { return input_[slot & kMask].load(std::memory_order_relaxed); }
  float generated(std::size_t slot) const noexcept { return generated_[slot & kMask].load(std::memory_order_relaxed); }

 private:
  std::array<std::atomic<float>, kLength> input_{};
  std::array<std::atomic<float>, kLength> generated_{};
  std::atomic<std::uint64_t> position_{0};
};

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
              "the capture is shared with the audio thread without locks");

inline constexpr std::size_t kHarmonicSpectrumPoints = 96;
inline constexpr float kHarmonicSpectrumFloorDb = -100.0f;
inline constexpr gui::Color32 kHarmonicInputColor = gui::Color32::from_rgb(144, 163, 184);
inline constexpr gui::Color32 kHarmonicGeneratedColor = gui::Color32::from_rgb(251, 146, 112);

// The two series of the view, in drawing order.
enum class HarmonicSeries : std::size_t { Input = 0, Generated = 1 };

// The scratch of one view: the windowed block and both series' levels and screen points.
struct HarmonicSpectrumWorkspace {
  std::array<float, HarmonicSpectrumCapture::kLength> block{};
  std::array<std::array<float, kHarmonicSpectrumPoints>, 2> levels_db{};
  std::array<gui::Vec2, kHarmonicSpectrumPoints> points{};
};

// The axis' top: min(0.49 x rate, 2000) Hz.
float harmonic_spectrum_top_hz(float sample_rate_hz) noexcept;

// Probe i of 96: 20 x (top / 20)^(i / 95) Hz.
float harmonic_spectrum_probe_hz(std::size_t i, float sample_rate_hz) noexcept;

// "20 Hz — <top> Hz (log) · −100 — 0 dBFS · resolution <rate / 2048> Hz; no certification
// claim", the top with no decimals and the resolution with one.
std::string harmonic_spectrum_caption(float sample_rate_hz);

// Both series' 96 levels in dBFS (-100 .. 0) into workspace.levels_db, from one reading of
// the capture's position. A probe whose power is not finite (a NaN or an infinity in the
// block) reads as the floor.
void harmonic_spectrum_levels(const HarmonicSpectrumCapture& capture, float sample_rate_hz,
                              HarmonicSpectrumWorkspace& workspace) noexcept;

// The legend row (wraps when narrow): "Original", "Generated harmonics × Amount" in the curves'
// colours, then "Full-rate Hann spectrum".
void harmonic_spectrum_legend(gui::Ui& ui);

// The legend, a plot of the full available width and `plot_height` (hover sensing only) with
// the two curves, and the caption below it.
void harmonic_spectrum_view(gui::Ui& ui, const HarmonicSpectrumCapture& capture, float sample_rate_hz,
                            float plot_height, HarmonicSpectrumWorkspace& workspace);

}  // namespace brimholt::effects

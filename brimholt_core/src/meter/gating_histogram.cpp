// Gating-block histogram for integrated loudness.
#include "brimholt_core/src/meter/gating_histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brimholt::core {

namespace {

constexpr double kLufsOffset = -0.691;

// Bin of a loudness above the absolute gate; louder than the top goes into the top bin.
int bin_of(double lufs) noexcept {
  const double position = (lufs - GatingHistogram::kAbsoluteGateLufs) * GatingHistogram::kBinsPerLu;
  if (!(position < GatingHistogram::kBinCount - 1)) return GatingHistogram::kBinCount - 1;
  return std::max(0, static_cast<int>(position));
}

}  // namespace

double energy_to_lufs(double energy) noexcept {
  if (!(energy > 0.0)) return -std::numeric_limits<double>::infinity();
  return kLufsOffset + 10.0 * std::log10(energy);
}

GatingHistogram::GatingHistogram() : bins_(kBinCount), groups_(kGroupCount) {}

void GatingHistogram::clear() noexcept {
  std::fill(bins_.begin(), bins_.end(), Bin{});
  std::fill(groups_.begin(), groups_.end(), Bin{});
  total_count_ = 0;
  total_energy_ = 0.0;
}

void GatingHistogram::add(double energy) noexcept {
  const double lufs = energy_to_lufs(energy);
  if (!(lufs > kAbsoluteGateLufs)) return;
  const int bin = bin_of(lufs);
  Bin& b = bins_[static_cast<std::size_t>(bin)];
  Bin& g = groups_[static_cast<std::size_t>(bin / kBinsPerLu)];
  ++b.count;
  b.energy += energy;
  ++g.count;
  g.energy += energy;
  ++total_count_;
  total_energy_ += energy;
}

double GatingHistogram::integrated_lufs() const noexcept {
  if (total_count_ == 0) return -std::numeric_limits<double>::infinity();
  // Relative gate: 10 LU below the loudness of the blocks above the absolute gate, which is
  // an energy a tenth of their mean energy.
  const double mean = total_energy_ / static_cast<double>(total_count_);
  const double gate_energy = mean * std::pow(10.0, kRelativeGateLu / 10.0);
  const double gate_lufs = energy_to_lufs(gate_energy);
  if (!(gate_lufs >= kAbsoluteGateLufs)) return energy_to_lufs(mean);

  // Blocks strictly above the gate: every bin above the gate's bin, and the gate's own bin
  // when its blocks lie above the gate on average (they are within 0.01 LU of it).
  const int gate_bin = bin_of(gate_lufs);
  const int gate_group = gate_bin / kBinsPerLu;
  std::uint64_t count = 0;
  double energy = 0.0;
  for (int g = gate_group + 1; g < kGroupCount; ++g) {
    count += groups_[static_cast<std::size_t>(g)].count;
    energy += groups_[static_cast<std::size_t>(g)].energy;
  }
  const int group_end = (gate_group + 1) * kBinsPerLu;
  for (int b = gate_bin + 1; b < group_end; ++b) {
    count += bins_[static_cast<std::size_t>(b)].count;
    energy += bins_[static_cast<std::size_t>(b)].energy;
  }
  const Bin& straddle = bins_[static_cast<std::size_t>(gate_bin)];
  if (straddle.count > 0 && straddle.energy > gate_energy * static_cast<double>(straddle.count)) {
    count += straddle.count;
    energy += straddle.energy;
  }
  if (count == 0) return -std::numeric_limits<double>::infinity();
  return energy_to_lufs(energy / static_cast<double>(count));
}

}  // namespace brimholt::core

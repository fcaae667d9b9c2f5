// Constant-memory store of the 400 ms gating-block energies behind gated integrated
// loudness: blocks above the absolute gate (-70 LUFS) are counted in bins of 0.01 LU with the
// exact sum of their energies, and bins are grouped by 1 LU so the relative gate (-10 LU)
// is found by walking about a hundred groups instead of every bin.
// [audio thread] after construction; add, clear and integrated_lufs never allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimholt::core {

class GatingHistogram {
 public:
  static constexpr double kAbsoluteGateLufs = -70.0;
  static constexpr double kRelativeGateLu = -10.0;
  static constexpr double kTopLufs = 30.0;  // louder blocks share the top bin (energy kept exactly)
  static constexpr int kBinsPerLu = 100;
  static constexpr int kBinCount = static_cast<int>((kTopLufs - kAbsoluteGateLufs) * kBinsPerLu);
  static constexpr int kGroupCount = kBinCount / kBinsPerLu;

  // [main thread, not processing] Allocates the bins (may throw std::bad_alloc).
  GatingHistogram();

  // Zeroes every bin in place.
  void clear() noexcept;

  // Adds one gating block by its mean-square energy (sum of the weighted channel energies).
  // Blocks at or below the absolute gate are not kept.
  void add(double energy) noexcept;

  // Gated integrated loudness in LUFS; -inf when no block passed the absolute gate.
  double integrated_lufs() const noexcept;

  std::uint64_t gated_block_count() const noexcept { return total_count_; }

 private:
  struct Bin {
    std::uint64_t count = 0;
    double energy = 0.0;
  };

  std::vector<Bin> bins_;    // kBinCount bins of 0.01 LU from the absolute gate up
  std::vector<Bin> groups_;  // kGroupCount sums of 100 bins each
  std::uint64_t total_count_ = 0;
  double total_energy_ = 0.0;
};

// Loudness of a mean-square energy, LUFS (-inf for 0).
double energy_to_lufs(double energy) noexcept;

}  // namespace brimholt::core

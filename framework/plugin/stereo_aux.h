// The first auxiliary input read as a stereo pair (a sidechain, a trigger, a reference).
#pragma once

#include <algorithm>
#include <cstddef>

#include "framework/plugin/audio.h"

namespace brimholt::plugin {

// Its first two channels, as far as both reach. Without such an input (none, or fewer than
// two channels) both are null and no frame is covered. [audio thread]
struct StereoAux {
  const float* left = nullptr;
  const float* right = nullptr;
  std::size_t frames = 0;
};

inline StereoAux first_stereo_aux(const AuxBuffers& aux) noexcept {
  if (aux.inputs.empty() || aux.inputs[0].channels.size() < 2) return {};
  const auto& channels = aux.inputs[0].channels;
  return {channels[0].data(), channels[1].data(), std::min(channels[0].size(), channels[1].size())};
}

}  // namespace brimholt::plugin

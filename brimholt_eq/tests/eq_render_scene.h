// The equaliser's render scene, shared by the Linux renders and the Windows render compared
// with them: an instance with three bands (a low cut, a dynamic bell, a high shelf) that has
// processed four seconds of five tones, and the band selection and drawer its editor shows.
// [test thread] Header only.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "brimholt_eq/src/ui/editor_state.h"
#include "framework/gui/context.h"
#include "framework/testing/offline_host.h"

namespace brimholt::eq {

inline testing::Channels render_scene_tones(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    double s = 0.0;
    for (const double f : {55.0, 180.0, 700.0, 2500.0, 9000.0}) s += 0.05 * std::sin(2.0 * 3.141592653589793 * f * t);
    in[0][i] = static_cast<float>(s);
    in[1][i] = static_cast<float>(0.7 * s);
  }
  return in;
}

// Sets the bands up and runs the audio through the instance; false when it cannot activate.
inline bool prepare_render_scene(testing::OfflineHost& host) {
  if (!host.activate(48000.0f, 512)) return false;
  host.set_param("active_bands_count", 3);
  host.set_param("b1_type", 0);  // low cut, 24 dB/oct at 80 Hz
  host.set_param("b1_freq", 80);
  host.set_param("b1_slope", 1);
  host.set_param("b1_enable", 1);
  host.set_param("b2_type", 2);  // bell +5 dB at 900 Hz, dynamic
  host.set_param("b2_freq", 900);
  host.set_param("b2_gain", 5);
  host.set_param("b2_enable", 1);
  host.set_param("b2_dynamic", 1);
  host.set_param("b3_type", 3);  // high shelf -3 dB at 6 kHz
  host.set_param("b3_freq", 6000);
  host.set_param("b3_gain", -3);
  host.set_param("b3_enable", 1);
  host.render(render_scene_tones(4 * 48000), 512);
  return true;
}

// The selected band slot and, when named, one drawer window open.
inline std::function<void(gui::Context&)> render_scene_selection(std::size_t slot, std::string_view drawer) {
  return [slot, drawer](gui::Context& ctx) {
    store_selected_bands(ctx, {slot});
    if (!drawer.empty()) ctx.memory().insert(gui::Id(drawer), true);
  };
}

}  // namespace brimholt::eq

// The output a product's format scenarios predict, written out sample by sample beside the
// delay line's crossfade it models: a stereo signal path's processed frame against its dry
// input under the bypass and delta crossfades and the output gain, and the driver run that
// checks a format delivers it bit for bit whatever its block size. Used by the format tables
// of the products without latency whose output is the crossfade of one engine's frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_core/src/delay/delay_line.h"
#include "framework/testing/kit/product_kit.h"
#include "framework/testing/offline_host.h"

namespace brimholt::core::test {

using Channels = brimholt::testing::Channels;

// The block sizes every scenario runs with: odd splits, single samples and one big block.
inline constexpr std::uint32_t kScenarioBlockSizes[] = {1, 7, 64, 513, 4096};

// What a scenario's stored state and its one switch event set. The state is loaded before
// activation, so both crossfades start at their targets; "bypass" switches on at bypass_from.
struct OutputSwitches {
  float rate = 48000.0f;
  float output_db = 0.0f;
  bool delta = false;
  std::optional<std::uint32_t> bypass_from;
};

// One frame of the modelled path: what the engine made of the input (before the output gain)
// and the dry input the crossfades blend it with.
struct ModelFrame {
  StereoFrame wet;
  StereoFrame dry;
};

// A buffer of fewer than two channels passes; only its samples that are not normal numbers
// become 0.
inline Channels passed_through(const Channels& main) {
  Channels out = main;
  for (auto& ch : out)
    for (float& x : ch) x = std::isnormal(x) ? x : 0.0f;
  return out;
}

// The crossfaded output of a stereo input, frame(i) giving the path's frame i in order. The
// bypass crossfade starts at its target and then moves 1 / round(rate * 0.005) per sample; the
// output rule is (wet * output gain - delta * dry) * (1 - bypass) + dry * bypass, with every
// result that is not a normal number written as 0. A buffer of fewer than two channels is
// passed_through and frame is not called.
template <class Frame>
Channels crossfaded_output(const Channels& main, const OutputSwitches& s, Frame&& frame) {
  if (main.size() < 2) return passed_through(main);
  const float step = 1.0f / std::fmax(std::round(std::fmax(s.rate, 1000.0f) * 0.005f), 1.0f);
  const float gain = std::pow(10.0f, s.output_db / 20.0f);
  const float delta_mix = s.delta ? 1.0f : 0.0f;
  Channels out = main;
  float bypass_mix = 0.0f;
  for (std::size_t i = 0; i < main[0].size(); ++i) {
    const ModelFrame f = frame(i);
    const float target = s.bypass_from && i >= *s.bypass_from ? 1.0f : 0.0f;
    if (i == 0 || std::fabs(target - bypass_mix) <= step) {
      bypass_mix = target;
    } else {
      bypass_mix += target > bypass_mix ? step : -step;
    }
    auto mix = [&](float wet, float dry) {
      const float y = (wet * gain - delta_mix * dry) * (1.0f - bypass_mix) + dry * bypass_mix;
      return std::isnormal(y) ? y : 0.0f;
    };
    out[0][i] = mix(f.wet.left, f.dry.left);
    out[1][i] = mix(f.wet.right, f.dry.right);
  }
  return out;
}

// Runs main (and aux, when given, as the first aux input) through d in blocks of each of
// kScenarioBlockSizes, from `state` loaded before each activation at s.rate, the bypass switch
// as an event at its frame, and asserts the output is `expected` bit for bit. Channels of the
// aux input may be shorter than the main input: a block takes what reaches it.
inline void expect_output_in_blocks(brimholt::testing::kit::Driver& d, const std::string& state,
                                    const OutputSwitches& s, const Channels& main, const std::optional<Channels>& aux,
                                    const Channels& expected) {
  const std::size_t frames = main[0].size();
  for (std::uint32_t block : kScenarioBlockSizes) {
    SCOPED_TRACE(::testing::Message() << "blocks of " << block);
    ASSERT_TRUE(d.load_state(state));
    ASSERT_TRUE(d.activate(static_cast<double>(s.rate), block));
    Channels out(main.size(), std::vector<float>(frames));
    for (std::size_t start = 0; start < frames; start += block) {
      const std::size_t n = std::min<std::size_t>(block, frames - start);
      auto slice = [&](const Channels& c) {
        Channels part;
        for (const auto& ch : c) {
          const std::size_t from = std::min(start, ch.size()), to = std::min(start + n, ch.size());
          part.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(from),
                            ch.begin() + static_cast<std::ptrdiff_t>(to));
        }
        return part;
      };
      brimholt::testing::kit::Block b(slice(main));
      if (aux) b.aux.push_back(slice(*aux));
      if (s.bypass_from && *s.bypass_from >= start && *s.bypass_from < start + n) {
        b.params.push_back({static_cast<std::uint32_t>(*s.bypass_from - start), "bypass", 1.0});
      }
      ASSERT_TRUE(d.process(b));
      for (std::size_t c = 0; c < out.size(); ++c)
        std::copy(b.main[c].begin(), b.main[c].end(), out[c].begin() + static_cast<std::ptrdiff_t>(start));
    }
    const auto difference = brimholt::testing::kit::first_difference(out, expected);
    ASSERT_FALSE(difference) << *difference;
  }
}

}  // namespace brimholt::core::test

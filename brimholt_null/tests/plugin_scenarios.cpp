/*
 * Builds a table of named test cases for the null processor and runs them against whatever host
 * driver the caller supplies. A case pairs a JSON state with an input generator, optional
 * automation and a check on the output. The runner renders the same input once per block size,
 * each time through a new driver that is loaded, activated and then fed block by block. The
 * renders must agree bit for bit before the first one goes to the check. Inputs come from fixed
 * seeds, so expected samples can be computed directly from them.
 */
#include "brimholt_null/tests/plugin_scenarios.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

namespace brimholt::null::scenarios {

namespace {

// Leaves plenty to compare after the longest wait in the checks, 256 + 1234 = 1490 frames.
constexpr std::size_t kFrames = 6000;
// Every 5 ms ramp at 48 kHz is through by this frame (241 steps).
constexpr std::size_t kSettled = 256;

// Xorshift noise in [-amplitude, amplitude), identical on every run for a given seed. The
// generator state runs on from one channel to the next, so the channels differ.
Channels noise(std::size_t channels, std::size_t frames, std::uint32_t seed, float amplitude = 0.5f) {
  Channels x(channels, std::vector<float>(frames));
  // The + 1 gives seed 0 a nonzero state; xorshift can never leave zero.
  std::uint32_t s = seed * 2654435761u + 1u;
  for (auto& ch : x) {
    for (auto& v : ch) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      // The top 24 bits fit a float exactly. Dividing by 2^24 gives [0, 1), so 8388608 becomes 0.5
      // and ends up as 0.
      v = amplitude * (2.0f * static_cast<float>(s >> 8) / 16777216.0f - 1.0f);
    }
  }
  return x;
}

Channels silence(std::size_t channels, std::size_t frames) { return Channels(channels, std::vector<float>(frames)); }

// NaN, infinities and subnormals become 0. Zero is not normal either, so -0 turns into +0, which
// matters because matches compares bits.
float flush(float x) { return std::isnormal(x) ? x : 0.0f; }
// -6 dB gives about 0.501. The products are compared bit for bit, so a gain computed at another
// precision could fail the checks.
float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }

// Unlike ==, this tells -0 from +0 and lets a NaN equal an identical NaN.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// out[c][i] == expected(c, i) bit for bit for every frame from `from` on.
::testing::AssertionResult matches(const Channels& out, std::size_t channels, std::size_t from,
                                   const std::function<float(std::size_t, std::size_t)>& expected) {
  if (out.size() != channels) return ::testing::AssertionFailure() << "output has " << out.size() << " channels";
  for (std::size_t c = 0; c < channels; ++c) {
    for (std::size_t i = from; i < out[c].size(); ++i) {
      const float e = expected(c, i);
      if (!same_bits(out[c][i], e))
        return ::testing::AssertionFailure() << "channel " << c << " frame " << i << ": " << out[c][i] << ", expected "
                                             << e;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult all_normal_or_zero(const Channels& out) {
  // Subnormals, NaN and infinities fail; -0 passes, since it compares equal to 0.
  for (std::size_t c = 0; c < out.size(); ++c)
    for (std::size_t i = 0; i < out[c].size(); ++i)
      if (out[c][i] != 0.0f && !std::isnormal(out[c][i]))
        return ::testing::AssertionFailure() << "channel " << c << " frame " << i << " is " << out[c][i];
  return ::testing::AssertionSuccess();
}

// Takes the inside of the params object without its braces; each value is wrapped in its type tag,
// f32, i32 or bool.
std::string state(const std::string& params) { return R"({"version": "0.6.1", "params": {)" + params + "}}"; }

// The main signal times the output gain, delayed on the Main path, as delivered once the
// delay's crossfade is through: what any reference that never arrives leaves.
Scenario unreferenced(Aux aux, int mode, int target) {
  Scenario s;
  s.name = std::string(aux == Aux::None ? "no_aux" : "mono_aux") + (mode == 0 ? "_subtract" : "_add") +
           (target == 0 ? "_reference_path_delayed" : "_main_path_delayed");
  s.state = state(R"("output": {"f32": -6.0}, "delay": {"i32": 300}, "mode": {"i32": )" + std::to_string(mode) +
                  R"(}, "delay_target": {"i32": )" + std::to_string(target) + "}");
  // The lambdas capture by value because the scenario outlives this call.
  s.input = [aux] {
    Input in{noise(2, kFrames, 1), std::nullopt};
    // A one-channel reference beside a stereo main must count as no reference: the check below is
    // the same for both, and for both modes.
    if (aux == Aux::Mono) in.aux = noise(1, kFrames, 2);
    return in;
  };
  s.check = [target](const Input& in, const Channels& out) {
    const float g = db_to_gain(-6.0f);
    // Only a delay on the Main path shifts the expected signal: frame 1000 then holds main[700] *
    // g. Frames 256 to 299 must be silent, because nothing has come through the delay yet. With
    // target 0 the main is undelayed and is compared from frame 0.
    const std::size_t k = target == 1 ? 300 : 0;
    return matches(out, 2, target == 1 ? kSettled : 0, [&](std::size_t c, std::size_t i) {
      return flush(i >= k ? in.main[c][i - k] * g : 0.0f);
    });
  };
  return s;
}

std::vector<Scenario> make_scenarios() {
  std::vector<Scenario> table;

  {
    Scenario s;
    s.name = "one_channel_main_passes_untouched";
    // The gains and the delay are set away from neutral so that any processing of the mono main
    // would show up against the raw input.
    s.state = state(R"("output": {"f32": 6.0}, "delay": {"i32": 100}, "delay_target": {"i32": 1}, "reference_gain": {"f32": 3.0})");
    s.input = [] { return Input{noise(1, kFrames, 3), noise(2, kFrames, 4)}; };
    s.check = [](const Input& in, const Channels& out) {
      return matches(out, 1, 0, [&](std::size_t c, std::size_t i) { return in.main[c][i]; });
    };
    table.push_back(s);
  }

  for (Aux aux : {Aux::None, Aux::Mono})
    for (int mode : {0, 1})
      for (int target : {0, 1}) table.push_back(unreferenced(aux, mode, target));

  {
    Scenario s;
    s.name = "reference_equal_to_main_nulls_exactly";
    s.state = state("");
    s.input = [] {
      Channels main = noise(2, kFrames, 5);
      return Input{main, main};
    };
    s.check = [](const Input&, const Channels& out) {
      // Expects +0 exactly: x - x is +0 in the default rounding mode, and a -0 would fail the bit
      // comparison.
      return matches(out, 2, 0, [](std::size_t, std::size_t) { return 0.0f; });
    };
    table.push_back(s);
  }

  {
    Scenario s;
    s.name = "lagging_reference_nulls_with_the_main_path_delayed";
    s.state = state(R"("delay": {"i32": 1234}, "delay_target": {"i32": 1}, "reference_gain": {"f32": 6.0})");
    s.input = [] {
      Channels main = noise(2, kFrames, 6);
      Channels reference = silence(2, kFrames);
      // 6 dB down and 1234 frames late; the gain brings it back up.
      const float down = 1.0f / db_to_gain(6.0f);
      for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 1234; i < kFrames; ++i) reference[c][i] = main[c][i - 1234] * down;
      return Input{main, reference};
    };
    s.check = [](const Input&, const Channels& out) {
      for (const auto& ch : out)
        for (std::size_t i = kSettled + 1234; i < ch.size(); ++i)
          if (std::fabs(ch[i]) > 1e-6f) return ::testing::AssertionFailure() << "frame " << i << ": " << ch[i];
      return ::testing::AssertionSuccess();
    };
    table.push_back(s);
  }

  {
    Scenario s;
    s.name = "bypass_on_from_reset_is_the_raw_main_at_once";
    // Bypass is part of the loaded state, so no fade is allowed even at frame 0; the delay and
    // reference gain would reveal any processed signal.
    s.state = state(R"("bypass": {"bool": true}, "delay": {"i32": 500}, "delay_target": {"i32": 1}, "reference_gain": {"f32": -4.0})");
    s.input = [] { return Input{noise(2, kFrames, 7), noise(2, kFrames, 8)}; };
    s.check = [](const Input& in, const Channels& out) {
      return matches(out, 2, 0, [&](std::size_t c, std::size_t i) { return in.main[c][i]; });
    };
    table.push_back(s);
  }

  {
    Scenario s;
    s.name = "bypass_fades_to_the_raw_undelayed_main_in_5ms";
    s.state = state(R"("delay": {"i32": 500}, "delay_target": {"i32": 1})");
    s.input = [] { return Input{noise(2, kFrames, 9), noise(2, kFrames, 10)}; };
    s.automation = {{1000, "bypass", 1.0f}};
    s.check = [](const Input& in, const Channels& out) {
      // Stops short of the fade's end at 1241, since its last steps may already round to the raw
      // sample.
      for (std::size_t i = 0; i < 1230; ++i)
        if (out[0][i] == in.main[0][i]) return ::testing::AssertionFailure() << "raw main already at frame " << i;
      return matches(out, 2, 1000 + 241, [&](std::size_t c, std::size_t i) { return in.main[c][i]; });
    };
    table.push_back(s);
  }

  {
    Scenario s;
    s.name = "delta_with_a_silent_reference_on_the_reference_path_is_silence";
    s.state = state(R"("delta": {"bool": true}, "delay": {"i32": 100})");
    s.input = [] { return Input{noise(2, kFrames, 11), silence(2, kFrames)}; };
    // The delay acts on the silent reference, so the residual equals the raw main and their
    // difference is zero from the first frame.
    s.check = [](const Input&, const Channels& out) {
      return matches(out, 2, 0, [](std::size_t, std::size_t) { return 0.0f; });
    };
    table.push_back(s);
  }

  {
    Scenario s;
    s.name = "delta_with_the_main_path_delayed_plays_delayed_minus_raw_main";
    s.state = state(R"("delta": {"bool": true}, "delay": {"i32": 64}, "delay_target": {"i32": 1})");
    s.input = [] { return Input{noise(2, kFrames, 12), silence(2, kFrames)}; };
    s.check = [](const Input& in, const Channels& out) {
      return matches(out, 2, kSettled, [&](std::size_t c, std::size_t i) {
        // The index cannot wrap, because comparison starts at 256: the first expected value is
        // main[192] - main[256].
        return flush(in.main[c][i - 64] - in.main[c][i]);
      });
    };
    table.push_back(s);
  }

  {
    Scenario s;
    s.name = "bad_main_samples_leave_a_clean_output";
    s.state = state(R"("delay": {"i32": 40}, "delay_target": {"i32": 1}, "mode": {"i32": 1})");
    s.input = [] {
      Input in{noise(2, kFrames, 13), noise(2, kFrames, 14)};
      // The NaN, the infinity and the subnormal (below the smallest normal float, about 1.2e-38)
      // enter the delayed path, where a stored bad sample would surface 40 frames later, at 140
      // for the first.
      in.main[0][100] = std::numeric_limits<float>::quiet_NaN();
      in.main[1][2000] = std::numeric_limits<float>::infinity();
      in.main[0][3000] = 1e-41f;
      return in;
    };
    s.check = [](const Input&, const Channels& out) { return all_normal_or_zero(out); };
    table.push_back(s);
  }

  {
    // Delay, path, gains, mode and the switches change inside blocks of every size.
    Scenario s;
    s.name = "block_size_invariance_under_automation";
    s.state = state("");
    // The first size is the reference render that the others are compared with and that the check
    // sees.
    s.block_sizes = {4096, 1, 7, 64, 513};
    s.input = [] {
      Input in{noise(2, 8192, 15), noise(2, 8192, 16)};
      // Mixes 0.8 of the main, 700 frames late, into the reference, which gives the automated
      // delay of 700 something to line up with.
      for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 700; i < 8192; ++i) (*in.aux)[c][i] += 0.8f * in.main[c][i - 700];
      return in;
    };
    // Changes at 1500 and 1501, and at 7000 and 7001, land one frame apart, so the second arrives
    // while a 241-step ramp can still be running.
    s.automation = {{333, "delay", 700.0f},       {1500, "delay_target", 1.0f}, {1501, "delay", 900.0f},
                    {2100, "reference_gain", -3.0f}, {2900, "delay", 20.0f},     {3500, "mode", 1.0f},
                    {4000, "output", 4.0f},        {5000, "delta", 1.0f},        {6000, "bypass", 1.0f},
                    {7000, "delay_target", 0.0f},  {7001, "bypass", 0.0f}};
    s.check = [](const Input& in, const Channels& out) {
      // A processor that just copied its input would also be independent of block size, so that
      // case is ruled out first.
      if (out == in.main) return ::testing::AssertionFailure() << "the output is the input";
      return all_normal_or_zero(out);
    };
    table.push_back(s);
  }
  return table;
}

}  // namespace

const std::vector<Scenario>& plugin_scenarios() {
  // Built once on first use; the returned reference stays valid until the program's statics are
  // destroyed.
  static const std::vector<Scenario> table = make_scenarios();
  return table;
}

Channels render(Driver& driver, const Input& input, std::uint32_t block_size, const std::vector<Change>& automation) {
  // An input without channels counts as zero frames and renders to an empty result.
  const std::size_t frames = input.main.empty() ? 0 : input.main.front().size();
  Channels out(input.main.size());
  auto slice = [](const Channels& x, std::size_t start, std::size_t n) {
    Channels block(x.size(), std::vector<float>(n));
    for (std::size_t c = 0; c < x.size(); ++c)
      for (std::size_t i = 0; i < n && start + i < x[c].size(); ++i) block[c][i] = x[c][start + i];
    return block;
  };
  for (std::size_t start = 0; start < frames; start += block_size) {
    // The last block may be shorter: 8192 frames in blocks of 513 end with one of 497.
    const std::size_t n = std::min<std::size_t>(block_size, frames - start);
    std::vector<BlockChange> changes;
    // Absolute frames become block offsets: a change at 333 has offset 333 in a block of 4096, but
    // 13 in the block of 64 that starts at 320.
    for (const Change& c : automation)
      if (c.sample >= start && c.sample < start + n)
        changes.push_back({static_cast<std::uint32_t>(c.sample - start), c.id, c.plain});
    std::optional<Channels> aux;
    // An absent reference stays absent in each block instead of turning into a silent buffer.
    if (input.aux) aux = slice(*input.aux, start, n);
    const Channels block = driver.process(slice(input.main, start, n), aux, static_cast<std::uint32_t>(n), changes);
    // The driver has to return at least n frames per channel.
    for (std::size_t c = 0; c < out.size() && c < block.size(); ++c)
      out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

::testing::AssertionResult run_scenario(const Scenario& scenario, const std::function<std::unique_ptr<Driver>()>& make) {
  // Generated once, so every block size renders the same samples.
  const Input input = scenario.input();
  // All drivers are activated with the same maximum, leaving the block size as the one difference
  // between renders. The list must not be empty, as the iterator is dereferenced.
  const std::uint32_t max_block = *std::max_element(scenario.block_sizes.begin(), scenario.block_sizes.end());
  std::vector<Channels> renders;
  for (const std::uint32_t block : scenario.block_sizes) {
    // A new driver per size keeps delay contents and ramps from leaking into the next render. The
    // state is loaded before activation, so the render starts from those settings.
    const std::unique_ptr<Driver> driver = make();
    if (!driver->load_state(scenario.state)) return ::testing::AssertionFailure() << "the state does not load";
    if (!driver->activate(scenario.rate, max_block)) return ::testing::AssertionFailure() << "activation failed";
    if (driver->latency() != 0) return ::testing::AssertionFailure() << "latency " << driver->latency();
    renders.push_back(render(*driver, input, block, scenario.automation));
    // Read again because automation may have changed the delay during the render.
    if (driver->latency() != 0) return ::testing::AssertionFailure() << "latency " << driver->latency() << " after run";
  }
  for (std::size_t r = 1; r < renders.size(); ++r) {
    for (std::size_t c = 0; c < renders[0].size(); ++c)
      for (std::size_t i = 0; i < renders[0][c].size(); ++i)
        if (!same_bits(renders[r][c][i], renders[0][c][i]))
          return ::testing::AssertionFailure() << "blocks of " << scenario.block_sizes[r] << " differ from blocks of "
                                               << scenario.block_sizes[0] << " at channel " << c << " frame " << i;
  }
  // The renders are bit-identical by now, so checking the first covers them all.
  return scenario.check(input, renders[0]);
}

}  // namespace brimholt::null::scenarios

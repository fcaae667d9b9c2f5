// The pitch corrector as hosts run it, one table through the offline host, the built .clap
// and the built VST3 bundle: identity, ports, defaults, the latency at 48 kHz and below
// 8 kHz, an impossible rate refused, bypass as the input delayed by the latency, and the
// detected scale stored with the state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brim_tune/src/lib/tune_plugin.h"
#include "brim_tune/tests/tune_signals.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::tune {
namespace {

namespace kit = testing::kit;
using kit::Format;

// Each function here is one scenario that drives the plugin through a format-neutral driver, and
// the table at the end hands them to the macro that makes tests of them. Scenarios set parameters
// or load state, activate, process audio and compare what comes back. A scenario that needs one
// format's own interface names that format in its table entry, while the identity check branches
// on the format itself.
void declares_its_identity(kit::Driver& d) {
  const kit::Identity id = d.identity();
  EXPECT_EQ(id.name, "Brimholt Tune");
  EXPECT_EQ(id.vendor, "Brimholt");
  EXPECT_EQ(id.version, "0.6.1");
  EXPECT_EQ(id.params, 36u);
  if (d.format() == Format::Vst3) {
    // The first four bytes are reversed and the next two pairs swapped, while the last eight keep
    // their order: Brim, Tu, ne becomes mirB, uT, en.
    EXPECT_EQ(id.id, "mirBuTenPitchFix");  // "BrimTunePitchFix" in COM GUID order
    EXPECT_EQ(id.categories, "Fx|Pitch Shift");
  } else {
    EXPECT_EQ(id.id, "audio.brimholt.tune");
    EXPECT_EQ(id.categories, "audio-effect|pitch-shifter");
  }
  const std::pair<const char*, double> defaults[] = {{"bypass", 0.0},
                                                     {"chromatic", 1.0},
                                                     {"use_scale", 0.0},
                                                     {"note_11", 1.0},
                                                     {"key", 0.0},
                                                     {"retune_speed", 45.0},
                                                     {"correction_amount", 100.0},
                                                     {"flex_tune", 35.0},
                                                     {"vibrato_rate", 5.6},
                                                     {"lookahead", 20.0},
                                                     {"hold", 90.0},
                                                     {"transpose", 0.0}};
  for (const auto& [param, value] : defaults) EXPECT_NEAR(*d.value(param), value, 1e-5) << param;
}

void latency_below_8khz(kit::Driver& d) {
  ASSERT_TRUE(d.activate(4000.0, 256));
  // This is the total for 8 kHz, 800 + 200 + 512, since 4 kHz is treated as 8 kHz. It is read
  // again after a block to show that processing leaves it unchanged.
  EXPECT_EQ(d.latency(), 1512u);
  kit::Block b(std::vector<std::vector<float>>(2, std::vector<float>(256, 0.1f)));
  ASSERT_TRUE(d.process(b));
  EXPECT_EQ(d.latency(), 1512u);
}

// Bypassed from the start, the output is the input delayed by the latency, bit for bit.
void bypass_is_the_delayed_input(kit::Driver& d) {
  // Bypass is set before activation, so no fade is expected and the comparison can start at sample
  // 0. The transposition would show up at once if the wet path leaked through.
  d.set({{"bypass", 1.0}, {"transpose", 5.0}});
  ASSERT_TRUE(d.activate(48000.0, 1024));
  const std::uint32_t u = d.latency();
  ASSERT_EQ(u, 8048u);
  // Different noise on each side also catches swapped or mixed channels.
  const auto l = test::noise(20000, 4, 0.5f);
  const auto r = test::noise(20000, 5, 0.5f);
  const auto out = d.render({l, r}, 1024);
  ASSERT_TRUE(out);
  for (std::size_t i = 0; i < l.size(); ++i) {
    // The first 8048 samples must be exact zeros, then output 8048 is input 0.
    ASSERT_EQ((*out)[0][i], i < u ? 0.0f : l[i - u]) << i;
    ASSERT_EQ((*out)[1][i], i < u ? 0.0f : r[i - u]) << i;
  }
}

// The value goes in as a quoted string and is not escaped, so the text must not contain quotes or
// backslashes.
std::string state_with_scale(const char* text) {
  return std::string(R"({"version": "0.6.1", "params": {}, "fields": {"detected-scale": ")") + text + "\"}}";
}

void detected_scale_in_the_state(kit::Driver& d) {
  // A new instance saves -1. The searched text has no space after the colon, as the saved form is
  // compact, although the loaded text has one.
  EXPECT_NE(d.save_state().find(R"("detected-scale":"-1")"), std::string::npos) << d.save_state();
  ASSERT_TRUE(d.load_state(state_with_scale("131073")));
  EXPECT_NE(d.save_state().find(R"("detected-scale":"131073")"), std::string::npos) << d.save_state();
  // Loading still succeeds with a value that does not parse. The check relies on the 131073 loaded
  // just before: a cell that was reset would save -1 instead.
  ASSERT_TRUE(d.load_state(state_with_scale("1.5")));  // not an integer: the cell stays
  EXPECT_NE(d.save_state().find(R"("detected-scale":"131073")"), std::string::npos) << d.save_state();
  // Unlike the malformed text, -1 is a valid value and does overwrite the cell, which brings it
  // back to its initial content.
  ASSERT_TRUE(d.load_state(state_with_scale("-1")));
  EXPECT_NE(d.save_state().find(R"("detected-scale":"-1")"), std::string::npos) << d.save_state();
}

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
// Main stereo in and out, nothing else.
void clap_ports(kit::Driver& d) {
  clap::testing::TestPlugin& p = *d.clap_plugin();
  const auto inputs = p.audio_port_infos(true);
  // This has to be a fatal check, because the next lines index the first port.
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].channel_count, 2u);
  // The flag is tested as a bit, so the port may carry other flags as well.
  EXPECT_TRUE(inputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN);
  ASSERT_EQ(p.audio_port_infos(false).size(), 1u);
  EXPECT_TRUE(p.note_port_infos(true).empty());
}
#endif

#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
void vst3_buses(kit::Driver& d) {
  namespace abi = vst3::abi;
  abi::IComponent* c = d.vst3_instance()->component();
  EXPECT_EQ(c->getBusCount(abi::kAudio, abi::kInput), 1);
  EXPECT_EQ(c->getBusCount(abi::kAudio, abi::kOutput), 1);
  // No event input is expected, matching the empty note port list in the CLAP check.
  EXPECT_EQ(c->getBusCount(abi::kEvent, abi::kInput), 0);
}
#endif

// An entry without a format list is not tied to one format. The last two name theirs because they
// reach for that format's own plugin object, and they sit behind the same conditions as the host
// headers they need.
const kit::Scenario kScenarios[] = {
    {"DeclaresItsIdentity", declares_its_identity},
    kit::latency_reported(8048),
    {"LatencyBelow8kHz", latency_below_8khz},
    kit::impossible_rate_refused(3'000'000.0, false),
    {"BypassIsTheDelayedInput", bypass_is_the_delayed_input},
    {"DetectedScaleInTheState", detected_scale_in_the_state},
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
    {"ClapPorts", clap_ports, {Format::Clap}},
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
    {"Vst3Buses", vst3_buses, {Format::Vst3}},
#endif
};

// The table must be complete before this line, which turns its entries into the TuneFormats tests.
BRIMHOLT_PRODUCT_SCENARIOS(TuneFormats, kScenarios);

}  // namespace
}  // namespace brimholt::tune

// The transient shaper as hosts run it, one table through the offline host, the built .clap
// and the built VST3 bundle: identity, transparency at neutral shaping, no latency, the
// bypass fade and none after reset, a rate the meter cannot run at, a mono buffer shaped as
// the left channel, delta of neutral shaping, and the mix's texts as each host reads them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "brimholt_whack/src/lib/whack_plugin.h"
#include "framework/plugin/params.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#include "framework/vst3/text.h"
#endif

namespace brimholt::whack {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;

const kit::Settings kShaping = {{"attack", 1.0}, {"sustain", -0.5}, {"output", -6.0}};

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt Whack Peak",
    .params = 12,
    .clap_id = "audio.brimholt.whack",
    .clap_features = "audio-effect|transient-shaper",
    .vst3_id = "mirBohtlWhack000",  // "BrimholtWhack000" in COM GUID order
    .vst3_subcategories = "Fx|Dynamics",
};

// Channel 0 is shaped as the left of a stereo buffer with a silent right, and only channel 0
// is written.
void mono_buffer_is_the_left_channel(kit::Driver& d) {
  const Channels x = testing::noise(1, 2048, 3, 0.8);
  d.set(kShaping);
  ASSERT_TRUE(d.activate(48000.0, 512));
  kit::Block mono(x);
  mono.in_place = true;
  ASSERT_TRUE(d.process(mono));
  ASSERT_TRUE(d.activate(48000.0, 512));
  kit::Block stereo(Channels{x[0], std::vector<float>(x[0].size(), 0.0f)});
  ASSERT_TRUE(d.process(stereo));
  ASSERT_EQ(mono.main.size(), 1u);
  EXPECT_EQ(mono.main[0], stereo.main[0]);
  EXPECT_NE(mono.main[0], x[0]);
}

// Delta plays the change, output gain and mix included; neutral shaping changes nothing.
void delta_of_neutral_shaping_is_silence(kit::Driver& d) {
  d.set({{"delta", 1}});
  ASSERT_TRUE(d.activate(48000.0, 512));
  const auto out = d.render(testing::noise(2, 4096, 6, 0.9), 512);
  ASSERT_TRUE(out);
  for (const auto& channel : *out)
    for (const float v : channel) ASSERT_EQ(v, 0.0f);
}

// Switched on before the first block after a reset, bypass takes effect at once.
void bypass_after_reset_has_no_fade(kit::Driver& d) {
  d.set(kShaping);
  ASSERT_TRUE(d.activate(48000.0, 512));
  ASSERT_TRUE(d.render(testing::noise(2, 1024, 7, 0.5), 512));
  d.reset();
  d.set({{"bypass", 1}});
  const Channels x = testing::noise(2, 512, 8, 0.5);
  kit::Block b(x);
  ASSERT_TRUE(d.process(b));
  EXPECT_EQ(b.main, x);
}

// The mix's value text and its parser, through what each format offers a host.
std::optional<std::string> mix_text(kit::Driver& d, double plain) {
  const std::uint32_t id = plugin::host_param_id("mix");
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  if (auto* p = d.clap_plugin()) return p->value_to_text(id, plain);
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (auto* v = d.vst3_instance()) {
    vst3::abi::String128 text{};
    auto* ec = v->controller();
    if (ec->getParamStringByValue(id, ec->plainParamToNormalized(id, plain), text) != vst3::abi::kResultOk)
      return std::nullopt;
    return vst3::to_utf8(text, 128);
  }
#endif
  if (auto* host = d.offline()) return host->param("mix").plain_value_to_string(static_cast<float>(plain), true);
  (void)id;
  return std::nullopt;
}

std::optional<double> mix_value(kit::Driver& d, const std::string& text) {
  const std::uint32_t id = plugin::host_param_id("mix");
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  if (auto* p = d.clap_plugin()) return p->text_to_value(id, text);
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (auto* v = d.vst3_instance()) {
    std::u16string typed(text.begin(), text.end());
    vst3::abi::ParamValue normalized = -1.0;
    auto* ec = v->controller();
    if (ec->getParamValueByString(id, typed.data(), normalized) != vst3::abi::kResultOk) return std::nullopt;
    return ec->normalizedParamToPlain(id, normalized);
  }
#endif
  if (auto* host = d.offline()) {
    const auto v = host->param("mix").string_to_plain_value(text);
    return v ? std::optional<double>(*v) : std::nullopt;
  }
  (void)id;
  return std::nullopt;
}

void mix_texts(kit::Driver& d) {
  struct Shown {
    double plain;
    const char* text;
  };
  for (const Shown s : {Shown{0.004, "0%"}, Shown{1.0, "100%"}, Shown{1.5, "150%"}, Shown{2.0, "200%"}}) {
    EXPECT_EQ(mix_text(d, s.plain), std::optional<std::string>(s.text)) << s.plain;
  }
  struct Typed {
    const char* text;
    std::optional<double> plain;
  };
  for (const Typed t : {Typed{"150%%", 1.5}, Typed{" 40 % ", 0.4}, Typed{"abc", std::nullopt}}) {
    SCOPED_TRACE(t.text);
    const std::optional<double> v = mix_value(d, t.text);
    ASSERT_EQ(v.has_value(), t.plain.has_value());
    if (v) {
      EXPECT_NEAR(*v, *t.plain, 1e-6);
    }
  }
}

const std::vector<kit::Scenario> kScenarios = {
    kit::identity_declared(kIdentity),
    kit::transparent_when_neutral(),
    kit::latency_reported(0),
    // 5 ms at 48 kHz; the last steps of the fade may already round to the dry sample.
    kit::bypass_crossfade(kShaping, 230, 240),
    kit::impossible_rate_refused(3'000'000.0, true),
    {"MonoBufferIsTheLeftChannel", mono_buffer_is_the_left_channel},
    {"DeltaOfNeutralShapingIsSilence", delta_of_neutral_shaping_is_silence},
    {"BypassAfterResetHasNoFade", bypass_after_reset_has_no_fade},
    {"MixTexts", mix_texts},
};

BRIMHOLT_PRODUCT_SCENARIOS(WhackFormats, kScenarios);

}  // namespace
}  // namespace brimholt::whack

// The null utility plug-in through the offline host (the instance code the CLAP, VST3 and
// standalone wrappers drive): identity and parameters, and what only the instance shows: the meter, the residual level cell, the signal lanes, a reference
// shorter than the block, rates and lifecycle.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <vector>

#include "brimholt_null/src/lib/null_plugin.h"
#include "framework/plugin/log.h"
#include "framework/testing/offline_host.h"

namespace brimholt::null {
namespace {

using testing::Channels;
using testing::OfflineHost;

// Drives one fresh plug-in instance per test or per table case, so no state leaks from one to the
// next. The usual path is to set parameters, activate at a rate and maximum block, push audio
// through, then read back what the instance left behind. process overwrites the buffer it is
// given, so a test that needs the original input keeps a copy. The results come from two places:
// the delivered samples, and the records reached through null(), namely the meter, the lanes, the
// residual level and the engine. Activation comes before any audio, and reset returns the records
// to zero.
struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  NullPlugin& null() { return plugin_as<NullPlugin>(); }
};

TEST(NullPlugin, DeclaresItsIdentityAndPorts) {
  const plugin::PluginDescription& d = plugin::product_description();
  EXPECT_EQ(d.name, "Brimholt Null");
  EXPECT_EQ(d.vendor, "Brimholt");
  EXPECT_EQ(d.version, "0.6.1");
  // Hosts store the CLAP id and the VST3 class id in saved sessions, so changing either one makes
  // existing projects lose the plug-in. The class id must stay exactly 16 characters, the size of
  // a VST3 class id.
  EXPECT_EQ(d.clap_id, "audio.brimholt.null");
  EXPECT_EQ(d.clap_description,
            "Stereo reference null comparison with explicit 0\u20134096-sample alignment delay on selected "
            "Main/Reference path");
  EXPECT_EQ(d.clap_features, (std::vector<std::string>{"audio-effect", "utility"}));
  EXPECT_EQ(d.vst3_class_id, "BrimNull00000000");
  EXPECT_EQ(d.vst3_subcategories, "Fx|Tools");
  // This has to be an ASSERT because the next lines index element 0, which would be out of range
  // on an empty list.
  ASSERT_EQ(d.audio_layouts.size(), 1u);
  EXPECT_EQ(d.audio_layouts[0].main_input_channels, 2u);
  EXPECT_EQ(d.audio_layouts[0].main_output_channels, 2u);
  EXPECT_EQ(d.audio_layouts[0].aux_input_channels, (std::vector<std::uint32_t>{2}));
  EXPECT_FALSE(d.midi_input);
}

TEST(NullPlugin, ParametersInHostOrder) {
  struct Row {
    const char* id;
    const char* name;
    float min, max, def;
    plugin::Smoother::Style smoothing;
  };
  using S = plugin::Smoother::Style;
  // Row i is compared with map entry i, so the order of the rows is part of the check: moving a
  // parameter fails the test even when its own values are unchanged.
  const Row rows[] = {
      {"bypass", "Bypass", 0, 1, 0, S::None},
      {"delta", "Delta", 0, 1, 0, S::None},
      {"reference_gain", "Reference gain dB", -24, 24, 0, S::Linear},
      {"output", "Output dB", -24, 12, 0, S::Linear},
      {"delay", "Alignment delay samples", 0, 4096, 0, S::None},
      {"mode", "Mode: 0 Subtract reference / 1 Add reference", 0, 1, 0, S::None},
      {"delay_target", "Delay path: 0 Reference / 1 Main", 0, 1, 0, S::None},
  };
  Host h;
  const plugin::ParamMap& map = h.instance().params();
  ASSERT_EQ(map.size(), std::size(rows));
  for (std::size_t i = 0; i < map.size(); ++i) {
    const Row& r = rows[i];
    const plugin::Param& p = *map.entry(i).param;
    EXPECT_EQ(map.entry(i).id, r.id);
    EXPECT_EQ(p.name(), r.name);
    EXPECT_EQ(p.unit(), "") << r.id;
    // Normalized 0 and 1 must land exactly on the ends of the range, for example -24 and 12 for
    // the output gain.
    EXPECT_EQ(p.preview_plain(0.0f), r.min) << r.id;
    EXPECT_EQ(p.preview_plain(1.0f), r.max) << r.id;
    EXPECT_EQ(p.default_plain_value(), r.def) << r.id;
    // A parameter that is not a FloatParam gives a null pointer here and counts as unsmoothed. One
    // that is a FloatParam must also have the 20 ms smoothing time.
    const auto* f = dynamic_cast<const plugin::FloatParam*>(&p);
    EXPECT_EQ(f ? f->smoothed.style() : S::None, r.smoothing) << r.id;
    if (f) {
      EXPECT_EQ(f->smoothed.time_ms(), 20.0f) << r.id;
    }
  }
  // The one persisted field.
  const plugin::FieldMap fields = h.null().null_params()->serialize_fields();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields.begin()->first, "editor-state");
}

TEST(NullPlugin, AOneChannelMainBufferIsNeitherMeteredNorShown) {
  Host h;
  // A gain of 6 dB would roughly double the samples if it were applied, so the unchanged output
  // below proves that one-channel audio skips the gain as well.
  h.set_param("output", 6.0f);
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels mono = testing::noise(1, 512, 1, 0.5);
  Channels expected = mono;
  mono[0][7] = std::numeric_limits<float>::quiet_NaN();
  mono[0][8] = std::numeric_limits<float>::infinity();
  // 1e-41 is subnormal, below the smallest normal float of about 1.18e-38, so it is flushed to 0
  // just like the NaN and the infinity.
  mono[0][9] = 1e-41f;
  expected[0][7] = expected[0][8] = expected[0][9] = 0.0f;
  h.process(mono, 512, {}, {}, {testing::noise(2, 512, 2, 0.5)});
  EXPECT_EQ(mono, expected) << "only what is not a normal number changes";
  EXPECT_EQ(h.null().meter().frames_since_reset(), 0u);
  EXPECT_EQ(h.null().lanes()->position(), 0u);
  EXPECT_EQ(h.null().residual_level()->load(), 0.0f);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(h.null().lanes()->detector(k, 0), 0.0f);
}

TEST(NullPlugin, AReferenceShorterThanTheBlockIsAbsentForTheLaterFramesOnly) {
  struct Case {
    std::size_t left, right;  // reference channel lengths
  };
  for (const Case c : {Case{300, 300}, Case{300, 512}, Case{512, 120}, Case{0, 512}}) {
    Host h;
    ASSERT_TRUE(h.activate(48000.0f, 512));
    Channels main = testing::noise(2, 512, 3, 0.5);
    const Channels raw = main;
    // The reference is a prefix of the main signal itself. At the default settings, subtracting it
    // gives exactly 0 wherever it counts, and the main signal passes untouched elsewhere.
    Channels reference{std::vector<float>(raw[0].begin(), raw[0].begin() + static_cast<std::ptrdiff_t>(c.left)),
                       std::vector<float>(raw[1].begin(), raw[1].begin() + static_cast<std::ptrdiff_t>(c.right))};
    h.process(main, 512, {}, {}, {reference});
    // A frame has a reference only when both channels reach it. Lengths 512 and 120 give 120
    // covered frames, and 0 and 512 give none, so the whole block passes as it came.
    const std::size_t reach = std::min(c.left, c.right);
    for (std::size_t ch = 0; ch < 2; ++ch)
      for (std::size_t i = 0; i < 512; ++i)
        ASSERT_EQ(main[ch][i], i < reach ? 0.0f : raw[ch][i]) << c.left << "/" << c.right << " ch " << ch << " " << i;
  }
}

TEST(NullPlugin, LanesCarryTheAlignedInputTheOutputAndTheSixProbesInOrder) {
  Host h;
  h.set_param("output", 6.0f);
  h.set_param("reference_gain", -6.0f);
  h.set_param("delay", 3.0f);
  ASSERT_TRUE(h.activate(48000.0f, 1024));
  // Steady inputs, so every value is known once the delay crossfade is through.
  Channels main{std::vector<float>(1000, 0.5f), std::vector<float>(1000, -0.25f)};
  const Channels reference{std::vector<float>(1000, 0.125f), std::vector<float>(1000, 0.375f)};
  h.process(main, 1000, {}, {}, {reference});
  const effects::SignalLanes& lanes = *h.null().lanes();
  EXPECT_EQ(lanes.position(), 1000u);
  // The last frame written. It also lies past the 20 ms gain smoothing, which is 960 samples at 48
  // kHz.
  const std::size_t slot = 999;
  const float g = std::pow(10.0f, 6.0f / 20.0f);
  // Negative because the default mode subtracts. The factor is about -0.501, so the left residual
  // is 0.5 - 0.0626 = 0.4374 and the right is -0.25 - 0.1879 = -0.4379, before the output gain of
  // about 1.995.
  const float k = -std::pow(10.0f, -6.0f / 20.0f);
  const float residual_left = 0.5f + k * 0.125f;
  const float residual_right = -0.25f + k * 0.375f;
  EXPECT_EQ(lanes.detector(0, slot), 0.5f);                // aligned main L
  EXPECT_EQ(lanes.detector(1, slot), 0.125f);              // aligned reference L, before gain
  EXPECT_EQ(lanes.detector(2, slot), residual_left * g);   // residual L after the output gain
  EXPECT_EQ(lanes.detector(3, slot), residual_right * g);  // residual R after the output gain
  EXPECT_EQ(lanes.detector(4, slot), 0.0f);                // RMS: no window complete yet
  EXPECT_EQ(lanes.detector(5, slot), -0.25f);              // aligned main R
  using L = effects::SignalLanes;
  EXPECT_EQ(lanes.audio(L::kInputLeft, slot), 0.5f);
  EXPECT_EQ(lanes.audio(L::kInputRight, slot), -0.25f);
  EXPECT_EQ(lanes.audio(L::kOutputLeft, slot), main[0][slot]);
  EXPECT_EQ(lanes.audio(L::kOutputRight, slot), main[1][slot]);
  EXPECT_EQ(main[0][slot], residual_left * g);
}

TEST(NullPlugin, ResidualLevelIsTheWindowRmsTimesTheOutputGain) {
  struct Case {
    float output_db;
    std::size_t window;
  };
  for (const Case c : {Case{0.0f, 4800}, Case{6.0f, 4800}, Case{-12.0f, 4800}}) {
    Host h;
    h.set_param("output", c.output_db);
    ASSERT_TRUE(h.activate(48000.0f, 4800));
    // 1000 Hz at 48 kHz takes 48 samples a cycle, so 4800 samples hold exactly 100 cycles and the
    // RMS is the amplitude over the square root of 2, with no error from a partial cycle.
    Channels main = testing::sine(2, 4800, 1000.0, 48000.0, 1.0);
    Channels first(2, std::vector<float>(main[0].begin(), main[0].begin() + 4799));
    first[1] = first[0];
    // The window is split into 4799 frames and 1 to pin down when the level appears: nothing
    // before the last frame, the full value right after it.
    h.process(first, 4799);
    EXPECT_EQ(h.null().residual_level()->load(), 0.0f) << "before the first window ends";
    Channels last{{main[0][4799]}, {main[1][4799]}};
    h.process(last, 1);
    // With no reference the residual is the main signal. The expected level is 0.7071 at 0 dB,
    // about 1.411 at 6 dB and about 0.178 at -12 dB.
    const float expected = std::numbers::sqrt2_v<float> / 2.0f * std::pow(10.0f, c.output_db / 20.0f);
    EXPECT_NEAR(h.null().residual_level()->load(), expected, 1e-5f) << c.output_db;
    EXPECT_EQ(h.null().lanes()->detector(4, 4799 & effects::SignalLanes::kMask), h.null().engine().rms())
        << "the RMS lane is before the gain";
    h.reset();
    EXPECT_EQ(h.null().residual_level()->load(), 0.0f);
  }
}

TEST(NullPlugin, BadInputKeepsTheResidualLevelFinite) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  // 9600 frames make two RMS windows of 4800. The bad samples at 10 and 4000 fall in the first and
  // the one at 5000 in the second, so both windows meet bad input.
  Channels main = testing::noise(2, 9600, 4, 0.5);
  main[0][10] = std::numeric_limits<float>::quiet_NaN();
  main[1][4000] = -std::numeric_limits<float>::infinity();
  Channels reference = testing::noise(2, 9600, 5, 0.5);
  reference[1][5000] = std::numeric_limits<float>::quiet_NaN();
  h.render(main, 512, {}, {}, {reference});
  const float level = h.null().residual_level()->load();
  EXPECT_TRUE(std::isfinite(level));
  // A level stuck at 0 would also be finite, so this shows that the measurement went on.
  EXPECT_GT(level, 0.1f);
  EXPECT_TRUE(std::isfinite(h.null().readout()->true_peak_max.load()));
}

TEST(NullPlugin, RatesTagTheMeterAndTheLanes) {
  struct Case {
    float rate;
    std::uint32_t meter_hz, lanes_hz;
  };
  // The fractional rate separates three conversions: the meter rounds 44100.5 up to 44101, the
  // lanes cut it to 44100 and the engine keeps the float as it is.
  for (const Case c : {Case{44100.5f, 44101, 44100}, Case{48000.0f, 48000, 48000}, Case{22050.0f, 22050, 22050},
                       Case{192000.0f, 192000, 192000}}) {
    Host h;
    ASSERT_TRUE(h.activate(c.rate, 512)) << c.rate;
    EXPECT_EQ(h.null().meter().sample_rate_hz(), c.meter_hz);
    EXPECT_EQ(h.null().lanes()->sample_rate(), c.lanes_hz);
    EXPECT_EQ(h.null().engine().sample_rate(), c.rate);
    EXPECT_EQ(h.latency(), 0u);
  }
}

TEST(NullPlugin, MeterPublishesWhatIsDelivered) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  // Half-scale sine on the main input, no reference: the delivered peak is about -6 dBTP.
  const Channels main = testing::sine(2, 48000, 997.0, 48000.0, 0.5);
  // 48000 frames are 93 blocks of 512 and a last one of 384, so the frame count below also covers
  // a short final block.
  h.render(main, 512);
  EXPECT_EQ(h.null().meter().frames_since_reset(), 48000u);
  EXPECT_NEAR(h.null().readout()->true_peak_max.load(), -6.02f, 0.1f);
}

TEST(NullPlugin, InitializeAtAnImpossibleRateFailsAndKeepsTheOldMeter) {
  std::ostringstream log;
  // The sink writes into the local stream, so it is taken out again below before that stream goes
  // out of scope.
  plugin::set_log_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  plugin::InitContext context;
  EXPECT_FALSE(h.null().initialize(plugin::AudioLayout{}, {3'000'000.0f, 512}, context));
  plugin::set_log_sink(nullptr);
  EXPECT_NE(log.str().find("Meter initialization failed: "), std::string::npos) << log.str();
  // The failed call leaves the 48 kHz meter in place while the lanes and the engine have already
  // moved to the new rate.
  EXPECT_EQ(h.null().meter().sample_rate_hz(), 48000u);
  // What comes before the meter is done.
  EXPECT_EQ(h.null().lanes()->sample_rate(), 3'000'000u);
  EXPECT_EQ(h.null().engine().sample_rate(), 3'000'000.0f);
}

TEST(NullPlugin, ResetClearsTheSharedRecords) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  h.render(testing::noise(2, 9600, 6, 0.5), 512);
  // These two checks make the zeros after the reset meaningful: without them the test could pass
  // on records that were never filled.
  ASSERT_GT(h.null().residual_level()->load(), 0.0f);
  ASSERT_GT(h.null().lanes()->position(), 0u);
  h.reset();
  EXPECT_EQ(h.null().residual_level()->load(), 0.0f);
  EXPECT_EQ(h.null().lanes()->position(), 0u);
  // Slot 5 was written during the render, so the reset must clear the stored samples and not just
  // rewind the position.
  EXPECT_EQ(h.null().lanes()->detector(0, 5), 0.0f);
  EXPECT_EQ(h.null().meter().frames_since_reset(), 0u);
  EXPECT_EQ(h.null().engine().rms(), 0.0f);
}

TEST(NullPlugin, HeavyStateRoundTrips) {
  Host h;
  ASSERT_TRUE(h.restore_state(
      R"({"version": "0.6.1", "params": {"delay": {"i32": 4096}, "delay_target": {"i32": 1}, "reference_gain": {"f32": -6.0}, "mode": {"i32": 1}}, "fields": {"editor-state": "{\"size\": {\"width\": 1000, \"height\": 600}}"}})"));
  EXPECT_EQ(h.null().null_params()->delay.value(), 4096);
  EXPECT_EQ(h.null().null_params()->delay_target.value(), 1);
  EXPECT_EQ(h.null().null_params()->mode.value(), 1);
  EXPECT_EQ(h.null().null_params()->reference_gain.value(), -6.0f);
  EXPECT_EQ(h.null().null_params()->editor_state->size().width, 1000u);
  Host again;
  ASSERT_TRUE(again.restore_state(h.save_state()));
  // Compares two saves with each other, not with the text above, so spacing and key order in the
  // input do not matter, but anything lost or altered in a restore shows up.
  EXPECT_EQ(again.save_state(), h.save_state());
}

}  // namespace
}  // namespace brimholt::null

// The pitch corrector plug-in through the offline host (the same instance code the CLAP,
// VST3 and standalone wrappers drive), where its records can be read: the parameter rows,
// fresh defaults, latency and meter per rate, mono and channel-less buffers, the persisted
// detected scale, and block-size invariance under automation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brim_tune/src/lib/tune_plugin.h"
#include "brim_tune/tests/tune_signals.h"
#include "framework/testing/kit/product_kit.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/log_capture.h"

namespace brimholt::tune {
namespace {

using testing::OfflineHost;
using Channels = std::vector<std::vector<float>>;

// Gives each test a fresh plug-in instance behind the offline host. tune() returns the very
// instance the host drives, so a test can act through the host (parameters, blocks, saved state)
// and then read the plug-in's own records. The reference is only good while its Host lives.
struct Host : OfflineHost {
  Host() : OfflineHost(plugin::product_description()) {}
  TunePlugin& tune() { return plugin_as<TunePlugin>(); }
};

// Exact strings matter here: hosts and saved sessions find a plug-in by its CLAP id and VST3 class
// id, so a changed id reads as a different plug-in. The class id has 16 characters, matching the
// 16 bytes of a VST3 class id.
TEST(TunePlugin, DeclaresItsIdentity) {
  const plugin::PluginDescription& d = plugin::product_description();
  EXPECT_EQ(d.id, "tune");
  EXPECT_EQ(d.name, "Brimholt Tune");
  EXPECT_EQ(d.clap_id, "audio.brimholt.tune");
  EXPECT_EQ(d.clap_description, "Realtime monophonic pitch correction");
  EXPECT_EQ(d.clap_features, (std::vector<std::string>{"audio-effect", "pitch-shifter"}));
  EXPECT_EQ(d.vst3_class_id, "BrimTunePitchFix");
  EXPECT_EQ(d.vst3_subcategories, "Fx|Pitch Shift");
  ASSERT_EQ(d.audio_layouts.size(), 1u);
  EXPECT_EQ(d.audio_layouts[0].main_input_channels, 2u);
  EXPECT_EQ(d.audio_layouts[0].main_output_channels, 2u);
  EXPECT_TRUE(d.audio_layouts[0].aux_input_channels.empty());
  EXPECT_FALSE(d.midi_input);
}

// Compares the rows with the entries index by index, so the order counts as well as the content: 5
// switches, 12 notes and 19 further rows make 36. A parameter put in the middle shifts every row
// after it and needs its row at the same place here.
TEST(TunePlugin, DeclaresItsParameterRows) {
  struct Row {
    const char* id;
    const char* name;
    float min, max, def;
    const char* unit;
  };
  std::vector<Row> rows = {{"bypass", "Bypass", 0, 1, 0, ""},
                           {"delta", "Delta", 0, 1, 0, ""},
                           {"scale_detect", "Scale Detect", 0, 1, 0, ""},
                           {"chromatic", "Chromatic Mode", 0, 1, 1, ""},
                           {"use_scale", "Key / Scale", 0, 1, 0, ""}};
  // Row keeps bare pointers, so these two vectors must stay alive and unchanged until the last
  // comparison. They are const for the whole test, which keeps the c_str() pointers below valid.
  const std::vector<std::string> note_ids = {"note_0", "note_1", "note_2", "note_3", "note_4",  "note_5",
                                             "note_6", "note_7", "note_8", "note_9", "note_10", "note_11"};
  const std::vector<std::string> note_names = {"Note 0", "Note 1", "Note 2", "Note 3", "Note 4",  "Note 5",
                                               "Note 6", "Note 7", "Note 8", "Note 9", "Note 10", "Note 11"};
  for (std::size_t n = 0; n < 12; ++n) rows.push_back({note_ids[n].c_str(), note_names[n].c_str(), 0, 1, 1, ""});
  const Row rest[] = {
      {"key", "Key", 0, 11, 0, ""},
      {"scale", "Scale", 0, 2, 0, ""},
      {"retune_speed", "Speed", 0, 100, 45, ""},
      {"note_transition", "Note Transition", 0, 1000, 0, " ms"},
      {"correction_amount", "Correction", 0, 100, 100, "%"},
      {"flex_tune", "Flex-Tune", 0, 100, 35, ""},
      {"humanize", "Humanize", 0, 100, 28, ""},
      {"formant", "Formant", -100, 100, 0, ""},
      {"mix", "Mix", 0, 100, 100, "%"},
      {"output", "Output", -12, 12, 0, "dB"},
      {"vibrato_depth", "Vibrato Depth", 0, 1, 0.35f, ""},
      {"vibrato_rate", "Vibrato Rate", 0.1f, 20, 5.6f, "Hz"},
      {"vibrato_delay", "Vibrato Delay", 0, 2000, 120, "ms"},
      {"mod_pitch_amt", "Mod Pitch Amt", 0, 100, 18, ""},
      {"mod_amplitude", "Mod Amplitude", 0, 100, 8, ""},
      {"mod_formant_amt", "Mod Formant Amt", 0, 100, 0, ""},
      {"lookahead", "Lookahead", 0, 100, 20, "ms"},
      {"hold", "Hold", 0, 500, 90, "ms"},
      {"transpose", "Transpose", -12, 12, 0, "st"},
  };
  rows.insert(rows.end(), std::begin(rest), std::end(rest));

  TuneParams p;
  const auto& entries = p.entries();
  // Fatal on a mismatch, because the loop below indexes both lists with one counter.
  ASSERT_EQ(entries.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(entries[i].id, rows[i].id);
    EXPECT_EQ(entries[i].group, "");
    const plugin::Param& param = *entries[i].param;
    EXPECT_EQ(param.name(), rows[i].name);
    EXPECT_EQ(param.unit(), rows[i].unit);
    EXPECT_FLOAT_EQ(param.plain_value(), rows[i].def);
    // Reads the range through the mapping from normalized to plain values: 0 must give the minimum
    // and 1 the maximum, for Output -12 and 12. That checks the mapping the host uses together
    // with the declared limits.
    EXPECT_FLOAT_EQ(param.preview_plain(0.0f), rows[i].min);
    EXPECT_FLOAT_EQ(param.preview_plain(1.0f), rows[i].max);
  }
  // The four smoothed rows.
  EXPECT_EQ(p.correction_amount.smoothed.style(), plugin::Smoother::Style::Linear);
  for (const plugin::FloatParam* f : {&p.formant, &p.mix, &p.output})
    EXPECT_EQ(f->smoothed.style(), plugin::Smoother::Style::Linear);
  EXPECT_EQ(p.retune_speed.smoothed.style(), plugin::Smoother::Style::None);
}

// Looks at the instance before any activate call, so this is the state an editor or a state load
// meets first. The engine already exists at that point and runs at 44100 Hz.
TEST(TunePlugin, FreshInstanceAllowsEveryNote) {
  Host h;
  TunePlugin& t = h.tune();
  const TuneParams& p = *t.tune_params();
  EXPECT_TRUE(p.chromatic.value());
  EXPECT_FALSE(p.use_scale.value());
  for (const auto& n : p.notes) EXPECT_TRUE(n.get().value());
  EXPECT_EQ(t.scale_result()->load(), ScaleResult::kNone);
  // Compares the pointers, not the values. With two separate cells holding the same number, a
  // scale found by the engine would never reach the saved state.
  EXPECT_EQ(t.scale_result(), p.scale_result);  // one cell, persisted by the set
  EXPECT_TRUE(t.display()->tracker_left.load());
  EXPECT_FALSE(t.display()->engaged.load());
  EXPECT_EQ(t.engine().sample_rate(), 44100.0f);
}

// Each rate gets its own host, so no latency is left over from the row before. In the last row the
// host runs at 4000 Hz while the engine stays at 8000 Hz, and the host and the display must still
// agree on the same 1512 samples.
TEST(TunePlugin, ReportsTheEngineLatencyAndMetersAtTheRate) {
  struct Case {
    float rate;
    std::uint32_t latency;
    float engine_rate;
  };
  const Case cases[] = {{48000.0f, 8048, 48000.0f}, {44100.0f, 7561, 44100.0f}, {4000.0f, 1512, 8000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Host h;
    ASSERT_TRUE(h.activate(c.rate, 512));
    EXPECT_EQ(h.latency(), c.latency);
    EXPECT_EQ(h.tune().engine().sample_rate(), c.engine_rate);
    EXPECT_EQ(h.tune().display()->latency_samples.load(), c.latency);
  }
}

TEST(TunePlugin, MonoBufferWritesTheLeftChannelOnly) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 4096));
  // With these three at zero the engine neither corrects nor modulates, so its output is the input
  // delayed by the latency and can be compared sample by sample.
  for (const char* id : {"correction_amount", "mod_pitch_amt", "mod_amplitude"}) h.set_param(id, 0.0f);
  const std::uint64_t u = h.tune().engine().total_latency();
  const auto x = test::noise(12000, 1, 0.5f);
  Channels one{x};
  const Channels out = h.render(one, 4096).output;
  ASSERT_EQ(out.size(), 1u);
  // Comparison starts 2048 samples after the latency. With 8048 samples at 48 kHz that is index
  // 10096, leaving 1904 of the 12000 to check. The input must stay longer than latency plus 2048,
  // or the loop compares nothing.
  for (std::size_t i = u + 2048; i < x.size(); ++i) ASSERT_NEAR(out[0][i], x[i - u], 1e-6f) << i;
  // The meter counts frames, not blocks: 12000 frames in blocks of 4096 end in a short block of
  // 3616, and that one must count as 3616.
  EXPECT_EQ(h.tune().meter().frames_since_reset(), x.size());

  // Three channels: the third passes untouched.
  Host h3;
  ASSERT_TRUE(h3.activate(48000.0f, 4096));
  const Channels three{x, x, test::noise(12000, 3, 0.5f)};
  const Channels out3 = h3.render(three, 4096).output;
  // An exact comparison at equal indices: the extra channel is neither changed nor delayed by the
  // latency.
  EXPECT_EQ(out3[2], three[2]);
}

TEST(TunePlugin, NoChannelsFeedNoMeterFrame) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels none;
  // A block of 512 frames but no channels: the frame count alone must not advance the meter.
  h.process(none, 512);
  EXPECT_EQ(h.tune().meter().frames_since_reset(), 0u);
}

// The cell is saved as one decimal number, key times 65536 plus scale, with -1 for no result. A
// minor is {9, 1}, so 9 * 65536 + 1 = 589825.
TEST(TunePlugin, PersistsTheDetectedScale) {
  Host h;
  TunePlugin& t = h.tune();
  TuneParams& p = *t.tune_params();
  EXPECT_EQ(p.serialize_fields().at("detected-scale"), "-1");
  t.scale_result()->store(ScaleResult::encode({9, 1}));
  EXPECT_EQ(p.serialize_fields().at("detected-scale"), std::to_string(9 * 65536 + 1));

  struct Case {
    const char* text;
    std::int32_t expected;  // from a cell holding 5 (F major)
    bool logged;
  };
  // Text is accepted when it is a whole number that fits 32 bits, with blanks around it allowed;
  // otherwise the cell keeps its value and a line is logged. 4294967296 is 2^32: cut to 32 bits it
  // would become 0, which is a usable result, C major.
  const Case cases[] = {
      {"131073", 131073, false},  // D minor
      {"-1", -1, false},         {" 7 ", 7, false}, {"1.5", 5, true},
      {"abc", 5, true},          {"", 5, true},     {"4294967296", 5, true},  // beyond 32 bits
      {"\"3\"", 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Stored anew for every row, so a refused text shows as an untouched 5 and cannot be mistaken
    // for -1 or for the value of the row before.
    t.scale_result()->store(5);
    testing::LogCapture log;
    p.deserialize_fields({{"detected-scale", c.text}});
    EXPECT_EQ(t.scale_result()->load(), c.expected);
    EXPECT_EQ(log.count("detected scale") > 0, c.logged) << log.text();
    // A bad value is a different case from an unknown name: the field is still recognized, so only
    // the value may be reported.
    EXPECT_EQ(log.count("Unknown serialized field name"), 0u);
  }
  const auto decoded = ScaleResult::decode(131073);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->key, 2);
  EXPECT_EQ(decoded->scale, 1);
}

// Fields from a state this plug-in does not know must not stop the load: the unknown name is
// logged once and the known field beside it still takes effect.
TEST(TunePlugin, UnknownFieldIsLoggedAndTheRestLoads) {
  Host h;
  TuneParams& p = *h.tune().tune_params();
  testing::LogCapture log;
  p.deserialize_fields({{"window", "{}"}, {"detected-scale", "131073"}});
  EXPECT_EQ(log.count("Unknown serialized field name: window"), 1u) << log.text();
  EXPECT_EQ(h.tune().scale_result()->load(), 131073);
}

TEST(TunePlugin, StateRoundTripsTheDetectedScale) {
  Host a;
  a.tune().scale_result()->store(ScaleResult::encode({2, 1}));
  a.set_param("scale_detect", 1.0f);
  const std::string saved = a.save_state();
  EXPECT_NE(saved.find(R"("detected-scale")"), std::string::npos) << saved;
  // A second, fresh host starts with no detected scale and Scale Detect off, so both values
  // checked below can only have come from the saved text.
  Host b;
  ASSERT_TRUE(b.restore_state(saved));
  EXPECT_EQ(b.tune().scale_result()->load(), ScaleResult::encode({2, 1}));
  EXPECT_TRUE(b.tune().tune_params()->scale_detect.value());
  // A state that does not parse changes nothing.
  EXPECT_FALSE(b.restore_state("{\"version\": "));
  EXPECT_EQ(b.tune().scale_result()->load(), ScaleResult::encode({2, 1}));
}

TEST(TunePlugin, OutputDoesNotDependOnTheBlockSizeUnderAutomation) {
  const auto tone = test::sine(30000, 233.0f, 48000.0f);
  const auto noise = test::noise(30000, 1, 0.05f);
  Channels in(2, std::vector<float>(30000));
  for (std::size_t i = 0; i < tone.size(); ++i) {
    in[0][i] = tone[i] + noise[i];
    in[1][i] = 0.5f * tone[i];
  }
  // Times are frames from the start of the render and values are plain, not normalized. Most
  // events fall inside a block of 8192 but at the start of a block of 1, so the outputs agree only
  // if each event acts at its own frame. The two at 15000 change the note source together.
  const std::vector<testing::Automation> automation = {{0, "transpose", 3},
                                                       {2000, "formant", 40},
                                                       {4000, "mix", 60},
                                                       {6000, "output", -6},
                                                       {8000, "correction_amount", 40},
                                                       {10000, "bypass", 1},
                                                       {10500, "bypass", 0},
                                                       {12000, "delta", 1},
                                                       {13000, "delta", 0},
                                                       {15000, "use_scale", 1},
                                                       {15000, "chromatic", 0},
                                                       {18000, "mod_formant_amt", 50},
                                                       {20000, "lookahead", 100},
                                                       {22000, "transpose", -5},
                                                       {25000, "retune_speed", 100}};
  auto render = [&](std::uint32_t block) {
    Host h;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
    // compile in a lambda that returns one.
    EXPECT_TRUE(h.activate(48000.0f, 8192));
    return h.render(in, block, automation).output;
  };
  const Channels whole = render(8192);
  for (std::uint32_t block : {1u, 7u, 64u, 513u}) {
    const Channels split = render(block);
    // Compares bits, with no tolerance, so even a rounding difference from splitting the work
    // elsewhere fails. A fresh host for each render keeps earlier audio out of the comparison.
    EXPECT_TRUE(testing::kit::same_bits(split, whole))
        << block << ": " << testing::kit::first_difference(split, whole).value_or("");
  }
}

TEST(TunePlugin, ResetKeepsTheDetectedScaleAndClearsTheMeter) {
  Host h;
  ASSERT_TRUE(h.activate(48000.0f, 512));
  Channels in{test::sine(4800, 300.0f, 48000.0f), test::sine(4800, 300.0f, 48000.0f)};
  (void)h.render(in, 512);
  // Stored after the render, so nothing in the processing can alter it before the reset.
  h.tune().scale_result()->store(ScaleResult::encode({3, 2}));
  // Shows that the meter had counted something; otherwise the zero after the reset would prove
  // nothing.
  EXPECT_GT(h.tune().meter().frames_since_reset(), 0u);
  h.reset();
  EXPECT_EQ(h.tune().meter().frames_since_reset(), 0u);
  EXPECT_EQ(h.tune().scale_result()->load(), ScaleResult::encode({3, 2}));
}

}  // namespace
}  // namespace brimholt::tune

// The distortion as hosts run it, one table through the offline host, the built .clap and the
// built VST3 bundle: identity and defaults, the kit's rows, mono and four-channel buffers
// against the engine itself, and block-size invariance with automation of every kind. Rows
// that read the plug-in's own records (waveform ring, meter, engine) run offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brimholt_distortion/src/lib/distortion_plugin.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::distortion {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;

// One xorshift generator feeds all channels, frame by frame, so the same seed, channel count and
// length reproduce the same buffer, while another channel count deals the stream out differently:
// the only channel of noise(1, ...) is not the first of noise(2, ...). The seed must not scramble
// to 0, a state the shifts can never leave.
Channels noise(std::size_t channels, std::size_t frames, std::uint32_t seed, float amplitude = 0.6f) {
  Channels out(channels, std::vector<float>(frames));
  std::uint32_t s = seed * 2654435761u + 7u;
  for (std::size_t i = 0; i < frames; ++i)
    for (auto& ch : out) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      // The top 24 bits fit a float exactly. Dividing by 2^23 and subtracting 1 gives -1 up to
      // just under 1 (16777215 / 8388608 - 1), so samples lie in [-amplitude, amplitude).
      ch[i] = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
  return out;
}

// Reaches through the offline host to the plug-in object itself, so callers are rows limited to
// Format::Offline in table(), or code past a check of the format.
DistortionPlugin& plugin_of(kit::Driver& d) { return d.offline()->plugin_as<DistortionPlugin>(); }

// What the engine itself delivers for the default settings at 48 kHz, sample by sample.
Channels engine_output(const std::vector<float>& left, const std::vector<float>& right) {
  // A new engine per call takes the settings at once on its first sample. The result therefore
  // matches a plug-in that has just been activated with default parameters, not one that has
  // already rendered.
  DistortionEngine e(48000.0f);
  const DistortionSettings s;
  Channels out(2, std::vector<float>(left.size()));
  for (std::size_t i = 0; i < left.size(); ++i) {
    const StereoFrame y = e.process({left[i], right[i]}, s);
    out[0][i] = y.left;
    out[1][i] = y.right;
  }
  return out;
}

void declares_its_identity(kit::Driver& d) {
  const kit::Identity id = d.identity();
  EXPECT_EQ(id.name, "Brimholt Distortion");
  EXPECT_EQ(id.vendor, "Brimholt");
  EXPECT_EQ(id.version, "0.6.1");
  // A new parameter changes this count. The defaults table below names 22 of the 35, so a wrong
  // default on one of the others goes unnoticed here.
  EXPECT_EQ(id.params, 35u);
  if (d.format() == Format::Vst3) {
    // A COM GUID stores its first four bytes as one reversed group and the next two pairs reversed
    // as well: "Brim" becomes "mirB", "Di" becomes "iD", "st" becomes "ts", and the last eight
    // bytes stay in order.
    EXPECT_EQ(id.id, "mirBiDtsortion00");  // "BrimDistortion00" in COM GUID order
    EXPECT_EQ(id.categories, "Fx|Distortion");
  } else {
    EXPECT_EQ(id.id, "audio.brimholt.distortion");
    EXPECT_EQ(id.categories, "audio-effect|distortion");
  }
  const std::pair<const char*, double> defaults[] = {
      {"bypass", 0.0},       {"delta", 0.0},           {"volume", 0.5},
      {"saturation", 0.5},   {"color", 0.5},           {"input", 0.0},
      {"mix", 1.0},          {"model", 0.0},           {"character", 1.0},
      {"multiband", 0.0},    {"crossover_low", 250.0}, {"crossover_high", 4000.0},
      {"low_enable", 1.0},   {"high_drive", 0.0},      {"eq", 0.0},
      {"eq1_freq", 120.0},   {"eq2_freq", 800.0},      {"eq3_freq", 3500.0},
      {"eq4_freq", 12000.0}, {"eq4_gain", 0.0},        {"eq2_q", 0.707},
      {"eq3_enable", 1.0}};
  // The tolerance grows with the value because normalising and back costs relative precision: 0.5
  // must match within 1e-6, 12000 Hz within 0.012.
  for (const auto& [param, value] : defaults)
    EXPECT_NEAR(*d.value(param), value, 1e-6 * std::max(1.0, value)) << param;  // VST3: normalised
}

// A one-channel buffer: the engine sees a silent right input and only the left channel is
// written; offline, the ring's right input is 0 and the meter still measures two channels.
void mono_buffer_through_the_engine(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  const Channels in = noise(1, 1500, 3);
  // 1500 frames in blocks of up to 512 make 512, 512 and 476, so a short last block is covered
  // too.
  const auto out = d.render(in, 512);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 1u);
  const Channels expected = engine_output(in[0], std::vector<float>(in[0].size(), 0.0f));
  // The host has one output channel, so only the engine's left output is compared here; its right
  // output shows up only in the ring, checked further down.
  const auto difference = kit::first_difference(*out, Channels{expected[0]});
  ASSERT_FALSE(difference) << *difference;
  if (d.format() != Format::Offline) return;
  DistortionPlugin& p = plugin_of(d);
  EXPECT_EQ(p.waveform()->position(), 1500u);
  // The newest 500 frames, read by absolute position: frame(i) belongs to input sample i because
  // activation left the ring at position 0.
  for (std::uint64_t i = 1000; i < 1500; ++i) {
    const core::WaveformFrame f = p.waveform()->frame(i);
    ASSERT_EQ(f.input_left, in[0][i]);
    ASSERT_EQ(f.input_right, 0.0f);
    ASSERT_EQ(f.output_left, expected[0][i]);
    // The engine's right output is recorded although no host channel receives it.
    ASSERT_EQ(f.output_right, expected[1][i]);
  }
  EXPECT_EQ(p.meter().channel_count(), 2u);
  EXPECT_EQ(p.meter().frames_since_reset(), 1500u);
}

// Four channels in place: the first two are the stereo signal path, the others untouched.
void four_channels_touch_only_the_first_two(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  const Channels in = noise(4, 1024, 5);
  kit::Block b(in);
  // Output overwrites the input buffers, so b.main holds the result after process. The const `in`
  // keeps the original samples for the engine reference and for the check of channels 3 and 4.
  b.in_place = true;
  ASSERT_TRUE(d.process(b));
  const Channels expected = engine_output(in[0], in[1]);
  const auto difference = kit::first_difference(Channels{b.main[0], b.main[1]}, expected);
  ASSERT_FALSE(difference) << *difference;
  // Compared bit for bit, since even a gain of 1 followed by a flush of tiny values would count as
  // touching them.
  EXPECT_TRUE(kit::same_bits(Channels{b.main[2], b.main[3]}, Channels{in[2], in[3]}));
}

// Blocks with no channels still move the ring and the meter on, once per sample.
void no_channels_still_advance_ring_and_meter(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  Channels none;
  // With no channel to take a length from, the frame count has to be passed on its own.
  d.offline()->process(none, 300);
  DistortionPlugin& p = plugin_of(d);
  EXPECT_EQ(p.waveform()->position(), 300u);
  EXPECT_EQ(p.meter().frames_since_reset(), 300u);
  EXPECT_EQ(p.waveform()->frame(299).input_left, 0.0f);
}

// Each part holds the host's rate in its own way. At 8 Hz the meter reports 16 and the engine
// 1000, while the ring keeps 8; at 44100.4 Hz the meter holds the whole number 44100 and the other
// two keep the fraction.
void rates_of_meter_engine_and_ring(kit::Driver& d) {
  DistortionPlugin& p = plugin_of(d);
  // Has to be read before the first activate, which overwrites it.
  EXPECT_EQ(p.waveform()->sample_rate(), 44100.0f) << "a fresh ring";
  struct Case {
    double rate;
    std::uint32_t meter;
    float engine;
  };
  for (const Case c : {Case{8.0, 16, 1000.0f}, Case{44100.4, 44100, 44100.4f}, Case{96000.0, 96000, 96000.0f}}) {
    ASSERT_TRUE(d.activate(c.rate, 256)) << c.rate;
    EXPECT_EQ(p.meter().sample_rate_hz(), c.meter);
    EXPECT_EQ(p.engine().sample_rate(), c.engine);
    EXPECT_EQ(p.waveform()->sample_rate(), static_cast<float>(c.rate));
  }
}

// The sequence rises by 2 for each clear: initialize and reset take it from 0 to 4, and the later
// reset to 6. Rendering 700 frames moves only the position. The reference is taken before
// activation, so the plug-in must keep the same ring object throughout.
void initialize_and_reset_clear_the_ring(kit::Driver& d) {
  DistortionPlugin& p = plugin_of(d);
  const WaveformCapture& ring = *p.waveform();
  EXPECT_EQ(ring.sequence(), 0u);
  ASSERT_TRUE(d.activate(48000.0, 512));  // initialize, then reset
  EXPECT_EQ(ring.sequence(), 4u);
  EXPECT_EQ(ring.position(), 0u);
  ASSERT_TRUE(d.render(noise(2, 700, 9), 256));
  EXPECT_EQ(ring.position(), 700u);
  d.reset();
  EXPECT_EQ(ring.sequence(), 6u);
  EXPECT_EQ(ring.position(), 0u);
}

void a_failed_initialize_keeps_the_ring(kit::Driver& d) {
  DistortionPlugin& p = plugin_of(d);
  ASSERT_TRUE(d.activate(48000.0, 512));
  ASSERT_TRUE(d.render(noise(2, 700, 9), 256));
  const std::uint64_t sequence = p.waveform()->sequence();
  // The refusal has to come before anything is changed: the 700 captured frames, the sequence and
  // the 48 kHz rates of ring, meter and engine all stay as the last good activation left them.
  EXPECT_FALSE(d.activate(3'000'000.0, 512));
  EXPECT_EQ(p.waveform()->position(), 700u);
  EXPECT_EQ(p.waveform()->sequence(), sequence);
  EXPECT_EQ(p.waveform()->sample_rate(), 48000.0f);
  EXPECT_EQ(p.meter().sample_rate_hz(), 48000u);
  EXPECT_EQ(p.engine().sample_rate(), 48000.0f);
}

struct Change {
  // Counted from the start of the whole signal; render() turns it into an offset within a block.
  std::size_t frame;
  const char* id;
  double plain;
};

// The same input and changes in blocks of block_size.
Channels render(kit::Driver& d, const Channels& in, std::size_t block_size, const std::vector<Change>& changes) {
  const std::size_t frames = in.front().size();
  Channels out(in.size());
  for (std::size_t start = 0; start < frames; start += block_size) {
    // The last block may be short: 6000 frames in blocks of 513 are eleven full ones and one of
    // 357.
    const std::size_t n = std::min(block_size, frames - start);
    Channels slice(in.size(), std::vector<float>(n));
    for (std::size_t c = 0; c < in.size(); ++c)
      std::copy_n(in[c].begin() + static_cast<std::ptrdiff_t>(start), n, slice[c].begin());
    kit::Block b(std::move(slice));
    // The half-open range puts each change in exactly one block. Frame 900 with blocks of 64 falls
    // in the block starting at 896, at offset 4. Changes on the same frame keep their list order.
    for (const Change& c : changes)
      if (c.frame >= start && c.frame < start + n)
        b.params.push_back({static_cast<std::uint32_t>(c.frame - start), c.id, c.plain});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns Channels.
    EXPECT_TRUE(d.process(b));
    for (std::size_t c = 0; c < in.size(); ++c) out[c].insert(out[c].end(), b.main[c].begin(), b.main[c].end());
  }
  return out;
}

// Splits of 1, 7, 64 and 513 frames deliver what one whole block does, through every switch
// and glide.
void block_size_invariance(kit::Driver& d) {
  // The changes are often closer together than the 960 samples a model or character glide lasts at
  // 48 kHz, so glides overlap: the model switch at 900 is still fading when the character changes
  // at 1500.
  const std::vector<Change> changes = {{0, "eq", 1.0},
                                       {0, "eq2_gain", 6.0},
                                       {300, "saturation", 0.9},
                                       {900, "model", 2.0},
                                       {1500, "character", 2.0},
                                       {2100, "multiband", 1.0},
                                       {2600, "input", 6.0},
                                       {3000, "mid_enable", 0.0},
                                       {3300, "high_drive", 9.0},
                                       {3600, "crossover_low", 700.0},
                                       {3900, "eq3_freq", 6000.0},
                                       {4200, "mix", 0.5},
                                       {4500, "eq", 0.0},
                                       {4800, "delta", 1.0},
                                       {5200, "bypass", 1.0},
                                       {5600, "model", 1.0}};
  const Channels in = noise(2, 6000, 13);
  // Saved before any change is played, because each render leaves the parameters at their last
  // values, bypass on among them.
  const std::string defaults = d.save_state();
  ASSERT_TRUE(d.activate(48000.0, 8192));
  const Channels whole = render(d, in, 6000, changes);
  for (std::size_t block : {1u, 7u, 64u, 513u}) {
    SCOPED_TRACE(::testing::Message() << "blocks of " << block);
    // Load first, then activate: the engine takes its switches at their targets on the first
    // sample after a reset, so the restored defaults must be in place by then or the split run
    // would start with glides the whole run did not have.
    ASSERT_TRUE(d.load_state(defaults));
    ASSERT_TRUE(d.activate(48000.0, 8192));
    const Channels split = render(d, in, block, changes);
    const auto difference = kit::first_difference(split, whole);
    ASSERT_FALSE(difference) << *difference;
  }
}

// The third element of a row limits it to the formats listed, and rows that call plugin_of
// unconditionally need it. The mono row runs everywhere and leaves early outside the offline host.
std::vector<kit::Scenario> table() {
  return {
      {"DeclaresItsIdentity", declares_its_identity},
      kit::transparent_when_neutral({{"mix", 0.0}, {"volume", 1.0}}),
      kit::latency_reported(0),
      // 5 ms at 48 kHz; the last steps of the fade may already round to the dry sample.
      kit::bypass_crossfade({}, 230, 240),
      kit::impossible_rate_refused(3'000'000.0, false),
      {"MonoBufferThroughTheEngine", mono_buffer_through_the_engine},
      {"FourChannelsTouchOnlyTheFirstTwo", four_channels_touch_only_the_first_two},
      {"NoChannelsStillAdvanceRingAndMeter", no_channels_still_advance_ring_and_meter, {Format::Offline}},
      {"RatesOfMeterEngineAndRing", rates_of_meter_engine_and_ring, {Format::Offline}},
      {"InitializeAndResetClearTheRing", initialize_and_reset_clear_the_ring, {Format::Offline}},
      {"AFailedInitializeKeepsTheRing", a_failed_initialize_keeps_the_ring, {Format::Offline}},
      {"BlockSizeInvariance", block_size_invariance},
  };
}

// Keep this above the macro that uses it: dynamic initialisation within one source file follows
// the order of definition.
const std::vector<kit::Scenario> kScenarios = table();

BRIMHOLT_PRODUCT_SCENARIOS(DistortionFormats, kScenarios);

}  // namespace
}  // namespace brimholt::distortion

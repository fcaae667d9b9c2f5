// The echo as hosts run it, one table through the offline host, the built .clap and the
// built VST3 bundle: identity, the kit's rows, the mono buffer, the tail the host reads,
// the phrase clock on the host transport, and block-size invariance with automation and a
// moving transport. Rows that read the product's own records run offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_echo/src/lib/echo_plugin.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::echo {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;

constexpr std::uint32_t kDefaultTail48k = 315313;

struct Change {
  std::size_t frame = 0;
  std::string id;
  double plain = 0.0;
};

// Renders in blocks of block_size, the changes sliced into the blocks, the transport (when
// given) advanced to each block's start.
Channels render(kit::Driver& d, const Channels& in, std::size_t block_size, const std::vector<Change>& changes = {},
                const std::optional<plugin::Transport>& transport = std::nullopt) {
  const std::size_t frames = in.front().size();
  Channels out(in.size());
  for (std::size_t start = 0; start < frames; start += block_size) {
    const std::size_t n = std::min(block_size, frames - start);
    Channels slice(in.size(), std::vector<float>(n));
    for (std::size_t c = 0; c < in.size(); ++c)
      std::copy_n(in[c].begin() + static_cast<std::ptrdiff_t>(start), n, slice[c].begin());
    kit::Block b(std::move(slice));
    for (const Change& c : changes)
      if (c.frame >= start && c.frame < start + n)
        b.params.push_back({static_cast<std::uint32_t>(c.frame - start), c.id, c.plain});
    if (transport) {
      // As a host runs a loop: the block that starts past its end starts inside it again.
      plugin::Transport t = transport->advanced(static_cast<std::uint32_t>(start));
      if (t.pos_beats && t.loop_start_beats && t.loop_end_beats && *t.pos_beats >= *t.loop_end_beats) {
        const double length = *t.loop_end_beats - *t.loop_start_beats;
        t.pos_beats = *t.loop_start_beats + std::fmod(*t.pos_beats - *t.loop_start_beats, length);
      }
      b.transport = t;
    }
    EXPECT_TRUE(d.process(b)) << "block at " << start;
    for (std::size_t c = 0; c < out.size(); ++c) out[c].insert(out[c].end(), b.main[c].begin(), b.main[c].end());
  }
  return out;
}

// The tail the host reads after the last block.
std::optional<std::uint32_t> host_tail(kit::Driver& d) {
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  if (auto* p = d.clap_plugin()) return p->tail()->get(p->clap());
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (auto* v = d.vst3_instance()) return v->processor()->getTailSamples();
#endif
  (void)d;
  return std::nullopt;
}

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt Echo",
    .params = 21,
    .clap_id = "audio.brimholt.echo",
    .clap_features = "audio-effect|delay|stereo",
    .vst3_id = "mirBohtlEcho0000",  // "BrimholtEcho0000" in COM GUID order
    .vst3_subcategories = "Fx|Delay|Stereo",
};

// A one-channel buffer: the left channel through the engine with a silent right input (the
// crossed feedback of ping-pong included), only channel 0 written.
void mono_processes_left_with_silent_right(kit::Driver& d) {
  const kit::Settings settings = {{"time", 20.0}, {"feedback", 0.8}, {"ping_pong", 1}, {"mix", 0.7}};
  const Channels x = testing::noise(1, 9000, 3, 0.5);
  d.set(settings);
  ASSERT_TRUE(d.activate(48000.0, 512));
  const Channels mono = render(d, x, 512);
  ASSERT_TRUE(d.activate(48000.0, 512));
  Channels stereo_in{x[0], std::vector<float>(x[0].size(), 0.0f)};
  const Channels stereo = render(d, stereo_in, 512);
  ASSERT_EQ(mono.size(), 1u);
  EXPECT_EQ(mono[0], stereo[0]);
  if (auto* host = d.offline()) {
    // The ring still holds both outputs: the right one carries the crossed repeats.
    auto snap = std::make_unique<WaveformSnapshot>();
    ASSERT_TRUE(waveform_capture_snapshot(*host->plugin_as<EchoPlugin>().waveform(), *snap));
    double right = 0.0;
    for (const core::WaveformFrame& f : *snap) right += static_cast<double>(std::fabs(f.output_right));
    EXPECT_GT(right, 0.0);
  }
}

void host_reads_the_tail(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  render(d, testing::noise(2, 1024, 4, 0.3), 512);
  if (auto tail = host_tail(d)) {
    EXPECT_EQ(*tail, kDefaultTail48k);
  }
  d.set({{"feedback", 0.0}, {"time", 1000.0}});
  render(d, testing::noise(2, 2048, 5, 0.3), 512);
  // The maxima grow between resets: the feedback seen before still counts.
  if (auto tail = host_tail(d)) {
    EXPECT_GT(*tail, kDefaultTail48k);
  }
  if (auto* host = d.offline()) {
    Channels x = testing::noise(2, 64, 6, 0.3);
    const plugin::ProcessStatus s = host->process(x, 64);
    EXPECT_EQ(s.kind, plugin::ProcessStatus::Kind::Tail);
    EXPECT_GT(s.tail_samples, kDefaultTail48k);
  }
}

// Offline: the records the editor reads.
void empty_block_publishes_the_default_controls(kit::Driver& d) {
  auto* host = d.offline();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->activate(48000.0f, 512));
  host->set_param("time", 1000.0f);
  Channels x = testing::noise(2, 256, 7, 0.3);
  host->process(x, 256);
  const EchoPlugin& p = host->plugin_as<EchoPlugin>();
  EXPECT_FLOAT_EQ(p.display()->effective_delay_ms.load(), 1000.0f);
  host->reset();
  Channels none(2);
  const plugin::ProcessStatus s = host->process(none, 0);
  EXPECT_FLOAT_EQ(p.display()->effective_delay_ms.load(), 375.0f);
  EXPECT_EQ(s.kind, plugin::ProcessStatus::Kind::Tail);
  EXPECT_EQ(s.tail_samples, kDefaultTail48k);
}

void rates_for_meter_and_engine(kit::Driver& d) {
  auto* host = d.offline();
  ASSERT_NE(host, nullptr);
  const EchoPlugin& p = host->plugin_as<EchoPlugin>();
  ASSERT_TRUE(host->activate(8.0f, 64));
  EXPECT_EQ(p.meter().sample_rate_hz(), 16u);
  EXPECT_EQ(p.engine().sample_rate(), 1000.0f);
  ASSERT_TRUE(host->activate(44100.4f, 64));
  EXPECT_EQ(p.meter().sample_rate_hz(), 44100u);
  EXPECT_EQ(p.engine().sample_rate(), 44100.4f);
  EXPECT_EQ(p.waveform()->sample_rate(), 44100.4f);
  // A rate the meter refuses changes nothing.
  EXPECT_FALSE(host->activate(3'000'000.0f, 64));
  EXPECT_EQ(p.meter().sample_rate_hz(), 44100u);
  EXPECT_EQ(p.engine().sample_rate(), 44100.4f);
  EXPECT_EQ(p.waveform()->sample_rate(), 44100.4f);
}

plugin::Transport playing(double beats, double tempo = 120.0) {
  plugin::Transport t;
  t.sample_rate = 48000.0f;
  t.playing = true;
  t.tempo = tempo;
  t.pos_beats = beats;
  return t;
}

void phrase_phase_follows_the_host_and_reset(kit::Driver& d) {
  auto* host = d.offline();
  ASSERT_NE(host, nullptr);
  const EchoPlugin& p = host->plugin_as<EchoPlugin>();
  ASSERT_TRUE(host->activate(48000.0f, 512));
  EXPECT_EQ(p.display()->phrase_phase.load(), -1.0f);
  Channels x = testing::noise(2, 480, 8, 0.3);
  host->process(x, 480);
  EXPECT_NEAR(p.display()->phrase_phase.load(), 479.0f / 96000.0f, 1e-6f) << "the manual clock runs";
  host->reset();
  EXPECT_EQ(p.display()->phrase_phase.load(), -1.0f);

  host->set_param("phrase_clock", 1.0f);
  host->set_param("delay_start", 0.25f);
  host->set_param("phrase_origin_beats", 1.0f);
  Channels y = testing::noise(2, 1, 9, 0.3);
  host->process(y, 1, {}, {}, {}, playing(0.5, 97.0));
  EXPECT_FLOAT_EQ(p.display()->phrase_phase.load(), 0.875f);
  EXPECT_FLOAT_EQ(p.display()->tempo_bpm.load(), 97.0f);
  EXPECT_EQ(p.display()->host_tempo_valid.load(), 1u);
  plugin::Transport stopped = playing(0.5);
  stopped.playing = false;
  stopped.tempo.reset();
  host->process(y, 1, {}, {}, {}, stopped);
  EXPECT_EQ(p.display()->phrase_phase.load(), -1.0f);
  EXPECT_EQ(p.display()->host_tempo_valid.load(), 0u);
  EXPECT_FLOAT_EQ(p.display()->tempo_bpm.load(), 97.0f) << "the last host tempo is remembered";
}

void trigger_restarts_the_manual_phrase_at_the_next_block(kit::Driver& d) {
  auto* host = d.offline();
  ASSERT_NE(host, nullptr);
  const EchoPlugin& p = host->plugin_as<EchoPlugin>();
  ASSERT_TRUE(host->activate(48000.0f, 512));
  Channels x = testing::noise(2, 512, 10, 0.3);
  host->process(x, 512);
  p.display()->trigger_count.fetch_add(1);
  p.display()->trigger_count.fetch_add(1);
  host->process(x, 100);
  EXPECT_EQ(p.engine().phrase_counter(), 100u);
}

// Splits of one render give the same samples: automation inside blocks, the host clock
// on a moving, looping transport, Delay Start gating, sync to the host tempo.
void block_size_invariant(kit::Driver& d) {
  const Channels x = testing::noise(2, 12000, 11, 0.5);
  // Every run starts from the same values; the changes then move them inside blocks.
  const kit::Settings start = {{"sync", 1},
                               {"division", 4},
                               {"phrase_clock", 1},
                               {"phrase_beats", 1},
                               {"delay_start", 0.5},
                               {"feedback", 0.7},
                               {"mix", 0.25},
                               {"drive", 0},
                               {"low_cut", 80},
                               {"ping_pong", 0},
                               {"modulation_depth_ms", 0}};
  const std::vector<Change> changes = {{3001, "mix", 0.9},
                                       {4500, "drive", 0.6},
                                       {6007, "low_cut", 300.0},
                                       {7777, "ping_pong", 1},
                                       {9000, "modulation_depth_ms", 5.0}};
  plugin::Transport t = playing(2.0);
  t.loop_start_beats = 1.0;
  t.loop_end_beats = 5.0;
  // A plug-in host delivers values set between blocks with the next block: one block of
  // silence takes them, and the reset then snaps every ramp.
  const auto prepare = [&] {
    d.set(start);
    ASSERT_TRUE(d.activate(48000.0, 8192));
    kit::Block b(Channels(2, std::vector<float>(1)));
    ASSERT_TRUE(d.process(b));
    d.reset();
  };
  prepare();
  const Channels whole = render(d, x, 8192, changes, t);
  double energy = 0.0;
  for (const float v : whole[0]) energy += static_cast<double>(v) * static_cast<double>(v);
  ASSERT_GT(energy, 0.0);
  for (const std::size_t block : {1u, 7u, 64u, 513u}) {
    prepare();
    const Channels split = render(d, x, block, changes, t);
    const auto diff = kit::first_difference(whole, split);
    EXPECT_FALSE(diff.has_value()) << "blocks of " << block << ": " << diff.value_or("");
  }
}

const std::vector<kit::Scenario> kScenarios = {
    kit::identity_declared(kIdentity),
    kit::transparent_when_neutral({{"mix", 0}}),
    kit::bypass_crossfade({{"mix", 1}}, 230, 240),
    kit::impossible_rate_refused(3'000'000.0, false),
    kit::latency_reported(0, {{"time", 2000}}),
    {"MonoProcessesLeftWithSilentRight", mono_processes_left_with_silent_right},
    {"HostReadsTheTail", host_reads_the_tail},
    {"BlockSizeInvariant", block_size_invariant},
    {"EmptyBlockPublishesTheDefaultControls", empty_block_publishes_the_default_controls, {Format::Offline}},
    {"RatesForMeterAndEngine", rates_for_meter_and_engine, {Format::Offline}},
    {"PhrasePhaseFollowsTheHostAndReset", phrase_phase_follows_the_host_and_reset, {Format::Offline}},
    {"TriggerRestartsTheManualPhraseAtTheNextBlock",
     trigger_restarts_the_manual_phrase_at_the_next_block,
     {Format::Offline}},
};
BRIMHOLT_PRODUCT_SCENARIOS(EchoFormats, kScenarios);

}  // namespace
}  // namespace brimholt::echo

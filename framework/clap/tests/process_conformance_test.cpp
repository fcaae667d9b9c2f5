// A product's audio path through CLAP: at several rates and block sizes, with parameter
// changes (and notes) inside blocks, the .clap's output is bit for bit what the product
// gives when driven directly; in-place buffers, zero-length blocks, transports, reset and
// reactivation keep it valid.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>

#include "framework/clap/tests/conformance_support.h"
#include "framework/testing/offline_host.h"

namespace brimholt::clap::testing {
namespace {

class ClapProcess : public ClapConformance {};
class ClapNotes : public ClapConformance {};

using brimholt::testing::Automation;
using brimholt::testing::OfflineHost;

std::vector<Channels> random_inputs(const TestPlugin& plugin, std::size_t frames, std::uint32_t seed) {
  std::vector<Channels> inputs;
  for (const auto& info : plugin.audio_port_infos(true)) inputs.push_back(noise(info.channel_count, frames, seed++));
  return inputs;
}

// Every parameter moves once, at its own sample inside the render (never at a block start
// for blocks longer than one frame).
struct Changes {
  InputEvents clap;
  std::vector<Automation> reference;
};

Changes spread_changes(const TestPlugin& plugin, std::size_t frames, std::uint32_t block) {
  Changes c;
  const auto infos = plugin.param_infos();
  const auto reference = reference_instance();
  for (std::size_t i = 0; i < infos.size(); ++i) {
    std::uint64_t at = (i + 1) * frames / (infos.size() + 2);
    if (block > 1 && at % block == 0) ++at;
    const double v = value_at(infos[i], 0.37 + 0.5 * static_cast<double>(i % 2));
    c.clap.param_value(static_cast<std::uint32_t>(at), infos[i].id, v);
    const auto index = reference->params().index_of_host_id(infos[i].id);
    c.reference.push_back({at, reference->params().entry(*index).id, static_cast<float>(v), false});
  }
  return c;
}

clap_process_status expected_status(const plugin::ProcessStatus& s) {
  switch (s.kind) {
    case plugin::ProcessStatus::Kind::Normal: return CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
    case plugin::ProcessStatus::Kind::Tail: return CLAP_PROCESS_TAIL;
    case plugin::ProcessStatus::Kind::KeepAlive: return CLAP_PROCESS_CONTINUE;
  }
  return CLAP_PROCESS_ERROR;
}

std::vector<Channels> aux_of(const std::vector<Channels>& inputs) {
  const bool main_in = plugin::product_description().audio_layouts.front().main_input_channels > 0;
  return std::vector<Channels>(inputs.begin() + (main_in ? 1 : 0), inputs.end());
}

// The main input as the offline host takes it; a product without one gets `frames` of
// silence in the output's channels.
Channels main_of(const std::vector<Channels>& inputs, std::size_t frames) {
  const auto& layout = plugin::product_description().audio_layouts.front();
  if (layout.main_input_channels > 0) return inputs.front();
  return brimholt::testing::silence(layout.main_output_channels, frames);
}

class ClapProcessMatrix : public ClapConformance,
                          public ::testing::WithParamInterface<std::tuple<double, std::uint32_t>> {};

TEST_P(ClapProcessMatrix, OutputMatchesTheProductDrivenDirectly) {
  const auto [rate, block] = GetParam();
  TestPlugin& plugin = *plugin_;
  ASSERT_TRUE(plugin.activate(rate, 1, block));

  const std::size_t frames = std::max<std::size_t>(3 * block, 2048);
  const auto inputs = random_inputs(plugin, frames, 100);
  const Changes changes = spread_changes(plugin, frames, block);
  const Render got = render(plugin, inputs, block, changes.clap, false, frames);

  OfflineHost reference(plugin::product_description());
  ASSERT_TRUE(reference.activate(static_cast<float>(rate), block));
  Channels main = main_of(inputs, frames);
  const auto want = reference.render(main, block, changes.reference, {}, aux_of(inputs));

  ASSERT_EQ(got.outputs.size(), 1u);
  EXPECT_TRUE(all_normal(got.outputs[0]));
  EXPECT_TRUE(identical(got.outputs[0], want.output)) << "the .clap's output differs from the product's own";
  ASSERT_EQ(got.statuses.size(), want.statuses.size());
  for (std::size_t b = 0; b < got.statuses.size(); ++b) {
    ASSERT_EQ(got.statuses[b], expected_status(want.statuses[b])) << "block " << b;
  }
  // Tail and latency as the product reports them.
  const plugin::ProcessStatus& last = want.statuses.back();
  ASSERT_TRUE(plugin.tail());
  const std::uint32_t tail = plugin.tail()->get(plugin.clap());
  if (last.kind == plugin::ProcessStatus::Kind::Tail) {
    EXPECT_EQ(tail, last.tail_samples);
  }
  if (last.kind == plugin::ProcessStatus::Kind::Normal) {
    EXPECT_EQ(tail, 0u);
  }
  ASSERT_TRUE(plugin.latency());
  EXPECT_EQ(plugin.latency()->get(plugin.clap()), reference.latency());
  EXPECT_EQ(host_.calls().latency_changed_outside_activate.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, ClapProcessMatrix,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 96000.0),
                                            ::testing::Values(1u, 64u, 512u, 4096u)),
                         [](const auto& p) {
                           return std::to_string(static_cast<int>(std::get<0>(p.param))) + "Hz_" +
                                  std::to_string(std::get<1>(p.param)) + "frames";
                         });

TEST_F(ClapProcess, InPlaceBuffersGiveTheSameOutput) {
  TestPlugin& separate = *plugin_;
  const auto shared_plugin = make_plugin();
  TestPlugin& shared = *shared_plugin;
  ASSERT_TRUE(separate.activate(48000.0, 1, 256));
  ASSERT_TRUE(shared.activate(48000.0, 1, 256));
  const auto inputs = random_inputs(separate, 2048, 9);
  const Changes changes = spread_changes(separate, 2048, 256);
  const Render a = render(separate, inputs, 256, changes.clap, false, 2048);
  const Render b = render(shared, inputs, 256, changes.clap, true, 2048);
  EXPECT_TRUE(identical(a.outputs.at(0), b.outputs.at(0)));
}

TEST_F(ClapProcess, ZeroLengthBlocksAndLateEventsStillApplyValues) {
  TestPlugin& plugin = *plugin_;
  ASSERT_TRUE(plugin.activate(44100.0, 1, 128));
  const auto infos = plugin.param_infos();
  InputEvents zero;
  for (const auto& info : infos) zero.param_value(0, info.id, value_at(info, 0.6));
  AudioIO io;
  EXPECT_NE(plugin.process(io, 0, &zero), CLAP_PROCESS_ERROR);
  for (const auto& info : infos) EXPECT_EQ(plugin.value(info.id), value_at(info, 0.6)) << info.name;

  // Events stamped at or after the end of the block count at its end.
  InputEvents late;
  for (const auto& info : infos) late.param_value(500, info.id, value_at(info, 0.2));
  io.inputs = random_inputs(plugin, 64, 1);
  EXPECT_NE(plugin.process(io, 64, &late), CLAP_PROCESS_ERROR);
  for (const auto& info : infos) EXPECT_EQ(plugin.value(info.id), value_at(info, 0.2)) << info.name;
  for (const auto& port : io.outputs) EXPECT_TRUE(all_normal(port));
}

clap_event_transport_t transport_at(double beats, double tempo, bool playing) {
  clap_event_transport_t t{};
  t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
            CLAP_TRANSPORT_HAS_TIME_SIGNATURE | (playing ? static_cast<std::uint32_t>(CLAP_TRANSPORT_IS_PLAYING) : 0u);
  t.tempo = tempo;
  t.song_pos_beats = static_cast<clap_beattime>(beats * static_cast<double>(CLAP_BEATTIME_FACTOR));
  t.song_pos_seconds = static_cast<clap_sectime>(beats * 60.0 / tempo * static_cast<double>(CLAP_SECTIME_FACTOR));
  t.tsig_num = 4;
  t.tsig_denom = 4;
  return t;
}

TEST_F(ClapProcess, AnyTransportKeepsTheOutputValid) {
  TestPlugin& plugin = *plugin_;
  ASSERT_TRUE(plugin.activate(48000.0, 1, 1024));
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int b = 0; b < 24; ++b) {
    SCOPED_TRACE(b);
    AudioIO io;
    io.inputs = random_inputs(plugin, 1024, 40 + static_cast<std::uint32_t>(b));
    InputEvents events;
    clap_event_transport_t t = transport_at(unit(rng) * 1000.0, 20.0 + unit(rng) * 280.0, unit(rng) > 0.3);
    if (b % 3 == 1) {
      // A random transport with random flags, and transport events inside the block.
      t.flags = static_cast<std::uint32_t>(rng()) & 0xFF;
      t.tsig_num = static_cast<std::uint16_t>(rng());
      t.tsig_denom = static_cast<std::uint16_t>(rng());
      t.tempo = unit(rng) > 0.5 ? 0.0 : -unit(rng) * 100.0;
      const std::uint32_t step = b % 2 ? 1 : 100;
      for (std::uint32_t at = step; at < 1024; at += step) events.transport(at, transport_at(at, 60.0 + at % 50, true));
    }
    const clap_process_status s = plugin.process(io, 1024, &events, nullptr, b % 3 == 2 ? nullptr : &t);
    EXPECT_NE(s, CLAP_PROCESS_ERROR);
    for (const auto& port : io.outputs) EXPECT_TRUE(all_normal(port));
  }
}

TEST_F(ClapProcess, ResetAndReactivationStartFromScratch) {
  TestPlugin& used = *plugin_;
  const auto inputs = random_inputs(used, 4096, 60);

  // After reset, an instance that already processed gives what a new one gives.
  ASSERT_TRUE(used.activate(48000.0, 1, 512));
  render(used, inputs, 512, {}, false, 4096);
  used.reset();
  const Render after_reset = render(used, inputs, 512, {}, false, 4096);
  const auto fresh_plugin = make_plugin();
  TestPlugin& fresh = *fresh_plugin;
  ASSERT_TRUE(fresh.activate(48000.0, 1, 512));
  const Render clean = render(fresh, inputs, 512, {}, false, 4096);
  EXPECT_TRUE(identical(after_reset.outputs.at(0), clean.outputs.at(0)));

  // Deactivate/activate cycles at other rates and block sizes keep the output valid. Every
  // product runs from 22.05 to 192 kHz; outside that it may refuse, but if it runs, the
  // output must be valid.
  for (const auto& [rate, block] : {std::pair{22050.0, 37u}, std::pair{192000.0, 8192u}, std::pair{44100.5, 1u},
                                    std::pair{44100.0, 16384u}, std::pair{1000.0, 3u}, std::pair{768000.0, 4096u}}) {
    SCOPED_TRACE(rate);
    used.deactivate();
    const bool required = rate >= 22050.0 && rate <= 192000.0;
    if (!used.activate(rate, 1, block)) {
      EXPECT_FALSE(required) << "refused to run";
      continue;
    }
    const Render r = render(used, inputs, block, {}, false, 4096);
    EXPECT_TRUE(all_normal(r.outputs.at(0)));
    for (const auto s : r.statuses) EXPECT_NE(s, CLAP_PROCESS_ERROR);
  }
  EXPECT_EQ(host_.calls().latency_changed_outside_activate.load(), 0);
}

TEST_F(ClapProcess, RandomBlockSizesKeepTheOutputValid) {
  TestPlugin& plugin = *plugin_;
  ASSERT_TRUE(plugin.activate(48000.0, 1, 1024));
  std::mt19937 rng(29);
  for (int b = 0; b < 64; ++b) {
    const std::uint32_t frames = rng() % 1025;
    AudioIO io;
    io.inputs = random_inputs(plugin, frames, static_cast<std::uint32_t>(b));
    ASSERT_NE(plugin.process(io, frames), CLAP_PROCESS_ERROR) << frames;
    for (const auto& port : io.outputs) ASSERT_TRUE(all_normal(port)) << frames;
  }
}

TEST_F(ClapProcess, ProcessBeforeActivationIsAnError) {
  TestPlugin& plugin = *plugin_;
  EXPECT_FALSE(plugin.start_processing());
  clap_process_t p{};
  EXPECT_EQ(plugin.clap()->process(plugin.clap(), &p), CLAP_PROCESS_ERROR);
  EXPECT_FALSE(plugin.activate(0.0, 1, 512));
  EXPECT_FALSE(plugin.activate(std::nan(""), 1, 512));
  EXPECT_FALSE(plugin.activate(48000.0, 1, 0));
  ASSERT_TRUE(plugin.activate(48000.0, 1, 512));
  EXPECT_FALSE(plugin.clap()->activate(plugin.clap(), 48000.0, 1, 512)) << "activated twice";
}

// ---- notes (products that take them)

TEST_F(ClapNotes, NotesReachTheProductAsTheyWouldDirectly) {
  if (!takes_notes()) GTEST_SKIP() << "this product takes no notes";
  TestPlugin& plugin = *plugin_;
  ASSERT_TRUE(plugin.activate(48000.0, 1, 256));
  const std::size_t frames = 8192;
  const auto inputs = random_inputs(plugin, frames, 70);
  InputEvents events;
  std::vector<plugin::NoteEvent> notes;
  for (std::uint32_t i = 0; i < 12; ++i) {
    const std::uint32_t on = 300 + i * 611;
    const std::uint32_t off = on + 257;
    const auto key = static_cast<std::int16_t>(36 + 5 * i);
    const auto channel = static_cast<std::int16_t>(i % 3);
    events.note_on(on, channel, key, 0.25 + 0.05 * i, static_cast<std::int32_t>(i));
    events.note_off(off, channel, key, 0.5);
    notes.push_back({plugin::NoteEvent::Type::NoteOn, on, channel, key, static_cast<float>(0.25 + 0.05 * i),
                     static_cast<std::int32_t>(i)});
    notes.push_back({plugin::NoteEvent::Type::NoteOff, off, channel, key, 0.5f, -1});
  }
  std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.timing < b.timing; });
  const Render got = render(plugin, inputs, 256, events, false, frames);
  OfflineHost reference(plugin::product_description());
  ASSERT_TRUE(reference.activate(48000.0f, 256));
  const auto want = reference.render(main_of(inputs, frames), 256, {}, notes, aux_of(inputs));
  EXPECT_TRUE(identical(got.outputs.at(0), want.output));
}

TEST_F(ClapNotes, RandomWildcardAndInconsistentNotesAreHarmless) {
  if (!takes_notes()) GTEST_SKIP() << "this product takes no notes";
  TestPlugin& plugin = *plugin_;
  ASSERT_TRUE(plugin.activate(44100.0, 1, 512));
  std::mt19937 rng(5);
  auto pick = [&rng](int lo, int hi) { return static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)) + lo; };
  for (int b = 0; b < 40; ++b) {
    InputEvents events;
    std::uint32_t at = 0;
    for (int e = 0; e < 30; ++e) {
      at = std::min<std::uint32_t>(at + static_cast<std::uint32_t>(pick(0, 30)), 511);
      const auto type = static_cast<std::uint16_t>(pick(CLAP_EVENT_NOTE_ON, CLAP_EVENT_NOTE_CHOKE));
      // Wildcards (-1) and out-of-range values in every field.
      events.note(type, at, static_cast<std::int16_t>(pick(-1, 17)), static_cast<std::int16_t>(pick(-1, 130)),
                  pick(0, 3) == 0 ? std::nan("") : pick(-1, 2) * 0.7, pick(-1, 4),
                  static_cast<std::int16_t>(pick(-1, 1)));
      if (e % 5 == 0) {
        events.midi(at, static_cast<std::uint8_t>(pick(0x80, 0xEF)), static_cast<std::uint8_t>(pick(0, 255)),
                    static_cast<std::uint8_t>(pick(0, 255)));
      }
    }
    AudioIO io;
    io.inputs = random_inputs(plugin, 512, static_cast<std::uint32_t>(b));
    EXPECT_NE(plugin.process(io, 512, &events), CLAP_PROCESS_ERROR);
    for (const auto& port : io.outputs) EXPECT_TRUE(all_normal(port));
  }
}

}  // namespace
}  // namespace brimholt::clap::testing

/*
 * Feeds a stream processor periods of audio and notes and checks what its plug-in was given and
 * what came back. The plug-in logs each block it processes in a shared recording and returns its
 * input doubled, so output samples can be worked out from the input. A rig builds the processor
 * and what it depends on, while a period owns the buffers for a process call. The tests prepare
 * with a sample rate and a largest block size, process one or more periods, then read the
 * recording; the last one leaves out the prepare to see what happens without it.
 */
#include "framework/standalone/stream_processor.h"

#include <gtest/gtest.h>

#include <numeric>

#include "framework/standalone/tests/recording_plugin.h"

namespace brimholt::standalone {
namespace {

using testing::Recording;
using testing::recording_description;

plugin::AudioLayout stereo_with_aux() {
  plugin::AudioLayout l;
  l.aux_input_channels = {2};
  return l;
}

// A period of `frames` with its own channel storage.
struct Period {
  // Inputs start as silence and outputs at 99, a value no test expects, so a sample the processor
  // fails to write shows up.
  explicit Period(std::uint32_t frames, std::uint32_t ins = 2, std::uint32_t outs = 2, std::uint32_t aux = 0)
      : in(ins, std::vector<float>(frames)),
        out(outs, std::vector<float>(frames, 99.0f)),
        aux_data(aux, std::vector<float>(frames)) {
    // The channel vectors already have their final size here. Resizing one later would leave its
    // pointer dangling.
    for (auto& c : in) in_ptrs.push_back(c.data());
    for (auto& c : out) out_ptrs.push_back(c.data());
    for (auto& c : aux_data) aux_ptrs.push_back(c.data());
    buffers.frames = frames;
    // The buffers refer to the pointer vectors, which is why a test can null an entry after
    // construction and the processor sees it. A copied Period would still refer to the original's
    // storage.
    buffers.main_inputs = in_ptrs;
    buffers.main_outputs = out_ptrs;
    buffers.aux_inputs = aux_ptrs;
  }
  std::vector<std::vector<float>> in, out, aux_data;
  std::vector<const float*> in_ptrs, aux_ptrs;
  std::vector<float*> out_ptrs;
  PeriodBuffers buffers;
};

// Members are initialized in the order they are declared, and each needs the ones before it: the
// description takes the recording, the instance the description, the processor the instance. Keep
// that order.
struct Rig {
  explicit Rig(plugin::AudioLayout layout = {}, TransportSettings t = {})
      : recording(std::make_shared<Recording>()),
        description(recording_description(recording, layout)),
        instance(description),
        processor(instance, description.audio_layouts[0], t, 64) {}
  std::shared_ptr<Recording> recording;
  plugin::PluginDescription description;
  plugin::PluginInstance instance;
  StreamProcessor processor;
};

TEST(StreamProcessor, RunsInputsThroughThePluginIntoTheOutputs) {
  Rig rig(stereo_with_aux());
  ASSERT_TRUE(rig.processor.prepare(48000.0f, 256));
  Period p(256, 2, 2, 2);
  std::iota(p.in[0].begin(), p.in[0].end(), 1.0f);
  // Filled before its pointer is nulled, so a processor that somehow used this data would give
  // -0.5 and not 0.
  std::fill(p.in[1].begin(), p.in[1].end(), -0.25f);
  p.in_ptrs[1] = nullptr;  // an unconnected input reads as silence
  p.aux_ptrs[0] = nullptr;
  rig.processor.process(p.buffers);

  for (std::uint32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(p.out[0][i], 2.0f * static_cast<float>(i + 1)) << i;
    ASSERT_EQ(p.out[1][i], 0.0f) << i;
  }
  ASSERT_EQ(rig.recording->blocks.size(), 1u);
  const auto& b = rig.recording->blocks[0];
  EXPECT_EQ(b.channels, 2u);
  // Both aux channels arrive with the block's length, the missing one as silence.
  EXPECT_EQ(b.aux_lengths, (std::vector<std::size_t>{256, 256}));
  EXPECT_EQ(rig.processor.frames_processed(), 256u);
}

// 200 frames at no more than 64 a block make 64 + 64 + 64 + 8. Note timings count from the start
// of the period and must reach the plug-in counted from the start of their block.
TEST(StreamProcessor, SplitsPeriodsLongerThanTheBlockAndRebasesNotes) {
  Rig rig;
  ASSERT_TRUE(rig.processor.prepare(48000.0f, 64));
  Period p(200);
  std::vector<plugin::NoteEvent> notes(5);
  const std::uint32_t timings[] = {0, 63, 64, 199, 250};  // the last one is past the period
  for (std::size_t i = 0; i < 5; ++i) {
    notes[i].timing = timings[i];
    notes[i].note = static_cast<std::int16_t>(60 + i);
  }
  p.buffers.notes = notes;
  // Each sample holds its own frame number, so a block's first sample tells where it was cut: 0,
  // 64, 128 and 192.
  for (std::uint32_t i = 0; i < 200; ++i) p.in[0][i] = static_cast<float>(i);
  rig.processor.process(p.buffers);

  const auto& blocks = rig.recording->blocks;
  ASSERT_EQ(blocks.size(), 4u);
  const std::uint32_t sizes[] = {64, 64, 64, 8};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(blocks[i].frames, sizes[i]);
    EXPECT_EQ(blocks[i].transport.pos_samples, static_cast<std::int64_t>(64 * i));
    EXPECT_EQ(blocks[i].first_samples[0], static_cast<float>(64 * i));
  }
  auto timings_of = [](const testing::SeenBlock& b) {
    std::vector<std::uint32_t> t;
    for (const auto& n : b.notes) t.push_back(n.timing);
    return t;
  };
  EXPECT_EQ(timings_of(blocks[0]), (std::vector<std::uint32_t>{0, 63}));
  EXPECT_EQ(timings_of(blocks[1]), (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(blocks[2].notes.empty());
  // The last block starts at frame 192, so 199 becomes 7. Timing 250 is held to the period's last
  // frame and also becomes 7, so the late note is not lost.
  EXPECT_EQ(timings_of(blocks[3]), (std::vector<std::uint32_t>{7, 7}));  // 199 and the late one at the end
  for (std::uint32_t i = 0; i < 200; ++i) ASSERT_EQ(p.out[0][i], 2.0f * static_cast<float>(i));
}

TEST(StreamProcessor, TransportPlaysWithTempoMeterAndPositionsFromFrames) {
  Rig rig({}, TransportSettings{120.0, 3, 4});
  ASSERT_TRUE(rig.processor.prepare(48000.0f, 6000));
  Period p(6000);  // an eighth of a second, half a beat at 120 bpm
  for (int i = 0; i < 13; ++i) rig.processor.process(p.buffers);

  const auto& blocks = rig.recording->blocks;
  ASSERT_EQ(blocks.size(), 13u);
  for (std::size_t i = 0; i < 13; ++i) {
    const auto& t = blocks[i].transport;
    EXPECT_TRUE(t.playing);
    EXPECT_EQ(t.sample_rate, 48000.0f);
    EXPECT_EQ(t.tempo, 120.0);
    EXPECT_EQ(t.time_sig_numerator, 3);
    EXPECT_EQ(t.time_sig_denominator, 4);
    EXPECT_EQ(t.pos_samples, static_cast<std::int64_t>(6000 * i));
    EXPECT_DOUBLE_EQ(*t.pos_seconds, 0.125 * static_cast<double>(i));
    // 6000 frames are 0.125 s at 48 kHz, and 120 bpm is two beats a second, so each block advances
    // 0.25 beats.
    EXPECT_DOUBLE_EQ(*t.pos_beats, 0.25 * static_cast<double>(i));
  }
  // 3/4: beat 3 (frame 72000, the 13th block) starts bar 1.
  EXPECT_EQ(blocks[11].transport.bar_number, 0);
  // This block starts at 11 * 0.25 = 2.75 beats, the last one before the bar line.
  EXPECT_DOUBLE_EQ(*blocks[11].transport.bar_start_beats, 0.0);
  EXPECT_EQ(blocks[12].transport.bar_number, 1);
  EXPECT_DOUBLE_EQ(*blocks[12].transport.bar_start_beats, 3.0);
}

// The bar length is 6 * 4 / 8 = 3 quarter notes. The 19th block starts at 18 * 8000 = 144000
// frames, 3 s or exactly beat 3, so it opens bar 1; counting six beats to the bar would leave it
// in bar 0.
TEST(StreamProcessor, CompoundMeterCountsBarsInQuarterNotes) {
  Rig rig({}, TransportSettings{60.0, 6, 8});  // a 6/8 bar holds three quarter notes: 3 s at 60 bpm
  ASSERT_TRUE(rig.processor.prepare(48000.0f, 8192));
  Period p(8000);
  for (int i = 0; i < 19; ++i) rig.processor.process(p.buffers);  // 152000 frames > 3 s
  const auto& last = rig.recording->blocks.back().transport;
  EXPECT_EQ(last.bar_number, 1);
  EXPECT_DOUBLE_EQ(*last.bar_start_beats, 3.0);
}

// Ten periods of 4800 frames reach 48000, or 1 s. At 96 kHz the same moment is frame 96000;
// carrying the frame count over unchanged would jump back to 0.5 s.
TEST(StreamProcessor, ARateChangeKeepsTheTimePosition) {
  Rig rig;
  ASSERT_TRUE(rig.processor.prepare(48000.0f, 4800));
  Period p(4800);
  for (int i = 0; i < 10; ++i) rig.processor.process(p.buffers);  // one second
  ASSERT_TRUE(rig.processor.prepare(96000.0f, 4800));
  rig.processor.process(p.buffers);
  const auto& t = rig.recording->blocks.back().transport;
  EXPECT_EQ(t.sample_rate, 96000.0f);
  EXPECT_EQ(t.pos_samples, 96000);
  EXPECT_DOUBLE_EQ(*t.pos_seconds, 1.0);
  ASSERT_EQ(rig.recording->initializes.size(), 2u);
  EXPECT_EQ(rig.recording->initializes[1].sample_rate, 96000.0f);
  EXPECT_EQ(rig.processor.sample_rate(), 96000.0f);
}

// With no inputs to copy, the plug-in still gets two channels to write into, and they must be
// cleared first.
TEST(StreamProcessor, InstrumentLayoutGetsSilentChannelsForItsOutputs) {
  plugin::AudioLayout instrument;
  instrument.main_input_channels = 0;
  Rig rig(instrument);
  ASSERT_TRUE(rig.processor.prepare(44100.0f, 128));
  Period p(128, 0, 2);
  rig.processor.process(p.buffers);
  ASSERT_EQ(rig.recording->blocks.size(), 1u);
  EXPECT_EQ(rig.recording->blocks[0].channels, 2u);
  EXPECT_EQ(rig.recording->blocks[0].first_samples, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(p.out[0], std::vector<float>(128, 0.0f));  // the 99s were overwritten
}

// The input is 1.0, so the three outcomes differ: 2 if the plug-in ran, 99 if the outputs were
// left alone, 0 if silence was written.
TEST(StreamProcessor, OutputsSilenceUntilPrepared) {
  Rig rig;
  Period p(64);
  std::fill(p.in[0].begin(), p.in[0].end(), 1.0f);
  rig.processor.process(p.buffers);
  EXPECT_EQ(p.out[0], std::vector<float>(64, 0.0f));
  EXPECT_TRUE(rig.recording->blocks.empty());
}

}  // namespace
}  // namespace brimholt::standalone

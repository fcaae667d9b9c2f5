// The host block both wrappers hand their blocks through: the main input routed into the
// output buffers however the host's buffers alias, and long blocks cut into pieces of the
// product's largest block with events, notes, aux views and transport following along.
#include "framework/plugin/host_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/plugin/stereo_aux.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::plugin {
namespace {

// Four 4-frame buffers holding 10+i, 20+i, 30+i and 40+i; a case wires inputs and outputs
// onto them (-1: a null input channel) and says what frame 0 of each output must hold
// afterwards (0: silence).
struct RouteCase {
  const char* name;
  std::vector<int> in;
  std::vector<int> out;
  std::vector<float> expected_first;  // frame 0 of each output afterwards
};

TEST(RouteMainInput, EveryWayTheBuffersMayAlias) {
  const RouteCase cases[] = {
      {"out of place", {0, 1}, {2, 3}, {10, 20}},
      {"separate", {0}, {1}, {10}},
      {"in place", {0, 1}, {0, 1}, {10, 20}},
      {"in place, channels swapped", {0, 1}, {1, 0}, {10, 20}},
      {"output 0 on input 1", {0, 1}, {1, 2}, {10, 20}},
      {"fewer inputs than outputs", {0}, {1, 2}, {10, 0}},
      {"no input", {}, {0, 1}, {0, 0}},
      {"a null input channel", {-1, 1}, {2, 0}, {0, 20}},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<float>> memory(4, std::vector<float>(4));
    for (int b = 0; b < 4; ++b)
      for (int i = 0; i < 4; ++i) memory[b][i] = static_cast<float>(10 * (b + 1) + i);
    std::vector<const float*> in;
    for (int b : c.in) in.push_back(b < 0 ? nullptr : memory[b].data());
    std::vector<float*> out;
    for (int b : c.out) out.push_back(memory[b].data());
    route_main_input(in.data(), static_cast<std::uint32_t>(in.size()), out.data(),
                     static_cast<std::uint32_t>(out.size()), 4);
    for (std::size_t o = 0; o < out.size(); ++o) {
      for (int i = 0; i < 4; ++i) {
        const float want = c.expected_first[o] == 0.0f ? 0.0f : c.expected_first[o] + static_cast<float>(i);
        ASSERT_EQ(out[o][i], want) << "output " << o << " frame " << i;
      }
    }
  }
}

// A 20000-frame host block through a HostBlock with pieces of at most 8192 frames: a gain
// change lands at its frame across a piece boundary, a note and the aux input follow their
// piece, and the product never sees more than the largest block.
TEST(HostBlock, LongBlocksRunInPiecesWithTheirEvents) {
  PluginInstance instance(product_description());
  ASSERT_TRUE(instance.initialize(product_description().audio_layouts.front(), {48000.0f, kMaxBlockFrames}));
  instance.reset();
  const auto& probe = *static_cast<test_product::TestGainPlugin&>(instance.plugin()).probe();
  constexpr std::uint32_t kFrames = 20000;
  testing::Channels audio = testing::noise(2, kFrames, 3);
  const testing::Channels in = audio;
  float* out[2] = {audio[0].data(), audio[1].data()};
  const testing::Channels aux = testing::noise(2, 10000, 4);  // shorter than the block
  const float* aux_ptrs[2] = {aux[0].data(), aux[1].data()};

  HostBlock block(1);
  block.bind_main(out, 2);
  block.bind_aux(0, aux_ptrs, 2, 2, 10000);
  block.set_aux_count(1);
  const auto polarity = static_cast<std::uint32_t>(*instance.params().index_of_id("polarity"));
  std::vector<ParamChange> changes = {{9000, polarity, 1.0f, true}};
  std::vector<NoteEvent> notes = {{NoteEvent::Type::NoteOn, 16500, 0, 60, 1.0f, -1}};
  const ProcessStatus s = block.run(instance, 0, kFrames, kMaxBlockFrames, Transport{}, changes, notes);

  EXPECT_EQ(s.kind, ProcessStatus::Kind::Normal);
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    const float want = i < 9000 ? in[0][i] : -in[0][i];
    ASSERT_EQ(audio[0][i], want) << "frame " << i;
  }
  EXPECT_EQ(probe.frames.load(), kFrames);
  EXPECT_EQ(probe.blocks.load(), 4u);  // [0, 8192), [8192, 9000), [9000, 16384), [16384, 20000)
  EXPECT_EQ(probe.notes_on.load(), 1u);
  EXPECT_EQ(probe.last_note_timing.load(), 16500 - 16384);
  EXPECT_EQ(probe.aux_frames.load(), 10000u);
}

// The first aux input as a stereo pair covers what both of its first two channels reach, and
// nothing where there is no such pair.
TEST(FirstStereoAux, CoversWhatBothChannelsReach) {
  const std::vector<float> a(8, 1.0f), b(5, 2.0f), c(3, 3.0f);
  struct Case {
    const char* what;
    std::vector<std::vector<std::span<const float>>> inputs;
    std::size_t frames;
    bool paired;
  };
  const Case cases[] = {
      {"no aux input", {}, 0, false},
      {"one channel", {{a}}, 0, false},
      {"two channels, the right shorter", {{a, b}}, 5, true},
      {"two channels, the left shorter", {{b, a}}, 5, true},
      {"three channels: the first two count", {{a, b, c}}, 5, true},
      {"the second input is not read", {{a}, {a, b}}, 0, false},
      {"an empty channel", {{a, {}}}, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<AuxInput> inputs;
    for (const auto& channels : k.inputs) inputs.push_back({channels});
    const StereoAux pair = first_stereo_aux(AuxBuffers{inputs});
    EXPECT_EQ(pair.frames, k.frames);
    if (k.paired) {
      EXPECT_EQ(pair.left, k.inputs[0][0].data());
      EXPECT_EQ(pair.right, k.inputs[0][1].data());
    } else {
      EXPECT_EQ(pair.left, nullptr);
      EXPECT_EQ(pair.right, nullptr);
    }
  }
}

}  // namespace
}  // namespace brimholt::plugin

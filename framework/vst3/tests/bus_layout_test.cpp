#include "framework/vst3/bus_layout.h"

#include <gtest/gtest.h>

#include "framework/vst3/text.h"

namespace brimholt::vst3 {
namespace {

plugin::PluginDescription describe(std::vector<plugin::AudioLayout> layouts, bool midi) {
  plugin::PluginDescription d;
  d.audio_layouts = std::move(layouts);
  d.midi_input = midi;
  return d;
}

TEST(BusLayout, AnInstrumentHasNoAudioInputButANoteInput) {
  plugin::AudioLayout kick;
  kick.main_input_channels = 0;
  const BusLayout buses(describe({kick}, true));
  EXPECT_FALSE(buses.has_main_input());
  EXPECT_EQ(buses.bus_count(abi::kAudio, abi::kInput), 0);
  EXPECT_EQ(buses.bus_count(abi::kAudio, abi::kOutput), 1);
  EXPECT_EQ(buses.bus_count(abi::kEvent, abi::kInput), 1);
  abi::BusInfo info{};
  ASSERT_TRUE(buses.bus_info(abi::kEvent, abi::kInput, 0, info));
  EXPECT_EQ(info.channel_count, 16);
  EXPECT_FALSE(buses.bus_info(abi::kAudio, abi::kInput, 0, info));
}

TEST(BusLayout, AuxBusesComeFromTheRichestLayoutAndArrangementsSelectALayout) {
  plugin::AudioLayout plain;
  plugin::AudioLayout two_aux;
  two_aux.aux_input_channels = {2, 1};
  two_aux.aux_input_names = {"Reference", ""};
  BusLayout buses(describe({plain, two_aux}, false));
  ASSERT_EQ(buses.bus_count(abi::kAudio, abi::kInput), 3);
  EXPECT_EQ(buses.bus_count(abi::kEvent, abi::kInput), 0);
  EXPECT_EQ(buses.aux_bus(0), 1);
  EXPECT_EQ(buses.aux_bus(1), 2);

  abi::BusInfo info{};
  ASSERT_TRUE(buses.bus_info(abi::kAudio, abi::kInput, 1, info));
  EXPECT_EQ(to_utf8(info.name, 128), "Reference");
  EXPECT_EQ(info.channel_count, 0) << "the first layout is current and has no aux";
  ASSERT_TRUE(buses.bus_info(abi::kAudio, abi::kInput, 2, info));
  EXPECT_EQ(to_utf8(info.name, 128), "Sidechain 2");

  using namespace abi::speaker;
  struct Case {
    std::vector<abi::SpeakerArrangement> in;
    std::vector<abi::SpeakerArrangement> out;
    bool accepted;
    std::size_t aux_after;  // aux ports of the current layout afterwards
  };
  const Case cases[] = {
      {{kStereo, kStereo, kMono}, {kStereo}, true, 2},
      {{kStereo}, {kStereo}, true, 0},  // missing trailing buses count as empty
      {{kStereo, kStereo, kStereo}, {kStereo}, false, 0},
      {{kStereo, kStereo}, {kStereo}, false, 0},  // half a layout
      {{kMono, kEmpty, kEmpty}, {kMono}, false, 0},
      {{kStereo, kEmpty, kEmpty, kEmpty}, {kStereo}, false, 0},
      {{kStereo, kEmpty, kEmpty}, {kStereo, kStereo}, false, 0},
  };
  for (const Case& c : cases) {
    // Start from the plain layout each time.
    ASSERT_TRUE(buses.set_arrangements(std::vector<abi::SpeakerArrangement>{kStereo},
                                       std::vector<abi::SpeakerArrangement>{kStereo}));
    EXPECT_EQ(buses.set_arrangements(c.in, c.out), c.accepted) << c.in.size();
    EXPECT_EQ(buses.current().aux_input_channels.size(), c.aux_after);
  }
  ASSERT_TRUE(buses.set_arrangements(std::vector<abi::SpeakerArrangement>{kStereo, kStereo, kMono},
                                     std::vector<abi::SpeakerArrangement>{kStereo}));
  abi::SpeakerArrangement arr = 0;
  ASSERT_TRUE(buses.arrangement(abi::kInput, 2, arr));
  EXPECT_EQ(arr, kMono);
  EXPECT_FALSE(buses.arrangement(abi::kInput, 3, arr));
}

}  // namespace
}  // namespace brimholt::vst3

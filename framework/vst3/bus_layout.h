// The buses a product shows a VST3 host, built from the port layouts its description
// declares: an audio input bus when any layout has a main input, then one aux input bus per
// auxiliary port (as many as the richest layout has), one audio output bus, and a note
// input bus when the product takes MIDI. A host's speaker arrangements select one of the
// declared layouts. [main thread, not processing]
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/plugin/plugin.h"
#include "framework/vst3/abi/component.h"
#include "framework/vst3/abi/processor.h"

namespace brimholt::vst3 {

// The arrangement hosts see for a channel count: empty, mono, stereo, else the first n
// speakers.
abi::SpeakerArrangement arrangement_for_channels(std::uint32_t channels);
std::uint32_t channel_count(abi::SpeakerArrangement arrangement);

class BusLayout {
 public:
  explicit BusLayout(const plugin::PluginDescription& description);

  abi::int32 bus_count(abi::MediaType type, abi::BusDirection dir) const;
  // False for a bus that does not exist.
  bool bus_info(abi::MediaType type, abi::BusDirection dir, abi::int32 index, abi::BusInfo& info) const;

  // Selects the first declared layout whose channel counts match the host's request (a
  // missing trailing input bus counts as empty). False, and nothing changes, when none does.
  bool set_arrangements(std::span<const abi::SpeakerArrangement> inputs,
                        std::span<const abi::SpeakerArrangement> outputs);
  bool arrangement(abi::BusDirection dir, abi::int32 index, abi::SpeakerArrangement& out) const;

  // Processing reads whatever buffers the host hands over, active or not (a host that never
  // activates an auxiliary bus still feeds it); activation is only checked for a valid bus.
  bool activate(abi::MediaType type, abi::BusDirection dir, abi::int32 index) const {
    return index >= 0 && index < bus_count(type, dir);
  }

  // The layout selected now (the first declared one until a host asks for another).
  const plugin::AudioLayout& current() const { return layouts_[current_]; }

  bool has_main_input() const { return has_main_input_; }
  bool has_main_output() const { return has_main_output_; }
  // Audio input bus index of auxiliary port i.
  abi::int32 aux_bus(std::size_t i) const { return static_cast<abi::int32>(i) + (has_main_input_ ? 1 : 0); }
  std::size_t aux_bus_count() const { return aux_names_.size(); }
  bool has_event_input() const { return has_event_input_; }

 private:
  std::uint32_t input_channels(std::size_t layout, abi::int32 bus) const;
  std::uint32_t output_channels(std::size_t layout) const;

  std::vector<plugin::AudioLayout> layouts_;
  std::size_t current_ = 0;
  bool has_main_input_ = false;
  bool has_main_output_ = false;
  bool has_event_input_ = false;
  std::string main_input_name_;
  std::string main_output_name_;
  std::vector<std::string> aux_names_;
};

}  // namespace brimholt::vst3

#include "framework/vst3/bus_layout.h"

#include <algorithm>
#include <bit>

#include "framework/vst3/text.h"

namespace brimholt::vst3 {

abi::SpeakerArrangement arrangement_for_channels(std::uint32_t channels) {
  switch (channels) {
    case 0: return abi::speaker::kEmpty;
    case 1: return abi::speaker::kMono;
    case 2: return abi::speaker::kStereo;
    default: return channels >= 64 ? ~abi::SpeakerArrangement{0} : (abi::SpeakerArrangement{1} << channels) - 1;
  }
}

std::uint32_t channel_count(abi::SpeakerArrangement arrangement) {
  return static_cast<std::uint32_t>(std::popcount(arrangement));
}

BusLayout::BusLayout(const plugin::PluginDescription& description) : layouts_(description.audio_layouts) {
  if (layouts_.empty()) layouts_.emplace_back();
  std::size_t aux = 0;
  for (const auto& l : layouts_) {
    has_main_input_ = has_main_input_ || l.main_input_channels > 0;
    has_main_output_ = has_main_output_ || l.main_output_channels > 0;
    aux = std::max(aux, l.aux_input_channels.size());
  }
  // Names come from the first layout that has the bus.
  for (const auto& l : layouts_) {
    if (main_input_name_.empty() && l.main_input_channels > 0) main_input_name_ = l.main_input_name;
    if (main_output_name_.empty() && l.main_output_channels > 0) main_output_name_ = l.main_output_name;
  }
  aux_names_.resize(aux);
  for (std::size_t i = 0; i < aux; ++i) {
    for (const auto& l : layouts_) {
      if (i < l.aux_input_channels.size()) {
        aux_names_[i] = i < l.aux_input_names.size() ? l.aux_input_names[i] : std::string();
        break;
      }
    }
    if (aux_names_[i].empty()) aux_names_[i] = aux == 1 ? "Sidechain" : "Sidechain " + std::to_string(i + 1);
  }
  if (main_input_name_.empty()) main_input_name_ = "Input";
  if (main_output_name_.empty()) main_output_name_ = "Output";
  has_event_input_ = description.midi_input;
}

abi::int32 BusLayout::bus_count(abi::MediaType type, abi::BusDirection dir) const {
  if (type == abi::kAudio) {
    if (dir == abi::kInput) return (has_main_input_ ? 1 : 0) + static_cast<abi::int32>(aux_names_.size());
    if (dir == abi::kOutput) return has_main_output_ ? 1 : 0;
  } else if (type == abi::kEvent) {
    if (dir == abi::kInput) return has_event_input_ ? 1 : 0;
  }
  return 0;
}

std::uint32_t BusLayout::input_channels(std::size_t layout, abi::int32 bus) const {
  const auto& l = layouts_[layout];
  if (has_main_input_ && bus == 0) return l.main_input_channels;
  const auto aux = static_cast<std::size_t>(bus - (has_main_input_ ? 1 : 0));
  return aux < l.aux_input_channels.size() ? l.aux_input_channels[aux] : 0;
}

std::uint32_t BusLayout::output_channels(std::size_t layout) const { return layouts_[layout].main_output_channels; }

bool BusLayout::bus_info(abi::MediaType type, abi::BusDirection dir, abi::int32 index, abi::BusInfo& info) const {
  if (index < 0 || index >= bus_count(type, dir)) return false;
  info = {};
  info.media_type = type;
  info.direction = dir;
  if (type == abi::kEvent) {
    info.channel_count = 16;
    info.bus_type = abi::kMain;
    info.flags = abi::BusInfo::kDefaultActive;
    copy_text("MIDI Input", info.name);
    return true;
  }
  if (dir == abi::kOutput) {
    info.channel_count = static_cast<abi::int32>(output_channels(current_));
    info.bus_type = abi::kMain;
    info.flags = abi::BusInfo::kDefaultActive;
    copy_text(main_output_name_, info.name);
    return true;
  }
  info.channel_count = static_cast<abi::int32>(input_channels(current_, index));
  const bool main = has_main_input_ && index == 0;
  info.bus_type = main ? abi::kMain : abi::kAux;
  info.flags = main ? abi::BusInfo::kDefaultActive : 0u;
  const std::string& name =
      main ? main_input_name_ : aux_names_[static_cast<std::size_t>(index - (has_main_input_ ? 1 : 0))];
  copy_text(name, info.name);
  return true;
}

bool BusLayout::set_arrangements(std::span<const abi::SpeakerArrangement> inputs,
                                 std::span<const abi::SpeakerArrangement> outputs) {
  const auto in_buses = static_cast<std::size_t>(bus_count(abi::kAudio, abi::kInput));
  const auto out_buses = static_cast<std::size_t>(bus_count(abi::kAudio, abi::kOutput));
  if (inputs.size() > in_buses || outputs.size() > out_buses) return false;
  for (std::size_t l = 0; l < layouts_.size(); ++l) {
    bool match = true;
    for (std::size_t b = 0; b < in_buses && match; ++b) {
      const std::uint32_t want = b < inputs.size() ? channel_count(inputs[b]) : 0;
      match = want == input_channels(l, static_cast<abi::int32>(b));
    }
    for (std::size_t b = 0; b < out_buses && match; ++b) {
      const std::uint32_t want = b < outputs.size() ? channel_count(outputs[b]) : 0;
      match = want == output_channels(l);
    }
    if (match) {
      current_ = l;
      return true;
    }
  }
  return false;
}

bool BusLayout::arrangement(abi::BusDirection dir, abi::int32 index, abi::SpeakerArrangement& out) const {
  if (index < 0 || index >= bus_count(abi::kAudio, dir)) return false;
  out = arrangement_for_channels(dir == abi::kInput ? input_channels(current_, index) : output_channels(current_));
  return true;
}

}  // namespace brimholt::vst3

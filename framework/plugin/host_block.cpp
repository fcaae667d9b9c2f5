#include "framework/plugin/host_block.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brimholt::plugin {

namespace {

constexpr std::uint32_t kMaxChannels = PluginInstance::kMaxChannels;

}  // namespace

void route_main_input(const float* const* in, std::uint32_t in_channels, float* const* out, std::uint32_t out_channels,
                      std::uint32_t frames) noexcept {
  if (frames == 0) return;  // hosts may hand null channels with empty blocks
  in_channels = std::min(in_channels, kMaxChannels);
  out_channels = std::min(out_channels, kMaxChannels);
  auto source = [&](std::uint32_t c) -> const float* { return in && c < in_channels ? in[c] : nullptr; };
  bool cross_aliased = false;
  for (std::uint32_t c = 0; c < out_channels; ++c)
    for (std::uint32_t d = 0; d < in_channels; ++d)
      if (d != c && source(d) != nullptr && source(d) == out[c]) cross_aliased = true;
  if (!cross_aliased) {
    for (std::uint32_t c = 0; c < out_channels; ++c) {
      const float* src = source(c);
      if (src == nullptr) {
        std::fill_n(out[c], frames, 0.0f);
      } else if (src != out[c]) {
        std::memmove(out[c], src, static_cast<std::size_t>(frames) * sizeof(float));
      }
    }
    return;
  }
  std::array<float, kMaxChannels> frame{};
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (std::uint32_t c = 0; c < out_channels; ++c) frame[c] = source(c) ? source(c)[i] : 0.0f;
    for (std::uint32_t c = 0; c < out_channels; ++c) out[c][i] = frame[c];
  }
}

HostBlock::HostBlock(std::size_t aux_inputs)
    : aux_block_(std::min<std::size_t>(aux_inputs, PluginInstance::kMaxAuxInputs) * kMaxChannels),
      aux_piece_(aux_block_.size()),
      aux_channels_(std::min<std::size_t>(aux_inputs, PluginInstance::kMaxAuxInputs), 0),
      aux_inputs_(aux_channels_.size()) {}

void HostBlock::bind_main(float* const* out, std::uint32_t channels) noexcept {
  main_channels_ = std::min(channels, kMaxChannels);
  for (std::uint32_t c = 0; c < main_channels_; ++c) main_[c] = out[c];
}

void HostBlock::bind_aux(std::size_t i, const float* const* data, std::uint32_t present, std::uint32_t views,
                         std::uint32_t frames) noexcept {
  if (i >= aux_channels_.size()) return;
  views = std::min(views, kMaxChannels);
  std::span<const float>* spans = aux_block_.data() + i * kMaxChannels;
  for (std::uint32_t c = 0; c < views; ++c) {
    const bool given = data != nullptr && c < present && data[c] != nullptr;
    spans[c] = given ? std::span<const float>(data[c], frames) : std::span<const float>();
  }
  aux_channels_[i] = views;
}

ProcessStatus HostBlock::run(PluginInstance& instance, std::uint32_t start, std::uint32_t length,
                             std::uint32_t max_block, const Transport& transport, std::span<ParamChange> changes,
                             std::span<NoteEvent> notes) noexcept {
  if (max_block == 0 || length <= max_block) return run_piece(instance, start, length, transport, changes, notes);
  ProcessStatus status = ProcessStatus::normal();
  std::size_t next_change = 0;
  std::size_t next_note = 0;
  for (std::uint32_t offset = 0; offset < length; offset += max_block) {
    const std::uint32_t n = std::min(max_block, length - offset);
    const bool last = offset + n >= length;
    std::size_t end_change = next_change;
    for (; end_change < changes.size() && (last || changes[end_change].offset < offset + n); ++end_change)
      changes[end_change].offset = changes[end_change].offset > offset ? changes[end_change].offset - offset : 0;
    std::size_t end_note = next_note;
    for (; end_note < notes.size() && (last || notes[end_note].timing < offset + n); ++end_note)
      notes[end_note].timing = notes[end_note].timing > offset ? notes[end_note].timing - offset : 0;
    const ProcessStatus s = run_piece(instance, start + offset, n, transport.advanced(offset),
                                      changes.subspan(next_change, end_change - next_change),
                                      notes.subspan(next_note, end_note - next_note));
    if (s.kind > status.kind) status.kind = s.kind;
    status.tail_samples = std::max(status.tail_samples, s.tail_samples);
    next_change = end_change;
    next_note = end_note;
  }
  return status;
}

ProcessStatus HostBlock::run_piece(PluginInstance& instance, std::uint32_t start, std::uint32_t length,
                                   const Transport& transport, std::span<const ParamChange> changes,
                                   std::span<const NoteEvent> notes) noexcept {
  for (std::uint32_t c = 0; c < main_channels_; ++c) piece_[c] = main_[c] + start;
  AudioBuffer buffer(piece_, main_channels_, length);
  for (std::size_t i = 0; i < aux_count_; ++i) {
    const std::span<const float>* block = aux_block_.data() + i * kMaxChannels;
    std::span<const float>* piece = aux_piece_.data() + i * kMaxChannels;
    for (std::uint32_t c = 0; c < aux_channels_[i]; ++c) {
      const std::size_t size = block[c].size();
      piece[c] = start >= size ? std::span<const float>()
                               : block[c].subspan(start, std::min<std::size_t>(length, size - start));
    }
    aux_inputs_[i].channels = std::span<const std::span<const float>>(piece, aux_channels_[i]);
  }
  const AuxBuffers aux{std::span<const AuxInput>(aux_inputs_.data(), aux_count_)};
  return instance.process(buffer, aux, transport, changes, notes);
}

}  // namespace brimholt::plugin

/*
 * Runs a product instance inside the test process and makes the signals to feed it. activate()
 * prepares the instance, process() hands it one block in place, and render() cuts a whole signal
 * into such blocks. Automation and notes given to render() count samples from the start of the
 * signal, while process() takes offsets within the block, so render() converts them. render()
 * neither activates nor resets, so processing state carries over from one call to the next.
 */
#include "framework/testing/offline_host.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "framework/plugin/log.h"

namespace brimholt::testing {

OfflineHost::OfflineHost(const plugin::PluginDescription& description) : instance_(description) {}

// An unknown id is fatal rather than an error result, so a misspelled id in a test cannot pass
// unnoticed.
plugin::Param& OfflineHost::param(std::string_view id) {
  const auto index = instance_.params().index_of_id(id);
  if (!index) plugin::fatal("no parameter '" + std::string(id) + "'");
  return *instance_.params().entry(*index).param;
}

// Writes to the parameter directly, without a change event, so the change has no frame position;
// automation in render() gives it one.
void OfflineHost::set_param(std::string_view id, float plain) { param(id).set_plain_value(plain); }

bool OfflineHost::activate(float sample_rate, std::uint32_t max_block_size, std::optional<plugin::AudioLayout> layout) {
  // Without a layout the first one in the description is used, so the description must list at
  // least one.
  const plugin::AudioLayout l = layout ? *layout : instance_.description().audio_layouts.front();
  if (!instance_.initialize(l, {sample_rate, max_block_size})) return false;
  instance_.reset();
  return true;
}

plugin::ProcessStatus OfflineHost::process(Channels& channels, std::uint32_t samples,
                                           std::span<const plugin::ParamChange> changes,
                                           std::span<const plugin::NoteEvent> notes, const std::vector<Channels>& aux,
                                           const plugin::Transport& transport) {
  pointers_.resize(channels.size());
  for (std::size_t c = 0; c < channels.size(); ++c) {
    // A short channel is filled up with zeros, and the caller sees the new length. A longer one
    // keeps its size and only its first samples are processed. The pointer is taken afterwards
    // because resizing can move the data.
    if (channels[c].size() < samples) channels[c].resize(samples);
    pointers_[c] = channels[c].data();
  }
  plugin::AudioBuffer buffer(pointers_.data(), static_cast<std::uint32_t>(channels.size()), samples);

  std::vector<std::vector<std::span<const float>>> aux_spans(aux.size());
  std::vector<plugin::AuxInput> aux_inputs(aux.size());
  for (std::size_t i = 0; i < aux.size(); ++i) {
    // The spans view the caller's data at its own length, so an aux channel shorter than the block
    // is passed on short.
    for (const auto& ch : aux[i]) aux_spans[i].emplace_back(ch.data(), ch.size());
    aux_inputs[i].channels = aux_spans[i];
  }
  plugin::Transport t = transport;
  // A transport without a positive rate takes the configured one. Before initialization the
  // configured rate replaces even a positive one.
  if (t.sample_rate <= 0.0f || !instance_.initialized()) t.sample_rate = instance_.buffer_config().sample_rate;
  return instance_.process(buffer, plugin::AuxBuffers{aux_inputs}, t, changes, notes);
}

RenderResult OfflineHost::render(const Channels& input, std::uint32_t block_size,
                                 const std::vector<Automation>& automation, const std::vector<plugin::NoteEvent>& notes,
                                 const std::vector<Channels>& aux, std::optional<plugin::Transport> transport) {
  RenderResult result;
  result.output = input;
  const std::size_t frames = input.empty() ? 0 : input.front().size();
  std::vector<Automation> sorted = automation;
  // Stable, so changes at the same sample stay in the order given. Notes are not sorted and must
  // arrive in timing order: with blocks of 256, a note at 10 listed after one at 600 waits for the
  // third block.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Automation& a, const Automation& b) { return a.sample < b.sample; });
  std::size_t next_auto = 0;
  std::size_t next_note = 0;
  // A block size of 0 would never advance start.
  block_size = std::max<std::uint32_t>(block_size, 1);

  // An empty input still gets one pass, with n at 0, so the instance sees a zero-length block and
  // statuses has one entry.
  for (std::size_t start = 0; start < frames || (frames == 0 && start == 0); start += block_size) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block_size, frames - start));
    Channels block(input.size());
    for (std::size_t c = 0; c < input.size(); ++c)
      block[c].assign(input[c].begin() + static_cast<std::ptrdiff_t>(start),
                      input[c].begin() + static_cast<std::ptrdiff_t>(start + n));

    std::vector<plugin::ParamChange> changes;
    // With blocks of 256, a change at sample 600 falls in the block starting at 512 and gets
    // offset 88. Changes at or after the end of the input are not delivered.
    while (next_auto < sorted.size() && sorted[next_auto].sample < start + n) {
      const Automation& a = sorted[next_auto++];
      const auto index = instance_.params().index_of_id(a.id);
      if (!index) plugin::fatal("automation of unknown parameter '" + a.id + "'");
      const auto offset = a.sample > start ? static_cast<std::uint32_t>(a.sample - start) : 0u;
      changes.push_back({offset, static_cast<std::uint32_t>(*index), a.value, !a.normalized});
    }
    std::vector<plugin::NoteEvent> block_notes;
    while (next_note < notes.size() && notes[next_note].timing < start + n) {
      plugin::NoteEvent e = notes[next_note++];
      // A note listed too late for its own block is moved to frame 0 instead of letting the
      // unsigned subtraction wrap.
      e.timing = e.timing > start ? static_cast<std::uint32_t>(e.timing - start) : 0u;
      block_notes.push_back(e);
    }
    std::vector<Channels> block_aux(aux.size());
    for (std::size_t i = 0; i < aux.size(); ++i) {
      for (const auto& ch : aux[i]) {
        std::vector<float> slice;
        // Aux input may end before the main input. With 300 aux frames and full blocks of 256, the
        // slices hold 256, 44 and then 0 frames, without padding.
        if (start < ch.size()) {
          const std::size_t len = std::min<std::size_t>(n, ch.size() - start);
          slice.assign(ch.begin() + static_cast<std::ptrdiff_t>(start),
                       ch.begin() + static_cast<std::ptrdiff_t>(start + len));
        }
        block_aux[i].push_back(std::move(slice));
      }
    }
    plugin::Transport t;
    // Advanced from the original transport by the full distance each time, so nothing accumulates
    // over blocks. The rate set next replaces the caller's.
    if (transport) t = transport->advanced(static_cast<std::uint32_t>(start));
    t.sample_rate = instance_.buffer_config().sample_rate;
    // A failing status does not stop the rendering; callers find it at the block's index in
    // statuses.
    result.statuses.push_back(process(block, n, changes, block_notes, block_aux, t));
    for (std::size_t c = 0; c < input.size(); ++c)
      std::copy_n(block[c].begin(), n, result.output[c].begin() + static_cast<std::ptrdiff_t>(start));
    if (frames == 0) break;
  }
  return result;
}

Channels silence(std::uint32_t channels, std::size_t frames) {
  return Channels(channels, std::vector<float>(frames, 0.0f));
}

Channels sine(std::uint32_t channels, std::size_t frames, double frequency, double sample_rate, double amplitude) {
  Channels out(channels, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    // The phase comes from the frame index in double precision, so rounding does not build up. At
    // 12000 Hz and a rate of 48000, the frames run through about 0, amplitude, 0 and -amplitude.
    const auto v = static_cast<float>(
        amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sample_rate));
    for (auto& ch : out) ch[i] = v;
  }
  return out;
}

Channels noise(std::uint32_t channels, std::size_t frames, std::uint32_t seed, double amplitude) {
  // The fixed seed repeats the same signal within one standard library. Samples are drawn frame by
  // frame across the channels, so channels differ and a longer signal begins with the shorter one;
  // swapping the loops would change both signals.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(static_cast<float>(-amplitude), static_cast<float>(amplitude));
  Channels out(channels, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i)
    for (auto& ch : out) ch[i] = dist(rng);
  return out;
}

}  // namespace brimholt::testing

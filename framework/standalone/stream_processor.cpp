#include "framework/standalone/stream_processor.h"

#include <algorithm>
#include <cmath>

namespace brimholt::standalone {

namespace {

std::uint32_t total_aux_channels(const plugin::AudioLayout& layout) {
  std::uint32_t n = 0;
  for (const auto c : layout.aux_input_channels) n += c;
  return n;
}

}  // namespace

StreamProcessor::StreamProcessor(plugin::PluginInstance& instance, const plugin::AudioLayout& layout,
                                 TransportSettings transport, std::uint32_t note_capacity)
    : instance_(instance),
      layout_(layout),
      settings_(transport),
      channels_(std::max(layout.main_input_channels, layout.main_output_channels)),
      scratch_(static_cast<std::size_t>(channels_) * kMaxBlockFrames, 0.0f),
      channel_ptrs_(channels_, nullptr),
      zeros_(kMaxBlockFrames, 0.0f),
      aux_spans_(total_aux_channels(layout)),
      aux_inputs_(layout.aux_input_channels.size()),
      block_notes_(note_capacity) {
  for (std::uint32_t c = 0; c < channels_; ++c) channel_ptrs_[c] = scratch_.data() + c * kMaxBlockFrames;
  std::size_t first = 0;
  for (std::size_t p = 0; p < aux_inputs_.size(); ++p) {
    const std::size_t count = layout.aux_input_channels[p];
    aux_inputs_[p].channels = std::span<const std::span<const float>>(aux_spans_.data() + first, count);
    first += count;
  }
}

bool StreamProcessor::prepare(float sample_rate, std::uint32_t max_period_frames) {
  const std::uint32_t block = std::clamp<std::uint32_t>(max_period_frames, 1, kMaxBlockFrames);
  // While the plug-in is re-initialized the callback keeps to the smaller of the old and
  // the new block size, so it never hands over more than the plug-in was prepared for.
  block_frames_.store(std::min(block, std::max<std::uint32_t>(block_frames_.load(), 1)), std::memory_order_release);
  if (!instance_.initialize(layout_, plugin::BufferConfig{sample_rate, block})) return false;
  instance_.reset();
  sample_rate_.store(sample_rate, std::memory_order_release);
  block_frames_.store(block, std::memory_order_release);
  return true;
}

plugin::Transport StreamProcessor::transport_at(std::uint64_t frame, float rate) const noexcept {
  plugin::Transport t;
  t.sample_rate = rate;
  t.playing = true;
  t.tempo = settings_.tempo_bpm;
  t.time_sig_numerator = settings_.timesig_num;
  t.time_sig_denominator = settings_.timesig_denom;
  t.pos_samples = static_cast<std::int64_t>(frame);
  const double seconds = static_cast<double>(frame) / static_cast<double>(rate);
  t.pos_seconds = seconds;
  const double beats = static_cast<double>(frame) * settings_.tempo_bpm / (60.0 * static_cast<double>(rate));
  t.pos_beats = beats;
  // Quarter notes per bar; a tiny bias keeps a bar line that rounding put just below an
  // integer in the bar it starts.
  const double bar_beats = settings_.timesig_num * 4.0 / settings_.timesig_denom;
  const double bar = std::floor(beats / bar_beats + 1e-9);
  t.bar_number = static_cast<std::int32_t>(std::min(bar, 2.0e9));
  t.bar_start_beats = bar * bar_beats;
  return t;
}

void StreamProcessor::process(const PeriodBuffers& period) noexcept {
  const float rate = sample_rate_.load(std::memory_order_acquire);
  const std::uint32_t max_block = block_frames_.load(std::memory_order_acquire);
  const std::uint32_t n = period.frames;
  if (rate <= 0.0f || max_block == 0) {
    for (float* out : period.main_outputs)
      if (out) std::fill_n(out, n, 0.0f);
    return;
  }
  if (frames_rate_ != rate) {
    // The stream changed rate: keep the transport at the same time position.
    if (frames_rate_ > 0.0f) {
      frames_ = static_cast<std::uint64_t>(
          std::llround(static_cast<double>(frames_) * static_cast<double>(rate) / static_cast<double>(frames_rate_)));
    }
    frames_rate_ = rate;
  }

  const std::uint32_t inputs =
      std::min<std::uint32_t>(layout_.main_input_channels, static_cast<std::uint32_t>(period.main_inputs.size()));
  const std::uint32_t outputs =
      std::min<std::uint32_t>(layout_.main_output_channels, static_cast<std::uint32_t>(period.main_outputs.size()));
  std::size_t next_note = 0;
  for (std::uint32_t done = 0; done < n;) {
    const std::uint32_t len = std::min(n - done, max_block);
    const bool last = done + len >= n;

    for (std::uint32_t c = 0; c < channels_; ++c) {
      const float* src = c < inputs ? period.main_inputs[c] : nullptr;
      if (src) {
        std::copy_n(src + done, len, channel_ptrs_[c]);
      } else {
        std::fill_n(channel_ptrs_[c], len, 0.0f);
      }
    }
    for (std::size_t a = 0; a < aux_spans_.size(); ++a) {
      const float* src = a < period.aux_inputs.size() ? period.aux_inputs[a] : nullptr;
      aux_spans_[a] = src ? std::span<const float>(src + done, len) : std::span<const float>(zeros_.data(), len);
    }

    // Notes of this block, their offsets rebased to it; the last block also takes any note
    // at or past the period end.
    std::size_t count = 0;
    while (next_note < period.notes.size() && count < block_notes_.size() &&
           (last || period.notes[next_note].timing < done + len)) {
      plugin::NoteEvent e = period.notes[next_note++];
      e.timing = e.timing >= done ? e.timing - done : 0;
      block_notes_[count++] = e;
    }

    plugin::AudioBuffer buffer(channel_ptrs_.data(), channels_, len);
    const plugin::AuxBuffers aux{std::span<const plugin::AuxInput>(aux_inputs_.data(), aux_inputs_.size())};
    instance_.process(buffer, aux, transport_at(frames_, rate), {},
                      std::span<const plugin::NoteEvent>(block_notes_.data(), count));

    for (std::uint32_t c = 0; c < outputs; ++c) {
      if (float* out = period.main_outputs[c]) std::copy_n(channel_ptrs_[c], len, out + done);
    }
    frames_ += len;
    done += len;
  }
  published_frames_.store(frames_, std::memory_order_relaxed);
}

}  // namespace brimholt::standalone

#include "framework/vst3/block_input.h"

#include <algorithm>
#include <cmath>

namespace brimholt::vst3 {

namespace {

std::uint64_t order_key(abi::int32 offset, std::size_t arrival) {
  return (static_cast<std::uint64_t>(std::max<abi::int32>(offset, 0)) << 32) | static_cast<std::uint32_t>(arrival);
}

}  // namespace

BlockInput::BlockInput(const plugin::ParamMap& params)
    : params_(params),
      keyed_changes_(std::max<std::size_t>(4096, params.size() * 64)),
      changes_(keyed_changes_.size()),
      keyed_notes_(kMaxNotes),
      notes_(kMaxNotes) {}

std::span<plugin::ParamChange> BlockInput::read_changes(abi::IParameterChanges* changes) noexcept {
  if (changes == nullptr) return {};
  const abi::int32 queues = std::max<abi::int32>(changes->getParameterCount(), 0);
  const std::size_t capacity = keyed_changes_.size();
  std::size_t count = 0;
  for (abi::int32 q = 0; q < queues && count < capacity; ++q) {
    abi::IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const auto index = params_.index_of_host_id(queue->getParameterId());
    if (!index) continue;
    const abi::int32 points = std::max<abi::int32>(queue->getPointCount(), 0);
    // Leave room for the last point of every queue still to come.
    const auto later_queues = static_cast<std::size_t>(queues - q - 1);
    const std::size_t room = capacity - count > later_queues ? capacity - count - later_queues : 1;
    const abi::int32 first = points > static_cast<abi::int32>(room) ? points - static_cast<abi::int32>(room) : 0;
    for (abi::int32 p = first; p < points && count < capacity; ++p) {
      abi::int32 offset = 0;
      abi::ParamValue value = 0.0;
      if (queue->getPoint(p, offset, value) != abi::kResultOk || !std::isfinite(value)) continue;
      plugin::ParamChange c;
      c.offset = static_cast<std::uint32_t>(std::max<abi::int32>(offset, 0));
      c.index = static_cast<std::uint32_t>(*index);
      c.value = static_cast<float>(std::clamp(value, 0.0, 1.0));
      keyed_changes_[count] = {order_key(offset, count), c};
      ++count;
    }
  }
  std::sort(keyed_changes_.begin(), keyed_changes_.begin() + static_cast<std::ptrdiff_t>(count),
            [](const KeyedChange& a, const KeyedChange& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < count; ++i) changes_[i] = keyed_changes_[i].change;
  return {changes_.data(), count};
}

std::span<plugin::NoteEvent> BlockInput::read_notes(abi::IEventList* events) noexcept {
  if (events == nullptr) return {};
  const abi::int32 total = std::max<abi::int32>(events->getEventCount(), 0);
  std::size_t count = 0;
  for (abi::int32 i = 0; i < total && count < kMaxNotes; ++i) {
    abi::Event e{};
    if (events->getEvent(i, e) != abi::kResultOk || e.bus_index != 0) continue;
    plugin::NoteEvent n;
    abi::int16 channel = 0;
    abi::int16 pitch = 0;
    float velocity = 0.0f;
    if (e.type == abi::Event::kNoteOnEvent) {
      n.type = plugin::NoteEvent::Type::NoteOn;
      channel = e.note_on.channel;
      pitch = e.note_on.pitch;
      velocity = e.note_on.velocity;
      n.voice_id = e.note_on.note_id;
    } else if (e.type == abi::Event::kNoteOffEvent) {
      n.type = plugin::NoteEvent::Type::NoteOff;
      channel = e.note_off.channel;
      pitch = e.note_off.pitch;
      velocity = e.note_off.velocity;
      n.voice_id = e.note_off.note_id;
    } else {
      continue;
    }
    if (channel < 0 || channel > 15 || pitch < 0 || pitch > 127) continue;
    n.channel = channel;
    n.note = pitch;
    n.velocity = std::isfinite(velocity) ? std::clamp(velocity, 0.0f, 1.0f) : 0.0f;
    n.timing = static_cast<std::uint32_t>(std::max<abi::int32>(e.sample_offset, 0));
    keyed_notes_[count] = {order_key(e.sample_offset, count), n};
    ++count;
  }
  std::sort(keyed_notes_.begin(), keyed_notes_.begin() + static_cast<std::ptrdiff_t>(count),
            [](const KeyedNote& a, const KeyedNote& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < count; ++i) notes_[i] = keyed_notes_[i].note;
  return {notes_.data(), count};
}

plugin::Transport read_transport(const abi::ProcessContext* context, float sample_rate) noexcept {
  plugin::Transport t;
  t.sample_rate = sample_rate;
  if (context == nullptr) return t;
  using C = abi::ProcessContext;
  const abi::uint32 state = context->state;
  const auto finite = [](double v) { return std::isfinite(v); };
  t.playing = (state & C::kPlaying) != 0;
  t.recording = (state & C::kRecording) != 0;
  t.pos_samples = context->project_time_samples;
  if ((state & C::kTempoValid) && finite(context->tempo) && context->tempo > 0.0) t.tempo = context->tempo;
  if ((state & C::kTimeSigValid) && context->time_sig_numerator > 0 && context->time_sig_denominator > 0) {
    t.time_sig_numerator = context->time_sig_numerator;
    t.time_sig_denominator = context->time_sig_denominator;
  }
  if ((state & C::kProjectTimeMusicValid) && finite(context->project_time_music)) {
    t.pos_beats = context->project_time_music;
  }
  if ((state & C::kBarPositionValid) && finite(context->bar_position_music)) {
    t.bar_start_beats = context->bar_position_music;
  }
  if ((state & C::kCycleValid) && (state & C::kCycleActive) && finite(context->cycle_start_music) &&
      finite(context->cycle_end_music)) {
    t.loop_start_beats = context->cycle_start_music;
    t.loop_end_beats = context->cycle_end_music;
  }
  return t;
}

}  // namespace brimholt::vst3

#include "framework/testing/torture/vst3_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>

#include "framework/testing/torture/clap_driver.h"
#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::testing::torture {

Vst3Driver::Vst3Driver(const vst3_host::Module& module, const std::optional<std::string>& start_state) {
  instance_ = vst3_host::Instance::create(module, &error_);
  if (!instance_) {
    if (error_.empty()) error_ = "the factory made no instance";
    return;
  }
  params_ = instance_->parameters();
  notes_ = instance_->component()->getBusCount(vst3_abi::kEvent, vst3_abi::kInput) > 0;
  if (start_state && !load(*start_state)) error_ = "the start state was refused";
}

Vst3Driver::~Vst3Driver() { instance_.reset(); }

bool Vst3Driver::activate(double sample_rate, std::uint32_t max_frames) {
  if (active()) deactivate();
  if (!instance_->activate(sample_rate, static_cast<vst3_abi::int32>(max_frames))) return false;
  activated(sample_rate, max_frames);
  const vst3_host::BusBuffers shapes = instance_->make_buffers(std::max<std::uint32_t>(max_frames, 1));
  in_ = shapes.inputs;
  out_ = shapes.outputs;
  auto point = [](auto& storage, auto& ptrs, auto& bufs) {
    ptrs.assign(storage.size(), {});
    bufs.assign(storage.size(), vst3_abi::AudioBusBuffers{});
    for (std::size_t b = 0; b < storage.size(); ++b) {
      for (auto& ch : storage[b]) ptrs[b].push_back(ch.data());
      bufs[b].num_channels = static_cast<vst3_abi::int32>(ptrs[b].size());
      bufs[b].channel_buffers32 = ptrs[b].data();
    }
  };
  point(in_, in_ptrs_, in_bufs_);
  point(out_, out_ptrs_, out_bufs_);
  if (!out_.empty()) record_channels(out_[0].size());
  return true;
}

void Vst3Driver::deactivate() {
  instance_->deactivate();
  deactivated();
}

vst3_abi::tresult Vst3Driver::process(std::uint32_t frames, vst3_abi::IParameterChanges* changes,
                                      vst3_abi::IEventList* events, vst3_abi::ProcessContext* context) {
  if (!active() || frames > max_frames()) return vst3_abi::kResultFalse;
  for (std::size_t b = 0; b < in_.size(); ++b) {
    for (std::size_t c = 0; c < in_[b].size(); ++c)
      fill_input(in_[b][c].data(), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c), frames);
    in_bufs_[b].silence_flags = 0;
  }
  for (std::size_t b = 0; b < out_.size(); ++b) {
    for (auto& ch : out_[b]) std::fill_n(ch.data(), frames, std::numeric_limits<float>::quiet_NaN());
    out_bufs_[b].silence_flags = 0;
  }
  vst3_abi::ProcessData data = vst3_host::process_data(frames, in_bufs_, out_bufs_, changes, events, context);
  const vst3_abi::tresult r = process_call([&] { return instance_->processor()->process(data); });
  finish_block(out_ptrs_.empty() ? nullptr : out_ptrs_[0].data(), output_channels(), frames);
  return r;
}

bool run_vst3_stream(Vst3Driver& d, std::mt19937& rng, const Vst3StreamOptions& o, std::string_view what) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto pick_rate = [&] { return o.rates[rng() % o.rates.size()]; };
  auto pick_max = [&] { return o.max_frames[rng() % o.max_frames.size()]; };
  auto activate = [&] {
    const double rate = pick_rate();
    const std::uint32_t max = pick_max();
    if (d.activate(rate, max)) return true;
    ADD_FAILURE() << what << ": activation at " << rate << " Hz with blocks up to " << max << " frames refused";
    return false;
  };
  if (!d.active() && !activate()) return false;
  for (int b = 0; b < o.blocks; ++b) {
    if (unit(rng) < o.reactivate_chance && !activate()) return false;
    const double r = unit(rng);
    const std::uint32_t frames = r < 0.05  ? 0u
                                 : r < 0.2 ? d.max_frames()
                                           : 1u + static_cast<std::uint32_t>(rng() % d.max_frames());
    vst3_host::ParameterChanges changes;
    for (const auto& p : d.params()) {
      if (unit(rng) >= 0.15) continue;
      vst3_abi::int32 offset = 0;
      for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
        offset = std::min<vst3_abi::int32>(offset + static_cast<vst3_abi::int32>(rng() % (frames + 1)),
                                           std::max<vst3_abi::int32>(static_cast<vst3_abi::int32>(frames) - 1, 0));
        double v = unit(rng);
        if (unit(rng) < 0.1) v = unit(rng) < 0.5 ? 0.0 : 1.0;
        if (p.step_count > 0) v = std::round(v * p.step_count) / p.step_count;
        changes.add(p.id, offset, v);
      }
    }
    vst3_host::EventList events;
    if (d.takes_notes() && frames > 0) {
      for (int k = 0, n = static_cast<int>(rng() % 4); k < n; ++k) {
        const auto offset = static_cast<vst3_abi::int32>(rng() % frames);
        const auto pitch = static_cast<vst3_abi::int16>(static_cast<int>(rng() % 130) - 1);
        if (rng() % 2) {
          events.note_on(offset, pitch, static_cast<float>(unit(rng)));
        } else {
          events.note_off(offset, pitch);
        }
      }
    }
    vst3_abi::ProcessContext context{};
    context.sample_rate = d.sample_rate();
    context.project_time_samples = static_cast<vst3_abi::TSamples>(d.position());
    context.state = static_cast<vst3_abi::uint32>(rng());
    context.tempo = unit(rng) < 0.05 ? 0.0 : 20.0 + 280.0 * unit(rng);
    context.time_sig_numerator = 1 + static_cast<vst3_abi::int32>(rng() % 16);
    context.time_sig_denominator = 1 << (rng() % 5);
    context.project_time_music = unit(rng) * 10000.0;
    context.bar_position_music = std::floor(context.project_time_music / 4.0) * 4.0;
    context.cycle_start_music = unit(rng) * 64.0;
    context.cycle_end_music = context.cycle_start_music + unit(rng) * 64.0 - 4.0;
    const bool with_context = unit(rng) < 0.7;

    const std::uint64_t start = d.position();
    const vst3_abi::tresult result =
        d.process(frames, &changes, d.takes_notes() ? &events : nullptr, with_context ? &context : nullptr);
    auto where = [&] {
      std::ostringstream out;
      out << what << ": block " << b << " (" << frames << " frames at frame " << start << ", " << d.sample_rate()
          << " Hz, blocks up to " << d.max_frames() << (with_context ? ", a process context" : ", no context") << ")";
      return out.str();
    };
    if (result != vst3_abi::kResultOk) {
      ADD_FAILURE() << where() << " returned " << result;
      return false;
    }
    if (o.check_output && d.output_channels() > 0) {
      if (const auto bad = invalid_sample(d.outputs(), d.output_channels(), frames)) {
        ADD_FAILURE() << where() << " gave invalid output: " << *bad;
        return false;
      }
    }
    if (o.after_block) o.after_block();
  }
  return true;
}

}  // namespace brimholt::testing::torture

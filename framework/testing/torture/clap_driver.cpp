#include "framework/testing/torture/clap_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::testing::torture {

namespace {

// Storage per port: at least stereo, so a call may hand a mono port two channels.
std::uint32_t storage_channels(const clap_audio_port_info_t& info) {
  return std::max<std::uint32_t>(info.channel_count, 2);
}

std::uint32_t shaped(int wanted, std::uint32_t declared) {
  return wanted < 0 ? declared : static_cast<std::uint32_t>(wanted);
}

std::string describe_sample(float v) {
  std::ostringstream out;
  out.precision(9);
  if (std::fpclassify(v) == FP_SUBNORMAL) out << "subnormal ";
  out << v;
  return out.str();
}

}  // namespace

Driver::Driver(const PluginModule& module, const std::optional<std::string>& start_state, bool editor_host) {
  clap::testing::EditorLoop& loop = host_.editor_loop();
  loop.offer_gui = loop.offer_timers = loop.offer_fds = editor_host;
  plugin_ = std::make_unique<TestPlugin>(module, host_);
  if (!plugin_->ok()) {
    error_ = "create or init failed";
    return;
  }
  in_infos_ = plugin_->audio_port_infos(true);
  out_infos_ = plugin_->audio_port_infos(false);
  if (start_state && !plugin_->load(*start_state)) {
    error_ = "the start state was refused";
    return;
  }
  out_events_.ctx = nullptr;
  out_events_.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
  if (!out_infos_.empty()) record_channels(out_infos_[0].channel_count);
}

Driver::~Driver() {
  // TestPlugin's destructor stops processing, deactivates and destroys.
  plugin_.reset();
}

bool Driver::has_main_input() const { return !in_infos_.empty() && (in_infos_[0].flags & CLAP_AUDIO_PORT_IS_MAIN); }

bool Driver::activate(double sample_rate, std::uint32_t max_frames) {
  if (!plugin_->activate(sample_rate, 1, max_frames)) return false;
  if (!plugin_->start_processing()) {
    plugin_->deactivate();
    return false;
  }
  activated(sample_rate, max_frames);
  size_buffers(max_frames);
  return true;
}

void Driver::deactivate() {
  plugin_->deactivate();
  deactivated();
}

void Driver::reset() { plugin_->reset(); }

void Driver::size_buffers(std::uint32_t frames) {
  auto make = [frames](const std::vector<clap_audio_port_info_t>& infos, auto& storage, auto& ptrs, auto& bufs) {
    storage.resize(infos.size());
    ptrs.resize(infos.size());
    bufs.assign(infos.size(), clap_audio_buffer_t{});
    for (std::size_t p = 0; p < infos.size(); ++p) {
      const std::uint32_t channels = storage_channels(infos[p]);
      storage[p].resize(channels);
      for (auto& ch : storage[p]) ch.assign(std::max<std::uint32_t>(frames, 1), 0.0f);
      ptrs[p].assign(channels, nullptr);
    }
  };
  make(in_infos_, in_, in_ptrs_, in_bufs_);
  make(out_infos_, out_, out_ptrs_, out_bufs_);
}

BlockResult Driver::process(std::uint32_t frames, const InputEvents* events, const clap_event_transport_t* transport,
                            const BufferShape& shape) {
  BlockResult result;
  result.start = position();
  result.frames = frames;
  if (!active() || frames > max_frames()) return result;

  // Inputs.
  for (std::size_t p = 0; p < in_infos_.size(); ++p) {
    const bool main = p == 0 && has_main_input();
    const std::uint32_t declared = in_infos_[p].channel_count;
    const std::uint32_t channels = std::min<std::uint32_t>(shaped(main ? shape.main_in : shape.aux, declared),
                                                           static_cast<std::uint32_t>(in_[p].size()));
    std::uint64_t constant = 0;
    for (std::uint32_t c = 0; c < channels; ++c) {
      float* data = in_[p][c].data();
      fill_input(data, static_cast<std::uint32_t>(p), c, frames);
      in_ptrs_[p][c] = data;
      if (shape.mark_constant_inputs && std::all_of(data, data + frames, [](float v) { return v == 0.0f; }) &&
          !std::signbit(frames ? data[0] : 0.0f)) {
        constant |= std::uint64_t{1} << c;
      }
    }
    in_bufs_[p] = {in_ptrs_[p].data(), nullptr, channels, 0, constant};
  }

  // Outputs: garbage in every sample the plug-in must write, or the input's own memory.
  out_channels_ = 0;
  for (std::size_t p = 0; p < out_infos_.size(); ++p) {
    const std::uint32_t declared = out_infos_[p].channel_count;
    const std::uint32_t channels = std::min<std::uint32_t>(shaped(p == 0 ? shape.main_out : -1, declared),
                                                           static_cast<std::uint32_t>(out_[p].size()));
    const bool pair = p == 0 && shape.in_place && has_main_input();
    for (std::uint32_t c = 0; c < channels; ++c) {
      if (pair && c < in_bufs_[0].channel_count) {
        out_ptrs_[p][c] = in_ptrs_[0][c];
      } else {
        out_ptrs_[p][c] = out_[p][c].data();
        std::fill_n(out_ptrs_[p][c], frames, std::numeric_limits<float>::quiet_NaN());
      }
    }
    out_bufs_[p] = {out_ptrs_[p].data(), nullptr, channels, 0, 0};
    if (p == 0) out_channels_ = channels;
  }

  const clap_process_t call = clap::testing::process_data(frames, steady_time_, transport, in_bufs_, out_bufs_,
                                                          (events ? events : &no_events_)->clap(), &out_events_);
  host_.set_in_audio_thread(true);
  result.status = process_call([&] { return plugin_->clap()->process(plugin_->clap(), &call); });
  host_.set_in_audio_thread(false);

  steady_time_ += frames;
  out_constant_mask_ = out_bufs_.empty() ? 0 : out_bufs_[0].constant_mask;
  finish_block(out_ptrs_.empty() ? nullptr : out_ptrs_[0].data(), out_channels_, frames);
  return result;
}

void Driver::flush(const InputEvents& events) {
  const clap_plugin_params_t* params = plugin_->params();
  if (!params) return;
  if (!active()) {
    params->flush(plugin_->clap(), events.clap(), &out_events_);
    return;
  }
  host_.set_in_audio_thread(true);
  if (counting()) RealtimeProbe::arm();
  params->flush(plugin_->clap(), events.clap(), &out_events_);
  if (counting()) RealtimeProbe::disarm();
  host_.set_in_audio_thread(false);
}

std::uint32_t Driver::latency() const {
  const auto* ext = plugin_->latency();
  return ext ? ext->get(plugin_->clap()) : 0;
}

std::uint32_t Driver::tail() const {
  const auto* ext = plugin_->tail();
  return ext ? ext->get(plugin_->clap()) : 0;
}

std::optional<std::string> invalid_sample(const float* const* channels, std::uint32_t count, std::uint32_t frames) {
  for (std::uint32_t c = 0; c < count; ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      const float v = channels[c][i];
      if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL) {
        return "channel " + std::to_string(c) + " frame " + std::to_string(i) + " of a " + std::to_string(frames) +
               "-frame block: " + describe_sample(v);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> invalid_output(const Driver& driver) {
  if (driver.output_channels() == 0) return std::nullopt;
  return invalid_sample(driver.outputs(), driver.output_channels(), driver.last_frames());
}

float peak(const float* const* channels, std::uint32_t count, std::uint32_t frames) {
  float p = 0.0f;
  for (std::uint32_t c = 0; c < count; ++c)
    for (std::uint32_t i = 0; i < frames; ++i) p = std::fmax(p, std::fabs(channels[c][i]));
  return p;
}

float output_peak(const Driver& driver) {
  if (driver.output_channels() == 0) return 0.0f;
  return peak(driver.outputs(), driver.output_channels(), driver.last_frames());
}

std::optional<std::string> first_difference(const std::vector<std::vector<float>>& a,
                                            const std::vector<std::vector<float>>& b, std::uint64_t frame_offset,
                                            bool by_value) {
  if (a.size() != b.size())
    return "different channel counts: " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
  for (std::size_t c = 0; c < a.size(); ++c) {
    const std::size_t n = std::min(a[c].size(), b[c].size());
    for (std::size_t i = 0; i < n; ++i) {
      const bool same = by_value ? a[c][i] == b[c][i] : std::memcmp(&a[c][i], &b[c][i], sizeof(float)) == 0;
      if (!same) {
        return "channel " + std::to_string(c) + " frame " + std::to_string(frame_offset + i) + ": " +
               describe_sample(a[c][i]) + " vs " + describe_sample(b[c][i]);
      }
    }
    if (a[c].size() != b[c].size()) {
      return "channel " + std::to_string(c) + " lengths " + std::to_string(a[c].size()) + " vs " +
             std::to_string(b[c].size());
    }
  }
  return std::nullopt;
}

std::optional<std::string> first_difference_after(const std::vector<std::vector<float>>& a,
                                                  const std::vector<std::vector<float>>& b, std::uint64_t from,
                                                  bool by_value) {
  auto tail = [from](const std::vector<std::vector<float>>& rec) {
    std::vector<std::vector<float>> out;
    for (const auto& ch : rec)
      out.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(from, ch.size())), ch.end());
    return out;
  };
  return first_difference(tail(a), tail(b), from, by_value);
}

double residual_ratio(const std::vector<std::vector<float>>& got, const std::vector<std::vector<float>>& want,
                      std::uint64_t frames) {
  double diff = 0.0, energy = 0.0;
  for (std::size_t c = 0; c < got.size() && c < want.size(); ++c) {
    const std::size_t n = std::min(got[c].size(), want[c].size());
    for (std::size_t i = n - std::min<std::uint64_t>(frames, n); i < n; ++i) {
      const double e = static_cast<double>(got[c][i]) - static_cast<double>(want[c][i]);
      diff += e * e;
      energy += static_cast<double>(want[c][i]) * static_cast<double>(want[c][i]);
    }
  }
  return diff == 0.0 ? 0.0 : diff / std::max(energy, 1e-30);
}

std::string status_name(clap_process_status s) {
  switch (s) {
    case CLAP_PROCESS_ERROR: return "error";
    case CLAP_PROCESS_CONTINUE: return "continue";
    case CLAP_PROCESS_CONTINUE_IF_NOT_QUIET: return "continue if not quiet";
    case CLAP_PROCESS_TAIL: return "tail";
    case CLAP_PROCESS_SLEEP: return "sleep";
  }
  return "unknown status " + std::to_string(s);
}

}  // namespace brimholt::testing::torture

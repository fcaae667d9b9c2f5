/*
 * Runs the stereo signal through the image processor while two meters and a capture engine measure
 * it for the editor. For each block, process() reads the unsmoothed values and the transport,
 * configures the engine and cuts the audio into chunks; process_chunk() takes each chunk through
 * processor, meters, capture and audition route into the host's buffer. The histories and the
 * shared analysis state are created once in the constructor, whereas initialize() rebuilds the
 * meters and the engine around them for a new sample rate, so an open editor keeps reading the
 * same objects.
 */
#include "brimholt_scope/src/lib/scope_plugin.h"

#include "brimholt_scope/src/editor/scope_editor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "brimholt_core/src/numeric/sample_guards.h"
#include "framework/plugin/log.h"

namespace brimholt::scope {
namespace {

// The constructor has no result through which to report a failure, so one ends in plugin::fatal()
// with the meter's name in front; initialize() logs the same failure and returns false instead.
StereoMeter make_default_meter(const std::shared_ptr<LoudnessTap>& history, const char* what) {
  std::string error;
  auto m = StereoMeter::create(ScopePlugin::kDefaultSampleRate, history, &error);
  if (!m) plugin::fatal(std::string(what) + ": " + error);
  return std::move(*m);
}

}  // namespace

// Members are initialised in the order the class declares them, so the histories and shared_ have
// to be declared before the meters and the engine that take them.
ScopePlugin::ScopePlugin()
    : params_(std::make_shared<ScopeParams>()),
      stereo_history_(LoudnessTap::create()),
      input_history_(LoudnessTap::create()),
      shared_(analysis::AnalysisShared::create(kKind)),
      stereo_meter_(make_default_meter(stereo_history_, "default stereo meter")),
      input_meter_(make_default_meter(input_history_, "default input meter")),
      engine_(kDefaultSampleRate, kKind, shared_),
      processor_(kDefaultSampleRate) {}

bool ScopePlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                             plugin::InitContext& context) {
  const float rate = config.sample_rate;
  std::string error;
  auto stereo = StereoMeter::create(rate, stereo_history_, &error);
  // Tried only once the first meter exists, so error still holds the message of whichever creation
  // failed.
  auto input = stereo ? StereoMeter::create(rate, input_history_, &error) : std::nullopt;
  if (!stereo || !input) {
    plugin::log_error("Failed to initialize the stereo meters: {}", error);
    return false;
  }
  // Nothing is replaced until both meters have been made; a failed call leaves the previous rate,
  // meters and engine in place.
  sample_rate_ = rate;
  stereo_meter_ = std::move(*stereo);
  input_meter_ = std::move(*input);
  engine_ = analysis::AnalysisEngine(rate, kKind, shared_);
  processor_ = StereoProcessor(rate);
  context.set_latency_samples(0);
  return true;
}

void ScopePlugin::reset() noexcept {
  stereo_meter_.reset();
  input_meter_.reset();
  engine_.reset();
  processor_.reset();
  beat_position_ = 0.0;
}

// Keeps the last conversion, so a steady level costs no pow() per chunk: -6 dB gives about 0.501.
// At -100 dB or below the gain is exactly 0, and so it is for NaN, which fails the comparison.
float ScopePlugin::output_gain(float db) noexcept {
  if (!(db == output_db_)) {
    output_db_ = db;
    output_linear_ = db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f;
  }
  return output_linear_;
}

plugin::ProcessStatus ScopePlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                           plugin::ProcessContext& context) noexcept {
  ScopeParams& p = *params_;
  // The editor's "reset measurement": both meters and the capture, not the processor.
  if (shared_->reset_requested.exchange(false, std::memory_order_acq_rel)) {
    stereo_meter_.reset();
    input_meter_.reset();
    engine_.reset();
  }
  const auto tap = static_cast<std::uint32_t>(p.measurement_source.value());
  if (tap != measurement_tap_) {
    // Without the reset, one capture window could mix samples of the input with samples of the
    // processed signal.
    engine_.reset();
    measurement_tap_ = tap;
  }
  // The unsmoothed values, read once so that the whole block goes by the same ones.
  BlockSettings block;
  block.freeze = p.freeze.value();
  // The max comes before the cast, because a negative value would turn into a huge unsigned one.
  block.processor.strength = static_cast<std::uint64_t>(std::max(p.strength.value(), 0));
  block.processor.bypass = p.bypass.value();
  block.processor.delta = p.delta.value();
  block.route = block.processor.bypass ? 0 : static_cast<std::uint64_t>(std::max(p.monitor.value(), 0));
  analysis::AnalysisSettings settings = p.analysis_settings();
  // The parameter may change between two reads; taking the block's copy keeps the engine and the
  // meters in agreement.
  settings.freeze = block.freeze;
  engine_.configure(settings);

  const plugin::Transport& t = context.transport();
  const bool tempo_valid = t.tempo && std::isfinite(*t.tempo) && *t.tempo > 0.0;
  // A missing, non-finite or non-positive tempo leaves the last good one in use.
  if (tempo_valid) tempo_ = static_cast<float>(*t.tempo);
  const std::optional<double> host_beats = t.beat_position();
  const bool position_valid = host_beats && std::isfinite(*host_beats);
  // Without a usable host position the count goes on from where the previous block ended.
  const double position = position_valid ? *host_beats : beat_position_;
  engine_.set_transport(tempo_, position);
  if (!block.freeze)
    shared_->transport_valid.store(tempo_valid && t.playing && position_valid, std::memory_order_relaxed);

  // This exit comes after the reset request, settings and transport, so those take effect even for
  // a block without a stereo pair.
  if (buffer.channels() < 2) {
    core::zero_samples_not_normal(buffer);
    return plugin::ProcessStatus::normal();
  }
  const std::uint32_t frames = buffer.samples();
  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  // The reference reaches as far as both of the first auxiliary input's channels do.
  const float* aux_left = nullptr;
  const float* aux_right = nullptr;
  std::size_t aux_frames = 0;
  if (!aux.inputs.empty() && aux.inputs[0].channels.size() >= 2) {
    const auto& channels = aux.inputs[0].channels;
    aux_left = channels[0].data();
    aux_right = channels[1].data();
    aux_frames = std::min(channels[0].size(), channels[1].size());
  }
  // Chunks of at most kChunk frames let fixed scratch buffers serve any block length. Were kChunk
  // 256, 600 frames would run as 256, 256 and 88.
  for (std::uint32_t start = 0; start < frames; start += kChunk) {
    const std::uint32_t n = std::min(kChunk, frames - start);
    for (std::uint32_t i = 0; i < n; ++i) {
      // The output is written to the same host memory, so the input is copied first. Replacing
      // non-finite samples here keeps them out of the running state of the processor and the
      // meters.
      in_left_[i] = core::finite_or_zero(left[start + i]);
      in_right_[i] = core::finite_or_zero(right[start + i]);
    }
    // Compared before subtracting, since the unsigned difference would wrap. With 300 reference
    // frames and chunks of 256, the first gets 256, the second 44, and later ones 0 with null
    // pointers.
    const auto aux_n =
        static_cast<std::uint32_t>(std::min<std::size_t>(aux_frames > start ? aux_frames - start : 0, n));
    process_chunk(block, n, aux_n, aux_n > 0 ? aux_left + start : nullptr, aux_n > 0 ? aux_right + start : nullptr,
                  left + start, right + start);
  }
  // Frames to beats: 480 frames at 48 kHz and 120 BPM add 0.02.
  beat_position_ =
      position + static_cast<double>(tempo_) * static_cast<double>(frames) / (static_cast<double>(sample_rate_) * 60.0);
  return plugin::ProcessStatus::normal();
}

// Expects n cleaned frames in in_left_ and in_right_, with n no larger than kChunk.
void ScopePlugin::process_chunk(const BlockSettings& block, std::uint32_t n, std::uint32_t aux_frames,
                                const float* aux_left, const float* aux_right, float* out_left,
                                float* out_right) noexcept {
  ScopeParams& p = *params_;
  ProcessorParams pp = block.processor;
  const bool freeze = block.freeze;
  plugin::Smoother* smoothers[] = {&p.width.smoothed,    &p.focus.smoothed,   &p.split.smoothed,
                                   &p.rotation.smoothed, &p.balance.smoothed, &p.output.smoothed};
  // Decided once per chunk: if the glides end inside it, the rest still runs frame by frame and
  // the next chunk takes the block path.
  const bool gliding = std::any_of(std::begin(smoothers), std::end(smoothers),
                                   [](const plugin::Smoother* s) { return s->is_smoothing(); });
  // These values serve the block path; the gliding path overwrites them at every frame.
  pp.width = p.width.smoothed.current();
  pp.focus = p.focus.smoothed.current();
  pp.split_hz = p.split.smoothed.current();
  pp.rotation_deg = p.rotation.smoothed.current();
  pp.balance = p.balance.smoothed.current();
  pp.gain = output_gain(p.output.smoothed.current());

  // 1. The processor: frame by frame while a smoother moves, else the block at once.
  StereoProcessor& processor = processor_;
  if (gliding) {
    for (std::uint32_t i = 0; i < n; ++i) {
      pp.width = p.width.smoothed.next();
      pp.focus = p.focus.smoothed.next();
      pp.split_hz = p.split.smoothed.next();
      pp.rotation_deg = p.rotation.smoothed.next();
      pp.balance = p.balance.smoothed.next();
      pp.gain = output_gain(p.output.smoothed.next());
      const core::StereoFrame w = processor.process({in_left_[i], in_right_[i]}, pp);
      w_left_[i] = w.left;
      w_right_[i] = w.right;
    }
  } else {
    processor.process_block(in_left_.data(), in_right_.data(), w_left_.data(), w_right_.data(), n, pp);
  }
  // 2. The meters: the input and the processed signal.
  input_meter_.process(in_left_.data(), in_right_.data(), n, freeze);
  stereo_meter_.process(w_left_.data(), w_right_.data(), n, freeze);
  // 3. The capture, from the tap, with the reference where it reaches.
  const float* tap_left = measurement_tap_ != 0 ? w_left_.data() : in_left_.data();
  const float* tap_right = measurement_tap_ != 0 ? w_right_.data() : in_right_.data();
  // Both lengths are passed because the reference may end before the tap does, or be absent.
  engine_.push_block(tap_left, tap_right, aux_left, aux_right, n, aux_frames);
  // 4. The audition route (stereo while bypassed, so bypass also fades the route back).
  processor.audition_block(w_left_.data(), w_right_.data(), out_left, out_right, n, block.route);
}

// The handles point to the objects this plugin uses, not to copies, so edits and readings pass
// directly between the two.
std::unique_ptr<plugin::Editor> ScopePlugin::editor(plugin::TaskExecutor&) {
  return create_scope_editor(ScopeEditorHandles{params_, shared_, stereo_history_, input_history_, nullptr});
}

}  // namespace brimholt::scope

namespace brimholt::plugin {

// Built at the first call and kept for the life of the program, so the returned reference stays
// valid; C++ makes that first construction thread-safe.
const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "SVX";
    d.clap_id = "audio.brimholt.svx";
    d.clap_description = "Stereo Intelligence — processing and programme analysis";
    d.clap_features = {"audio-effect", "analyzer"};
    // A VST3 class ID is 16 bytes, which these 16 characters fill exactly. Hosts find the plugin
    // in saved projects by it, so a change would orphan them.
    d.vst3_class_id = "BrimLoudMeterPlg";
    d.vst3_subcategories = "Fx|Analyzer";  // the main category first, as hosts read it
    AudioLayout layout;
    layout.main_input_name = "Main stereo";
    layout.main_output_name = "Audition stereo";
    // Counts and names pair up by index. process() uses the reference only when it has at least
    // two channels.
    layout.aux_input_channels = {2};
    layout.aux_input_names = {"Reference stereo"};
    d.audio_layouts = {layout};
    d.midi_input = false;
    d.create = [] { return std::make_unique<scope::ScopePlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin

#include "framework/tests/test_product/test_gain.h"

#include <cfloat>
#include <cmath>

#include "framework/tests/test_product/test_gain_editor.h"

namespace brimholt::test_product {

TestGainPlugin::TestGainPlugin() = default;

bool TestGainPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                                plugin::InitContext& context) {
  if (!(config.sample_rate >= 1000.0f && config.sample_rate <= 1.0e6f)) return false;
  sample_rate_ = config.sample_rate;
  context.set_latency_samples(static_cast<std::uint32_t>(params_->latency.value()));
  probe_->initializes.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void TestGainPlugin::reset() noexcept { probe_->resets.fetch_add(1, std::memory_order_relaxed); }

plugin::ProcessStatus TestGainPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                              plugin::ProcessContext& context) noexcept {
  auto& p = *params_;
  const float sign = p.polarity.value() == 1 ? -1.0f : 1.0f;
  const bool bypass = p.bypass.value();
  const std::uint32_t n = buffer.samples();
  for (std::uint32_t i = 0; i < n; ++i) {
    const float g = std::pow(10.0f, p.gain.smoothed.next() / 20.0f) * sign;
    for (std::uint32_t c = 0; c < buffer.channels(); ++c) {
      float& s = buffer.channel(c)[i];
      // Non-finite and subnormal input reads as 0 (bypass passes it on untouched). The test
      // is a magnitude comparison: under denormals-are-zero, fpclassify calls a subnormal zero.
      const float x = std::isfinite(s) && std::fabs(s) >= FLT_MIN ? s : 0.0f;
      s = bypass ? x : x * g;
    }
  }
  while (const auto e = context.next_event()) {
    if (e->type == plugin::NoteEvent::Type::NoteOn) {
      probe_->notes_on.fetch_add(1, std::memory_order_relaxed);
    } else {
      probe_->notes_off.fetch_add(1, std::memory_order_relaxed);
    }
    probe_->last_note_timing.store(e->timing, std::memory_order_relaxed);
  }
  for (const auto& in : aux.inputs)
    if (!in.channels.empty()) probe_->aux_frames.fetch_add(in.channels.front().size(), std::memory_order_relaxed);
  if (context.transport().tempo) {
    probe_->last_tempo_milli.store(static_cast<std::int64_t>(*context.transport().tempo * 1000.0),
                                   std::memory_order_relaxed);
  }
  probe_->blocks.fetch_add(1, std::memory_order_relaxed);
  probe_->frames.fetch_add(n, std::memory_order_relaxed);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> TestGainPlugin::editor(plugin::TaskExecutor&) {
  return create_test_gain_editor(params_);
}

}  // namespace brimholt::test_product

namespace brimholt::plugin {

const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Test Gain";
    d.clap_id = "audio.brimholt.test-gain";
    d.clap_description = "Framework test product: a smoothed gain";
    d.clap_features = {"audio-effect", "utility"};
    d.vst3_class_id = "BrimholtTestGain";
    d.vst3_subcategories = "Fx|Tools";
    AudioLayout main;
    main.aux_input_channels = {2};
    main.aux_input_names = {"Sidechain"};
    AudioLayout plain;
    d.audio_layouts = {main, plain};
    d.midi_input = true;
    d.create = [] { return std::make_unique<test_product::TestGainPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin

// A small product that exercises the framework: a smoothed gain, a skewed tone-style value,
// an enum with stable ids, a bypass, an aux input and note input, a latency it reports and
// the persisted editor size. Not a deliverable; the framework's tests build it as a
// plug-in, a standalone program and through the offline host.
#pragma once

#include <atomic>
#include <memory>

#include "framework/plugin/param_set.h"
#include "framework/plugin/plugin.h"

namespace brimholt::test_product {

class TestGainParams : public plugin::ParamSet {
 public:
  plugin::FloatParam& gain = add_float({.id = "gain",
                                        .name = "Gain",
                                        .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                        .unit = " dB",
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& tone = add_float({.id = "tone",
                                        .name = "Tone",
                                        .range = plugin::FloatRange::skewed(20.0f, 20000.0f, 0.25f),
                                        .default_value = 1000.0f,
                                        .unit = " Hz",
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::EnumParam& polarity =
      add_enum({.id = "polarity", .name = "Polarity", .variants = {{"Normal", "normal"}, {"Inverted", "inverted"}}});
  plugin::EnumParam& flavour =
      add_enum({.id = "flavour", .name = "Flavour", .variants = {{"Plain", ""}, {"Salty", ""}, {"Sweet", ""}}});
  plugin::IntParam& latency = add_int({.id = "latency", .name = "Latency", .range = {0, 4096}});
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
};

// What the audio thread saw, for the tests to check.
struct TestGainProbe {
  std::atomic<std::uint64_t> blocks{0};
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::uint64_t> notes_on{0};
  std::atomic<std::uint64_t> notes_off{0};
  std::atomic<std::int64_t> last_note_timing{-1};
  std::atomic<std::uint64_t> aux_frames{0};
  std::atomic<std::int64_t> last_tempo_milli{-1};
  std::atomic<std::uint64_t> resets{0};
  std::atomic<std::uint64_t> initializes{0};
};

class TestGainPlugin : public plugin::Plugin {
 public:
  TestGainPlugin();

  plugin::Params& params() override { return *params_; }
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  void reset() noexcept override;
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  TestGainParams& test_params() { return *params_; }
  std::shared_ptr<TestGainProbe> probe() const { return probe_; }

 private:
  std::shared_ptr<TestGainParams> params_ = std::make_shared<TestGainParams>();
  std::shared_ptr<TestGainProbe> probe_ = std::make_shared<TestGainProbe>();
  float sample_rate_ = 44100.0f;
};

}  // namespace brimholt::test_product

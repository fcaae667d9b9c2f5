// Checks every product's VST3 bundle goes through, in a test program linked with the
// product's own library: what the built bundle reports (factory and class info, buses,
// parameters) must be what the product's description and parameter set say, and it must
// instantiate, process at several rates and block sizes, keep its state and let go of
// everything it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "framework/plugin/instance.h"
#include "framework/plugin/plugin.h"
#include "framework/vst3/bus_layout.h"
#include "framework/vst3/class_id.h"
#include "framework/vst3/module_convention.h"
#include "framework/vst3/tests/bundle_path.h"
#include "framework/vst3/tests/test_host.h"
#include "framework/vst3/text.h"

namespace brimholt::vst3 {
namespace {

using test_host::BusBuffers;
using test_host::ComponentHandler;
using test_host::EventList;
using test_host::Instance;
using test_host::MemoryStream;
using test_host::Module;
using test_host::ParameterChanges;

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = Module::load(brimholt_vst3_bundle_path(), &error);
    ASSERT_TRUE(module_) << error;
  }

  std::unique_ptr<Instance> make_instance() {
    std::string error;
    auto instance = Instance::create(*module_, &error);
    EXPECT_TRUE(instance) << error;
    return instance;
  }

  const plugin::PluginDescription& description_ = plugin::product_description();
  std::unique_ptr<Module> module_;
};

bool all_finite_and_normal(const BusBuffers& b, std::uint32_t frames) {
  for (const auto& bus : b.outputs) {
    for (const auto& ch : bus) {
      for (std::uint32_t i = 0; i < frames; ++i) {
        const float v = ch[i];
        if (!std::isfinite(v) || (v != 0.0f && std::fpclassify(v) == FP_SUBNORMAL)) return false;
      }
    }
  }
  return true;
}

void fill_noise(BusBuffers& b, std::mt19937& rng) {
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (auto& bus : b.inputs) {
    for (auto& ch : bus) {
      for (auto& v : ch) v = dist(rng);
    }
  }
}

// ---------------------------------------------------------------------------------------

TEST_F(BundleTest, ExportsOnlyTheEntryPointsAndReportsTheVendor) {
  EXPECT_NE(module_->symbol("GetPluginFactory"), nullptr);
  EXPECT_NE(module_->symbol(module_convention().entry), nullptr);
  EXPECT_NE(module_->symbol(module_convention().exit), nullptr);
  // Framework internals stay hidden, so two of our bundles never bind to each other.
  EXPECT_EQ(module_->symbol("_ZN8brimholt6plugin19product_descriptionEv"), nullptr);

  abi::PFactoryInfo info{};
  ASSERT_EQ(module_->factory()->getFactoryInfo(&info), abi::kResultOk);
  EXPECT_STREQ(info.vendor, "Brimholt");
  EXPECT_EQ(info.url, description_.url);
  EXPECT_EQ(info.email, description_.email);
  EXPECT_FALSE(description_.url.empty());
  EXPECT_FALSE(description_.email.empty());
  EXPECT_TRUE(info.flags & abi::PFactoryInfo::kUnicode);
  EXPECT_EQ(module_->factory()->countClasses(), 1);
  EXPECT_NE(module_->factory()->getClassInfo(1, nullptr), abi::kResultOk);
}

TEST_F(BundleTest, ClassInfoIsTheProductInGuidByteOrder) {
  abi::PClassInfo info{};
  ASSERT_EQ(module_->factory()->getClassInfo(0, &info), abi::kResultOk);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_EQ(info.cardinality, abi::PClassInfo::kManyInstances);
  EXPECT_EQ(info.name, description_.name);

  // The 16 ASCII bytes of the description, first three groups byte-reversed as a COM
  // GUID stores them ("BrimholtEq000000" -> "mirBohtlEq000000").
  const std::string& ascii = description_.vst3_class_id;
  ASSERT_EQ(ascii.size(), 16u);
  EXPECT_TRUE(std::all_of(ascii.begin(), ascii.end(), [](char c) { return c > ' ' && c < 127; })) << ascii;
  const std::string expected =
      std::string{ascii[3], ascii[2], ascii[1], ascii[0], ascii[5], ascii[4], ascii[7], ascii[6]} + ascii.substr(8);
  EXPECT_EQ(std::string(info.cid, 16), expected);

  abi::IPluginFactory2* f2 = module_->factory2();
  abi::IPluginFactory3* f3 = module_->factory3();
  ASSERT_NE(f2, nullptr);
  ASSERT_NE(f3, nullptr);
  abi::PClassInfo2 info2{};
  ASSERT_EQ(f2->getClassInfo2(0, &info2), abi::kResultOk);
  EXPECT_EQ(std::memcmp(info2.cid, info.cid, 16), 0);
  EXPECT_STREQ(info2.name, info.name);
  EXPECT_STREQ(info2.category, info.category);
  EXPECT_STREQ(info2.vendor, "Brimholt");
  EXPECT_STREQ(info2.version, "0.6.1");
  EXPECT_EQ(info2.version, description_.version);
  EXPECT_EQ(info2.sub_categories, description_.vst3_subcategories);
  EXPECT_EQ(std::string(info2.sdk_version).rfind("VST 3", 0), 0u);
  const std::string sub = info2.sub_categories;
  EXPECT_TRUE(sub.rfind("Fx", 0) == 0 || sub.rfind("Instrument", 0) == 0) << sub;
  EXPECT_EQ(info2.class_flags & 1u, 0u) << "component and controller cannot be distributed apart";

  abi::PClassInfoW infow{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &infow), abi::kResultOk);
  EXPECT_EQ(std::memcmp(infow.cid, info.cid, 16), 0);
  EXPECT_EQ(to_utf8(infow.name, 64), description_.name);
  EXPECT_EQ(to_utf8(infow.vendor, 64), "Brimholt");
  EXPECT_EQ(to_utf8(infow.version, 64), "0.6.1");
  EXPECT_STREQ(infow.sub_categories, info2.sub_categories);
}

TEST_F(BundleTest, CreatesOnlyItsOwnClassAndKnownInterfaces) {
  abi::Uid cid = module_->first_class_id();
  void* obj = reinterpret_cast<void*>(1);
  abi::Uid other = cid;
  other.bytes[15] = static_cast<char>(other.bytes[15] ^ 1);
  EXPECT_NE(module_->factory()->createInstance(other.bytes, abi::IComponent::iid.bytes, &obj), abi::kResultOk);
  EXPECT_EQ(obj, nullptr);
  const abi::Uid unknown = abi::make_iid(0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321);
  EXPECT_EQ(module_->factory()->createInstance(cid.bytes, unknown.bytes, &obj), abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(BundleTest, OneObjectIsComponentProcessorAndControllerAndFreesItselfOnLastRelease) {
  const abi::Uid cid = module_->first_class_id();
  void* obj = nullptr;
  ASSERT_EQ(module_->factory()->createInstance(cid.bytes, abi::IEditController::iid.bytes, &obj), abi::kResultOk);
  auto* controller = static_cast<abi::IEditController*>(obj);
  void* component = nullptr;
  void* processor = nullptr;
  void* requirements = nullptr;
  ASSERT_EQ(controller->queryInterface(abi::IComponent::iid.bytes, &component), abi::kResultOk);
  ASSERT_EQ(static_cast<abi::IComponent*>(component)->queryInterface(abi::IAudioProcessor::iid.bytes, &processor),
            abi::kResultOk);
  ASSERT_EQ(static_cast<abi::IAudioProcessor*>(processor)->queryInterface(abi::IProcessContextRequirements::iid.bytes,
                                                                          &requirements),
            abi::kResultOk);

  // One identity whichever interface is asked.
  void* unknown_a = nullptr;
  void* unknown_b = nullptr;
  controller->queryInterface(abi::FUnknown::iid.bytes, &unknown_a);
  static_cast<abi::IAudioProcessor*>(processor)->queryInterface(abi::FUnknown::iid.bytes, &unknown_b);
  EXPECT_EQ(unknown_a, unknown_b);
  EXPECT_EQ(unknown_a, component);
  static_cast<abi::FUnknown*>(unknown_a)->release();
  static_cast<abi::FUnknown*>(unknown_b)->release();

  void* none = reinterpret_cast<void*>(1);
  const abi::Uid foreign = abi::make_iid(1, 2, 3, 4);
  EXPECT_EQ(controller->queryInterface(foreign.bytes, &none), abi::kNoInterface);
  EXPECT_EQ(none, nullptr);

  abi::TUID controller_cid{};
  EXPECT_EQ(static_cast<abi::IComponent*>(component)->getControllerClassId(controller_cid), abi::kResultOk);
  EXPECT_EQ(std::memcmp(controller_cid, cid.bytes, 16), 0);

  // A host may initialize the object in both roles; each initialize has its terminate.
  EXPECT_EQ(static_cast<abi::IComponent*>(component)->initialize(nullptr), abi::kResultOk);
  EXPECT_EQ(controller->initialize(nullptr), abi::kResultOk);
  EXPECT_EQ(controller->terminate(), abi::kResultOk);
  EXPECT_EQ(static_cast<abi::IComponent*>(component)->terminate(), abi::kResultOk);

  EXPECT_EQ(static_cast<abi::FUnknown*>(requirements)->release(), 3u);
  EXPECT_EQ(static_cast<abi::FUnknown*>(processor)->release(), 2u);
  EXPECT_EQ(static_cast<abi::FUnknown*>(component)->release(), 1u);
  EXPECT_EQ(controller->release(), 0u);
}

TEST_F(BundleTest, BusesFollowTheDeclaredLayoutsAndEveryDeclaredLayoutIsAccepted) {
  auto in = make_instance();
  ASSERT_TRUE(in);
  abi::IComponent* c = in->component();
  abi::IAudioProcessor* p = in->processor();
  const auto& layouts = description_.audio_layouts;
  ASSERT_FALSE(layouts.empty());
  bool main_in = false;
  std::size_t aux = 0;
  for (const auto& l : layouts) {
    main_in = main_in || l.main_input_channels > 0;
    aux = std::max(aux, l.aux_input_channels.size());
  }
  const abi::int32 inputs = static_cast<abi::int32>(aux) + (main_in ? 1 : 0);
  ASSERT_EQ(c->getBusCount(abi::kAudio, abi::kInput), inputs);
  ASSERT_EQ(c->getBusCount(abi::kAudio, abi::kOutput), 1);
  EXPECT_EQ(c->getBusCount(abi::kEvent, abi::kInput), description_.midi_input ? 1 : 0);
  EXPECT_EQ(c->getBusCount(abi::kEvent, abi::kOutput), 0);

  // Names and kinds as the default layout gives them.
  const plugin::AudioLayout& first = layouts.front();
  abi::BusInfo info{};
  ASSERT_EQ(c->getBusInfo(abi::kAudio, abi::kOutput, 0, info), abi::kResultOk);
  EXPECT_EQ(to_utf8(info.name, 128), first.main_output_name);
  EXPECT_EQ(info.bus_type, abi::kMain);
  EXPECT_TRUE(info.flags & abi::BusInfo::kDefaultActive);
  for (abi::int32 i = 0; i < inputs; ++i) {
    ASSERT_EQ(c->getBusInfo(abi::kAudio, abi::kInput, i, info), abi::kResultOk);
    const bool is_main = main_in && i == 0;
    EXPECT_EQ(info.bus_type, is_main ? abi::kMain : abi::kAux) << "bus " << i;
    EXPECT_EQ((info.flags & abi::BusInfo::kDefaultActive) != 0, is_main) << "bus " << i;
    const std::string name = to_utf8(info.name, 128);
    EXPECT_FALSE(name.empty());
    const std::size_t a = static_cast<std::size_t>(i - (main_in ? 1 : 0));
    if (is_main && first.main_input_channels > 0) {
      EXPECT_EQ(name, first.main_input_name);
    }
    if (!is_main && a < first.aux_input_names.size() && !first.aux_input_names[a].empty()) {
      EXPECT_EQ(name, first.aux_input_names[a]);
    }
  }
  EXPECT_NE(c->getBusInfo(abi::kAudio, abi::kOutput, 1, info), abi::kResultOk);
  EXPECT_NE(c->getBusInfo(abi::kAudio, abi::kInput, -1, info), abi::kResultOk);

  // Every declared layout is accepted and then shown; the default comes last again.
  std::vector<const plugin::AudioLayout*> order;
  for (const auto& l : layouts) order.push_back(&l);
  order.push_back(&first);
  for (const plugin::AudioLayout* l : order) {
    std::vector<abi::SpeakerArrangement> in_arr;
    if (main_in) in_arr.push_back(arrangement_for_channels(l->main_input_channels));
    for (std::size_t a = 0; a < aux; ++a) {
      in_arr.push_back(arrangement_for_channels(a < l->aux_input_channels.size() ? l->aux_input_channels[a] : 0));
    }
    abi::SpeakerArrangement out_arr = arrangement_for_channels(l->main_output_channels);
    ASSERT_EQ(p->setBusArrangements(in_arr.data(), inputs, &out_arr, 1), abi::kResultOk);
    for (abi::int32 i = 0; i < inputs; ++i) {
      abi::SpeakerArrangement got = 0;
      ASSERT_EQ(p->getBusArrangement(abi::kInput, i, got), abi::kResultOk);
      EXPECT_EQ(got, in_arr[static_cast<std::size_t>(i)]) << "input bus " << i;
      ASSERT_EQ(c->getBusInfo(abi::kAudio, abi::kInput, i, info), abi::kResultOk);
      EXPECT_EQ(info.channel_count, static_cast<abi::int32>(channel_count(in_arr[static_cast<std::size_t>(i)])));
    }
  }

  // 64 output channels, or more buses than there are, are refused and change nothing.
  abi::SpeakerArrangement out_arr = 0;
  ASSERT_EQ(p->getBusArrangement(abi::kOutput, 0, out_arr), abi::kResultOk);
  EXPECT_EQ(out_arr, arrangement_for_channels(first.main_output_channels));
  std::vector<abi::SpeakerArrangement> in_arr(static_cast<std::size_t>(inputs) + 1, abi::speaker::kStereo);
  abi::SpeakerArrangement wide = ~abi::SpeakerArrangement{0};
  EXPECT_EQ(p->setBusArrangements(in_arr.data(), inputs, &wide, 1), abi::kResultFalse);
  EXPECT_EQ(p->setBusArrangements(in_arr.data(), inputs + 1, &out_arr, 1), abi::kResultFalse);
  abi::SpeakerArrangement after = 0;
  ASSERT_EQ(p->getBusArrangement(abi::kOutput, 0, after), abi::kResultOk);
  EXPECT_EQ(after, out_arr);

  EXPECT_EQ(p->canProcessSampleSize(abi::kSample32), abi::kResultTrue);
  EXPECT_EQ(p->canProcessSampleSize(abi::kSample64), abi::kResultFalse);
}

TEST_F(BundleTest, ParametersHaveUniqueHostIdsDefaultsAndRoundTrippingTexts) {
  auto in = make_instance();
  ASSERT_TRUE(in);
  const auto params = in->parameters();
  ASSERT_FALSE(params.empty());
  ASSERT_EQ(static_cast<abi::int32>(params.size()), in->controller()->getParameterCount());
  // The product's own parameter set, in this process, says what the bundle must show.
  plugin::PluginInstance reference(description_);
  const plugin::ParamMap& map = reference.params();
  ASSERT_EQ(params.size(), map.size());
  std::set<abi::ParamID> ids;
  abi::IEditController* ec = in->controller();
  for (std::size_t i = 0; i < params.size(); ++i) {
    const auto& p = params[i];
    const plugin::ParamEntry& entry = map.entry(i);
    const plugin::Param& param = *entry.param;
    SCOPED_TRACE(entry.id);
    EXPECT_EQ(p.id, plugin::host_param_id(entry.id));
    EXPECT_TRUE(ids.insert(p.id).second) << "duplicate id";
    EXPECT_EQ(p.id & 0x80000000u, 0u) << "the top bit of a parameter id is the host's";
    EXPECT_EQ(p.title, param.name());
    std::string_view unit = param.unit();
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    EXPECT_EQ(p.units, unit);
    EXPECT_EQ(p.step_count, param.step_count());
    EXPECT_DOUBLE_EQ(p.default_normalized, param.default_normalized_value());
    EXPECT_TRUE(p.flags & abi::ParameterInfo::kCanAutomate);
    EXPECT_EQ((p.flags & abi::ParameterInfo::kIsList) != 0, param.kind() == plugin::ParamKind::Enum);
    EXPECT_EQ(p.flags & abi::ParameterInfo::kIsBypass, 0) << entry.id;  // no host bypass, even for "bypass"
    EXPECT_DOUBLE_EQ(ec->getParamNormalized(p.id), p.default_normalized);

    for (const double v : {0.0, 0.25, 0.5, 0.75, 1.0, p.default_normalized}) {
      abi::String128 text{};
      ASSERT_EQ(ec->getParamStringByValue(p.id, v, text), abi::kResultOk);
      abi::ParamValue back = -1.0;
      ASSERT_EQ(ec->getParamValueByString(p.id, text, back), abi::kResultOk) << to_utf8(text, 128);
      abi::String128 again{};
      ASSERT_EQ(ec->getParamStringByValue(p.id, back, again), abi::kResultOk);
      EXPECT_EQ(to_utf8(again, 128), to_utf8(text, 128)) << "value " << v;

      const double plain = ec->normalizedParamToPlain(p.id, v);
      const double normalized = ec->plainParamToNormalized(p.id, plain);
      if (p.step_count == 0) {
        EXPECT_NEAR(normalized, v, 1e-4) << "plain " << plain;
      } else {
        EXPECT_DOUBLE_EQ(ec->normalizedParamToPlain(p.id, normalized), plain);
      }
    }
  }
  abi::String128 text{};
  const abi::ParamID unknown = *ids.rbegin() + 1;
  if (!ids.count(unknown)) {
    EXPECT_NE(ec->getParamStringByValue(unknown, 0.5, text), abi::kResultOk);
  }
}

// Random audio, parameter points at random offsets, notes and transport over many blocks
// at each rate and maximum block size: the output stays finite and free of subnormals.
struct RateCase {
  double rate;
  abi::int32 max_block;
};

class BundleProcessTest : public BundleTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(BundleProcessTest, RandomBlocksWithParameterQueuesNotesAndTransportStayValid) {
  const RateCase rc = GetParam();
  auto in = make_instance();
  ASSERT_TRUE(in);
  ASSERT_TRUE(in->activate(rc.rate, rc.max_block));
  const auto params = in->parameters();
  const bool has_notes = in->component()->getBusCount(abi::kEvent, abi::kInput) > 0;
  std::mt19937 rng(static_cast<std::uint32_t>(rc.rate) + static_cast<std::uint32_t>(rc.max_block));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  BusBuffers buffers = in->make_buffers(static_cast<std::uint32_t>(rc.max_block));

  const std::uint32_t total = static_cast<std::uint32_t>(std::min(rc.rate * 0.1, 64.0 * rc.max_block));
  std::int64_t position = 0;
  for (std::uint32_t done = 0, block = 0; done < total; ++block) {
    // Every eighth block is empty (a parameter flush); the rest are random lengths.
    const std::uint32_t frames =
        block % 8 == 3 ? 0u : 1u + static_cast<std::uint32_t>(rng() % static_cast<std::uint32_t>(rc.max_block));
    fill_noise(buffers, rng);
    ParameterChanges changes;
    for (const auto& p : params) {
      if (unit(rng) < 0.3) {
        const abi::int32 points = 1 + static_cast<abi::int32>(rng() % 3);
        abi::int32 offset = 0;
        for (abi::int32 k = 0; k < points; ++k) {
          offset = std::min<abi::int32>(offset + static_cast<abi::int32>(rng() % (frames + 1)),
                                        std::max<abi::int32>(static_cast<abi::int32>(frames) - 1, 0));
          changes.add(p.id, offset, unit(rng));
        }
      }
    }
    EventList events;
    if (has_notes && frames > 0) {
      for (int k = 0; k < 3; ++k) {
        const auto offset = static_cast<abi::int32>(rng() % frames);
        const auto pitch = static_cast<abi::int16>(rng() % 128);
        if (rng() % 2) {
          events.note_on(offset, pitch, static_cast<float>(unit(rng)));
        } else {
          events.note_off(offset, pitch);
        }
      }
      events.note_on(0, -1, 1.0f, -1, -1);  // wildcard key and channel
      events.note_on(0, 200, 2.0f, 99);     // out of range everything
    }
    abi::ProcessContext context{};
    context.sample_rate = rc.rate;
    context.project_time_samples = position;
    context.state = static_cast<abi::uint32>(rng());  // any mix of valid flags
    context.tempo = 40.0 + 200.0 * unit(rng);
    context.time_sig_numerator = 3 + static_cast<abi::int32>(rng() % 5);
    context.time_sig_denominator = 4;
    context.project_time_music = static_cast<double>(position) / rc.rate * 2.0;
    context.bar_position_music = std::floor(context.project_time_music / 4.0) * 4.0;
    context.cycle_start_music = 0.0;
    context.cycle_end_music = 16.0;
    const bool no_transport = block % 5 == 1;
    ASSERT_EQ(in->process(buffers, frames, &changes, has_notes ? &events : nullptr, no_transport ? nullptr : &context,
                          block % 2 == 0),
              abi::kResultOk);
    ASSERT_TRUE(all_finite_and_normal(buffers, frames)) << "block " << block << " of " << frames << " frames";
    done += frames;
    position += frames;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, BundleProcessTest,
                         ::testing::Values(RateCase{22050.0, 1}, RateCase{44100.0, 7}, RateCase{48000.0, 64},
                                           RateCase{88200.0, 513}, RateCase{96000.0, 4096}, RateCase{192000.0, 8192},
                                           RateCase{44100.0, 1024}),
                         [](const ::testing::TestParamInfo<RateCase>& p) {
                           return std::to_string(static_cast<int>(p.param.rate)) + "Hz_" +
                                  std::to_string(p.param.max_block);
                         });

TEST_F(BundleTest, ParameterPointsInAnEmptyBlockReachTheParameters) {
  auto in = make_instance();
  ASSERT_TRUE(in);
  ASSERT_TRUE(in->activate(48000.0, 256));
  const auto params = in->parameters();
  BusBuffers buffers = in->make_buffers(0);
  ParameterChanges changes;
  for (const auto& p : params) changes.add(p.id, 0, p.default_normalized > 0.5 ? 0.0 : 1.0);
  ASSERT_EQ(in->process(buffers, 0, &changes), abi::kResultOk);
  for (const auto& p : params) {
    const double expected = p.default_normalized > 0.5 ? 0.0 : 1.0;
    EXPECT_NEAR(in->controller()->getParamNormalized(p.id), expected, 1e-6) << p.title;
  }
}

TEST_F(BundleTest, ReactivationAndRateChangesKeepProcessingAndReportLatencyChanges) {
  auto in = make_instance();
  ASSERT_TRUE(in);
  std::mt19937 rng(7);
  abi::uint32 latency = 0;
  bool first = true;
  for (const double rate : {44100.0, 96000.0, 22050.0, 192000.0}) {
    const std::size_t restarts_before = in->handler().restarts.size();
    ASSERT_TRUE(in->activate(rate, 512));
    const abi::uint32 now = in->processor()->getLatencySamples();
    if (!first && now != latency) {
      EXPECT_TRUE(in->handler().saw_restart(abi::kLatencyChanged));
      EXPECT_GT(in->handler().restarts.size(), restarts_before) << "latency changed without restartComponent";
    }
    latency = now;
    first = false;
    BusBuffers buffers = in->make_buffers(512);
    for (int k = 0; k < 4; ++k) {
      fill_noise(buffers, rng);
      ASSERT_EQ(in->process(buffers, 512), abi::kResultOk);
      ASSERT_TRUE(all_finite_and_normal(buffers, 512));
    }
    in->deactivate();
  }
}

// Random parameter values -> state -> fresh instance -> identical values and an identical
// second chunk; also through streams that move only a few bytes per call.
TEST_F(BundleTest, StateRestoresIntoAFreshInstanceBitForBit) {
  auto a = make_instance();
  ASSERT_TRUE(a);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const auto& p : a->parameters()) a->controller()->setParamNormalized(p.id, unit(rng));
  const std::string chunk = a->get_state();
  ASSERT_FALSE(chunk.empty());

  for (const std::size_t limit : {std::size_t{0}, std::size_t{7}, std::size_t{1}}) {
    SCOPED_TRACE(limit);
    auto b = make_instance();
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->activate(48000.0, 128));
    ASSERT_EQ(b->set_state(chunk, limit), abi::kResultOk);
    EXPECT_EQ(b->normalized_values(), a->normalized_values());
    MemoryStream out{{}, limit};
    ASSERT_EQ(b->component()->getState(&out), abi::kResultOk);
    EXPECT_EQ(out.data(), chunk);
    EXPECT_EQ(out.refs(), 0);
    // The controller learns the same state; nothing moves.
    MemoryStream again{chunk, limit};
    EXPECT_EQ(b->controller()->setComponentState(&again), abi::kResultOk);
    EXPECT_EQ(b->get_state(), chunk);
  }
}

TEST_F(BundleTest, CorruptStateIsRefusedAndChangesNothing) {
  auto in = make_instance();
  ASSERT_TRUE(in);
  ASSERT_TRUE(in->activate(44100.0, 256));
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const auto& p : in->parameters()) in->controller()->setParamNormalized(p.id, unit(rng));
  const std::string before = in->get_state();
  const auto values = in->normalized_values();

  std::string random(1u << 20, '\0');
  for (auto& ch : random) ch = static_cast<char>(rng());
  const std::vector<std::string> bad = {
      "",                                   // empty
      before.substr(0, before.size() / 2),  // truncated
      before.substr(0, before.size() - 1),  // one byte short
      random,                               // 1 MB of noise
      "[]",
      R"({"version":"0.6.1","params":{"x":{"f32":"nan"}}})",
      R"({"params":5})",
  };
  for (const auto& chunk : bad) {
    EXPECT_EQ(in->set_state(chunk), abi::kResultFalse) << chunk.substr(0, 40);
    MemoryStream stream{chunk};
    EXPECT_EQ(in->controller()->setComponentState(&stream), abi::kResultFalse);
    EXPECT_EQ(in->normalized_values(), values);
    EXPECT_EQ(in->get_state(), before);
  }
  EXPECT_EQ(in->component()->setState(nullptr), abi::kResultFalse);

  BusBuffers buffers = in->make_buffers(256);
  ASSERT_EQ(in->process(buffers, 256), abi::kResultOk);
  EXPECT_TRUE(all_finite_and_normal(buffers, 256));
}

TEST_F(BundleTest, HostObjectsGetEveryReferenceBack) {
  auto in = make_instance();
  ASSERT_TRUE(in);
  ComponentHandler& handler = in->handler();
  EXPECT_EQ(handler.refs(), 1);
  ASSERT_TRUE(in->activate(48000.0, 64));
  BusBuffers buffers = in->make_buffers(64);
  ParameterChanges changes;
  EventList events;
  ASSERT_EQ(in->process(buffers, 64, &changes, &events), abi::kResultOk);
  EXPECT_EQ(changes.refs(), 0);
  EXPECT_EQ(events.refs(), 0);
  EXPECT_EQ(in->controller()->setComponentHandler(nullptr), abi::kResultOk);
  EXPECT_EQ(handler.refs(), 0);
  EXPECT_EQ(in->controller()->setComponentHandler(&handler), abi::kResultOk);
  in->deactivate();
  EXPECT_EQ(in->component()->terminate(), abi::kResultOk);
  EXPECT_EQ(handler.refs(), 0) << "terminate gives the component handler back";
  EXPECT_EQ(in->component()->initialize(nullptr), abi::kResultOk);  // for the instance's own terminate
}

TEST_F(BundleTest, EditorViewWhenThereIsOneSupportsTheSystemsEmbedding) {
  // The view embeds in the host window of this system's kind and no other.
#ifdef _WIN32
  const char* ours = abi::kPlatformTypeHWND;
  const char* other = abi::kPlatformTypeX11EmbedWindowID;
#else
  const char* ours = abi::kPlatformTypeX11EmbedWindowID;
  const char* other = abi::kPlatformTypeHWND;
#endif
  auto in = make_instance();
  ASSERT_TRUE(in);
  EXPECT_EQ(in->controller()->createView("not-an-editor"), nullptr);
  abi::IPlugView* view = in->controller()->createView(abi::kViewTypeEditor);
  if (view == nullptr) GTEST_SKIP() << "this product has no editor";
  EXPECT_EQ(view->isPlatformTypeSupported(ours), abi::kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(other), abi::kResultFalse);
  abi::ViewRect rect{};
  EXPECT_EQ(view->getSize(&rect), abi::kResultOk);
  EXPECT_GT(rect.width(), 0);
  EXPECT_GT(rect.height(), 0);
  EXPECT_EQ(view->release(), 0u);
}

}  // namespace
}  // namespace brimholt::vst3

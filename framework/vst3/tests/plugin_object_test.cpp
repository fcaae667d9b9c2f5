// The component/controller object in-process, with the framework's test product linked
// in, so the product's probe shows what reached it.
#include "framework/vst3/plugin_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "framework/plugin/plugin.h"
#include "framework/tests/test_product/test_gain.h"
#include "framework/vst3/tests/test_host.h"

// Counts heap allocations of this test program while armed.
namespace {
// Gates the count: operator new adds to g_allocations only while this is true, so what gtest and
// the test setup allocate stays out of it.
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
}  // namespace

// GCC takes the replacement pair below for a mismatch; they are a matched malloc/free pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // Relaxed order is enough, since the test arms the counter, processes and reads the total on one
  // thread. The atomics keep the replaced operator well defined should another thread allocate.
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for failure here, while operator new must give
  // a non-null pointer even for size zero. Hence the one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Array allocations forward to the operator above, so they are counted once, by the same counter.
void* operator new[](std::size_t size) { return ::operator new(size); }
// Memory from the operators above comes from malloc, so each delete form has to end in free. The
// size that the sized forms receive is not needed.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace brimholt::vst3 {
namespace {

using test_host::BusBuffers;
using test_host::ComponentHandler;
using test_host::EventList;
using test_host::MemoryStream;
using test_host::ParameterChanges;

// Gives each test an initialized but inactive object of the test product, with a component handler
// that records what the host is told. A test that processes calls activate() first, then
// process(), or prepare() and the object itself when it has to alter the buffers in between.
class PluginObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object_ = PluginObject::create(plugin::product_description());
    object_->initialize(nullptr);
    object_->setComponentHandler(&handler_);
  }
  // Deactivates before terminating, also for tests that never activated. The last release must
  // return zero, so a test that leaks a reference on the object fails here. The handler's count is
  // read after that release, when the object must have given its reference back.
  void TearDown() override {
    object_->setActive(0);
    object_->terminate();
    EXPECT_EQ(object_->release(), 0u);
    EXPECT_EQ(handler_.refs(), 0);
  }

  // The cast is unchecked and holds because SetUp creates the object from the linked test
  // product's description.
  test_product::TestGainProbe& probe() {
    return *static_cast<test_product::TestGainPlugin&>(object_->instance().plugin()).probe();
  }
  // The index is dereferenced without a check, so the id must be one that the product's parameter
  // map has.
  plugin::Param& param(std::string_view id) {
    auto& map = object_->instance().params();
    return *map.entry(*map.index_of_id(id)).param;
  }
  // Setup comes before activation, and a refused setup leaves the object inactive because the
  // second call is then skipped. It does not deactivate first: a test that calls it again calls
  // setActive(0) itself.
  bool activate(double rate, abi::int32 max_block) {
    abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, max_block, rate};
    return object_->setupProcessing(setup) == abi::kResultOk && object_->setActive(1) == abi::kResultOk;
  }
  // A block of stereo main in/out and, when with_aux, the stereo sidechain, in data_.
  void prepare(std::uint32_t frames, abi::IParameterChanges* changes = nullptr, abi::IEventList* events = nullptr,
               abi::ProcessContext* context = nullptr, bool with_aux = true) {
    // Six channels: 0 and 1 are the main input, 2 and 3 the sidechain, 4 and 5 the main output,
    // all filled with 0.5.
    buffers_.assign(6, std::vector<float>(frames, 0.5f));
    // The pointers are taken again for each block because assign may move the samples to new
    // storage.
    for (std::size_t c = 0; c < 6; ++c) pointers_[c] = buffers_[c].data();
    ins_[0] = {};
    ins_[0].num_channels = 2;
    ins_[0].channel_buffers32 = pointers_;
    ins_[1] = {};
    ins_[1].num_channels = 2;
    ins_[1].channel_buffers32 = pointers_ + 2;
    out_ = {};
    out_.num_channels = 2;
    out_.channel_buffers32 = pointers_ + 4;
    data_ = {};
    data_.symbolic_sample_size = abi::kSample32;
    data_.num_samples = static_cast<abi::int32>(frames);
    // Without the sidechain only the bus count drops to one. The second bus stays filled in, but
    // the host no longer declares it.
    data_.num_inputs = with_aux ? 2 : 1;
    data_.inputs = ins_;
    data_.num_outputs = 1;
    data_.outputs = &out_;
    // These are kept as plain pointers, so the caller's changes, events and context must live
    // until the block has been processed.
    data_.input_parameter_changes = changes;
    data_.input_events = events;
    data_.process_context = context;
  }
  // Refills all buffers and pointers before processing. A test that wants its own samples or
  // aliased channels must call prepare(), edit, and then pass data_ to the object directly.
  abi::tresult process(std::uint32_t frames, abi::IParameterChanges* changes = nullptr,
                       abi::IEventList* events = nullptr, abi::ProcessContext* context = nullptr,
                       bool with_aux = true) {
    prepare(frames, changes, events, context, with_aux);
    return object_->process(data_);
  }

  PluginObject* object_ = nullptr;
  ComponentHandler handler_;
  std::vector<std::vector<float>> buffers_;
  // A member rather than a local, because the bus structures point into it after prepare()
  // returns.
  float* pointers_[6] = {};
  abi::AudioBusBuffers ins_[2] = {};
  abi::AudioBusBuffers out_ = {};
  abi::ProcessData data_ = {};
};

TEST_F(PluginObjectTest, SetupProcessingInitializesAndActivationResets) {
  // Two refusals with different codes: 64-bit samples are unsupported, a zero sample rate is an
  // invalid argument. Neither may reach the product, so its initialize count stays zero.
  abi::ProcessSetup wide{abi::kRealtime, abi::kSample64, 512, 48000.0};
  EXPECT_EQ(object_->setupProcessing(wide), abi::kResultFalse);
  abi::ProcessSetup no_rate{abi::kRealtime, abi::kSample32, 512, 0.0};
  EXPECT_EQ(object_->setupProcessing(no_rate), abi::kInvalidArgument);
  EXPECT_EQ(probe().initializes.load(), 0u);

  ASSERT_TRUE(activate(48000.0, 512));
  EXPECT_EQ(probe().initializes.load(), 1u);
  EXPECT_EQ(probe().resets.load(), 1u);
  EXPECT_EQ(object_->instance().buffer_config().sample_rate, 48000.0f);
  EXPECT_EQ(object_->instance().buffer_config().max_block_size, 512u);
  // Going inactive and active again with an unchanged setup only resets the product: initializes
  // stays at 1 while resets goes to 2.
  object_->setActive(0);
  ASSERT_EQ(object_->setActive(1), abi::kResultOk);
  EXPECT_EQ(probe().initializes.load(), 1u);
  EXPECT_EQ(probe().resets.load(), 2u);

  // A new arrangement takes effect at the next activation.
  object_->setActive(0);
  // The empty second arrangement turns the sidechain off. The changed layout makes the next
  // activation initialize the product again, and its list of aux inputs is then empty.
  abi::SpeakerArrangement in[] = {abi::speaker::kStereo, abi::speaker::kEmpty};
  abi::SpeakerArrangement out = abi::speaker::kStereo;
  ASSERT_EQ(object_->setBusArrangements(in, 2, &out, 1), abi::kResultOk);
  ASSERT_EQ(object_->setActive(1), abi::kResultOk);
  EXPECT_EQ(probe().initializes.load(), 2u);
  EXPECT_TRUE(object_->instance().audio_layout().aux_input_channels.empty());
}

TEST_F(PluginObjectTest, NotesArriveAtTheirOffsetsWithinTheSubBlockThatHoldsThem) {
  ASSERT_TRUE(activate(48000.0, 64));
  EventList events;
  events.note_on(5, 60);
  // The probe keeps the timing of the last note event, so the 20 expected below is the note-off's
  // offset.
  events.note_off(20, 60);
  ASSERT_EQ(process(32, nullptr, &events), abi::kResultOk);
  EXPECT_EQ(probe().notes_on.load(), 1u);
  EXPECT_EQ(probe().notes_off.load(), 1u);
  EXPECT_EQ(probe().last_note_timing.load(), 20);

  // Past the end of the block: the last sample.
  events.clear();
  // Offset 100 lies outside a block of 32 frames, so it is held to 31, the last valid index.
  events.note_on(100, 62);
  ASSERT_EQ(process(32, nullptr, &events), abi::kResultOk);
  EXPECT_EQ(probe().last_note_timing.load(), 31);

  // A parameter point at 10 splits the block; the note at 20 is 10 into the second part.
  events.clear();
  events.note_on(20, 64);
  ParameterChanges changes;
  // The point cuts the 32 frames into 0 to 9 and 10 to 31, which the product sees as two blocks.
  // The note at 20 falls in the second and arrives at 20 - 10 = 10.
  changes.add(plugin::host_param_id("gain"), 10, 0.25);
  const auto blocks = probe().blocks.load();
  ASSERT_EQ(process(32, &changes, &events), abi::kResultOk);
  EXPECT_EQ(probe().blocks.load(), blocks + 2);
  EXPECT_EQ(probe().last_note_timing.load(), 10);
}

TEST_F(PluginObjectTest, AHostBlockLongerThanAnnouncedRunsInSlicesWithEventsMovedAlong) {
  ASSERT_TRUE(activate(48000.0, 16));
  EventList events;
  // The slices cover frames 0 to 15, 16 to 31 and 32 to 39. Offset 35 falls in the third and
  // reaches the product as 35 - 32 = 3.
  events.note_on(35, 60);
  const auto blocks = probe().blocks.load();
  const auto frames = probe().frames.load();
  const auto aux = probe().aux_frames.load();
  ASSERT_EQ(process(40, nullptr, &events), abi::kResultOk);
  EXPECT_EQ(probe().blocks.load(), blocks + 3);  // 16 + 16 + 8
  EXPECT_EQ(probe().frames.load(), frames + 40);
  EXPECT_EQ(probe().last_note_timing.load(), 3);
  // The sidechain moves with the slices: every frame of it is seen exactly once.
  EXPECT_EQ(probe().aux_frames.load(), aux + 40);
}

TEST_F(PluginObjectTest, AnnouncedBlocksBeyondTheLargestAreCappedForTheProduct) {
  // Values on both sides of the limit: 8191 and 8192 pass unchanged, 8193 and 65536 both become
  // 8192. The setup itself succeeds each time, as slicing serves the longer host blocks.
  for (const auto& [announced, given] :
       {std::pair{8191, 8191u}, std::pair{8192, 8192u}, std::pair{8193, 8192u}, std::pair{65536, 8192u}}) {
    object_->setActive(0);
    ASSERT_TRUE(activate(48000.0, announced));
    EXPECT_EQ(object_->instance().buffer_config().max_block_size, given) << announced;
  }
}

TEST_F(PluginObjectTest, ASidechainTheHostDoesNotSendIsEmptyNotMissing) {
  ASSERT_TRUE(activate(44100.0, 64));
  ASSERT_EQ(process(64, nullptr, nullptr, nullptr, true), abi::kResultOk);
  EXPECT_EQ(probe().aux_frames.load(), 64u);
  ASSERT_EQ(process(64, nullptr, nullptr, nullptr, false), abi::kResultOk);
  // The probe's total stays at 64: the first block added its 64 sidechain frames, the second added
  // none.
  EXPECT_EQ(probe().aux_frames.load(), 64u);
  // The main input was copied to the output and the gain (0 dB) applied.
  EXPECT_FLOAT_EQ(buffers_[4][10], 0.5f);
}

TEST_F(PluginObjectTest, TempoReachesTheProductOnlyWhenMarkedValid) {
  ASSERT_TRUE(activate(44100.0, 64));
  // The state starts with no flags set, so the tempo of 140 must be ignored and the probe keeps
  // -1. With the flag set it reads 140 x 1000 = 140000.
  abi::ProcessContext ctx{};
  ctx.tempo = 140.0;
  ASSERT_EQ(process(64, nullptr, nullptr, &ctx), abi::kResultOk);
  EXPECT_EQ(probe().last_tempo_milli.load(), -1);
  ctx.state = abi::ProcessContext::kTempoValid;
  ASSERT_EQ(process(64, nullptr, nullptr, &ctx), abi::kResultOk);
  EXPECT_EQ(probe().last_tempo_milli.load(), 140000);
}

TEST_F(PluginObjectTest, EditorEditsReachTheHostAsGesturesAndAWholeStateAsARestart) {
  auto context = object_->gui_context();
  plugin::Param& gain = param("gain");
  const abi::ParamID gain_id = plugin::host_param_id("gain");
  context->begin_set_parameter(gain);
  context->set_parameter_normalized(gain, 0.75f);
  context->set_parameter_normalized(gain, 0.8f);
  context->end_set_parameter(gain);
  EXPECT_FLOAT_EQ(gain.normalized_value(), 0.8f) << "the edit is stored at once";
  // One begin, two performs and one end, in call order. Each value set within the gesture is
  // passed on, not just the final one.
  ASSERT_EQ(handler_.edits.size(), 4u);
  using Kind = ComponentHandler::Edit::Kind;
  EXPECT_EQ(handler_.edits[0].kind, Kind::Begin);
  EXPECT_EQ(handler_.edits[1].kind, Kind::Perform);
  EXPECT_FLOAT_EQ(static_cast<float>(handler_.edits[1].value), 0.75f);
  EXPECT_FLOAT_EQ(static_cast<float>(handler_.edits[2].value), 0.8f);
  EXPECT_EQ(handler_.edits[3].kind, Kind::End);
  for (const auto& e : handler_.edits) EXPECT_EQ(e.id, gain_id);
  EXPECT_TRUE(handler_.restarts.empty());

  // Changes a single value in a full copy of the state. The host hears of it through exactly one
  // restart that tells it to read the parameter values again.
  plugin::PluginState state = context->get_state();
  state.params["gain"] = -6.0f;
  context->set_state(state);
  EXPECT_FLOAT_EQ(gain.plain_value(), -6.0f);
  ASSERT_EQ(handler_.restarts.size(), 1u);
  EXPECT_EQ(handler_.restarts[0], abi::kParamValuesChanged);
  EXPECT_FALSE(context->request_resize()) << "no editor view is attached";
}

TEST_F(PluginObjectTest, InPlaceBuffersWithChannelsSwappedKeepEachChannelsInput) {
  // The host processes in place but hands output 0 the buffer of input 1 and output 1 that
  // of input 0: each output must still carry its own channel (the product is unity gain).
  ASSERT_TRUE(activate(48000.0, 64));
  prepare(16, nullptr, nullptr, nullptr, /*with_aux=*/false);
  // The channels need different values for a mix-up to show. Copying input 0 straight into output
  // 0 would overwrite input 1 with 0.25, and the right output would then get 0.25 instead of -0.5.
  std::fill(buffers_[0].begin(), buffers_[0].end(), 0.25f);
  std::fill(buffers_[1].begin(), buffers_[1].end(), -0.5f);
  // The output bus points into this array, so changing the entries after prepare() redirects what
  // data_ describes.
  pointers_[4] = pointers_[1];
  pointers_[5] = pointers_[0];
  ASSERT_EQ(object_->process(data_), abi::kResultOk);
  for (std::size_t i = 0; i < 16; ++i) {
    ASSERT_EQ(pointers_[4][i], 0.25f) << "left at " << i;
    ASSERT_EQ(pointers_[5][i], -0.5f) << "right at " << i;
  }
}

TEST_F(PluginObjectTest, ProcessingDoesNotAllocate) {
  ASSERT_TRUE(activate(48000.0, 32));
  ParameterChanges changes;
  EventList events;
  // Gain points at 0, 5, 10, 15, 20 and 25 split the first slice of 32 frames, the bypass point at
  // 40 falls in the second and the note-off at 70 in the third. Splitting, slicing and event
  // moving thus all run while allocations are counted.
  for (int k = 0; k < 6; ++k) changes.add(plugin::host_param_id("gain"), 5 * k, 0.1 * k);
  changes.add(plugin::host_param_id("bypass"), 40, 1.0);
  events.note_on(3, 60);
  events.note_off(70, 60);
  abi::ProcessContext ctx{};
  ctx.state = abi::ProcessContext::kTempoValid | abi::ProcessContext::kPlaying;
  ctx.tempo = 120.0;
  ASSERT_EQ(process(96, &changes, &events, &ctx), abi::kResultOk);  // the first block may set up
  // prepare() allocates, so it runs before counting starts, and the loop calls the object directly
  // instead of the process() helper.
  prepare(96, &changes, &events, &ctx);                             // three slices of the announced 32
  g_allocations.store(0);
  g_counting.store(true);
  for (int block = 0; block < 10; ++block) object_->process(data_);
  // Disarmed before the check, so that nothing gtest allocates is counted.
  g_counting.store(false);
  EXPECT_EQ(g_allocations.load(), 0);
}

TEST_F(PluginObjectTest, ControllerStateAppliesOnlyWhatDiffers) {
  ASSERT_TRUE(activate(48000.0, 128));
  const std::string chunk = object_->instance().save_state();
  MemoryStream same{chunk};
  ASSERT_EQ(object_->setComponentState(&same), abi::kResultOk);
  EXPECT_EQ(probe().initializes.load(), 1u) << "the object already holds this state";

  // Set behind the object's back, so the chunk now differs from what it holds. Applying it brings
  // the gain back to 0 and initializes the product a second time.
  param("gain").set_plain_value(12.0f);
  MemoryStream older{chunk};
  ASSERT_EQ(object_->setComponentState(&older), abi::kResultOk);
  EXPECT_FLOAT_EQ(param("gain").plain_value(), 0.0f);
  EXPECT_EQ(probe().initializes.load(), 2u);

  // The controller's own state is empty and accepted.
  MemoryStream controller_out;
  // The cast selects the controller's getState, since the component interface has a method of the
  // same name for the real state.
  EXPECT_EQ(static_cast<abi::IEditController*>(object_)->getState(&controller_out), abi::kResultOk);
  EXPECT_TRUE(controller_out.data().empty());
  MemoryStream controller_in;
  EXPECT_EQ(static_cast<abi::IEditController*>(object_)->setState(&controller_in), abi::kResultOk);
}

}  // namespace
}  // namespace brimholt::vst3

namespace brimholt::vst3 {
namespace {

// A product whose status and latency the test sets: it reports the latency from process,
// as products whose latency follows a parameter do.
struct Knobs {
  std::atomic<std::uint32_t> latency{0};
  std::atomic<int> kind{0};  // 0 normal, 1 tail, 2 keep alive
};

class ReportingParams final : public plugin::Params {
 public:
  // The entry points at the member below, so it is valid only as long as this object lives.
  std::vector<plugin::ParamEntry> param_map() override { return {{"level", &level, ""}}; }
  plugin::FloatParam level{"Level", 0.5f, plugin::FloatRange::linear(0.0f, 1.0f)};
};

// Leaves the audio buffer untouched, so what a test finds in the output is what the wrapping
// object put there before calling the product.
class ReportingPlugin final : public plugin::Plugin {
 public:
  explicit ReportingPlugin(std::shared_ptr<Knobs> knobs) : knobs_(std::move(knobs)) {}
  plugin::Params& params() override { return params_; }
  bool initialize(const plugin::AudioLayout&, const plugin::BufferConfig&, plugin::InitContext&) override {
    return true;
  }
  void reset() noexcept override {}
  plugin::ProcessStatus process(plugin::AudioBuffer&, const plugin::AuxBuffers&,
                                plugin::ProcessContext& context) noexcept override {
    // Set on each block, changed or not, so it is up to the object to tell a new latency from a
    // repeated one.
    context.set_latency_samples(knobs_->latency.load());
    switch (knobs_->kind.load()) {
      case 1: return plugin::ProcessStatus::tail(500);
      case 2: return plugin::ProcessStatus::keep_alive();
      default: return plugin::ProcessStatus::normal();
    }
  }

 private:
  std::shared_ptr<Knobs> knobs_;
  ReportingParams params_;
};

// Holds an object around the reporting product. Each test calls make() itself, rather than SetUp,
// because it chooses between an effect and an instrument.
class ReportingProductTest : public ::testing::Test {
 protected:
  void make(bool instrument) {
    description_.name = "Reporting";
    description_.version = "0.6.1";
    description_.vst3_class_id = "BrimholtReport00";
    plugin::AudioLayout layout;
    // Zero main input channels is what makes the layout an instrument's: the object then offers no
    // audio input bus.
    if (instrument) layout.main_input_channels = 0;
    description_.audio_layouts = {layout};
    description_.midi_input = instrument;
    // The lambda takes its own share of the knobs, so the plugin and the test work on the same
    // ones.
    description_.create = [k = knobs_] { return std::make_unique<ReportingPlugin>(k); };
    object_ = PluginObject::create(description_);
    object_->initialize(nullptr);
    object_->setComponentHandler(&handler_);
    abi::ProcessSetup setup{abi::kRealtime, abi::kSample32, 64, 48000.0};
    ASSERT_EQ(object_->setupProcessing(setup), abi::kResultOk);
    ASSERT_EQ(object_->setActive(1), abi::kResultOk);
  }
  void TearDown() override {
    // Stays null when a test never called make().
    if (!object_) return;
    object_->terminate();
    EXPECT_EQ(object_->release(), 0u);
  }
  // One block; the output starts as host garbage (1.0).
  void process(std::uint32_t frames, bool with_input) {
    // Output and input differ, 1.0 against 0.25, so a test can tell copied input, cleared output
    // and untouched host data apart.
    out_.assign(2, std::vector<float>(frames, 1.0f));
    in_.assign(2, std::vector<float>(frames, 0.25f));
    float* out_ptrs[2] = {out_[0].data(), out_[1].data()};
    float* in_ptrs[2] = {in_[0].data(), in_[1].data()};
    abi::AudioBusBuffers in{};
    in.num_channels = 2;
    in.channel_buffers32 = in_ptrs;
    abi::AudioBusBuffers out{};
    out.num_channels = 2;
    out.channel_buffers32 = out_ptrs;
    abi::ProcessData data{};
    data.symbolic_sample_size = abi::kSample32;
    data.num_samples = static_cast<abi::int32>(frames);
    // Without input the host passes no bus at all, with a null pointer rather than an empty bus.
    data.num_inputs = with_input ? 1 : 0;
    data.inputs = with_input ? &in : nullptr;
    data.num_outputs = 1;
    data.outputs = &out;
    ASSERT_EQ(object_->process(data), abi::kResultOk);
  }

  std::shared_ptr<Knobs> knobs_ = std::make_shared<Knobs>();
  plugin::PluginDescription description_;
  PluginObject* object_ = nullptr;
  ComponentHandler handler_;
  std::vector<std::vector<float>> in_, out_;
};

TEST_F(ReportingProductTest, ALatencyReportedWhileProcessingReachesTheHostAtItsNextMainThreadCall) {
  make(false);
  knobs_->latency = 256;
  process(64, true);
  EXPECT_FALSE(handler_.saw_restart(abi::kLatencyChanged)) << "never from the audio thread";
  // An ordinary main-thread call that has nothing to do with latency: the object uses it to
  // deliver the change left pending by the audio block.
  ASSERT_EQ(object_->setParamNormalized(plugin::host_param_id("level"), 0.25), abi::kResultOk);
  EXPECT_TRUE(handler_.saw_restart(abi::kLatencyChanged));
  EXPECT_EQ(object_->getLatencySamples(), 256u);
  // Cleared so that the second block, reporting 256 again, can be shown to cause no further
  // restart.
  handler_.restarts.clear();
  process(64, true);
  object_->flush_host_notifications();
  EXPECT_TRUE(handler_.restarts.empty()) << "unchanged latency, nothing to tell";
}

TEST_F(ReportingProductTest, TailFollowsTheLastProcessStatus) {
  make(false);
  EXPECT_EQ(object_->getTailSamples(), abi::kNoTail);
  // Ends with the normal status, which shows that the tail also falls back from infinite to none
  // and is not merely raised.
  const std::pair<int, abi::uint32> cases[] = {{1, 500u}, {2, abi::kInfiniteTail}, {0, abi::kNoTail}};
  for (const auto& [kind, tail] : cases) {
    knobs_->kind = kind;
    process(32, true);
    EXPECT_EQ(object_->getTailSamples(), tail) << kind;
  }
  // The main input is copied to the output the product works on in place.
  EXPECT_EQ(out_[1][31], 0.25f);
}

TEST_F(ReportingProductTest, AnInstrumentStartsFromSilenceNotFromWhatTheHostLeftInItsBuffers) {
  make(true);
  EXPECT_EQ(object_->getTailSamples(), abi::kInfiniteTail) << "until it says otherwise";
  EXPECT_EQ(object_->getBusCount(abi::kAudio, abi::kInput), 0);
  // The buffers begin at 1.0 and the plugin writes nothing, so the zeros below can only come from
  // the object clearing the output first.
  process(48, false);
  for (const auto& ch : out_) {
    for (const float v : ch) ASSERT_EQ(v, 0.0f);
  }
}

}  // namespace
}  // namespace brimholt::vst3

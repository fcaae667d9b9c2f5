// The wrapper from the inside: the framework's test product (linked into this program
// with its clap_entry) shows what reached it through its probe, and a small scripted
// product covers instruments, tails, keep-alive and latency reported while processing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "framework/clap/module.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/clap/wrapper.h"
#include "framework/plugin/gui_context.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/test_product/test_gain.h"

// Without extern, a const at namespace scope would have internal linkage and need a value here.
// This line only declares the symbol that TestGain passes to PluginModule::linked.
extern "C" const clap_plugin_entry_t clap_entry;

// ---- allocation counting on the thread that is inside a process call

namespace {
// Per thread, so only a thread whose own hook switched it on is counted. Work on other threads
// during a measured block does not disturb the result.
thread_local bool counting_allocations = false;
// Set to zero by the test before each measured block and read after it. It is atomic because the
// replaced operators below can run on any thread.
std::atomic<int> allocations{0};

// A request for zero bytes becomes one byte, because malloc(0) may return null and null has to
// mean out of memory here. The count goes up before malloc, so a failed attempt counts too.
void* counted_alloc(std::size_t size) {
  if (counting_allocations) allocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators covers the whole program, including the product and the framework
// linked into it. That is how an allocation deep inside process is noticed.
void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
// The nothrow forms cannot go through counted_alloc: its bad_alloc would leave a noexcept function
// and end the program. They report failure by returning null instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting_allocations) allocations.fetch_add(1);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (counting_allocations) allocations.fetch_add(1);
  return std::malloc(size ? size : 1);
}
// The matching deletes have to be replaced as well, since memory from malloc may only go back
// through free. The sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace brimholt::clap::testing {
namespace {

using test_product::TestGainPlugin;
using test_product::TestGainProbe;

// ---- the test product, through the entry linked into this program

struct TestGain {
  // The order of these members matters. The plugin is built from the module and the host, and
  // members are destroyed in reverse, so the plugin goes first while both still exist.
  std::unique_ptr<PluginModule> module = PluginModule::linked(clap_entry);
  TestHost host;
  std::unique_ptr<TestPlugin> plugin = std::make_unique<TestPlugin>(*module, host);

  // Reaches the C++ wrapper behind the same C struct the host calls use, so a test can drive the
  // plugin as a host and look inside it at once.
  ClapPlugin& wrapper() { return ClapPlugin::from(plugin->clap()); }
  // The unchecked cast holds only because clap_entry in this program creates the test product.
  // Scripted plugins need their own fixture.
  TestGainPlugin& product() { return static_cast<TestGainPlugin&>(wrapper().instance().plugin()); }
  TestGainProbe& probe() { return *product().probe(); }
  // The lookup result is used unchecked, so the name must be one of the product's parameters.
  clap_id id(const char* name) { return plugin->param_named(name)->id; }
};

Channels constant(std::size_t channels, std::size_t frames, float value) {
  return Channels(channels, std::vector<float>(frames, value));
}

TEST(ClapWrapper, ParameterChangeShowsFromItsSampleOn) {
  // Offsets 0 and 511 are the first and last sample of the block, where an off-by-one would show.
  // Each round builds a new plugin, so the gain starts from unity every time.
  for (const std::uint32_t offset : {0u, 1u, 200u, 511u}) {
    SCOPED_TRACE(offset);
    TestGain t;
    ASSERT_TRUE(t.plugin->activate(48000.0, 1, 512));
    AudioIO io;
    // The main input is all ones, so the output samples are the applied gain itself. The second
    // port is the aux input, kept silent.
    io.inputs = {constant(2, 512, 1.0f), constant(2, 512, 0.0f)};
    InputEvents events;
    events.param_value(offset, t.id("Gain"), 6.0);
    t.plugin->process(io, 512, &events);
    const auto& left = io.outputs.at(0).at(0);
    for (std::uint32_t i = 0; i < offset; ++i) ASSERT_EQ(left[i], 1.0f) << "changed early at " << i;
    // Only a rise is asked for at the offset itself, so a gain that ramps toward 6 instead of
    // jumping also passes.
    EXPECT_GT(left[offset], 1.0f);
    EXPECT_EQ(t.plugin->value(t.id("Gain")), 6.0);
  }
}

TEST(ClapWrapper, NotesReachTheProductWithTheirTimings) {
  TestGain t;
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, 256));
  InputEvents events;
  events.note_on(10, 0, 60, 0.8, 7);
  events.note_off(20, 0, 60);
  events.midi(30, 0x91, 64, 100);
  events.midi(40, 0x91, 64, 0);                               // note on with velocity 0: off
  events.note(CLAP_EVENT_NOTE_ON, 50, 0, 61, 1.0, -1, 0, 3);  // another event space
  events.note(CLAP_EVENT_NOTE_ON, 60, 0, 62, 1.0, -1, 1);     // a note port we do not have
  events.note_on(70, 0, -1);                                  // names no key
  // The wrapper first clamps 900 to the block length, 256, and the product then sees the note at
  // 255, the last valid sample.
  events.note_on(900, 2, 65);                                 // past the end: last sample
  AudioIO io;
  t.plugin->process(io, 256, &events);
  // The three starts are keys 60, 64 and 65; keys 61 and 62 and the event without a key are
  // dropped. The two ends are key 60 at 20 and key 64 at 40.
  EXPECT_EQ(t.probe().notes_on.load(), 3u);
  EXPECT_EQ(t.probe().notes_off.load(), 2u);
  EXPECT_EQ(t.probe().last_note_timing.load(), 255);
}

TEST(ClapWrapper, WildcardNoteOffsEndSoundingNotes) {
  TestGain t;
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, 256));
  InputEvents events;
  events.note_on(0, 0, 60, 1.0, 1);
  events.note_on(0, 0, 62, 1.0, 2);
  events.note_on(0, 1, 60, 1.0, 3);
  events.note_off(5, 0, -1);   // both notes on channel 0
  events.note_off(6, -1, -1);  // what is left
  events.note_off(7, -1, -1);  // nothing
  AudioIO io;
  t.plugin->process(io, 64, &events);
  EXPECT_EQ(t.probe().notes_on.load(), 3u);
  // Two ends come from the first wildcard, one from the second and none from the third. The
  // product gets one concrete note off per sounding note and never has to interpret a wildcard.
  EXPECT_EQ(t.probe().notes_off.load(), 3u);
  // Reset forgets sounding notes.
  InputEvents more;
  more.note_on(0, 0, 40);
  t.plugin->process(io, 64, &more);
  // Key 40 is still sounding here. If reset left it in the wrapper's note list, the wildcard below
  // would produce a fourth note off.
  t.plugin->reset();
  InputEvents off;
  off.note_off(0, -1, -1);
  t.plugin->process(io, 64, &off);
  EXPECT_EQ(t.probe().notes_off.load(), 3u);
}

TEST(ClapWrapper, TransportIsPassedAsGivenAndSplitsTheBlockWhereItChanges) {
  TestGain t;
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, 512));
  AudioIO io;
  t.plugin->process(io, 512);
  EXPECT_EQ(t.probe().last_tempo_milli.load(), -1) << "a tempo was made up";

  clap_event_transport_t transport{};
  transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
  transport.tempo = 100.0;
  t.plugin->process(io, 512, nullptr, nullptr, &transport);
  // The probe holds thousandths, so a tempo of 100.0 reads as 100000.
  EXPECT_EQ(t.probe().last_tempo_milli.load(), 100000);

  transport.flags = CLAP_TRANSPORT_IS_PLAYING;  // tempo field set but not valid
  transport.tempo = 90.0;
  t.plugin->process(io, 512, nullptr, nullptr, &transport);
  // The unflagged 90.0 must not arrive, so the probe still shows the tempo of the block before.
  EXPECT_EQ(t.probe().last_tempo_milli.load(), 100000);

  InputEvents change;
  clap_event_transport_t later{};
  later.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
  later.tempo = 140.0;
  change.transport(300, later);
  const auto blocks = t.probe().blocks.load();
  t.plugin->process(io, 512, &change, nullptr, &transport);
  // The change at 300 cuts 512 frames into one run of 300 and one of 212, hence two more blocks.
  // The tempo seen last is that of the second run.
  EXPECT_EQ(t.probe().blocks.load(), blocks + 2);
  EXPECT_EQ(t.probe().last_tempo_milli.load(), 140000);
}

TEST(ClapWrapper, AuxInputReachesTheProductWhenTheHostConnectsIt) {
  TestGain t;
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, 256));
  AudioIO io;
  t.plugin->process(io, 256);
  // AudioIO without explicit inputs still connects the aux port, so all 256 frames are seen.
  EXPECT_EQ(t.probe().aux_frames.load(), 256u);

  // A host that passes only the main input: the product sees no aux channels.
  std::vector<float> left(64, 0.0f), right(64, 0.0f), out_l(64), out_r(64);
  EXPECT_NE(t.plugin->process_raw(64, {{left.data(), right.data()}}, {{out_l.data(), out_r.data()}}),
            CLAP_PROCESS_ERROR);
  // Still 256: the 64-frame block left the figure alone because no aux channels were bound for it.
  EXPECT_EQ(t.probe().aux_frames.load(), 256u);
}

TEST(ClapWrapper, CrossWiredBuffersAreReadBeforeTheyAreWritten) {
  TestGain t;
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, 64));
  // The host hands output L the memory of input R and output R that of input L.
  float a[64], b[64];
  std::fill_n(a, 64, 0.25f);
  std::fill_n(b, 64, -0.5f);
  // Copying channel by channel would fail here. Writing input L into b first destroys input R, and
  // both outputs would end up as 0.25.
  ASSERT_NE(t.plugin->process_raw(64, {{a, b}}, {{b, a}}), CLAP_PROCESS_ERROR);
  // Unity gain: output L (in b) holds input L, output R (in a) holds input R.
  for (int i = 0; i < 64; ++i) {
    ASSERT_EQ(b[i], 0.25f) << i;
    ASSERT_EQ(a[i], -0.5f) << i;
  }
}

TEST(ClapWrapper, EditorEditsLeaveAsGesturesAndValuesInOrder) {
  TestGain t;
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, 256));
  // This is the context an editor would hold, so the edits below take the same path as edits made
  // by a user, without opening a window.
  auto context = t.wrapper().gui_context();
  plugin::ParamSetter setter(*context);
  const auto& params = t.product().test_params();
  setter.begin_set_parameter(params.gain);
  setter.set_parameter(params.gain, 3.0f);
  setter.set_parameter(params.gain, 4.5f);
  setter.end_set_parameter(params.gain);
  setter.begin_set_parameter(params.flavour);
  setter.set_parameter(params.flavour, 2.0f);
  setter.end_set_parameter(params.flavour);
  EXPECT_EQ(t.plugin->value(t.id("Gain")), 4.5) << "the edit is visible at once";
  // One request per queued edit: four for the gain (begin, two values, end) and three for the
  // flavour.
  EXPECT_EQ(t.host.calls().params_flush_requests.load(), 7);

  const clap_id gain = t.id("Gain");
  const clap_id flavour = t.id("Flavour");
  using E = OutputEvent;
  // Events leave at time 0 with values in plain units. Both gain values are kept; the queue does
  // not merge them into the last one.
  const std::vector<OutputEvent> all = {E{0, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0, gain, 0.0},
                                        E{0, CLAP_EVENT_PARAM_VALUE, 0, gain, 3.0},
                                        E{0, CLAP_EVENT_PARAM_VALUE, 0, gain, 4.5},
                                        E{0, CLAP_EVENT_PARAM_GESTURE_END, 0, gain, 0.0},
                                        E{0, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0, flavour, 0.0},
                                        E{0, CLAP_EVENT_PARAM_VALUE, 0, flavour, 2.0},
                                        E{0, CLAP_EVENT_PARAM_GESTURE_END, 0, flavour, 0.0}};

  // A host list with room for three: the rest follows in the next call, in order.
  OutputEvents small(3);
  AudioIO io;
  t.plugin->process(io, 64, nullptr, &small);
  // The fourth event is refused by the full list and stays at the front of the queue, so it
  // becomes the first event of the next call.
  EXPECT_EQ(small.events(), std::vector<OutputEvent>(all.begin(), all.begin() + 3));
  OutputEvents rest;
  // A flush drains the same queue as process, so a gesture begun in one may be finished in the
  // other.
  t.plugin->flush(InputEvents{}, &rest);
  EXPECT_EQ(rest.events(), std::vector<OutputEvent>(all.begin() + 3, all.end()));
  OutputEvents nothing;
  t.plugin->process(io, 64, nullptr, &nothing);
  EXPECT_TRUE(nothing.events().empty());

  // A whole state from the editor: the host rescans values and marks the session dirty.
  auto state = context->get_state();
  // The state is the one just read, so no value differs, yet the host still has to be told once.
  context->set_state(state);
  EXPECT_EQ(t.host.calls().params_rescans.load(), 1);
  EXPECT_TRUE(t.host.calls().params_rescan_flags.load() & CLAP_PARAM_RESCAN_VALUES);
  EXPECT_EQ(t.host.calls().state_dirty.load(), 1);
}

TEST(ClapWrapper, LatencyIsToldOnlyWhileActivatingAndOtherwiseAsksForARestart) {
  TestGain t;
  InputEvents set128;
  set128.param_value(0, t.id("Latency"), 128.0);
  // A flush works while inactive. The parameter is already at 128 when activate asks the instance
  // for its latency.
  t.plugin->flush(set128);
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, 256));
  EXPECT_EQ(t.plugin->latency()->get(t.plugin->clap()), 128u);
  EXPECT_EQ(t.host.calls().latency_changed.load(), 1);

  // A stored state with another latency, loaded while active.
  TestGain other;
  InputEvents set256;
  set256.param_value(0, other.id("Latency"), 256.0);
  other.plugin->flush(set256);
  const auto state = other.plugin->save();
  ASSERT_TRUE(state);
  ASSERT_TRUE(t.plugin->load(*state));
  EXPECT_EQ(t.host.calls().restart_requests.load(), 1);
  // Still 1: while active the wrapper may only ask for a restart. The new figure is told inside
  // the next activate.
  EXPECT_EQ(t.host.calls().latency_changed.load(), 1);

  // The host restarts us: now it hears of it.
  t.plugin->deactivate();
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, 256));
  EXPECT_EQ(t.plugin->latency()->get(t.plugin->clap()), 256u);
  EXPECT_EQ(t.host.calls().latency_changed.load(), 2);
  // Same latency again: nothing to tell.
  t.plugin->deactivate();
  // The rate differs but the latency in samples does not, and the samples are what the wrapper
  // compares.
  ASSERT_TRUE(t.plugin->activate(96000.0, 1, 256));
  EXPECT_EQ(t.host.calls().latency_changed.load(), 2);
  EXPECT_EQ(t.host.calls().latency_changed_outside_activate.load(), 0);
}

TEST(ClapWrapper, LongAndBusyBlocksAreSplitWithoutMovingAnyChange) {
  // A host block longer than the product's limit and more value events than the wrapper
  // stores at once: the output is what the product gives with the same automation.
  const std::uint32_t frames = 20000;
  TestGain t;
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, frames));
  const clap_id gain = t.id("Gain");
  InputEvents events;
  std::vector<brimholt::testing::Automation> automation;
  for (std::uint32_t i = 0; i < 9000; ++i) {
    // Offsets run 1, 2, 4, 7, 8, 10 and so on: strictly rising but unevenly spaced, and ending at
    // 17998, inside the block. Changes therefore fall on both sides of the internal splits.
    const std::uint32_t at = i * 2 + (i % 3 == 0 ? 1 : 0);
    // Values cycle from -24 to 23, so neighbouring changes always differ and a lost or shifted one
    // alters the output.
    const float v = static_cast<float>(static_cast<int>(i % 48) - 24);
    events.param_value(at, gain, v);
    automation.push_back({at, "gain", v, false});
  }
  const auto input = noise(2, frames, 3);
  AudioIO io;
  io.inputs = {input, constant(2, frames, 0.0f)};
  ASSERT_NE(t.plugin->process(io, frames, &events), CLAP_PROCESS_ERROR);

  // The reference runs the same product through the offline host, without the CLAP wrapper, in
  // blocks of the product's largest size. The results must be identical, not merely close.
  brimholt::testing::OfflineHost reference(plugin::product_description());
  ASSERT_TRUE(reference.activate(48000.0f, plugin::kMaxBlockFrames));
  const auto want = reference.render(input, plugin::kMaxBlockFrames, automation, {}, {constant(2, frames, 0.0f)});
  EXPECT_TRUE(identical(io.outputs.at(0), want.output));
}

TEST(ClapWrapper, ProcessAllocatesNothing) {
  TestGain t;
  ASSERT_TRUE(t.plugin->activate(48000.0, 1, 512));
  auto context = t.wrapper().gui_context();
  plugin::ParamSetter setter(*context);
  const auto& params = t.product().test_params();

  // Everything prepared outside the process calls.
  InputEvents events;
  for (std::uint32_t i = 0; i < 500; ++i) events.param_value(i, t.id(i % 2 ? "Gain" : "Tone"), i % 2 ? -3.0 : 700.0);
  events.note_on(3, 0, 60);
  events.note_off(9, -1, -1);
  events.midi(11, 0x90, 50, 20);
  clap_event_transport_t tr{};
  tr.flags = CLAP_TRANSPORT_HAS_TEMPO;
  tr.tempo = 120.0;
  events.transport(100, tr);
  // One buffer holds six channels of 512 frames: two main inputs, two aux inputs and two outputs,
  // in that order. The ports below only point into it.
  std::vector<float> buffers(6 * 512, 0.25f);
  const TestPlugin::Ports inputs = {{&buffers[0], &buffers[512]}, {&buffers[1024], &buffers[1536]}};
  const TestPlugin::Ports outputs = {{&buffers[2048], &buffers[2560]}};
  // The host's output list must not allocate either: process_raw's default drops events.
  auto process = [&] { return t.plugin->process_raw(512, inputs, outputs, &events, nullptr, &tr); };
  // The first block runs uncounted, so only the four later blocks are measured.
  process();  // first block
  for (int block = 0; block < 4; ++block) {
    // Queued before counting starts, so each measured block also has three editor edits to send to
    // the host.
    setter.begin_set_parameter(params.gain);
    setter.set_parameter(params.gain, static_cast<float>(block));
    setter.end_set_parameter(params.gain);
    allocations = 0;
    // The test host calls the hook on entering and leaving an audio-thread call, so the rest of
    // the loop is not counted. The lambda captures nothing, as the flag is a thread-local global.
    t.host.audio_thread_hook = [](bool inside) { counting_allocations = inside; };
    const auto status = process();
    // Reset runs while the hook is still installed, so it is held to the same rule as process.
    t.plugin->reset();
    t.host.audio_thread_hook = nullptr;
    EXPECT_NE(status, CLAP_PROCESS_ERROR);
    EXPECT_EQ(allocations.load(), 0) << "block " << block;
  }
}

// ---- a scripted product for the paths the test product does not take

struct Script {
  // Atomics let the test change the script between blocks while process reads it, whichever thread
  // process runs on.
  std::atomic<int> status_kind{0};  // 0 normal, 1 tail, 2 keep alive
  std::atomic<std::uint32_t> tail{0};
  std::atomic<std::int64_t> report_latency{-1};  // reported from process when >= 0
  std::atomic<float> fill{0.0f};                 // added to every output sample
};

// One script shared by every scripted plugin in the program. The plugin is created through the C
// entry, so the test has no direct way to pass it settings.
Script& script() {
  static Script s;
  return s;
}

class ScriptParams : public plugin::Params {
 public:
  // The processing ignores this parameter. It exists so the plugin has one with a group, which
  // GroupsAppearAsModules looks up.
  plugin::FloatParam level{"Level", 0.0f, plugin::FloatRange::linear(0.0f, 1.0f)};
  std::vector<plugin::ParamEntry> param_map() override { return {{"level", &level, "Main"}}; }
};

class ScriptedPlugin : public plugin::Plugin {
 public:
  plugin::Params& params() override { return params_; }
  bool initialize(const plugin::AudioLayout&, const plugin::BufferConfig&, plugin::InitContext&) override {
    return true;
  }
  void reset() noexcept override {}
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                plugin::ProcessContext& context) noexcept override {
    // Adds to the buffer instead of overwriting it, so anything the wrapper failed to clear would
    // show in the output.
    for (std::uint32_t c = 0; c < buffer.channels(); ++c)
      for (std::uint32_t i = 0; i < buffer.samples(); ++i) buffer.channel(c)[i] += script().fill.load();
    // A negative value means no report at all, which differs from reporting a latency of zero.
    if (const auto l = script().report_latency.load(); l >= 0)
      context.set_latency_samples(static_cast<std::uint32_t>(l));
    switch (script().status_kind.load()) {
      case 1: return plugin::ProcessStatus::tail(script().tail.load());
      case 2: return plugin::ProcessStatus::keep_alive();
      default: return plugin::ProcessStatus::normal();
    }
  }

 private:
  ScriptParams params_;
};

const plugin::PluginDescription& instrument_description() {
  static const plugin::PluginDescription d = [] {
    plugin::PluginDescription desc;
    desc.name = "Scripted Instrument";
    desc.clap_id = "audio.brimholt.scripted";
    desc.clap_description = "A scripted instrument for the wrapper's tests";
    desc.clap_features = {"instrument", "drum"};
    desc.vst3_class_id = "BrimholtScripted";
    plugin::AudioLayout layout;
    // No main input channels makes this an instrument, so the wrapper has no input to pass on and
    // must give the product silence.
    layout.main_input_channels = 0;
    layout.aux_input_channels = {1};
    // Left empty on purpose: the wrapper then has to supply its own port name.
    layout.aux_input_names = {""};
    desc.audio_layouts = {layout};
    desc.midi_input = false;  // an instrument takes notes all the same
    desc.create = [] { return std::make_unique<ScriptedPlugin>(); };
    return desc;
  }();
  return d;
}

// Built on the first factory request and kept until the program ends, so several fixtures in turn
// can use the same entry.
const Module& scripted_module() {
  static const Module module(instrument_description());
  return module;
}

// In order: version, init, deinit and get_factory. The lambdas capture nothing, so they convert to
// plain C function pointers.
const clap_plugin_entry_t scripted_entry = {CLAP_VERSION_INIT, [](const char*) { return true; }, [] {},
                                            [](const char* id) { return scripted_module().get_factory(id); }};

struct Scripted {
  // The script outlives each test, so it is put back to neutral here. The members, plugin
  // included, are built before this body runs; that is early enough because the script is read
  // only in process.
  Scripted() {
    script().status_kind = 0;
    script().tail = 0;
    script().report_latency = -1;
    script().fill = 0.0f;
  }
  std::unique_ptr<PluginModule> module = PluginModule::linked(scripted_entry);
  TestHost host;
  std::unique_ptr<TestPlugin> plugin = std::make_unique<TestPlugin>(*module, host);
};

TEST(ClapWrapperScripted, InstrumentHasNoMainInputAndStartsFromSilence) {
  Scripted s;
  ASSERT_TRUE(s.plugin->ok());
  const auto inputs = s.plugin->audio_port_infos(true);
  ASSERT_EQ(inputs.size(), 1u);
  // With no main input the aux port moves up to index 0, yet it must not be flagged as main.
  EXPECT_FALSE(inputs[0].flags & CLAP_AUDIO_PORT_IS_MAIN);
  EXPECT_STREQ(inputs[0].name, "Aux Input");
  EXPECT_STREQ(inputs[0].port_type, CLAP_PORT_MONO);
  const auto outputs = s.plugin->audio_port_infos(false);
  ASSERT_EQ(outputs.size(), 1u);
  // There is no main input to share a buffer with, so the output names no in-place partner.
  EXPECT_EQ(outputs[0].in_place_pair, CLAP_INVALID_ID);
  EXPECT_EQ(s.plugin->note_port_infos(true).size(), 1u) << "instruments take notes";

  ASSERT_TRUE(s.plugin->activate(44100.0, 1, 128));
  script().fill = 0.5f;
  // Whatever the host left in its output buffers, the product starts from silence.
  std::vector<float> left(128, 9.0f), right(128, -9.0f), aux(128, 0.0f);
  // The host's first input port is the aux port here; no slot is left for the missing main input.
  ASSERT_NE(s.plugin->process_raw(128, {{aux.data()}}, {{left.data(), right.data()}}), CLAP_PROCESS_ERROR);
  for (int i = 0; i < 128; ++i) {
    // Exactly 0.5 is the fill on top of silence. With the old contents still there, the left
    // channel would read 9.5.
    ASSERT_EQ(left[static_cast<std::size_t>(i)], 0.5f) << i;
    ASSERT_EQ(right[static_cast<std::size_t>(i)], 0.5f) << i;
  }
}

TEST(ClapWrapperScripted, StatusesMapToTheirProcessResultsAndTail) {
  Scripted s;
  ASSERT_TRUE(s.plugin->activate(48000.0, 1, 128));
  AudioIO io;
  EXPECT_EQ(s.plugin->process(io, 128), CLAP_PROCESS_CONTINUE_IF_NOT_QUIET);
  EXPECT_EQ(s.plugin->tail()->get(s.plugin->clap()), 0u);
  // The tail was 0 and stays 0, so there is nothing to announce.
  EXPECT_EQ(s.host.calls().tail_changed.load(), 0);

  script().status_kind = 1;
  script().tail = 4800;
  EXPECT_EQ(s.plugin->process(io, 128), CLAP_PROCESS_TAIL);
  EXPECT_EQ(s.plugin->tail()->get(s.plugin->clap()), 4800u);
  EXPECT_EQ(s.plugin->process(io, 128), CLAP_PROCESS_TAIL);
  EXPECT_EQ(s.host.calls().tail_changed.load(), 1) << "told once per change";

  script().status_kind = 2;
  EXPECT_EQ(s.plugin->process(io, 128), CLAP_PROCESS_CONTINUE);
  // CLAP treats a tail of INT32_MAX or more as infinite, so any value from there up passes.
  EXPECT_GE(s.plugin->tail()->get(s.plugin->clap()), static_cast<std::uint32_t>(INT32_MAX));
  EXPECT_EQ(s.host.calls().tail_changed.load(), 2);
}

TEST(ClapWrapperScripted, LatencyReportedWhileProcessingAsksForARestart) {
  Scripted s;
  ASSERT_TRUE(s.plugin->activate(48000.0, 1, 128));
  EXPECT_EQ(s.host.calls().latency_changed.load(), 0);
  script().report_latency = 64;
  AudioIO io;
  s.plugin->process(io, 128);
  EXPECT_EQ(s.host.calls().restart_requests.load(), 1);
  EXPECT_EQ(s.host.calls().latency_changed.load(), 0);
  // The script reports 64 again in this block, and the repeated figure must not cause a second
  // request.
  s.plugin->process(io, 128);
  EXPECT_EQ(s.host.calls().restart_requests.load(), 1) << "asked again for the same latency";
  s.plugin->deactivate();
  ASSERT_TRUE(s.plugin->activate(48000.0, 1, 128));
  // The latency was 0 at the first activation and is 64 now, so the host hears of it exactly once,
  // inside activate.
  EXPECT_EQ(s.host.calls().latency_changed.load(), 1);
  EXPECT_EQ(s.plugin->latency()->get(s.plugin->clap()), 64u);
  EXPECT_EQ(s.host.calls().latency_changed_outside_activate.load(), 0);
}

TEST(ClapWrapperScripted, GroupsAppearAsModules) {
  Scripted s;
  const auto infos = s.plugin->param_infos();
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_STREQ(infos[0].module, "Main");
  EXPECT_EQ(infos[0].flags & CLAP_PARAM_IS_STEPPED, 0u);
}

}  // namespace
}  // namespace brimholt::clap::testing

// A product's state through the host's streams: save, load into a fresh instance, save
// again byte for byte, streams that move a few bytes per call, and states that must be
// refused without any change.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "framework/clap/tests/conformance_support.h"

namespace brimholt::clap::testing {
namespace {

// Fixture for the cases that run once per product; the round trip needs its own class because it
// also takes a parameter.
class ClapState : public ClapConformance {};

// Draws one value per parameter in the order of param_infos and sends them all at time 0 through
// flush, so no processing is needed. The same seed gives the same draws within one build, so a
// failure can be repeated.
void randomise(TestPlugin& plugin, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  InputEvents events;
  for (const auto& info : plugin.param_infos()) events.param_value(0, info.id, value_at(info, unit(rng)));
  plugin.flush(events);
}

// Upper limits on the bytes one stream call moves, for each direction; SIZE_MAX leaves the calls
// uncut.
struct Chunking {
  std::size_t save_bytes;
  std::size_t load_bytes;
};

class ClapStateRoundTrip : public ClapConformance, public ::testing::WithParamInterface<Chunking> {};

TEST_P(ClapStateRoundTrip, FreshInstanceGetsTheSameStateAndSavesItIdentically) {
  TestPlugin& original = *plugin_;
  ASSERT_TRUE(original.state());
  randomise(original, 11);
  const auto saved = original.save(GetParam().save_bytes);
  ASSERT_TRUE(saved);
  ASSERT_FALSE(saved->empty());
  // Nothing may touch the parameters between the two saves, as they are compared byte for byte.
  EXPECT_EQ(original.save(), saved) << "a stream taking fewer bytes per call changed what was saved";

  const auto restored_plugin = make_plugin();
  TestPlugin& restored = *restored_plugin;
  ASSERT_TRUE(restored.load(*saved, GetParam().load_bytes));
  // The values are checked apart from the bytes, so a failure shows whether the parameters or only
  // their saved form went wrong.
  EXPECT_EQ(restored.values(), original.values());
  EXPECT_EQ(restored.save(GetParam().save_bytes), saved);
}

// Whole streams, then small prime numbers of bytes per call.
INSTANTIATE_TEST_SUITE_P(Streams, ClapStateRoundTrip,
                         ::testing::Values(Chunking{SIZE_MAX, SIZE_MAX}, Chunking{7, 7}, Chunking{1, 3},
                                           Chunking{SIZE_MAX, 5}),
                         [](const auto& p) {
                           // gtest allows only letters, digits and underscores in these names, and
                           // each must be unique: Chunking{1, 3} becomes save_1_load_3.
                           auto bytes = [](std::size_t n) {
                             return n == SIZE_MAX ? std::string("all") : std::to_string(n);
                           };
                           return "save_" + bytes(p.param.save_bytes) + "_load_" + bytes(p.param.load_bytes);
                         });

TEST_F(ClapState, LoadWhileActiveTakesEffectAndKeepsProcessing) {
  TestPlugin& source = *plugin_;
  randomise(source, 5);
  const auto saved = source.save();
  ASSERT_TRUE(saved);

  const auto target_plugin = make_plugin();
  TestPlugin& target = *target_plugin;
  ASSERT_TRUE(target.activate(48000.0, 1, 256));
  AudioIO io;
  io.inputs = target.silent_inputs(256);
  for (auto& port : io.inputs) port = noise(port.size(), 256, 3);
  // One block runs before the load, so the state reaches an instance that is already processing
  // and not one merely activated.
  ASSERT_NE(target.process(io, 256), CLAP_PROCESS_ERROR);
  ASSERT_TRUE(target.load(*saved));
  EXPECT_EQ(target.values(), source.values());
  for (auto& port : io.inputs) port = noise(port.size(), 256, 4);
  ASSERT_NE(target.process(io, 256), CLAP_PROCESS_ERROR);
  for (const auto& port : io.outputs) EXPECT_TRUE(all_normal(port));
  // CLAP lets a plug-in announce a new latency only during activate, so a load while active must
  // not do it directly.
  EXPECT_EQ(host_.calls().latency_changed_outside_activate.load(), 0);
}

// Keeps the low eight bits of each draw. The standard fixes the output of mt19937, so a seed gives
// the same bytes on every system.
std::string random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(n, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

TEST_F(ClapState, InvalidStatesAreRefusedWithoutChange) {
  TestPlugin& plugin = *plugin_;
  // Moves the parameters off their defaults, so a refused load that resets them shows up in the
  // comparison.
  randomise(plugin, 23);
  const auto before = plugin.save();
  ASSERT_TRUE(before);

  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"random 1 MB (a)", random_bytes(1 << 20, 1)},
      {"random 1 MB (b)", random_bytes(1 << 20, 2)},
      {"random 1 MB (c)", random_bytes(1 << 20, 3)},
      {"first half of a valid state", before->substr(0, before->size() / 2)},
      {"valid state missing its last byte", before->substr(0, before->size() - 1)},
      {"JSON of the wrong shape", "[1, 2, 3]"},
      {"parameter value of an unknown form", R"({"version": "0.6.1", "params": {"x": {"f64": 1}}})"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(plugin.load(c.bytes)) << c.what;
    // Saving after each case ties a change to the input that caused it.
    EXPECT_EQ(plugin.save(), before) << c.what;
  }
  // A stream that fails part-way is refused even though what came before was valid.
  InputStream failing(*before, 64, before->size() / 2);
  EXPECT_FALSE(plugin.state()->load(plugin.clap(), failing.clap()));
  EXPECT_EQ(plugin.save(), before);
}

TEST_F(ClapState, SaveFailsWhenTheStreamDoes) {
  TestPlugin& plugin = *plugin_;
  clap_ostream_t broken{};
  broken.write = [](const clap_ostream_t*, const void*, std::uint64_t) -> std::int64_t { return -1; };
  EXPECT_FALSE(plugin.state()->save(plugin.clap(), &broken));
  clap_ostream_t stuck{};
  // Zero bytes taken is no error code, but a save loop that simply tries again would never end.
  stuck.write = [](const clap_ostream_t*, const void*, std::uint64_t) -> std::int64_t { return 0; };
  EXPECT_FALSE(plugin.state()->save(plugin.clap(), &stuck));
}

}  // namespace
}  // namespace brimholt::clap::testing

// The torture program of one product: every check of the suite as a test named
// <check>.<state>, run on the product's built .clap (BRIMHOLT_CLAP_PLUGIN overrides the
// path) and, for the VST3 pass, its .vst3 bundle (BRIMHOLT_VST3_BUNDLE overrides it), from
// its default state and, where a check depends on it, from its heavy state. The build
// compiles this file into each product's program with BRIMHOLT_CLAP_PLUGIN_PATH,
// BRIMHOLT_TORTURE_HEAVY_STATE (a JSON state file, or "") and, in builds with the VST3 test
// host, BRIMHOLT_VST3_BUNDLE_PATH defined; the product library is linked in for the checks
// that drive the product directly. The checks that need an X display go into a second
// program of their own (BRIMHOLT_TORTURE_DISPLAY_CHECKS=1), which the build runs under Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/testing/torture/torture_check.h"

namespace {

using brimholt::testing::torture::Check;
using brimholt::testing::torture::Context;
using brimholt::testing::torture::StartState;

std::string plugin_path() {
  if (const char* env = std::getenv("BRIMHOLT_CLAP_PLUGIN"); env && *env) return env;
  return BRIMHOLT_CLAP_PLUGIN_PATH;
}

std::string vst3_path() {
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (const char* env = std::getenv("BRIMHOLT_VST3_BUNDLE"); env && *env) return env;
  return BRIMHOLT_VST3_BUNDLE_PATH;
#else
  return {};
#endif
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class TortureTest : public ::testing::Test {
 public:
  TortureTest(const Check& check, StartState state) : check_(check), state_(std::move(state)) {}
  void TestBody() override {
    const std::uint32_t seed = brimholt::testing::torture::check_seed(check_.id, state_.name);
    RecordProperty("covers", check_.covers);
    SCOPED_TRACE(std::string(check_.id) + " (" + check_.covers + "), " + state_.name + " state, seed " +
                 std::to_string(seed) + " (BRIMHOLT_TORTURE_SEED varies it)");
    Context ctx(plugin_path(), &brimholt::plugin::product_description(), state_, seed);
    ctx.set_vst3_path(vst3_path());
    check_.run(ctx);
  }

 private:
  const Check& check_;
  StartState state_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::vector<StartState> states = {{"default", std::nullopt}};
  const std::string heavy_path = BRIMHOLT_TORTURE_HEAVY_STATE;
  if (!heavy_path.empty()) {
    const auto heavy = read_file(heavy_path);
    if (!heavy) {
      std::fprintf(stderr, "cannot read the heavy state %s\n", heavy_path.c_str());
      return 1;
    }
    states.push_back({"heavy", heavy});
  }
  for (const Check& check : brimholt::testing::torture::all_checks()) {
    if (check.vst3 && vst3_path().empty()) continue;
    if (check.display != (BRIMHOLT_TORTURE_DISPLAY_CHECKS != 0)) continue;
    for (const StartState& state : states) {
      if (!check.per_state && state.name != "default") continue;
      ::testing::RegisterTest(check.id, state.name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [&check, state]() -> ::testing::Test* { return new TortureTest(check, state); });
    }
  }
  return RUN_ALL_TESTS();
}

#include "brimholt_core/src/design/session/preset_file.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "brimholt_core/tests/session_test_support.h"
#include "framework/testing/file_size_limit.h"

namespace brimholt::core {
namespace {

using testing::make_state;
using testing::TempFolder;
namespace fs = std::filesystem;

std::string preset_json(const std::string& product, float gain = 1.0f) {
  return R"({"product":")" + product + R"(","state":)" + plugin::state_to_json(make_state(gain)) + "}";
}

std::vector<std::string> names(const std::vector<PresetEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(ReadPreset, Table) {
  const std::string state = plugin::state_to_json(make_state(2.5f));
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"object form", R"({"product":"eq","state":)" + state + "}", true},
      {"members in the other order", R"({"state":)" + state + R"(,"product":"eq"})", true},
      {"a third member is skipped", R"({"product":"eq","comment":{"x":[1,2]},"state":)" + state + "}", true},
      {"array form", R"(["eq",)" + state + "]", true},
      {"trailing white space", R"({"product":"eq","state":)" + state + "}\r\n\t ", true},
      {"product twice", R"({"product":"eq","product":"eq","state":)" + state + "}", false},
      {"state twice", R"({"product":"eq","state":)" + state + ",\"state\":" + state + "}", false},
      {"missing state", R"({"product":"eq"})", false},
      {"missing product", R"({"state":)" + state + "}", false},
      {"product not a string", R"({"product":7,"state":)" + state + "}", false},
      {"state not a state", R"({"product":"eq","state":{"params":[]}})", false},
      {"a second value after the first", R"({"product":"eq","state":)" + state + "} {}", false},
      {"array of three", R"(["eq",)" + state + ",1]", false},
      {"array of one", R"(["eq"])", false},
      {"not an object or array", R"("eq")", false},
      {"not JSON", "broken", false},
      {"empty", "", false},
      // The root object is level one, so 127 nested arrays beneath it reach level 128.
      {"depth 128", R"({"product":"eq","x":)" + nested(127) + R"(,"state":)" + state + "}", true},
      {"depth 129", R"({"product":"eq","x":)" + nested(128) + R"(,"state":)" + state + "}", false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto preset = read_preset(c.bytes, &error);
    EXPECT_EQ(preset.has_value(), c.valid) << c.what << ": " << error;
    if (preset) {
      EXPECT_EQ(preset->product, "eq") << c.what;
      EXPECT_TRUE(preset->state.identical(make_state(2.5f))) << c.what;
    } else {
      EXPECT_FALSE(error.empty()) << c.what;
    }
  }
}

TEST(ScanPresets, ListsOnlyThisProductsJsonFilesSortedByName) {
  TempFolder dir;
  dir.write("bass.json", preset_json("eq", 1.0f));
  dir.write("Lead.json", preset_json("eq", 2.0f));
  dir.write("pad.JSON", preset_json("eq"));
  dir.write("pad.json.bak", preset_json("eq"));
  dir.write("notes.txt", "some notes");
  dir.write("drums.json", preset_json("gate"));
  dir.write("broken.json", "{\"product\": \"eq\", \"state\": ");
  fs::create_directory(dir.path() / "folder.json");

  const auto entries = scan_presets(dir.path(), "eq");
  ASSERT_EQ(names(entries), (std::vector<std::string>{"Lead", "bass"}));
  EXPECT_TRUE(entries[0].state.identical(make_state(2.0f)));
  EXPECT_TRUE(entries[1].state.identical(make_state(1.0f)));
}

TEST(ScanPresets, NamesAreTheFileNameWithoutTheLastExtension) {
  TempFolder dir;
  dir.write("live.take.json", preset_json("eq"));
  dir.write("a b.json", preset_json("eq"));
  dir.write("ab.json", preset_json("eq"));
  dir.write("a.json", preset_json("eq"));
  dir.write("bad\xFF.json", preset_json("eq"));
  EXPECT_EQ(names(scan_presets(dir.path(), "eq")),
            (std::vector<std::string>{"a", "a b", "ab", "bad\xEF\xBF\xBD", "live.take"}));
}

TEST(ScanPresets, AMissingFolderListsNothing) {
  TempFolder dir;
  EXPECT_TRUE(scan_presets(dir.path() / "missing", "eq").empty());
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(WritePreset, RendersPrettyJsonInKeyOrder) {
  TempFolder dir;
  plugin::PluginState s;
  s.version = "0.6.1";
  s.params = {{"gain", -0.0f}, {"bypass", true}};
  s.fields = {{"editor-state", R"({"size":{"width":800,"height":600}})"}};
  std::string reason;
  ASSERT_TRUE(write_preset_file(dir.path() / "new" / "deep", "My sound", "eq", s, &reason)) << reason;
  EXPECT_EQ(dir.read("new/deep/My sound.json"),
            "{\n"
            "  \"product\": \"eq\",\n"
            "  \"state\": {\n"
            "    \"version\": \"0.6.1\",\n"
            "    \"params\": {\n"
            "      \"bypass\": {\n"
            "        \"bool\": true\n"
            "      },\n"
            "      \"gain\": {\n"
            "        \"f32\": -0.0\n"
            "      }\n"
            "    },\n"
            "    \"fields\": {\n"
            "      \"editor-state\": \"{\\\"size\\\":{\\\"width\\\":800,\\\"height\\\":600}}\"\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(WritePreset, WriteThenReadIsBitIdentical) {
  TempFolder dir;
  plugin::PluginState s;
  s.version = "0.6.1";
  s.params = {
      {"neg_zero", -0.0f},
      {"zero", 0.0f},
      {"tiny", std::numeric_limits<float>::denorm_min()},
      {"max", std::numeric_limits<float>::max()},
      {"third", 1.0f / 3.0f},
      {"count", std::int32_t{-2147483647 - 1}},
      {"on", true},
      {"mode", std::string("w\xC3\xA4rm \"quoted\"")},
  };
  s.fields = {{"editor-state", R"({"size":{"width":1601,"height":901}})"}, {"other", "[1,2]"}};
  ASSERT_TRUE(write_preset_file(dir.path(), "roundtrip", "eq", s));
  const auto listed = scan_presets(dir.path(), "eq");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].state.identical(s));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<float>(listed[0].state.params.at("neg_zero"))), 0x80000000u);
}

TEST(WritePreset, ReplacesAnExistingFileWhole) {
  TempFolder dir;
  ASSERT_TRUE(write_preset_file(dir.path(), "bass", "eq", make_state(1.0f)));
  ASSERT_TRUE(write_preset_file(dir.path(), "bass", "eq", make_state(-3.0f)));
  const auto listed = scan_presets(dir.path(), "eq");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].state.identical(make_state(-3.0f)));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WritePreset, RefusesWhatCannotBeStored) {
  TempFolder dir;
  std::string reason;
  EXPECT_FALSE(write_preset_file(dir.path(), "Con", "eq", make_state(0.0f), &reason));
  EXPECT_EQ(reason, "reserved name");

  EXPECT_FALSE(write_preset_file(dir.path(), "nan", "eq", make_state(std::nanf("")), &reason));
  EXPECT_EQ(reason, "parameter \"gain\" is not a finite number");

  dir.write("file", "x");
  EXPECT_FALSE(write_preset_file(dir.path() / "file" / "eq", "bass", "eq", make_state(0.0f), &reason));
  EXPECT_EQ(reason, "Not a directory");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WritePreset, ReadOnlyFolderKeepsTheExistingPreset) {
  TempFolder dir;
  ASSERT_TRUE(write_preset_file(dir.path(), "bass", "eq", make_state(1.0f)));
  const std::string before = dir.read("bass.json");
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  {
    // A privileged user writes into read-only folders anyway; there is nothing to see then.
    std::ofstream probe(dir.path() / "probe");
    if (probe) GTEST_SKIP() << "this user may write into read-only folders";
  }
  std::string reason;
  EXPECT_FALSE(write_preset_file(dir.path(), "bass", "eq", make_state(2.0f), &reason));
  EXPECT_EQ(reason, "Permission denied");
  EXPECT_EQ(dir.read("bass.json"), before);
}

// The disk fills up while the new content is written (the file size limit of a child
// process plays the full disk): the existing preset keeps its content, nothing else is left.
TEST(WritePreset, AFullDiskKeepsTheExistingPreset) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder dir;
  ASSERT_TRUE(write_preset_file(dir.path(), "bass", "eq", make_state(1.0f)));
  const std::string before = dir.read("bass.json");
  plugin::PluginState big = make_state(2.0f);
  for (int i = 0; i < 200; ++i) big.params.emplace("p" + std::to_string(i), static_cast<float>(i));
  EXPECT_EXIT(
      {
        if (!brimholt::testing::limit_file_size(before.size())) std::_Exit(10);
        std::string reason;
        if (write_preset_file(dir.path(), "bass", "eq", big, &reason)) std::_Exit(11);
        std::_Exit(reason == "File too large" ? 0 : 12);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(dir.read("bass.json"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace brimholt::core

#include "brimholt_core/src/design/session/preset_folder.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace brimholt::core {
namespace {

namespace fs = std::filesystem;

TEST(PresetFolder, RootByPlatformAndEnvironment) {
  struct Case {
    const char* what;
    bool windows;
    std::optional<fs::path> appdata, xdg, home;
    fs::path expected_root;
  };
  const fs::path tmp = "/tmp-root";
  const Case cases[] = {
      {"windows, APPDATA set", true, fs::path("/roaming"), fs::path("/xdg"), fs::path("/home/u"), "/roaming"},
      {"windows, APPDATA unset", true, std::nullopt, fs::path("/xdg"), fs::path("/home/u"), tmp},
      {"windows, APPDATA empty", true, fs::path(""), std::nullopt, std::nullopt, tmp},
      {"APPDATA wins elsewhere too", false, fs::path("/roaming"), fs::path("/xdg"), fs::path("/home/u"), "/roaming"},
      {"XDG_DATA_HOME", false, std::nullopt, fs::path("/xdg"), fs::path("/home/u"), "/xdg"},
      {"relative XDG_DATA_HOME is ignored", false, std::nullopt, fs::path("rel"), fs::path("/home/u"),
       "/home/u/.local/share"},
      {"HOME", false, std::nullopt, std::nullopt, fs::path("/home/u"), "/home/u/.local/share"},
      {"nothing set", false, std::nullopt, std::nullopt, std::nullopt, tmp},
  };
  for (const auto& c : cases) {
    PresetFolderEnvironment env;
    env.windows = c.windows;
    env.appdata = c.appdata;
    env.xdg_data_home = c.xdg;
    env.home = c.home;
    env.temp_folder = tmp;
    EXPECT_EQ(preset_folder("eq", env), c.expected_root / "Brimholt" / "presets" / "eq") << c.what;
  }
}

// Each test runs in a process of its own (gtest_discover_tests), so the environment can be
// changed here.
TEST(PresetFolder, ReadsTheProcessEnvironment) {
  ASSERT_EQ(setenv("APPDATA", "/some/appdata", 1), 0);
  EXPECT_EQ(preset_folder("gate"), fs::path("/some/appdata/Brimholt/presets/gate"));

  ASSERT_EQ(unsetenv("APPDATA"), 0);
  ASSERT_EQ(setenv("XDG_DATA_HOME", "/xdg/data", 1), 0);
  EXPECT_EQ(preset_folder("gate"), fs::path("/xdg/data/Brimholt/presets/gate"));

  // With APPDATA unset and no other root, the system's temporary folder takes its place.
  ASSERT_EQ(unsetenv("XDG_DATA_HOME"), 0);
  ASSERT_EQ(unsetenv("HOME"), 0);
  EXPECT_EQ(preset_folder("gate"), fs::temp_directory_path() / "Brimholt" / "presets" / "gate");
}

}  // namespace
}  // namespace brimholt::core

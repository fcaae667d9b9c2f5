// Preset files on Windows: the folder under %APPDATA%, and names outside ASCII and outside
// the ANSI code page written, listed and read back through the wide-character calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brimholt_core/src/design/session/preset_file.h"
#include "brimholt_core/src/design/session/preset_folder.h"
#include "brimholt_core/src/design/session/preset_name.h"
#include "framework/platform/windows_text.h"

namespace {

namespace fs = std::filesystem;
using brimholt::plugin::PluginState;

// Every file name in a folder, as the system holds it.
std::vector<std::wstring> wide_names(const fs::path& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW((folder / L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

PluginState state_with_gain(float gain) {
  PluginState s;
  s.version = "0.6.1";
  s.params["gain"] = gain;
  s.params["mode"] = std::int32_t{2};
  return s;
}

class WindowsPresetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // The root itself has a name no code page holds.
    root_ = fs::path(temp) / (L"brimholt-presets-\u00dcber-\u03a9\u03bc\u03ad\u03b3\u03b1-\u4f4e\u97f3-" +
                              std::to_wstring(GetCurrentProcessId()));
    std::error_code ec;
    fs::remove_all(root_, ec);
    ASSERT_TRUE(fs::create_directories(root_, ec)) << ec.message();
    saved_appdata_ = read_env(L"APPDATA");
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", root_.c_str()));
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"APPDATA", saved_appdata_ ? saved_appdata_->c_str() : nullptr);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static std::optional<std::wstring> read_env(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), n));
    return value;
  }

  fs::path root_;
  std::optional<std::wstring> saved_appdata_;
};

TEST_F(WindowsPresetFiles, FolderIsUnderAppData) {
  const fs::path folder = brimholt::core::preset_folder("eq");
  EXPECT_EQ(folder, root_ / L"Brimholt" / L"presets" / L"eq");
}

TEST_F(WindowsPresetFiles, WithoutAppDataTheTemporaryFolderIsTheRootNotHome) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", nullptr));
  SetEnvironmentVariableW(L"HOME", root_.c_str());
  SetEnvironmentVariableW(L"XDG_DATA_HOME", root_.c_str());
  const fs::path folder = brimholt::core::preset_folder("eq");
  SetEnvironmentVariableW(L"HOME", nullptr);
  SetEnvironmentVariableW(L"XDG_DATA_HOME", nullptr);
  std::error_code ec;
  EXPECT_EQ(folder, fs::temp_directory_path(ec) / L"Brimholt" / L"presets" / L"eq");
}

TEST_F(WindowsPresetFiles, NamesOutsideTheCodePageRoundTrip) {
  const fs::path folder = brimholt::core::preset_folder("eq");
  // UTF-8 as the editor hands it over: Latin-1, Greek and CJK letters.
  const std::string name =
      "\xc3\x9c"
      "ber Bass \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xe4\xbd\x8e\xe9\x9f\xb3";
  std::string reason;
  ASSERT_TRUE(brimholt::core::write_preset_file(folder, name, "eq", state_with_gain(-3.5f), &reason)) << reason;

  // On the disk under its real name, with nothing else left beside it.
  const auto names = wide_names(folder);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], L"\u00dcber Bass \u03a9\u03bc\u03ad\u03b3\u03b1 \u4f4e\u97f3.json");

  auto entries = brimholt::core::scan_presets(folder, "eq");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, name);
  EXPECT_TRUE(entries[0].state.identical(state_with_gain(-3.5f)));

  // Saving over it replaces it whole, through the same wide name.
  ASSERT_TRUE(brimholt::core::write_preset_file(folder, name, "eq", state_with_gain(6.0f), &reason)) << reason;
  EXPECT_EQ(wide_names(folder).size(), 1u);
  entries = brimholt::core::scan_presets(folder, "eq");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].state.identical(state_with_gain(6.0f)));
}

TEST_F(WindowsPresetFiles, ReservedDeviceNamesAreRefused) {
  const fs::path folder = brimholt::core::preset_folder("eq");
  for (const char* name : {"CON", "nul", "Com1", "lpt9"}) {
    std::string reason;
    EXPECT_FALSE(brimholt::core::write_preset_file(folder, name, "eq", state_with_gain(0.0f), &reason)) << name;
    EXPECT_EQ(reason, brimholt::core::kReservedNameReason) << name;
  }
  EXPECT_TRUE(wide_names(folder).empty());
}

TEST_F(WindowsPresetFiles, AFailedSaveKeepsTheOldFile) {
  const fs::path folder = brimholt::core::preset_folder("eq");
  std::string reason;
  ASSERT_TRUE(brimholt::core::write_preset_file(folder, "Keep", "eq", state_with_gain(1.0f), &reason)) << reason;
  // Another program holding the preset open without sharing blocks the replacement.
  const fs::path file = brimholt::core::preset_file_path(folder, "Keep");
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(brimholt::core::write_preset_file(folder, "Keep", "eq", state_with_gain(2.0f), &reason));
  EXPECT_FALSE(reason.empty());
  CloseHandle(held);
  const auto entries = brimholt::core::scan_presets(folder, "eq");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].state.identical(state_with_gain(1.0f)));
  EXPECT_EQ(wide_names(folder).size(), 1u) << "the temporary file was left behind";
}

}  // namespace

#include "framework/plugin/atomic_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "framework/testing/file_size_limit.h"

namespace brimholt::plugin {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    for (;;) {
      dir_ = fs::temp_directory_path() / ("brimholt-atomic-" + std::to_string(rd()) + std::to_string(rd()));
      if (fs::create_directory(dir_)) break;
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithoutLeavingTemporaries) {
  const fs::path target = dir_ / "a.json";
  std::string error;
  ASSERT_TRUE(write_file_atomically(target, "first", &error)) << error;
  EXPECT_EQ(read(target), "first");
  ASSERT_TRUE(write_file_atomically(target, "second, longer", &error)) << error;
  EXPECT_EQ(read(target), "second, longer");
  ASSERT_TRUE(write_file_atomically(target, "", &error)) << error;
  EXPECT_EQ(read(target), "");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, MissingFolderFailsWithTheSystemReason) {
  std::string error;
  EXPECT_FALSE(write_file_atomically(dir_ / "missing" / "a.json", "x", &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(entries(), 0u);
}

// A disk that fills up part-way through the write: the old content must survive and the
// half-written temporary must be gone.
TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path target = dir_ / "a.json";
  ASSERT_TRUE(write_file_atomically(target, "old content"));
  const std::string big(4096, 'x');
  EXPECT_EXIT(
      {
        if (!testing::limit_file_size(100)) std::_Exit(10);
        std::string error;
        if (write_file_atomically(target, big, &error)) std::_Exit(11);
        if (error != "File too large") std::_Exit(12);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read(target), "old content");
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace brimholt::plugin

// PNG files: what is written reads back, and a failed write leaves the old file alone.
#include "framework/window/png_file.h"

#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace brimholt::window {
namespace {

class PngFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "brimholt-png-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

TEST_F(PngFileTest, WrittenPixelsReadBackTopRowFirst) {
  // 3 x 2: a red, green, blue top row and a half-transparent grey bottom row.
  const std::vector<std::uint8_t> rgba = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                                          90,  90, 90, 128, 90, 90,  90, 128, 90, 90, 90,  128};
  const std::string path = (dir_ / "image.png").string();
  std::string error;
  ASSERT_TRUE(write_png(path, 3, 2, rgba, &error)) << error;

  int width = 0;
  int height = 0;
  int channels = 0;
  unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + rgba.size()), rgba);
  stbi_image_free(pixels);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

TEST_F(PngFileTest, FailedWriteKeepsTheExistingFile) {
  const std::filesystem::path path = dir_ / "kept.png";
  { std::ofstream(path, std::ios::binary) << "previous image"; }
  std::string error;
  EXPECT_FALSE(write_png(path.string(), 4, 4, std::vector<std::uint8_t>(10, 0), &error));
  EXPECT_NE(error.find("does not match"), std::string::npos) << error;
  EXPECT_FALSE(write_png(path.string(), 0, 4, {}, &error));
  EXPECT_EQ(read_all(path), "previous image");
}

TEST_F(PngFileTest, MissingFolderIsAnError) {
  const std::string path = (dir_ / "no-such-folder" / "image.png").string();
  std::string error;
  EXPECT_FALSE(write_png(path, 1, 1, std::vector<std::uint8_t>(4, 255), &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace brimholt::window

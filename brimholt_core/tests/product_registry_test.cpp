// Product registry: lookups, case-sensitive ids, colours and the stop on an unknown id.
#include <gtest/gtest.h>

#include "brimholt_core/src/design/product_registry.h"

namespace brimholt::core {
namespace {

TEST(ProductRegistry, LooksUpById) {
  const ProductInfo eq = product_info("eq");
  EXPECT_EQ(eq.name, "VT-5");
  EXPECT_EQ(eq.category, "TONE / EQUALIZER");
  EXPECT_EQ(eq.primary, Color::from_rgb(90, 174, 255));

  const ProductInfo tune = product_info("tune");
  const ProductInfo tuner = product_info("tuner");
  EXPECT_EQ(tune.name, "BRIM TUNE");
  EXPECT_EQ(tuner.name, "TUNER");
  EXPECT_EQ(tuner.category.substr(0, 8), "ANALYSIS");
  EXPECT_NE(tune.category.substr(0, 8), "ANALYSIS");
  EXPECT_EQ(tune.primary, tuner.primary);  // a shared pair, not a default
}

TEST(ProductRegistry, TextsAreUtf8AsWritten) {
  const ProductInfo whack = product_info("whack");
  EXPECT_NE(whack.help.find("Mix 0\u2013100% blends dry/wet and 100\u2013200% exaggerates"), std::string_view::npos);
  EXPECT_EQ(product_info("svx").tagline, "Analyze the programme and shape its stereo image in one workspace.");
}

TEST(ProductRegistry, PackedColourHasRedInTheLowestByte) {
  const ProductInfo duck = product_info("duck");
  EXPECT_EQ(duck.primary, Color::from_rgb(239, 193, 91));
  EXPECT_EQ(duck.primary.to_packed(), 0xff5bc1efu);
  EXPECT_EQ(Color::from_packed(0xff5bc1efu), duck.primary);
  EXPECT_EQ(duck.secondary.to_packed(), 0xff399beeu);
}

TEST(ProductRegistryDeathTest, UnknownIdStopsTheProgram) {
  EXPECT_DEATH(product_info("EQ"), "unknown Brimholt product: EQ");
  EXPECT_DEATH(product_info(""), "unknown Brimholt product: ");
  EXPECT_DEATH(product_info("eq "), "unknown Brimholt product: eq ");
}

}  // namespace
}  // namespace brimholt::core

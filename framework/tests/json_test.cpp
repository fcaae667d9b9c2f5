#include "framework/plugin/json.h"

#include <bit>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace brimholt::plugin::json {
namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Json, NestingLimitIs128Levels) {
  EXPECT_TRUE(parse(nested(128)).has_value());
  std::string error;
  EXPECT_FALSE(parse(nested(129), &error).has_value());
  EXPECT_NE(error.find("128"), std::string::npos);
}

TEST(Json, ExactlyOneValueFollowedOnlyByWhitespace) {
  EXPECT_TRUE(parse("{\"a\":1} \t\r\n").has_value());
  EXPECT_FALSE(parse("{\"a\":1} {}").has_value());
  EXPECT_FALSE(parse("{\"a\":1} x").has_value());
  EXPECT_FALSE(parse("").has_value());
  EXPECT_FALSE(parse("{\"a\":").has_value());
  // A NUL byte ends nothing: what follows it is still part of the document.
  using namespace std::string_view_literals;
  EXPECT_FALSE(parse("{\"a\":1}\0"sv).has_value());
  EXPECT_FALSE(parse("{\"a\":1}\0{\"b\""sv).has_value());
  EXPECT_FALSE(parse("{\"a\":1,\0\"b\":2}"sv).has_value());
}

TEST(Json, KeepsMemberOrderAndDuplicates) {
  auto v = parse(R"({"z":1,"a":2,"z":3})");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->object.size(), 3u);
  EXPECT_EQ(v->object[0].first, "z");
  EXPECT_EQ(v->object[1].first, "a");
  EXPECT_EQ(v->count("z"), 2u);
  EXPECT_EQ(v->find("z")->integer, 1);
}

TEST(Json, FloatsRoundTripBitForBit) {
  const float cases[] = {0.0f,
                         -0.0f,
                         0.1f,
                         1.0f / 3.0f,
                         0.707f,
                         22000.0f,
                         1e-30f,
                         -3.4e38f,
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::min()};
  for (float f : cases) {
    Writer w;
    w.begin_array().f32(f).end_array();
    auto v = parse(w.str());
    ASSERT_TRUE(v) << w.str();
    const auto back = v->array.at(0).as_f32();
    ASSERT_TRUE(back) << w.str();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(f)) << w.str();
  }
  EXPECT_EQ(format_f32(-0.0f), "-0.0");
  EXPECT_EQ(format_f32(2.0f), "2.0");
}

TEST(Json, PrettyWriterLayout) {
  Writer w(true);
  w.begin_object().key("product").string("eq").key("state").begin_object().key("a").begin_object().end_object();
  w.end_object().end_object();
  EXPECT_EQ(w.str(), "{\n  \"product\": \"eq\",\n  \"state\": {\n    \"a\": {}\n  }\n}");
}

TEST(Json, QuoteEscapesAndRepairsUtf8) {
  EXPECT_EQ(quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  EXPECT_EQ(quote("Gr\xC3\xBC\xC3\x9F"), "\"Gr\xC3\xBC\xC3\x9F\"");
  EXPECT_EQ(quote("bad\xFF"), "\"bad\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace brimholt::plugin::json

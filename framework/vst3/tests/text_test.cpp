#include "framework/vst3/text.h"

#include <gtest/gtest.h>

namespace brimholt::vst3 {
namespace {

TEST(Text, Utf16FieldsTruncateOnCodePointsAndRoundTrip) {
  struct Case {
    std::string utf8;
    std::size_t capacity;
    std::u16string expected;
  };
  const Case cases[] = {
      {"Gain", 128, u"Gain"},
      {"\xE2\x88\x92"
       "12 dB",
       128, u"\u221212 dB"},                         // U+2212 minus
      {"ab\xF0\x9F\x8E\xB5", 128, u"ab\U0001F3B5"},  // a surrogate pair
      {"ab\xF0\x9F\x8E\xB5", 4, u"ab"},              // the pair does not fit: dropped whole
      {"abcdef", 4, u"abc"},
      {"a\xFF"
       "b",
       128, u"a\uFFFDb"},                  // invalid byte
      {"\xE2\x88", 128, u"\uFFFD\uFFFD"},  // cut-off sequence
  };
  for (const Case& c : cases) {
    char16_t out[128];
    copy_to_utf16(c.utf8, out, c.capacity);
    EXPECT_EQ(std::u16string(out), c.expected) << c.utf8;
  }
  EXPECT_EQ(to_utf8(u"\u221212 dB \U0001F3B5", 128),
            "\xE2\x88\x92"
            "12 dB \xF0\x9F\x8E\xB5");
  EXPECT_EQ(to_utf8(u"a\xD800"
                    "b",
                    128),
            "a\xEF\xBF\xBD"
            "b");  // unpaired surrogate
  EXPECT_EQ(to_utf8(u"abcdef", 3), "abc");
}

TEST(Text, Char8FieldsNeverSplitASequence) {
  char out[4];
  copy_to_char8("a\xE2\x88\x92", out, sizeof(out));  // 1 + 3 bytes do not fit in 3
  EXPECT_STREQ(out, "a");
  copy_to_char8("abc", out, sizeof(out));
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(char8_view("abc\0def", 7), "abc");
  EXPECT_EQ(char8_view("abcdef", 2), "ab");
}

}  // namespace
}  // namespace brimholt::vst3

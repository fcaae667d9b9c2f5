#include "brimholt_core/src/design/session/preset_name.h"

#include <gtest/gtest.h>

#include "brimholt_core/src/design/session/unicode_properties.h"

namespace brimholt::core {
namespace {

struct NameCase {
  const char* typed;
  const char* name;
};

TEST(PresetName, SanitizeTable) {
  const std::string hundred(100, 'a');
  const std::string eighty(80, 'a');
  // 100 two-byte letters: the limit counts characters, not bytes.
  std::string hundred_umlauts;
  for (int i = 0; i < 100; ++i) hundred_umlauts += "\xC3\xBC";
  const std::string eighty_umlauts = hundred_umlauts.substr(0, 160);

  const NameCase cases[] = {
      {"  My preset!  ", "My preset"},
      {"a/b\\c:d", "abcd"},
      {"!?.,;:", ""},
      {"   ", ""},
      {"", ""},
      {"Gr\xC3\xBC\xC3\x9F"
       "e 2",
       "Gr\xC3\xBC\xC3\x9F"
       "e 2"},
      {hundred.c_str(), eighty.c_str()},
      {hundred_umlauts.c_str(), eighty_umlauts.c_str()},
      // Trimming happens before filtering: the space before the dropped "!" stays.
      {"x !", "x "},
      {"..\\..\\evil", "evil"},
      {"live.take", "livetake"},
      {"kick_01-hard", "kick_01-hard"},
      // Unicode white space at the ends is trimmed (no-break space, ideographic space), and
      // inside the name every white space but U+0020 is dropped.
      {"\xC2\xA0\xE3\x80\x80pad\tA\xE3\x80\x80", "padA"},
      // Letters and numbers beyond ASCII: CJK, Arabic-Indic digit three, Roman numeral twelve
      // (Nl), vulgar fraction one half (No).
      {"\xE4\xB8\x80\xD9\xA3\xE2\x85\xAB\xC2\xBD", "\xE4\xB8\x80\xD9\xA3\xE2\x85\xAB\xC2\xBD"},
      // Controls, an emoji and invalid UTF-8 bytes are dropped.
      {"a\x01"
       "b\xF0\x9F\x8E\xB5"
       "c\xFF\xC3"
       "d",
       "abcd"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_preset_name(c.typed), c.name) << "typed: " << c.typed;
}

TEST(PresetName, ReservedDeviceNames) {
  for (const char* reserved :
       {"CON", "con", "Prn", "aux", "NUL", "nul  ", "COM1", "com9", "LPT1", "lpt9", "COM\xC2\xB9", "lpt\xC2\xB3"}) {
    EXPECT_TRUE(is_reserved_preset_name(reserved)) << reserved;
  }
  for (const char* fine : {"CONSOLE", "CON1", "COM0", "COM10", "LPT", " NUL", "NUL_", "bass", "N\xC3\x9CL"}) {
    EXPECT_FALSE(is_reserved_preset_name(fine)) << fine;
  }
}

TEST(PresetName, FileSystemCaseMatch) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"bass", "Bass", true},
      {"BASS", "bass", true},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "GR\xC3\x9C\xC3\x9F"
       "E",
       true},  // ü matches Ü; ß has no simple upper case
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "GR\xC3\x9C"
       "SSE",
       false},                                         // ... so it never matches "SS"
      {"\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92", true},  // Greek alpha beta
      {"bass", "bass 2", false},
      {"bass", "base", false},
  };
  for (const auto& c : cases) EXPECT_EQ(preset_names_equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// Spot checks of the generated tables against the character database's own classification.
TEST(UnicodeProperties, GeneratedTables) {
  using namespace unicode;
  EXPECT_TRUE(is_white_space(U' '));
  EXPECT_TRUE(is_white_space(0x85));
  EXPECT_TRUE(is_white_space(0x3000));
  EXPECT_FALSE(is_white_space(0x200B));  // zero width space is not White_Space
  EXPECT_TRUE(is_alphanumeric(U'z'));
  EXPECT_TRUE(is_alphanumeric(0x4E00));  // inside a First/Last block of UnicodeData.txt
  EXPECT_TRUE(is_alphanumeric(0x9FFF));
  EXPECT_TRUE(is_alphanumeric(0x0345));  // combining ypogegrammeni: Alphabetic, category Mn
  EXPECT_TRUE(is_alphanumeric(0x00B2));  // superscript two: No
  EXPECT_FALSE(is_alphanumeric(U'_'));
  EXPECT_FALSE(is_alphanumeric(0x10FFFF));
  EXPECT_EQ(simple_uppercase(U'a'), U'A');
  EXPECT_EQ(simple_uppercase(0x0101), 0x0100u);  // alternating pairs of Latin Extended-A
  EXPECT_EQ(simple_uppercase(0x0100), 0x0100u);
  EXPECT_EQ(simple_uppercase(0x00DF), 0x00DFu);  // ß
  EXPECT_EQ(simple_uppercase(0x00FF), 0x0178u);  // ÿ
}

}  // namespace
}  // namespace brimholt::core

// Colour texts: names by prefix, hexadecimal and decimal numbers, and the comma-separated quadlet.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "video/color_names.h"

namespace {

struct NameCase {
  const char* name;
  const char* text;
  std::uint32_t expected;
};

// Lets gtest print a case as its name and text in failure output.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name << " (\"" << c.text << "\")"; }

class ColorByName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ColorByName, GivesThePackedColour) {
  const NameCase& c = GetParam();
  // Streaming the result in hex makes a wrong packed colour readable.
  EXPECT_EQ(return_color_by_name(c.text), c.expected) << std::hex << return_color_by_name(c.text);
  // The std::string overload must agree with the C-string one.
  EXPECT_EQ(return_color_by_name(std::string(c.text)), c.expected);
}

// Colours pack as 0xRRGGBBAA, and names give alpha ff. A name matches when the text starts with
// it, and case matters. Lower-case "0x" reads hex up to the first non-hex digit. Decimal text
// reads up to the first non-digit, so "0XFF" reads 0. Unknown or empty text gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorByName,
    ::testing::Values(NameCase{"Red", "red", 0xff0000ffu},
                      NameCase{"Green", "green", 0x00ff00ffu},
                      NameCase{"Blue", "blue", 0x0000ffffu},
                      NameCase{"Black", "black", 0x000000ffu},
                      NameCase{"White", "white", 0xffffffffu},
                      NameCase{"Silver", "silver", 0xc0c0c0ffu},
                      NameCase{"Gray", "gray", 0x808080ffu},
                      NameCase{"Maroon", "maroon", 0x800000ffu},
                      NameCase{"Yellow", "yellow", 0xffff00ffu},
                      NameCase{"Olive", "olive", 0x808000ffu},
                      NameCase{"LimeIsFullGreenToo", "lime", 0x00ff00ffu},
                      NameCase{"Aqua", "aqua", 0x00ffffffu},
                      NameCase{"Teal", "teal", 0x008080ffu},
                      NameCase{"Navy", "navy", 0x000080ffu},
                      NameCase{"Fuchsia", "fuchsia", 0xff00ffffu},
                      NameCase{"Purple", "purple", 0x800080ffu},
                      NameCase{"PrefixMatchReddish", "reddish", 0xff0000ffu},
                      NameCase{"PrefixMatchWithSpace", "navy blue", 0x000080ffu},
                      NameCase{"NamesAreCaseSensitive", "Red", 0},
                      NameCase{"ShorterThanANameIsNoName", "re", 0},
                      NameCase{"HexadecimalGreen", "0x00ff00ff", 0x00ff00ffu},
                      NameCase{"HexadecimalStopsAtTheFirstNonDigit", "0xfg", 0xfu},
                      NameCase{"HexadecimalWithoutDigits", "0x", 0},
                      NameCase{"Decimal", "12", 12},
                      NameCase{"DecimalAllBits", "4294967295", 0xffffffffu},
                      NameCase{"DecimalStopsAtTheFirstNonDigit", "12abc", 12},
                      NameCase{"CapitalXIsNotHexadecimal", "0XFF", 0},
                      NameCase{"Nonsense", "xyz", 0},
                      NameCase{"Empty", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Besides the null check, each table name must read back its own colour, and the inner loop
// compares every pair of names for duplicates.
TEST(ColorNames, NullTextIsZeroAndTheTableHoldsEveryNameOnce) {
  EXPECT_EQ(return_color_by_name(static_cast<const char*>(nullptr)), 0u);
  const auto& table = color_names();
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(return_color_by_name(table[i].name), table[i].rgba) << table[i].name;
    for (std::size_t j = 0; j < i; ++j) EXPECT_STRNE(table[i].name, table[j].name);
  }
}

// Channel 0 is the highest byte (0x11) and channel 3 the lowest (0x44).
TEST(ColorNames, ChannelsOfAPackedColourAreRedToAlpha) {
  const std::uint32_t c = return_color_by_name("0x11223344");
  EXPECT_EQ(color_channel(c, 0), 0x11);
  EXPECT_EQ(color_channel(c, 1), 0x22);
  EXPECT_EQ(color_channel(c, 2), 0x33);
  EXPECT_EQ(color_channel(c, 3), 0x44);
}

// ---- parse_quadlet; outputs start at -7 so that untouched ones show ----

struct QuadletCase {
  const char* name;
  const char* text;
  int a, b, c, d;
  // stop is the count of characters parse_quadlet reports as consumed.
  std::size_t stop;
};

void PrintTo(const QuadletCase& c, std::ostream* os) { *os << c.name << " (\"" << c.text << "\")"; }

class ParseQuadlet : public ::testing::TestWithParam<QuadletCase> {};

TEST_P(ParseQuadlet, ReadsUpToFourIntegers) {
  const QuadletCase& q = GetParam();
  // Outputs start at -7, so fields missing from the text can be seen to stay untouched.
  int a = -7, b = -7, c = -7, d = -7;
  EXPECT_EQ(parse_quadlet(q.text, a, b, c, d), q.stop);
  EXPECT_EQ(a, q.a);
  EXPECT_EQ(b, q.b);
  EXPECT_EQ(c, q.c);
  EXPECT_EQ(d, q.d);
}

// Worked stops: "1,2,3,4,5" stops at 7, before the comma after the fourth number.
// "99999999999,-99999999999" consumes all 24 characters and clamps to INT_MAX and INT_MIN. An
// empty field or a word reads 0, and trailing "px" junk is skipped up to the comma.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseQuadlet,
    ::testing::Values(QuadletCase{"Four", "1,2,3,4", 1, 2, 3, 4, 7},
                      QuadletCase{"TwoLeaveTheRest", "10,20", 10, 20, -7, -7, 5},
                      QuadletCase{"One", "5", 5, -7, -7, -7, 1},
                      QuadletCase{"EmptyTouchesNothing", "", -7, -7, -7, -7, 0},
                      QuadletCase{"StopsAfterTheFourth", "1,2,3,4,5", 1, 2, 3, 4, 7},
                      QuadletCase{"TrailingCommaReachesTheEnd", "1,2,", 1, 2, -7, -7, 4},
                      QuadletCase{"BlanksAndSigns", " 7 , -8,+9", 7, -8, 9, -7, 10},
                      QuadletCase{"EmptyFieldReadsZero", "1,,3", 1, 0, 3, -7, 4},
                      QuadletCase{"WordsReadZero", "a,b", 0, 0, -7, -7, 3},
                      QuadletCase{"JunkAfterANumberIsSkippedToTheComma", "12px,34px", 12, 34, -7, -7, 9},
                      QuadletCase{"HugeNumbersAreClamped", "99999999999,-99999999999", INT_MAX, INT_MIN, -7, -7, 24},
                      QuadletCase{"ColourQuadlet", "255,128,0,255", 255, 128, 0, 255, 13}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks the text-number helpers and UTF-8 truncation. One table gives each input with what the
 * decimal, signed decimal and hex parsers must return, so a single loop checks all three.
 * Saturating addition is then checked at both int32 limits. Truncation is checked by character
 * count, and each invalid byte or cut sequence must become the same three-byte replacement.
 */
#include <gtest/gtest.h>

#include "model/TextNumbers.h"
#include "model/Utf8.h"

namespace kv {
namespace {

// One input and the result each parser must give for it. Zero is also what a parser returns when
// no number starts at the front of the text, as the "", "abc" and "x12" rows show.
struct NumberCase {
    const char* text;
    int32_t digits;  // ParseDecimalDigits
    int32_t sign;    // ParseSignedDecimal
    int32_t hex;     // ParseHex
};

TEST(TextNumbers, LeadingDigitRules) {
    // The rows show the rules. A leading space is skipped. A sign counts only for the signed
    // parser. Hex takes an optional 0x or 0X, but a bare "0x" gives 0. Parsing stops at the first
    // character that does not fit ("3#7" gives 3). Too many digits clamp to the int32 limits
    // instead of wrapping.
    const NumberCase cases[] = {
        {"", 0, 0, 0},
        {"201", 201, 201, 0x201},
        {"12ab", 12, 12, 0x12ab},
        {"abc", 0, 0, 0xabc},
        {"0x1E", 0, 0, 0x1E},
        {"0X1e", 0, 0, 0x1E},
        {"1E", 1, 1, 0x1E},
        {"1e", 1, 1, 0x1E},
        {"0x", 0, 0, 0},
        {"0xg", 0, 0, 0},
        {"-5", 0, -5, 0},
        {"+7", 0, 7, 0},
        {" 42", 42, 42, 0x42},
        {"x12", 0, 0, 0},
        {"99999999999", 2147483647, 2147483647, 2147483647},
        {"-99999999999", 0, -2147483647 - 1, 0},
        {"FFFFFFFFFF", 0, 0, 2147483647},
        {"3#7", 3, 3, 3},
    };
    for (const NumberCase& c : cases) {
        // Labels any failure with the row's text, because the loop itself does not show which row
        // broke.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDecimalDigits(c.text), c.digits);
        EXPECT_EQ(ParseSignedDecimal(c.text), c.sign);
        EXPECT_EQ(ParseHex(c.text), c.hex);
    }
}

TEST(TextNumbers, SaturatedAddStaysInRange) {
    EXPECT_EQ(SaturatedAdd(10, 30), 40);
    // At each limit the sum stays at the bound: 2147483647 + 1 stays 2147483647.
    EXPECT_EQ(SaturatedAdd(2147483647, 1), 2147483647);
    EXPECT_EQ(SaturatedAdd(-2147483647 - 1, -1), -2147483647 - 1);
}

TEST(Utf8, TruncateCountsCharactersAndRepairsBadBytes) {
    EXPECT_EQ(TruncateUtf8("abcdef", 3), "abc");
    EXPECT_EQ(TruncateUtf8("ãçé", 2), "ãç");  // 2 characters, 4 bytes
    EXPECT_EQ(TruncateUtf8("宏宏宏", 1), "宏");
    EXPECT_EQ(TruncateUtf8("a😀b", 2), "a😀");               // a 4-byte character counts once
    EXPECT_EQ(TruncateUtf8("a\xC3", 5), "a\xEF\xBF\xBD");  // cut sequence at the end
    // A stray byte is replaced on its own, and the character after it is kept.
    EXPECT_EQ(TruncateUtf8("\xFF"
                           "b",
                           5),
              "\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(TruncateUtf8("\xC0\xAF", 5), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong '/'
}

}  // namespace
}  // namespace kv

// The hand-off's error texts, from what the system's message table returns.
#include "opener/os_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvid::opener::os_error_from_message;
using korvid::opener::os_error_lookup_failed;
using korvid::opener::os_error_text;

// One row of the table: the code and the raw UTF-16 message go in, and the whole UTF-8 result is
// compared with the text, so stray trimming or a lost space shows.
struct MessageCase {
    std::int32_t code;
    std::u16string message;
    std::string text;
};

// The result is the message without its trailing white space, one space, then the signed decimal
// code in parentheses. An empty message keeps that space, which is why the text for code 9 starts
// with a blank.
TEST(OsError, MessageThenCode) {
    const MessageCase cases[] = {
        {2, u"The system cannot find the file specified.\r\n",
         "The system cannot find the file specified. (os error 2)"},
        {1155, u"No application is associated with the specified file for this operation.\r\n",
         "No application is associated with the specified file for this operation. (os error 1155)"},
        {5, u"Access is denied.", "Access is denied. (os error 5)"},
        // White space and line breaks go only at the end.
        {7, u"  two\r\nlines \t\r\n\n ", "  two\r\nlines (os error 7)"},
        {8, u"ends with nbsp\u00a0\u3000\u2028", "ends with nbsp (os error 8)"},
        {9, u"", " (os error 9)"},
        {10, u"\r\n", " (os error 10)"},
        // Non-ASCII text is carried as UTF-8, astral characters from their surrogate pairs.
        {11, u"Zugriff verweigert \u00e4\u00f6\u00fc",
         "Zugriff verweigert \xc3\xa4\xc3\xb6\xc3\xbc (os error 11)"},
        {12, u"emoji \U0001F600", "emoji \xf0\x9f\x98\x80 (os error 12)"},
        {-2147024894, u"Negative.", "Negative. (os error -2147024894)"},
    };
    for (const auto& c : cases) {
        // The codes in the table all differ, so printing the code is enough to find the failing
        // row.
        EXPECT_EQ(os_error_from_message(c.code, c.message), c.text) << c.code;
    }
}

// One unpaired surrogate anywhere discards the whole message, readable part included, and leaves
// only the code in the fallback text.
TEST(OsError, InvalidUtf16GivesTheFallbackText) {
    const std::u16string invalid[] = {
        std::u16string(u"lone high ") + char16_t(0xd800),
        std::u16string(u"lone low ") + char16_t(0xdc00) + u" here",
        std::u16string(1, char16_t(0xdbff)) + u"x",
        std::u16string(1, char16_t(0xdc00)) + char16_t(0xd800),
    };
    for (const auto& message : invalid) {
        EXPECT_EQ(os_error_from_message(1155, message),
                  "OS Error 1155 (FormatMessageW() returned invalid UTF-16)");
    }
}

// The first number is the code whose text was wanted, the second the error of the lookup itself.
// Zeros are printed like other numbers.
TEST(OsError, LookupFailure) {
    EXPECT_EQ(os_error_lookup_failed(1155, 317), "OS Error 1155 (FormatMessageW() returned error 317)");
    EXPECT_EQ(os_error_lookup_failed(0, 0), "OS Error 0 (FormatMessageW() returned error 0)");
}

TEST(OsError, MessageIsLimitedTo2048Units) {
    // The limit applies to the message alone: 3000 units are cut to 2048 and the suffix is added
    // after that.
    std::u16string long_message(3000, u'a');
    EXPECT_EQ(os_error_from_message(3, long_message), std::string(2048, 'a') + " (os error 3)");

    // Trailing white space past the limit is cut with the rest; inside it, it is trimmed.
    std::u16string spaced = std::u16string(2040, u'b') + std::u16string(100, u' ') + u"tail";
    // The cut comes before the trimming: 2048 units hold the 2040 letters and 8 spaces, which then
    // go. Trimmed first, the spaces would be shielded by the word after them and 8 would remain.
    EXPECT_EQ(os_error_from_message(4, spaced), std::string(2040, 'b') + " (os error 4)");

    // A surrogate pair split by the limit leaves an unpaired surrogate.
    std::u16string split = std::u16string(2047, u'c') + u"\U0001F600";
    // The pair takes units 2048 and 2049, so only its first half is kept.
    EXPECT_EQ(os_error_from_message(6, split), "OS Error 6 (FormatMessageW() returned invalid UTF-16)");
    // With one letter fewer the pair takes units 2047 and 2048 and just fits, which pins the limit
    // to the exact unit.
    std::u16string whole = std::u16string(2046, u'c') + u"\U0001F600";
    EXPECT_EQ(os_error_from_message(6, whole), std::string(2046, 'c') + "\xf0\x9f\x98\x80 (os error 6)");
}

TEST(OsError, TextFromAnyMessage) {
    // This form takes text that is already narrow and adds the same suffix, also to an empty text.
    EXPECT_EQ(os_error_text("Resource temporarily unavailable", 11),
              "Resource temporarily unavailable (os error 11)");
    EXPECT_EQ(os_error_text("", 0), " (os error 0)");
}

} // namespace

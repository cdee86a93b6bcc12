// The text functions over windows-1252, cp932 and UTF-8 as the ANSI code page, in UTF-8 and ANSI
// mode, each table also in a process switched to the de_DE and tr_TR locales.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zotext.h"
#include "text_env.h"

using namespace std::string_view_literals;

namespace {
// Checks stepping, blanks, case folding, comparison, search and quoting of narrow text against
// tables of byte strings. A row names the code page it holds for, or "*" for all, and the tests
// skip rows that do not apply to the environment they run in. Expected offsets count bytes, and
// much of the data is malformed or cut off, because the functions must agree on where a character
// starts: a quote or letter taken for a trail byte, or the reverse, would change the result of
// searches and quoting. Some wide counterparts are checked along the way.
constexpr ZoTextEncoding A = ZoTextEncoding::Ansi;
constexpr ZoTextEncoding U = ZoTextEncoding::Utf8;

// The empty class gives these tests a suite name of their own; the fixture sets locale and code
// page, and the tests run once per environment in the list.
class Text : public TextEnvTest {};
INSTANTIATE_TEST_SUITE_P(CodePages, Text, ::testing::ValuesIn(kTextEnvs), envName);

struct StepCase {
    std::string_view codePage, text;
    ZoTextEncoding mode;
    std::vector<std::size_t> starts;  // every character start, in order
    std::size_t complete;  // completeLength
};

// In the first row "a" starts at 0, the four-byte character at 1 and "b" at 5, and all 6 bytes are
// complete. With "a" and two bytes of a three-byte character, the stray bytes count as characters
// of their own when stepping, but the complete length ends before them, at 1.
const StepCase kSteps[] = {
    {"*",
     "a\xF0\x9F\x98\x80"
     "b"sv,
     U,
     {0, 1, 5},
     6},
    {"*", "\x80\xBF"sv, U, {0, 1}, 2},  // stray continuation bytes
    {"*", "a\xE2\x82"sv, U, {0, 1, 2}, 1},  // cut off by the end
    {"*", "\xF0'x"sv, U, {0, 1, 2}, 3},  // a lead byte never swallows a quote
    {"*", "\xC3\x00z"sv, U, {0, 1, 2}, 3},  // nor a NUL
    {"*", "\xC0\xA7\xED\xA0\x80"sv, U, {0, 1, 2, 3, 4}, 5},  // overlong form, surrogate
    {"*", "\xF4\x90\x80\x80"sv, U, {0, 1, 2, 3}, 4},  // above U+10FFFF
    {"UTF-8", "\xC3\xA9x"sv, A, {0, 2}, 3},
    {"windows-1252", "\xC3\xA9x"sv, A, {0, 1, 2}, 3},
    {"windows-1252", "ab\x81"sv, A, {0, 1, 2}, 3},
    {"cp932", "\x82\xA0x\x81\x40"sv, A, {0, 2, 3}, 5},
    {"cp932", "\x81'\x81\x7F"sv, A, {0, 1, 2, 3}, 4},  // invalid trail bytes
    {"cp932", "a\x81"sv, A, {0, 1}, 1},
    {"cp932", "\x81\x00"sv, A, {0, 1}, 2},
};

TEST_P(Text, SteppingVisitsEveryCharacterStartOnce)
{
    for (const StepCase& c : kSteps) {
        if (!applies(c.codePage))
            continue;
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        std::vector<std::size_t> starts;
        // The loop ends only if nextCharOffset moves on at every offset, also on malformed bytes
        // and on NUL.
        for (std::size_t i = 0; i < c.text.size(); i = nextCharOffset(c.text, i, c.mode)) {
            starts.push_back(i);
            // A cut-off character must not report the length its lead byte announces, or callers
            // would read beyond the text.
            EXPECT_LE(i + charLength(c.text, i, c.mode), c.text.size());
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(charCount(c.text, c.mode), c.starts.size());
        EXPECT_EQ(charLength(c.text, c.text.size(), c.mode), 0u);
        // Stepping back has to land on the same starts as stepping forward. It begins at the
        // second start, since nothing lies before offset 0.
        for (std::size_t k = 1; k < c.starts.size(); ++k)
            EXPECT_EQ(prevCharOffset(c.text, c.starts[k], c.mode), c.starts[k - 1]);
        EXPECT_EQ(prevCharOffset(c.text, c.text.size(), c.mode), c.starts.back());
        EXPECT_EQ(lastCharOffset(c.text, c.mode), c.starts.back());
        EXPECT_EQ(completeLength(c.text, c.mode), c.complete);
    }
}

TEST_P(Text, FourByteCharacterIsOneCharacter)
{
    const std::string_view smile = "\xF0\x9F\x98\x80"sv;
    EXPECT_EQ(charLength(smile, 0, U), 4u);
    EXPECT_TRUE(sameChar(smile, 0, std::string(smile), 0, U));
    EXPECT_FALSE(sameChar(smile, 0, "\xF0\x9F\x98\x81"sv, 0, U));
    // In UTF-16 mode the narrow text is read as two-byte units, so four bytes make two characters
    // although they contain zero bytes.
    EXPECT_EQ(charCount("\x01\x00\x02\x00"sv, ZoTextEncoding::Utf16), 2u);
    const std::u16string_view wide = u"a\U0001F600\xD800";
    // "a" is unit 0 and the surrogate pair takes units 1 and 2, so the next character starts at 3.
    EXPECT_EQ(nextCharW(wide, 1), 3u);
    EXPECT_EQ(nextCharW(wide, 3), 4u);  // a lone lead surrogate is one unit
}

TEST_P(Text, LeadBytesAndByteSteppingComeFromTheCodePage)
{
    EXPECT_FALSE(setAnsiCodePageForTesting("ibm-037"));  // EBCDIC: not printable ASCII
    EXPECT_FALSE(setAnsiCodePageForTesting("EUC-JP"));  // characters of three bytes
    EXPECT_FALSE(setAnsiCodePageForTesting("no-such-code-page"));
    // The three refused names must leave the code page of the environment in force.
    EXPECT_STREQ(ansiCodePageName(), GetParam().codePage);
    const bool dbcs = std::string_view(GetParam().codePage) == "cp932";
    const bool sbcs = std::string_view(GetParam().codePage) == "windows-1252";
    EXPECT_EQ(isLeadByte(0x81), dbcs);
    EXPECT_FALSE(isLeadByte('a'));
    // Stepping by single bytes holds for windows-1252 alone; cp932 and UTF-8 have longer
    // characters, so the shortcut would be wrong for them.
    EXPECT_EQ(stepsByByte(A), sbcs);
    EXPECT_FALSE(stepsByByte(U));
}

// skipped is the number of bytes of leading blanks, and trimmed the length that is left once
// trailing blanks are cut.
struct SpaceCase {
    std::string_view codePage, text;
    ZoTextEncoding mode;
    std::size_t skipped, trimmed;
};

// In cp932 the bytes 0x81 0x40 are a blank of two bytes, so 0x81 0x40, a space and "x" give 3
// bytes skipped. The same bytes in windows-1252 end in "@", which is no blank, so all 4 bytes
// stay.
const SpaceCase kSpaces[] = {
    {"*", "ab  "sv, U, 0, 2},
    {"*", "a"sv, U, 0, 1},
    {"*", " \t\r\nx \v\f"sv, U, 4, 5},
    {"*", "   "sv, U, 3, 0},
    {"*", "ab\xC2\xA0"sv, U, 0, 4},  // a multi-byte character is no blank
    {"*",
     "\x1F"
     "a"sv,
     U, 0, 2},
    {"UTF-8", " \xC2\xA0"sv, A, 1, 3},
    {"windows-1252", "ab\xA0"sv, A, 0, 2},  // the no-break space of the code page
    {"windows-1252", "ab\x81\x40"sv, A, 0, 4},
    {"cp932", "\x81\x40 x\x81\x40"sv, A, 3, 4},  // the ideographic space
    {"cp932", "ab\x82\x40"sv, A, 0, 4},
};

TEST_P(Text, WhiteSpaceIsThatOfTheMode)
{
    for (const SpaceCase& c : kSpaces) {
        if (!applies(c.codePage))
            continue;
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(skipSpaces(c.text, c.mode), c.skipped);
        EXPECT_EQ(trimmedLength(c.text, c.mode), c.trimmed);
        // Offset 0 holds a blank exactly when something was skipped, so one column serves both
        // functions.
        EXPECT_EQ(isSpaceAt(c.text, 0, c.mode), c.skipped > 0);
    }
    EXPECT_EQ(trimmedLengthW(u"ab \u3000\t"), 2u);
    // The character takes two units, so 2 is its full length and only the space is cut.
    EXPECT_EQ(trimmedLengthW(u"\U0001F600 "), 2u);
    EXPECT_TRUE(isSpaceCharW(u"\u2003", 0));
    // The wide test does not count U+00A0 as a blank, although the windows-1252 row above trims
    // its byte 0xA0.
    EXPECT_FALSE(isSpaceCharW(u"\u00A0", 0));
    char target[4];
    // The size includes the terminator: size 1 leaves room for an empty text, and size 4 for three
    // characters.
    EXPECT_EQ(copyTextBounded(target, 1, "abc"), 0u);
    EXPECT_EQ(target[0], '\0');
    EXPECT_EQ(copyTextBounded(target, sizeof target, "abcdef"), 3u);
    EXPECT_STREQ(target, "abc");
}

struct FoldCase {
    std::string_view codePage, text;
    ZoTextEncoding mode;
    std::string_view upper, lower;
};

// An "i" folds to a plain "I" even under the Turkish locale, where the C library may use a dotted
// capital. In windows-1252 the bytes 0xB5 and 0xDF stay as they are, because their capitals have
// no place in that code page. In the cp932 row the trail byte 0x61 must not become 0x41, which
// would make another character.
const FoldCase kFolds[] = {
    {"*", "Mix-i\xC3\xA9\xC3\x89"sv, U, "MIX-I\xC3\xA9\xC3\x89"sv, "mix-i\xC3\xA9\xC3\x89"sv},
    {"UTF-8", "i\xC3\xA9"sv, A, "I\xC3\xA9"sv, "i\xC3\xA9"sv},
    {"windows-1252", "i\xE9\x9A\xFF\xB5\xDF"sv, A, "I\xC9\x8A\x9F\xB5\xDF"sv, "i\xE9\x9A\xFF\xB5\xDF"sv},
    {"windows-1252", "I\xC9\x8A\x9F"sv, A, "I\xC9\x8A\x9F"sv, "i\xE9\x9A\xFF"sv},
    {"cp932",
     "a\x82\xA0"
     "b\x81\x61"sv,
     A,
     "A\x82\xA0"
     "B\x81\x61"sv,
     "a\x82\xA0"
     "b\x81\x61"sv},
};

TEST_P(Text, CaseFoldingChangesOnlySingleByteCharacters)
{
    for (const FoldCase& c : kFolds) {
        if (!applies(c.codePage))
            continue;
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        // Folding works in place on copies, and the length never changes.
        std::string upper(c.text), lower(c.text);
        upperCaseText(upper.data(), upper.size(), c.mode);
        lowerCaseText(lower.data(), lower.size(), c.mode);
        EXPECT_EQ(upper, c.upper);
        EXPECT_EQ(lower, c.lower);
    }
    EXPECT_EQ(toUpperAscii('a'), 'A');
    EXPECT_EQ(toUpperAscii(0x9A), 0x9A);
    EXPECT_EQ(toUpperAscii(0xE9), 0xE9);
    const bool windows = std::string_view(GetParam().codePage) == "windows-1252";
    // 0xE9 is a letter in windows-1252, but a bare lead byte in cp932 and in UTF-8.
    EXPECT_EQ(isLetterAt("\xE9"sv, 0, A), windows);
    EXPECT_TRUE(isLetterAt("\xC3\xA9"sv, 0, U));
    EXPECT_FALSE(isLetterAt("1"sv, 0, U));
    EXPECT_TRUE(isLetterOrDigitAt("1"sv, 0, U));
    // 0xD7 is the multiplication sign in windows-1252, a half-width katakana letter in cp932.
    const bool dbcs = std::string_view(GetParam().codePage) == "cp932";
    EXPECT_EQ(isLetterOrDigitAt("\xD7"sv, 0, A), dbcs);
}

// noCase is the exact result, -1, 0 or 1, and not just its sign.
struct CompareCase {
    std::string_view codePage, a, b;
    ZoTextEncoding mode;
    int noCase;
};

const CompareCase kCompares[] = {
    {"*", "ABC"sv, "abc"sv, U, 0},
    {"*", "ab"sv, "ABC"sv, U, -1},
    {"*", "b"sv, "A"sv, U, 1},
    {"*", "\xC3\xA9"sv, "\xC3\x83"sv, U, 1},  // every byte of a character counts
    {"*", "\xC3\x89"sv, "\xC3\xA9"sv, U, -1},  // only single bytes fold
    {"UTF-8", "\xC3\xA9"sv, "\xC3\x83"sv, A, 1},
    {"windows-1252", "\xE9t\xE9"sv, "\xC9T\xC9"sv, A, 0},
    {"windows-1252", "\xC3\xA9"sv, "\xC3\x83"sv, A, 1},
    {"cp932", "\x81\x61"sv, "\x81\x41"sv, A, 1},  // a pair compares exactly
    {"cp932", "\x82\xA0"sv, "\x82\xA1"sv, A, -1},
    {"cp932", "x\x81"sv, "X\x81"sv, A, 0},
};

TEST_P(Text, ComparisonsWithAndWithoutCase)
{
    for (const CompareCase& c : kCompares) {
        if (!applies(c.codePage))
            continue;
        SCOPED_TRACE(::testing::PrintToString(std::string(c.a)) + " vs " + ::testing::PrintToString(std::string(c.b)));
        EXPECT_EQ(compareNoCase(c.a, c.b, c.mode), c.noCase);
        // Swapping the two texts must flip the sign, so each row also covers the opposite order.
        EXPECT_EQ(compareNoCase(c.b, c.a, c.mode), -c.noCase);
        EXPECT_EQ(equalCountedNoCase(c.a, c.b, c.mode), c.noCase == 0);
    }
    EXPECT_EQ(compareCounted("ab", "abc"), -1);
    // Bytes compare as unsigned values: 0xFF is above "a", where a signed char would put it below.
    EXPECT_EQ(compareCounted("\xFF", "a"), 1);
    EXPECT_EQ(compareCounted("", ""), 0);
    // U+10000 is stored as 0xD800 0xDC00. By units 0xFF61 is greater than 0xD800, by code points
    // U+FF61 is smaller, so the two functions give opposite answers.
    EXPECT_EQ(compareTextW(u"\uFF61", u"\U00010000"), 1);
    EXPECT_EQ(compareCodePointOrderW(u"\uFF61", u"\U00010000"), -1);
    EXPECT_TRUE(equalTextNoCaseW(u"\u00E9a\U00010428", u"\u00C9A\U00010400"));
    EXPECT_FALSE(equalTextNoCaseW(u"ab", u"abc"));
    EXPECT_EQ(compareCountedNoCaseW(u"ab", u"ABC"), -1);
    EXPECT_EQ(compareCountedNoCaseW(u"\xD800", u"\xD800"), 0);
}

// found is the offset of the exact search and foundNoCase that of the search without case; both
// count bytes.
struct FindCase {
    std::string_view codePage, text, pattern;
    ZoTextEncoding mode;
    std::size_t found, foundNoCase;
};

// An empty pattern is not found at all rather than at offset 0. In the last cp932 row 0x81 takes
// the "a" as its trail byte, so no "ab" is left.
const FindCase kFinds[] = {
    {"*", "xSelect"sv, "SELECT"sv, U, kZoNotFound, 1},
    {"*", "x\xC3\xA9"sv, "\xC3\x89"sv, U, kZoNotFound, kZoNotFound},
    {"*", "ab"sv, "abc"sv, U, kZoNotFound, kZoNotFound},
    {"*", "ab"sv, ""sv, U, kZoNotFound, kZoNotFound},
    {"windows-1252", "x\xE9t\xE9"sv, "\xC9T"sv, A, kZoNotFound, 1},
    {"cp932", "\x81\x40\x40"sv, "\x40"sv, A, 2, 2},  // not at the trail byte
    {"cp932",
     "\x82\xA0"
     "abc"sv,
     "ABC"sv, A, kZoNotFound, 2},
    {"cp932",
     "\x81"
     "ab"sv,
     "ab"sv, A, kZoNotFound, kZoNotFound},  // 0x81 0x61 is one character
};

TEST_P(Text, SearchesStartOnlyAtCharacterStarts)
{
    for (const FindCase& c : kFinds) {
        if (!applies(c.codePage))
            continue;
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(findText(c.text, c.pattern, c.mode), c.found);
        EXPECT_EQ(findTextNoCase(c.text, c.pattern, c.mode), c.foundNoCase);
    }
    // The comma at offset 3 lies between the quotes, so the one at 5 is found.
    EXPECT_EQ(findCharUnquoted("a=',',b", ',', '\'', 0, 0, U), 5u);
    // With two quote characters, one inside the other is plain text: the single quote at offset 3
    // opens nothing, and the double quote at 4 closes.
    EXPECT_EQ(findCharUnquoted("\"a,'\",b", ',', '\'', '"', 0, U), 5u);
    // A quote that is not closed hides the rest of the text.
    EXPECT_EQ(findCharUnquoted("'a,b", ',', '\'', 0, 0, U), kZoNotFound);
    EXPECT_EQ(findChar("a.b.c", '.', U, 2), 3u);
    EXPECT_EQ(findLastChar("a.b.c", '.', U), 3u);
    EXPECT_EQ(findChar("abc", '.', U), kZoNotFound);
    // Upper and lower case form are compared character by character, so a mixed spelling matches
    // as well.
    EXPECT_EQ(findTextBothCases("xSeLeCt", "SELECT", "select", U), 1u);
    const bool dbcs = std::string_view(GetParam().codePage) == "cp932";
    // 0x95 0x5C is one character in cp932; its trail byte is no backslash.
    EXPECT_EQ(findChar("\x95\x5C\x5C"sv, '\\', A), dbcs ? 2u : 1u);
    // In cp932 the last byte is the trail byte of 0x95, which leaves the backslash at 0. A
    // backward search therefore cannot judge a byte by itself.
    EXPECT_EQ(findLastChar("\x5C\x95\x5C"sv, '\\', A), dbcs ? 0u : 2u);
    // In cp932 0x81 and "S" are one character, so the first word loses its start and the second
    // one, at 8, is found. Elsewhere 0x81 stands alone and the match is at 1.
    EXPECT_EQ(findTextBothCases("\x81SELECT SELECT"sv, "SELECT", "select", A), dbcs ? 8u : 1u);
    // With kZoEveryByte the pairs do not matter, and the match is at 1 under every code page.
    EXPECT_EQ(findTextBothCases("\x81SELECT"sv, "SELECT", "select", kZoEveryByte), 1u);
}

struct QuoteCase {
    std::string_view codePage, text;
    ZoTextEncoding mode;
    char quote;
    std::string_view quoted;
};

// The third row shows the danger: if 0xF0 took the quote as part of a character, the quote would
// stay single and end the literal early. In the last row the backslash is the quote character:
// 0x95 0x5C stays as it is, and the lone 0x5C after it is doubled.
const QuoteCase kQuotes[] = {
    {"*", "O'Brien"sv, U, '\'', "'O''Brien'"sv},
    {"*", ""sv, U, '"', "\"\""sv},
    {"*", "\xF0'x"sv, U, '\'', "'\xF0''x'"sv},  // a malformed lead byte swallows nothing
    {"*", "\xC3''"sv, U, '\'', "'\xC3'''''"sv},
    {"*", "ab\xE2\x82"sv, U, '\'', "'ab'"sv},  // a cut-off character is dropped
    {"UTF-8", "\xF0'"sv, A, '\'', "'\xF0'''"sv},
    {"windows-1252", "\x81'\xE9"sv, A, '\'', "'\x81''\xE9'"sv},
    {"cp932", "\x81'"sv, A, '\'', "'\x81'''"sv},
    {"cp932", "\x82\xA0'"sv, A, '\'', "'\x82\xA0'''"sv},
    {"cp932", "ab\x81"sv, A, '\'', "'ab'"sv},
    {"cp932", "\x95\x5C\x5C"sv, A, '\\', "\\\x95\x5C\\\\\\"sv},  // a valid trail byte stays single
};

TEST_P(Text, QuotingDoublesEveryQuoteThatIsNoTrailByte)
{
    for (const QuoteCase& c : kQuotes) {
        if (!applies(c.codePage))
            continue;
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        // quotedSize and quoteInto must agree to the byte, since callers size the buffer with the
        // first and fill it with the second. The "?" filling shows up if a byte is not written.
        std::string quoted(quotedSize(c.text, c.mode, c.quote), '?');
        EXPECT_EQ(quoteInto(quoted.data(), c.text, c.mode, c.quote), quoted.size());
        EXPECT_EQ(quoted, c.quoted);
        std::string back = quoted;
        back.resize(unquoteInPlace(back.data(), back.size(), c.quote, c.mode));
        // A round trip gives back the input without a character cut off at its end, because
        // quoting has dropped that already.
        EXPECT_EQ(back, c.text.substr(0, completeLength(c.text, c.mode)));
        // One extra byte leaves room for a terminator. unquoteText is not told the quote character
        // and must still match unquoteInPlace for all the quote characters in the table.
        std::string body(quoted.size() + 1, '?');
        body.resize(unquoteText(body.data(), quoted, c.mode));
        EXPECT_EQ(body, back);
    }
}

TEST_P(Text, UnquotingLeavesMalformedLiteralsAlone)
{
    // In turn: a single quote inside the body, no closing quote, one quote alone, text before the
    // opening quote, and a last quote that belongs to a doubled pair and so closes nothing. The
    // full length comes back and no byte changes.
    const std::string_view cases[] = {"'it's'", "'ab", "'", "x'y'", "'a''"};
    for (std::string_view text : cases) {
        std::string copy(text);
        EXPECT_EQ(unquoteInPlace(copy.data(), copy.size(), '\'', U), text.size()) << text;
        EXPECT_EQ(copy, text);
    }
    std::string empty = "''";
    EXPECT_EQ(unquoteInPlace(empty.data(), empty.size(), '\'', U), 0u);
    char body[8];
    // unquoteText does not check the literal as unquoteInPlace does, so the last byte is taken for
    // the closing quote and the "b" is lost. Callers have to pass a complete literal.
    EXPECT_EQ(unquoteText(body, "'ab", U), 1u);  // the body lies between the first and the last byte
    EXPECT_STREQ(body, "a");
    EXPECT_EQ(unquoteText(body, "'a''", U), 1u);  // a quote in the last place of the body is dropped
    EXPECT_STREQ(body, "a");
}
}  // namespace

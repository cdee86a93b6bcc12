// LIKE matching on UTF-16, the keyword matcher and day numbers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>

#include "foundation/zodate.h"
#include "foundation/zolike.h"

// Checks three independent helpers against tables of known answers: the LIKE matcher, the keyword
// matcher and the conversion between calendar dates and day numbers. The LIKE table is run through
// one loop that builds fresh options per row, so a row's flags cannot leak into the next. For day
// numbers, a table fixes known days and the range edges, and a walk over the whole range then ties
// each day to the one before it in both directions.
TEST(LikeMatch, Cases)
{
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        bool expected;
        // Left out of most rows: by default letter case is folded, and trailing blanks count on
        // neither side.
        bool exact = false;
        bool keepBlanks = false;
    };
    // The fourth value of a row is exact, the fifth keepBlanks. The rows with several % need the
    // matcher to go back and let an earlier % take more: in "mississippi" against "%iss%ppi" the
    // first % takes "m" and the second the second "iss". "a%__" fails on "ab" because one
    // character is left for two underscores.
    const Case cases[] = {
        {u"", u"%", true},
        {u"anything", u"%", true},
        {u"", u"", true},
        {u"", u"_", false},
        {u"a_b", u"a\\_b", true},
        {u"axb", u"a\\_b", false},
        {u"axb", u"a_b", true},
        {u"ab", u"ab%", true},
        {u"abc", u"ab%", true},
        {u"a%c", u"a\\%c", true},
        {u"abc", u"a\\%c", false},
        {u"a\\b", u"a\\\\b", true},  // an escaped escape
        {u"ab\\", u"ab\\", false},  // an escape at the very end matches nothing
        {u"ab", u"ab\\", false},
        {u"ABC", u"abc", true},
        {u"ABC", u"abc", false, true},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", true},  // folded by ICU's upper-casing
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", false, true},
        {u"stra\u00dfe", u"STRA\u00dfE", true},
        {u"\U0001F600", u"_", true},  // a surrogate pair is one character
        {u"\U0001F600x", u"__", true},
        {u"\U0001F600", u"__", false},
        {u"a\U0001F600b", u"a_b", true},
        {u"x\U0001F600", u"%\U0001F600", true},
        {u"abc   ", u"abc", true},
        {u"abc", u"abc   ", true},
        {u"abc   ", u"abc", false, false, true},
        {u"abc   ", u"abc%", true, false, true},
        {u"axbx", u"%x%", true},
        {u"abc", u"%x%", false},
        {u"aab", u"%ab", true},
        {u"abab", u"%ab%ab", true},
        {u"abxab", u"%ab_ab", true},
        {u"abab", u"%ab_ab", false},
        {u"abxab", u"a%_ab", true},
        {u"ab", u"a%__", false},
        {u"abcd", u"a%%_d", true},
        {u"mississippi", u"%iss%ppi", true},
        {u"mississippi", u"%iss%ppx", false},
    };
    for (const Case& c : cases) {
        ZoLikeOptions options;
        options.escape = u'\\';
        options.exact = c.exact;
        options.keepTrailingBlanks = c.keepBlanks;
        // The rows have no names, so the pointer difference gives the index of the failing one.
        EXPECT_EQ(likeMatch(c.text, c.pattern, options), c.expected) << "case " << (&c - cases);
    }
    // Without an escape character the backslash is an ordinary character.
    EXPECT_TRUE(likeMatch(u"a\\", u"a\\"));
}

TEST(ZoKeywordMatcher, MatchesUpperCaseKeywords)
{
    // The token goes to the constructor in any letter case, while matches() is given the keyword
    // in upper case.
    ZoKeywordMatcher select("Select");
    EXPECT_TRUE(select.matches("SELECT"));
    EXPECT_FALSE(select.matches("SELECTS"));
    EXPECT_FALSE(select.matches("DELETE"));
    EXPECT_TRUE(select.matches("SELECT"));  // again, through the copy

    ZoKeywordMatcher exact("FROM");
    EXPECT_TRUE(exact.matches("FROM"));

    // 32 characters long; the second keyword differs in the last one alone, so a comparison that
    // stopped early would accept it.
    const std::string longToken = "a_very_long_identifier_of_thirty";
    ZoKeywordMatcher longer(longToken);
    EXPECT_TRUE(longer.matches("A_VERY_LONG_IDENTIFIER_OF_THIRTY"));
    EXPECT_FALSE(longer.matches("A_VERY_LONG_IDENTIFIER_OF_THIRTX"));

    // The bytes C3 A9 stay as they are while the ASCII letters around them are raised, so C3 89,
    // the upper-case letter, does not match.
    ZoKeywordMatcher nonAscii("s\xc3\xa9lect");
    EXPECT_FALSE(nonAscii.matches("S\xc3\x89LECT"));  // only ASCII letters fold
    EXPECT_TRUE(nonAscii.matches("S\xc3\xa9LECT"));
}

TEST(DayNumber, KnownDaysAndRangeEdges)
{
    struct Case {
        int year, month, day;
        std::int32_t number;
    };
    // These are Julian day numbers, with the Gregorian leap rule carried back to year 1. 1900 is
    // no leap year, so 28 February and 1 March are neighbours, 2415079 and 2415080; 2000 is one,
    // so 2451604 is 29 February.
    const Case cases[] = {
        {1, 1, 1, 1721426},      {1, 12, 31, 1721790},   {2, 1, 1, 1721791},      {4, 2, 29, 1722580},
        {4, 3, 1, 1722581},      {100, 3, 1, 1757644},   {1582, 10, 15, 2299161}, {1600, 3, 1, 2305508},
        {1899, 12, 31, 2415020}, {1900, 2, 28, 2415079}, {1900, 3, 1, 2415080},   {2000, 1, 1, 2451545},
        {2000, 2, 29, 2451604},  {2000, 3, 1, 2451605},  {9999, 12, 31, 5373484},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(dayNumber(c.year, c.month, c.day), c.number);
        int y = 0, m = 0, d = 0;
        ASSERT_TRUE(dateFromDayNumber(c.number, y, m, d));
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
    EXPECT_EQ(kFirstDayNumber, dayNumber(1, 1, 1));
    EXPECT_EQ(kLastDayNumber, dayNumber(9999, 12, 31));
    // An impossible date gives 0, which lies far below the first valid number and cannot be
    // mistaken for a day. The first element names std::tuple so that the list has an element type
    // for the others to convert to.
    for (auto [y, m, d] :
         {std::tuple{0, 1, 1}, {10000, 1, 1}, {2000, 0, 1}, {2000, 13, 1}, {2000, 1, 0}, {2000, 1, 32}})
        EXPECT_EQ(dayNumber(y, m, d), 0) << y << "-" << m << "-" << d;
    // Besides the two neighbours of the range, the extremes of the type are tried, where
    // arithmetic done before the range check could overflow.
    for (std::int32_t n : {kFirstDayNumber - 1, kLastDayNumber + 1, 0, -5, INT32_MIN, INT32_MAX}) {
        // Starting from 1 shows that a refused number resets the outputs: left untouched, they
        // would add up to 3.
        int y = 1, m = 1, d = 1;
        EXPECT_FALSE(dateFromDayNumber(n, y, m, d)) << n;
        EXPECT_EQ(y + m + d, 0);
    }
}

TEST(DayNumber, EveryDayRoundTripsAndFollowsItsPredecessor)
{
    int py = 0, pm = 0, pd = 0;
    ASSERT_TRUE(dateFromDayNumber(kFirstDayNumber, py, pm, pd));
    // Some 3.65 million days, from 1721427 to 5373484. The checks in the loop are ASSERTs so that
    // one broken rule stops the walk instead of printing a message per day.
    for (std::int32_t n = kFirstDayNumber + 1; n <= kLastDayNumber; ++n) {
        int y = 0, m = 0, d = 0;
        ASSERT_TRUE(dateFromDayNumber(n, y, m, d)) << n;
        ASSERT_EQ(dayNumber(y, m, d), n) << y << "-" << m << "-" << d;
        // The next calendar day: the day advances, or a new month or year starts at day 1.
        bool next = (y == py && m == pm && d == pd + 1) || (y == py && m == pm + 1 && d == 1 && pd >= 28) ||
            (y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31);
        ASSERT_TRUE(next) << n;
        // Today becomes the predecessor for the next turn; the comparison above needs the old
        // values, so this comes last.
        py = y, pm = m, pd = d;
    }
}

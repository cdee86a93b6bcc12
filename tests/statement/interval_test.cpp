// Intervals: literals read and written for every qualifier, single-field number text, and moves
// between kinds of one class, each as a table run in the C locale and in de_DE.
#include <gtest/gtest.h>
#include <sqlext.h>

#include "conversion_support.h"
#include "statement/baseinterval.h"

namespace {
// Literals and number text are parsed into interval structures, structures are formatted as
// literals, and structures are converted from one kind to another. The builders dayTime and
// yearMonth make the inputs, and show flattens a structure into one string, so results are
// compared by kind, sign and fields. A formatted literal is also parsed again, which ties the
// writer to the reader. The last test checks which class and field mask belong to a kind.
SQL_INTERVAL_STRUCT dayTime(int kind, bool negative, SQLUINTEGER d, SQLUINTEGER h, SQLUINTEGER m, SQLUINTEGER s,
                            SQLUINTEGER f = 0)
{
    SQL_INTERVAL_STRUCT iv{};
    iv.interval_type = static_cast<SQLINTERVAL>(kind);
    iv.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    // intval is a union, so the member written must be the one show reads for this kind. The
    // fraction f counts billionths of a second: 500000000 is half a second.
    iv.intval.day_second = {d, h, m, s, f};
    return iv;
}

SQL_INTERVAL_STRUCT yearMonth(int kind, bool negative, SQLUINTEGER y, SQLUINTEGER m)
{
    // Clears the whole union, of which the year and month fill just a part.
    SQL_INTERVAL_STRUCT iv{};
    iv.interval_type = static_cast<SQLINTERVAL>(kind);
    iv.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    // A plain month interval keeps its total in m, which may pass 11: 27 months are {0, 27}, not
    // {2, 3}.
    iv.intval.year_month = {y, m};
    return iv;
}

// kind, sign and the fields: "10 -1 2:3:4.500000000" or "7 2-11".
std::string show(const SQL_INTERVAL_STRUCT& iv)
{
    // The fields are unsigned, so the sign is printed from its own flag, ahead of the first field:
    // minus 14 months reads "2 -0-14".
    std::string s = std::to_string(iv.interval_type) + (iv.interval_sign ? " -" : " ");
    if (iv.interval_type == SQL_IS_YEAR || iv.interval_type == SQL_IS_MONTH || iv.interval_type == SQL_IS_YEAR_TO_MONTH)
        return s + std::to_string(iv.intval.year_month.year) + "-" + std::to_string(iv.intval.year_month.month);
    const auto& d = iv.intval.day_second;
    // Without the padding to nine digits, 5 billionths would print as .5 and look like half a
    // second.
    return s + std::to_string(d.day) + " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
        std::to_string(d.second) + "." + pad(d.fraction, 9);
}

class Intervals : public InLocale {};
TZ_IN_LOCALES(Intervals);

struct ReadCase {
    bool numberText;  // parseIntervalNumberText instead of parseIntervalLiteral
    int kind;
    std::string_view text;
    std::string value;  // empty when reading fails
    std::string states;
};

// The leading field may run up to 4294967295, while the fields after it are bounded: '25:00' is
// fine as hours to minutes, but '1 25:00' fails with 22015 because hours follow days there. Text
// of the wrong shape gives 22018 instead. The keyword and the qualifier may be left out, the
// quotes may not. Number text for a day drops a fraction with 01S07, yet a tenth fraction digit of
// a second is refused.
const ReadCase kReads[] = {
    {false, SQL_IS_DAY_TO_SECOND, "INTERVAL '-1 02:03:04.5' DAY TO SECOND", "10 -1 2:3:4.500000000", ""},
    {false, SQL_IS_HOUR_TO_MINUTE, "'25:00'", "11 0 25:0:0.000000000", ""},
    {false, SQL_IS_DAY_TO_MINUTE, "'1 25:00'", "", "22015!"},
    {false, SQL_IS_DAY_TO_MINUTE, "'1 23:60'", "", "22015!"},
    {false, SQL_IS_YEAR_TO_MONTH, "'2-13'", "", "22015!"},
    {false, SQL_IS_YEAR_TO_MONTH, "'2-11'", "7 2-11", ""},
    {false, SQL_IS_YEAR_TO_MONTH, "'-100-11' YEAR(3) TO MONTH", "7 -100-11", ""},
    {false, SQL_IS_DAY_TO_SECOND, "' 100 23:59:59.999999999 '", "10 100 23:59:59.999999999", ""},
    {false, SQL_IS_SECOND, "'.5'", "6 0 0:0:0.500000000", ""},
    {false, SQL_IS_SECOND, "'+61.25'", "6 0 0:0:61.250000000", ""},
    {false, SQL_IS_DAY, "'4294967295'", "3 4294967295 0:0:0.000000000", ""},
    {false, SQL_IS_DAY, "'4294967296'", "", "22015!"},
    {false, SQL_IS_DAY_TO_SECOND, "'1 02:03:04.1234567890'", "", "22018!"},
    {false, SQL_IS_DAY_TO_SECOND, "'1 02:03:04.'", "", "22018!"},
    {false, SQL_IS_HOUR_TO_SECOND, "'1:02'", "", "22018!"},
    {false, SQL_IS_DAY, "5", "", "22018!"},
    {false, SQL_IS_DAY, "'5", "", "22018!"},
    {false, SQL_IS_YEAR_TO_MONTH, "'2 11'", "", "22018!"},
    {true, SQL_IS_DAY, "'7.5'", "3 7 0:0:0.000000000", "01S07"},
    {true, SQL_IS_SECOND, "'7.5'", "6 0 0:0:7.500000000", ""},
    {true, SQL_IS_MONTH, "'-14'", "2 -0-14", ""},
    {true, SQL_IS_HOUR, "'-0'", "4 0 0:0:0.000000000", ""},
    {true, SQL_IS_DAY, "'4294967296'", "", "22015!"},
    {true, SQL_IS_SECOND, "'1.1234567890'", "", "22018!"},
    {true, SQL_IS_DAY, "'x'", "", "22018!"},
};

TEST_P(Intervals, Reading)
{
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.text);
        DiagnosticsCapture diag;
        SQL_INTERVAL_STRUCT iv{};
        const int rc = c.numberText ? parseIntervalNumberText(fetch3(), c.kind, c.text, iv)
                                    : parseIntervalLiteral(fetch3(), c.kind, c.text, iv);
        // show returns at least a kind and its fields, so an empty string can stand for an
        // expected failure.
        EXPECT_EQ(rc != 0, c.value.empty());
        if (rc == 0) {
            EXPECT_EQ(show(iv), c.value);
        }
        // Checked on success too, since '7.5' read as days succeeds and still posts 01S07.
        EXPECT_EQ(statesText(diag.list()), c.states);
    }
}

struct FormatCase {
    SQL_INTERVAL_STRUCT interval;
    // columnSize is the width of the whole value, from which the leading precision follows. For
    // days to seconds, 18 less nine for " hh:mm:ss", one for the point and six fraction digits
    // leaves DAY(2).
    int columnSize, fraction;
    std::string text;  // empty when formatting fails (22015)
};

const FormatCase kFormats[] = {
    {yearMonth(SQL_IS_YEAR, false, 5, 0), 4, 0, "INTERVAL '5' YEAR(4)"},
    {yearMonth(SQL_IS_MONTH, true, 0, 14), 2, 0, "INTERVAL '-14' MONTH(2)"},
    {dayTime(SQL_IS_DAY, true, 100, 0, 0, 0), 3, 0, "INTERVAL '-100' DAY(3)"},
    {dayTime(SQL_IS_HOUR, false, 0, 7, 0, 0), 2, 0, "INTERVAL '7' HOUR(2)"},
    {dayTime(SQL_IS_MINUTE, false, 0, 0, 59, 0), 2, 0, "INTERVAL '59' MINUTE(2)"},
    {dayTime(SQL_IS_SECOND, false, 0, 0, 0, 30, 250000000), 5, 2, "INTERVAL '30.25' SECOND(2,2)"},
    {yearMonth(SQL_IS_YEAR_TO_MONTH, false, 12, 3), 5, 0, "INTERVAL '12-03' YEAR(2) TO MONTH"},
    {dayTime(SQL_IS_DAY_TO_HOUR, false, 5, 10, 0, 0), 5, 0, "INTERVAL '5 10' DAY(2) TO HOUR"},
    {dayTime(SQL_IS_DAY_TO_MINUTE, true, 5, 10, 20, 0), 8, 0, "INTERVAL '-5 10:20' DAY(2) TO MINUTE"},
    {dayTime(SQL_IS_DAY_TO_SECOND, false, 5, 10, 20, 30, 500000000), 18, 6,
     "INTERVAL '5 10:20:30.500000' DAY(2) TO SECOND(6)"},
    {dayTime(SQL_IS_HOUR_TO_MINUTE, false, 0, 100, 5, 0), 6, 0, "INTERVAL '100:05' HOUR(3) TO MINUTE"},
    {dayTime(SQL_IS_HOUR_TO_SECOND, false, 0, 1, 2, 3), 8, 0, "INTERVAL '1:02:03.' HOUR(2) TO SECOND(0)"},
    {dayTime(SQL_IS_MINUTE_TO_SECOND, true, 0, 0, 3, 4, 500000000), 6, 1, "INTERVAL '-3:04.5' MINUTE(1) TO SECOND(1)"},
    {dayTime(SQL_IS_DAY, false, 100, 0, 0, 0), 2, 0, ""},  // the leading field is longer than its precision
    {dayTime(SQL_IS_DAY_TO_SECOND, false, 1, 2, 3, 4, 123000000), 14, 2, ""},  // the fraction loses a digit
    {dayTime(SQL_IS_DAY_TO_SECOND, false, 1, 2, 3, 4), 14, -1, ""},
    {dayTime(SQL_IS_DAY_TO_HOUR, false, 1, 24, 0, 0), 5, 0, ""},
    {dayTime(SQL_IS_MINUTE_TO_SECOND, false, 0, 0, 1, 60), 8, 0, ""},
    {dayTime(SQL_IS_SECOND, false, 0, 0, 0, 1, 1000000000), 12, 9, ""},
};

TEST_P(Intervals, LiteralOfEveryQualifier)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(show(c.interval));
        DiagnosticsCapture diag;
        char text[kIntervalLiteralSize];
        std::size_t length = 0;
        const int rc =
            formatIntervalLiteral(c.interval.interval_type, c.interval, text, length, c.columnSize, c.fraction);
        EXPECT_EQ(rc != 0, c.text.empty());
        // After a failure the buffer may be unwritten, so it is read on success alone.
        if (rc == 0) {
            EXPECT_EQ(std::string(text, length), c.text);
            // What is written reads back as the same value, but for a lone point, which the reader
            // does not take (it wants one to nine fraction digits).
            SQL_INTERVAL_STRUCT back{};
            if (c.text.find(".'") == std::string::npos) {
                EXPECT_EQ(parseIntervalLiteral(fetch3(), c.interval.interval_type, {text, length}, back), 0);
                EXPECT_EQ(show(back), show(c.interval));
            }
        }
        // Reading back posts into the same capture, so this also requires the second parse to be
        // silent.
        EXPECT_EQ(statesText(diag.list()), rc ? "22015!" : "");
    }
}

struct MoveCase {
    SQL_INTERVAL_STRUCT source;
    int target;
    std::string value;
    std::string states;
};

// Fields are folded into the target's units: 1 day 5 hours becomes 24 + 5 = 29 hours, and 29 hours
// as days become 1 with 01S07 for the 5 lost. The sign survives the cut. 49711 days are 4295030400
// seconds, more than 32 bits hold, and must still pass; 4294967295 days in hours overflow the
// field and give 22015. Days to years cross the two classes, hence 07006.
const MoveCase kMoves[] = {
    {dayTime(SQL_IS_DAY_TO_HOUR, false, 1, 5, 0, 0), SQL_IS_HOUR, "4 0 29:0:0.000000000", ""},
    {dayTime(SQL_IS_HOUR, true, 0, 29, 0, 0), SQL_IS_DAY, "3 -1 0:0:0.000000000", "01S07"},
    {dayTime(SQL_IS_HOUR, false, 0, 29, 0, 0), SQL_IS_DAY_TO_HOUR, "8 1 5:0:0.000000000", ""},
    {yearMonth(SQL_IS_YEAR_TO_MONTH, false, 2, 3), SQL_IS_MONTH, "2 0-27", ""},
    {yearMonth(SQL_IS_MONTH, false, 0, 27), SQL_IS_YEAR, "1 2-0", "01S07"},
    {dayTime(SQL_IS_DAY_TO_SECOND, false, 1, 0, 0, 1, 5), SQL_IS_MINUTE_TO_SECOND, "13 0 0:1440:1.000000005", ""},
    {dayTime(SQL_IS_SECOND, false, 0, 0, 0, 59, 5), SQL_IS_MINUTE, "5 0 0:0:0.000000000", "01S07"},
    {dayTime(SQL_IS_DAY, false, 4294967295u, 0, 0, 0), SQL_IS_HOUR_TO_SECOND, "", "22015!"},
    {dayTime(SQL_IS_DAY, false, 49711, 0, 0, 0), SQL_IS_DAY_TO_SECOND, "10 49711 0:0:0.000000000", ""},
    {dayTime(SQL_IS_DAY, false, 1, 0, 0, 0), SQL_IS_YEAR, "", "07006!"},
};

TEST_P(Intervals, BetweenKinds)
{
    for (const MoveCase& c : kMoves) {
        SCOPED_TRACE(show(c.source) + " to " + std::to_string(c.target));
        DiagnosticsCapture diag;
        // show prints all fields of the class, so those the target kind does not use have to be 0
        // here.
        SQL_INTERVAL_STRUCT out{};
        const int rc = convertIntervalFields(c.source.interval_type, c.source, c.target, out);
        EXPECT_EQ(rc != 0, c.value.empty());
        if (rc == 0) {
            EXPECT_EQ(show(out), c.value);
        }
        EXPECT_EQ(statesText(diag.list()), c.states);
    }
}

TEST_P(Intervals, FieldsOfAKind)
{
    int intervalClass = -1, mask = -1;
    meaningfulIntervalFields(SQL_IS_MINUTE_TO_SECOND, &intervalClass, &mask);
    EXPECT_EQ(intervalClass, 2);
    // 3 is 1 + 2 and 48 below is 16 + 32: two bits for two fields, with none shared between the
    // classes.
    EXPECT_EQ(mask, 3);
    meaningfulIntervalFields(SQL_IS_YEAR_TO_MONTH, &intervalClass, &mask);
    EXPECT_EQ(intervalClass, 1);
    EXPECT_EQ(mask, 48);
    // Kinds 0 and 14 lie just outside 1 to 13 and must leave both outputs alone. Without this
    // reset the results of the call above would hide a write of the same values.
    intervalClass = mask = -1;
    meaningfulIntervalFields(0, &intervalClass, &mask);
    meaningfulIntervalFields(14, &intervalClass, &mask);
    EXPECT_EQ(intervalClass, -1);
    EXPECT_EQ(mask, -1);
    EXPECT_EQ(intervalKindOfType(SQL_INTERVAL_DAY_TO_SECOND), SQL_IS_DAY_TO_SECOND);
    // 0 is no interval kind, so it can mean that the SQL type is not an interval.
    EXPECT_EQ(intervalKindOfType(SQL_TYPE_DATE), 0);
}
}  // namespace

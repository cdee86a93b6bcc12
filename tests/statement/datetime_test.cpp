// Dates and times between text and the structures: one table run in the C locale and in de_DE,
// with today's date injected so that a time read as a timestamp has a known day.
#include <gtest/gtest.h>

#include "conversion_support.h"
#include "statement/basedatetime.h"

namespace {
// Conversion rows run one after another through convertDateTimeValue, and expectConversion
// compares the return code, target bytes, length and posted SQLSTATEs with what the row holds. The
// context in a row decides whether lost digits count as a warning, as an error or not at all. Rows
// that take their day from the clock wrap the context in withToday, which plugs this function in.
// The second test calls validateDate directly and gathers its diagnostics in one capture, so its
// checks depend on their order.
void fixedToday(int& year, int& month, int& day)
{
    year = 2026;
    month = 12;
    day = 19;
}

// The context comes in by value, so the hook is set on a copy. It matters to rows whose source has
// no date, such as 10:20:30 bound for VK_TIMESTAMP.
ConversionContext withToday(ConversionContext context)
{
    context.today = fixedToday;
    return context;
}

struct DateTimeCase {
    const char* what;
    Value source;
    int target;
    // Bytes available for a text target, with no room needed for a terminator: a date of ten
    // characters fits 20 bytes as UTF-16 and fails in 19. Other targets pass 0.
    std::int32_t limit;
    // Fraction digits wanted in text. Digits beyond it go without a warning, unlike those lost to
    // the limit.
    int scale;
    ConversionContext context;
    std::string value;  // empty when the conversion fails
    std::string states;
    // Stays -1 where the row makes no claim. A timestamp cut to 21 bytes still reports its full 23
    // with byCaller, which lets the caller notice the cut; with fetch3 it reports 21.
    long length = -1;
};

// Neighbouring rows often differ in the context alone. A tenth fraction digit of 1 in timestamp
// text posts 01S07 for fetch3 and param2, passes silently for fetch2 and fails with 22008 for
// param3. A tenth digit of 0 loses no value and posts no state. Text that is no valid date fails
// with 22018 under fetch3 but 22008 under fetch2, so a changed rule has to be checked against each
// context it touches.
const DateTimeCase kCases[] = {
    // Text into structures: by position, separators not examined, blanks around dropped.
    {"blanks around a date", text("  2009-03-01 "), VK_DATE, 0, 0, fetch3(), "2009-03-01", ""},
    {"other separators", text("2009/03/01"), VK_DATE, 0, 0, fetch3(), "2009-03-01", ""},
    {"no leap day", text("2009-02-29"), VK_DATE, 0, 0, fetch3(), "", "22018!"},
    {"no leap day, ODBC 2", text("2009-02-29"), VK_DATE, 0, 0, fetch2(), "", "22008!"},
    {"leap day", text("2008-02-29"), VK_DATE, 0, 0, fetch3(), "2008-02-29", ""},
    {"century without a leap day", text("1900-02-29"), VK_DATE, 0, 0, fetch3(), "", "22018!"},
    {"31st of April", text("2009-04-31"), VK_DATE, 0, 0, fetch3(), "", "22018!"},
    {"year 0", text("0000-01-01"), VK_DATE, 0, 0, fetch3(), "", "22018!"},
    {"letters in a date", text("2009-0x-01"), VK_DATE, 0, 0, fetch3(), "", "22018!"},
    {"UTF-16 date", wideText(u" 2009-03-01"), VK_DATE, 0, 0, fetch3(), "2009-03-01", ""},
    {"timestamp text to DATE", text("2009-03-01 10:20:30"), VK_DATE, 0, 0, fetch3(), "2009-03-01", "01S07"},
    {"midnight text to DATE", text("2009-03-01 00:00:00"), VK_DATE, 0, 0, fetch3(), "2009-03-01", ""},
    {"fraction dropped for TIME", text("10:20:30.5"), VK_TIME, 0, 0, fetch3(), "10:20:30", "01S07"},
    {"fraction kept", text("10:20:30.5"), VK_TIME_FRACTION, 0, 0, fetch3(), "10:20:30.500000000", ""},
    {"ten fraction digits", text("10:20:30.1234567891"), VK_TIME_FRACTION, 0, 0, fetch3(), "10:20:30.123456789",
     "01S07"},
    {"ten fraction digits, trailing zero", text("10:20:30.1234567890"), VK_TIME_FRACTION, 0, 0, fetch3(),
     "10:20:30.123456789", ""},
    {"ten fraction digits for a parameter", text("10:20:30.1234567891"), VK_TIME_FRACTION, 0, 0, param3(), "",
     "22008!"},
    {"hour 24", text("24:00:00"), VK_TIME, 0, 0, fetch3(), "", "22018!"},
    {"second 60", text("10:20:60"), VK_TIME, 0, 0, fetch3(), "", "22018!"},
    {"not a time", text("10:20"), VK_TIME, 0, 0, fetch3(), "", "22018!"},
    {"not a time, ODBC 2", text("10:20"), VK_TIME, 0, 0, fetch2(), "", "22008!"},
    {"timestamp text to TIME", text("2009-03-01 10:20:30.25"), VK_TIME, 0, 0, fetch3(), "10:20:30", "01S07"},
    {"time alone is today", text("10:20:30"), VK_TIMESTAMP, 0, 0, withToday(fetch3()), "2026-12-19 10:20:30.000000000",
     ""},
    {"minutes only", text("2009-03-01 10:20"), VK_TIMESTAMP, 0, 0, fetch3(), "2009-03-01 10:20:00.000000000", ""},
    {"hour only", text("2009-03-01 10"), VK_TIMESTAMP, 0, 0, fetch3(), "2009-03-01 10:00:00.000000000", ""},
    {"date alone", text("2009-03-01"), VK_TIMESTAMP, 0, 0, fetch3(), "2009-03-01 00:00:00.000000000", ""},
    {"separator T", text("2009-03-01T10:20:30"), VK_TIMESTAMP, 0, 0, fetch3(), "2009-03-01 10:20:30.000000000", ""},
    {"template of a fetched DATETIME", text("1200-01-01 10:20:30.12345"), VK_TIMESTAMP, 0, 0, fetch3(),
     "1200-01-01 10:20:30.123450000", ""},
    {"bad fraction", text("2009-03-01 10:20:30.5x"), VK_TIMESTAMP, 0, 0, fetch3(), "", "22018!"},
    {"too short", text("2009-03-0"), VK_TIMESTAMP, 0, 0, fetch3(), "", "22018!"},
    {"30 characters", text("2009-03-01 10:20:30.1234567891"), VK_TIMESTAMP, 0, 0, fetch3(),
     "2009-03-01 10:20:30.123456789", "01S07"},
    {"30 characters, ODBC 2", text("2009-03-01 10:20:30.1234567891"), VK_TIMESTAMP, 0, 0, fetch2(),
     "2009-03-01 10:20:30.123456789", ""},
    {"30 characters for a parameter", text("2009-03-01 10:20:30.1234567891"), VK_TIMESTAMP, 0, 0, param3(), "",
     "22008!"},
    {"30 characters for an ODBC 2 parameter", text("2009-03-01 10:20:30.1234567891"), VK_TIMESTAMP, 0, 0, param2(),
     "2009-03-01 10:20:30.123456789", "01S07"},
    // Between structures.
    {"TIMESTAMP to DATE", timestamp(2009, 3, 1, 10, 20, 30, 0), VK_DATE, 0, 0, fetch3(), "2009-03-01", "01S07"},
    {"TIMESTAMP to a DATE parameter", timestamp(2009, 3, 1, 10, 20, 30, 0), VK_DATE, 0, 0, param3(), "", "22008!"},
    {"TIMESTAMP to TIME", timestamp(2009, 3, 1, 10, 20, 30, 5), VK_TIME, 0, 0, fetch3(), "10:20:30", "01S07"},
    {"TIME is today", time(10, 20, 30), VK_TIMESTAMP, 0, 0, withToday(fetch3()), "2026-12-19 10:20:30.000000000", ""},
    {"DATE to TIMESTAMP", date(2009, 3, 1), VK_TIMESTAMP, 0, 0, fetch3(), "2009-03-01 00:00:00.000000000", ""},
    {"DATE as a day number", date(2000, 1, 1), VK_INTEGER, 0, 0, fetch3(), "2451545", ""},
    // Structures as text.
    {"TIMESTAMP, scale 3", timestamp(2009, 3, 1, 10, 20, 30, 123456789), VK_CHAR, 30, 3, fetch3(),
     "2009-03-01 10:20:30.123", "", 23},
    {"TIMESTAMP, scale 0", timestamp(2009, 3, 1, 10, 20, 30, 123456789), VK_CHAR, 30, 0, fetch3(),
     "2009-03-01 10:20:30", "", 19},
    {"TIME", time(1, 2, 3), VK_CHAR, 30, 0, fetch3(), "01:02:03", "", 8},
    {"DATE into 9 bytes", date(2009, 3, 1), VK_CHAR, 9, 0, fetch3(), "", "22003!"},
    {"DATE into 9 bytes for a parameter", date(2009, 3, 1), VK_CHAR, 9, 0, param3(), "", "22001!"},
    {"DATE into 20 UTF-16 bytes", date(2009, 3, 1), VK_WCHAR, 20, 0, fetch3(), "2009-03-01", "", 20},
    {"DATE into 19 UTF-16 bytes", date(2009, 3, 1), VK_WCHAR, 19, 0, fetch3(), "", "22003!"},
    {"fraction cut by the engine", timestamp(2009, 3, 1, 10, 20, 30, 123456789), VK_CHAR, 21, 3, byCaller(),
     "2009-03-01 10:20:30.1", "", 23},
    {"fraction cut with a warning", timestamp(2009, 3, 1, 10, 20, 30, 123456789), VK_CHAR, 21, 3, fetch3(),
     "2009-03-01 10:20:30.1", "01S07", 21},
    {"year 10000", timestamp(10000, 1, 1, 0, 0, 0, 0), VK_CHAR, 30, 0, fetch3(), "", "22008!"},
    {"hour 100", time(100, 0, 0), VK_CHAR, 30, 0, fetch3(), "**:00:00", ""},
};

class DateTimeConversions : public InLocale {};
TZ_IN_LOCALES(DateTimeConversions);

TEST_P(DateTimeConversions, Table)
{
    for (const DateTimeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row and before the call, so the list read below holds no states of an
        // earlier row.
        DiagnosticsCapture diag;
        alignas(16) unsigned char target[128];
        // Bytes left unwritten stand out against this fill; in a zeroed buffer a missing field
        // would pass for a real 0.
        std::memset(target, 0xEE, sizeof target);
        std::size_t length = 0;
        const int rc = convertDateTimeValue(c.context, c.source.kind, c.source.bytes.data(), c.source.bytes.size(),
                                            c.target, target, &length, c.limit, c.scale);
        expectConversion(c, rc, target, length, diag.list());
    }
}

// A refused date returns 1 and posts 22007 here, whereas the text rows above expect 22018 or 22008
// for an impossible day.
TEST_P(DateTimeConversions, ValidDates)
{
    DiagnosticsCapture diag;
    // 2000 divides by 400 and so has a leap day; 2100 below divides by 100 but not by 400 and has
    // none.
    EXPECT_EQ(validateDate(2000, 2, 29), 0);
    EXPECT_EQ(validateDate(9999, 12, 31), 0);
    // Has to stand before the refusals, because the capture keeps adding: here just the accepted
    // dates have run.
    EXPECT_EQ(statesText(diag.list()), "");
    EXPECT_EQ(validateDate(2100, 2, 29), 1);
    EXPECT_EQ(validateDate(2009, 13, 1), 1);
    EXPECT_EQ(validateDate(10000, 1, 1), 1);
    EXPECT_EQ(statesText(diag.list()), "22007! 22007! 22007!");
}
}  // namespace

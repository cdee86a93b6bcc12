// Application values made SQL values: one table of C value, SQL type and requested kind against
// the result and the SQLSTATEs, for ODBC 3 and ODBC 2 applications, over the conversions a
// parameter meets (numbers, dates, intervals, GUIDs, hexadecimal and binary images, narrow and
// UTF-16 text), and the C-to-SQL convertibility rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/baseenv.h"
#include "statement/basetosql.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"
#include "conversion_support.h"

namespace {
// Copies the object's bytes as they lie in memory, padding included, so that a table row can carry
// a C structure as the buffer an application would bind. It suits plain structures and numbers
// only, since a type holding pointers would be copied without what they point to.
template <class T>
std::string raw(const T& v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// For the two year types only `first` is used, as years, and the month stays 0. For other types
// `first` is the day, so an interval of seconds passes zeros ahead of its value: (0, 0, 0, 7,
// 250000000) is 7.25 seconds, the fraction counting billionths.
SQL_INTERVAL_STRUCT interval(SQLINTERVAL type, bool negative, SQLUINTEGER first, SQLUINTEGER hour = 0,
                             SQLUINTEGER minute = 0, SQLUINTEGER second = 0, SQLUINTEGER fraction = 0)
{
    SQL_INTERVAL_STRUCT iv{};
    iv.interval_type = type;
    iv.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    if (type == SQL_IS_YEAR || type == SQL_IS_YEAR_TO_MONTH) {
        iv.intval.year_month.year = first;
    } else {
        iv.intval.day_second.day = first;
        iv.intval.day_second.hour = hour;
        iv.intval.day_second.minute = minute;
        iv.intval.day_second.second = second;
        iv.intval.day_second.fraction = fraction;
    }
    return iv;
}

// Data1 to Data3 are integers in the machine's byte order, while Data4 is bytes in written order:
// its first two make the fourth group of the text (1032) and the other six the last
// (547698BADCFE).
SQLGUID guid()
{
    SQLGUID g{};
    g.Data1 = 0x01234567;
    g.Data2 = 0x89AB;
    g.Data3 = 0xCDEF;
    const unsigned char tail[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    std::memcpy(g.Data4, tail, sizeof tail);
    return g;
}

// The value 123.45 as the integer 12345 with scale 2. The magnitude is stored low byte first:
// 12345 is 0x3039, so val[0] is 0x39 and val[1] is 0x30, and the initializer leaves the higher
// bytes zero. A sign of 1 means positive.
SQL_NUMERIC_STRUCT numeric12345()
{
    SQL_NUMERIC_STRUCT n{};
    n.precision = 5;
    n.scale = 2;
    n.sign = 1;
    n.val[0] = 12345 & 0xFF;
    n.val[1] = 12345 >> 8;
    return n;
}

// The members must stay in this order: the connection is built on the environment and the
// statement on the connection, and they are destroyed in reverse.
struct ToSql : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    FakeStatement statement{connection};

    // Attribute values that are integers travel in the pointer argument itself, hence the cast.
    // The function returns void because ASSERT_EQ needs that.
    void odbc2() { ASSERT_EQ(environment.setEnvAttr(SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC2, 0), SQL_SUCCESS); }
};
}  // namespace

TEST_F(ToSql, ValuesBySqlTypeAndRequestedKind)
{
    struct Case {
        const char* name;
        SQLSMALLINT cType;
        std::string value;  // the application's bytes
        SQLSMALLINT sqlType;
        SQLULEN columnSize;
        SQLSMALLINT scale;
        // The kind both tells the conversion what to produce and tells render how to read the
        // buffer back, so the two cannot disagree.
        int requested;
        std::string odbc3;  // the result rendered, or the SQLSTATEs posted after "!"
        std::string odbc2;  // the same for an ODBC 2 application; empty: as for ODBC 3
    };
    const double oneAndAHalf = 1.5;
    const SQL_DATE_STRUCT leapless{2009, 2, 29};
    const SQL_TIMESTAMP_STRUCT stamp{2009, 3, 1, 10, 20, 30, 500000000};
    // One byte short of the four a 32-bit INTEGER takes, which the row below expects to be refused
    // with 22003.
    const std::uint8_t three[3] = {1, 2, 3};
    const Case cases[] = {
        {"negative interval year to INTEGER", SQL_C_INTERVAL_YEAR, raw(interval(SQL_IS_YEAR, true, 5)), SQL_INTEGER, 10,
         0, VK_INTEGER, "-5", ""},
        {"negative interval year beyond 32 bits", SQL_C_INTERVAL_YEAR, raw(interval(SQL_IS_YEAR, true, 3000000000u)),
         SQL_BIGINT, 19, 0, VK_BIGINT, "-3000000000", ""},
        {"interval second to DECIMAL text", SQL_C_INTERVAL_SECOND,
         raw(interval(SQL_IS_SECOND, false, 0, 0, 0, 7, 250000000)), SQL_DECIMAL, 10, 2, VK_CHAR, "7.25", ""},
        {"interval day to second as a literal", SQL_C_INTERVAL_DAY_TO_SECOND,
         raw(interval(SQL_IS_DAY_TO_SECOND, false, 5, 10, 20, 30)), SQL_VARCHAR, 60, 0, VK_CHAR,
         "INTERVAL '5 10:20:30.000000000' DAY(10) TO SECOND(9)", ""},
        {"GUID to CHAR", SQL_C_GUID, raw(guid()), SQL_CHAR, 38, 0, VK_CHAR, "{01234567-89AB-CDEF-1032-547698BADCFE}",
         ""},
        {"February 29 of 2009 to DATE", SQL_C_TYPE_DATE, raw(leapless), SQL_TYPE_DATE, 10, 0, VK_DATE, "!22007",
         "!22008"},
        {"February 29 of 2009 to CHAR", SQL_C_TYPE_DATE, raw(leapless), SQL_CHAR, 10, 0, VK_CHAR, "!22008", ""},
        {"timestamp to VARCHAR", SQL_C_TYPE_TIMESTAMP, raw(stamp), SQL_VARCHAR, 40, 0, VK_CHAR,
         "2009-03-01 10:20:30.500000000", ""},
        {"twelve characters to CHAR(10)", SQL_C_CHAR, "abcdefghijkl", SQL_CHAR, 10, 0, VK_CHAR, "!22001",
         "abcdefghij 01004"},
        {"hexadecimal text to BINARY", SQL_C_CHAR, "0a1B", SQL_BINARY, 10, 0, VK_BINARY, "0A1B", ""},
        {"hexadecimal text back as text", SQL_C_CHAR, "0a1B", SQL_BINARY, 10, 0, VK_CHAR, "0A1B", ""},
        {"no hexadecimal digit", SQL_C_CHAR, "0a1G", SQL_BINARY, 10, 0, VK_BINARY, "!22018", ""},
        {"three bytes for an INTEGER", SQL_C_BINARY, std::string(reinterpret_cast<const char*>(three), 3), SQL_INTEGER,
         10, 0, VK_INTEGER, "!22003", ""},
        {"double with a fraction to INTEGER", SQL_C_DOUBLE, raw(oneAndAHalf), SQL_INTEGER, 10, 0, VK_INTEGER, "1",
         "1 01S07"},
        {"numeric structure to DECIMAL text", SQL_C_NUMERIC, raw(numeric12345()), SQL_DECIMAL, 5, 2, VK_CHAR, "123.45",
         ""},
        {"number text to SMALLINT", SQL_C_CHAR, " 42 ", SQL_SMALLINT, 5, 0, VK_SMALLINT, "42", ""},
        {"date text between quotes to DATE", SQL_C_CHAR, "{d '2009-03-01'}", SQL_TYPE_DATE, 10, 0, VK_DATE,
         "2009-03-01", ""},
        {"a date is no INTEGER", SQL_C_TYPE_DATE, raw(SQL_DATE_STRUCT{2009, 3, 1}), SQL_INTEGER, 10, 0, VK_INTEGER,
         "!07006", ""},
    };
    // ODBC 3 must come first: odbc2() changes the fixture's environment and nothing changes it
    // back.
    for (const bool two : {false, true}) {
        if (two)
            odbc2();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (two ? " (ODBC 2)" : ""));
            const std::string& expected = two && !c.odbc2.empty() ? c.odbc2 : c.odbc3;
            // Made anew for each row and ahead of the convertibility check, so that states from
            // one row do not count for the next.
            DiagnosticsCapture diagnostics;
            // A refused pair ends the row here, without a conversion. The refusal has to post at
            // least one state, because front() needs an element; the first five characters are the
            // SQLSTATE.
            if (checkCToSqlConversion(1, c.cType, c.sqlType) != 0) {
                EXPECT_EQ(expected, "!" + diagnosticStates(diagnostics.list()).front().substr(0, 5));
                continue;
            }
            alignas(8) unsigned char buffer[128];
            // A nonzero fill makes bytes the conversion failed to write show up in the rendered
            // value; zeros could pass for the high bytes of a small number.
            std::memset(buffer, 0xEE, sizeof buffer);
            SQLLEN length = -1;
            CToSqlTarget target{c.requested, buffer, sizeof buffer, &length};
            CToSqlColumn column{c.sqlType, c.columnSize, c.scale};
            // The length is given as a byte count and not as SQL_NTS, because the structure images
            // contain zero bytes.
            const int rc =
                convertCToSql(statement, c.cType, column, c.value.data(), static_cast<SQLLEN>(c.value.size()), target);
            std::string result;
            if (rc == 0) {
                // The length matters for text and binary kinds only; render reads numbers and
                // dates by their own size.
                result = render(c.requested, buffer, static_cast<std::size_t>(length));
                for (const std::string& state : diagnosticStates(diagnostics.list()))
                    result += " " + state;
            } else {
                // On failure only states marked with a trailing "!" count, so "22001!" becomes
                // "!22001" and a warning posted beside it is dropped.
                for (const std::string& state : diagnosticStates(diagnostics.list()))
                    result += state.back() == '!' ? "!" + state.substr(0, 5) : "";
            }
            EXPECT_EQ(result, expected);
        }
    }
}

// The steps are chained: the UTF-8 bytes and length from the first conversion are the input of the
// second, hence ASSERT for both.
TEST_F(ToSql, WideAndNarrowTextMeetTheColumnsEncoding)
{
    connection.setNarrowEncoding(ZoTextEncoding::Utf8);
    DiagnosticsCapture diagnostics;
    // The application's UTF-16 becomes the connection's UTF-8 for a narrow column...
    const std::u16string wide = u"\u4e2d\u6587 \U0001F600";
    char narrow[32];
    SQLLEN length = 0;
    CToSqlTarget toNarrow{VK_CHAR, narrow, sizeof narrow, &length};
    ASSERT_EQ(convertCToSql(statement, SQL_C_WCHAR, CToSqlColumn{SQL_VARCHAR, 20}, wide.data(), SQL_NTS, toNarrow), 0);
    // Two characters of three bytes, a space and one of four bytes make 11 bytes. The string is
    // built from the reported length, so a wrong length fails too.
    EXPECT_EQ(std::string(narrow, static_cast<std::size_t>(length)), "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80");

    // ...and narrow text asked for wide is the application's UTF-16, terminated without a length.
    char16_t out[16];
    // With no length pointer the terminator is the only sign of the end, and the comparison below
    // relies on it.
    CToSqlTarget toWide{VK_WCHAR, out, sizeof out, nullptr};
    ASSERT_EQ(convertCToSql(statement, SQL_C_CHAR, CToSqlColumn{SQL_WVARCHAR, 20}, narrow, length, toWide), 0);
    EXPECT_EQ(std::u16string(out), wide);

    // A wide result longer than the capacity: 22001 for ODBC 3.
    CToSqlTarget bounded{VK_WCHAR, out, sizeof out, &length, 4};
    // The text is five UTF-16 units, the emoji taking two, so it exceeds the limit of 4 although
    // the buffer itself has room for 16.
    EXPECT_EQ(convertCToSql(statement, SQL_C_WCHAR, CToSqlColumn{SQL_WVARCHAR, 20}, wide.data(), SQL_NTS, bounded), 1);
    EXPECT_EQ(diagnosticStates(diagnostics.list()), std::vector<std::string>{"22001!"});
}

TEST_F(ToSql, ConvertibilityFollowsTheTable)
{
    struct Pair {
        SQLSMALLINT cType, sqlType;
        bool allowed;
    };
    // The pairs sit on the edges of the rules: an integer may become a day interval but a double
    // may not, and intervals convert within the day-time class but not from year to day.
    const Pair pairs[] = {
        {SQL_C_DATE, SQL_TIMESTAMP, true},  // ODBC 2 numbers
        {SQL_C_TYPE_TIME, SQL_TYPE_DATE, false},
        {SQL_C_LONG, SQL_INTERVAL_DAY, true},
        {SQL_C_DOUBLE, SQL_INTERVAL_DAY, false},
        {SQL_C_INTERVAL_YEAR, SQL_INTERVAL_DAY, false},
        {SQL_C_INTERVAL_HOUR_TO_MINUTE, SQL_INTERVAL_MINUTE, true},
        {SQL_C_GUID, SQL_GUID, true},
        {SQL_C_GUID, SQL_BINARY, false},
        {SQL_C_BINARY, SQL_TYPE_TIMESTAMP, true},
        {SQL_C_TYPE_TIMESTAMP, SQL_WLONGVARCHAR, true},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::to_string(p.cType) + " to " + std::to_string(p.sqlType));
        DiagnosticsCapture diagnostics;
        EXPECT_EQ(checkCToSqlConversion(3, p.cType, p.sqlType), p.allowed ? 0 : 1);
        // An allowed pair must also post nothing, which reads as id 0.
        EXPECT_EQ(diagnostics.lastId(), p.allowed ? 0u : kMsgParameterConversion);
    }
}

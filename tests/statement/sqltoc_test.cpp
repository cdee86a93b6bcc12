// Result values made C values: the SQL-to-C convertibility matrix cell by cell against ODBC's
// table; one table of conversions by SQL type, source value, C type and buffer length against
// the bytes, the length and the SQLSTATEs; and SQLGetData's pieces of narrow, wide and
// hexadecimal text, reassembled byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/baseattr.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/basesqltoc.h"
#include "framework/basestring.h"
#include "statement/baseconvert.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"
#include "conversion_support.h"

namespace {
// ODBC's SQL-to-C table. Columns, in this order: CHAR WCHAR BIT NUMERIC STINYINT UTINYINT
// TINYINT SBIGINT UBIGINT SSHORT USHORT SHORT SLONG ULONG LONG FLOAT DOUBLE BINARY | DATE TIME
// TIMESTAMP | the intervals MONTH YEAR YEAR_TO_MONTH DAY HOUR MINUTE SECOND DAY_TO_HOUR
// DAY_TO_MINUTE DAY_TO_SECOND HOUR_TO_MINUTE HOUR_TO_SECOND MINUTE_TO_SECOND | GUID.
const SQLSMALLINT kCTypes[] = {SQL_C_CHAR,
                               SQL_C_WCHAR,
                               SQL_C_BIT,
                               SQL_C_NUMERIC,
                               SQL_C_STINYINT,
                               SQL_C_UTINYINT,
                               SQL_C_TINYINT,
                               SQL_C_SBIGINT,
                               SQL_C_UBIGINT,
                               SQL_C_SSHORT,
                               SQL_C_USHORT,
                               SQL_C_SHORT,
                               SQL_C_SLONG,
                               SQL_C_ULONG,
                               SQL_C_LONG,
                               SQL_C_FLOAT,
                               SQL_C_DOUBLE,
                               SQL_C_BINARY,
                               SQL_C_TYPE_DATE,
                               SQL_C_TYPE_TIME,
                               SQL_C_TYPE_TIMESTAMP,
                               SQL_C_INTERVAL_MONTH,
                               SQL_C_INTERVAL_YEAR,
                               SQL_C_INTERVAL_YEAR_TO_MONTH,
                               SQL_C_INTERVAL_DAY,
                               SQL_C_INTERVAL_HOUR,
                               SQL_C_INTERVAL_MINUTE,
                               SQL_C_INTERVAL_SECOND,
                               SQL_C_INTERVAL_DAY_TO_HOUR,
                               SQL_C_INTERVAL_DAY_TO_MINUTE,
                               SQL_C_INTERVAL_DAY_TO_SECOND,
                               SQL_C_INTERVAL_HOUR_TO_MINUTE,
                               SQL_C_INTERVAL_HOUR_TO_SECOND,
                               SQL_C_INTERVAL_MINUTE_TO_SECOND,
                               SQL_C_GUID};

// One row pairs a SQL type with a pattern of 35 cells: 18 for character, numeric and binary C
// types, 3 for date and time, 13 for intervals and 1 for GUID. The blanks are for the reader only
// and are removed before the cells are counted.
struct MatrixRow {
    const char* name;
    SQLSMALLINT sqlType;
    const char* cells;  // "x" allowed, "." not, one per C type; blanks group the columns
};
// Cells are matched to kCTypes by position alone, so adding or moving a C type there means
// changing every row here at the same place. In the DATE row, for example, "x.x" allows DATE and
// TIMESTAMP but not TIME. Intervals of a single field also convert to the exact numbers, NUMERIC
// through LONG, but not to BIT, FLOAT or DOUBLE; intervals of several fields convert to none of
// these.
const MatrixRow kMatrix[] = {
    // clang-format off
    {"CHAR",                SQL_CHAR,                      "xxxxxxxxxxxxxxxxxx xxx xxxxxxxxxxxxx x"},
    {"VARCHAR",             SQL_VARCHAR,                   "xxxxxxxxxxxxxxxxxx xxx xxxxxxxxxxxxx x"},
    {"LONGVARCHAR",         SQL_LONGVARCHAR,               "xxxxxxxxxxxxxxxxxx xxx xxxxxxxxxxxxx x"},
    {"WCHAR",               SQL_WCHAR,                     "xxxxxxxxxxxxxxxxxx xxx xxxxxxxxxxxxx x"},
    {"WVARCHAR",            SQL_WVARCHAR,                  "xxxxxxxxxxxxxxxxxx xxx xxxxxxxxxxxxx x"},
    {"WLONGVARCHAR",        SQL_WLONGVARCHAR,              "xxxxxxxxxxxxxxxxxx xxx xxxxxxxxxxxxx x"},
    {"DECIMAL",             SQL_DECIMAL,                   "xxxxxxxxxxxxxxxxxx ... xx.xxxx...... ."},
    {"NUMERIC",             SQL_NUMERIC,                   "xxxxxxxxxxxxxxxxxx ... xx.xxxx...... ."},
    {"BIT",                 SQL_BIT,                       "xxxxxxxxxxxxxxxxxx ... ............. ."},
    {"TINYINT",             SQL_TINYINT,                   "xxxxxxxxxxxxxxxxxx ... xx.xxxx...... ."},
    {"SMALLINT",            SQL_SMALLINT,                  "xxxxxxxxxxxxxxxxxx ... xx.xxxx...... ."},
    {"INTEGER",             SQL_INTEGER,                   "xxxxxxxxxxxxxxxxxx ... xx.xxxx...... ."},
    {"BIGINT",              SQL_BIGINT,                    "xxxxxxxxxxxxxxxxxx ... xx.xxxx...... ."},
    {"REAL",                SQL_REAL,                      "xxxxxxxxxxxxxxxxxx ... ............. ."},
    {"FLOAT",               SQL_FLOAT,                     "xxxxxxxxxxxxxxxxxx ... ............. ."},
    {"DOUBLE",              SQL_DOUBLE,                    "xxxxxxxxxxxxxxxxxx ... ............. ."},
    {"BINARY",              SQL_BINARY,                    "xx...............x ... ............. ."},
    {"VARBINARY",           SQL_VARBINARY,                 "xx...............x ... ............. ."},
    {"LONGVARBINARY",       SQL_LONGVARBINARY,             "xx...............x ... ............. ."},
    {"DATE",                SQL_TYPE_DATE,                 "xx...............x x.x ............. ."},
    {"TIME",                SQL_TYPE_TIME,                 "xx...............x .xx ............. ."},
    {"TIMESTAMP",           SQL_TYPE_TIMESTAMP,            "xx...............x xxx ............. ."},
    {"ODBC 2 DATE",         SQL_DATE,                      "xx...............x x.x ............. ."},
    {"INTERVAL MONTH",      SQL_INTERVAL_MONTH,            "xx.xxxxxxxxxxxx..x ... xxx.......... ."},
    {"INTERVAL YEAR",       SQL_INTERVAL_YEAR,             "xx.xxxxxxxxxxxx..x ... xxx.......... ."},
    {"INTERVAL YEAR TO MONTH", SQL_INTERVAL_YEAR_TO_MONTH, "xx...............x ... xxx.......... ."},
    {"INTERVAL DAY",        SQL_INTERVAL_DAY,              "xx.xxxxxxxxxxxx..x ... ...xxxxxxxxxx ."},
    {"INTERVAL HOUR",       SQL_INTERVAL_HOUR,             "xx.xxxxxxxxxxxx..x ... ...xxxxxxxxxx ."},
    {"INTERVAL MINUTE",     SQL_INTERVAL_MINUTE,           "xx.xxxxxxxxxxxx..x ... ...xxxxxxxxxx ."},
    {"INTERVAL SECOND",     SQL_INTERVAL_SECOND,           "xx.xxxxxxxxxxxx..x ... ...xxxxxxxxxx ."},
    {"INTERVAL DAY TO HOUR", SQL_INTERVAL_DAY_TO_HOUR,     "xx...............x ... ...xxxxxxxxxx ."},
    {"INTERVAL DAY TO MINUTE", SQL_INTERVAL_DAY_TO_MINUTE, "xx...............x ... ...xxxxxxxxxx ."},
    {"INTERVAL DAY TO SECOND", SQL_INTERVAL_DAY_TO_SECOND, "xx...............x ... ...xxxxxxxxxx ."},
    {"INTERVAL HOUR TO MINUTE", SQL_INTERVAL_HOUR_TO_MINUTE, "xx...............x ... ...xxxxxxxxxx ."},
    {"INTERVAL HOUR TO SECOND", SQL_INTERVAL_HOUR_TO_SECOND, "xx...............x ... ...xxxxxxxxxx ."},
    {"INTERVAL MINUTE TO SECOND", SQL_INTERVAL_MINUTE_TO_SECOND, "xx...............x ... ...xxxxxxxxxx ."},
    {"GUID",                SQL_GUID,                      "xx...............x ... ............. x"},
    // clang-format on
};

// The members build on each other: the connection takes the environment and the statement takes
// the connection. Declaration order is construction order, and destruction runs in reverse, so
// reordering them would hand out references to objects not yet constructed.
struct SqlToC : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    FakeStatement statement{connection};

    // The expected narrow bytes are written as UTF-8, so the connection has to read and write
    // narrow text in that encoding. "h\xC3\xA9llo" is six bytes but five characters, which is why
    // its UTF-16 form is expected to be 10 bytes long.
    void SetUp() override { connection.setNarrowEncoding(ZoTextEncoding::Utf8); }

    // Result column 1 of SQL type `sqlType`: its length (character and binary types) or precision.
    void describe(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT scale = 0)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. Setting the count
        // comes first because record 1 is dereferenced on the next line.
        ASSERT_EQ(statement.ird().setRecordCount(1), 0);
        BaseIRDRecord& record = *statement.ird().irdRecord(1);
        record.setType(sqlType);
        // One size fills both fields, so a case needs no separate column for each. Precision is
        // only 16 bits wide, so a size above 32767 is meaningful through length alone; the pieces
        // test uses 100000 for character and binary columns.
        record.length = size;
        record.precision = static_cast<SQLSMALLINT>(size);
        record.scale = scale;
    }
    // Forgets how far an earlier value was read. The statement is shared by all cases of a test,
    // and readPieces leaves its offsets advanced, so without this the next value would be taken up
    // from the middle. The flag and the cached text go together with the offsets, since the flag
    // tells which offset counts.
    void restart()
    {
        statement.partialSourceOffset = statement.partialConvertedOffset = 0;
        statement.partialConverted = false;
        statement.partialConvertedText.clear();
    }
};

// What the application's buffer shows for a C type: text up to its terminator (UTF-16 narrowed,
// a unit above 0x7F as "?"), fixed types through render().
std::string shown(SQLSMALLINT cType, const unsigned char* buffer, SQLLEN length)
{
    // Text is read up to its terminator and fixed types by their known size; only the default
    // branch uses the length. A text conversion that forgot its terminator therefore shows up as
    // extra characters from the caller's 0xEE fill.
    switch (cType) {
    case SQL_C_CHAR: return std::string(reinterpret_cast<const char*>(buffer));
    case SQL_C_WCHAR: {
        std::size_t n = 0;
        // Both bytes of a unit must be zero to end the text, because an ASCII character in UTF-16
        // already has one zero byte.
        while (buffer[2 * n] || buffer[2 * n + 1])
            ++n;
        return render(VK_WCHAR, buffer, 2 * n);
    }
    case SQL_C_LONG: return render(VK_INTEGER, buffer, 4);
    case SQL_C_SHORT: return render(VK_SMALLINT, buffer, 2);
    case SQL_C_UTINYINT: return render(VK_UTINYINT, buffer, 1);
    case SQL_C_BIT: return render(VK_BIT, buffer, 1);
    case SQL_C_UBIGINT: return render(VK_UBIGINT, buffer, 8);
    case SQL_C_DOUBLE: return render(VK_DOUBLE, buffer, 8);
    case SQL_C_FLOAT: return render(VK_REAL, buffer, 4);
    // A date or a time is three 16-bit fields, 6 bytes; a timestamp is six of them and a 4-byte
    // fraction, 16 bytes.
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: return render(VK_DATE, buffer, 6);
    case SQL_C_TYPE_TIME: return render(VK_TIME, buffer, 6);
    case SQL_C_TYPE_TIMESTAMP: return render(VK_TIMESTAMP, buffer, 16);
    // The day case prints the hour, minute, second and fraction too, so it also checks that the
    // conversion cleared the fields it does not use: -5 days must give "-5 0:0:0.0".
    case SQL_C_INTERVAL_DAY:
    case SQL_C_INTERVAL_DAY_TO_SECOND: {
        SQL_INTERVAL_STRUCT iv;
        std::memcpy(&iv, buffer, sizeof iv);
        const auto& ds = iv.intval.day_second;
        return std::string(iv.interval_sign ? "-" : "") + std::to_string(ds.day) + " " + std::to_string(ds.hour) + ":" +
            std::to_string(ds.minute) + ":" + std::to_string(ds.second) + "." + std::to_string(ds.fraction);
    }
    // The value is a little-endian integer without its decimal point, and sign 1 means positive.
    // 123.45 with scale 2 is stored as 12345, or 0x3039, so its first four bytes show as 39300000
    // and the whole as "5,2,1,39300000".
    case SQL_C_NUMERIC: {
        SQL_NUMERIC_STRUCT n;
        std::memcpy(&n, buffer, sizeof n);
        return std::to_string(n.precision) + "," + std::to_string(n.scale) + "," + std::to_string(n.sign) + "," +
            hexOf(n.val, 4);
    }
    // Hexadecimal for binary data and GUIDs. A length that is zero, negative or 64 and above shows
    // as empty text, so an indicator value is never taken for a byte count.
    default: return hexOf(buffer, static_cast<std::size_t>(length > 0 && length < 64 ? length : 0));
    }
}
}  // namespace

TEST_F(SqlToC, ConvertibilityMatrixFollowsOdbcsTable)
{
    for (const MatrixRow& row : kMatrix) {
        std::string cells;
        for (const char* c = row.cells; *c; ++c)
            if (*c != ' ')
                cells += *c;
        // This must stop the test rather than just record a failure, as the loop below uses the
        // same index for the row's cells and for kCTypes.
        ASSERT_EQ(cells.size(), std::size(kCTypes)) << row.name;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(std::string(row.name) + " to C type " + std::to_string(kCTypes[i]));
            // Both answers are checked: a conversion allowed by mistake fails just as one refused
            // by mistake does.
            EXPECT_EQ(isSqlToCConvertible(row.sqlType, kCTypes[i]), cells[i] == 'x');
        }
        // SQL_C_DEFAULT and SQL_ARD_TYPE are resolved later, and allowed for every type.
        EXPECT_TRUE(isSqlToCConvertible(row.sqlType, SQL_C_DEFAULT));
        EXPECT_TRUE(isSqlToCConvertible(row.sqlType, SQL_ARD_TYPE));
    }
}

TEST_F(SqlToC, RefusedConversionNamesColumnAndTypes)
{
    // The capture is shared by both calls. The permitted conversion must leave it empty, so the
    // single state found after the second call can only come from the refusal.
    DiagnosticsCapture diagnostics;
    EXPECT_EQ(statement.checkSqlToCConversion(4, SQL_INTEGER, SQL_C_LONG), 0);
    EXPECT_EQ(diagnostics.count(), 0u);
    EXPECT_EQ(statement.checkSqlToCConversion(4, SQL_TYPE_DATE, SQL_C_LONG), 1);
    // The "!" after a SQLSTATE marks an error; warnings such as 01004 are expected without it
    // throughout these tests.
    EXPECT_EQ(diagnosticStates(diagnostics.list()), std::vector<std::string>{"07006!"});
    EXPECT_EQ(diagnostics.lastId(), kMsgColumnConversion);
    // The message gives the types by number: SQL_TYPE_DATE is 91 and SQL_C_LONG is 4. The column
    // is also 4, so the position in the sentence tells the two apart.
    EXPECT_NE(diagnostics.lastText().find("column 4 cannot be converted from SQL type 91 to C type 4"),
              std::string::npos)
        << diagnostics.lastText();
}

TEST_F(SqlToC, DefaultCTypes)
{
    struct Case {
        SQLSMALLINT sqlType;
        // The second type is the one expected when defaultCType is asked for narrow text. Of the
        // types listed only SQL_WVARCHAR differs, going from SQL_C_WCHAR to SQL_C_CHAR.
        SQLSMALLINT cType, narrowed;
    };
    // DECIMAL defaults to text, the ODBC 2 date number leads to the same C type as the ODBC 3 one,
    // and 1234, which is no SQL type, falls back to SQL_C_CHAR instead of failing.
    const Case cases[] = {
        {SQL_INTEGER, SQL_C_LONG, SQL_C_LONG},
        {SQL_SMALLINT, SQL_C_SHORT, SQL_C_SHORT},
        {SQL_FLOAT, SQL_C_DOUBLE, SQL_C_DOUBLE},
        {SQL_REAL, SQL_C_FLOAT, SQL_C_FLOAT},
        {SQL_BIGINT, SQL_C_SBIGINT, SQL_C_SBIGINT},
        {SQL_DECIMAL, SQL_C_CHAR, SQL_C_CHAR},
        {SQL_WVARCHAR, SQL_C_WCHAR, SQL_C_CHAR},
        {SQL_LONGVARBINARY, SQL_C_BINARY, SQL_C_BINARY},
        {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP},
        {SQL_DATE, SQL_C_TYPE_DATE, SQL_C_TYPE_DATE},
        {SQL_INTERVAL_DAY_TO_SECOND, SQL_C_INTERVAL_DAY_TO_SECOND, SQL_C_INTERVAL_DAY_TO_SECOND},
        {SQL_GUID, SQL_C_GUID, SQL_C_GUID},
        {SQL_BIT, SQL_C_BIT, SQL_C_BIT},
        {SQL_TINYINT, SQL_C_TINYINT, SQL_C_TINYINT},
        {1234, SQL_C_CHAR, SQL_C_CHAR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultCType(c.sqlType, false), c.cType) << c.sqlType;
        EXPECT_EQ(defaultCType(c.sqlType, true), c.narrowed) << c.sqlType;
    }
}

TEST_F(SqlToC, ValuesBySqlTypeAndCType)
{
    struct Case {
        const char* name;
        SQLSMALLINT sqlType;
        SQLULEN size;  // length or precision
        // For a timestamp the scale sets the digits of the fraction. With scale 3 the full text is
        // 19 + 1 + 3 = 23 characters, and 23 is the length reported even where a buffer of 20
        // bytes leaves room for just the first 19.
        SQLSMALLINT scale;
        Value value;
        SQLSMALLINT cType;
        // Counted in bytes for wide text as well, terminator included: a time of 8 characters
        // needs (8 + 1) * 2 = 18. Zero is given for C types of fixed size.
        SQLLEN bufferLength;
        std::string shown;  // the buffer as shown(), empty when the conversion fails
        SQLLEN length;  // the length target, -2: not checked
        std::string states;
        // Set for the rows that drop trailing zeros: 12.500 becomes 12.5, 12.000 loses its point
        // as well, and 0.000 keeps one zero. The zeros of 1E300 belong to the exponent and must
        // stay.
        std::uint32_t workArounds = 0;
    };
    // The first three fields are numbers in the machine's byte order and the last eight are plain
    // bytes. On a little-endian machine 01234567-89AB-CDEF therefore lies in memory as
    // 67452301AB89EFCD, which is what the GUID case expects, while the text cases show the digits
    // in their written order.
    SQLGUID guid{0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};
    const Value guidValue = valueOf(VK_GUID, guid);
    // A cut is a warning only if what is lost is not essential. digits("123456", 4) is 1234.56;
    // six bytes hold five characters and the terminator, so "1234." comes back with 01004 and the
    // full length 7. The integer 123456 in four bytes would lose whole digits, so it fails with
    // 22003. Hexadecimal is cut between bytes: four bytes have room for three digits, but AB01FF
    // gives "AB", with length 6.
    const Case cases[] = {
        // Numbers as text: the scale filled, trailing zeros dropped only by the work-around.
        {"decimal 12.500", SQL_DECIMAL, 5, 3, digits("125", 2), SQL_C_CHAR, 20, "12.500", 6, ""},
        {"decimal 12.500 without zeros", SQL_DECIMAL, 5, 3, digits("125", 2), SQL_C_CHAR, 20, "12.5", 4, "",
         kWorkAroundDropTrailingZeros},
        {"decimal 12.000 without zeros", SQL_DECIMAL, 5, 3, digits("12", 2), SQL_C_CHAR, 20, "12", 2, "",
         kWorkAroundDropTrailingZeros},
        {"decimal 0.000 without zeros", SQL_DECIMAL, 5, 3, digits("0", 1), SQL_C_CHAR, 20, "0", 1, "",
         kWorkAroundDropTrailingZeros},
        {"double with an exponent keeps it", SQL_DOUBLE, 15, 0, dbl(1e300), SQL_C_CHAR, 30, "1E300", 5, "",
         kWorkAroundDropTrailingZeros},
        {"decimal fraction cut", SQL_DECIMAL, 6, 2, digits("123456", 4), SQL_C_CHAR, 6, "1234.", 7, "01004"},
        {"integer digits do not fit", SQL_INTEGER, 10, 0, i32(123456), SQL_C_CHAR, 4, "", -2, "22003!"},
        {"integer as wide text", SQL_INTEGER, 10, 0, i32(-42), SQL_C_WCHAR, 20, "-42", 6, ""},
        {"real limited to 13 characters", SQL_REAL, 7, 0, real(0.1f), SQL_C_CHAR, 40, ".1", 2, ""},
        {"double limited to 22 characters", SQL_DOUBLE, 15, 0, dbl(1.0 / 3), SQL_C_CHAR, 40, ".333333333333333", 16,
         ""},
        // Fixed-size numbers.
        {"integer to LONG", SQL_INTEGER, 10, 0, i32(70000), SQL_C_LONG, 0, "70000", 4, ""},
        {"integer out of SHORT", SQL_INTEGER, 10, 0, i32(70000), SQL_C_SHORT, 0, "", -2, "22003!"},
        {"negative to UTINYINT", SQL_SMALLINT, 5, 0, valueOf(VK_SMALLINT, std::int16_t{-1}), SQL_C_UTINYINT, 0, "", -2,
         "22003!"},
        {"double fraction to LONG", SQL_DOUBLE, 15, 0, dbl(1.5), SQL_C_LONG, 0, "1", 4, "01S07"},
        {"two to BIT", SQL_INTEGER, 10, 0, i32(2), SQL_C_BIT, 0, "", -2, "22003!"},
        {"bigint to UBIGINT", SQL_BIGINT, 19, 0, i64(1234567890123), SQL_C_UBIGINT, 0, "1234567890123", 8, ""},
        {"number text to LONG", SQL_VARCHAR, 10, 0, text(" 42 "), SQL_C_LONG, 0, "42", 4, ""},
        {"no number to LONG", SQL_VARCHAR, 10, 0, text("4x2"), SQL_C_LONG, 0, "", -2, "22018!"},
        {"decimal to DOUBLE", SQL_DECIMAL, 5, 2, digits("12345", 3), SQL_C_DOUBLE, 0, "123.45", 8, ""},
        {"decimal to NUMERIC", SQL_DECIMAL, 5, 2, digits("12345", 3), SQL_C_NUMERIC, 0, "5,2,1,39300000", 19, ""},
        // Dates and times as text, with their minimum buffers.
        {"date into 10 bytes", SQL_TYPE_DATE, 10, 0, date(2009, 3, 1), SQL_C_CHAR, 10, "", -2, "22003!"},
        {"date into 11 bytes", SQL_TYPE_DATE, 10, 0, date(2009, 3, 1), SQL_C_CHAR, 11, "2009-03-01", 10, ""},
        {"date into 21 wide bytes", SQL_TYPE_DATE, 10, 0, date(2009, 3, 1), SQL_C_WCHAR, 21, "", -2, "22003!"},
        {"time into 17 wide bytes", SQL_TYPE_TIME, 8, 0, time(10, 20, 30), SQL_C_WCHAR, 17, "", -2, "22003!"},
        {"time into 18 wide bytes", SQL_TYPE_TIME, 8, 0, time(10, 20, 30), SQL_C_WCHAR, 18, "10:20:30", 16, ""},
        {"timestamp fraction cut", SQL_TYPE_TIMESTAMP, 23, 3, timestamp(2009, 3, 1, 10, 20, 30, 500000000), SQL_C_CHAR,
         20, "2009-03-01 10:20:30", 23, "01004"},
        {"timestamp of a DATE column", SQL_TYPE_DATE, 10, 0, timestamp(2009, 3, 1, 0, 0, 0, 0), SQL_C_CHAR, 11,
         "2009-03-01", 10, ""},
        {"date text copied", SQL_TYPE_DATE, 10, 0, text("2009-03-01"), SQL_C_CHAR, 11, "2009-03-01", 10, ""},
        // Date and time structures.
        {"timestamp text to DATE", SQL_TYPE_TIMESTAMP, 19, 0, text("2009-03-01 10:20:30"), SQL_C_TYPE_DATE, 0,
         "2009-03-01", 6, "01S07"},
        {"wide timestamp text to DATE", SQL_TYPE_TIMESTAMP, 19, 0, wideText(u"2009-03-01 10:20:30"), SQL_C_TYPE_DATE, 0,
         "2009-03-01", 6, "01S07"},
        {"date to TIMESTAMP", SQL_TYPE_DATE, 10, 0, date(2009, 3, 1), SQL_C_TYPE_TIMESTAMP, 0,
         "2009-03-01 00:00:00.000000000", 16, ""},
        {"ODBC 2 DATE number", SQL_TYPE_DATE, 10, 0, date(2009, 3, 1), SQL_C_DATE, 0, "2009-03-01", 6, ""},
        {"no date text", SQL_TYPE_DATE, 10, 0, text("2009-02-30"), SQL_C_TYPE_DATE, 0, "", -2, "22018!"},
        // Intervals.
        {"day to second literal", SQL_INTERVAL_DAY_TO_SECOND, 18, 6, text("INTERVAL '5 10:20:30.5' DAY TO SECOND"),
         SQL_C_INTERVAL_DAY_TO_SECOND, 0, "5 10:20:30.500000000", 28, ""},
        {"integer to interval day", SQL_INTEGER, 10, 0, i32(-5), SQL_C_INTERVAL_DAY, 0, "-5 0:0:0.0", 28, ""},
        // Binary values: hexadecimal text, images, raw bytes.
        {"binary as hexadecimal cut", SQL_BINARY, 3, 0, bytes(VK_BINARY, {0xAB, 0x01, 0xFF}), SQL_C_CHAR, 4, "AB", 6,
         "01004"},
        {"binary as wide hexadecimal", SQL_VARBINARY, 3, 0, bytes(VK_BINARY, {0xAB, 0x01}), SQL_C_WCHAR, 10, "AB01", 8,
         ""},
        {"integer image in 4 bytes", SQL_INTEGER, 10, 0, i32(0x01020304), SQL_C_BINARY, 4, "04030201", 4, ""},
        {"integer image in 3 bytes", SQL_INTEGER, 10, 0, i32(1), SQL_C_BINARY, 3, "", -2, "22003!"},
        {"decimal image", SQL_DECIMAL, 5, 2, digits("12345", 3), SQL_C_BINARY, 8, "12345C", 3, ""},
        {"binary bytes cut", SQL_LONGVARBINARY, 100, 0, bytes(VK_BINARY, {1, 2, 3}), SQL_C_BINARY, 2, "0102", 3,
         "01004"},
        // GUIDs: 38 characters in braces, never cut.
        {"guid into 20 bytes", SQL_GUID, 36, 0, guidValue, SQL_C_CHAR, 20, "", -2, "22003!"},
        {"guid into 39 bytes", SQL_GUID, 36, 0, guidValue, SQL_C_CHAR, 39, "{01234567-89AB-CDEF-1032-547698BADCFE}", 38,
         ""},
        {"guid into 77 wide bytes", SQL_GUID, 36, 0, guidValue, SQL_C_WCHAR, 77, "", -2, "22003!"},
        {"guid into 78 wide bytes", SQL_GUID, 36, 0, guidValue, SQL_C_WCHAR, 78,
         "{01234567-89AB-CDEF-1032-547698BADCFE}", 76, ""},
        {"guid into 20 bytes of binary", SQL_GUID, 36, 0, guidValue, SQL_C_BINARY, 10, "", -2, "22003!"},
        {"guid text to GUID", SQL_CHAR, 38, 0, text("{01234567-89ab-cdef-1032-547698badcfe}"), SQL_C_GUID, 0,
         "67452301AB89EFCD1032547698BADCFE", 16, ""},
        {"no guid text", SQL_CHAR, 38, 0, text("01234567"), SQL_C_GUID, 0, "", -2, "22018!"},
        // Text.
        {"text cut", SQL_VARCHAR, 20, 0, text("abcdefghij"), SQL_C_CHAR, 5, "abcd", 10, "01004"},
        {"utf-8 text as UTF-16", SQL_VARCHAR, 20, 0, text("h\xC3\xA9llo"), SQL_C_WCHAR, 20, "h?llo", 10, ""},
        {"empty text", SQL_VARCHAR, 20, 0, text(""), SQL_C_WCHAR, 20, "", 0, ""},
        // No C type of ODBC.
        {"an unknown C type", SQL_INTEGER, 10, 0, i32(1), 1234, 8, "", -2, "HY003!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, even to zero, because the connection would otherwise carry one case's
        // work-around into the next.
        connection.setWorkArounds(c.workArounds);
        describe(c.sqlType, c.size, c.scale);
        restart();
        // Aligned for the 8-byte numbers and the structures written into it, and larger than the
        // longest buffer length in the table, 78, so the byte after the application's part still
        // lies inside the array.
        alignas(8) unsigned char buffer[128];
        // A value that is not zero makes a missing terminator visible and lets the check at the
        // end of the loop recognise a byte that was never written.
        std::memset(buffer, 0xEE, sizeof buffer);
        SQLLEN length = -2;
        BaseOutString out(buffer, c.bufferLength, &length, nullptr, c.cType == SQL_C_WCHAR ? 2 : 1);
        // Created anew for each case, after the column has been described, so that only what the
        // conversion posts is compared.
        DiagnosticsCapture diagnostics;
        const int rc =
            convertColumnValue(statement, 1, c.cType, out, c.value.bytes.data(), c.value.bytes.size(), c.value.kind);
        // An empty result alone does not mean failure: the empty text case succeeds with nothing
        // to show. A case has to fail exactly when its result is empty and its states include an
        // error.
        EXPECT_EQ(rc != 0, c.shown.empty() && c.states.find('!') != std::string::npos);
        if (rc == 0) {
            // After a cut the length is that of the whole value, not of what was stored. Three
            // bytes into a buffer of two report 3, so the smaller number is used to show "0102"
            // without the fill byte behind it. With a buffer length of zero the reported length is
            // the only size there is.
            EXPECT_EQ(shown(c.cType, buffer, c.bufferLength > 0 ? std::min(length, c.bufferLength) : length), c.shown);
        }
        if (c.length != -2) {
            EXPECT_EQ(length, c.length);
        }
        EXPECT_EQ(statesText(diagnostics.list()), c.states);
        // Nothing is written past the buffer the application gave.
        const auto size = static_cast<std::size_t>(c.bufferLength);
        if (c.bufferLength > 0 && size < sizeof buffer) {
            EXPECT_EQ(buffer[size], 0xEE);
        }
    }
}

TEST_F(SqlToC, DiagnosticsNameTheColumn)
{
    // Column 3 rather than 1, so that a column number fixed at the first record could not pass.
    ASSERT_EQ(statement.ird().setRecordCount(3), 0);
    statement.ird().irdRecord(3)->setType(SQL_INTEGER);
    DiagnosticsCapture diagnostics;
    postWarning(kKindGeneralWarning);  // before the conversion: not the column's
    // 70000 is above 32767, the largest value of a SHORT, so the conversion must fail and post an
    // error to carry the column.
    const Value v = i32(70000);
    std::int16_t target = 0;
    SQLLEN length = 0;
    BaseOutString out(&target, 2, &length);
    EXPECT_EQ(convertColumnValue(statement, 3, SQL_C_SHORT, out, v.bytes.data(), v.bytes.size(), v.kind), 1);
    // The warning posted beforehand and the conversion's error, in that order. The column may be
    // appended to the second only, which is why the text of the first is looked at too.
    ASSERT_EQ(diagnostics.count(), 2u);
    const std::string earlier = diagnostics.list().at(0)->messageText();
    const std::string message = diagnostics.lastText();
    const std::string suffix = " (column 3)";
    EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
    EXPECT_EQ(earlier.find(suffix), std::string::npos);
}

namespace {
// The result of one complete read. The flags start as true and are cleared by the first piece that
// breaks their rule, so one bad piece among hundreds is enough to fail.
struct Pieces {
    std::string text;  // the pieces joined, as the application's bytes
    bool lengthsRight = true;  // every piece's length was that of the text still to come
    bool wholeUnits = true;  // no wide piece ended inside a surrogate pair
    int count = 0;
};

// Reads column 1 the way SQLGetData does: a piece into a buffer of `bufferLength` bytes, then
// on from where the piece ended while it came with 01004.
Pieces readPieces(BaseStatement& statement, SQLSMALLINT cType, SQLLEN bufferLength, const Value& v, bool appForm,
                  std::size_t wholeLength)
{
    Pieces p;
    const bool wide = cType == SQL_C_WCHAR;
    // The bound ends the loop if a conversion keeps reporting 01004 without moving on. The longest
    // read here, 3600 bytes of wide text at 4 bytes a piece, takes about 900 rounds.
    for (int guard = 0; guard < 10000; ++guard) {
        // The eight bytes beyond the announced length belong to the test and hold the fill value,
        // so a write past the end lands there and is noticed.
        std::vector<unsigned char> buffer(static_cast<std::size_t>(bufferLength) + 8, 0xEE);
        SQLLEN length = 0;
        BaseOutString out(buffer.data(), bufferLength, &length, nullptr, wide ? 2 : 1);
        // A capture per piece: with a shared one the 01004 of an earlier piece would still be
        // listed at the last, and the loop would not see the end.
        DiagnosticsCapture diagnostics;
        // The pieces read so far are returned, and the caller's comparison with the whole text
        // then fails.
        if (convertColumnValue(statement, 1, cType, out, v.bytes.data(), v.bytes.size(), v.kind, appForm) != 0)
            return p;
        ++p.count;
        // Each call has to report what remains before it, not what it delivers. For a text of 3300
        // bytes the first length is 3300, and once 99 bytes have been read the next must be 3201.
        if (static_cast<std::size_t>(length) != wholeLength - p.text.size())
            p.lengthsRight = false;
        // The size of a piece is found from its terminator, since the length speaks of everything
        // still to come. This works because none of the texts contains a zero character.
        std::size_t n = 0;
        if (wide) {
            while (buffer[n] || buffer[n + 1])
                n += 2;
            char16_t last = 0;
            if (n >= 2)
                std::memcpy(&last, buffer.data() + n - 2, 2);
            // A unit from 0xD800 to 0xDBFF is the first half of a surrogate pair. In 100 bytes 49
            // units fit before the terminator, and the test text repeats every 6 units, so five
            // full pieces would be 245 units and end right after the first half of U+1F600. That
            // piece has to stop one unit earlier.
            if (last >= 0xD800 && last <= 0xDBFF)
                p.wholeUnits = false;
        } else {
            while (buffer[n])
                ++n;
        }
        p.text.append(reinterpret_cast<const char*>(buffer.data()), n);
        // An overrun is recorded in the same flag as a wrong length.
        if (buffer[static_cast<std::size_t>(bufferLength)] != 0xEE)
            p.lengthsRight = false;
        // A piece without 01004 is the last. Otherwise the caller's part of SQLGetData is played
        // here: the piece's length is added to the offset in use, which counts in the converted
        // text if partialConverted is set and in the source value if not. Without this step the
        // same piece would come again.
        if (diagnosticStates(diagnostics.list()) != std::vector<std::string>{"01004"})
            return p;
        (statement.partialConverted ? statement.partialConvertedOffset : statement.partialSourceOffset) +=
            statement.partialPieceLength;
    }
    return p;
}

// The size is passed explicitly because the bytes of UTF-16 text contain zeros, at which a plain
// character pointer would end the string.
std::string bytesOf(std::u16string_view text) { return {reinterpret_cast<const char*>(text.data()), text.size() * 2}; }
}  // namespace

TEST_F(SqlToC, PiecesReassembleTheValue)
{
    // Two-byte, three-byte and four-byte characters (the last a surrogate pair in UTF-16).
    std::u16string wide;
    // Six UTF-16 units a round, 3600 bytes in all. The UTF-8 loop below must repeat the same
    // characters equally often, at 11 bytes a round and 3300 in all, since each text is the
    // expected result of converting the other.
    for (int i = 0; i < 300; ++i)
        wide += u"ab\u00e9\u4e2d\U0001F600";
    std::string utf8;
    for (int i = 0; i < 300; ++i)
        utf8 += "ab\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    const Value driverText = text(utf8);
    // Text already in the application's UTF-16 form, unlike the driver's narrow text. Its cases
    // pass appForm as true to match.
    const Value catalogText{VK_APP_UTF16, bytesOf(wide)};
    std::string binary;
    // The bytes start with a zero and run through values above 0x7F, so neither a stop at zero nor
    // a sign extension would go unnoticed. The 100 bytes give 200 digits, or 400 bytes as wide
    // text.
    for (int i = 0; i < 100; ++i)
        binary += static_cast<char>(i * 7);
    std::string hex;
    for (unsigned char b : binary)
        hex += hexOf(&b, 1);
    std::u16string wideHex(hex.begin(), hex.end());

    struct Case {
        const char* name;
        SQLSMALLINT sqlType;
        // A reference, so the values have to be declared before the table and outlive it.
        const Value& value;
        bool appForm;
        SQLSMALLINT cType;
        std::string whole;
    };
    const Value binaryValue{VK_BINARY, binary};
    const Case cases[] = {
        {"driver text as narrow", SQL_LONGVARCHAR, driverText, false, SQL_C_CHAR, utf8},
        {"driver text as wide", SQL_LONGVARCHAR, driverText, false, SQL_C_WCHAR, bytesOf(wide)},
        {"catalog text as narrow", SQL_WVARCHAR, catalogText, true, SQL_C_CHAR, utf8},
        {"catalog text as wide", SQL_WVARCHAR, catalogText, true, SQL_C_WCHAR, bytesOf(wide)},
        {"binary as hexadecimal", SQL_LONGVARBINARY, binaryValue, false, SQL_C_CHAR, hex},
        {"binary as wide hexadecimal", SQL_LONGVARBINARY, binaryValue, false, SQL_C_WCHAR, bytesOf(wideHex)},
    };
    for (const Case& c : cases) {
        // 100 is an even size; 101 leaves wide text one byte it cannot use; 7 holds three UTF-16
        // units, just enough for a surrogate pair and the terminator, so every piece is as small
        // as it can be while still getting past U+1F600.
        for (const SQLLEN bufferLength : {SQLLEN{100}, SQLLEN{101}, SQLLEN{7}}) {
            SCOPED_TRACE(std::string(c.name) + " in buffers of " + std::to_string(bufferLength));
            // Larger than any of the values, so that the column's length does not limit them.
            describe(c.sqlType, 100000);
            restart();
            const Pieces p = readPieces(statement, c.cType, bufferLength, c.value, c.appForm, c.whole.size());
            EXPECT_EQ(p.text, c.whole);
            // Guards the test itself: a value that came whole in one call would satisfy the other
            // checks without any continuation having been tried.
            EXPECT_GT(p.count, 1);
            EXPECT_TRUE(p.lengthsRight);
            EXPECT_TRUE(p.wholeUnits);
        }
    }
}

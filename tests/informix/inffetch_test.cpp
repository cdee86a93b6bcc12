// tests/informix/inffetch_test.cpp
//
// The Informix statement's fetch against the test server in this process: every type but the
// large objects decoded from a fetched row into the form the conversion engine reads, NULLs, the
// DATETIME and INTERVAL texts by C type, an LVARCHAR of the server's longest length, and the cost
// of a forward cursor in round trips, counted by the server.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/basestring.h"
#include "informix/infconn.h"
#include "informix/infdecode.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "statement/basescalar.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"
#include "support/infserverconn.h"

namespace {
struct InformixFetch : ::testing::Test {
    std::unique_ptr<ifxtest::IfxTestServer> server = ifxsession::startServer({.literalLimit = 0});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    InfStatement* statement = nullptr;  // freed by the disconnect

    void SetUp() override
    {
        ASSERT_EQ(ifxsession::driverConnect(connection, *server), SQL_SUCCESS);
        statement = ifxsession::newStatement(connection);
        ASSERT_NE(statement, nullptr);
    }
    void TearDown() override { EXPECT_EQ(connection.disconnect(), SQL_SUCCESS); }

    void run(const std::string& text)
    {
        ASSERT_EQ(statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS),
                  SQL_SUCCESS)
            << text << ": " << testing::PrintToString(diagnosticStates(statement->diagnostics()));
    }
    // Moves to the next row; false at the end.
    bool next()
    {
        bool end = true;
        EXPECT_EQ(statement->fetchNext(end), 0);
        return !end;
    }
    const SQLIValue& column(SQLUSMALLINT number) const
    {
        return statement->sqliStatement().resultColumns()[number - 1u];
    }
    InfDecodeResult decode(SQLUSMALLINT number, SQLSMALLINT cType, InfDecodeScratch& scratch, InfDecodedValue& out)
    {
        return decodeInfValue(column(number), statement->ird().irdRecord(number)->conciseType(), cType, scratch, out);
    }
};

// The decoded value as text: its kind's reading of the bytes.
std::string render(const InfDecodedValue& v)
{
    char text[96];
    switch (v.kind) {
    case VK_CHAR: return std::string(static_cast<const char*>(v.data), v.length);
    case VK_SMALLINT: {
        std::int16_t n;
        std::memcpy(&n, v.data, sizeof n);
        return std::to_string(n);
    }
    case VK_INTEGER: {
        std::int32_t n;
        std::memcpy(&n, v.data, sizeof n);
        return std::to_string(n);
    }
    case VK_UTINYINT: return std::to_string(*static_cast<const std::uint8_t*>(v.data));
    case VK_DOUBLE: {
        double d;
        std::memcpy(&d, v.data, sizeof d);
        std::snprintf(text, sizeof text, "%g", d);
        return text;
    }
    case VK_REAL: {
        float f;
        std::memcpy(&f, v.data, sizeof f);
        std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
        return text;
    }
    case VK_NUMERIC: {
        // As the engine reads it: leading zeros lower the exponent, trailing zeros go.
        const auto& n = *static_cast<const NumericDigits*>(v.data);
        std::string digits(n.digits, static_cast<std::size_t>(n.digitCount));
        int exponent = n.exponent;
        while (digits.size() > 1 && digits.front() == '0')
            digits.erase(0, 1), --exponent;
        while (digits.size() > 1 && digits.back() == '0')
            digits.pop_back();
        if (digits == "0")
            exponent = 1;
        return std::string(n.negative ? "-" : "") + "." + digits + "e" + std::to_string(exponent) +
            (n.approximate ? " approximate" : "");
    }
    case VK_DATE: {
        const auto& d = *static_cast<const SQL_DATE_STRUCT*>(v.data);
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
        return text;
    }
    case VK_BINARY: return std::to_string(v.length) + " bytes";
    default: return "kind " + std::to_string(v.kind);
    }
}
}  // namespace

TEST_F(InformixFetch, EveryTypeReachesTheEngineInItsForm)
{
    run("CREATE TABLE every (c CHAR(5), nc NCHAR(4), v VARCHAR(20), nv NVARCHAR(20), lv LVARCHAR(500), "
        "si SMALLINT, i INTEGER, s SERIAL, i8 INT8, f FLOAT, sf SMALLFLOAT, d DECIMAL(10,2), "
        "dz DECIMAL(5,2), m MONEY(8,2), dt DATE, ts DATETIME YEAR TO SECOND, hm DATETIME HOUR TO MINUTE, "
        "ym DATETIME YEAR TO MINUTE, md DATETIME MONTH TO DAY, fr DATETIME HOUR TO FRACTION(3), "
        "iv INTERVAL DAY(3) TO SECOND, b BOOLEAN)");
    run("INSERT INTO every VALUES ('ab', 'xy', 'hello', 'wide', 'long text', -5, 123456, 0, -1000, 1.5, 2.5, "
        "-12.5, 0, 9.99, '12/31/1899', datetime(2004-02-29 13:45:06) year to second, "
        "datetime(10:30) hour to minute, datetime(2004-02-29 13:45) year to minute, datetime(02-29) month to day, "
        "datetime(01:02:03.456) hour to fraction(3), interval(-100 02:03:04) day(3) to second, 't')");
    run("INSERT INTO every (s) VALUES (0)");
    // A table takes one serial column only.
    run("CREATE TABLE serial8 (s8 SERIAL8)");
    run("INSERT INTO serial8 VALUES (0)");
    run("SELECT c, nc, v, nv, lv, si, i, s, i8, s8, f, sf, d, dz, m, dt, ts, hm, ym, md, fr, iv, b FROM every, serial8 "
        "ORDER BY s");
    ASSERT_EQ(statement->resultColumnCount, 23);

    const struct {
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        int kind;
        const char* value;
    } cases[] = {
        {1, SQL_C_CHAR, VK_CHAR, "ab   "},  // CHAR keeps its blanks
        {2, SQL_C_CHAR, VK_CHAR, "xy  "},
        {3, SQL_C_CHAR, VK_CHAR, "hello"},
        {4, SQL_C_WCHAR, VK_CHAR, "wide"},
        {5, SQL_C_CHAR, VK_CHAR, "long text"},
        {6, SQL_C_SHORT, VK_SMALLINT, "-5"},
        {7, SQL_C_LONG, VK_INTEGER, "123456"},
        {8, SQL_C_CHAR, VK_INTEGER, "1"},
        {9, SQL_C_CHAR, VK_NUMERIC, "-.1e4"},  // INT8 1000: the digit 1, exponent 4
        {9, SQL_C_BINARY, VK_BINARY, "12 bytes"},
        {10, SQL_C_SBIGINT, VK_NUMERIC, ".1e1"},
        {11, SQL_C_DOUBLE, VK_DOUBLE, "1.5"},
        {12, SQL_C_FLOAT, VK_REAL, "2.5"},
        {13, SQL_C_CHAR, VK_NUMERIC, "-.125e2"},  // pairs 12 and 50 under base-100 exponent 1
        {13, SQL_C_BINARY, VK_BINARY, "46 bytes"},
        {14, SQL_C_NUMERIC, VK_NUMERIC, ".0e1"},  // zero has no digit pairs
        {15, SQL_C_CHAR, VK_NUMERIC, ".999e1"},
        {16, SQL_C_TYPE_DATE, VK_DATE, "1899-12-31"},  // Informix day 0
        {17, SQL_C_CHAR, VK_CHAR, "2004-02-29 13:45:06"},
        {17, SQL_C_TYPE_TIMESTAMP, VK_CHAR, "2004-02-29 13:45:06.00000"},
        {18, SQL_C_CHAR, VK_CHAR, "10:30"},
        {18, SQL_C_TYPE_TIME, VK_CHAR, "10:30:00.00000"},
        {19, SQL_C_CHAR, VK_CHAR, "2004-02-29 13:45"},
        {19, SQL_C_TYPE_TIMESTAMP, VK_CHAR, "2004-02-29 13:45:00.00000"},
        // A timestamp column without its leading fields keeps the template's year.
        {20, SQL_C_TYPE_TIMESTAMP, VK_CHAR, "1200-02-29 00:00:00.00000"},
        {20, SQL_C_CHAR, VK_CHAR, "02-29"},
        {21, SQL_C_CHAR, VK_CHAR, "01:02:03.456"},
        {22, SQL_C_CHAR, VK_CHAR, "-100 02:03:04"},
        {22, SQL_C_INTERVAL_DAY_TO_SECOND, VK_CHAR, "'-100 02:03:04'"},
        {23, SQL_C_BIT, VK_UTINYINT, "1"},
    };
    ASSERT_TRUE(next());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " as C type " << c.cType);
        InfDecodeScratch scratch;
        InfDecodedValue value;
        ASSERT_EQ(decode(c.column, c.cType, scratch, value), InfDecodeResult::Value);
        EXPECT_EQ(value.kind, c.kind);
        EXPECT_EQ(render(value), c.value);
    }

    // The second row: NULL in every column but the serials, whatever the C type.
    ASSERT_TRUE(next());
    for (SQLUSMALLINT n = 1; n <= 23; ++n) {
        if (n == 8 || n == 10)
            continue;
        InfDecodeScratch scratch;
        InfDecodedValue value;
        for (SQLSMALLINT cType : {SQL_C_CHAR, SQL_C_BINARY})
            EXPECT_EQ(decode(n, cType, scratch, value), InfDecodeResult::Null) << "column " << n;
    }
    EXPECT_FALSE(next());
    EXPECT_FALSE(statement->isCursorOpen()) << "the last row closes the cursor";
}

TEST_F(InformixFetch, AnLvarcharOfTheServersLongestLengthComesWhole)
{
    const std::uint32_t longest = statement->lvarcharLimit() - 1;  // what the server sends at most
    std::string value;
    for (std::uint32_t i = 0; i < longest; ++i)
        value += static_cast<char>('a' + i % 26);
    run("CREATE TABLE lv (k INTEGER, v LVARCHAR(32739))");
    run("INSERT INTO lv VALUES (1, '" + value + "')");
    run("INSERT INTO lv VALUES (2, 'short')");
    run("SELECT v, k FROM lv ORDER BY k");
    for (const std::string& expected : {value, std::string("short")}) {
        ASSERT_TRUE(next());
        InfDecodeScratch scratch;
        InfDecodedValue decoded;
        ASSERT_EQ(decode(1, SQL_C_CHAR, scratch, decoded), InfDecodeResult::Value);
        EXPECT_FALSE(column(1).truncated);
        EXPECT_EQ(render(decoded), expected) << "a value is never cut, nor read past its end";
    }
    EXPECT_FALSE(next());
}

// A forward cursor costs one round trip per block of rows: the prepare, the open, the blocks,
// the close its last row brings and the release.
TEST_F(InformixFetch, AForwardCursorTakesOneRoundTripPerBlock)
{
    run("CREATE TABLE big (k INTEGER)");
    run("INSERT INTO big VALUES (1)");
    for (int rows = 1; rows < 100000; rows *= 2)
        run("INSERT INTO big SELECT k + " + std::to_string(rows) + " FROM big");

    const std::uint64_t before = server->requestCount();
    run("SELECT k FROM big WHERE k <= 100000");
    const std::uint32_t perBlock = statement->sqliStatement().rowsPerFetch();
    EXPECT_GT(perBlock, 100u);
    std::int64_t rows = 0, sum = 0;
    while (next()) {
        InfDecodeScratch scratch;
        InfDecodedValue value;
        ASSERT_EQ(decode(1, SQL_C_LONG, scratch, value), InfDecodeResult::Value);
        std::int32_t k;
        std::memcpy(&k, value.data, sizeof k);
        sum += k;
        ++rows;
    }
    EXPECT_FALSE(next()) << "a fetch after the end asks nothing more";
    ASSERT_EQ(statement->releaseServerStatement(false), 0);
    EXPECT_EQ(rows, 100000);
    EXPECT_EQ(sum, std::int64_t{100000} * 100001 / 2) << "every row once";
    const std::uint64_t blocks = (100000 + perBlock - 1) / perBlock;
    EXPECT_LE(server->requestCount() - before, blocks + 4) << perBlock << " rows a block";
}

// LVARCHAR's long description makes a block one row long by the client's count, but the server
// fills the block with as many short values as fit: still no round trip per row.
TEST_F(InformixFetch, ShortLvarcharValuesShareARoundTrip)
{
    run("CREATE TABLE lvs (k INTEGER, v LVARCHAR(100))");
    run("INSERT INTO lvs VALUES (1, 'a short value')");
    for (int rows = 1; rows < 4096; rows *= 2)
        run("INSERT INTO lvs SELECT k + " + std::to_string(rows) + ", v FROM lvs");
    const std::uint64_t before = server->requestCount();
    run("SELECT k, v FROM lvs");
    int rows = 0;
    while (next())
        ++rows;
    EXPECT_EQ(rows, 4096);
    EXPECT_LT(server->requestCount() - before, 4096u / 100) << server->requestCount() - before << " requests";
}

// What decoding cannot read faithfully it refuses: a DATE beyond the calendar's years 1 to 9999,
// and a buffer shorter than its type's form, which is never read past.
TEST(InformixDecode, RefusesWhatItCannotRead)
{
    struct Case {
        SQLITypeCode type;
        std::int32_t day;
        std::size_t capacity;
        InfDecodeResult result;
    } cases[] = {
        {SQLI_TYPE_DATE, 2958464, 4, InfDecodeResult::Value},  // 9999-12-31
        {SQLI_TYPE_DATE, 2958465, 4, InfDecodeResult::DateOutOfRange},
        {SQLI_TYPE_DATE, -693594, 4, InfDecodeResult::Value},  // 0001-01-01
        {SQLI_TYPE_DATE, -693595, 4, InfDecodeResult::DateOutOfRange},
        {SQLI_TYPE_DATE, INT32_MIN + 1, 4, InfDecodeResult::DateOutOfRange},
        {SQLI_TYPE_DATE, 0, 3, InfDecodeResult::Unsupported},
        {SQLI_TYPE_DECIMAL, 0, 45, InfDecodeResult::Unsupported},
        {SQLI_TYPE_INT8, 0, 10, InfDecodeResult::Unsupported},
        {SQLI_TYPE_DATETIME, 0, 15, InfDecodeResult::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << " " << c.day << " in " << c.capacity);
        alignas(8) unsigned char buffer[64] = {};
        std::memcpy(buffer, &c.day, sizeof c.day);
        std::int16_t indicator = 0;
        SQLIValue column;
        column.typeWord = sqliWord(c.type);
        column.length = c.type == SQLI_TYPE_DATETIME ? sqliQualifier(14, kSQLIUnitYear, kSQLIUnitSecond) : 4;
        column.data = buffer;
        column.capacity = c.capacity;
        column.indicator = &indicator;
        InfDecodeScratch scratch;
        InfDecodedValue value;
        EXPECT_EQ(decodeInfValue(column, SQL_TYPE_DATE, SQL_C_CHAR, scratch, value), c.result);
    }
}

// A static cursor scrolls on the server: each row by its number, nothing beyond either end.
// The faster FLOAT text against the engine's: the doubles on both sides of every power of ten
// and of the range's ends, halves that round to even, quotients like a table's, and random bit
// patterns, into limits from none to the engine's 22 characters, give the same text or decline.
TEST(InformixDecode, TheFasterDoubleTextIsTheEngines)
{
    std::vector<double> values = {0.5, 0.125, 2.5, 1e-7, 1e15, 999999999999999.5, 0.000123, 123456789012345.6};
    for (int p = -9; p <= 16; ++p) {
        const double power = std::pow(10.0, p);
        for (const double v : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300), 5 * power})
            values.push_back(v);
    }
    for (int i = 1; i <= 20000; ++i)
        values.push_back(i / 7.0 * (i % 3 == 0 ? 1e-6 : 1));
    std::mt19937_64 random(34);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        values.push_back(std::ldexp(static_cast<double>(bits >> 11), -static_cast<int>(bits % 110)));
    }
    int faster = 0;
    for (const double magnitude : values)
        for (const double v : {magnitude, -magnitude})
            for (const std::size_t limit :
                 {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{17}, std::size_t{22}}) {
                char fast[40], engine[32];
                const std::size_t length = infDoubleText(v, fast, limit);
                if (length == 0)
                    continue;
                ++faster;
                const std::size_t expected = plainDoubleText(v, engine, limit);
                ASSERT_EQ(std::string(fast, length), std::string(engine, expected)) << v << " limit " << limit;
            }
    EXPECT_GT(faster, 100000);
}

TEST_F(InformixFetch, AStaticCursorFetchesRowsByNumber)
{
    run("CREATE TABLE sc (k INTEGER, v VARCHAR(10))");
    for (int k = 1; k <= 5; ++k)
        run("INSERT INTO sc VALUES (" + std::to_string(k) + ", 'row " + std::to_string(k) + "')");
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
              SQL_SUCCESS);
    run("SELECT k, v FROM sc ORDER BY k");
    EXPECT_EQ(statement->sqliStatement().cursorMode(), SQLICMDStatement::CursorMode::ScrollHold);

    const struct {
        SQLLEN row;
        SQLUSMALLINT status;
    } moves[] = {{3, SQL_ROW_SUCCESS}, {1, SQL_ROW_SUCCESS}, {5, SQL_ROW_SUCCESS}, {6, SQL_ROW_NOROW},
                 {0, SQL_ROW_NOROW},   {2, SQL_ROW_SUCCESS}, {5, SQL_ROW_SUCCESS}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.row);
        SQLUSMALLINT status = 99;
        const std::uint64_t before = server->requestCount();
        ASSERT_EQ(statement->fetchAt(move.row, status, false), 0);
        ASSERT_EQ(status, move.status);
        EXPECT_LE(server->requestCount() - before, 1u);
        if (status != SQL_ROW_SUCCESS)
            continue;
        InfDecodeScratch scratch;
        InfDecodedValue value;
        ASSERT_EQ(decode(2, SQL_C_CHAR, scratch, value), InfDecodeResult::Value);
        EXPECT_EQ(render(value), "row " + std::to_string(move.row));
    }
    EXPECT_TRUE(statement->isCursorOpen()) << "rows beyond the end leave a scroll cursor open";

    // A forward-only cursor stays a sequential one.
    ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0),
              SQL_SUCCESS);
    run("SELECT k FROM sc");
    EXPECT_EQ(statement->sqliStatement().cursorMode(), SQLICMDStatement::CursorMode::Hold);
}

// A scrollable SELECT with a long column reads all its rows at execution into the spool and
// serves them by number from there, with no round trip; a text of the column's full length reads
// back terminated, also after a longer or a shorter one.
TEST_F(InformixFetch, AScrollableSelectWithALongColumnServesItsRowsFromTheSpool)
{
    run("CREATE TABLE sp (k INTEGER, v VARCHAR(5), t TEXT, d DECIMAL(6,2))");
    run("INSERT INTO sp VALUES (1, 'abcde', NULL, 1.25)");
    run("INSERT INTO sp VALUES (2, 'ab', 'a text', NULL)");
    run("INSERT INTO sp VALUES (3, NULL, NULL, -3.5)");
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
              SQL_SUCCESS);
    run("SELECT k, v, t, d FROM sp ORDER BY k");
    EXPECT_FALSE(statement->isCursorOpen()) << "every row was read at execution";
    EXPECT_EQ(statement->cachedRowCount, 3);

    const struct {
        SQLLEN row;
        SQLUSMALLINT status;
        const char* v;  // null: NULL
        const char* d;
    } moves[] = {{1, SQL_ROW_SUCCESS, "abcde", ".125e1"}, {2, SQL_ROW_SUCCESS, "ab", nullptr},
                 {1, SQL_ROW_SUCCESS, "abcde", ".125e1"}, {3, SQL_ROW_SUCCESS, nullptr, "-.35e1"},
                 {4, SQL_ROW_NOROW, nullptr, nullptr},    {0, SQL_ROW_NOROW, nullptr, nullptr},
                 {2, SQL_ROW_SUCCESS, "ab", nullptr}};
    const std::uint64_t before = server->requestCount();
    for (const auto& move : moves) {
        SCOPED_TRACE(move.row);
        SQLUSMALLINT status = 99;
        ASSERT_EQ(statement->fetchAt(move.row, status, false), 0);
        ASSERT_EQ(status, move.status);
        if (status != SQL_ROW_SUCCESS)
            continue;
        InfDecodeScratch scratch;
        InfDecodedValue value;
        ASSERT_EQ(decode(1, SQL_C_LONG, scratch, value), InfDecodeResult::Value);
        EXPECT_EQ(render(value), std::to_string(move.row));
        for (const auto& [number, expected] :
             {std::pair{SQLUSMALLINT{2}, move.v}, std::pair{SQLUSMALLINT{4}, move.d}}) {
            const InfDecodeResult result = decode(number, SQL_C_CHAR, scratch, value);
            if (!expected) {
                EXPECT_EQ(result, InfDecodeResult::Null) << "column " << number;
            } else {
                ASSERT_EQ(result, InfDecodeResult::Value);
                EXPECT_EQ(render(value), expected);
            }
        }
        EXPECT_EQ(decode(3, SQL_C_CHAR, scratch, value),
                  move.row == 2 ? InfDecodeResult::LargeObject : InfDecodeResult::Null);
    }
    EXPECT_EQ(server->requestCount(), before) << "spooled rows cost no round trip";
}

// A connection's translation library sees every fetched row, text in its own length; a
// library that fails stops the fetch with its diagnostic.
TEST_F(InformixFetch, FetchedRowsPassThroughTheTranslationLibrary)
{
    run("CREATE TABLE tr (c CHAR(3), v VARCHAR(10), n VARCHAR(10))");
    run("INSERT INTO tr VALUES ('abc', 'mixed Case', NULL)");
    const char* build = std::getenv("TZ_BUILD_DIR");
    const std::string library = std::string(build ? build : ".") + "/tests/translators/upper.so";
    ASSERT_EQ(connection.setConnectAttr(SQL_ATTR_TRANSLATE_LIB,
                                        reinterpret_cast<SQLPOINTER>(const_cast<char*>(library.c_str())), SQL_NTS),
              SQL_SUCCESS);
    run("SELECT c, v, n FROM tr");
    ASSERT_TRUE(next());
    InfDecodeScratch scratch;
    InfDecodedValue value;
    ASSERT_EQ(decode(1, SQL_C_CHAR, scratch, value), InfDecodeResult::Value);
    EXPECT_EQ(render(value), "ABC");
    ASSERT_EQ(decode(2, SQL_C_CHAR, scratch, value), InfDecodeResult::Value);
    EXPECT_EQ(render(value), "MIXED CASE");
    EXPECT_EQ(decode(3, SQL_C_CHAR, scratch, value), InfDecodeResult::Null);
    ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);

    // The statement's text goes through the library too: it fails only once the rows come.
    run("SELECT c FROM tr");
    ASSERT_EQ(connection.setConnectAttr(SQL_ATTR_TRANSLATE_OPTION, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
    DiagnosticsCapture posted;
    bool end = false;
    EXPECT_EQ(statement->fetchNext(end), 1);
    EXPECT_GE(posted.count(), 1u);
    // A text the library refuses never reaches the server untranslated.
    ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT c FROM tr")), SQL_NTS),
              SQL_ERROR);
}

// A keyset-driven cursor keeps the ROWIDs its execution read and reads each row again by its
// ROWID: another connection's change shows, its delete makes the row deleted. A SELECT whose
// rows cannot be keyed runs on a static cursor instead, with 01S02.
TEST_F(InformixFetch, AKeysetCursorSeesAnotherConnectionsChanges)
{
    run("CREATE TABLE ks (k INTEGER, v VARCHAR(10))");
    for (int k = 1; k <= 4; ++k)
        run("INSERT INTO ks VALUES (" + std::to_string(k) + ", 'v" + std::to_string(k) + "')");
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0),
              SQL_SUCCESS);
    run("SELECT k, v FROM ks WHERE k > 0 ORDER BY k DESC");
    EXPECT_EQ(statement->cachedRowCount, 4) << "the keyset holds every row's ROWID";

    InfConnection other{environment};
    ASSERT_EQ(ifxsession::driverConnect(other, *server), SQL_SUCCESS);
    BaseStatement* changer = other.allocateStatement().release();
    for (const char* change : {"DELETE FROM ks WHERE k = 3", "UPDATE ks SET v = 'changed' WHERE k = 2"})
        ASSERT_EQ(changer->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(change)), SQL_NTS), SQL_SUCCESS);

    const struct {
        SQLLEN row;
        SQLUSMALLINT status;
        const char* v;
    } moves[] = {{1, SQL_ROW_SUCCESS, "v4"},    {2, SQL_ROW_DELETED, nullptr}, {3, SQL_ROW_SUCCESS, "changed"},
                 {4, SQL_ROW_SUCCESS, "v1"},    {5, SQL_ROW_NOROW, nullptr},   {0, SQL_ROW_NOROW, nullptr},
                 {2, SQL_ROW_DELETED, nullptr}, {1, SQL_ROW_SUCCESS, "v4"}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.row);
        SQLUSMALLINT status = 99;
        ASSERT_EQ(statement->fetchAt(move.row, status, false), 0);
        ASSERT_EQ(status, move.status);
        if (!move.v)
            continue;
        InfDecodeScratch scratch;
        InfDecodedValue value;
        ASSERT_EQ(decode(2, SQL_C_CHAR, scratch, value), InfDecodeResult::Value);
        EXPECT_EQ(render(value), move.v);
    }
    EXPECT_EQ(other.disconnect(), SQL_SUCCESS);

    ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
    const std::string distinct = "SELECT DISTINCT v FROM ks";
    ASSERT_EQ(statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(distinct.c_str())), SQL_NTS),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(diagnosticStates(statement->diagnostics()), std::vector<std::string>{"01S02"});
    EXPECT_EQ(statement->options.cursorType, SQL_CURSOR_STATIC);
    SQLUSMALLINT status = 99;
    ASSERT_EQ(statement->fetchAt(3, status, false), 0);
    EXPECT_EQ(status, SQL_ROW_SUCCESS);
}

// A column of the current row through the conversion engine into the application's C types;
// NULL sets the indicator; a text is read on from the statement's partial-read offset.
TEST_F(InformixFetch, ColumnsReachTheApplicationsTypes)
{
    run("CREATE TABLE gd (i INTEGER, d DECIMAL(10,2), dt DATE, ym DATETIME YEAR TO MINUTE, hm DATETIME HOUR TO "
        "MINUTE, i8 INT8, iv INTERVAL DAY(3) TO SECOND, b BOOLEAN, v VARCHAR(20), n INTEGER)");
    run("INSERT INTO gd VALUES (123456, -12.5, '12/31/1899', datetime(2004-02-29 13:45) year to minute, "
        "datetime(10:30) hour to minute, 1000, interval(-100 02:03:04) day(3) to second, 't', 'abcdefghij', NULL)");
    run("SELECT i, d, dt, ym, hm, i8, iv, b, v, n FROM gd");
    ASSERT_TRUE(next());

    const auto text = [&](SQLUSMALLINT column) {
        char buffer[64] = {};
        SQLLEN length = 0;
        BaseOutString out(buffer, sizeof buffer, &length);
        EXPECT_EQ(statement->getColumnData(column, SQL_C_CHAR, out), 0) << "column " << column;
        return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    };
    EXPECT_EQ(text(1), "123456");
    EXPECT_EQ(text(2), "-12.50");
    EXPECT_EQ(text(3), "1899-12-31");
    EXPECT_EQ(text(5), "10:30");
    EXPECT_EQ(text(6), "1000");
    EXPECT_EQ(text(7), "-100 02:03:04");

    SQL_TIMESTAMP_STRUCT stamp{};
    SQLLEN length = 0;
    BaseOutString stampOut(&stamp, sizeof stamp, &length);
    ASSERT_EQ(statement->getColumnData(4, SQL_C_TYPE_TIMESTAMP, stampOut), 0);
    EXPECT_EQ(stamp.year, 2004);
    EXPECT_EQ(stamp.month, 2);
    EXPECT_EQ(stamp.day, 29);
    EXPECT_EQ(stamp.hour, 13);
    EXPECT_EQ(stamp.minute, 45);
    EXPECT_EQ(stamp.second, 0);
    EXPECT_EQ(stamp.fraction, 0u);

    SQLBIGINT big = 0;
    BaseOutString bigOut(&big, sizeof big, &length);
    ASSERT_EQ(statement->getColumnData(6, SQL_C_SBIGINT, bigOut), 0);
    EXPECT_EQ(big, 1000);

    SQL_INTERVAL_STRUCT interval{};
    BaseOutString intervalOut(&interval, sizeof interval, &length);
    ASSERT_EQ(statement->getColumnData(7, SQL_C_INTERVAL_DAY_TO_SECOND, intervalOut), 0);
    EXPECT_EQ(interval.interval_sign, SQL_TRUE);
    EXPECT_EQ(interval.intval.day_second.day, 100u);
    EXPECT_EQ(interval.intval.day_second.hour, 2u);
    EXPECT_EQ(interval.intval.day_second.second, 4u);

    unsigned char bit = 9;
    BaseOutString bitOut(&bit, sizeof bit, &length);
    ASSERT_EQ(statement->getColumnData(8, SQL_C_BIT, bitOut), 0);
    EXPECT_EQ(bit, 1);

    statement->partialSourceOffset = 6;
    EXPECT_EQ(text(9), "ghij") << "read on from the offset the pieces reached";
    statement->partialSourceOffset = 0;

    SQLLEN indicator = 0;
    SQLINTEGER number = 7;
    BaseOutString nullOut(&number, sizeof number, &indicator);
    ASSERT_EQ(statement->getColumnData(10, SQL_C_LONG, nullOut), 0);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
}

// The DATETIME texts parse back into the date and time structures, whatever the qualifier.
TEST_F(InformixFetch, DatetimeColumnsReachTheDateAndTimeStructures)
{
    run("CREATE TABLE dts (yd DATETIME YEAR TO DAY, hs DATETIME HOUR TO SECOND, yf DATETIME YEAR TO FRACTION(3), "
        "hf DATETIME HOUR TO FRACTION(5))");
    run("INSERT INTO dts VALUES (datetime(2004-02-29) year to day, datetime(13:45:06) hour to second, "
        "datetime(2004-02-29 13:45:06.123) year to fraction(3), datetime(01:02:03.45678) hour to fraction(5))");
    run("SELECT yd, hs, yf, hf FROM dts");
    ASSERT_TRUE(next());
    SQLLEN length = 0;

    SQL_DATE_STRUCT date{};
    BaseOutString dateOut(&date, sizeof date, &length);
    ASSERT_EQ(statement->getColumnData(1, SQL_C_TYPE_DATE, dateOut), 0)
        << testing::PrintToString(diagnosticStates(statement->diagnostics()));
    EXPECT_EQ(date.year, 2004);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 29);

    SQL_TIME_STRUCT time{};
    BaseOutString timeOut(&time, sizeof time, &length);
    ASSERT_EQ(statement->getColumnData(2, SQL_C_TYPE_TIME, timeOut), 0);
    EXPECT_EQ(time.hour, 13);
    EXPECT_EQ(time.minute, 45);
    EXPECT_EQ(time.second, 6);

    SQL_TIMESTAMP_STRUCT stamp{};
    BaseOutString stampOut(&stamp, sizeof stamp, &length);
    ASSERT_EQ(statement->getColumnData(3, SQL_C_TYPE_TIMESTAMP, stampOut), 0);
    EXPECT_EQ(stamp.day, 29);
    EXPECT_EQ(stamp.second, 6);
    EXPECT_EQ(stamp.fraction, 123000000u);
    // A time of day with its fraction keeps the fraction as text (a time structure has none).
    BaseOutString timeFractionOut(&time, sizeof time, &length);
    ASSERT_EQ(statement->getColumnData(4, SQL_C_TYPE_TIME, timeFractionOut), 0);
    EXPECT_EQ(time.hour, 1);
    EXPECT_EQ(time.second, 3);
    char text[32] = {};
    BaseOutString textOut(text, sizeof text, &length);
    ASSERT_EQ(statement->getColumnData(4, SQL_C_CHAR, textOut), 0);
    EXPECT_STREQ(text, "01:02:03.45678");
}

// The direct text writers against the conversion engine: every value of a table of edge values
// (negative, zero, the widest, NULL, texts beyond ASCII, the date-time forms, decimals whose
// exponent lies far from their digits or whose complement starts or ends in zero pairs) read as SQL_C_CHAR
// and SQL_C_WCHAR into buffers from none to roomy gives the same bytes (and no byte past the
// buffer), the same length and the same diagnostics as the engine alone; a writer that declines
// a value leaves it to the engine, as the fetch does.
TEST_F(InformixFetch, DirectWritersAnswerAsTheEngine)
{
    run("CREATE TABLE edges (si SMALLINT, i INTEGER, i8 INT8, d DECIMAL(12,2), dw DECIMAL(32,10), df DECIMAL(16), "
        "f FLOAT, c CHAR(5), v VARCHAR(20), ts DATETIME YEAR TO SECOND, hs DATETIME HOUR TO SECOND, "
        "yd DATETIME YEAR TO DAY, mi DATETIME MONTH TO MINUTE, yf DATETIME YEAR TO FRACTION(3), sf SMALLFLOAT, "
        "m MONEY(8,2), dl DECIMAL(30,0))");
    run("INSERT INTO edges VALUES (-32767, -2147483647, -9223372036854775807, -9999999999.99, "
        "-0.0000000001, -1.5e-10, -1.7976931348623157e308, 'ab', '', "
        "datetime(0001-01-01 00:00:00) year to second, datetime(00:00:00) hour to second, "
        "datetime(0001-01-01) year to day, datetime(01-01 00:00) month to minute, "
        "datetime(0001-01-01 00:00:00.000) year to fraction(3), -1.5, -0.01, -1e29)");
    run("INSERT INTO edges VALUES (0, 0, 0, 0, 0, 0, 0, '', 'x', datetime(2004-02-29 13:45:06) year to second, "
        "datetime(13:45:06) hour to second, datetime(2004-02-29) year to day, datetime(12-31 23:59) month to minute, "
        "datetime(2004-02-29 13:45:06.5) year to fraction(3), 0, 0, 0)");
    run("INSERT INTO edges VALUES (32767, 2147483647, 9223372036854775807, 9999999999.99, "
        "123456789012.5, 1234567890123456, 0.3333333333333333, 'abcde', "
        "'aaaaaaaaaaaaaaaaaaaa', datetime(9999-12-31 23:59:59) year to second, datetime(23:59:59) hour to second, "
        "datetime(9999-12-31) year to day, datetime(06-15 12:30) month to minute, "
        "datetime(9999-12-31 23:59:59.999) year to fraction(3), 3.25, 999999.99, 123456789012345678)");
    run("INSERT INTO edges VALUES (1, 1, 1, 0.01, 1e-10, 1e15, 123456789012345678, 'é', 'ünïcödé ±', "
        "datetime(2000-01-01 00:00:00) year to second, datetime(00:00:01) hour to second, "
        "datetime(2000-01-01) year to day, datetime(01-01 00:01) month to minute, "
        "datetime(2000-01-01 00:00:00.001) year to fraction(3), 1e30, -100, 1000000)");
    run("INSERT INTO edges (i) VALUES (NULL)");
    run("SELECT si, i, i8, d, dw, df, f, c, v, ts, hs, yd, mi, yf, sf, m, dl FROM edges");
    const auto columns = static_cast<SQLUSMALLINT>(statement->resultColumnCount);

    struct Read {
        std::vector<unsigned char> bytes;
        SQLLEN length;
        int rc;
        std::vector<std::string> states;
        bool operator==(const Read&) const = default;
    };
    const auto read = [&](SQLUSMALLINT column, SQLSMALLINT cType, SQLLEN size, bool direct, bool& declined) {
        DiagnosticsCapture diag;
        // Every read is a first one: no piece of an earlier value is carried over.
        statement->resetGetDataProgress();
        Read r{std::vector<unsigned char>(static_cast<std::size_t>(size) + 8, 0xEE), 4242, 0, {}};
        BaseOutString out(r.bytes.data(), size, &r.length, nullptr, cType == SQL_C_WCHAR ? 2 : 1);
        const int writer = direct ? statement->planDirectColumn(column, cType) : 0;
        r.rc = writer != 0 ? statement->writeDirectColumn(column, writer, out) : -1;
        declined = r.rc < 0;
        if (r.rc < 0)
            r.rc = statement->getColumnData(column, cType, out);
        r.states = diagnosticStates(diag.list());
        return r;
    };
    int rows = 0, written = 0, planned = 0;
    while (next()) {
        ++rows;
        for (SQLUSMALLINT column = 1; column <= columns; ++column)
            for (const SQLSMALLINT cType : {SQL_C_CHAR, SQL_C_WCHAR}) {
                planned += statement->planDirectColumn(column, cType) != 0;
                for (const SQLLEN size : {0,  1,  2,  3,  5,  6,  9,  11, 12, 13, 19, 20, 21, 22, 23,
                                          24, 25, 38, 39, 40, 41, 44, 45, 46, 47, 48, 49, 64, 100}) {
                    SCOPED_TRACE("row " + std::to_string(rows) + " column " + std::to_string(column) +
                                 (cType == SQL_C_WCHAR ? " wide" : " narrow") + " buffer " + std::to_string(size));
                    bool declined = false, unused = false;
                    const Read viaWriter = read(column, cType, size, true, declined);
                    const Read viaEngine = read(column, cType, size, false, unused);
                    written += !declined;
                    EXPECT_EQ(viaWriter.bytes, viaEngine.bytes);
                    EXPECT_EQ(viaWriter.length, viaEngine.length);
                    EXPECT_EQ(viaWriter.rc, viaEngine.rc);
                    EXPECT_EQ(viaWriter.states, viaEngine.states);
                }
            }
    }
    EXPECT_EQ(rows, 5);
    // Every column but SMALLFLOAT and the floating DECIMAL (described as DOUBLE) has a writer in
    // both forms, and the writers took a good part of the reads.
    EXPECT_EQ(planned, 5 * 2 * (columns - 2));
    EXPECT_GT(written, 5 * 2 * (columns - 2) * 29 / 3);
}

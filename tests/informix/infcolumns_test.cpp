// tests/informix/infcolumns_test.cpp
//
// How a syscolumns row becomes SQLColumns' type, size, digits and default, for the types whose
// encoded lengths the end-to-end schema does not reach (floating decimals, every INTERVAL
// shape, NOT NULL intervals, LVARCHAR with a stored length, unknown extended types), and which
// table names the driver writes into FROM: plain or quoted parts only, never a name that would
// change the statement. On a connection to the test server in this process: the ROWID probe and
// a completion that fail leave no diagnostic, which the driver manager would not show.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <memory>
#include <optional>
#include <string>

#include "framework/basecatalog.h"
#include "framework/baseenv.h"
#include "informix/infcolumns.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"

namespace {
// This bit sits above the type number in coltype, so a NOT NULL SERIAL is 6 | 0x100 = 0x106. The
// mapping has to strip it before it looks at the type, and the test reads it again to work out the
// expected nullability.
constexpr std::int32_t kNotNull = 0x100;

// A DATETIME or INTERVAL qualifier: total digits, start and end field.
constexpr std::int32_t qualifier(int digits, int start, int end) { return digits << 8 | start << 4 | end; }

// One stored column row and the answer expected for it. An empty size or digits means that no
// value is reported, which differs from 0: DATETIME YEAR TO SECOND expects 0 digits, while DATE
// expects none.
struct TypeCase {
    const char* what;
    // What collength means depends on the type: a plain length, a precision and scale packed as
    // precision << 8 | scale, or a qualifier(). extendedId tells types 40 and 41 apart, which
    // BOOLEAN, BLOB and CLOB need because they share 41.
    std::int32_t coltype, collength, extendedId;
    SQLSMALLINT dataType;
    const char* typeName;
    std::optional<std::int32_t> size;
    std::optional<std::int16_t> digits;
};

// An INTERVAL's size counts digits and separators. DAY(3) TO SECOND stores 9 digits; the three
// later fields take 6, which leaves 3 for the day, and 3+1+2+1+2+1+2 = 12. An end field above 10
// is a fraction: 13 - 10 = 3 digits, so MINUTE(2) TO FRACTION(3) is 2+1+2+1+3 = 9. In a DECIMAL a
// low byte of 0xFF marks a floating one, reported as FLOAT for 16 digits and SMALLFLOAT for 8.
// LVARCHAR(1000) would read as 232 if only its low byte were taken.
const TypeCase kTypes[] = {
    {"CHAR(10)", 0, 10, 0, SQL_CHAR, "CHAR", 10, {}},
    {"NCHAR(20)", 15, 20, 0, SQL_CHAR, "NCHAR", 20, {}},
    {"VARCHAR(20,5): the minimum is no size", 13, 5 << 8 | 20, 0, SQL_VARCHAR, "VARCHAR", 20, {}},
    {"INTEGER NOT NULL", 2 | kNotNull, 4, 0, SQL_INTEGER, "INTEGER", {}, {}},
    {"SERIAL", 6 | kNotNull, 4, 0, SQL_INTEGER, "SERIAL", {}, {}},
    {"DECIMAL(10,2)", 5, 10 << 8 | 2, 0, SQL_DECIMAL, "DECIMAL", 10, 2},
    {"DECIMAL(16) floating", 5, 16 << 8 | 0xFF, 0, SQL_DOUBLE, "FLOAT", {}, {}},
    {"DECIMAL(8) floating", 5, 8 << 8 | 0xFF, 0, SQL_REAL, "SMALLFLOAT", {}, {}},
    {"MONEY(16,2)", 8, 16 << 8 | 2, 0, SQL_DECIMAL, "MONEY", 16, 2},
    {"FLOAT", 3, 8, 0, SQL_DOUBLE, "FLOAT", {}, {}},
    {"DATE", 7, 4, 0, SQL_TYPE_DATE, "DATE", {}, {}},
    {"DATETIME YEAR TO DAY", 10, qualifier(8, 0, 4), 0, SQL_TYPE_DATE, "DATETIME YEAR TO DAY", {}, {}},
    {"DATETIME HOUR TO SECOND", 10, qualifier(6, 6, 10), 0, SQL_TYPE_TIME, "DATETIME HOUR TO SECOND", 8, 0},
    {"DATETIME YEAR TO SECOND", 10, qualifier(14, 0, 10), 0, SQL_TYPE_TIMESTAMP, "DATETIME YEAR TO SECOND", 19, 0},
    {"DATETIME YEAR TO FRACTION(3)", 10, qualifier(17, 0, 13), 0, SQL_TYPE_TIMESTAMP, "DATETIME YEAR TO FRACTION(3)",
     23, 3},
    {"INTERVAL YEAR(4) TO MONTH", 14, qualifier(6, 0, 2), 0, SQL_INTERVAL_YEAR_TO_MONTH, "INTERVAL", 7, {}},
    {"INTERVAL DAY(3) TO SECOND", 14, qualifier(9, 4, 10), 0, SQL_INTERVAL_DAY_TO_SECOND, "INTERVAL", 12, {}},
    {"INTERVAL HOUR(3) TO MINUTE", 14, qualifier(5, 6, 8), 0, SQL_INTERVAL_HOUR_TO_MINUTE, "INTERVAL", 6, {}},
    {"INTERVAL MINUTE(2) TO FRACTION(3)", 14, qualifier(7, 8, 13), 0, SQL_INTERVAL_MINUTE_TO_SECOND, "INTERVAL", 9, 3},
    {"INTERVAL SECOND(2) TO FRACTION(2) NOT NULL: still its fraction's digits", 14 | kNotNull, qualifier(4, 10, 12), 0,
     SQL_INTERVAL_SECOND, "INTERVAL", 5, 2},
    {"INT8", 17, 10, 0, SQL_BIGINT, "INT8", 19, {}},
    {"SERIAL8", 18 | kNotNull, 10, 0, SQL_BIGINT, "SERIAL8", 19, {}},
    {"BYTE", 11, 56, 0, SQL_LONGVARBINARY, "BYTE", 2147483647, {}},
    {"TEXT", 12, 56, 0, SQL_LONGVARCHAR, "TEXT", 2147483647, {}},
    {"LVARCHAR(1000): the whole length, not its low byte", 40, 1000, 1, SQL_VARCHAR, "LVARCHAR", 1000, {}},
    {"LVARCHAR without a stored length", 40, 0, 1, SQL_VARCHAR, "LVARCHAR", 32739, {}},
    {"BOOLEAN", 41, 1, 5, SQL_BIT, "BOOLEAN", {}, {}},
    {"BLOB", 41, 72, 10, SQL_LONGVARBINARY, "BLOB", 2147483647, {}},
    {"CLOB", 41, 72, 11, SQL_LONGVARCHAR, "CLOB", 2147483647, {}},
    {"an opaque type of no known id", 41, 8, 30, SQL_CHAR, "UNKNOWN TYPE", 1, {}},
};

TEST(InformixColumnType, MapsEveryTypeShape)
{
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.what);
        // The last argument is the longest LVARCHAR the server allows. It comes back as the size
        // only where the row stores no length of its own.
        const InfColumnType type = informixColumnType(c.coltype, c.collength, c.extendedId, 32739);
        EXPECT_EQ(type.dataType, c.dataType);
        EXPECT_EQ(type.typeName, c.typeName);
        EXPECT_EQ(type.columnSize, c.size);
        EXPECT_EQ(type.decimalDigits, c.digits);
        EXPECT_EQ(type.nullable, (c.coltype & kNotNull) ? SQL_NO_NULLS : SQL_NULLABLE);
    }
}

TEST(InformixColumnType, GivesEachDefaultItsForm)
{
    struct Case {
        // The letter picks the form of the default, and the text matters for "L" alone. No letter
        // at all means no default, which must stay distinct from the default "NULL" that the
        // letter "N" gives.
        std::optional<std::string> letter, text;
        SQLSMALLINT type;
        std::optional<std::string> expected;
    };
    // The column's type decides how a literal is written. A character value loses its trailing
    // blanks and gains quotes, a number loses the word before its first blank and stays bare, and
    // a date loses the word but is quoted. The two long texts mark the limit: 252 characters still
    // come back, as 254 with their quotes, and 253 become TRUNCATED.
    const Case cases[] = {
        {"L", "abc   ", SQL_CHAR, "'abc'"},
        {"L", "0 12.50", SQL_DECIMAL, "12.50"},  // the server's word before a number's literal
        {"L", "42", SQL_INTEGER, "42"},  // no word: the text whole
        {"L", "0 2026-12-01", SQL_TYPE_DATE, "'2026-12-01'"},
        {"L", std::string(253, 'x'), SQL_VARCHAR, "TRUNCATED"},
        {"L", std::string(252, 'x'), SQL_VARCHAR, "'" + std::string(252, 'x') + "'"},
        {"T", std::nullopt, SQL_TYPE_DATE, "TODAY"},
        {"C", std::nullopt, SQL_TYPE_TIMESTAMP, "CURRENT"},
        {"N", std::nullopt, SQL_INTEGER, "NULL"},
        {"U", std::nullopt, SQL_CHAR, "USER"},
        {"X", std::nullopt, SQL_CHAR, std::nullopt},
        {std::nullopt, std::nullopt, SQL_CHAR, std::nullopt},  // no default
    };
    for (const Case& c : cases) {
        // The label takes 20 characters of the text at most, so the two long defaults do not flood
        // a failure message.
        SCOPED_TRACE(c.letter.value_or("no letter") + " " + c.text.value_or("").substr(0, 20));
        EXPECT_EQ(informixColumnDefault(c.letter, c.text, c.type), c.expected);
    }
}

TEST(InformixColumnType, WritesOnlyTableNamesThatStayNames)
{
    struct Case {
        std::optional<std::string> catalog, schema;
        std::string table;
        bool quoted;
        std::optional<std::string> expected;
    };
    // An empty catalog or schema counts as absent, so no stray ":" or "." is written. A part that
    // is neither plain nor quoted makes the whole name nullopt instead of dropping that part.
    // Inside quotes a quote is doubled: a"b becomes "a""b".
    const Case cases[] = {
        {std::nullopt, std::nullopt, "t1", false, "t1"},
        {"testdb", "informix", "t1", false, "testdb:informix.t1"},
        {"db@ol_test", std::nullopt, "t1", false, "db@ol_test:t1"},
        {"", "", "t1", false, "t1"},
        {"x:informix.systables --", std::nullopt, "t1", false, std::nullopt},
        {std::nullopt, std::nullopt, "t1 x", false, std::nullopt},  // would describe t1 under the alias x
        {std::nullopt, std::nullopt, "t1;drop table t1", false, std::nullopt},
        {std::nullopt, "a b", "t1", false, std::nullopt},
        {std::nullopt, std::nullopt, "t1 x", true, "\"t1 x\""},
        {std::nullopt, "a\"b", "t\"1", true, "\"a\"\"b\".\"t\"\"1\""},
        {"x y", "informix", "t1", true, std::nullopt},  // a catalog is never quoted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema.value_or("-") + "." + c.table);
        EXPECT_EQ(qualifiedTableName(c.catalog, c.schema, c.table, c.quoted, c.quoted), c.expected);
    }
}

// The members are destroyed in reverse order: the connection goes before the environment it refers
// to, and the server goes last. Keep this order when adding members.
struct InformixColumnsCatalog : ::testing::Test {
    std::unique_ptr<ifxtest::IfxTestServer> server = ifxsession::startServer({});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    InfStatement* statement = nullptr;  // freed by the disconnect

    void SetUp() override
    {
        const std::string text = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(*server) +
            ";SRVR=ol_test;DB=testdb;UID=informix;PWD=informix";
        SQLSMALLINT length = 0;
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                           SQL_NTS, nullptr, 0, &length, SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        // release() gives up the test's ownership because the connection frees the statement
        // itself; keeping the unique_ptr would free it twice.
        statement = static_cast<InfStatement*>(connection.allocateStatement().release());
        ASSERT_NE(statement, nullptr);
    }
    // The pointer in statement dangles after this call, so nothing may use it later.
    void TearDown() override { EXPECT_EQ(connection.disconnect(), SQL_SUCCESS); }
    void run(const char* sql)
    {
        // A fatal assertion leaves only this helper, so the calling test goes on to its next line
        // after a failed statement.
        ASSERT_EQ(statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS), SQL_SUCCESS)
            << sql;
    }
    static SQLCHAR* name(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }
};

TEST_F(InformixColumnsCatalog, AFailedProbeOrCompletionLeavesNoDiagnostic)
{
    // The three names form a chain, gone_s to gone_v to gone. Dropping the table at its end leaves
    // a view and a synonym that can still be named but no longer selected from.
    run("CREATE TABLE gone (x INTEGER)");
    run("CREATE VIEW gone_v AS SELECT x FROM gone");
    run("CREATE SYNONYM gone_s FOR gone_v");
    run("DROP TABLE gone");
    // The view's ROWID probe fails, so does the derived answer's search for a unique index.
    ASSERT_EQ(statement->specialColumns(SQL_BEST_ROWID, nullptr, 0, nullptr, 0, name("gone_v"), SQL_NTS,
                                        SQL_SCOPE_SESSION, SQL_NULLABLE),
              SQL_SUCCESS);
    // The return code is not enough here: a record left behind by an inner step could sit in the
    // list although the call itself succeeded.
    EXPECT_TRUE(diagnosticStates(statement->diagnostics()).empty())
        << testing::PrintToString(diagnosticStates(statement->diagnostics()));
    EXPECT_TRUE(statement->catalogInfo->rows().empty());
    // The first catalog result is still open on this statement, and ODBC refuses another catalog
    // call until it is closed.
    ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
    // The synonym's SELECT no longer prepares: it has no columns, and nothing is said.
    ASSERT_EQ(statement->columns(nullptr, 0, nullptr, 0, name("gone_s"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_TRUE(diagnosticStates(statement->diagnostics()).empty())
        << testing::PrintToString(diagnosticStates(statement->diagnostics()));
    EXPECT_TRUE(statement->catalogInfo->rows().empty());
}
}  // namespace

// tests/informix/infprocs_test.cpp
//
// The procedure header parser as a table of headers and the rows each gives, with a fake column
// lookup for LIKE; the rule that tells a collected header complete; and, on a connection to the
// test server in this process, the framework's part of the privilege and procedure results that
// no Informix row shows (a privilege "ALL", a return value, the ordering) and the query texts
// that must keep application input one literal.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <map>
#include <string>
#include <vector>

#include "framework/baseenv.h"
#include "framework/baseprocs.h"
#include "framework/basestring.h"
#include "informix/infprocparse.h"
#include "informix/infprocs.h"
#include "support/diagnostics_capture.h"
#include "support/infserverconn.h"

namespace {

struct Row {
    const char* name;
    std::int16_t columnType;
    std::int16_t dataType;
    const char* typeName;
    std::int32_t size;
    std::int16_t digits;
    const char* defaultValue;  // null: none
    std::uint16_t ordinal;
};

struct ParseCase {
    const char* header;
    std::vector<Row> rows;
    bool longLvarchar = true;
};

const std::map<std::uint16_t, std::string> kTypeNames = {
    {20115, "CHAR"},       {20116, "VARCHAR"}, {20118, "BYTE"}, {20120, "TEXT"},
    {20122, "DECIMAL"},    {20124, "INTEGER"}, {20126, "INT8"}, {20129, "SMALLINT"},
    {20130, "SMALLFLOAT"}, {20131, "FLOAT"},   {20132, "DATE"}, {20133, "DATETIME YEAR TO FRACTION(5)"},
};

constexpr std::int16_t kIn = SQL_PARAM_INPUT, kResult = SQL_RESULT_COL;

TEST(ProcedureHeaderParser, EachDeclarationGivesItsRow)
{
    const ParseCase cases[] = {
        {"CREATE PROCEDURE p(a INT, b CHAR(10) DEFAULT 'x') RETURNING DECIMAL(10,2);",
         {{"a", kIn, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 1},
          {"b", kIn, SQL_CHAR, "CHAR", 10, 0, "'x'", 2},
          {"", kResult, SQL_DECIMAL, "DECIMAL", 10, 2, nullptr, 1}}},
        // The header ends at the first ";" outside quotes; the body never adds items.
        {"create procedure p2(s varchar(20,5) default 'a;b') returning int, varchar(30), smallfloat; "
         "define x int; let x = 1; end procedure",
         {{"s", kIn, SQL_VARCHAR, "VARCHAR", 20, 5, "'a;b'", 1},
          {"", kResult, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 1},
          {"", kResult, SQL_VARCHAR, "VARCHAR", 30, 0, nullptr, 2},
          {"", kResult, SQL_REAL, "SMALLFLOAT", 7, 0, nullptr, 3}}},
        // Commas inside a size and inside a quoted default split nothing.
        {"CREATE FUNCTION f(m MONEY(12,4) DEFAULT '1,5', n NUMERIC(8,3)) RETURNING MONEY;",
         {{"m", kIn, SQL_DECIMAL, "MONEY", 12, 4, "'1,5'", 1},
          {"n", kIn, SQL_DECIMAL, "DECIMAL", 8, 3, nullptr, 2},
          {"", kResult, SQL_DECIMAL, "MONEY", 16, 2, nullptr, 1}}},
        // Line ends, tabs and runs of blanks; a blank before the size; CHARACTER VARYING.
        {"CREATE PROCEDURE\r\n  p3(\n\ta\tCHAR (4),\n  b  CHARACTER VARYING(20) ,c CHARACTER(3))",
         {{"a", kIn, SQL_CHAR, "CHAR", 4, 0, nullptr, 1},
          {"b", kIn, SQL_VARCHAR, "VARCHAR", 20, 0, nullptr, 2},
          {"c", kIn, SQL_CHAR, "CHAR", 3, 0, nullptr, 3}}},
        // INT8, SERIAL8 and BIGINT are 64 bits wide, never INTEGER.
        {"CREATE PROCEDURE p4(a INT8, b SERIAL8, c BIGINT, d SERIAL, e SMALLINT)",
         {{"a", kIn, SQL_BIGINT, "INT8", 19, 0, nullptr, 1},
          {"b", kIn, SQL_BIGINT, "INT8", 19, 0, nullptr, 2},
          {"c", kIn, SQL_BIGINT, "INT8", 19, 0, nullptr, 3},
          {"d", kIn, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 4},
          {"e", kIn, SQL_SMALLINT, "SMALLINT", 5, 0, nullptr, 5}}},
        // DATETIME from its fields, whatever follows it.
        {"CREATE PROCEDURE p5(a DATETIME YEAR TO FRACTION(3), b DATETIME YEAR TO SECOND DEFAULT CURRENT, "
         "c DATETIME HOUR TO SECOND, d DATETIME YEAR TO DAY, e DATETIME HOUR TO FRACTION(5), "
         "f DATETIME YEAR TO FRACTION, g DATETIME YEAR TO MINUTE)",
         {{"a", kIn, SQL_TYPE_TIMESTAMP, "DATETIME YEAR TO FRACTION(3)", 23, 3, nullptr, 1},
          {"b", kIn, SQL_TYPE_TIMESTAMP, "DATETIME YEAR TO SECOND", 19, 0, "CURRENT", 2},
          {"c", kIn, SQL_TYPE_TIME, "DATETIME HOUR TO SECOND", 8, 0, nullptr, 3},
          {"d", kIn, SQL_TYPE_DATE, "DATETIME YEAR TO DAY", 10, 0, nullptr, 4},
          {"e", kIn, SQL_TYPE_TIME, "DATETIME HOUR TO FRACTION(5)", 14, 5, nullptr, 5},
          {"f", kIn, SQL_TYPE_TIMESTAMP, "DATETIME YEAR TO FRACTION", 23, 3, nullptr, 6},
          {"g", kIn, SQL_TYPE_TIMESTAMP, "DATETIME YEAR TO MINUTE", 19, 0, nullptr, 7}}},
        // INTERVAL: the type from the qualifier, the size from the leading precision and fields.
        {"CREATE PROCEDURE p6(a INTERVAL HOUR(3) TO MINUTE, b INTERVAL DAY TO SECOND, "
         "c INTERVAL YEAR TO MONTH, d INTERVAL DAY(3) TO FRACTION(2), e INTERVAL MINUTE TO SECOND)",
         {{"a", kIn, SQL_INTERVAL_HOUR_TO_MINUTE, "INTERVAL HOUR(3) TO MINUTE", 6, 0, nullptr, 1},
          {"b", kIn, SQL_INTERVAL_DAY_TO_SECOND, "INTERVAL DAY TO SECOND", 11, 0, nullptr, 2},
          {"c", kIn, SQL_INTERVAL_YEAR_TO_MONTH, "INTERVAL YEAR TO MONTH", 7, 0, nullptr, 3},
          {"d", kIn, SQL_INTERVAL_DAY_TO_SECOND, "INTERVAL DAY(3) TO FRACTION(2)", 15, 2, nullptr, 4},
          {"e", kIn, SQL_INTERVAL_MINUTE_TO_SECOND, "INTERVAL MINUTE TO SECOND", 5, 0, nullptr, 5}}},
        // An INTERVAL whose qualifier tells nothing is untyped, not an INTEGER for its "INT".
        {"CREATE PROCEDURE p7(a INTERVAL)", {{"a", kIn, 0, "INTERVAL", 0, 0, nullptr, 1}}},
        // DOUBLE PRECISION is one type: the DEFAULT after it is still found.
        {"CREATE PROCEDURE p8(d DOUBLE PRECISION DEFAULT 1.5, f FLOAT(8), r REAL)",
         {{"d", kIn, SQL_DOUBLE, "FLOAT", 15, 0, "1.5", 1},
          {"f", kIn, SQL_DOUBLE, "FLOAT", 15, 0, nullptr, 2},
          {"r", kIn, SQL_REAL, "SMALLFLOAT", 7, 0, nullptr, 3}}},
        // Large objects, with and without REFERENCES; DATE.
        {"CREATE PROCEDURE p9(a REFERENCES BYTE, b REFERENCES TEXT, c DATE)",
         {{"a", kIn, SQL_LONGVARBINARY, "BYTE", 2147483647, 0, nullptr, 1},
          {"b", kIn, SQL_LONGVARCHAR, "TEXT", 2147483647, 0, nullptr, 2},
          {"c", kIn, SQL_TYPE_DATE, "DATE", 10, 0, nullptr, 3}}},
        // The extended types as their columns are described (a BOOLEAN's size is the framework's);
        // a user type, a ROW type and a name that only holds one of their words have no type.
        {"CREATE PROCEDURE pt(a BOOLEAN DEFAULT 't', b BLOB, c clob, d LVARCHAR(2000), e MyBlob, "
         "f ROW(x BOOLEAN), g VARCHAR) RETURNING BOOLEAN, LVARCHAR;",
         {{"a", kIn, SQL_BIT, "BOOLEAN", 0, 0, "'t'", 1},
          {"b", kIn, SQL_LONGVARBINARY, "BLOB", 2147483647, 0, nullptr, 2},
          {"c", kIn, SQL_LONGVARCHAR, "CLOB", 2147483647, 0, nullptr, 3},
          {"d", kIn, SQL_VARCHAR, "LVARCHAR", 2000, 0, nullptr, 4},
          {"e", kIn, 0, "MyBlob", 0, 0, nullptr, 5},
          {"f", kIn, 0, "ROW", 0, 0, nullptr, 6},
          {"g", kIn, SQL_VARCHAR, "VARCHAR", 32739, 0, nullptr, 7},
          {"", kResult, SQL_BIT, "BOOLEAN", 0, 0, nullptr, 1},
          {"", kResult, SQL_VARCHAR, "LVARCHAR", 32739, 0, nullptr, 2}}},
        // An LVARCHAR or VARCHAR without a size takes the server's longest.
        {"CREATE FUNCTION f3(a LVARCHAR, b VARCHAR)",
         {{"a", kIn, SQL_VARCHAR, "LVARCHAR", 2048, 0, nullptr, 1},
          {"b", kIn, SQL_VARCHAR, "VARCHAR", 2048, 0, nullptr, 2}},
         false},
        // RETURNS opens the return types as RETURNING does.
        {"CREATE FUNCTION fr(a INT) RETURNS VARCHAR(10), INT8; RETURN 'x', 1; END FUNCTION",
         {{"a", kIn, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 1},
          {"", kResult, SQL_VARCHAR, "VARCHAR", 10, 0, nullptr, 1},
          {"", kResult, SQL_BIGINT, "INT8", 19, 0, nullptr, 2}}},
        // Comments in each form are blanks: their words are no items, a quote or ";" in one
        // opens no string and ends no header, and inside a quoted text they are text.
        {"CREATE PROCEDURE /* old(x INT) */ pc(a INT, -- a's note; (z CHAR(1)\n"
         "  b CHAR(4) DEFAULT '--{x}', {c INT,} c LIKE t1.c1--probe\n"
         ", d/**/SMALLINT, e DATE{no}DEFAULT TODAY) RETURNING /* int, */ INT -- , char(2)\n;",
         {{"a", kIn, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 1},
          {"b", kIn, SQL_CHAR, "CHAR", 4, 0, "'--{x}'", 2},
          {"c", kIn, SQL_DECIMAL, "DECIMAL", 8, 3, nullptr, 3},
          {"d", kIn, SQL_SMALLINT, "SMALLINT", 5, 0, nullptr, 4},
          {"e", kIn, SQL_TYPE_DATE, "DATE", 10, 0, "TODAY", 5},
          {"", kResult, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 1}}},
        // A comment left open hides the rest, the closing ")" included.
        {"CREATE PROCEDURE po(a INT /* b INT)", {}},
        // LIKE: the column's type from the server (a DECIMAL(8,3), a DATETIME YEAR TO SECOND).
        {"CREATE FUNCTION f4(x LIKE t1.c1, y LIKE testdb:informix.t1.c2) RETURNING INT;",
         {{"x", kIn, SQL_DECIMAL, "DECIMAL", 8, 3, nullptr, 1},
          {"y", kIn, SQL_TYPE_TIMESTAMP, "", 19, 0, nullptr, 2},
          {"", kResult, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 1}}},
        // LIKE without a table, of a column the server cannot describe, or with names that are
        // no plain identifiers: a row without a type, and no probe for the bad names.
        {"CREATE FUNCTION f5(a LIKE c1, b LIKE t1.missing, c LIKE t1.c1+x, d LIKE \"t 1--\".c1)",
         {{"a", kIn, 0, "", 0, 0, nullptr, 1},
          {"b", kIn, 0, "", 0, 0, nullptr, 2},
          {"c", kIn, 0, "", 0, 0, nullptr, 3},
          {"d", kIn, 0, "", 0, 0, nullptr, 4}}},
        // A function's parameter name that holds PROCEDURE names no routine.
        {"CREATE FUNCTION f6(procedure_id INT) RETURNING DECIMAL(10,2);",
         {{"procedure_id", kIn, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 1},
          {"", kResult, SQL_DECIMAL, "DECIMAL", 10, 2, nullptr, 1}}},
        // No parameters and no RETURNING; a parameter list that is not closed; no routine.
        {"CREATE PROCEDURE p10() END PROCEDURE", {}},
        {"CREATE PROCEDURE p11(a INT", {}},
        {"CREATE TABLE t (a INT)", {}},
        {"DROP PROCEDURE p12(a INT)", {}},
        // The walk stops at an empty item.
        {"CREATE PROCEDURE p13(a INT,, b INT)", {{"a", kIn, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 1}}},
        // A header split where a piece ended in blanks is read as one.
        {"CREATE PROCEDURE p14(a                                                   INT,\n"
         "b CHAR(2)) RETURNING CHAR(2);",
         {{"a", kIn, SQL_INTEGER, "INTEGER", 10, 0, nullptr, 1},
          {"b", kIn, SQL_CHAR, "CHAR", 2, 0, nullptr, 2},
          {"", kResult, SQL_CHAR, "CHAR", 2, 0, nullptr, 1}}},
    };

    std::vector<std::string> probes;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.header);
        InfProcedureParseContext context;
        context.longLvarchar = c.longLvarchar;
        context.typeName = [](std::uint16_t id) -> const char* {
            const auto found = kTypeNames.find(id);
            return found == kTypeNames.end() ? nullptr : found->second.c_str();
        };
        context.describeColumn = [&](std::string_view table, std::string_view column, std::uint16_t& type,
                                     std::uint32_t& length) {
            probes.push_back(std::string(table) + "." + std::string(column));
            if (column == "c1") {
                type = 5 + 256, length = 8 << 8 | 3;  // DECIMAL(8,3) NOT NULL
                return true;
            }
            if (column == "c2") {
                type = 10, length = 14 << 8 | 0 << 4 | 10;  // DATETIME YEAR TO SECOND
                return true;
            }
            return false;
        };
        const std::vector<InfProcedureItem> items = parseProcedureHeader(c.header, context);
        ASSERT_EQ(items.size(), c.rows.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            const Row& want = c.rows[i];
            const InfProcedureItem& got = items[i];
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.columnType, want.columnType);
            EXPECT_EQ(got.dataType, want.dataType);
            EXPECT_EQ(got.typeName, want.typeName);
            EXPECT_EQ(got.columnSize, want.size);
            EXPECT_EQ(got.decimalDigits, want.digits);
            EXPECT_EQ(got.defaultValue.has_value(), want.defaultValue != nullptr);
            if (got.defaultValue && want.defaultValue) {
                EXPECT_EQ(*got.defaultValue, want.defaultValue);
            }
            EXPECT_EQ(got.ordinal, want.ordinal);
        }
    }
    // Only plain names reached a probe.
    EXPECT_EQ(probes, (std::vector<std::string>{"t1.c1", "t1.c1", "testdb:informix.t1.c2", "t1.missing"}));
}

TEST(ProcedureHeaderParser, HeaderIsCompleteAtASemicolonOrTheEnd)
{
    EXPECT_TRUE(isProcedureHeaderComplete("create procedure p(a int) returning int;"));
    EXPECT_TRUE(isProcedureHeaderComplete("create procedure p() end procedure"));
    EXPECT_FALSE(isProcedureHeaderComplete("create procedure p(a char(1) default ';'"));
    EXPECT_FALSE(isProcedureHeaderComplete("create procedure p(a char(9) default 'end procedure'"));
    EXPECT_FALSE(isProcedureHeaderComplete("create procedure p(a int"));
    // A ";" or END PROCEDURE in a comment ends nothing; a quote in one opens no string.
    EXPECT_FALSE(isProcedureHeaderComplete("create procedure p(a int -- one; two"));
    EXPECT_FALSE(isProcedureHeaderComplete("create procedure p(a int) { end procedure }"));
    EXPECT_FALSE(isProcedureHeaderComplete("create procedure p(a int /* ; */"));
    EXPECT_TRUE(isProcedureHeaderComplete("create procedure p(a int -- it's\n) returning int;"));
    EXPECT_TRUE(isProcedureHeaderComplete("create procedure p(a char(2) default '{') returning int;"));
}

// ---- The framework's part, on a connection

struct ProceduresOnServer : ::testing::Test {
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

    // Column `column` of every row, "NULL" for NULL.
    std::vector<std::string> column(BaseCatalogInfo& info, SQLUSMALLINT column)
    {
        std::vector<std::string> out;
        EXPECT_EQ(info.statement().defineCatalogColumns(info.kind(), 1), 0);  // the conversion reads it
        for (SQLLEN row = 1;; ++row) {
            SQLUSMALLINT status = 0;
            EXPECT_EQ(info.seekRow(row, status), 0);
            if (status == SQL_ROW_NOROW)
                return out;
            char buffer[256] = {};
            SQLLEN length = 0;
            BaseOutString text(buffer, sizeof buffer, &length);
            EXPECT_EQ(info.getColumnValue(column, SQL_C_CHAR, text), 0);
            out.emplace_back(length == SQL_NULL_DATA ? "NULL" : buffer);
        }
    }
};

using Strings = std::vector<std::string>;

TEST_F(ProceduresOnServer, AllIsSpreadAndTheOwnersGrantsAreTheSystems)
{
    BaseTablePrivilegesInfo table(*statement);
    ASSERT_EQ(table.addDriverRow({"db", "joe", "t", std::nullopt, "joe", "ann", "ALL", "NO"}), 0);
    ASSERT_EQ(table.addDriverRow({"db", "joe", "t", std::nullopt, "joe", "bob", "all", "NO"}), 0);  // as it stands
    table.sortRows(std::vector<int>{1, 2, 3, 6, 5});
    EXPECT_EQ(column(table, 6), (Strings{"DELETE", "INSERT", "REFERENCES", "SELECT", "UPDATE", "all"}));
    EXPECT_EQ(column(table, 4), (Strings{"joe", "joe", "joe", "joe", "joe", "joe"}));  // grantor unchanged

    BaseColumnPrivilegesInfo columns(*statement);
    ASSERT_EQ(columns.addDriverRow({"db", "joe", "t", "c", "ann", "joe", "ALL", "YES"}), 0);
    ASSERT_EQ(columns.addDriverRow({"db", "joe", "t", "c", "joe", "ann", "SELECT", "NO"}), 0);
    EXPECT_EQ(column(columns, 7), (Strings{"SELECT", "INSERT", "UPDATE", "REFERENCES", "SELECT"}));
    EXPECT_EQ(column(columns, 5), (Strings{"_SYSTEM", "_SYSTEM", "_SYSTEM", "_SYSTEM", "joe"}));
}

TEST_F(ProceduresOnServer, ReturnValueComesFirstAndEachProcedureCountsFromOne)
{
    BaseProcedureColumnsInfo info(*statement);
    auto add = [&](const char* procedure, const char* name, std::int16_t type, std::int16_t dataType) {
        BaseProcedureColumnRow row;
        row.catalog = "db";
        row.schema = "joe";
        row.procedure = procedure;
        row.column = name;
        row.columnType = type;
        row.dataType = dataType;
        row.columnSize = 10;
        ASSERT_EQ(info.addDriverRow(row), 0);
    };
    // Delivered out of order and unnumbered: the parameters still count 1, 2 after the return value.
    add("f", "a", SQL_PARAM_INPUT, SQL_INTEGER);
    add("f", "ret", SQL_RETURN_VALUE, SQL_INTEGER);
    add("f", "b", SQL_PARAM_OUTPUT, SQL_INTERVAL_DAY_TO_MINUTE);
    add("f", "r1", SQL_RESULT_COL, SQL_INTEGER);
    add("g", "x", SQL_PARAM_INPUT, SQL_INTERVAL_DAY_TO_SECOND);
    info.sortProcedureRows();
    EXPECT_EQ(column(info, 4), (Strings{"ret", "a", "b", "r1", "x"}));
    EXPECT_EQ(column(info, 18), (Strings{"0", "1", "2", "3", "1"}));
    // SQL_DATETIME_SUB of the intervals; NUM_PREC_RADIX and DECIMAL_DIGITS of an INTEGER.
    EXPECT_EQ(column(info, 16), (Strings{"NULL", "NULL", "9", "NULL", "10"}));
    EXPECT_EQ(column(info, 11), (Strings{"10", "10", "NULL", "10", "NULL"}));
}

TEST_F(ProceduresOnServer, ColumnPatternFiltersTheParameters)
{
    const char* create = "create procedure pc(a int, b char(2), bb int) returning int; return 1; end procedure";
    ASSERT_EQ(statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(create)), SQL_NTS), SQL_SUCCESS);
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
    ASSERT_EQ(statement->procedureColumns(nullptr, 0, nullptr, 0, text("pc"), SQL_NTS, text("b%"), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(column(*statement->catalogInfo, 4), (Strings{"b", "bb"}));
    EXPECT_EQ(column(*statement->catalogInfo, 18), (Strings{"2", "3"}));  // their places in the header
    ASSERT_EQ(statement->closeCursor(), SQL_SUCCESS);
    ASSERT_EQ(statement->procedureColumns(nullptr, 0, nullptr, 0, text("pc"), SQL_NTS, text("x"), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(column(*statement->catalogInfo, 4), Strings{});
}

TEST_F(ProceduresOnServer, AHeaderBeyondTheTextLimitFailsTheCall)
{
    // No ";" and no END PROCEDURE within the first 32767 characters.
    std::string create = "create procedure plong(";
    for (int i = 0; create.size() <= kInfProcedureTextLimit; ++i)
        create += (i ? ", a" : "a") + std::to_string(i) + " int";
    create += ") end procedure";
    auto text = [](const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); };
    ASSERT_EQ(statement->execDirect(text(create), SQL_NTS), SQL_SUCCESS);
    // A long body after a whole header is never collected.
    std::string body = "create procedure pshort(a int) returning int; define x int;";
    while (body.size() <= kInfProcedureTextLimit + 1000)
        body += " let x = 1;";
    ASSERT_EQ(statement->execDirect(text(body + " return x; end procedure"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(statement->procedureColumns(nullptr, 0, nullptr, 0, text("p%"), SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diagnosticStates(statement->diagnostics()), std::vector<std::string>{"HY000!"});
    EXPECT_EQ(statement->catalogInfo, nullptr) << "no part of the result is left";
    ASSERT_EQ(statement->procedureColumns(nullptr, 0, nullptr, 0, text("pshort"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(column(*statement->catalogInfo, 4), (Strings{"a", ""}));
}

TEST_F(ProceduresOnServer, AnAnsiDatabaseListsTheUsersOwnProceduresAndOwnersAsStored)
{
    // No PUBLIC privilege on a new routine or table here: the user's own are listed all the same.
    InfConnection ansi{environment};
    ASSERT_EQ(ifxsession::driverConnect(ansi, *server, "ansidb"), SQL_SUCCESS);
    InfStatement* s = ifxsession::newStatement(ansi);
    ASSERT_NE(s, nullptr);
    auto text = [](const char* t) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(t)); };
    ASSERT_EQ(s->execDirect(text("create procedure ap(a int) end procedure"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(s->execDirect(text("create table at (k int)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(s->procedures(nullptr, 0, text("informix"), SQL_NTS, text("a%"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(column(*s->catalogInfo, 3), Strings{"ap"});
    ASSERT_EQ(s->closeCursor(), SQL_SUCCESS);
    ASSERT_EQ(s->procedureColumns(nullptr, 0, text("informix"), SQL_NTS, text("ap"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(column(*s->catalogInfo, 4), Strings{"a"});
    ASSERT_EQ(s->closeCursor(), SQL_SUCCESS);
    ASSERT_EQ(s->tablePrivileges(nullptr, 0, nullptr, 0, text("at"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(column(*s->catalogInfo, 5), (Strings{"informix", "informix", "informix", "informix"}));
    EXPECT_EQ(ansi.disconnect(), SQL_SUCCESS);
}

TEST_F(ProceduresOnServer, DescribeParamOfACallReadsTheProcedure)
{
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
    for (const char* create :
         {"create procedure dp(a int, b decimal(10,2), c int8) returning int; return 1; end procedure",
          // dp11 sorts before dp_1, whose name as a pattern it would match.
          "create procedure dp11(a smallint) end procedure", "create procedure dp_1(a char(3)) end procedure"})
        ASSERT_EQ(statement->execDirect(text(create), SQL_NTS), SQL_SUCCESS) << create;
    struct Case {
        const char* call;
        SQLUSMALLINT parameter;
        SQLSMALLINT type;  // 0: fails with `state`
        SQLULEN size;
        SQLSMALLINT digits;
        const char* state;
    };
    const Case cases[] = {
        {"{call dp(?, ?, ?)}", 2, SQL_DECIMAL, 10, 2, nullptr},
        // A literal argument takes its parameter's place: the second marker is c.
        {"{call dp(?, 5, ?)}", 1, SQL_INTEGER, 10, 0, nullptr},
        {"{call dp(?, 5, ?)}", 2, SQL_BIGINT, 19, 0, nullptr},
        {"{ ? = CALL informix.dp(?, ?, ?)}", 1, SQL_INTEGER, 10, 0, nullptr},  // the return value
        {"{ ? = CALL informix.dp(?, ?, ?)}", 3, SQL_DECIMAL, 10, 2, nullptr},
        {"{call dp_1(?)}", 1, SQL_CHAR, 3, 0, nullptr},
        // Owned by someone else as far as the catalog knows: not found there.
        {"{call joe.dp(?, ?, ?)}", 1, 0, 0, 0, "HY000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.parameter));
        ASSERT_EQ(statement->prepare(text(c.call), SQL_NTS), SQL_SUCCESS);
        SQLSMALLINT type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        const SQLRETURN rc = statement->describeParam(c.parameter, &type, &size, &digits, &nullable);
        if (c.state) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(diagnosticStates(statement->diagnostics()), std::vector<std::string>{std::string(c.state) + "!"});
        } else {
            ASSERT_EQ(rc, SQL_SUCCESS);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(digits, c.digits);
        }
        ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
    }
}

TEST_F(ProceduresOnServer, InputStaysOneLiteralAndABadCatalogAsksNothing)
{
    InfProcsQuery query;
    query.schema = "o'x";
    query.name = "t'1";
    query.column = "c";
    query.userName = "u'";
    const std::string texts[] = {tablePrivilegesQueryText(query), columnPrivilegesQueryText(query),
                                 proceduresQueryText(query), procedureColumnsQueryText(query)};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("'o'x"), std::string::npos);
        EXPECT_NE(text.find("o''x"), std::string::npos);
    }
    EXPECT_NE(proceduresQueryText(query).find("grantee in ('public','u'''))"), std::string::npos);
    query.catalog = "otherdb";
    EXPECT_NE(procedureColumnsQueryText(query).find("from otherdb:informix.sysprocedures,otherdb:informix.sysprocbody"),
              std::string::npos);

    // A catalog that is no database name gives an empty result with no request.
    const char* bad = "x:informix.sysprocedures --";
    EXPECT_EQ(
        statement->procedures(reinterpret_cast<SQLCHAR*>(const_cast<char*>(bad)), SQL_NTS, nullptr, 0, nullptr, 0),
        SQL_SUCCESS);
    bool end = false;
    EXPECT_EQ(statement->catalogInfo->nextRow(end), 0);
    EXPECT_TRUE(end);
}

}  // namespace

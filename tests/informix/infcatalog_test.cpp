// tests/informix/infcatalog_test.cpp
//
// Catalog results on a connection to the test server in this process: the description of all
// eleven results, catalog arguments made into value and pattern forms, the pattern filter, and
// SQLGetTypeInfo over the connection's type table, whose CREATE_PARAMS must make a working
// column definition. Rows are read from the result object the fetch engine is served from.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "framework/basecatalog.h"
#include "framework/baseenv.h"
#include "framework/basestring.h"
#include "informix/infcatalog.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"

namespace {
// Members are destroyed in reverse order, so the server outlives the environment and the
// connection that talks to it. The tests share one statement, and with it one cursor: an open
// result has to be closed before the next query or catalog call.
struct InformixCatalog : ::testing::Test {
    std::unique_ptr<ifxtest::IfxTestServer> server = ifxsession::startServer({.literalLimit = 0});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    InfStatement* statement = nullptr;  // freed by the disconnect

    void SetUp() override
    {
        // The port is known only once the server runs, so the connection string is put together
        // here rather than kept as a constant.
        const std::string text = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(*server) +
            ";SRVR=ol_test;DB=testdb;UID=informix;PWD=informix";
        char out[1024] = {};
        SQLSMALLINT length = 0;
        ASSERT_EQ(connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                           SQL_NTS, reinterpret_cast<SQLCHAR*>(out), sizeof out, &length,
                                           SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        // release() gives up the unique pointer's ownership because the disconnect frees the
        // statement. Keeping the owner would free it twice.
        statement = static_cast<InfStatement*>(connection.allocateStatement().release());
        ASSERT_NE(statement, nullptr);
    }
    // Some tests end with their cursor still open, so the disconnect has to succeed in that state
    // too.
    void TearDown() override { EXPECT_EQ(connection.disconnect(), SQL_SUCCESS); }

    // Column `column` of the current row as text, "NULL" for NULL.
    std::string text(SQLUSMALLINT column)
    {
        // Values are read as SQL_C_CHAR whatever the column's type, so numbers are compared as
        // decimal text, such as "53". Values longer than 511 characters do not fit.
        char buffer[512] = {};
        SQLLEN length = 0;
        BaseOutString out(buffer, sizeof buffer, &length);
        EXPECT_EQ(statement->catalogInfo->getColumnValue(column, SQL_C_CHAR, out), 0);
        // NULL is recognised by the length indicator and not by the buffer, which keeps it apart
        // from an empty text.
        return length == SQL_NULL_DATA ? "NULL" : std::string(buffer);
    }
    bool next()
    {
        // Starting from true ends the loops built on next() if a failed call leaves the flag
        // untouched. With false they could spin forever.
        bool end = true;
        EXPECT_EQ(statement->catalogInfo->nextRow(end), 0);
        return !end;
    }
    void run(const std::string& sql)
    {
        // A failed ASSERT leaves only run(), not the test that called it, so the caller goes on
        // after a refused statement, with the failure recorded.
        ASSERT_EQ(statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS),
                  SQL_SUCCESS)
            << sql << ": " << testing::PrintToString(diagnosticStates(statement->diagnostics()));
    }
};

TEST_F(InformixCatalog, EveryResultIsDescribedFromItsColumnTable)
{
    struct Case {
        BaseCatalogKind kind;
        SQLSMALLINT count;
        SQLUSMALLINT column;  // one column whose description is checked
        const char* name;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT nullable;
    };
    // Some kinds appear twice to check a second column. TABLE_NAME may not be NULL in Columns but
    // may be in Tables, because the lists of catalogs, schemas and table types leave it NULL.
    const Case cases[] = {
        {BaseCatalogKind::ColumnPrivileges, 8, 8, "IS_GRANTABLE", SQL_VARCHAR, 3, SQL_NULLABLE},
        {BaseCatalogKind::Columns, 18, 15, "DATETIME_CODE", SQL_SMALLINT, 5, SQL_NULLABLE},
        {BaseCatalogKind::Columns, 18, 3, "TABLE_NAME", SQL_VARCHAR, 128, SQL_NO_NULLS},
        {BaseCatalogKind::ForeignKeys, 14, 9, "KEY_SEQ", SQL_SMALLINT, 5, SQL_NO_NULLS},
        {BaseCatalogKind::GetTypeInfo, 19, 3, "COLUMN_SIZE", SQL_INTEGER, 10, SQL_NULLABLE},
        {BaseCatalogKind::GetTypeInfo, 19, 17, "SQL_DATETIME_SUB", SQL_SMALLINT, 5, SQL_NULLABLE},
        {BaseCatalogKind::PrimaryKeys, 6, 6, "PK_NAME", SQL_VARCHAR, 128, SQL_NULLABLE},
        {BaseCatalogKind::ProcedureColumns, 19, 16, "SQL_DATETIME_SUB", SQL_SMALLINT, 5, SQL_NULLABLE},
        {BaseCatalogKind::Procedures, 8, 7, "REMARKS", SQL_VARCHAR, 254, SQL_NULLABLE},
        {BaseCatalogKind::SpecialColumns, 8, 1, "SCOPE", SQL_SMALLINT, 5, SQL_NULLABLE},
        {BaseCatalogKind::Statistics, 13, 10, "ASC_OR_DESC", SQL_CHAR, 1, SQL_NULLABLE},
        {BaseCatalogKind::TablePrivileges, 7, 7, "IS_GRANTABLE", SQL_VARCHAR, 3, SQL_NULLABLE},
        {BaseCatalogKind::Tables, 5, 3, "TABLE_NAME", SQL_VARCHAR, 128, SQL_NULLABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the description is filled in and no query runs, so one statement can go through the
        // kinds in turn without closing anything.
        ASSERT_EQ(statement->defineCatalogColumns(c.kind, 1), 0);
        SQLSMALLINT count = 0;
        ASSERT_EQ(statement->numResultCols(&count), SQL_SUCCESS);
        EXPECT_EQ(count, c.count);
        char name[64] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(statement->describeCol(c.column, reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLength, &type,
                                         &size, &digits, &nullable),
                  SQL_SUCCESS);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(nullable, c.nullable);
    }
    std::size_t total = 0;
    // Kinds 0 to 10 are summed by number: the eleven results have 8, 18, 14, 19, 6, 19, 8, 8, 13,
    // 7 and 5 columns in the order of the table above, which makes 125. A new kind or column has
    // to change the bound or the total.
    for (int kind = 0; kind <= 10; ++kind)
        total += catalogColumns(static_cast<BaseCatalogKind>(kind)).size();
    EXPECT_EQ(total, 125u);
}

TEST_F(InformixCatalog, ArgumentsBecomeValueAndPatternForms)
{
    struct Case {
        const char* text;
        SQLSMALLINT length;
        bool metadataId;
        // Says whether the caller asks for the pattern form at all. When it is false a null
        // pointer is passed and no pattern is made.
        bool isPattern;
        const char* value;  // null: absent
        const char* pattern;
        const char* state;  // null: success
    };
    // These two lengths lie on either side of the limit SQL_MAX_TABLE_NAME_LEN, which is 128.
    const std::string longName(129, 'a'), maximumName(128, 'a');
    // The value form drops the escape and the pattern form keeps it where it matters: a\_b gives
    // the value a_b and the pattern a\_b. A backslash before an ordinary character goes from both,
    // and one at the end stays. With the metadata attribute on, % is a plain character of the
    // name, so its pattern is escaped. An explicit length is applied before the limit: 128 of 129
    // characters pass.
    const Case cases[] = {
        {"%", SQL_NTS, false, true, nullptr, nullptr, nullptr},  // "%" is no filter
        {"%", SQL_NTS, true, true, "%", "\\%", nullptr},
        {"a_b", SQL_NTS, false, true, "a_b", "a_b", nullptr},
        {"a\\_b", SQL_NTS, false, true, "a_b", "a\\_b", nullptr},
        {"a\\xb", SQL_NTS, false, true, "axb", "axb", nullptr},
        {"ab\\", SQL_NTS, false, true, "ab\\", "ab\\", nullptr},
        {"  Tab1 ", SQL_NTS, true, true, "tab1", "tab1", nullptr},  // trimmed and folded
        {"  Tab1 ", SQL_NTS, false, false, "  Tab1 ", nullptr, nullptr},
        {"Tab1xyz", 4, false, false, "Tab1", nullptr, nullptr},
        {"a\0b", 3, false, false, nullptr, nullptr, "HY090"},  // an embedded NUL never reaches SQL
        {"ab", -5, false, false, nullptr, nullptr, "HY090"},
        {longName.c_str(), SQL_NTS, false, false, nullptr, nullptr, "HY090"},
        {longName.c_str(), 128, false, false, maximumName.c_str(), nullptr, nullptr},
        {nullptr, 0, false, true, nullptr, nullptr, nullptr},
        {nullptr, 0, true, true, nullptr, nullptr, "HY009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + (c.metadataId ? " metadata" : ""));
        const SQLULEN id = c.metadataId ? SQL_TRUE : SQL_FALSE;
        // The attribute stays on the statement from one case to the next, so it is set each time,
        // also to false.
        ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(id), 0), SQL_SUCCESS);
        std::optional<std::string> value, pattern;
        DiagnosticsCapture capture;
        const int rc =
            statement->normalizeCatalogArgument(reinterpret_cast<const SQLCHAR*>(c.text), c.length,
                                                SQL_MAX_TABLE_NAME_LEN, value, c.isPattern ? &pattern : nullptr);
        // A refused argument returns 1 and its outputs are not looked at. A caller has to test the
        // return value before it uses either form.
        if (c.state) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(diagnosticStates(capture.list()), std::vector<std::string>{std::string(c.state) + "!"});
            continue;
        }
        ASSERT_EQ(rc, 0) << testing::PrintToString(diagnosticStates(capture.list()));
        EXPECT_EQ(value.has_value(), c.value != nullptr);
        // EXPECT does not stop the test, so an optional that is wrongly empty must not be
        // dereferenced here.
        if (c.value && value) {
            EXPECT_EQ(*value, c.value);
        }
        EXPECT_EQ(pattern.has_value(), c.pattern != nullptr);
        if (c.pattern && pattern) {
            EXPECT_EQ(*pattern, c.pattern);
        }
    }
}

TEST_F(InformixCatalog, PatternsIgnoreCaseAndTrailingBlanksWithoutDelimitedIdentifiers)
{
    const auto some = [](const char* s) { return std::optional<std::string>(s); };
    // The blanks that pad a fixed-width name and the case of its letters do not count, so
    // "CUSTOMER" with two blanks matches cust%.
    EXPECT_TRUE(statement->matchSearchPattern(some("CUSTOMER  "), some("cust%")));
    // An escaped underscore matches only itself, while a bare one matches any single character,
    // which is why axb passes only the last of these three checks.
    EXPECT_TRUE(statement->matchSearchPattern(some("a_b"), some("a\\_b")));
    EXPECT_FALSE(statement->matchSearchPattern(some("axb"), some("a\\_b")));
    EXPECT_TRUE(statement->matchSearchPattern(some("axb"), some("a_b")));
    // A NULL value fails even the pattern %, but an absent pattern lets it through. That is why
    // the argument % becomes an absent pattern: otherwise rows with a NULL name would be lost.
    EXPECT_FALSE(statement->matchSearchPattern(std::nullopt, some("%")));
    EXPECT_TRUE(statement->matchSearchPattern(std::nullopt, std::nullopt));
}

TEST_F(InformixCatalog, AllTypesComeInDataTypeOrderWithTheirDerivedColumns)
{
    ASSERT_EQ(statement->getTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
    EXPECT_EQ(statement->catalogInfo->rows().size(), connection.typeInfoTable().size());
    // The start value is the smallest SQLSMALLINT, so the first row passes whatever its code.
    // Equal neighbours are allowed because several Informix types share one ODBC type.
    int previous = -32768, rows = 0;
    while (next()) {
        ++rows;
        const int type = std::stoi(text(2));
        EXPECT_LE(previous, type) << text(1);
        previous = type;
        const std::string name = text(1);
        // Columns 14, 10 and 18 are the minimum scale, the unsigned attribute and the radix. They
        // are numbers for INTEGER, while for VARCHAR, which is not numeric, the first two must be
        // NULL and not 0.
        if (name == "INTEGER") {
            EXPECT_EQ(text(14), "0");
            EXPECT_EQ(text(10), "0");
            EXPECT_EQ(text(18), "10");
        }
        if (name == "VARCHAR") {
            EXPECT_EQ(text(14), "NULL");
            EXPECT_EQ(text(10), "NULL");
            EXPECT_EQ(text(6), "max length");
        }
        // DATE is split in two: column 16 holds the general code SQL_DATETIME, 9, and column 17
        // the subcode for a date, 1.
        if (name == "DATE") {
            EXPECT_EQ(text(16), "9");
            EXPECT_EQ(text(17), "1");
        }
        // FLOAT is a double, whose size is given in binary digits: 53.
        if (name == "FLOAT") {
            EXPECT_EQ(text(3), "53");
        }
    }
    // Without a lower bound an empty result would pass, because the checks sit inside the loop.
    EXPECT_GT(rows, 15);
}

TEST_F(InformixCatalog, TypeRequestsWithoutRowsAnswerByTheTypeCode)
{
    struct Case {
        SQLSMALLINT type;
        SQLRETURN rc;
        const char* state;
    };
    // SQL_GUID is a valid ODBC type that has no row here, so it gives an empty result with its 19
    // columns. The other two codes are errors with different states: HY004 for an invalid type and
    // HYC00 for one that is not supported.
    for (const Case& c :
         {Case{SQL_GUID, SQL_SUCCESS, nullptr}, Case{11000, SQL_ERROR, "HY004"}, Case{-150, SQL_ERROR, "HYC00"}}) {
        SCOPED_TRACE(c.type);
        // The empty result of the first case still counts as an open cursor. Left open, it would
        // make the next request fail with 24000 instead of the expected state.
        ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
        EXPECT_EQ(statement->getTypeInfo(c.type), c.rc);
        if (c.state) {
            EXPECT_EQ(diagnosticStates(statement->diagnostics()), std::vector<std::string>{std::string(c.state) + "!"});
            // A failed request must leave no cursor behind, so that the statement can be used
            // again at once.
            EXPECT_EQ(statement->cursorState(), BaseCursorState::Allocated);
        } else {
            EXPECT_EQ(statement->catalogInfo->rows().size(), 0u);
            SQLSMALLINT count = 0;
            ASSERT_EQ(statement->numResultCols(&count), SQL_SUCCESS);
            EXPECT_EQ(count, 19);
        }
    }
}

TEST_F(InformixCatalog, ACatalogCallOnAnOpenCursorFails)
{
    ASSERT_EQ(statement->getTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
    // The open cursor is checked before the new request does anything to the statement, so the
    // rows of the first result can still be fetched.
    EXPECT_EQ(statement->getTypeInfo(SQL_INTEGER), SQL_ERROR);
    EXPECT_EQ(diagnosticStates(statement->diagnostics()), std::vector<std::string>{"24000!"});
    // The result in place is untouched.
    EXPECT_EQ(statement->cursorState(), BaseCursorState::CursorOpen);
    ASSERT_TRUE(next());
}

// Each type row with its CREATE_PARAMS filled in makes a column the server accepts.
TEST_F(InformixCatalog, CreateParamsMakeColumnsTheServerAccepts)
{
    ASSERT_EQ(statement->getTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
    // The definitions are gathered first and run later, since the same statement cannot execute
    // the create table while its type result is open.
    std::vector<std::string> definitions;
    while (next()) {
        std::string name = text(1);
        const std::string params = text(6);
        // The values go where the name has "()" (INTERVAL DAY() TO SECOND), else after it.
        const std::string values = params == "length" || params == "max length" ? "(10)"
            : params == "precision,scale"                                       ? "(10,2)"
            : params == "leading precision"                                     ? "(3)"
                                                                                : "";
        // INTERVAL DAY() TO SECOND becomes INTERVAL DAY(3) TO SECOND, while CHAR becomes CHAR(10).
        // A name with "()" but no parameters loses its parentheses.
        if (const std::size_t at = name.find("()"); at != std::string::npos)
            name.replace(at, 2, values);
        else
            name += values;
        definitions.push_back(name);
    }
    ASSERT_EQ(statement->closeCursor(), SQL_SUCCESS);
    // Closing the cursor drops the result object, so neither next() nor text() may be called after
    // this.
    EXPECT_EQ(statement->catalogInfo, nullptr);
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        SCOPED_TRACE(definitions[i]);
        // The index keeps the table names apart, as the tables all live in the same database
        // during the test.
        run("create table ct" + std::to_string(i) + " (c " + definitions[i] + ")");
    }
}
}  // namespace

namespace {
// Reduces each run of blanks to one and drops those in front, so that the comparison does not hang
// on spacing. A single blank at the end stays. Blanks inside literals shrink as well, which does
// no harm because both sides pass through here.
std::string normalised(std::string text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ' || (!out.empty() && out.back() != ' '))
            out += c;
    return out;
}

// These checks build SQL text only and need neither a server nor a connection.
TEST(InformixCatalogText, TableListsFollowTheirArguments)
{
    struct Case {
        const char* what;
        InfTablesQuery query;
        const char* text;
    };
    const std::uint32_t all = kTableTypeAll;
    // A name gets % appended, so cust also finds customer and the query alone is wider than the
    // argument. Owners are compared in lower case unless implicitTransactions is set. Tables and
    // system tables both ask for 'T', so this condition cannot tell them apart. With
    // ownTablesOnly, the exception for 'S' appears only when synonyms are asked for.
    const Case cases[] = {
        {"every type",
         {.typeFlags = all},
         "select owner,tabname,tabtype,tabid from informix.systables where tabtype in ('T','V','S','P')"},
        {"views",
         {.typeFlags = kTableTypeView},
         "select owner,tabname,tabtype,tabid from informix.systables where tabtype in ('V')"},
        {"system tables",
         {.typeFlags = kTableTypeSystemTable},
         "select owner,tabname,tabtype,tabid from informix.systables where tabtype in ('T')"},
        {"catalog, schema and table",
         {.catalog = "stores", .schema = "joe", .table = "cust", .typeFlags = kTableTypeTable},
         "select owner,tabname,tabtype, tabid from stores:informix.systables where tabtype in ('T') and "
         "LOWER(owner) like 'joe%' and tabname like 'cust%'"},
        {"owners as stored",
         {.schema = "Joe", .typeFlags = kTableTypeTable, .implicitTransactions = true},
         "select owner,tabname,tabtype,tabid from informix.systables where tabtype in ('T') and owner like 'Joe%'"},
        {"a quote in a name stays inside the literal",
         {.table = "t'; drop table t --", .typeFlags = kTableTypeTable},
         "select owner,tabname,tabtype,tabid from informix.systables where tabtype in ('T') and tabname like "
         "'t''; drop table t --%'"},
        {"own tables only",
         {.typeFlags = kTableTypeTable | kTableTypeSynonym, .ownTablesOnly = true, .userName = "ann"},
         "select owner,tabname,tabtype,tabid from informix.systables where tabtype in ('T','S','P') and (owner = "
         "'ann' or tabtype = 'S' or exists (select 1 from informix.systabauth where "
         "informix.systables.tabid=informix.systabauth.tabid and grantee in ('public','ann') and tabauth matches "
         "'[Ss]*'))"},
        {"own tables only, in another database",
         {.catalog = "db2", .typeFlags = kTableTypeView, .ownTablesOnly = true, .userName = "ann"},
         "select owner,tabname,tabtype, tabid from db2:informix.systables where tabtype in ('V') and (owner = 'ann' "
         "or exists (select 1 from db2:informix.systabauth where db2:informix.systables.tabid="
         "db2:informix.systabauth.tabid and grantee in ('public','ann') and tabauth matches '[Ss]*'))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalised(tablesQueryText(c.query)), normalised(c.text)) << c.what;
}

TEST(InformixCatalogText, OnlyPlainDatabaseNamesArePrefixed)
{
    // A plain name starts with a letter or underscore, may go on with digits and $, and may carry
    // @ and a server name. Bytes above ASCII count as letters, so UTF-8 names pass.
    for (const char* good : {"stores", "Stores_7", "db@ol_test", "_x$1", "b\xc3\xa4ume"})
        EXPECT_TRUE(isCatalogIdentifier(good)) << good;
    // The database name stands in the SQL outside any literal, where quoting cannot contain it. A
    // colon, blank, quote, semicolon or operator therefore rules it out, as do a leading digit and
    // an @ with nothing on one side.
    for (const char* bad : {"", "x:informix.systables --", "a b", "a'b", "a\"b", "1db", "db@", "@srv", "a;b", "a.b",
                            "a(b)", "a-b", "a/b", "a*b", "a\\_b", "a%"})
        EXPECT_FALSE(isCatalogIdentifier(bad)) << bad;
}

struct InformixTables : InformixCatalog {
    void SetUp() override
    {
        // The base has to connect and allocate the statement first, because run() uses both.
        InformixCatalog::SetUp();
        run("create table tcat_orders (id integer)");
        run("create view vcat_orders as select id from tcat_orders");
    }
    // The rows of SQLTables as "type|cat|schema|name", in result order.
    std::vector<std::string> tables(const char* catalog, const char* schema, const char* table, const char* type)
    {
        // This local name hides the member text(), hence the this-> in the loop. A null pointer
        // stays null through the casts and stands for an absent argument.
        auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
        const SQLRETURN rc =
            statement->tables(text(catalog), SQL_NTS, text(schema), SQL_NTS, text(table), SQL_NTS, text(type), SQL_NTS);
        EXPECT_EQ(rc, SQL_SUCCESS) << testing::PrintToString(diagnosticStates(statement->diagnostics()));
        std::vector<std::string> rows;
        // After a failed call there may be no result object, and the first test keeps next() from
        // reading through a null pointer.
        while (statement->catalogInfo && next())
            rows.push_back(this->text(4) + "|" + this->text(1) + "|" + this->text(2) + "|" + this->text(3));
        // Closing here lets a test call tables() several times in a row.
        EXPECT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
        return rows;
    }
};

TEST_F(InformixTables, EachModeListsItsKindOfName)
{
    // A % in one argument with the other names empty asks for a list of that kind of name:
    // catalogs here, then table types and schemas. Each row fills only the column it lists and
    // leaves the rest NULL.
    EXPECT_EQ(tables("%", "", "", nullptr), std::vector<std::string>{"NULL|testdb|NULL|NULL"});
    EXPECT_EQ(tables("", "", "", "%"),
              (std::vector<std::string>{"SYNONYM|NULL|NULL|NULL", "SYSTEM TABLE|NULL|NULL|NULL", "TABLE|NULL|NULL|NULL",
                                        "VIEW|NULL|NULL|NULL"}));
    const std::vector<std::string> schemas = tables("", "%", "", nullptr);
    EXPECT_NE(std::find(schemas.begin(), schemas.end(), "NULL|NULL|informix|NULL"), schemas.end());
    // A set drops duplicates, so equal sizes mean that each schema is listed once, however many
    // tables it owns.
    EXPECT_EQ(std::set<std::string>(schemas.begin(), schemas.end()).size(), schemas.size());
}

TEST_F(InformixTables, TableListsFilterByPatternAndType)
{
    EXPECT_EQ(tables(nullptr, nullptr, "%cat_orders", nullptr),
              (std::vector<std::string>{"TABLE|testdb|informix|tcat_orders", "VIEW|testdb|informix|vcat_orders"}));
    // Type names are accepted with or without single quotes. The upper-case pattern finds the
    // lower-case view, and its escaped underscore matches the real one.
    EXPECT_EQ(tables(nullptr, nullptr, "%CAT\\_ORDERS", "'VIEW'"),
              std::vector<std::string>{"VIEW|testdb|informix|vcat_orders"});
    // The type list is split at commas and the blanks around each name are dropped.
    EXPECT_EQ(tables("", nullptr, "%cat_orders", "TABLE, VIEW "),
              (std::vector<std::string>{"TABLE|testdb|informix|tcat_orders", "VIEW|testdb|informix|vcat_orders"}));
    EXPECT_EQ(tables("testdb", "INFORMIX", "tcat%", nullptr),
              std::vector<std::string>{"TABLE|testdb|informix|tcat_orders"});
    EXPECT_TRUE(tables(nullptr, nullptr, "%cat_orders", "table").empty());  // type names are case-sensitive
    // An unknown type name is no error: it selects nothing, and the call succeeds with an empty
    // result.
    EXPECT_TRUE(tables(nullptr, nullptr, "%cat_orders", "ALIAS").empty());
    EXPECT_TRUE(tables(nullptr, "nobody", "%cat_orders", nullptr).empty());
    // The catalog's own tables come back under their separate type name, although the query
    // selects them with the same 'T' as user tables.
    const std::vector<std::string> system = tables(nullptr, nullptr, "systables", "SYSTEM TABLE");
    EXPECT_EQ(system, std::vector<std::string>{"SYSTEM TABLE|testdb|informix|systables"});
}

TEST_F(InformixTables, HostileNamesNeverBecomeSql)
{
    // The counter is read after the set-up has sent its own statements, so an equal count later
    // shows that the refused catalog name caused no request.
    const std::uint64_t before = server->requestCount();
    EXPECT_TRUE(tables("x:informix.systables --", nullptr, nullptr, nullptr).empty());
    EXPECT_EQ(server->requestCount(), before);  // nothing was sent
    // This name does reach the server, but as a literal with its quote doubled. It matches no
    // table, and the next call finds tcat_orders still in place.
    EXPECT_TRUE(tables(nullptr, nullptr, "t'; drop table tcat_orders --", nullptr).empty());
    EXPECT_EQ(tables(nullptr, nullptr, "tcat_orders", nullptr),
              std::vector<std::string>{"TABLE|testdb|informix|tcat_orders"});
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
    // The explicit length of 6 takes in the NUL and the x behind it. With SQL_NTS the name would
    // end at tcat and the NUL would go unnoticed.
    EXPECT_EQ(statement->tables(nullptr, 0, nullptr, 0, text("tcat\0x"), 6, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(diagnosticStates(statement->diagnostics()), std::vector<std::string>{"HY090!"});
    EXPECT_EQ(statement->cursorState(), BaseCursorState::Allocated);
}
}  // namespace

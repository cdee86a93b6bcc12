// tests/informix/infcatalog_test.cpp
//
// Catalog results on a connection to the test server in this process: the description of all
// eleven results, catalog arguments made into value and pattern forms, the pattern filter, and
// SQLGetTypeInfo over the connection's type table, whose CREATE_PARAMS must make a working
// column definition. Rows are read from the result object the fetch engine is served from.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <optional>
#include <string>

#include "framework/basecatalog.h"
#include "framework/baseenv.h"
#include "framework/basestring.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"

namespace {
struct InformixCatalog : ::testing::Test {
    std::unique_ptr<ifxtest::IfxTestServer> server = ifxsession::startServer({.literalLimit = 0});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    InfStatement* statement = nullptr;  // freed by the disconnect

    void SetUp() override
    {
        const std::string text = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(*server) +
            ";SRVR=ol_test;DB=testdb;UID=informix;PWD=informix";
        char out[1024] = {};
        SQLSMALLINT length = 0;
        ASSERT_EQ(connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                           SQL_NTS, reinterpret_cast<SQLCHAR*>(out), sizeof out, &length,
                                           SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        statement = static_cast<InfStatement*>(connection.allocateStatement().release());
        ASSERT_NE(statement, nullptr);
    }
    void TearDown() override { EXPECT_EQ(connection.disconnect(), SQL_SUCCESS); }

    // Column `column` of the current row as text, "NULL" for NULL.
    std::string text(SQLUSMALLINT column)
    {
        char buffer[512] = {};
        SQLLEN length = 0;
        BaseOutString out(buffer, sizeof buffer, &length);
        EXPECT_EQ(statement->catalogInfo->getColumnValue(column, SQL_C_CHAR, out), 0);
        return length == SQL_NULL_DATA ? "NULL" : std::string(buffer);
    }
    bool next()
    {
        bool end = true;
        EXPECT_EQ(statement->catalogInfo->nextRow(end), 0);
        return !end;
    }
    void run(const std::string& sql)
    {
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
        bool isPattern;
        const char* value;  // null: absent
        const char* pattern;
        const char* state;  // null: success
    };
    const std::string longName(129, 'a');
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
        {longName.c_str(), 128, false, false, longName.substr(0, 128).c_str(), nullptr, nullptr},
        {nullptr, 0, false, true, nullptr, nullptr, nullptr},
        {nullptr, 0, true, true, nullptr, nullptr, "HY009"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + (c.metadataId ? " metadata" : ""));
        const SQLULEN id = c.metadataId ? SQL_TRUE : SQL_FALSE;
        ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(id), 0), SQL_SUCCESS);
        std::optional<std::string> value, pattern;
        DiagnosticsCapture capture;
        const int rc =
            statement->normalizeCatalogArgument(reinterpret_cast<const SQLCHAR*>(c.text), c.length,
                                                SQL_MAX_TABLE_NAME_LEN, value, c.isPattern ? &pattern : nullptr);
        if (c.state) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(diagnosticStates(capture.list()), std::vector<std::string>{std::string(c.state) + "!"});
            continue;
        }
        ASSERT_EQ(rc, 0) << testing::PrintToString(diagnosticStates(capture.list()));
        EXPECT_EQ(value.has_value(), c.value != nullptr);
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
    EXPECT_TRUE(statement->matchSearchPattern(some("CUSTOMER  "), some("cust%")));
    EXPECT_TRUE(statement->matchSearchPattern(some("a_b"), some("a\\_b")));
    EXPECT_FALSE(statement->matchSearchPattern(some("axb"), some("a\\_b")));
    EXPECT_TRUE(statement->matchSearchPattern(some("axb"), some("a_b")));
    EXPECT_FALSE(statement->matchSearchPattern(std::nullopt, some("%")));
    EXPECT_TRUE(statement->matchSearchPattern(std::nullopt, std::nullopt));
}

TEST_F(InformixCatalog, AllTypesComeInDataTypeOrderWithTheirDerivedColumns)
{
    ASSERT_EQ(statement->getTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
    EXPECT_EQ(statement->catalogInfo->rows().size(), connection.typeInfoTable().size());
    int previous = -32768, rows = 0;
    while (next()) {
        ++rows;
        const int type = std::stoi(text(2));
        EXPECT_LE(previous, type) << text(1);
        previous = type;
        const std::string name = text(1);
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
        if (name == "DATE") {
            EXPECT_EQ(text(16), "9");
            EXPECT_EQ(text(17), "1");
        }
        if (name == "FLOAT") {
            EXPECT_EQ(text(3), "53");
        }
    }
    EXPECT_GT(rows, 15);
}

TEST_F(InformixCatalog, TypeRequestsWithoutRowsAnswerByTheTypeCode)
{
    struct Case {
        SQLSMALLINT type;
        SQLRETURN rc;
        const char* state;
    };
    for (const Case& c :
         {Case{SQL_GUID, SQL_SUCCESS, nullptr}, Case{11000, SQL_ERROR, "HY004"}, Case{-150, SQL_ERROR, "HYC00"}}) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
        EXPECT_EQ(statement->getTypeInfo(c.type), c.rc);
        if (c.state) {
            EXPECT_EQ(diagnosticStates(statement->diagnostics()), std::vector<std::string>{std::string(c.state) + "!"});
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
    std::vector<std::string> definitions;
    while (next()) {
        std::string name = text(1);
        const std::string params = text(6);
        // The values go where the name has "()" (INTERVAL DAY() TO SECOND), else after it.
        const std::string values = params == "length" || params == "max length" ? "(10)"
            : params == "precision,scale"                                       ? "(10,2)"
            : params == "leading precision"                                     ? "(3)"
                                                                                : "";
        if (const std::size_t at = name.find("()"); at != std::string::npos)
            name.replace(at, 2, values);
        else
            name += values;
        definitions.push_back(name);
    }
    ASSERT_EQ(statement->closeCursor(), SQL_SUCCESS);
    EXPECT_EQ(statement->catalogInfo, nullptr);
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        SCOPED_TRACE(definitions[i]);
        run("create table ct" + std::to_string(i) + " (c " + definitions[i] + ")");
    }
}
}  // namespace

// tests/informix/infinfo_test.cpp
//
// SQLGetInfo of an Informix connection, after the connect's finishing step, for every
// information type the framework's and the driver's tables know: the width written (2 bytes
// for an SQLUSMALLINT, 4 for an SQLUINTEGER, never more), the value, and the same text through
// SQLGetInfoW. A 9.40 and a 14.10 server answer alike except for their version; the rules
// "from 9.2" and "from 9" are checked at their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/inftestconn.h"

namespace {
struct Expected {
    std::uint16_t type;
    int width;  // 2, 4, or 0 for a text
    std::uint32_t number;
    std::string text;
};
Expected u16(std::uint16_t type, std::uint32_t value) { return {type, 2, value, {}}; }
Expected u32(std::uint16_t type, std::uint32_t value) { return {type, 4, value, {}}; }
Expected text(std::uint16_t type, std::string value) { return {type, 0, 0, std::move(value)}; }

// What an Informix connection to a logged database answers once it is connected.
std::vector<Expected> informixAnswers()
{
    std::vector<Expected> rows = {
        u16(SQL_MAX_DRIVER_CONNECTIONS, 0),
        u16(SQL_MAX_CONCURRENT_ACTIVITIES, 0),
        text(SQL_DATA_SOURCE_NAME, "ifx"),
        text(SQL_DRIVER_VER, "06.00.0019 (b0019, U0017)"),
        // Next, first, last, prior, absolute, relative; bookmarks offered by the framework.
        u32(SQL_FETCH_DIRECTION, 0xBF),
        u16(SQL_ODBC_API_CONFORMANCE, 1),
        text(SQL_ROW_UPDATES, "N"),
        u16(SQL_ODBC_SAG_CLI_CONFORMANCE, 1),
        text(SQL_SERVER_NAME, "ol_test"),
        text(SQL_SEARCH_PATTERN_ESCAPE, "\\"),
        u16(SQL_ODBC_SQL_CONFORMANCE, 1),
        text(SQL_DATABASE_NAME, "stores"),
        text(SQL_DBMS_NAME, "Informix"),
        text(SQL_ACCESSIBLE_TABLES, "Y"),
        text(SQL_ACCESSIBLE_PROCEDURES, "Y"),
        text(SQL_PROCEDURES, "Y"),
        u16(SQL_CONCAT_NULL_BEHAVIOR, SQL_CB_NULL),
        u16(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_PRESERVE),
        u16(SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_CB_PRESERVE),
        text(SQL_DATA_SOURCE_READ_ONLY, "N"),
        u32(SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_READ_COMMITTED),
        text(SQL_EXPRESSIONS_IN_ORDERBY, "N"),
        u16(SQL_IDENTIFIER_CASE, SQL_IC_LOWER),
        text(SQL_IDENTIFIER_QUOTE_CHAR, " "),
        u16(SQL_MAX_COLUMN_NAME_LEN, 128),
        u16(SQL_MAX_CURSOR_NAME_LEN, 18),
        u16(SQL_MAX_SCHEMA_NAME_LEN, 32),
        u16(SQL_MAX_PROCEDURE_NAME_LEN, 128),
        u16(SQL_MAX_CATALOG_NAME_LEN, 80),
        u16(SQL_MAX_TABLE_NAME_LEN, 128),
        text(SQL_MULT_RESULT_SETS, "N"),
        text(SQL_MULTIPLE_ACTIVE_TXN, "N"),
        text(SQL_OUTER_JOINS, "Y"),
        text(SQL_SCHEMA_TERM, "Owner"),
        text(SQL_PROCEDURE_TERM, "Procedure"),
        text(SQL_CATALOG_NAME_SEPARATOR, ":"),
        text(SQL_CATALOG_TERM, "Database"),
        u32(SQL_SCROLL_CONCURRENCY, SQL_SCCO_READ_ONLY | SQL_SCCO_LOCK),
        u32(SQL_SCROLL_OPTIONS, 19),
        text(SQL_TABLE_TERM, "Table"),
        u16(SQL_TXN_CAPABLE, SQL_TC_ALL),
        text(SQL_USER_NAME, "informix"),
        u32(SQL_CONVERT_FUNCTIONS, 0),
        u32(SQL_NUMERIC_FUNCTIONS, 0xD8EFDF),
        u32(SQL_STRING_FUNCTIONS, 0x419),
        u32(SQL_SYSTEM_FUNCTIONS, 3),
        u32(SQL_TIMEDATE_FUNCTIONS, 0x612F),
        u32(SQL_TXN_ISOLATION_OPTION, 11),
        text(SQL_INTEGRITY, "N"),
        u16(SQL_CORRELATION_NAME, 2),
        u16(SQL_NON_NULLABLE_COLUMNS, 1),
        text(SQL_DRIVER_ODBC_VER, "03.52"),
        u32(SQL_LOCK_TYPES, SQL_LCK_NO_CHANGE),
        u32(SQL_POS_OPERATIONS, 0x1F),
        u32(SQL_POSITIONED_STATEMENTS, 7),
        u32(SQL_GETDATA_EXTENSIONS, 0xB),
        u32(SQL_BOOKMARK_PERSISTENCE, 0x50),
        u32(SQL_STATIC_SENSITIVITY, 0),
        u16(SQL_FILE_USAGE, 0),
        u16(SQL_NULL_COLLATION, 1),
        u32(SQL_ALTER_TABLE, 11),
        text(SQL_COLUMN_ALIAS, "Y"),
        u16(SQL_GROUP_BY, 2),
        text(SQL_KEYWORDS, "COBOL,OUT,PLI"),
        text(SQL_ORDER_BY_COLUMNS_IN_SELECT, "Y"),
        u32(SQL_SCHEMA_USAGE, 0x1F),
        u32(SQL_CATALOG_USAGE, 1),
        // Identifiers cannot be quoted, so every name folds as plain ones do.
        u16(SQL_QUOTED_IDENTIFIER_CASE, SQL_IC_LOWER),
        text(SQL_SPECIAL_CHARACTERS, ""),
        u32(SQL_SUBQUERIES, 0x1F),
        u32(SQL_UNION, 3),
        u16(SQL_MAX_COLUMNS_IN_GROUP_BY, 0),
        u16(SQL_MAX_COLUMNS_IN_INDEX, 16),
        u16(SQL_MAX_COLUMNS_IN_ORDER_BY, 0),
        u16(SQL_MAX_COLUMNS_IN_SELECT, 0),
        u16(SQL_MAX_COLUMNS_IN_TABLE, 0),
        u32(SQL_MAX_INDEX_SIZE, 255),
        text(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "N"),
        u32(SQL_MAX_ROW_SIZE, 0),
        u32(SQL_MAX_STATEMENT_LEN, 0),
        u16(SQL_MAX_TABLES_IN_SELECT, 0),
        u16(SQL_MAX_USER_NAME_LEN, 32),
        u32(SQL_MAX_CHAR_LITERAL_LEN, 0),
        u32(SQL_TIMEDATE_ADD_INTERVALS, 336),
        u32(SQL_TIMEDATE_DIFF_INTERVALS, 336),
        text(SQL_NEED_LONG_DATA_LEN, "Y"),
        u32(SQL_MAX_BINARY_LITERAL_LEN, 0),
        text(SQL_LIKE_ESCAPE_CLAUSE, "Y"),
        u16(SQL_CATALOG_LOCATION, 1),
        u32(SQL_OJ_CAPABILITIES, 107),
        u16(SQL_ACTIVE_ENVIRONMENTS, 0),
        u32(SQL_ALTER_DOMAIN, 0),
        u32(SQL_SQL_CONFORMANCE, 1),
        u32(SQL_DATETIME_LITERALS, 0),
        u32(SQL_BATCH_ROW_COUNT, 0),
        u32(SQL_BATCH_SUPPORT, 0),
        u32(SQL_CREATE_TABLE, 1),
        u32(SQL_CREATE_VIEW, 3),
        u32(SQL_DROP_TABLE, 7),
        u32(SQL_DROP_VIEW, 7),
        u32(SQL_DYNAMIC_CURSOR_ATTRIBUTES1, 0),
        u32(SQL_DYNAMIC_CURSOR_ATTRIBUTES2, 0),
        // Next, plus bulk add offered by the framework.
        u32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 0x10001),
        u32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 0x880),
        u32(SQL_INDEX_KEYWORDS, 3),
        u32(SQL_INFO_SCHEMA_VIEWS, 0),
        // The server's scroll cursors, plus the positioned operations the framework offers.
        u32(SQL_KEYSET_CURSOR_ATTRIBUTES1, 0x1FE4F),
        u32(SQL_KEYSET_CURSOR_ATTRIBUTES2, 0x90E9),
        u32(SQL_ODBC_INTERFACE_CONFORMANCE, 1),
        u32(SQL_PARAM_ARRAY_ROW_COUNTS, 2),
        u32(SQL_PARAM_ARRAY_SELECTS, 3),
        u32(SQL_SQL92_REVOKE, 96),
        u32(SQL_STANDARD_CLI_CONFORMANCE, 3),
        u32(SQL_STATIC_CURSOR_ATTRIBUTES1, 0x1FE4F),
        u32(SQL_STATIC_CURSOR_ATTRIBUTES2, 0x9089),
        u32(SQL_AGGREGATE_FUNCTIONS, 0x7F),
        u32(SQL_DDL_INDEX, 3),
        u32(SQL_INSERT_STATEMENT, 7),
        u32(SQL_CONVERT_GUID, 0),
        text(kInfoKeywordsAlias, "COBOL,OUT,PLI"),
        text(kInfoPrivate1012, "ROWID"),
        text(kInfoPrivate1013, ""),
        text(kInfoPrivate1014, ""),
        text(kInfoPrivate1015, ""),
        text(kInfoPrivate1016, "_0123456789"),
        text(kInfoPrivate1018, ""),
        text(kInfoPrivate1019, "_0123456789"),
        u16(kInfoPrivate1020, 0),
        u16(kInfoPrivate1021, 2),
        u16(kInfoPrivate1022, 0),
        text(kInfoPrivate1023, "FOR UPDATE OF"),
        u16(kInfoPrivate1024, 2),
        u32(kInfoPrivate1025, 0),
        u16(kInfoPrivate1026, 0),
        text(kInfoPrivate1027, ""),
        u16(kInfoThreadModel, 1),
        u32(kInfoPrivate1029, 7),
        text(SQL_XOPEN_CLI_YEAR, "1995"),
        u32(SQL_CURSOR_SENSITIVITY, 1),
        text(SQL_DESCRIBE_PARAMETER, "N"),
        text(SQL_CATALOG_NAME, "Y"),
        text(SQL_COLLATION_SEQ, ""),
        u16(SQL_MAX_IDENTIFIER_LEN, 128),
        u32(SQL_ASYNC_MODE, 0),
        u32(SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 0),
        u16(kInfoFileUsageAlias, 0),
    };
    // The conversions, the SQL-92 lists and the CREATE and DROP statements nobody offers.
    for (std::uint16_t t = SQL_CONVERT_BIGINT; t <= SQL_CONVERT_LONGVARBINARY; ++t)
        rows.push_back(u32(t, 0));
    for (std::uint16_t t = SQL_CONVERT_WCHAR; t <= SQL_CREATE_SCHEMA; ++t)
        rows.push_back(u32(t, 0));
    for (std::uint16_t t : {SQL_CREATE_TRANSLATION, SQL_DROP_TRANSLATION, SQL_SQL92_ROW_VALUE_CONSTRUCTOR,
                            SQL_SQL92_STRING_FUNCTIONS, SQL_SQL92_VALUE_EXPRESSIONS})
        rows.push_back(u32(t, 0));
    for (std::uint16_t t = SQL_DROP_ASSERTION; t <= SQL_DROP_SCHEMA; ++t)
        rows.push_back(u32(t, 0));
    for (std::uint16_t t = SQL_SQL92_DATETIME_FUNCTIONS; t < SQL_SQL92_RELATIONAL_JOIN_OPERATORS; ++t)
        rows.push_back(u32(t, 0));
    // Inner, left and right joins, as SQL_OJ_CAPABILITIES says.
    rows.push_back(u32(SQL_SQL92_RELATIONAL_JOIN_OPERATORS, 0x150));
    return rows;
}

struct InformixInfo : ::testing::Test {
    BaseEnv environment{installedDriver()};
    TestInfConnection connection{environment};

    void connectTo(const SQLIServerVersion& version, bool ansi = false)
    {
        connection.logIn(version, ansi);
        ASSERT_EQ(connection.cacheInfoAnswers(), 0);
    }
    std::uint32_t number(SQLUSMALLINT type)
    {
        SQLUINTEGER value = 0;
        EXPECT_EQ(connection.getInfoValue(type, value), 0) << type;
        return value;
    }
    std::string textOf(SQLUSMALLINT type)
    {
        char buffer[64] = {};
        SQLSMALLINT length = 0;
        EXPECT_EQ(connection.getInfo(type, buffer, sizeof buffer, &length), SQL_SUCCESS) << type;
        return buffer;
    }
};

void checkAnswer(TestInfConnection& connection, const Expected& row)
{
    SCOPED_TRACE(row.type);
    unsigned char buffer[128];
    std::memset(buffer, 0xAB, sizeof buffer);
    SQLSMALLINT length = -1;
    ASSERT_EQ(connection.getInfo(row.type, buffer, sizeof buffer, &length), SQL_SUCCESS);
    if (row.width == 0) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), row.text);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(row.text.size()));
    } else {
        EXPECT_EQ(length, row.width);
        std::uint32_t value = 0;
        if (row.width == 2) {
            std::uint16_t v16 = 0;
            std::memcpy(&v16, buffer, 2);
            value = v16;
        } else {
            std::memcpy(&value, buffer, 4);
        }
        EXPECT_EQ(value, row.number);
        EXPECT_EQ(buffer[row.width], 0xAB) << "nothing beyond the answer's width is written";
    }
    // The Unicode form converts exactly the text answers and passes the numbers through.
    char16_t wide[128];
    std::memset(wide, 0xAB, sizeof wide);
    SQLSMALLINT wideLength = -1;
    ASSERT_EQ(connection.getInfoW(row.type, wide, sizeof wide, &wideLength), SQL_SUCCESS);
    if (row.width == 0) {
        EXPECT_EQ(std::u16string(wide), std::u16string(row.text.begin(), row.text.end()));
        EXPECT_EQ(wideLength, static_cast<SQLSMALLINT>(2 * row.text.size()));
    } else {
        EXPECT_EQ(wideLength, row.width);
        EXPECT_EQ(std::memcmp(wide, buffer, static_cast<std::size_t>(row.width)), 0);
    }
}
}  // namespace

TEST_F(InformixInfo, EveryTypeOfBothTablesFor940And1410)
{
    const std::vector<Expected> rows = informixAnswers();
    auto listed = [&rows](std::uint16_t type) {
        return std::any_of(rows.begin(), rows.end(), [type](const Expected& row) { return row.type == type; });
    };
    for (const InfoTable* table : {&baseInfoTable(), &infInfoTable()}) {
        for (const InfoEntry& entry : table->entries) {
            if (entry.infoType != SQL_DBMS_VER) {
                EXPECT_TRUE(listed(entry.infoType)) << "no expected answer for type " << entry.infoType;
            }
        }
    }

    struct Version {
        SQLIServerVersion version;
        const char* dbmsVersion;
    };
    for (const Version& v :
         {Version{{9, 40, "9.40.UC1"}, "09.40.UC1.0000"}, Version{{14, 10, "14.10.FC3"}, "14.10.FC3.0000"}}) {
        SCOPED_TRACE(v.dbmsVersion);
        connectTo(v.version);
        for (const Expected& row : rows)
            checkAnswer(connection, row);
        checkAnswer(connection, text(SQL_DBMS_VER, v.dbmsVersion));
    }
}

TEST_F(InformixInfo, VersionRulesAreNumeric)
{
    struct Case {
        SQLIServerVersion version;
        std::uint32_t columnName, schemaName, tableName;
    };
    for (const Case& c : {Case{{9, 14}, 18, 8, 18}, Case{{9, 21}, 128, 32, 128}, Case{{11, 10}, 128, 32, 128},
                          Case{{15, 0}, 128, 32, 128}}) {
        SCOPED_TRACE(c.version.text());
        connectTo(c.version);
        EXPECT_EQ(number(SQL_MAX_COLUMN_NAME_LEN), c.columnName);
        EXPECT_EQ(number(SQL_MAX_SCHEMA_NAME_LEN), c.schemaName);
        EXPECT_EQ(number(SQL_MAX_TABLE_NAME_LEN), c.tableName);
    }
}

TEST_F(InformixInfo, BeforeAnyLoginTheAnswersOfOlderServersHold)
{
    EXPECT_EQ(number(SQL_MAX_CATALOG_NAME_LEN), 0u);
    EXPECT_EQ(textOf(SQL_CATALOG_NAME), "N");
    EXPECT_EQ(textOf(SQL_CATALOG_TERM), "");
    EXPECT_EQ(textOf(SQL_CATALOG_NAME_SEPARATOR), "");
    EXPECT_EQ(number(SQL_TXN_ISOLATION_OPTION), static_cast<std::uint32_t>(SQL_TXN_READ_UNCOMMITTED));
    EXPECT_EQ(number(SQL_MAX_INDEX_SIZE), 120u);
    EXPECT_EQ(textOf(SQL_DBMS_VER), "");
}

TEST_F(InformixInfo, DbmsVersionKeepsTwoMajorDigitsAndAtMost31Characters)
{
    struct Case {
        SQLIServerVersion version;
        const char* expected;
    };
    const std::string longText = "9.40.UC1-" + std::string(40, 'x');
    for (const Case& c : {Case{{9, 40, "9.40.UC1"}, "09.40.UC1.0000"}, Case{{14, 10, "14.10.FC3"}, "14.10.FC3.0000"},
                          Case{{11, 70}, "11.70.0000"}, Case{{9, 0}, "09.00.0000"},
                          Case{{9, 40, longText}, "09.40.UC1-xxxxxxxxxxxxxxxxxxxxx"}}) {
        EXPECT_EQ(infDbmsVersionText(c.version), c.expected);
    }
    EXPECT_EQ(infDbmsVersionText(SQLIServerVersion(9, 40, longText)).size(), 31u);
}

TEST_F(InformixInfo, QuotingFollowsDelimitedIdentifiersAndTheDatabaseMode)
{
    connectTo({9, 40});
    EXPECT_EQ(textOf(SQL_IDENTIFIER_QUOTE_CHAR), " ");
    EXPECT_EQ(number(SQL_QUOTED_IDENTIFIER_CASE), static_cast<std::uint32_t>(SQL_IC_LOWER))
        << "nothing is quoted: the case of plain names";

    connectTo({9, 40}, true);
    EXPECT_EQ(textOf(SQL_IDENTIFIER_QUOTE_CHAR), "`");
    EXPECT_EQ(number(SQL_QUOTED_IDENTIFIER_CASE), static_cast<std::uint32_t>(SQL_IC_LOWER));
    EXPECT_EQ(number(SQL_DEFAULT_TXN_ISOLATION), static_cast<std::uint32_t>(SQL_TXN_SERIALIZABLE))
        << "a database that starts its transactions itself runs repeatable read";

    connection.setDelimitedIdentifiers(true);
    EXPECT_EQ(textOf(SQL_IDENTIFIER_QUOTE_CHAR), "\"");
    EXPECT_EQ(number(SQL_QUOTED_IDENTIFIER_CASE), static_cast<std::uint32_t>(SQL_IC_SENSITIVE));
}

TEST_F(InformixInfo, FunctionsOfTheDriver)
{
    connectTo({9, 40});
    struct Case {
        SQLUSMALLINT id;
        SQLUSMALLINT supported;
    };
    for (const Case& c : {Case{SQL_API_SQLDESCRIBEPARAM, SQL_FALSE}, Case{SQL_API_SQLPARAMOPTIONS, SQL_FALSE},
                          Case{SQL_API_SQLGETINFO, SQL_TRUE}, Case{SQL_API_SQLSETCONNECTATTR, SQL_TRUE},
                          Case{SQL_API_SQLEXTENDEDFETCH,
                               SQLUSMALLINT(isBuiltFunction(SQL_API_SQLEXTENDEDFETCH) ? SQL_TRUE : SQL_FALSE)}}) {
        SQLUSMALLINT answer = 2;
        ASSERT_EQ(connection.getFunctions(c.id, &answer), SQL_SUCCESS);
        EXPECT_EQ(answer, c.supported) << c.id;
    }
    EXPECT_TRUE(connection.isRawBinaryType(SQL_DECIMAL));
    EXPECT_TRUE(connection.isRawBinaryType(SQL_INTERVAL_DAY_TO_SECOND));
    EXPECT_FALSE(connection.isRawBinaryType(SQL_INTEGER));
    EXPECT_FALSE(connection.isRawBinaryType(SQL_CHAR));
}

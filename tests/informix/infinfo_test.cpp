// tests/informix/infinfo_test.cpp
//
// SQLGetInfo of an Informix connection before and after the connect: every information type
// the framework's and the driver's tables know is written at its width (2 bytes for an
// SQLUSMALLINT, 4 for an SQLUINTEGER, never more) and alike through SQLGetInfoW; the answers
// that follow the server version, the database's mode and the connect are checked in every
// state, and the rules "from 9.2" and "from 9" at their edges. The answers that are the same
// for every connection are the tables' own and are not repeated here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/inftestconn.h"

namespace {
// The answers that are SQLUSMALLINT and the text answers; every other type the tables answer is
// an SQLUINTEGER. 1011 to 1029 and 65002 are the driver's own types.
constexpr SQLUSMALLINT kSmallIntTypes[] = {
    SQL_MAX_DRIVER_CONNECTIONS,
    SQL_MAX_CONCURRENT_ACTIVITIES,
    SQL_ODBC_API_CONFORMANCE,
    SQL_ODBC_SAG_CLI_CONFORMANCE,
    SQL_ODBC_SQL_CONFORMANCE,
    SQL_CONCAT_NULL_BEHAVIOR,
    SQL_CURSOR_COMMIT_BEHAVIOR,
    SQL_CURSOR_ROLLBACK_BEHAVIOR,
    SQL_IDENTIFIER_CASE,
    SQL_MAX_COLUMN_NAME_LEN,
    SQL_MAX_CURSOR_NAME_LEN,
    SQL_MAX_SCHEMA_NAME_LEN,
    SQL_MAX_PROCEDURE_NAME_LEN,
    SQL_MAX_CATALOG_NAME_LEN,
    SQL_MAX_TABLE_NAME_LEN,
    SQL_TXN_CAPABLE,
    SQL_CORRELATION_NAME,
    SQL_NON_NULLABLE_COLUMNS,
    SQL_FILE_USAGE,
    SQL_NULL_COLLATION,
    SQL_GROUP_BY,
    SQL_QUOTED_IDENTIFIER_CASE,
    SQL_MAX_COLUMNS_IN_GROUP_BY,
    SQL_MAX_COLUMNS_IN_INDEX,
    SQL_MAX_COLUMNS_IN_ORDER_BY,
    SQL_MAX_COLUMNS_IN_SELECT,
    SQL_MAX_COLUMNS_IN_TABLE,
    SQL_MAX_TABLES_IN_SELECT,
    SQL_MAX_USER_NAME_LEN,
    SQL_CATALOG_LOCATION,
    SQL_ACTIVE_ENVIRONMENTS,
    SQL_MAX_IDENTIFIER_LEN,
    kInfoPrivate1020,
    kInfoPrivate1021,
    kInfoPrivate1022,
    kInfoPrivate1024,
    kInfoPrivate1026,
    kInfoThreadModel,
    kInfoFileUsageAlias,
};
constexpr SQLUSMALLINT kTextTypes[] = {
    SQL_DATA_SOURCE_NAME,
    SQL_DRIVER_VER,
    SQL_ROW_UPDATES,
    SQL_SERVER_NAME,
    SQL_SEARCH_PATTERN_ESCAPE,
    SQL_DATABASE_NAME,
    SQL_DBMS_NAME,
    SQL_DBMS_VER,
    SQL_ACCESSIBLE_TABLES,
    SQL_ACCESSIBLE_PROCEDURES,
    SQL_PROCEDURES,
    SQL_DATA_SOURCE_READ_ONLY,
    SQL_EXPRESSIONS_IN_ORDERBY,
    SQL_IDENTIFIER_QUOTE_CHAR,
    SQL_MULT_RESULT_SETS,
    SQL_MULTIPLE_ACTIVE_TXN,
    SQL_OUTER_JOINS,
    SQL_SCHEMA_TERM,
    SQL_PROCEDURE_TERM,
    SQL_CATALOG_NAME_SEPARATOR,
    SQL_CATALOG_TERM,
    SQL_TABLE_TERM,
    SQL_USER_NAME,
    SQL_INTEGRITY,
    SQL_DRIVER_ODBC_VER,
    SQL_COLUMN_ALIAS,
    SQL_KEYWORDS,
    SQL_ORDER_BY_COLUMNS_IN_SELECT,
    SQL_SPECIAL_CHARACTERS,
    SQL_MAX_ROW_SIZE_INCLUDES_LONG,
    SQL_NEED_LONG_DATA_LEN,
    SQL_LIKE_ESCAPE_CLAUSE,
    SQL_XOPEN_CLI_YEAR,
    SQL_DESCRIBE_PARAMETER,
    SQL_CATALOG_NAME,
    SQL_COLLATION_SEQ,
    kInfoKeywordsAlias,
    kInfoPrivate1012,
    kInfoPrivate1013,
    kInfoPrivate1014,
    kInfoPrivate1015,
    kInfoPrivate1016,
    kInfoPrivate1018,
    kInfoPrivate1019,
    kInfoPrivate1023,
    kInfoPrivate1027,
};

template <std::size_t N>
bool among(const SQLUSMALLINT (&types)[N], SQLUSMALLINT type)
{
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// 2 or 4 for a number, 0 for a text.
int widthOf(SQLUSMALLINT type) { return among(kTextTypes, type) ? 0 : among(kSmallIntTypes, type) ? 2 : 4; }

// Every type of the framework's and the driver's tables, and the ones answered without a row.
std::vector<SQLUSMALLINT> answeredTypes()
{
    std::vector<SQLUSMALLINT> types(std::begin(kSmallIntTypes), std::end(kSmallIntTypes));
    types.insert(types.end(), std::begin(kTextTypes), std::end(kTextTypes));
    for (const InfoTable* table : {&baseInfoTable(), &infInfoTable()})
        for (const InfoEntry& entry : table->entries)
            types.push_back(entry.infoType);
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    return types;
}

// How far a connection got: none, or logged in to a version on a logged or an ANSI database,
// with the connect's finishing step (the answers it keeps) done.
struct State {
    const char* name;
    bool loggedIn;
    SQLIServerVersion version;
    bool ansi;
};
const State kStates[] = {
    {"before any login", false, {}, false},        {"9.14", true, {9, 14}, false},
    {"9.40", true, {9, 40, "9.40.UC1"}, false},    {"9.40 on an ANSI database", true, {9, 40, "9.40.UC1"}, true},
    {"14.10", true, {14, 10, "14.10.FC3"}, false},
};

struct InformixInfo : ::testing::Test {
    BaseEnv environment{installedDriver()};
    TestInfConnection connection{environment};

    void connectTo(const SQLIServerVersion& version, bool ansi = false)
    {
        connection.logIn(version, ansi);
        ASSERT_EQ(connection.cacheInfoAnswers(), 0);
    }
    std::unique_ptr<TestInfConnection> connectionIn(const State& state)
    {
        auto made = makeOrReport<TestInfConnection>(environment);
        if (state.loggedIn) {
            made->logIn(state.version, state.ansi);
            EXPECT_EQ(made->cacheInfoAnswers(), 0);
        }
        return made;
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

// What SQLGetInfo gives an application for a type, as text: a number in decimal. Checks on the
// way that a number fills exactly its width, a text its reported length, and that SQLGetInfoW
// gives the same text in UTF-16 and the same bytes of a number.
std::string answerOf(TestInfConnection& connection, SQLUSMALLINT type)
{
    SCOPED_TRACE(type);
    const int width = widthOf(type);
    unsigned char buffer[128];
    std::memset(buffer, 0xAB, sizeof buffer);
    SQLSMALLINT length = -1;
    EXPECT_EQ(connection.getInfo(type, buffer, sizeof buffer, &length), SQL_SUCCESS);
    std::string answer;
    if (width == 0) {
        answer = reinterpret_cast<char*>(buffer);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(answer.size()));
    } else {
        EXPECT_EQ(length, width);
        EXPECT_EQ(buffer[width], 0xAB) << "nothing beyond the answer's width is written";
        std::uint16_t v16 = 0;
        std::uint32_t v32 = 0;
        std::memcpy(width == 2 ? static_cast<void*>(&v16) : &v32, buffer, static_cast<std::size_t>(width));
        answer = std::to_string(width == 2 ? v16 : v32);
    }
    char16_t wide[128];
    std::memset(wide, 0xAB, sizeof wide);
    SQLSMALLINT wideLength = -1;
    EXPECT_EQ(connection.getInfoW(type, wide, sizeof wide, &wideLength), SQL_SUCCESS);
    if (width == 0) {
        EXPECT_EQ(std::u16string(wide), std::u16string(answer.begin(), answer.end()));
        EXPECT_EQ(wideLength, static_cast<SQLSMALLINT>(2 * answer.size()));
    } else {
        EXPECT_EQ(wideLength, width);
        EXPECT_EQ(std::memcmp(wide, buffer, static_cast<std::size_t>(width) + 1), 0);
    }
    return answer;
}
}  // namespace

TEST_F(InformixInfo, EveryTypeIsWrittenAtItsWidthAndAlikeThroughSQLGetInfoW)
{
    const std::vector<SQLUSMALLINT> types = answeredTypes();
    for (const State& state : kStates) {
        SCOPED_TRACE(state.name);
        auto connected = connectionIn(state);
        for (SQLUSMALLINT type : types)
            answerOf(*connected, type);
    }
}

TEST_F(InformixInfo, A1410ServerAnswersAsA940OneButForItsVersion)
{
    // Only the version text tells a 9.40 server from a 14.10 one.
    auto older = connectionIn(kStates[2]);
    auto newer = connectionIn(kStates[4]);
    for (SQLUSMALLINT type : answeredTypes()) {
        if (type != SQL_DBMS_VER) {
            EXPECT_EQ(answerOf(*older, type), answerOf(*newer, type)) << type;
        }
    }
}

TEST_F(InformixInfo, AnswersFollowTheServerTheDatabaseAndTheConnect)
{
    struct Row {
        SQLUSMALLINT type;
        const char* answers[std::size(kStates)];  // in the order of kStates
    };
    const Row rows[] = {
        // The version rules: 9 and later, 9.2 and later.
        {SQL_MAX_CATALOG_NAME_LEN, {"0", "80", "80", "80", "80"}},
        {SQL_CATALOG_NAME, {"N", "Y", "Y", "Y", "Y"}},
        {SQL_CATALOG_TERM, {"", "Database", "Database", "Database", "Database"}},
        {SQL_CATALOG_NAME_SEPARATOR, {"", ":", ":", ":", ":"}},
        {SQL_CATALOG_USAGE, {"0", "1", "1", "1", "1"}},
        {SQL_CATALOG_LOCATION, {"0", "1", "1", "1", "1"}},
        {SQL_MAX_COLUMN_NAME_LEN, {"18", "18", "128", "128", "128"}},
        {SQL_MAX_TABLE_NAME_LEN, {"18", "18", "128", "128", "128"}},
        {SQL_MAX_SCHEMA_NAME_LEN, {"8", "8", "32", "32", "32"}},
        {SQL_MAX_USER_NAME_LEN, {"8", "8", "32", "32", "32"}},
        {SQL_MAX_COLUMNS_IN_INDEX, {"8", "16", "16", "16", "16"}},
        {SQL_MAX_INDEX_SIZE, {"120", "255", "255", "255", "255"}},
        {SQL_SQL92_REVOKE, {"0", "96", "96", "96", "96"}},
        {SQL_TXN_ISOLATION_OPTION, {"1", "11", "11", "11", "11"}},
        // The database's mode: repeatable read and grave-accent quotes where the database starts
        // its transactions itself; 1024 tells whether the isolation in force is above dirty read.
        {SQL_DEFAULT_TXN_ISOLATION, {"1", "2", "2", "8", "2"}},
        {kInfoPrivate1024, {"0", "2", "2", "2", "2"}},
        {SQL_IDENTIFIER_QUOTE_CHAR, {" ", " ", " ", "`", " "}},
        {SQL_QUOTED_IDENTIFIER_CASE, {"2", "2", "2", "2", "2"}},
        // What the login told.
        {SQL_DBMS_VER, {"", "09.14.0000", "09.40.UC1.0000", "09.40.UC1.0000", "14.10.FC3.0000"}},
        {SQL_DATA_SOURCE_NAME, {"", "ifx", "ifx", "ifx", "ifx"}},
        {SQL_SERVER_NAME, {"", "ol_test", "ol_test", "ol_test", "ol_test"}},
        {SQL_DATABASE_NAME, {"", "stores", "stores", "stores", "stores"}},
        {SQL_USER_NAME, {"", "informix", "informix", "informix", "informix"}},
        // The cursor capabilities the connect's finishing step keeps, and what the framework adds
        // to them: bookmarks, bulk add and the positioned operations.
        {SQL_FETCH_DIRECTION, {"63", "191", "191", "191", "191"}},
        {SQL_BOOKMARK_PERSISTENCE, {"0", "80", "80", "80", "80"}},
        {SQL_POS_OPERATIONS, {"0", "31", "31", "31", "31"}},
        {SQL_LOCK_TYPES, {"0", "1", "1", "1", "1"}},
        {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, {"1", "65537", "65537", "65537", "65537"}},
        {SQL_KEYSET_CURSOR_ATTRIBUTES1, {"57351", "130639", "130639", "130639", "130639"}},
        {SQL_STATIC_CURSOR_ATTRIBUTES1, {"57351", "130639", "130639", "130639", "130639"}},
        // A keyset row is named by its ROWID, a static one by its values, which other rows may share.
        {SQL_KEYSET_CURSOR_ATTRIBUTES2, {"69865", "69865", "69865", "69865", "69865"}},
        {SQL_STATIC_CURSOR_ATTRIBUTES2, {"20617", "20617", "20617", "20617", "20617"}},
    };
    for (std::size_t s = 0; s < std::size(kStates); ++s) {
        SCOPED_TRACE(kStates[s].name);
        auto connected = connectionIn(kStates[s]);
        for (const Row& row : rows)
            EXPECT_EQ(answerOf(*connected, row.type), row.answers[s]) << row.type;
    }
    // The names are read when asked, not kept from the connect.
    auto connected = connectionIn(kStates[2]);
    connected->setDatabaseName("other");
    EXPECT_EQ(answerOf(*connected, SQL_DATABASE_NAME), "other");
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

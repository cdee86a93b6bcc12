// framework/baseinfotable.cpp
//
// The framework's SQLGetInfo table, the search of a chain of tables, and the list of the
// information types whose answers are text. Every table is binary-searched, so each must stay
// sorted by its key; the static_asserts below refuse a build in which one is not.
#include "framework/baseinfo.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "framework/base.h"
#include "resources/tzmessageids.h"

namespace {
// What a driver answers unless its own tables say otherwise.
constexpr InfoEntry kBaseEntries[] = {
    infoU16(SQL_MAX_DRIVER_CONNECTIONS, 0),
    infoU16(SQL_MAX_CONCURRENT_ACTIVITIES, 0),
    infoText(SQL_DRIVER_VER, "06.00.0000"),
    infoU32(SQL_FETCH_DIRECTION, SQL_FD_FETCH_NEXT),
    infoU16(SQL_ODBC_API_CONFORMANCE, SQL_OAC_LEVEL1),
    infoText(SQL_ROW_UPDATES, "N"),
    infoU16(SQL_ODBC_SAG_CLI_CONFORMANCE, SQL_OSCC_COMPLIANT),
    infoText(SQL_SERVER_NAME, ""),
    infoText(SQL_SEARCH_PATTERN_ESCAPE, "\\"),
    infoU16(SQL_ODBC_SQL_CONFORMANCE, SQL_OSC_MINIMUM),
    infoResource(SQL_DBMS_NAME, kMsgDbmsName),
    infoText(SQL_ACCESSIBLE_TABLES, "N"),
    infoText(SQL_ACCESSIBLE_PROCEDURES, "N"),
    infoText(SQL_PROCEDURES, "Y"),
    infoU16(SQL_CONCAT_NULL_BEHAVIOR, SQL_CB_NON_NULL),
    infoU16(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_PRESERVE),
    infoU16(SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_CB_PRESERVE),
    infoText(SQL_DATA_SOURCE_READ_ONLY, "N"),
    infoText(SQL_EXPRESSIONS_IN_ORDERBY, "N"),
    infoU16(SQL_IDENTIFIER_CASE, SQL_IC_UPPER),
    infoText(SQL_IDENTIFIER_QUOTE_CHAR, " "),
    infoU16(SQL_MAX_CURSOR_NAME_LEN, 18),
    infoU16(SQL_MAX_SCHEMA_NAME_LEN, 0),
    infoU16(SQL_MAX_PROCEDURE_NAME_LEN, 0),
    infoU16(SQL_MAX_CATALOG_NAME_LEN, 0),
    infoText(SQL_MULT_RESULT_SETS, "N"),
    infoText(SQL_MULTIPLE_ACTIVE_TXN, "Y"),
    infoText(SQL_OUTER_JOINS, "Y"),
    infoResource(SQL_SCHEMA_TERM, kMsgSchemaTerm),
    infoResource(SQL_PROCEDURE_TERM, kMsgProcedureTerm),
    infoText(SQL_CATALOG_NAME_SEPARATOR, "."),
    infoResource(SQL_CATALOG_TERM, kMsgCatalogTerm),
    infoU32(SQL_SCROLL_CONCURRENCY, SQL_SCCO_READ_ONLY | SQL_SCCO_OPT_VALUES),
    infoU32(SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY),
    infoResource(SQL_TABLE_TERM, kMsgTableTerm),
    infoU16(SQL_TXN_CAPABLE, SQL_TC_DML),
    infoU32(SQL_CONVERT_FUNCTIONS, 0),
    infoU32(SQL_CONVERT_BIGINT, 0),
    infoU32(SQL_CONVERT_BINARY, 0),
    infoU32(SQL_CONVERT_BIT, 0),
    infoU32(SQL_CONVERT_CHAR, 0),
    infoU32(SQL_CONVERT_DATE, 0),
    infoU32(SQL_CONVERT_DECIMAL, 0),
    infoU32(SQL_CONVERT_DOUBLE, 0),
    infoU32(SQL_CONVERT_FLOAT, 0),
    infoU32(SQL_CONVERT_INTEGER, 0),
    infoU32(SQL_CONVERT_LONGVARCHAR, 0),
    infoU32(SQL_CONVERT_NUMERIC, 0),
    infoU32(SQL_CONVERT_REAL, 0),
    infoU32(SQL_CONVERT_SMALLINT, 0),
    infoU32(SQL_CONVERT_TIME, 0),
    infoU32(SQL_CONVERT_TIMESTAMP, 0),
    infoU32(SQL_CONVERT_TINYINT, 0),
    infoU32(SQL_CONVERT_VARBINARY, 0),
    infoU32(SQL_CONVERT_VARCHAR, 0),
    infoU32(SQL_CONVERT_LONGVARBINARY, 0),
    infoText(SQL_INTEGRITY, "N"),
    infoU16(SQL_CORRELATION_NAME, SQL_CN_ANY),
    infoU16(SQL_NON_NULLABLE_COLUMNS, SQL_NNC_NON_NULL),
    infoText(SQL_DRIVER_ODBC_VER, "03.52"),
    infoU32(SQL_LOCK_TYPES, 0),
    infoU32(SQL_POSITIONED_STATEMENTS, SQL_PS_POSITIONED_DELETE | SQL_PS_POSITIONED_UPDATE | SQL_PS_SELECT_FOR_UPDATE),
    infoU32(SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND),
    infoU32(SQL_BOOKMARK_PERSISTENCE, 0),
    infoU32(SQL_STATIC_SENSITIVITY, 0),
    infoU16(SQL_FILE_USAGE, SQL_FILE_NOT_SUPPORTED),
    infoU16(SQL_NULL_COLLATION, SQL_NC_LOW),
    infoU32(SQL_ALTER_TABLE, SQL_AT_ADD_COLUMN),
    infoText(SQL_COLUMN_ALIAS, "N"),
    infoU16(SQL_GROUP_BY, SQL_GB_GROUP_BY_CONTAINS_SELECT),
    infoText(SQL_KEYWORDS, ""),
    infoText(SQL_ORDER_BY_COLUMNS_IN_SELECT, "Y"),
    infoU32(SQL_SCHEMA_USAGE, 0x1f),
    infoU32(SQL_CATALOG_USAGE, SQL_CU_DML_STATEMENTS),
    infoU16(SQL_QUOTED_IDENTIFIER_CASE, SQL_IC_SENSITIVE),
    infoText(SQL_SPECIAL_CHARACTERS, ""),
    infoU32(SQL_SUBQUERIES, 0x1f),
    infoU32(SQL_UNION, SQL_U_UNION | SQL_U_UNION_ALL),
    infoU16(SQL_MAX_COLUMNS_IN_GROUP_BY, 0),
    infoU16(SQL_MAX_COLUMNS_IN_INDEX, 0),
    infoU16(SQL_MAX_COLUMNS_IN_ORDER_BY, 0),
    infoU16(SQL_MAX_COLUMNS_IN_SELECT, 0),
    infoU16(SQL_MAX_COLUMNS_IN_TABLE, 0),
    infoU32Max(SQL_MAX_INDEX_SIZE, 0),
    infoText(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "N"),
    infoU32Max(SQL_MAX_ROW_SIZE, 0),
    infoU32Max(SQL_MAX_STATEMENT_LEN, 0),
    infoU16(SQL_MAX_TABLES_IN_SELECT, 0),
    infoU32Max(SQL_MAX_CHAR_LITERAL_LEN, 0),
    infoU32(SQL_TIMEDATE_ADD_INTERVALS, 0),
    infoU32(SQL_TIMEDATE_DIFF_INTERVALS, 0),
    infoText(SQL_NEED_LONG_DATA_LEN, "Y"),
    infoU32Max(SQL_MAX_BINARY_LITERAL_LEN, 0),
    infoText(SQL_LIKE_ESCAPE_CLAUSE, "N"),
    infoU16(SQL_CATALOG_LOCATION, SQL_CL_START),
    infoU32(SQL_OJ_CAPABILITIES, SQL_OJ_LEFT | SQL_OJ_NESTED | SQL_OJ_INNER),
    infoU16(SQL_ACTIVE_ENVIRONMENTS, 0),
    infoU32(SQL_ALTER_DOMAIN, 0),
    infoU32(SQL_SQL_CONFORMANCE, SQL_SC_SQL92_ENTRY),
    infoU32(SQL_DATETIME_LITERALS, 0),
    infoU32(SQL_BATCH_ROW_COUNT, 0),
    infoU32(SQL_BATCH_SUPPORT, 0),
    infoU32(SQL_CONVERT_WCHAR, 0),
    infoU32(SQL_CONVERT_INTERVAL_DAY_TIME, 0),
    infoU32(SQL_CONVERT_INTERVAL_YEAR_MONTH, 0),
    infoU32(SQL_CONVERT_WLONGVARCHAR, 0),
    infoU32(SQL_CONVERT_WVARCHAR, 0),
    infoU32(SQL_CREATE_ASSERTION, 0),
    infoU32(SQL_CREATE_CHARACTER_SET, 0),
    infoU32(SQL_CREATE_COLLATION, 0),
    infoU32(SQL_CREATE_DOMAIN, 0),
    infoU32(SQL_CREATE_SCHEMA, 0),
    infoU32(SQL_CREATE_TABLE, 0),
    infoU32(SQL_CREATE_TRANSLATION, 0),
    infoU32(SQL_CREATE_VIEW, SQL_CV_CREATE_VIEW),
    infoU32(SQL_DROP_ASSERTION, 0),
    infoU32(SQL_DROP_CHARACTER_SET, 0),
    infoU32(SQL_DROP_COLLATION, 0),
    infoU32(SQL_DROP_DOMAIN, 0),
    infoU32(SQL_DROP_SCHEMA, 0),
    infoU32(SQL_DROP_TABLE, SQL_DT_DROP_TABLE),
    infoU32(SQL_DROP_TRANSLATION, 0),
    infoU32(SQL_DROP_VIEW, SQL_DV_DROP_VIEW),
    infoU32(SQL_DYNAMIC_CURSOR_ATTRIBUTES1, 0),
    infoU32(SQL_DYNAMIC_CURSOR_ATTRIBUTES2, 0),
    infoU32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, SQL_CA1_NEXT),
    infoU32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, SQL_CA2_MAX_ROWS_SELECT | SQL_CA2_MAX_ROWS_CATALOG),
    infoU32(SQL_INDEX_KEYWORDS, SQL_IK_ASC | SQL_IK_DESC),
    infoU32(SQL_INFO_SCHEMA_VIEWS, 0),
    infoU32(SQL_KEYSET_CURSOR_ATTRIBUTES1, 0),
    infoU32(SQL_KEYSET_CURSOR_ATTRIBUTES2, 0),
    infoU32(SQL_ODBC_INTERFACE_CONFORMANCE, SQL_OIC_CORE),
    infoU32(SQL_PARAM_ARRAY_ROW_COUNTS, SQL_PARC_NO_BATCH),
    infoU32(SQL_PARAM_ARRAY_SELECTS, SQL_PAS_NO_SELECT),
    infoU32(SQL_SQL92_DATETIME_FUNCTIONS, 0),
    infoU32(SQL_SQL92_FOREIGN_KEY_DELETE_RULE, 0),
    infoU32(SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, 0),
    infoU32(SQL_SQL92_GRANT, 0),
    infoU32(SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, 0),
    infoU32(SQL_SQL92_PREDICATES, 0),
    // The joins SQL_OJ_CAPABILITIES offers, in their SQL-92 names.
    infoU32(SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SRJO_INNER_JOIN | SQL_SRJO_LEFT_OUTER_JOIN),
    infoU32(SQL_SQL92_REVOKE, 0),
    infoU32(SQL_SQL92_ROW_VALUE_CONSTRUCTOR, 0),
    infoU32(SQL_SQL92_STRING_FUNCTIONS, 0),
    infoU32(SQL_SQL92_VALUE_EXPRESSIONS, 0),
    infoU32(SQL_STANDARD_CLI_CONFORMANCE, SQL_SCC_XOPEN_CLI_VERSION1 | SQL_SCC_ISO92_CLI),
    infoU32(SQL_STATIC_CURSOR_ATTRIBUTES1, 0),
    infoU32(SQL_STATIC_CURSOR_ATTRIBUTES2, 0),
    // SQL_AF_ALL is the ALL keyword alone: each function the entry level of SQL-92 requires has its own bit.
    infoU32(SQL_AGGREGATE_FUNCTIONS,
            SQL_AF_AVG | SQL_AF_COUNT | SQL_AF_MAX | SQL_AF_MIN | SQL_AF_SUM | SQL_AF_DISTINCT | SQL_AF_ALL),
    infoU32(SQL_DDL_INDEX, SQL_DI_CREATE_INDEX | SQL_DI_DROP_INDEX),
    infoU32(SQL_INSERT_STATEMENT, SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED | SQL_IS_SELECT_INTO),
    // ODBC 3.5's conversion type: without a row it would read as a type ODBC does not define.
    infoU32(SQL_CONVERT_GUID, 0),
    // The private types: their answers are fixed; drivers give them meaning.
    infoText(kInfoPrivate1012, ""),
    infoText(kInfoPrivate1013, ""),
    infoText(kInfoPrivate1014, ""),
    infoText(kInfoPrivate1015, ""),
    infoText(kInfoPrivate1016, "_0123456789"),
    infoText(kInfoPrivate1018, ""),
    infoText(kInfoPrivate1019, "_0123456789"),
    infoU16(kInfoPrivate1020, 0),
    infoU16(kInfoPrivate1021, 65535),
    infoU16(kInfoPrivate1022, 0),
    infoText(kInfoPrivate1023, "FOR UPDATE OF"),
    infoU16(kInfoPrivate1024, 1),
    infoU32(kInfoPrivate1025, 0),
    infoU16(kInfoPrivate1026, 0),
    infoText(kInfoPrivate1027, ""),
    infoText(SQL_XOPEN_CLI_YEAR, "1995"),
    infoU32(SQL_CURSOR_SENSITIVITY, SQL_INSENSITIVE),
    infoText(SQL_DESCRIBE_PARAMETER, "N"),
    infoText(SQL_COLLATION_SEQ, ""),
    infoU16(SQL_MAX_IDENTIFIER_LEN, 0),
    infoU32(SQL_ASYNC_MODE, SQL_AM_NONE),
    infoU32Max(SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 0),
};
// The count is fixed as well as the order, because a row deleted by mistake leaves the table
// sorted and would pass the next check; its type would then simply be not found. Whoever adds or
// removes a row changes this number in the same edit.
static_assert(std::size(kBaseEntries) == 174);
// Rows follow the numeric value of their type, not its name or subject, so a new row goes where
// its number falls. SQL_CONVERT_GUID (173) therefore stands after SQL_INSERT_STATEMENT (172), far
// from the other conversion types. In an unsorted table, findInfoEntry could miss a row that is
// there.
static_assert(isSortedInfoTable(kBaseEntries), "the base information table must be sorted by type");

// Only the rows are given, not a next table: this one ends every search. lookupInfoEntry hands it
// to findInfoEntry, which looks at a single table and does not follow next.
constexpr InfoTable kBaseTable{.entries = kBaseEntries};

// The answers SQLGetInfoW converts from narrow text into UTF-16.
constexpr std::uint16_t kTextInfoTypes[] = {
    SQL_DATA_SOURCE_NAME,
    SQL_DRIVER_NAME,
    SQL_DRIVER_VER,
    SQL_ODBC_VER,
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
    SQL_XOPEN_CLI_YEAR,
    SQL_DESCRIBE_PARAMETER,
    SQL_CATALOG_NAME,
    SQL_COLLATION_SEQ,
};
// This list is kept by hand and is not derived from the rows above. It also names types the base
// table has no row for, such as SQL_DATA_SOURCE_NAME and SQL_USER_NAME, so a new text type needs
// an entry here whether or not it gets a row there. Out of order, the binary search could miss an
// entry and report a text answer as not being text.
static_assert(std::is_sorted(std::begin(kTextInfoTypes), std::end(kTextInfoTypes)));

// Taking the array by reference lets the compiler deduce N, so the search range follows the list
// when entries are added. The list must be sorted in ascending order; nothing checks that at run
// time, which is why the assertion stands beside the list.
template <std::size_t N>
bool contains(const std::uint16_t (&list)[N], std::uint16_t key)
{
    // With 48 entries this takes about six comparisons. A number that falls between two entries,
    // such as 8 between SQL_DRIVER_VER (7) and SQL_ODBC_VER (10), gives false.
    return std::binary_search(std::begin(list), std::end(list), key);
}
}  // namespace

// The table is a constant with static storage, so the reference stays valid for the whole run. A
// chain given to lookupInfoEntry need not end with this table, since that function searches it
// last by itself.
const InfoTable& baseInfoTable() { return kBaseTable; }

// Searches this one table and ignores its next pointer. The result points into the table's own
// rows, so it is valid as long as they are and the caller must not free it; null means the table
// has no row for the type, which is not an error here.
const InfoEntry* findInfoEntry(const InfoTable& table, std::uint16_t infoType)
{
    // Finds the first row whose type is not below the one asked for, which need not be an exact
    // match. Asked for type 2, the base table has rows 0, 1 and then 7, so the search stops at 7.
    // The comparison takes the row first and the bare number second, as lower_bound calls it, so
    // no dummy row has to be built.
    auto it = std::lower_bound(table.entries.begin(), table.entries.end(), infoType,
                               [](const InfoEntry& entry, std::uint16_t type) { return entry.infoType < type; });
    // The end test must come first: a type above the last row's, or an empty table, gives the end
    // position, which may not be read. The equality test then turns away a near miss such as 7 for
    // 2. The iterator need not be a plain pointer, hence the dereference and address-of.
    return it != table.entries.end() && it->infoType == infoType ? &*it : nullptr;
}

// The first table with a row for the type decides, so a table nearer the head of the chain
// overrides those behind it, and each of them overrides the base table. The override is by whole
// row: the value and its kind come from the same table. Null comes back only when the base table
// has no row either.
const InfoEntry* lookupInfoEntry(const InfoTable* chain, std::uint16_t infoType)
{
    // A null chain is allowed and skips the loop, leaving just the base answers. The chain must
    // end in null, because a loop of tables would never finish for a type that none of them holds.
    for (const InfoTable* table = chain; table; table = table->next)
        if (const InfoEntry* entry = findInfoEntry(*table, infoType))
            return entry;
    // Reached only when the whole chain has no row, so a driver's table lists just the answers
    // that differ from the base ones or are missing there.
    return findInfoEntry(kBaseTable, infoType);
}

// Goes by the type number alone, not by the row's kind or by whether a row exists. SQL_DBMS_NAME
// counts as text although its base row is a message resource, and an unknown number counts as not
// text.
bool isTextInfoType(std::uint16_t infoType) { return contains(kTextInfoTypes, infoType); }

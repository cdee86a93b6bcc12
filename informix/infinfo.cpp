// informix/infinfo.cpp
//
// The Informix answers of SQLGetInfo and SQLGetFunctions. The table holds what every
// connection answers alike; the rows of kind AskDriver depend on the server version, the
// database's mode or the connection's settings, and getDriverInfo computes them. The version
// rules are numeric ("9.2 or later" is atLeast(9, 20)), so later servers keep every answer
// an earlier one got.
#include <algorithm>
#include <iterator>

#include "informix/infconn.h"
#include "resources/tzmessageids.h"

// Answers what an application may ask about the driver and its server, from two sources. Fixed
// answers sit in a constant table handed out by infInfoTable; a row marked as AskDriver has its
// counterpart in the switch of getDriverInfo, which works the answer out from the connection's
// flags, server version, names and isolation level at the time of the call. Several answers
// describe one feature together, such as catalogs, quoting or isolation, and have to change
// together. Function support is decided separately, by a list of exceptions.
const char kInfFileVersion[] = "06.00.0019 (b0019, U0017)";

// Builds the version string from the server's own text: a zero goes in front when it starts with
// fewer than two digits, and a fixed fourth part goes behind. "9.40.UC2" becomes "09.40.UC2.0000",
// while "12.10.FC8" only gains the ending. An unknown version gives an empty string.
std::string infDbmsVersionText(const SQLIServerVersion& version)
{
    constexpr std::size_t kDbmsVersionLimit = 31;
    if (!version.known())
        return {};
    const std::string_view text = version.text();
    // Counts the leading digits. Text made of digits alone makes the search return npos, which min
    // turns into the text's length, so "7" counts 1 and becomes "07.0000".
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    std::string answer = (digits < 2 ? "0" : "") + std::string(text) + ".0000";
    // The test matters because resize on a shorter string would pad it with NUL characters up to
    // the limit. The cut takes the end of the string, so the ".0000" goes first.
    if (answer.size() > kDbmsVersionLimit)
        answer.resize(kDbmsVersionLimit);
    return answer;
}

namespace {
// Rows stand in ascending order of the numeric info type, not of name or subject, so a new row
// goes where its number falls. A new AskDriver row also needs a case in getDriverInfo, or it ends
// in the default there and gets an empty answer.
constexpr InfoEntry kInfEntries[] = {
    infoAskDriver(SQL_DRIVER_VER),
    infoAskDriver(SQL_FETCH_DIRECTION),
    infoAskDriver(SQL_SERVER_NAME),
    infoU16(SQL_ODBC_SQL_CONFORMANCE, SQL_OSC_CORE),
    infoAskDriver(SQL_DBMS_VER),
    infoText(SQL_ACCESSIBLE_TABLES, "Y"),
    infoText(SQL_ACCESSIBLE_PROCEDURES, "Y"),
    infoText(SQL_PROCEDURES, "Y"),
    infoU16(SQL_CONCAT_NULL_BEHAVIOR, SQL_CB_NULL),
    infoAskDriver(SQL_CURSOR_COMMIT_BEHAVIOR),
    infoAskDriver(SQL_CURSOR_ROLLBACK_BEHAVIOR),
    infoAskDriver(SQL_DEFAULT_TXN_ISOLATION),
    infoAskDriver(SQL_IDENTIFIER_CASE),
    infoAskDriver(SQL_IDENTIFIER_QUOTE_CHAR),
    infoAskDriver(SQL_MAX_COLUMN_NAME_LEN),
    infoAskDriver(SQL_MAX_SCHEMA_NAME_LEN),
    infoU16(SQL_MAX_PROCEDURE_NAME_LEN, 128),
    infoAskDriver(SQL_MAX_CATALOG_NAME_LEN),
    infoAskDriver(SQL_MAX_TABLE_NAME_LEN),
    infoText(SQL_MULTIPLE_ACTIVE_TXN, "N"),
    infoAskDriver(SQL_CATALOG_NAME_SEPARATOR),
    infoAskDriver(SQL_CATALOG_TERM),
    infoAskDriver(SQL_SCROLL_OPTIONS),
    infoAskDriver(SQL_TXN_CAPABLE),
    infoAskDriver(SQL_USER_NAME),
    infoAskDriver(SQL_NUMERIC_FUNCTIONS),
    infoAskDriver(SQL_STRING_FUNCTIONS),
    infoU32(SQL_SYSTEM_FUNCTIONS, SQL_FN_SYS_USERNAME | SQL_FN_SYS_DBNAME),
    infoAskDriver(SQL_TIMEDATE_FUNCTIONS),
    infoAskDriver(SQL_TXN_ISOLATION_OPTION),
    infoAskDriver(SQL_LOCK_TYPES),
    infoU32(SQL_ALTER_TABLE, SQL_AT_ADD_COLUMN | SQL_AT_DROP_COLUMN | SQL_AT_ADD_CONSTRAINT),
    infoText(SQL_COLUMN_ALIAS, "Y"),
    infoText(SQL_KEYWORDS, "COBOL,OUT,PLI"),
    infoAskDriver(SQL_QUOTED_IDENTIFIER_CASE),
    infoAskDriver(SQL_MAX_COLUMNS_IN_INDEX),
    infoAskDriver(SQL_MAX_INDEX_SIZE),
    infoU32(SQL_TIMEDATE_ADD_INTERVALS, SQL_FN_TSI_DAY | SQL_FN_TSI_MONTH | SQL_FN_TSI_YEAR),
    infoU32(SQL_TIMEDATE_DIFF_INTERVALS, SQL_FN_TSI_DAY | SQL_FN_TSI_MONTH | SQL_FN_TSI_YEAR),
    infoText(SQL_LIKE_ESCAPE_CLAUSE, "Y"),
    infoU32(SQL_OJ_CAPABILITIES, SQL_OJ_LEFT | SQL_OJ_RIGHT | SQL_OJ_NESTED | SQL_OJ_INNER | SQL_OJ_ALL_COMPARISON_OPS),
    infoU32(SQL_CREATE_TABLE, SQL_CT_CREATE_TABLE),
    infoU32(SQL_CREATE_VIEW, SQL_CV_CREATE_VIEW | SQL_CV_CHECK_OPTION),
    infoU32(SQL_DROP_TABLE, SQL_DT_DROP_TABLE | SQL_DT_RESTRICT | SQL_DT_CASCADE),
    infoU32(SQL_DROP_VIEW, SQL_DV_DROP_VIEW | SQL_DV_RESTRICT | SQL_DV_CASCADE),
    infoAskDriver(SQL_KEYSET_CURSOR_ATTRIBUTES1),
    infoAskDriver(SQL_KEYSET_CURSOR_ATTRIBUTES2),
    // The joins of SQL_OJ_CAPABILITIES.
    infoU32(SQL_SQL92_RELATIONAL_JOIN_OPERATORS,
            SQL_SRJO_INNER_JOIN | SQL_SRJO_LEFT_OUTER_JOIN | SQL_SRJO_RIGHT_OUTER_JOIN),
    infoAskDriver(SQL_SQL92_REVOKE),
    infoAskDriver(SQL_STATIC_CURSOR_ATTRIBUTES1),
    infoAskDriver(SQL_STATIC_CURSOR_ATTRIBUTES2),
    infoText(kInfoPrivate1012, "ROWID"),
    infoU16(kInfoPrivate1021, 2),
    infoAskDriver(kInfoPrivate1024),
    // The longest name of any kind: procedure names, and from 9.2 table and column names, take 128.
    infoU16(SQL_MAX_IDENTIFIER_LEN, 128),
};
// Adding or removing a row means changing this count too, so a row lost by accident stops the
// build.
static_assert(std::size(kInfEntries) == 55);
static_assert(isSortedInfoTable(kInfEntries), "the Informix information table must be sorted by type");

constexpr InfoTable kInfTable{.entries = kInfEntries};

// The ODBC 2 allocation, free, transaction and option functions (the driver manager maps them
// onto their ODBC 3 forms), SQLDescribeParam and SQLParamOptions.
constexpr std::uint16_t kUnsupportedFunctions[] = {
    SQL_API_SQLALLOCCONNECT,     SQL_API_SQLALLOCENV,      SQL_API_SQLALLOCSTMT,        SQL_API_SQLFREECONNECT,
    SQL_API_SQLFREEENV,          SQL_API_SQLTRANSACT,      SQL_API_SQLGETCONNECTOPTION, SQL_API_SQLGETSTMTOPTION,
    SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLSETSTMTOPTION, SQL_API_SQLDESCRIBEPARAM,    SQL_API_SQLPARAMOPTIONS,
};

// The keyset and static cursors the driver runs on the server.
constexpr std::uint32_t kScrollCursorAttributes1 = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE |
    SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE | SQL_CA1_SELECT_FOR_UPDATE;
}  // namespace

// The table has static storage, so the reference stays valid for as long as the program runs.
const InfoTable& infInfoTable() { return kInfTable; }

// Replaces the whole answer in every case and returns 0 even for a type it does not know, so the
// return code does not tell an unknown type from an answered one.
int InfConnection::getDriverInfo(SQLUSMALLINT infoType, InfoAnswer& answer)
{
    // Two separate gates: the flag decides catalogs, isolation levels, REVOKE and index limits,
    // the version number only the lengths of names. A 9.14 server with the flag set would report
    // catalogs but 18-character table names.
    const bool server9 = driverFlags_ & kInfServer9;
    const bool from92 = serverVersion_.atLeast(9, 20);
    switch (infoType) {
    case SQL_DRIVER_VER: answer = InfoAnswer::string(kInfFileVersion); break;
    case SQL_FETCH_DIRECTION:
        answer = InfoAnswer::u32(SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR |
                                 SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE);
        break;
    case SQL_SERVER_NAME: answer = InfoAnswer::string(serverName_); break;
    case SQL_DBMS_VER: answer = InfoAnswer::string(infDbmsVersionText(serverVersion_)); break;
    // Cursors are declared WITH HOLD, so they outlive commits and rollbacks.
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR: answer = InfoAnswer::u16(SQL_CB_PRESERVE); break;
    // The database's own default: repeatable read where the database starts its transactions
    // itself, committed read elsewhere.
    case SQL_DEFAULT_TXN_ISOLATION:
        // The missing server flag is tested first and outweighs implicit transactions.
        // SQL_TXN_SERIALIZABLE is the ODBC name for what Informix calls repeatable read. Each
        // value chosen here must also be in the SQL_TXN_ISOLATION_OPTION mask for the same server.
        answer = InfoAnswer::u32(!server9                                        ? SQL_TXN_READ_UNCOMMITTED
                                     : (driverFlags_ & kInfImplicitTransactions) ? SQL_TXN_SERIALIZABLE
                                                                                 : SQL_TXN_READ_COMMITTED);
        break;
    case SQL_IDENTIFIER_CASE: answer = InfoAnswer::u16(SQL_IC_LOWER); break;
    case SQL_IDENTIFIER_QUOTE_CHAR:
        // Delimited identifiers win over the implicit transaction mode. The last choice is one
        // blank, not an empty string, because ODBC uses a blank to say that quoted identifiers are
        // not supported.
        answer = InfoAnswer::string(delimitedIdentifiers_                           ? "\""
                                        : (driverFlags_ & kInfImplicitTransactions) ? "`"
                                                                                    : " ");
        break;
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN: answer = InfoAnswer::u16(from92 ? 128 : 18); break;
    case SQL_MAX_SCHEMA_NAME_LEN: answer = InfoAnswer::u16(from92 ? 32 : 8); break;
    // Without the server flag the length is 0 and the separator and term are empty, so the three
    // agree that there are no catalogs.
    case SQL_MAX_CATALOG_NAME_LEN: answer = InfoAnswer::u16(server9 ? 80 : 0); break;
    case SQL_CATALOG_NAME_SEPARATOR: answer = InfoAnswer::string(server9 ? ":" : ""); break;
    case SQL_CATALOG_TERM:
        if (server9)
            answer = {InfoValueKind::ResourceString, kMsgCatalogTerm, {}};
        else
            answer = InfoAnswer::string("");
        break;
    case SQL_SCROLL_OPTIONS:
        answer = InfoAnswer::u32(SQL_SO_FORWARD_ONLY | SQL_SO_KEYSET_DRIVEN | SQL_SO_STATIC);
        break;
    case SQL_TXN_CAPABLE: answer = InfoAnswer::u16(SQL_TC_ALL); break;
    case SQL_USER_NAME: answer = InfoAnswer::string(userName_); break;
    case SQL_NUMERIC_FUNCTIONS: answer = InfoAnswer::u32(kNumericFunctions); break;
    case SQL_STRING_FUNCTIONS: answer = InfoAnswer::u32(kStringFunctions); break;
    case SQL_TIMEDATE_FUNCTIONS: answer = InfoAnswer::u32(kTimeDateFunctions); break;
    case SQL_TXN_ISOLATION_OPTION:
        answer = InfoAnswer::u32(server9 ? SQL_TXN_READ_UNCOMMITTED | SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE
                                         : SQL_TXN_READ_UNCOMMITTED);
        break;
    case SQL_LOCK_TYPES: answer = InfoAnswer::u32(SQL_LCK_NO_CHANGE); break;
    case SQL_QUOTED_IDENTIFIER_CASE:
        // Goes with the quote character: names keep their case only when double quotes delimit
        // them.
        answer = InfoAnswer::u16(delimitedIdentifiers_ ? SQL_IC_SENSITIVE : SQL_IC_LOWER);
        break;
    case SQL_MAX_COLUMNS_IN_INDEX: answer = InfoAnswer::u16(server9 ? 16 : 8); break;
    case SQL_MAX_INDEX_SIZE: answer = InfoAnswer::u32(server9 ? 255 : 120); break;
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES1: answer = InfoAnswer::u32(kScrollCursorAttributes1); break;
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
        // Updates and deletions are visible because fetchAt reads each keyset row again by its
        // ROWID and reports a vanished one as deleted. Insertions are not claimed, since
        // loadKeyset collects the ROWIDs once.
        answer = InfoAnswer::u32(SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_OPT_VALUES_CONCURRENCY |
                                 SQL_CA2_SENSITIVITY_DELETIONS | SQL_CA2_SENSITIVITY_UPDATES | SQL_CA2_MAX_ROWS_SELECT |
                                 SQL_CA2_CRC_EXACT | SQL_CA2_SIMULATE_UNIQUE);
        break;
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
        // No sensitivity bits here, unlike the keyset answer. Non-unique simulation means that a
        // simulated positioned update or delete may touch more than one row.
        answer = InfoAnswer::u32(SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_OPT_VALUES_CONCURRENCY |
                                 SQL_CA2_MAX_ROWS_SELECT | SQL_CA2_CRC_EXACT | SQL_CA2_SIMULATE_NON_UNIQUE);
        break;
    case SQL_SQL92_REVOKE: answer = InfoAnswer::u32(server9 ? SQL_SR_CASCADE | SQL_SR_RESTRICT : 0); break;
    case kInfoPrivate1024: answer = InfoAnswer::u16(isolationLevel_ != InfIsolation::DirtyRead ? 2 : 0); break;
    default: answer = {}; break;
    }
    return 0;
}

int InfConnection::isFunctionSupported(SQLUSMALLINT functionId, bool& supported)
{
    // An id counts as supported unless it is listed, so SQL_API_SQLDESCRIBEPARAM gives false and
    // SQL_API_SQLFETCH true. A function the driver lacks must be added to the list.
    supported = std::find(std::begin(kUnsupportedFunctions), std::end(kUnsupportedFunctions), functionId) ==
        std::end(kUnsupportedFunctions);
    return 0;
}

// BIGINT, NUMERIC, DECIMAL, FLOAT, REAL, DOUBLE and the interval types.
bool InfConnection::isRawBinaryType(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return true;
    // Works as a range test because the ODBC 3 interval codes are contiguous, 101 to 113.
    // SQL_INTEGER and SQL_SMALLINT also arrive here and give false.
    default: return sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND;
    }
}

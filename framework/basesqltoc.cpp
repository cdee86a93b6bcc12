// framework/basesqltoc.cpp
//
// Which C types a result column converts to, checked before any value moves: the SQL-to-C table
// of ODBC as one predicate, the C type SQL_C_DEFAULT stands for, and the statement's check that
// posts 07006 naming the column. The ODBC 2 date and time numbers (9, 10, 11) of either side
// are read as the ODBC 3 types they stand for.
#include "framework/basesqltoc.h"

#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "framework/baseerr.h"
#include "framework/basestmt.h"
#include "resources/tzmessageids.h"

namespace {
// SQL_DATE, SQL_TIME and SQL_TIMESTAMP are 9 to 11 and their ODBC 3 forms 91 to 93, so adding 82
// maps each one, as 11 to 93. Other types pass unchanged.
SQLSMALLINT currentType(SQLSMALLINT t) { return t >= SQL_DATE && t <= SQL_TIMESTAMP ? t + 82 : t; }

bool isCharacterType(SQLSMALLINT t)
{
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR ||
        t == SQL_WLONGVARCHAR;
}
bool isYearMonth(SQLSMALLINT t)
{
    // Interval types have the same numbers as SQL and as C types, so this test and isDayTime serve
    // both sides.
    return t == SQL_INTERVAL_YEAR || t == SQL_INTERVAL_MONTH || t == SQL_INTERVAL_YEAR_TO_MONTH;
}
bool isDayTime(SQLSMALLINT t)
{
    // Two ranges are needed because SQL_INTERVAL_YEAR_TO_MONTH is numbered between them.
    return (t >= SQL_INTERVAL_DAY && t <= SQL_INTERVAL_SECOND) ||
        (t >= SQL_INTERVAL_DAY_TO_HOUR && t <= SQL_INTERVAL_MINUTE_TO_SECOND);
}
bool isExactNumeric(SQLSMALLINT t)
{
    return (t >= SQL_NUMERIC && t <= SQL_SMALLINT) || t == SQL_TINYINT || t == SQL_BIGINT;
}
bool isApproximateOrBit(SQLSMALLINT t) { return (t >= SQL_FLOAT && t <= SQL_DOUBLE) || t == SQL_BIT; }

// The integer C types, signed and unsigned, and SQL_C_NUMERIC: what an exact number or a
// single-field interval gives.
bool isIntegerCType(SQLSMALLINT c)
{
    // SQL_C_BIT is left out on purpose of the callers: numbers accept it through a separate test,
    // intervals do not.
    switch (c) {
    case SQL_C_NUMERIC:
    case SQL_C_LONG:
    case SQL_C_SHORT:
    case SQL_C_TINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_UBIGINT:
    case SQL_C_STINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_ULONG:
    case SQL_C_USHORT:
    case SQL_C_SLONG:
    case SQL_C_SSHORT: return true;
    default: return false;
    }
}
}  // namespace

SQLSMALLINT defaultCType(SQLSMALLINT sqlType, bool wideAsNarrow) noexcept
{
    const SQLSMALLINT s = currentType(sqlType);
    // Works on the mapped type, so an ODBC 2 timestamp, 11, gives 93. Intervals stand for
    // themselves; NUMERIC, DECIMAL, narrow character and unknown types fall to SQL_C_CHAR.
    switch (s) {
    case SQL_INTEGER: return SQL_C_LONG;
    case SQL_SMALLINT: return SQL_C_SHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return wideAsNarrow ? SQL_C_CHAR : SQL_C_WCHAR;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_TINYINT;
    case SQL_BIGINT: return SQL_C_SBIGINT;
    case SQL_GUID: return SQL_C_GUID;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SQL_C_BINARY;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: return s;
    default: return isYearMonth(s) || isDayTime(s) ? s : SQL_C_CHAR;
    }
}

bool isSqlToCConvertible(SQLSMALLINT sqlType, SQLSMALLINT cType) noexcept
{
    const SQLSMALLINT s = currentType(sqlType);
    const SQLSMALLINT c = currentType(cType);
    // These targets accept any source, even an unknown type, and a character source accepts any
    // target, since only its value can tell whether it converts. The tests below therefore see
    // neither.
    if (c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY || c == SQL_C_DEFAULT || c == SQL_ARD_TYPE ||
        isCharacterType(s))
        return true;
    const bool number = isIntegerCType(c) || c == SQL_C_FLOAT || c == SQL_C_DOUBLE || c == SQL_C_BIT;
    // The range ends before the multi-field intervals, so an INTEGER converts to
    // SQL_C_INTERVAL_DAY but not to SQL_C_INTERVAL_DAY_TO_HOUR.
    const bool singleField = c >= SQL_C_INTERVAL_YEAR && c <= SQL_C_INTERVAL_SECOND;
    if (isExactNumeric(s))
        return number || singleField;
    if (isApproximateOrBit(s))
        return number;
    switch (s) {
    // A date or a time can be widened to a timestamp, but neither converts to the other; a
    // timestamp gives all three.
    case SQL_TYPE_DATE: return c == SQL_C_TYPE_DATE || c == SQL_C_TYPE_TIMESTAMP;
    case SQL_TYPE_TIME: return c == SQL_C_TYPE_TIME || c == SQL_C_TYPE_TIMESTAMP;
    case SQL_TYPE_TIMESTAMP: return c >= SQL_C_TYPE_DATE && c <= SQL_C_TYPE_TIMESTAMP;
    case SQL_GUID: return c == SQL_C_GUID;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH: return isIntegerCType(c) || isYearMonth(c);
    case SQL_INTERVAL_YEAR_TO_MONTH: return isYearMonth(c);
    default:
        // An interval of one field is a single count and can become an integer. Those with several
        // fields fail this test and reach the next, which allows day-time intervals only.
        if (s >= SQL_INTERVAL_DAY && s <= SQL_INTERVAL_SECOND)
            return isIntegerCType(c) || isDayTime(c);
        if (isDayTime(s))
            return isDayTime(c);
        // Binary columns end here: they have no targets beyond those accepted at the top.
        return false;
    }
}

int BaseStatement::checkSqlToCConversion(SQLUSMALLINT column, SQLSMALLINT sqlType, SQLSMALLINT cType)
{
    if (isSqlToCConvertible(sqlType, cType))
        return 0;
    // The parameters are added in the order column, SQL type, C type. Both types are reported as
    // the caller passed them, so an ODBC 2 date shows as 9, not 91.
    postErrorMessage(kKindConversionUnsupported, kMsgColumnConversion)
        ->addIntParam(column)
        ->addIntParam(sqlType)
        ->addIntParam(cType);
    return 1;
}

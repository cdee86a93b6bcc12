// framework/basedescribe.cpp
//
// SQLNumResultCols, SQLDescribeCol and SQLColAttribute over the statement's IRD, which the
// driver fills when it describes a result set and the catalog results fill from their column
// tables; a statement not described yet is described on demand. Numeric answers are written as
// the SQLLEN and SQLULEN the functions declare, never as 32 bits, and text answers go out in the
// connection's narrow encoding with the truncation rules of every output string. The Unicode
// twins read the narrow answer whole and give it as UTF-16: SQLDescribeColW counts its name in
// characters, SQLColAttributeW its text fields in bytes. The ORDER BY rewrite's hidden columns
// are never shown to the application.
#include "framework/basedescribe.h"

#include <string>
#include <string_view>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/baseoptions.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "framework/basewide.h"

namespace {
// WorkArounds: a column without any name is described as C and its number.
constexpr std::uint32_t kWorkAroundNumberedNames = 0x40;

// The three binary codes are tested apart from character types because their length is reported in
// bytes, while SQL_DESC_LENGTH answers character types with the display size.
bool isBinaryType(SQLSMALLINT type) { return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY; }

// Works as a range test because ODBC numbers the concise interval types consecutively, from YEAR
// to MINUTE TO SECOND.
bool isIntervalType(SQLSMALLINT type) { return type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND; }

// ODBC 2 applications know the date and time types by their old numbers.
SQLSMALLINT typeForApplication(SQLSMALLINT type, bool odbc2)
{
    // The three date and time codes keep their order in both numberings, so one offset of 82 maps
    // them all: SQL_TYPE_DATE 91 becomes 9 and SQL_TYPE_TIMESTAMP 93 becomes 11.
    if (odbc2 && isDateTimeType(type))
        return static_cast<SQLSMALLINT>(type - (SQL_TYPE_DATE - SQL_DATE));
    return type;
}

// Chooses the unit for the approximate types: with the option set, a DOUBLE has a size of 53 bits,
// otherwise 15 decimal digits.
bool binaryPrecision(const BaseStatement& statement)
{
    return statement.connection().options().columnFlags & kColumnReportBinaryPrecision;
}

// Both names must be empty. A record that has just a base column name counts as named, so
// describeCol gives it no number and SQL_DESC_UNNAMED answers SQL_NAMED.
bool isUnnamed(const BaseIRDRecord& record) { return record.name.empty() && record.baseColumnName.empty(); }

// The name a column without one is given under WorkArounds bit 0x40, else empty.
std::string numberedName(const BaseStatement& statement, SQLUSMALLINT column)
{
    if (!(statement.connection().workArounds() & kWorkAroundNumberedNames))
        return {};
    return "C" + std::to_string(column);
}

SQLSMALLINT scaleForApplication(const BaseIRDRecord& record)
{
    // A negative scale is hidden for timestamps alone; other types, NUMERIC for instance, pass
    // theirs on unchanged.
    return record.conciseType() == SQL_TYPE_TIMESTAMP && record.scale < 0 ? 0 : record.scale;
}
}  // namespace

// ---- Defaults by type

SQLULEN defaultColumnSize(SQLSMALLINT type, SQLULEN size, int unsignedCode, bool binaryPrecision)
{
    // Types with no fixed size, such as NUMERIC, TIME, TIMESTAMP and the intervals, reach the
    // default and give back the caller's size.
    switch (type) {
    case SQL_INTEGER:
    case SQL_TYPE_DATE: return 10;
    case SQL_SMALLINT: return 5;
    case SQL_FLOAT:
    case SQL_DOUBLE: return binaryPrecision ? 53 : 15;
    case SQL_REAL: return binaryPrecision ? 24 : 7;
    case SQL_GUID: return 16;
    case SQL_BIT: return 1;
    case SQL_TINYINT: return 3;
    case SQL_BIGINT: return unsignedCode == 1 ? 20 : unsignedCode == 0 ? 19 : size;
    default: return size;
    }
}

SQLLEN defaultOctetLength(SQLSMALLINT type, SQLLEN precision, SQLSMALLINT scale, SQLLEN octetLength)
{
    // An octet length of 0 means that none was given; the precision then stands in for it.
    if (isCharacterOrBinaryType(type))
        return octetLength != 0 ? octetLength : precision;
    // Intervals answer the same length whatever octet length was passed in.
    if (isIntervalType(type))
        return 28;
    switch (type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        if (octetLength != 0)
            return octetLength;
        // The digits plus room for a sign, and for a point when there is a fraction: precision 10
        // with scale 2 gives 12, with scale 0 gives 11. A negative scale adds its trailing zeros,
        // so scale -3 gives 14.
        return scale > 0 ? precision + 2 : precision - scale + 1;
    case SQL_INTEGER:
    case SQL_REAL: return 4;
    case SQL_SMALLINT: return 2;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_BIGINT: return 8;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: return 6;
    case SQL_TYPE_TIMESTAMP: return 16;
    case SQL_GUID: return 38;
    case SQL_BIT:
    case SQL_TINYINT: return 1;
    default: return octetLength;
    }
}

SQLLEN intervalColumnSize(SQLSMALLINT type, SQLLEN leading, SQLLEN fraction)
{
    // The fraction and its point follow the seconds.
    const SQLLEN seconds = fraction > 0 ? fraction + 1 : 0;
    // Each field after the leading one costs a separator and two digits, hence the steps of 3. DAY
    // TO SECOND with leading 2 and fraction 6 has seconds = 7 and gives 2 + 9 + 7 = 18, the length
    // of "dd hh:mm:ss.ffffff".
    switch (type) {
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE: return leading;
    case SQL_INTERVAL_SECOND: return leading + seconds;
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_HOUR_TO_MINUTE: return leading + 3;
    case SQL_INTERVAL_DAY_TO_MINUTE: return leading + 6;
    case SQL_INTERVAL_DAY_TO_SECOND: return leading + 9 + seconds;
    case SQL_INTERVAL_HOUR_TO_SECOND: return leading + 6 + seconds;
    case SQL_INTERVAL_MINUTE_TO_SECOND: return leading + 3 + seconds;
    // A type that is not an interval gives 0 instead of an error.
    default: return 0;
    }
}

SQLSMALLINT defaultDecimalDigits(SQLSMALLINT type, SQLSMALLINT digits)
{
    if (isCharacterOrBinaryType(type))
        return kNotApplicable;
    // TIME, TIMESTAMP, NUMERIC, DECIMAL and the intervals are not listed, so they keep the digits
    // the caller passed.
    switch (type) {
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_TYPE_DATE: return kNotApplicable;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_GUID:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT: return 0;
    default: return digits;
    }
}

SQLSMALLINT defaultRadix(SQLSMALLINT type, SQLSMALLINT radix, bool binaryPrecision)
{
    // Tested before the switch, so these types never take the caller's radix. Intervals are not
    // among them and fall through to the default, which returns it.
    if (isCharacterOrBinaryType(type) || isDateTimeType(type) || type == SQL_GUID)
        return kNotApplicable;
    switch (type) {
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return binaryPrecision ? 2 : 10;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT: return 10;
    default: return radix;
    }
}

// Overwrites precision and scale in place for the types whose size the type alone decides.
// NUMERIC, TIME, TIMESTAMP and interval records keep what the description gave them, since their
// values cannot be derived from the type.
void setDefaultColumnSizes(BaseStatement& statement)
{
    BaseIRD& ird = statement.ird();
    const bool binary = binaryPrecision(statement);
    // Result columns are numbered from 1, and the count includes the hidden columns, so those get
    // their defaults too.
    for (SQLSMALLINT i = 1; i <= ird.count(); ++i) {
        BaseIRDRecord* record = ird.irdRecord(i);
        if (!record)
            continue;
        const SQLSMALLINT type = record->conciseType();
        if (isCharacterOrBinaryType(type)) {
            record->scale = 0;
            continue;
        }
        // These cases must stay within the types that defaultColumnSize gives a fixed size. It is
        // called with a size of 0, so a type that reached its default branch would have its
        // precision wiped to 0.
        switch (type) {
        case SQL_INTEGER:
        case SQL_TYPE_DATE:
        case SQL_SMALLINT:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_REAL:
        case SQL_GUID:
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_BIGINT: {
            // The code is 0 or 1 here, so a BIGINT gets 19 or 20 digits and never the passed size
            // of 0.
            const int unsignedCode = (record->recFlags & kRecUnsigned) ? 1 : 0;
            record->precision = static_cast<SQLSMALLINT>(defaultColumnSize(type, 0, unsignedCode, binary));
            record->scale = 0;
            break;
        }
        default: break;
        }
    }
}

// ---- The statement's operations

int BaseStatement::describeResultSet()
{
    // For a statement that is not positioned this returns success and leaves resultDescribed as it
    // was. A positioned one is marked as described with no result columns.
    if (!positionedStatement)
        return 0;
    resultDescribed = true;
    return ird().setRecordCount(0);
}

int BaseStatement::countResultColumns(SQLSMALLINT& count)
{
    // Describing and filling in defaults belong together: the defaults overwrite fields of the
    // records just made, and they are skipped once the statement is marked as described.
    if (!resultDescribed) {
        if (describeResultSet() != 0)
            return 1;
        setDefaultColumnSizes(*this);
    }
    const SQLSMALLINT all = ird().count();
    // Hidden columns sit at the end of the IRD, so taking their number off the count is enough to
    // hide them: 5 records with 2 hidden give 3. The comparison keeps the result from going below
    // 0.
    count = all > static_cast<SQLSMALLINT>(hiddenColumnCount) ? static_cast<SQLSMALLINT>(all - hiddenColumnCount) : 0;
    return 0;
}

// The IRD record of a result column the application may see: 0, or 1 after 07005 (no result
// columns) or 07009 (beyond them).
int BaseStatement::resultColumnRecord(SQLUSMALLINT column, BaseIRDRecord*& record)
{
    SQLSMALLINT count = 0;
    if (countResultColumns(count) != 0)
        return 1;
    // Checked before the column number, so that a statement without a result set reports that
    // state rather than a bad number.
    if (count == 0) {
        postError(kKindNoResultSet);
        return 1;
    }
    // The comparison is made unsigned and before the cast. A column number above 32767 would turn
    // negative as SQLSMALLINT, but it already fails here because the count cannot be that large.
    record = column <= static_cast<SQLUSMALLINT>(count) ? ird().irdRecord(static_cast<SQLSMALLINT>(column)) : nullptr;
    if (!record) {
        postError(kKindInvalidNumber);
        return 1;
    }
    return 0;
}

SQLRETURN BaseStatement::numResultCols(SQLSMALLINT* columnCount)
{
    BaseStatementCall call(*this, SQL_API_SQLNUMRESULTCOLS);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    SQLSMALLINT count = 0;
    if (countResultColumns(count) != 0)
        return call.exit(SQL_ERROR);
    // The caller's count is written after success alone, so a failed description leaves it
    // untouched.
    if (columnCount)
        *columnCount = count;
    return call.exit(SQL_SUCCESS);
}

// Each output pointer but the name's is tested before it is written, so an application may ask for
// some of the answers. If the column lookup fails, none of them is written.
SQLRETURN BaseStatement::describeCol(SQLUSMALLINT columnNumber, SQLCHAR* columnName, SQLSMALLINT bufferLength,
                                     SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                     SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable)
{
    BaseStatementCall call(*this, SQL_API_SQLDESCRIBECOL);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    BaseIRDRecord* record = nullptr;
    if (resultColumnRecord(columnNumber, record) != 0)
        return call.exit(SQL_ERROR);
    const std::string name = isUnnamed(*record) ? numberedName(*this, columnNumber) : record->name;
    BaseOutString(columnName, bufferLength, nameLength).setText(name, connection().narrowEncoding());
    // The type is kept in its ODBC 3 number for the tests below; just the value handed out is
    // translated, since the old date and time numbers would not match those tests.
    const SQLSMALLINT type = record->conciseType();
    if (dataType)
        *dataType = typeForApplication(type, connection().environment().isOdbc2());
    // A length of 0 counts as unknown and the precision answers instead. Numeric types use the
    // precision in any case: an INTEGER with default sizes reports 10.
    if (columnSize) {
        // A date, time, timestamp or interval is as long as its text (ODBC's column size); its
        // precision counts only the digits of its fraction.
        const bool sized =
            (isCharacterOrBinaryType(type) || isDateTimeType(type) || isIntervalType(type)) && record->length != 0;
        *columnSize = sized ? record->length : static_cast<SQLULEN>(record->precision);
    }
    if (decimalDigits)
        *decimalDigits = scaleForApplication(*record);
    if (nullable)
        *nullable = record->nullable;
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseStatement::colAttribute(SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier,
                                      SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* stringLength, SQLLEN* numericAttribute)
{
    BaseStatementCall call(*this, SQL_API_SQLCOLATTRIBUTE);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // Numeric fields go out through this helper, which leaves the character buffer and its length
    // alone; the text helper below likewise leaves the numeric pointer alone.
    auto number = [&](SQLLEN value) {
        if (numericAttribute)
            *numericAttribute = value;
        return call.exit(SQL_SUCCESS);
    };
    auto text = [&](std::string_view value) {
        BaseOutString(characterAttribute, bufferLength, stringLength).setText(value, connection().narrowEncoding());
        return call.exit(SQL_SUCCESS);
    };
    // Answered before the column lookup because the count belongs to the whole result: the column
    // number is ignored, and a statement with no columns gets 0 instead of an error.
    if (fieldIdentifier == SQL_DESC_COUNT) {
        SQLSMALLINT count = 0;
        if (countResultColumns(count) != 0)
            return call.exit(SQL_ERROR);
        return number(count);
    }
    const bool odbc2 = connection().environment().isOdbc2();
    // An ODBC 2 application's SQL_DESC_TYPE is turned into the driver's own field, so the
    // SQL_DESC_TYPE case below serves the other applications. ODBC 2 reads the type as
    // SQL_COLUMN_TYPE, which has the same number as SQL_DESC_CONCISE_TYPE.
    if (odbc2 && fieldIdentifier == SQL_DESC_TYPE)
        fieldIdentifier = kDescFieldDriverDescribed;
    BaseIRDRecord* record = nullptr;
    if (resultColumnRecord(columnNumber, record) != 0)
        return call.exit(SQL_ERROR);
    const BaseIRDRecord& r = *record;
    const SQLSMALLINT type = r.conciseType();
    // May be null, so each use below tests the entry and then its string; a string_view must not
    // be built from a null pointer.
    const BaseTypeInfoEntry* info = r.typeInfo;
    switch (fieldIdentifier) {
    case SQL_DESC_CONCISE_TYPE: return number(typeForApplication(type, odbc2));
    case SQL_COLUMN_LENGTH: {
        if (isCharacterOrBinaryType(type))
            return number(static_cast<SQLLEN>(r.length));
        // Passing 0 as the octet length forces the computed length, so the record's own
        // octetLength plays no part in this field.
        SQLLEN length = defaultOctetLength(type, r.precision, r.scale, 0);
        // An unsigned number needs no place for a sign: precision 10 with scale 2 gives 12, then
        // 11.
        if ((type == SQL_NUMERIC || type == SQL_DECIMAL) && (r.recFlags & (kRecUnsigned | kRecBound)))
            --length;
        return number(length);
    }
    case SQL_COLUMN_PRECISION:
        return number(isCharacterOrBinaryType(type) ? static_cast<SQLLEN>(r.length) : r.precision);
    case SQL_COLUMN_SCALE:
    case SQL_DESC_SCALE: return number(scaleForApplication(r));
    case SQL_DESC_DISPLAY_SIZE: return number(r.getDisplaySize());
    case SQL_DESC_UNSIGNED: {
        // The codes from SQL_NUMERIC to SQL_DOUBLE are consecutive; TINYINT and BIGINT have
        // negative codes and need their own tests. Types that are not numeric answer SQL_TRUE.
        const bool numeric = (type >= SQL_NUMERIC && type <= SQL_DOUBLE) || type == SQL_TINYINT || type == SQL_BIGINT;
        return number(!numeric || (r.recFlags & kRecUnsigned) ? SQL_TRUE : SQL_FALSE);
    }
    case SQL_DESC_FIXED_PREC_SCALE: return number((r.recFlags & kRecFixedPrecScale) ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_UPDATABLE:
        // This query changes the record: a column without any name is stored as read-only, and
        // later readers of the record see that value.
        if (isUnnamed(r))
            record->updatable = SQL_ATTR_READONLY;
        return number(record->updatable);
    case SQL_DESC_AUTO_UNIQUE_VALUE: return number((r.recFlags & kRecAutoUnique) ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_CASE_SENSITIVE: return number((r.recFlags & kRecCaseSensitive) ? SQL_TRUE : SQL_FALSE);
    case SQL_DESC_SEARCHABLE: return number(r.searchable);
    case SQL_DESC_TYPE_NAME: return text(info && info->typeName ? info->typeName : "");
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME: return text(r.tableName);
    case SQL_DESC_SCHEMA_NAME: return text(r.schemaName);
    case SQL_DESC_CATALOG_NAME: return text(r.catalogName);
    case SQL_DESC_LABEL: return text(r.label.empty() ? r.name : r.label);
    case SQL_DESC_BASE_COLUMN_NAME: return text(r.baseColumnName);
    case SQL_DESC_LITERAL_PREFIX: return text(info && info->literalPrefix ? info->literalPrefix : "");
    case SQL_DESC_LITERAL_SUFFIX: return text(info && info->literalSuffix ? info->literalSuffix : "");
    case SQL_DESC_LOCAL_TYPE_NAME: return text(r.getLocalTypeName());
    case SQL_DESC_NUM_PREC_RADIX: return number(r.getNumPrecRadix());
    case SQL_DESC_TYPE:
        // The verbose type folds the date and time types into SQL_DATETIME and the intervals into
        // SQL_INTERVAL; for the rest the concise type is the answer.
        if (isDateTimeType(type))
            return number(SQL_DATETIME);
        return number(isIntervalType(type) ? SQL_INTERVAL : type);
    case SQL_DESC_LENGTH:
        // Character types answer with the display size, binary types with their length, and bits,
        // GUIDs, date and time types and intervals with the display size again. What remains, the
        // numbers among them, answers 0.
        if (isCharacterOrBinaryType(type) && !isBinaryType(type))
            return number(r.getDisplaySize());
        if (isBinaryType(type))
            return number(static_cast<SQLLEN>(r.length));
        if (type == SQL_BIT || type == SQL_GUID || isDateTimeType(type) || isIntervalType(type))
            return number(r.getDisplaySize());
        return number(0);
    case SQL_DESC_PRECISION: return number(r.precision);
    case SQL_DESC_NULLABLE: return number(r.nullable);
    case SQL_DESC_NAME:
        if (!r.name.empty())
            return text(r.name);
        // The conditional yields a temporary string that lives until the return expression ends,
        // long enough for the view passed to the helper. Keeping that view any longer would leave
        // it dangling.
        return text(!r.baseColumnName.empty() ? r.baseColumnName : numberedName(*this, columnNumber));
    case SQL_DESC_UNNAMED: return number(isUnnamed(r) ? SQL_UNNAMED : SQL_NAMED);
    case SQL_DESC_OCTET_LENGTH: return number(r.octetLength);
    case kDescFieldDriverDescribed: return number((r.driverFlags & 0x20) ? 1 : 0);
    case kDescFieldCatalogValue: return number(r.catalogValue);
    default: {
        // Starts at 0 so that a driver which sets no length reports 0. The numeric pointer is not
        // passed on, so a driver field's answer travels through the character buffer.
        SQLINTEGER length = 0;
        if (getDriverColumnAttribute(static_cast<SQLSMALLINT>(columnNumber), static_cast<SQLSMALLINT>(fieldIdentifier),
                                     characterAttribute, bufferLength, &length) != 0)
            return call.exit(SQL_ERROR);
        if (stringLength)
            *stringLength = static_cast<SQLSMALLINT>(length);
        return call.exit(SQL_SUCCESS);
    }
    }
}

// ---- The Unicode twins

namespace {
// The fields SQLColAttribute answers with text.
bool isTextAttribute(SQLUSMALLINT field)
{
    // Must list the same fields that colAttribute answers through its text helper. One left out
    // would reach a Unicode application as narrow bytes. Driver fields are not listed and so pass
    // through unconverted.
    switch (field) {
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NAME: return true;
    default: return false;
    }
}
}  // namespace

SQLRETURN BaseStatement::describeColW(SQLUSMALLINT columnNumber, SQLWCHAR* columnName, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                      SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable)
{
    BaseStatementCall call(*this, SQL_API_SQLDESCRIBECOL, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // Checked here because the narrow function is given the size of an internal buffer and never
    // sees the application's length.
    if (bufferLength < 0) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::u16string wide;
    const SQLRETURN rc = fetchWholeTextW<SQLSMALLINT>(
        wide, connection().narrowEncoding(), [&](char* buffer, SQLSMALLINT size, SQLSMALLINT* full) {
            // The other outputs go straight to the application's pointers, so they are already set
            // when the name is converted.
            return describeCol(columnNumber, reinterpret_cast<SQLCHAR*>(buffer), size, full, dataType, columnSize,
                               decimalDigits, nullable);
        });
    if (!succeeded(rc))
        return call.exit(rc);
    BaseOutString(columnName, bufferLength, nameLength).setTextW(wide, true);
    return call.exit(rc);
}

SQLRETURN BaseStatement::colAttributeW(SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier,
                                       SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                       SQLSMALLINT* stringLength, SQLLEN* numericAttribute)
{
    BaseStatementCall call(*this, SQL_API_SQLCOLATTRIBUTE, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // Comes before the length check on purpose: for fields that are not text, a negative length
    // such as SQL_IS_INTEGER is legitimate and has to reach the narrow function as given.
    if (!isTextAttribute(fieldIdentifier))
        return call.exit(colAttribute(columnNumber, fieldIdentifier, characterAttribute, bufferLength, stringLength,
                                      numericAttribute));
    if (bufferLength < 0) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::u16string wide;
    const SQLRETURN rc = fetchWholeTextW<SQLSMALLINT>(
        wide, connection().narrowEncoding(), [&](char* buffer, SQLSMALLINT size, SQLSMALLINT* full) {
            return colAttribute(columnNumber, fieldIdentifier, buffer, size, full, numericAttribute);
        });
    if (!succeeded(rc))
        return call.exit(rc);
    // Without the second argument the length is counted in bytes: a label of 5 UTF-16 units
    // reports 10 here, where describeColW would report 5 for a name of that size.
    BaseOutString(characterAttribute, bufferLength, stringLength).setTextW(wide);
    return call.exit(rc);
}

// framework/basetypeinfo.cpp
//
// SQLGetTypeInfo from the connection's type table: one row per entry of the asked type (every
// entry for SQL_ALL_TYPES), ordered by DATA_TYPE and within one type by the table's order.
// Scales, the unsigned and auto-unique attributes, the datetime codes and the interval
// precision are answered by SQL type, whatever the entry holds.
#include "framework/basecatalog.h"
#include "framework/baseconn.h"
#include "framework/baseconnect.h"
#include "framework/basedescribe.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/basestmt.h"

namespace {
// The sort column, counted from 1: column 2 is DATA_TYPE, which the rows hold in values[1].
constexpr int kTypeOrder[] = {2};

// SQL_GUID (-11) counts: ODBC 3.52 defines it, and asking for it answers an empty result.
bool isOdbcType(SQLSMALLINT type)
{
    // The ranges leave gaps: 0, 11 and everything below -11 are refused. An ODBC 2 application's
    // 11 never arrives here as 11, because getTypeInfo has already made it 93.
    return type == SQL_GUID || (type >= 1 && type <= 10) || type == 12 || (type >= 91 && type <= 93) ||
        (type >= 101 && type <= 113) || (type >= -10 && type <= -1);
}

bool isNumericAttributeType(SQLSMALLINT type)
{
    // 2 to 8 runs from SQL_NUMERIC to SQL_DOUBLE. SQL_BIGINT and SQL_TINYINT have negative codes
    // and must be named, while SQL_BIT is left out.
    return (type >= 2 && type <= 8) || type == SQL_BIGINT || type == SQL_TINYINT;
}

// A null pointer gives the default value, the same one used for columns that stay NULL.
BaseCatalogValue optionalText(const char* text) { return text ? BaseCatalogValue::ofText(text) : BaseCatalogValue{}; }

BaseCatalogValue number(std::int32_t value) { return BaseCatalogValue::ofNumber(value); }

// MINIMUM_SCALE and MAXIMUM_SCALE by SQL type: 0 for the exact whole-number types, the entry's
// for NUMERIC, DECIMAL, TIMESTAMP and the intervals, TIME's unless 0, NULL otherwise.
BaseCatalogValue scaleOf(SQLSMALLINT type, std::int16_t stored)
{
    switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_GUID:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT: return number(0);
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_TYPE_TIMESTAMP: return number(stored);
    case SQL_TYPE_TIME: return stored == 0 ? BaseCatalogValue{} : number(stored);
    default: return type >= 101 && type <= 113 ? number(stored) : BaseCatalogValue{};
    }
}

// "{ts '", "{t '" and "{d '" as "{" and "}" when WorkArounds2 asks for plain braces.
bool isEscapePrefix(const char* prefix)
{
    return prefix &&
        (std::string_view(prefix) == "{ts '" || std::string_view(prefix) == "{t '" ||
         std::string_view(prefix) == "{d '");
}
}  // namespace

// Builds the whole result in memory: the columns are defined, matching table entries become rows,
// the rows are sorted, and only then is the result opened. Once the catalog object is installed,
// every failure goes through the local fail, which resets the statement.
SQLRETURN BaseStatement::getTypeInfo(SQLSMALLINT dataType)
{
    BaseStatementCall call(*this, SQL_API_SQLGETTYPEINFO);
    // Nothing has been set up yet, so this exit does without the reset.
    if (!call.entered() || checkCatalogCallState() != 0)
        return call.exit(SQL_ERROR);
    const bool odbc2 = connection().environment().isOdbc2();
    // The table is matched by ODBC 3 codes, so the ODBC 2 codes 9, 10 and 11 become 91, 92 and 93.
    if (odbc2 && dataType >= SQL_DATE && dataType <= SQL_TIMESTAMP)
        dataType = static_cast<SQLSMALLINT>(dataType + 82);
    auto owned = std::make_unique<BaseGetTypesInfo>(*this);
    // The reference stays valid after the move below, which hands over the pointer and leaves the
    // object where it is.
    BaseGetTypesInfo& info = *owned;
    catalogInfo = std::move(owned);
    info.dataType = dataType;
    auto fail = [&] {
        resetStatement(false, false);
        return call.exit(SQL_ERROR);
    };
    if (defineCatalogColumns(BaseCatalogKind::GetTypeInfo, -1) != 0)
        return fail();

    const std::uint32_t workArounds2 = connection().options().workArounds2;
    const bool binary = connection().options().columnFlags & kColumnReportBinaryPrecision;
    const std::span<const BaseTypeInfoEntry> table = connection().typeInfoTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const BaseTypeInfoEntry& entry = table[i];
        if (dataType != SQL_ALL_TYPES && entry.sqlType != dataType)
            continue;
        const SQLSMALLINT type = entry.sqlType;
        BaseCatalogRow& row = info.appendRow();
        const auto sequence = static_cast<std::int32_t>(i);
        // The complement turns 0, 1, 2 into -1, -2, -3, so later entries of the same type get the
        // smaller numbers.
        row.sequence = (workArounds2 & kWorkAround2ReverseTypeRows) ? ~sequence : sequence;
        auto& v = row.values;
        v[0] = BaseCatalogValue::ofText(entry.typeName);
        // The way back for an ODBC 2 application: 93 is reported as 11. The later columns still
        // test the unconverted type.
        v[1] = number(odbc2 && type >= SQL_TYPE_DATE && type <= SQL_TYPE_TIMESTAMP ? type - 82 : type);
        std::int32_t size = entry.columnSize;
        // Binary precision counts mantissa bits: 53 for a double, 24 for a real. The radix below
        // is asked for with the same flag, so the two columns have to change together.
        if (binary && (type == SQL_FLOAT || type == SQL_DOUBLE))
            size = 53;
        else if (binary && type == SQL_REAL)
            size = 24;
        // A size of 0 in the table means there is none to report, and COLUMN_SIZE stays NULL.
        if (size != 0)
            v[2] = number(size);
        // Prefix and suffix are replaced as a pair; any other prefix keeps the entry's own texts.
        if ((workArounds2 & kWorkAround2PlainLiteralPrefixes) && isEscapePrefix(entry.literalPrefix)) {
            v[3] = BaseCatalogValue::ofText("{");
            v[4] = BaseCatalogValue::ofText("}");
        } else {
            v[3] = optionalText(entry.literalPrefix);
            v[4] = optionalText(entry.literalSuffix);
        }
        if (entry.createParamsId != 0)
            v[5] = BaseCatalogValue::ofText(connection().loadDriverString(entry.createParamsId));
        v[6] = number(entry.nullable);
        v[7] = number((entry.flags & kTypeCaseSensitive) ? SQL_TRUE : SQL_FALSE);
        v[8] = number(entry.searchable);
        // For other types both columns stay NULL, which differs from answering SQL_FALSE.
        if (isNumericAttributeType(type)) {
            v[9] = number((entry.flags & kTypeUnsigned) ? SQL_TRUE : SQL_FALSE);
            v[11] = number((entry.flags & kTypeAutoUnique) ? SQL_TRUE : SQL_FALSE);
        }
        v[10] = number((entry.flags & kTypeFixedPrecisionScale) ? SQL_TRUE : SQL_FALSE);
        if (entry.localTypeNameId != 0)
            v[12] = BaseCatalogValue::ofText(connection().loadDriverString(entry.localTypeNameId));
        v[13] = scaleOf(type, entry.minScale);
        v[14] = scaleOf(type, entry.maxScale);
        // Datetime and interval types are split into a general type and a subcode: 93 gives
        // SQL_DATETIME with 3, and 110 gives SQL_INTERVAL with 10. Other types repeat their own
        // code and leave the subcode NULL.
        v[15] = number(type >= 91 && type <= 93 ? SQL_DATETIME : type >= 101 && type <= 113 ? SQL_INTERVAL : type);
        if (type >= 91 && type <= 93)
            v[16] = number(type - 90);
        else if (type >= 101 && type <= 113)
            v[16] = number(type - 100);
        const SQLSMALLINT radix = defaultRadix(type, kNotApplicable, binary);
        if (radix != kNotApplicable)
            v[17] = number(radix);
        if (type >= 101 && type <= 113)
            v[18] = number(entry.intervalPrecision);
    }
    // An empty result is an error only for a code that is not an ODBC type. The test for codes
    // below -99 must come first, since isOdbcType refuses them too: -150 posts not implemented, 50
    // posts an invalid type, and SQL_GUID without an entry succeeds with no rows.
    if (info.rows().empty()) {
        if (dataType < -99) {
            postError(kKindNotImplemented);
            return fail();
        }
        if (dataType != SQL_ALL_TYPES && !isOdbcType(dataType)) {
            postError(kKindInvalidSqlType);
            return fail();
        }
    }
    info.sortRows(kTypeOrder);
    if (openCatalogResult() != 0)
        return fail();
    return call.exit(SQL_SUCCESS);
}

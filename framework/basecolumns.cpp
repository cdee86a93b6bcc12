// framework/basecolumns.cpp
//
// SQLColumns, SQLPrimaryKeys, SQLForeignKeys, SQLStatistics and SQLSpecialColumns with their
// Unicode twins. SQLColumns completes the driver's answer with the tables its column query does
// not cover (the driver lists them through SQLTables' query and describes each), then filters
// and orders; SQLSpecialColumns derives the best row identifier from the first unique index
// when the driver declines. A nested build runs into a result object of its own and never
// replaces the statement's result, so the outer call only reads the inner rows.
#include "framework/basecolumns.h"

#include <algorithm>

#include "foundation/zoerror.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/basedescribe.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "framework/basewide.h"

namespace {
// Keys are result columns counted from 1, so 17 is ORDINAL_POSITION, the value addColumn puts at
// index 16. The columns of one table therefore come out in table order, whichever of the two
// passes over the driver produced them.
constexpr int kColumnsOrder[] = {1, 2, 3, 17};
// The table keys before KEY_SEQ keep the keys of two owners' tables of one name apart.
constexpr int kPrimaryKeysOrder[] = {1, 2, 3, 5};
// The referenced table comes first, then the referencing table, then KEY_SEQ in column 9. Rows
// that tie on these seven keys keep their sequence, which sortRows uses as the last key.
constexpr int kForeignKeysOrder[] = {1, 2, 3, 5, 6, 7, 9};
// NON_UNIQUE, TYPE, INDEX_QUALIFIER, INDEX_NAME, then ORDINAL_POSITION, so unique indexes (0)
// precede the others (1). The place of the table statistics row is settled after the sort, in
// collectStatistics.
constexpr int kStatisticsOrder[] = {4, 7, 5, 6, 8};
// SCOPE alone: rows of equal scope stay in the order the driver delivered them, through the
// sequence key.
constexpr int kSpecialColumnsOrder[] = {1};

// WorkArounds bit 0x200: SQLSpecialColumns never asks the driver.
constexpr std::uint32_t kWorkAroundDeriveSpecialColumns = 0x200;

// An absent optional becomes NULL, while a present but empty text stays a value of its own. textOf
// keeps the same distinction on the way back.
BaseCatalogValue textValue(const std::optional<std::string>& text)
{
    return text ? BaseCatalogValue::ofText(*text) : BaseCatalogValue{};
}

// Meant for text columns: a number made by ofNumber has an empty text, so it would come back here
// as an empty string and not as absent.
std::optional<std::string> textOf(const BaseCatalogValue& value)
{
    return value.null ? std::nullopt : std::optional<std::string>(value.text);
}

// The range test works because ODBC numbers the interval types without a gap, from 101
// (SQL_INTERVAL_YEAR) to 113 (SQL_INTERVAL_MINUTE_TO_SECOND).
bool isIntervalType(SQLSMALLINT type) { return type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND; }

// ODBC 2 applications know the date and time types by their old numbers.
SQLSMALLINT typeForApplication(SQLSMALLINT type, bool odbc2)
{
    // The three types lie at one distance from their old numbers, 91 - 9 = 82: date 91 becomes 9,
    // time 92 becomes 10, timestamp 93 becomes 11. Other types, and every type under ODBC 3, pass
    // unchanged.
    return odbc2 && isDateTimeType(type) ? static_cast<SQLSMALLINT>(type - (SQL_TYPE_DATE - SQL_DATE)) : type;
}

// An escaped wildcard counts too, since the characters are looked for without regard to an escape
// before them. That errs towards the longer path in collectColumns: the result is completed once
// more than needed, not left short. An absent value has no wildcard.
bool hasWildcard(const std::optional<std::string>& value)
{
    return value && value->find_first_of("%_") != std::string::npos;
}

// Takes back every diagnostic posted since the list held `mark` records: a failed step can post
// several, and withdrawing only the newest would leave the others behind.
void withdrawDiagnostics(std::size_t mark)
{
    // The list is asked for its size again before each removal, so the loop ends exactly at the
    // mark. Records older than the mark, such as warnings the outer call already posted, survive.
    ZoErrorList* list = currentErrorList();
    while (list && list->size() > mark)
        discardLastError();
}

// Take the mark before the step that may fail and hand it to withdrawDiagnostics afterwards.
// Without a current list the mark is 0, and withdrawing then does nothing as long as there is
// still no list.
std::size_t diagnosticsMark()
{
    const ZoErrorList* list = currentErrorList();
    return list ? list->size() : 0;
}
}  // namespace

// ---- SQLColumns' rows

void BaseColumnsInfo::addColumn(const BaseColumnRow& c)
{
    // The comparison must come before appendRow, which would put a new row of NULLs at the back.
    // Only the last row is looked at, so a table's columns have to be added one after another: the
    // order A, B, A counts as three tables.
    const bool sameTable = !rows().empty() && textOf(rows().back().values[0]) == c.catalog &&
        textOf(rows().back().values[1]) == c.schema && textOf(rows().back().values[2]) == c.table;
    if (!sameTable) {
        ++tables_;
        // Positions counted by arrival start again at 1 with each new table.
        arrival_ = 0;
    }
    ++arrival_;
    BaseStatement& s = statement();
    const bool binary = s.connection().options().columnFlags & kColumnReportBinaryPrecision;
    const bool odbc2 = s.connection().environment().isOdbc2();
    // The unmapped ODBC 3 type is kept for the derived values below; only DATA_TYPE itself is
    // translated for an ODBC 2 application. The defaults and the date and time subcode are worked
    // out from the ODBC 3 numbers.
    const SQLSMALLINT type = c.dataType;
    const std::int32_t size = c.columnSize.value_or(0);
    const std::int16_t digits = c.decimalDigits.value_or(0);

    // The new row starts with NULL in every column, so each branch below that assigns nothing
    // leaves its column NULL. The reference points into the row vector and holds only until the
    // next append.
    BaseCatalogRow& row = appendRow();
    std::vector<BaseCatalogValue>& v = row.values;
    v[0] = textValue(c.catalog);
    v[1] = textValue(c.schema);
    v[2] = textValue(c.table);
    v[3] = textValue(c.column);
    v[4] = BaseCatalogValue::ofNumber(typeForApplication(type, odbc2));
    v[5] = textValue(c.typeName);
    // A negative size is raised to 0 before the cast, because -1 turned into an unsigned SQLULEN
    // would become an enormous length.
    v[6] = BaseCatalogValue::ofNumber(
        static_cast<std::int32_t>(defaultColumnSize(type, static_cast<SQLULEN>(std::max(size, 0)), 2, binary)));
    v[7] = BaseCatalogValue::ofNumber(
        static_cast<std::int32_t>(defaultOctetLength(type, size, digits, c.bufferLength.value_or(0))));
    // DECIMAL_DIGITS and NUM_PREC_RADIX stay NULL for types where they mean nothing, which an
    // application can tell apart from a real 0.
    if (const SQLSMALLINT d = defaultDecimalDigits(type, digits); d != kNotApplicable)
        v[8] = BaseCatalogValue::ofNumber(d);
    if (const SQLSMALLINT r = defaultRadix(type, c.radix.value_or(0), binary); r != kNotApplicable)
        v[9] = BaseCatalogValue::ofNumber(r);
    v[10] = BaseCatalogValue::ofNumber(c.nullable);
    v[11] = textValue(c.remarks);
    v[12] = textValue(c.columnDef);
    // SQL_DATA_TYPE and SQL_DATETIME_SUB split a concise type into its family and a subcode. A
    // timestamp, 93, gives SQL_DATETIME and 93 - 91 + 1 = 3, which is SQL_CODE_TIMESTAMP.
    if (isDateTimeType(type)) {
        v[13] = BaseCatalogValue::ofNumber(SQL_DATETIME);
        v[14] = BaseCatalogValue::ofNumber(type - SQL_TYPE_DATE + SQL_CODE_DATE);
    } else if (isIntervalType(type)) {
        v[13] = BaseCatalogValue::ofNumber(SQL_INTERVAL);
        // Interval types are defined as 100 plus their subcode, so SQL_INTERVAL_DAY, 103, gives 3.
        v[14] = BaseCatalogValue::ofNumber(type - 100);
    } else {
        v[13] = BaseCatalogValue::ofNumber(type);
    }
    // The driver's own octet length wins. Without one, character and binary types repeat the
    // column size, or 0 when that is absent as well, and other types keep NULL.
    if (c.charOctetLength)
        v[15] = BaseCatalogValue::ofNumber(*c.charOctetLength);
    else if (isCharacterOrBinaryType(type))
        v[15] = BaseCatalogValue::ofNumber(size);
    // An ordinal of 0 means that the driver gave none. The third column added for a table then
    // gets 3, which is right only if the driver delivers the columns in table order.
    v[16] = BaseCatalogValue::ofNumber(static_cast<std::int32_t>(c.ordinal != 0 ? c.ordinal : arrival_));
    if (c.isNullable)
        v[17] = BaseCatalogValue::ofText(*c.isNullable);
    else
        v[17] = BaseCatalogValue::ofText(c.nullable == SQL_NO_NULLS ? "NO" : c.nullable == SQL_NULLABLE ? "YES" : "");
}

// ---- The driver's defaults: no catalog

int BaseStatement::queryColumns(BaseColumnsInfo&)
{
    // The failure reaches collectColumns, which stops before its completion step, so SQLColumns
    // fails as a whole unless a driver overrides this.
    postError(kKindNotImplemented);
    return 1;
}

int BaseStatement::queryPrimaryKeys(BasePrimaryKeysInfo&)
{
    postError(kKindNotImplemented);
    return 1;
}

int BaseStatement::queryForeignKeys(BaseForeignKeysInfo&)
{
    postError(kKindNotImplemented);
    return 1;
}

int BaseStatement::queryStatistics(BaseStatisticsInfo&, bool)
{
    // The unnamed flag tells an override whether the rows are for deriveSpecialColumns (true) or
    // for the application (false).
    postError(kKindNotImplemented);
    return 1;
}

int BaseStatement::querySpecialColumns(BaseSpecialColumnsInfo&, bool& declined)
{
    // Declining is no error: returning 0 with the flag set sends specialColumns on to derive the
    // identifier from the indexes, without a diagnostic.
    declined = true;
    return 0;
}

int BaseStatement::describeCatalogTable(const std::optional<std::string>&, const std::optional<std::string>&,
                                        const std::string&, bool& described)
{
    // Success with the flag cleared makes completeColumns pass over the table, so a driver without
    // this ability simply adds nothing to SQLColumns.
    described = false;
    return 0;
}

// ---- SQLColumns

int BaseStatement::collectColumns(BaseColumnsInfo& info, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                  SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                                  SQLSMALLINT tableNameLength, SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    // The catalog argument gets no pattern, so it is not matched against the rows later; the
    // schema, table and column patterns drive the filter at the end. The chain stops at the first
    // argument that is refused.
    if (normalizeCatalogArgument(catalogName, catalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.catalogValue,
                                 nullptr) != 0 ||
        normalizeCatalogArgument(schemaName, schemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.schemaValue,
                                 &info.schemaPattern) != 0 ||
        normalizeCatalogArgument(tableName, tableNameLength, SQL_MAX_TABLE_NAME_LEN, info.tableValue,
                                 &info.tablePattern) != 0 ||
        normalizeCatalogArgument(columnName, columnNameLength, SQL_MAX_COLUMN_NAME_LEN, info.columnValue,
                                 &info.columnPattern) != 0)
        return 1;
    // By now the rows are in memory. The server statement is let go here because the completion
    // step runs further queries on this same statement.
    if (queryColumns(info) != 0 || releaseServerStatement(false) != 0)
        return 1;

    // A maximum schema name length of 0 is how a data source says that it has no schemas, in which
    // case a missing schema argument leaves nothing open.
    SQLUINTEGER maxSchema = 0;
    if (connection().getInfoValue(SQL_MAX_SCHEMA_NAME_LEN, maxSchema) != 0)
        return 1;
    // The driver's rows suffice when at least one table was found and no other can match. With
    // schemas in use, schema APP and table ORDERS are settled by one hit; ORD% or an absent schema
    // is not, because another schema or a synonym may also match.
    const bool complete = info.tableCount() > 0 && !hasWildcard(info.tableValue) &&
        (maxSchema == 0 || (info.schemaValue && !hasWildcard(info.schemaValue)));
    if (!complete) {
        // SQLTables' catalog and schema lists are no table names: the rows stand as they are.
        if ((isAllMatch(catalogName, catalogNameLength) && isEmpty(schemaName, schemaNameLength) &&
             isEmpty(tableName, tableNameLength)) ||
            (isEmpty(catalogName, catalogNameLength) && isAllMatch(schemaName, schemaNameLength) &&
             isEmpty(tableName, tableNameLength)))
            return 0;
        // An empty catalog or table names no table at all: SQLTables' query would read "" as
        // the current database or as every table.
        const bool noTable =
            (info.catalogValue && info.catalogValue->empty()) || (info.tableValue && info.tableValue->empty());
        if (!noTable && completeColumns(info) != 0)
            return 1;
    }

    // The rows are tested here against the search patterns, whichever step added them, so a driver
    // query may return more than was asked for. Filtering comes before sorting, so that no dropped
    // row is sorted.
    std::vector<BaseCatalogRow>& rows = info.rows();
    std::erase_if(rows, [&](const BaseCatalogRow& row) {
        return !matchSearchPattern(textOf(row.values[1]), info.schemaPattern) ||
            !matchSearchPattern(textOf(row.values[2]), info.tablePattern) ||
            !matchSearchPattern(textOf(row.values[3]), info.columnPattern);
    });
    info.sortRows(kColumnsOrder);
    return 0;
}

// Lists the matching tables through the driver's SQLTables query, has each one described, and
// turns the resulting descriptor records into column rows. The table list is a local object, so
// the statement's own result stays the one being built.
int BaseStatement::completeColumns(BaseColumnsInfo& info)
{
    BaseTablesInfo tables(*this);
    // Without this value the driver's rows would be checked against a type list that is empty
    // here. Any type of table can have columns, so none is held back.
    tables.typeFlags = kTableTypeNoFilter;
    tables.catalogValue = info.catalogValue;
    tables.schemaValue = info.schemaValue;
    tables.schemaPattern = info.schemaPattern;
    tables.tableValue = info.tableValue;
    tables.tablePattern = info.tablePattern;
    // The list is complete in memory before the loop starts. Only then can the statement be
    // released and used to describe the tables one by one.
    if (queryTables(tables) != 0 || releaseServerStatement(false) != 0)
        return 1;
    for (const BaseCatalogRow& table : tables.rows()) {
        const std::optional<std::string> catalog = textOf(table.values[0]), schema = textOf(table.values[1]),
                                         name = textOf(table.values[2]);
        if (!name)
            continue;
        // A table that cannot be described is left out without a word.
        const std::size_t mark = diagnosticsMark();
        bool described = false;
        // The mark was taken just before, so whatever the description posted is withdrawn and the
        // application does not see a warning for a table it never named. A failed release on this
        // path is silenced too, and the loop goes on.
        if (describeCatalogTable(catalog, schema, *name, described) != 0 || !described) {
            withdrawDiagnostics(mark);
            if (releaseServerStatement(false) != 0)
                withdrawDiagnostics(mark);
            continue;
        }
        // The description has left the table's columns in the statement's IRD, in place of the
        // catalog result's own. That is why columns() defines the catalog columns a second time
        // once the rows are collected. Records count from 1.
        const SQLSMALLINT count = ird().count();
        for (SQLSMALLINT i = 1; i <= count; ++i) {
            const BaseIRDRecord& record = *ird().irdRecord(i);
            BaseColumnRow column;
            column.catalog = catalog;
            column.schema = schema;
            column.table = name;
            column.column = record.name;
            column.dataType = record.conciseType();
            // A record without type information leaves TYPE_NAME NULL.
            if (record.typeInfo)
                column.typeName = record.typeInfo->typeName;
            // For these types the record's length is the size, and it serves as the octet length
            // as well. Setting it here also gives a GUID an octet length, which addColumn would
            // not supply by itself.
            if (isCharacterOrBinaryType(column.dataType) || column.dataType == SQL_GUID) {
                column.columnSize = column.charOctetLength = static_cast<std::int32_t>(record.length);
            } else if (isDateTimeType(column.dataType) && record.length != 0) {
                // As SQLDescribeCol answers: the length of its text; the precision of a date
                // or time counts only the digits of its fraction.
                column.columnSize = static_cast<std::int32_t>(record.length);
            } else {
                // Numbers are sized by their precision, and so is a date or time type whose record
                // has no length.
                column.columnSize = record.precision;
            }
            // The scale is passed on for every type; addColumn drops it where the type has no
            // decimal digits.
            column.decimalDigits = record.scale;
            column.nullable = record.nullable;
            // The position in the description is never 0, so addColumn does not fall back on
            // counting arrivals for these rows.
            column.ordinal = static_cast<std::uint32_t>(i);
            info.addColumn(column);
        }
        // Unlike the release after a failed description, this one ends the build: its diagnostic
        // stays and SQLColumns fails.
        if (releaseServerStatement(false) != 0)
            return 1;
    }
    return 0;
}

SQLRETURN BaseStatement::columns(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                 SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                 SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return runCatalogBuild(SQL_API_SQLCOLUMNS, [&] {
        // The reference is taken before ownership moves to the statement. Moving the pointer does
        // not move the object, so it stays good until catalogInfo is replaced, and assigning
        // catalogInfo destroys the result held before.
        auto owned = std::make_unique<BaseColumnsInfo>(*this);
        BaseColumnsInfo& info = *owned;
        catalogInfo = std::move(owned);
        // The columns are defined twice. The second call restores the IRD after completeColumns
        // may have filled it with the columns of the tables it described; without it the
        // application would see the last table's columns as the shape of this result.
        if (defineCatalogColumns(BaseCatalogKind::Columns, -1) != 0 ||
            collectColumns(info, catalogName, catalogNameLength, schemaName, schemaNameLength, tableName,
                           tableNameLength, columnName, columnNameLength) != 0 ||
            defineCatalogColumns(BaseCatalogKind::Columns, -1) != 0)
            return 1;
        return openCatalogResult();
    });
}

// ---- SQLPrimaryKeys and SQLForeignKeys

SQLRETURN BaseStatement::primaryKeys(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                     SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength)
{
    return runCatalogBuild(SQL_API_SQLPRIMARYKEYS, [&] {
        // Checked before catalogInfo is assigned, so a call without a table name builds nothing
        // and runs no query.
        if (!tableName) {
            postError(kKindNullPointer);
            return 1;
        }
        auto owned = std::make_unique<BasePrimaryKeysInfo>(*this);
        BasePrimaryKeysInfo& info = *owned;
        catalogInfo = std::move(owned);
        // No argument takes a pattern here: the names are handed to the driver as plain values,
        // and a % or _ in them is not matched against the rows. The query runs only after every
        // argument has been accepted.
        if (defineCatalogColumns(BaseCatalogKind::PrimaryKeys, -1) != 0 ||
            normalizeCatalogArgument(catalogName, catalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.catalogValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(schemaName, schemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.schemaValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(tableName, tableNameLength, SQL_MAX_TABLE_NAME_LEN, info.tableValue, nullptr) !=
                0 ||
            queryPrimaryKeys(info) != 0 || finishCatalogBuild(BaseCatalogKind::PrimaryKeys, -1) != 0)
            return 1;
        info.sortRows(kPrimaryKeysOrder);
        return openCatalogResult();
    });
}

// Either table may be absent but not both: the first alone asks for the keys that refer to it, the
// second alone for the keys it holds, and both together for the keys between them.
SQLRETURN BaseStatement::foreignKeys(SQLCHAR* pkCatalogName, SQLSMALLINT pkCatalogNameLength, SQLCHAR* pkSchemaName,
                                     SQLSMALLINT pkSchemaNameLength, SQLCHAR* pkTableName,
                                     SQLSMALLINT pkTableNameLength, SQLCHAR* fkCatalogName,
                                     SQLSMALLINT fkCatalogNameLength, SQLCHAR* fkSchemaName,
                                     SQLSMALLINT fkSchemaNameLength, SQLCHAR* fkTableName,
                                     SQLSMALLINT fkTableNameLength)
{
    return runCatalogBuild(SQL_API_SQLFOREIGNKEYS, [&] {
        // Without either table there is no key to look for, and no query to build.
        if (!pkTableName && !fkTableName) {
            postError(kKindNullPointer);
            return 1;
        }
        auto owned = std::make_unique<BaseForeignKeysInfo>(*this);
        BaseForeignKeysInfo& info = *owned;
        catalogInfo = std::move(owned);
        if (defineCatalogColumns(BaseCatalogKind::ForeignKeys, 5) != 0 ||
            normalizeCatalogArgument(pkCatalogName, pkCatalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.pkCatalogValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(pkSchemaName, pkSchemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.pkSchemaValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(pkTableName, pkTableNameLength, SQL_MAX_TABLE_NAME_LEN, info.pkTableValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(fkCatalogName, fkCatalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.fkCatalogValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(fkSchemaName, fkSchemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.fkSchemaValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(fkTableName, fkTableNameLength, SQL_MAX_TABLE_NAME_LEN, info.fkTableValue,
                                     nullptr) != 0 ||
            queryForeignKeys(info) != 0 || finishCatalogBuild(BaseCatalogKind::ForeignKeys, 5) != 0)
            return 1;
        // SQL_NO_ACTION is an ODBC 3 value: an ODBC 2 application reads SQL_RESTRICT.
        const bool odbc2 = connection().environment().isOdbc2();
        // Index 10 is DELETE_RULE, result column 11. Both spellings are brought to the one the
        // application's version knows: under ODBC 3 a 1 becomes 3, under ODBC 2 a 3 becomes 1.
        // Cascade, set null and set default pass through, and a NULL rule stays NULL.
        for (BaseCatalogRow& row : info.rows()) {
            BaseCatalogValue& rule = row.values[10];
            if (!rule.null && (rule.number == SQL_RESTRICT || rule.number == SQL_NO_ACTION))
                rule.number = odbc2 ? SQL_RESTRICT : SQL_NO_ACTION;
        }
        info.sortRows(kForeignKeysOrder);
        return openCatalogResult();
    });
}

// ---- SQLStatistics

int BaseStatement::collectStatistics(BaseStatisticsInfo& info, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                     SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                                     SQLSMALLINT tableNameLength, SQLUSMALLINT unique, bool internalCaller)
{
    // Read before the query because it decides at the end whether the statistics row goes first or
    // last.
    SQLUINTEGER nullCollation = SQL_NC_LOW;
    if (connection().getInfoValue(SQL_NULL_COLLATION, nullCollation) != 0 ||
        normalizeCatalogArgument(catalogName, catalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.catalogValue,
                                 nullptr) != 0 ||
        normalizeCatalogArgument(schemaName, schemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.schemaValue, nullptr) !=
            0 ||
        normalizeCatalogArgument(tableName, tableNameLength, SQL_MAX_TABLE_NAME_LEN, info.tableValue, nullptr) != 0)
        return 1;
    info.unique = unique;
    if (queryStatistics(info, internalCaller) != 0 || releaseServerStatement(false) != 0)
        return 1;
    std::vector<BaseCatalogRow>& rows = info.rows();
    // With SQL_INDEX_UNIQUE, rows whose NON_UNIQUE is 1 are dropped. The statistics row is exempt
    // whatever it carries there, since it belongs to no index; with SQL_INDEX_ALL nothing is
    // removed.
    std::erase_if(rows, [&](const BaseCatalogRow& row) {
        return unique == SQL_INDEX_UNIQUE && row.values[3].number == 1 && row.values[6].number != SQL_TABLE_STAT;
    });
    // The statistics row describes the table, not an index: whatever the driver put there.
    for (BaseCatalogRow& row : rows)
        if (row.values[6].number == SQL_TABLE_STAT)
            for (const int column : {4, 5, 6, 8, 9, 10, 13})
                row.values[static_cast<std::size_t>(column - 1)] = BaseCatalogValue{};
    // Cleared columns count as NULL and so sort first, whatever the data source's own rule for
    // NULLs is. The partition below then corrects the statistics row alone.
    info.sortRows(kStatisticsOrder);
    const bool statisticsLast = nullCollation == SQL_NC_HIGH || nullCollation == SQL_NC_END;
    // Rows for which the test is true move to the front. With NULLs sorted low the statistics row
    // comes first; with SQL_NC_HIGH or SQL_NC_END the index rows do. The partition is stable, so
    // the order just made among the index rows survives.
    std::stable_partition(rows.begin(), rows.end(), [&](const BaseCatalogRow& row) {
        return (row.values[6].number == SQL_TABLE_STAT) != statisticsLast;
    });
    return 0;
}

// The last argument, where ODBC passes SQL_QUICK or SQL_ENSURE, has no effect here.
SQLRETURN BaseStatement::statistics(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                    SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                    SQLUSMALLINT unique, SQLUSMALLINT)
{
    return runCatalogBuild(SQL_API_SQLSTATISTICS, [&] {
        // The query compares the table name with "=": without one there is nothing to compare.
        if (!tableName) {
            postError(kKindNullPointer);
            return 1;
        }
        auto owned = std::make_unique<BaseStatisticsInfo>(*this);
        BaseStatisticsInfo& info = *owned;
        catalogInfo = std::move(owned);
        // The shared collecting step leaves the column definition to its caller, because
        // deriveSpecialColumns uses the same step for rows that no application ever sees.
        if (defineCatalogColumns(BaseCatalogKind::Statistics, 5) != 0 ||
            collectStatistics(info, catalogName, catalogNameLength, schemaName, schemaNameLength, tableName,
                              tableNameLength, unique, false) != 0 ||
            defineCatalogColumns(BaseCatalogKind::Statistics, 5) != 0)
            return 1;
        return openCatalogResult();
    });
}

// ---- SQLSpecialColumns

int BaseStatement::deriveSpecialColumns(BaseSpecialColumnsInfo& info, SQLCHAR* catalogName,
                                        SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                        SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength)
{
    // One column of one unique index. The statistics result gives the index and column names; the
    // type and sizes are filled in from the SQLColumns result. An emptied column marks a member
    // that is out of the running.
    struct Candidate {
        std::string index;
        std::optional<std::string> column, typeName;
        BaseCatalogValue dataType, size, bufferLength, digits;
    };
    std::vector<Candidate> candidates;
    {
        // The block destroys the inner result as soon as its names have been copied out. It is a
        // local object, so the rows of the outer result are not touched.
        BaseStatisticsInfo statistics(*this);
        if (collectStatistics(statistics, catalogName, catalogNameLength, schemaName, schemaNameLength, tableName,
                              tableNameLength, SQL_INDEX_UNIQUE, true) != 0)
            return 1;
        // The statistics row had its index name cleared in collectStatistics and is skipped by
        // this test. An index over two columns adds two candidates, in key order.
        for (const BaseCatalogRow& row : statistics.rows())
            if (!row.values[5].null)
                candidates.push_back({row.values[5].text, textOf(row.values[8]), std::nullopt, {}, {}, {}, {}});
    }
    // A table without a unique index is no error: the application gets an empty result.
    if (candidates.empty())
        return 0;
    {
        BaseColumnsInfo columns(*this);
        // No column name is given, so the columns of the table are all returned and each candidate
        // can be looked up by name.
        if (collectColumns(columns, catalogName, catalogNameLength, schemaName, schemaNameLength, tableName,
                           tableNameLength, nullptr, 0) != 0)
            return 1;
        for (const BaseCatalogRow& row : columns.rows()) {
            const std::optional<std::string> name = textOf(row.values[3]);
            // One column can belong to several unique indexes, so the search goes on after the
            // first match.
            for (Candidate& candidate : candidates) {
                if (!candidate.column || candidate.column != name)
                    continue;
                candidate.typeName = textOf(row.values[5]);
                candidate.dataType = row.values[4];
                candidate.size = row.values[6];
                candidate.bufferLength = row.values[7];
                candidate.digits = row.values[8];
                // Applies unless the caller accepts nullable columns. A column of unknown
                // nullability is treated like a nullable one, since anything but SQL_NO_NULLS
                // fails the test.
                if (info.nullable != SQL_NULLABLE && row.values[10].number != SQL_NO_NULLS) {
                    // A nullable column cannot identify a row: its index is out.
                    const std::string index = candidate.index;
                    // The whole index is struck out, not just this member, because the remaining
                    // columns alone need not be unique. The emptied names also keep later rows
                    // from matching these candidates.
                    for (Candidate& other : candidates)
                        if (other.index == index)
                            other.column.reset();
                }
            }
        }
    }
    // Only the first unique index is tried.
    const std::string chosen = candidates.front().index;
    // Being first is decided before ruling out: if the first index covers A and B and B is
    // nullable, the result is empty even when a second index on C would qualify.
    for (const Candidate& candidate : candidates) {
        if (candidate.index != chosen || !candidate.column || !candidate.typeName)
            continue;
        BaseCatalogRow& row = info.appendRow();
        // The session scope is reported whatever scope the application asked for.
        row.values[0] = BaseCatalogValue::ofNumber(SQL_SCOPE_SESSION);
        row.values[1] = BaseCatalogValue::ofText(*candidate.column);
        // This number comes from a row made by addColumn and is already in the application's
        // version, so specialColumns translates only the types of rows the driver itself supplied.
        // The sizes and digits are copied as values and keep their NULLs.
        row.values[2] = candidate.dataType;
        row.values[3] = BaseCatalogValue::ofText(*candidate.typeName);
        row.values[4] = candidate.size;
        row.values[5] = candidate.bufferLength;
        row.values[6] = candidate.digits;
        row.values[7] = BaseCatalogValue::ofNumber(SQL_PC_NOT_PSEUDO);
    }
    return 0;
}

// The driver is asked first, and its rows are translated and sorted. If it declines, a best row
// identifier is derived from the indexes, while a request for row version columns (SQL_ROWVER)
// succeeds with no rows.
SQLRETURN BaseStatement::specialColumns(SQLUSMALLINT identifierType, SQLCHAR* catalogName,
                                        SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                        SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                        SQLUSMALLINT scope, SQLUSMALLINT nullable)
{
    BaseStatementCall call(*this, SQL_API_SQLSPECIALCOLUMNS);
    if (!call.entered() || checkCatalogCallState() != 0)
        return call.exit(SQL_ERROR);
    if (!tableName) {
        postError(kKindNullPointer);
        return call.exit(SQL_ERROR);
    }
    auto owned = std::make_unique<BaseSpecialColumnsInfo>(*this);
    BaseSpecialColumnsInfo& info = *owned;
    catalogInfo = std::move(owned);
    // These three travel in the result object, where the driver's query and deriveSpecialColumns
    // find them.
    info.identifierType = identifierType;
    info.scope = scope;
    info.nullable = nullable;
    // Starts as declined, so that when the workaround bit skips the driver's query the call goes
    // on to the derived answer.
    bool declined = true;
    int rc = defineCatalogColumns(BaseCatalogKind::SpecialColumns, -1) != 0 ||
        normalizeCatalogArgument(catalogName, catalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.catalogValue,
                                 nullptr) != 0 ||
        normalizeCatalogArgument(schemaName, schemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.schemaValue, nullptr) !=
            0 ||
        normalizeCatalogArgument(tableName, tableNameLength, SQL_MAX_TABLE_NAME_LEN, info.tableValue, nullptr) != 0;
    if (rc == 0 && !(connection().workArounds() & kWorkAroundDeriveSpecialColumns))
        rc = querySpecialColumns(info, declined);
    if (rc == 0 && !declined) {
        const bool odbc2 = connection().environment().isOdbc2();
        // The type is the third result column here, and a NULL type is left alone. The driver
        // reports ODBC 3 numbers and need not know the application's version.
        for (BaseCatalogRow& row : info.rows())
            if (!row.values[2].null)
                row.values[2].number = typeForApplication(static_cast<SQLSMALLINT>(row.values[2].number), odbc2);
        info.sortRows(kSpecialColumnsOrder);
    } else if (rc == 0 && identifierType != SQL_ROWVER) {
        // Rows in the order of the statistics result, not sorted again.
        rc = deriveSpecialColumns(info, catalogName, catalogNameLength, schemaName, schemaNameLength, tableName,
                                  tableNameLength);
    }
    // Each way to fail ends here, where the half-built result is reset before the error is
    // returned. The columns are defined again because the derived path may have described other
    // tables into the IRD.
    if (rc != 0 || releaseServerStatement(false) != 0 || defineCatalogColumns(BaseCatalogKind::SpecialColumns, -1)) {
        resetStatement(false, false);
        return call.exit(SQL_ERROR);
    }
    openCatalogResult();
    return call.exit(SQL_SUCCESS);
}

// ---- The Unicode twins

SQLRETURN BaseStatement::columnsW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                  SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                  SQLWCHAR* columnName, SQLSMALLINT columnNameLength)
{
    // The Unicode twins only convert their texts and then run the narrow method, so the checks and
    // the build exist once.
    BaseStatementCall call(*this, SQL_API_SQLCOLUMNS, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // These objects own the converted texts and must outlive the narrow call below, which receives
    // pointers into them.
    BaseWideArgument catalog, schema, table, column;
    const ZoTextEncoding encoding = connection().narrowEncoding();
    if (catalog.convert(catalogName, catalogNameLength, encoding) != 0 ||
        schema.convert(schemaName, schemaNameLength, encoding) != 0 ||
        table.convert(tableName, tableNameLength, encoding) != 0 ||
        column.convert(columnName, columnNameLength, encoding) != 0)
        return call.exit(SQL_ERROR);
    // The narrow method's return code is passed out through this call's own exit, as the early
    // failures are.
    return call.exit(columns(catalog.text(), catalog.length16(), schema.text(), schema.length16(), table.text(),
                             table.length16(), column.text(), column.length16()));
}

SQLRETURN BaseStatement::primaryKeysW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                      SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLPRIMARYKEYS, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    BaseWideArgument catalog, schema, table;
    const ZoTextEncoding encoding = connection().narrowEncoding();
    // Conversion stops at the first text that fails, before the narrow method has touched the
    // statement's result.
    if (catalog.convert(catalogName, catalogNameLength, encoding) != 0 ||
        schema.convert(schemaName, schemaNameLength, encoding) != 0 ||
        table.convert(tableName, tableNameLength, encoding) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(primaryKeys(catalog.text(), catalog.length16(), schema.text(), schema.length16(), table.text(),
                                 table.length16()));
}

SQLRETURN BaseStatement::foreignKeysW(SQLWCHAR* pkCatalogName, SQLSMALLINT pkCatalogNameLength, SQLWCHAR* pkSchemaName,
                                      SQLSMALLINT pkSchemaNameLength, SQLWCHAR* pkTableName,
                                      SQLSMALLINT pkTableNameLength, SQLWCHAR* fkCatalogName,
                                      SQLSMALLINT fkCatalogNameLength, SQLWCHAR* fkSchemaName,
                                      SQLSMALLINT fkSchemaNameLength, SQLWCHAR* fkTableName,
                                      SQLSMALLINT fkTableNameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLFOREIGNKEYS, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // Both tables' names are converted before it is known which side is used; the check that at
    // least one table is given is left to foreignKeys.
    BaseWideArgument pkCatalog, pkSchema, pkTable, fkCatalog, fkSchema, fkTable;
    const ZoTextEncoding encoding = connection().narrowEncoding();
    if (pkCatalog.convert(pkCatalogName, pkCatalogNameLength, encoding) != 0 ||
        pkSchema.convert(pkSchemaName, pkSchemaNameLength, encoding) != 0 ||
        pkTable.convert(pkTableName, pkTableNameLength, encoding) != 0 ||
        fkCatalog.convert(fkCatalogName, fkCatalogNameLength, encoding) != 0 ||
        fkSchema.convert(fkSchemaName, fkSchemaNameLength, encoding) != 0 ||
        fkTable.convert(fkTableName, fkTableNameLength, encoding) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(foreignKeys(pkCatalog.text(), pkCatalog.length16(), pkSchema.text(), pkSchema.length16(),
                                 pkTable.text(), pkTable.length16(), fkCatalog.text(), fkCatalog.length16(),
                                 fkSchema.text(), fkSchema.length16(), fkTable.text(), fkTable.length16()));
}

SQLRETURN BaseStatement::statisticsW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                     SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                     SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    BaseStatementCall call(*this, SQL_API_SQLSTATISTICS, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    BaseWideArgument catalog, schema, table;
    const ZoTextEncoding encoding = connection().narrowEncoding();
    if (catalog.convert(catalogName, catalogNameLength, encoding) != 0 ||
        schema.convert(schemaName, schemaNameLength, encoding) != 0 ||
        table.convert(tableName, tableNameLength, encoding) != 0)
        return call.exit(SQL_ERROR);
    // The uniqueness and reserved arguments are numbers and need no conversion.
    return call.exit(statistics(catalog.text(), catalog.length16(), schema.text(), schema.length16(), table.text(),
                                table.length16(), unique, reserved));
}

SQLRETURN BaseStatement::specialColumnsW(SQLUSMALLINT identifierType, SQLWCHAR* catalogName,
                                         SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                         SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                         SQLUSMALLINT scope, SQLUSMALLINT nullable)
{
    BaseStatementCall call(*this, SQL_API_SQLSPECIALCOLUMNS, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    BaseWideArgument catalog, schema, table;
    const ZoTextEncoding encoding = connection().narrowEncoding();
    if (catalog.convert(catalogName, catalogNameLength, encoding) != 0 ||
        schema.convert(schemaName, schemaNameLength, encoding) != 0 ||
        table.convert(tableName, tableNameLength, encoding) != 0)
        return call.exit(SQL_ERROR);
    // The identifier type, scope and nullability go through as they came, and the choice between
    // the driver's answer and a derived one is made in the narrow method.
    return call.exit(specialColumns(identifierType, catalog.text(), catalog.length16(), schema.text(),
                                    schema.length16(), table.text(), table.length16(), scope, nullable));
}

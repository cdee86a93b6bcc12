// framework/basetables.cpp
//
// SQLTables: the special forms that list catalogs, schemas or table types are told from the
// ordinary table list by their empty and "%" arguments; the TableType list becomes type flags;
// the driver's rows are filtered by the schema and table patterns and the type flags, then
// ordered by type, catalog, schema and name with duplicates removed.
#include <array>
#include <cstring>

#include "framework/basecatalog.h"
#include "framework/baseconn.h"
#include "framework/baseerr.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "framework/basewide.h"

namespace {
// A table list request is checked, sorted into one of four modes and handed to queryTables(),
// whose rows enter the result through addDriverRow(). The Unicode entry only converts its
// arguments and calls the narrow one, which builds the result and resets the statement if that
// fails. The mode, patterns and type flags travel in one BaseTablesInfo owned by the statement, so
// they must be set before the query runs. The flag and name pairs here serve parsing, filtering
// and the list of types alike, which keeps the three in agreement.
struct TableTypeName {
    std::uint32_t flag;
    const char* name;
};
// In the order a TABLE_TYPES list is produced.
constexpr std::array<TableTypeName, 10> kTableTypes{{
    {kTableTypeTable, "TABLE"},
    {kTableTypeSystemTable, "SYSTEM TABLE"},
    {kTableTypeSynonym, "SYNONYM"},
    {kTableTypeView, "VIEW"},
    {kTableTypeAlias, "ALIAS"},
    {kTableTypeGlobalTemporary, "GLOBAL TEMPORARY"},
    {kTableTypeLocalTemporary, "LOCAL TEMPORARY"},
    {kTableTypeAuxiliary, "AUXILIARY"},
    {kTableTypeMaterialized, "MATERIALIZED"},
    {kTableTypeImplicit, "IMPLICIT"},
}};

// One-based result columns: 4 is the type, then 1 to 3 are catalog, schema and table name, as
// addDriverRow() numbers them.
constexpr int kTablesOrder[] = {4, 1, 2, 3};
}  // namespace

bool isAllMatch(const SQLCHAR* text, SQLSMALLINT length)
{
    if (!text)
        return false;
    // Only a lone "%" counts; "%%" or "A%" is an ordinary pattern.
    return (length == 1 && text[0] == '%') ||
        (length == SQL_NTS && std::strcmp(reinterpret_cast<const char*>(text), "%") == 0);
}

bool isEmpty(const SQLCHAR* text, SQLSMALLINT length)
{
    // A null argument is not empty. The special forms depend on this: "%" as catalog with a null
    // schema is an ordinary table list, not a list of catalogs.
    return text && (length == 0 || (length == SQL_NTS && text[0] == 0));
}

const char* tableTypeName(std::uint32_t flag)
{
    for (const TableTypeName& type : kTableTypes)
        if (type.flag == flag)
            return type.name;
    return nullptr;
}

std::uint32_t parseTableTypes(std::string_view list)
{
    std::uint32_t flags = 0;
    auto take = [&](std::string_view item) {
        const std::size_t first = item.find_first_not_of(" \t");
        item = first == std::string_view::npos ? std::string_view() : item.substr(first);
        // For an item of blanks alone, find_last_not_of returns npos; adding 1 wraps to 0 and
        // leaves an empty item, which matches no name.
        item = item.substr(0, item.find_last_not_of(" \t\r\n") + 1);
        // One pair of quotes is removed and blanks inside it stay. The size test keeps a single
        // quote character from counting as both ends.
        if (item.size() >= 2 && item.front() == '\'' && item.back() == '\'')
            item = item.substr(1, item.size() - 2);
        // The comparison is exact, case included, and unknown names set no flag. A list with only
        // unknown names gives 0, which filters out all ten known types.
        for (const TableTypeName& type : kTableTypes)
            if (item == type.name)
                flags |= type.flag;
    };
    std::size_t start = 0;
    bool inQuotes = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A comma inside quotes does not split. `'TABLE', VIEW` gives the items `'TABLE'` and `
        // VIEW`, and so the flags of both types.
        if (list[i] == '\'')
            inQuotes = !inQuotes;
        else if (list[i] == ',' && !inQuotes) {
            take(list.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last item has no comma after it; an empty list also arrives here, as one empty item.
    take(list.substr(start));
    return flags;
}

bool BaseTablesInfo::passesTypeFilter(const std::optional<std::string>& type) const
{
    // A row without a type passes, as there is nothing to compare.
    if ((typeFlags & kTableTypeNoFilter) || !type)
        return true;
    for (const TableTypeName& known : kTableTypes)
        if (*type == known.name)
            return (typeFlags & known.flag) != 0;
    return true;  // a type none of the ten names is never filtered out
}

int BaseTablesInfo::addDriverRow(const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
                                 const std::optional<std::string>& table, const std::optional<std::string>& type)
{
    // Patterns and type flags apply to the ordinary list only; in the other modes each row is
    // taken. A row filtered out also returns 0, so it does not look like a failure to the caller.
    if (mode == BaseTablesMode::Tables &&
        (!statement().matchSearchPattern(schema, schemaPattern) ||
         !statement().matchSearchPattern(table, tablePattern) || !passesTypeFilter(type)))
        return 0;
    BaseCatalogRow& row = appendRow();
    // Columns count from 1 and the value array from 0. A missing text leaves the value as
    // appendRow() made it.
    auto set = [&](int column, const std::optional<std::string>& text) {
        if (text)
            row.values[static_cast<std::size_t>(column - 1)] = BaseCatalogValue::ofText(*text);
    };
    // Each special mode fills just its own column. Three tables of one schema therefore give three
    // equal rows in Schemas mode, which removeDuplicates() later reduces to one.
    if (mode == BaseTablesMode::Tables || mode == BaseTablesMode::Catalogs)
        set(1, catalog);
    if (mode == BaseTablesMode::Tables || mode == BaseTablesMode::Schemas)
        set(2, schema);
    if (mode == BaseTablesMode::Tables)
        set(3, table);
    if (mode == BaseTablesMode::Tables || mode == BaseTablesMode::TableTypes)
        set(4, type);
    return 0;
}

int BaseStatement::queryTables(BaseTablesInfo&)
{
    // This base version refuses the request, which makes buildTablesResult() fail before any
    // result is opened.
    postError(kKindNotImplemented);
    return 1;
}

int BaseStatement::buildTablesResult(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                     SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                     SQLCHAR* tableType, SQLSMALLINT tableTypeLength, bool internalCaller)
{
    // All four arguments are checked before anything is created on the statement. A null argument
    // is skipped whatever its length.
    for (const auto& [text, length] : {std::pair{catalogName, catalogNameLength},
                                       {schemaName, schemaNameLength},
                                       {tableName, tableNameLength},
                                       {tableType, tableTypeLength}})
        if (text && !BaseInString::isValidLength(text, length)) {
            postError(kKindInvalidLength);
            return 1;
        }
    auto owned = std::make_unique<BaseTablesInfo>(*this);
    // The reference is taken before the pointer is moved away; moving a unique_ptr does not move
    // the object it owns.
    BaseTablesInfo& info = *owned;
    if (pushCatalogInfo(std::move(owned)) != 0)
        return 1;
    if (defineCatalogColumns(BaseCatalogKind::Tables, 1) != 0)
        return 1;

    SQLUINTEGER maximum = 0;
    if (catalogName && isAllMatch(catalogName, catalogNameLength) && isEmpty(schemaName, schemaNameLength) &&
        isEmpty(tableName, tableNameLength)) {
        if (connection().getInfoValue(SQL_MAX_CATALOG_NAME_LEN, maximum) != 0)
            return 1;
        // A maximum name length of 0 is taken to mean that there are no catalogs to list. The
        // schema form below applies the same test.
        if (maximum == 0) {
            postError(kKindNotImplemented);
            return 1;
        }
        info.mode = BaseTablesMode::Catalogs;
    } else if (catalogName && isEmpty(catalogName, catalogNameLength) && isAllMatch(schemaName, schemaNameLength) &&
               isEmpty(tableName, tableNameLength)) {
        if (connection().getInfoValue(SQL_MAX_SCHEMA_NAME_LEN, maximum) != 0)
            return 1;
        if (maximum == 0) {
            postError(kKindNotImplemented);
            return 1;
        }
        info.mode = BaseTablesMode::Schemas;
    } else if (catalogName && isEmpty(catalogName, catalogNameLength) && isEmpty(schemaName, schemaNameLength) &&
               isEmpty(tableName, tableNameLength) && isAllMatch(tableType, tableTypeLength)) {
        // This form needs three arguments that are present and empty, plus "%" as type. With any
        // of the three null the call falls through to the ordinary list, where "%" matches no type
        // name.
        info.mode = BaseTablesMode::TableTypes;
    } else {
        if (normalizeCatalogArgument(catalogName, catalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.catalogValue,
                                     &info.catalogPattern) != 0 ||
            normalizeCatalogArgument(schemaName, schemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.schemaValue,
                                     &info.schemaPattern) != 0 ||
            normalizeCatalogArgument(tableName, tableNameLength, SQL_MAX_TABLE_NAME_LEN, info.tableValue,
                                     &info.tablePattern) != 0)
            return 1;
        // The order matters: an internal caller gets unfiltered rows whatever type it passes. For
        // others, a null or empty type asks for all types.
        if (internalCaller)
            info.typeFlags = kTableTypeNoFilter;
        else if (!tableType || isEmpty(tableType, tableTypeLength))
            info.typeFlags = kTableTypeAll;
        else
            info.typeFlags = parseTableTypes(tableTypeLength == SQL_NTS
                                                 ? std::string_view(reinterpret_cast<const char*>(tableType))
                                                 : std::string_view(reinterpret_cast<const char*>(tableType),
                                                                    static_cast<std::size_t>(tableTypeLength)));
    }

    if (queryTables(info) != 0)
        return 1;
    // If any known type flag is set after the query, the driver's rows are replaced by one row per
    // flagged type, with the name in column 4 (index 3). With no such flag the driver's own rows
    // remain.
    if (info.mode == BaseTablesMode::TableTypes && (info.typeFlags & kTableTypeAll)) {
        info.rows().clear();
        for (const TableTypeName& type : kTableTypes)
            if (info.typeFlags & type.flag)
                info.appendRow().values[3] = BaseCatalogValue::ofText(type.name);
    }
    // The driver's query ran on the statement's own server statement, whose release clears the
    // description: the catalog columns are described again.
    if (releaseServerStatement(false) != 0 || defineCatalogColumns(BaseCatalogKind::Tables, 1) != 0)
        return 1;
    // Sorting and duplicate removal use the same key, which covers all four columns filled here,
    // so tables that differ in any of them stay separate.
    info.sortRows(kTablesOrder);
    info.removeDuplicates(kTablesOrder);
    return openCatalogResult();
}

SQLRETURN BaseStatement::tables(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                SQLCHAR* tableType, SQLSMALLINT tableTypeLength)
{
    BaseStatementCall call(*this, SQL_API_SQLTABLES);
    // A refused entry or state check returns without a reset, as nothing has been built yet.
    if (!call.entered() || checkCatalogCallState() != 0)
        return call.exit(SQL_ERROR);
    if (buildTablesResult(catalogName, catalogNameLength, schemaName, schemaNameLength, tableName, tableNameLength,
                          tableType, tableTypeLength, false) != 0) {
        // The build can fail after its info was pushed and the columns were described, so the
        // statement is reset before the error is returned.
        resetStatement(false, false);
        return call.exit(SQL_ERROR);
    }
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseStatement::tablesW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                 SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                 SQLWCHAR* tableType, SQLSMALLINT tableTypeLength)
{
    BaseStatementCall call(*this, SQL_API_SQLTABLES, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // These objects hold the narrow texts and must outlive the call to tables() below, which
    // receives pointers into them.
    BaseWideArgument catalog, schema, table, type;
    const ZoTextEncoding encoding = connection().narrowEncoding();
    if (catalog.convert(catalogName, catalogNameLength, encoding) != 0 ||
        schema.convert(schemaName, schemaNameLength, encoding) != 0 ||
        table.convert(tableName, tableNameLength, encoding) != 0 ||
        type.convert(tableType, tableTypeLength, encoding) != 0)
        return call.exit(SQL_ERROR);
    // The lengths passed on are those of the converted text in bytes, not the caller's unit
    // counts, which can differ after conversion.
    return call.exit(tables(catalog.text(), catalog.length16(), schema.text(), schema.length16(), table.text(),
                            table.length16(), type.text(), type.length16()));
}

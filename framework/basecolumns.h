// framework/basecolumns.h
//
// The results of SQLColumns, SQLPrimaryKeys, SQLForeignKeys, SQLStatistics and
// SQLSpecialColumns. The driver's query fills their rows (one row per result column value, as
// every catalog result keeps them); the framework derives what ODBC defines from the type,
// filters SQLColumns' rows by its patterns and orders each result. SQLSpecialColumns derives its
// answer from a statistics and a columns result of the same statement when the driver declines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/basecatalog.h"

// One column as the driver (or the description of a completion table) found it. Absent
// numbers and texts are NULL.
struct BaseColumnRow {
    std::optional<std::string> catalog, schema, table, column, typeName, remarks, columnDef, isNullable;
    SQLSMALLINT dataType = 0;  // an ODBC 3 type
    std::optional<std::int32_t> columnSize, bufferLength, charOctetLength;
    std::optional<std::int16_t> decimalDigits, radix;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    std::uint32_t ordinal = 0;  // 0: its place of arrival within its table
};

class BaseColumnsInfo : public BaseCatalogInfo {
public:
    explicit BaseColumnsInfo(BaseStatement& statement) : BaseCatalogInfo(statement, BaseCatalogKind::Columns) {}

    std::optional<std::string> catalogValue, schemaValue, tableValue, columnValue;
    std::optional<std::string> schemaPattern, tablePattern, columnPattern;

    // Appends a column with the values ODBC derives from its type: sizes, digits and radix by
    // the type's defaults, SQL_DATA_TYPE, the datetime code, the octet length of a character or
    // binary type, IS_NULLABLE from NULLABLE, and DATA_TYPE in the application's ODBC version.
    void addColumn(const BaseColumnRow& column);
    // The tables the rows belong to, counted as the rows arrived.
    std::size_t tableCount() const { return tables_; }

private:
    std::size_t tables_ = 0;
    std::uint32_t arrival_ = 0;
};

class BasePrimaryKeysInfo : public BaseCatalogInfo {
public:
    explicit BasePrimaryKeysInfo(BaseStatement& statement) : BaseCatalogInfo(statement, BaseCatalogKind::PrimaryKeys) {}
    std::optional<std::string> catalogValue, schemaValue, tableValue;
};

class BaseForeignKeysInfo : public BaseCatalogInfo {
public:
    explicit BaseForeignKeysInfo(BaseStatement& statement) : BaseCatalogInfo(statement, BaseCatalogKind::ForeignKeys) {}
    std::optional<std::string> pkCatalogValue, pkSchemaValue, pkTableValue;
    std::optional<std::string> fkCatalogValue, fkSchemaValue, fkTableValue;
};

class BaseStatisticsInfo : public BaseCatalogInfo {
public:
    explicit BaseStatisticsInfo(BaseStatement& statement) : BaseCatalogInfo(statement, BaseCatalogKind::Statistics) {}
    std::optional<std::string> catalogValue, schemaValue, tableValue;
    SQLUSMALLINT unique = SQL_INDEX_ALL;
};

class BaseSpecialColumnsInfo : public BaseCatalogInfo {
public:
    explicit BaseSpecialColumnsInfo(BaseStatement& statement)
        : BaseCatalogInfo(statement, BaseCatalogKind::SpecialColumns)
    {
    }
    std::optional<std::string> catalogValue, schemaValue, tableValue;
    SQLUSMALLINT identifierType = SQL_BEST_ROWID, scope = SQL_SCOPE_CURROW, nullable = SQL_NO_NULLS;
};

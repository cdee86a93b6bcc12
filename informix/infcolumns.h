// informix/infcolumns.h
//
// What SQLColumns, SQLPrimaryKeys, SQLForeignKeys, SQLStatistics and SQLSpecialColumns ask the
// Informix system catalog, and how a syscolumns row becomes an ODBC column: the type code,
// encoded length and extended type id give the SQL type, its name, size and digits. The texts
// are free functions of their inputs, so they can be compared without a server; every argument
// reaches them as one quoted literal, and a name goes into FROM only when it is plain or quoted.
#pragma once

#include <sqltypes.h>

#include <cstdint>
#include <optional>
#include <string>

// The SQL type of a column: the type code without its NOT NULL and distinct-type flags, the
// qualifier of a DATETIME or INTERVAL, the precision of a floating DECIMAL, the extended id of
// an opaque type.
SQLSMALLINT informixTypeToSqlType(std::int32_t coltype, std::int32_t collength, std::int32_t extendedId);

// A syscolumns row as SQLColumns answers it. `extendedId` is already the source type of a
// user-defined type; `lvarcharSize` the size of an LVARCHAR declared without one.
struct InfColumnType {
    SQLSMALLINT dataType = 0;
    std::string typeName;
    std::optional<std::int32_t> columnSize;  // absent: the type's fixed size
    std::optional<std::int16_t> decimalDigits;
    SQLSMALLINT nullable = 0;
};
InfColumnType informixColumnType(std::int32_t coltype, std::int32_t collength, std::int32_t extendedId,
                                 std::int32_t lvarcharSize);
// COLUMN_DEF from sysdefaults' type letter and text (both absent without a default).
std::optional<std::string> informixColumnDefault(const std::optional<std::string>& letter,
                                                 const std::optional<std::string>& text, SQLSMALLINT dataType);

// The FROM name of a user table: [catalog:][owner.]table. A catalog must be a plain name (or
// name@server); an owner in double quotes (inner ones doubled) when `quoteOwner`, the table so
// when `quoteTable`, each else a plain name. Absent when a part cannot be written safely.
std::optional<std::string> qualifiedTableName(const std::optional<std::string>& catalog,
                                              const std::optional<std::string>& schema, const std::string& table,
                                              bool quoteOwner, bool quoteTable);

// The inputs the texts share. `prefix` is "" or "catalog:" for a validated catalog; schema and
// names as the texts compare them (lower-cased where the server folds them).
struct InfCatalogNames {
    std::string prefix;
    std::optional<std::string> schema, table, column;
    bool implicitTransactions = false;  // owners compared as stored
    bool metadataId = false;  // LIKE values not widened
    std::string userName;  // the owner when none is named
};
std::string columnsQueryText(const InfCatalogNames& names);
std::string statisticsColumnsText(const InfCatalogNames& names);
std::string statisticsQueryText(const InfCatalogNames& names, bool uniqueOnly, bool withTableRow);
std::string primaryKeysQueryText(const InfCatalogNames& names);
// SQLForeignKeys: the foreign-key table's form when `fkTable` is given, else the primary-key
// table's. Owners are compared with "=": the arguments are values, never patterns.
struct InfForeignKeysQuery {
    std::string prefix;
    std::optional<std::string> pkSchema, pkTable, fkSchema, fkTable;
    bool implicitTransactions = false;
};
std::string foreignKeysQueryText(const InfForeignKeysQuery& query);

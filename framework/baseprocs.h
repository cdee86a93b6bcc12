// framework/baseprocs.h
//
// The results of SQLTablePrivileges, SQLColumnPrivileges, SQLProcedures and
// SQLProcedureColumns: the normalised arguments the driver's query reads, and the one door
// through which the driver hands each row it found. The framework filters the rows by the
// patterns, spreads a privilege "ALL" into its parts, numbers procedure parameters and derives
// the columns an application expects from the type, so every driver gives the same answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/basecatalog.h"

// One privilege as the driver found it; `column` is read by SQLColumnPrivileges only.
struct BasePrivilegeRow {
    std::optional<std::string> catalog, schema, table, column, grantor, grantee, privilege, grantable;
};

class BaseTablePrivilegesInfo : public BaseCatalogInfo {
public:
    explicit BaseTablePrivilegesInfo(BaseStatement& statement)
        : BaseCatalogInfo(statement, BaseCatalogKind::TablePrivileges)
    {
    }
    std::optional<std::string> catalogValue, schemaValue, tableValue;
    std::optional<std::string> schemaPattern, tablePattern;

    // Appended when the schema and table pass their patterns; "ALL" becomes five rows.
    int addDriverRow(const BasePrivilegeRow& row);
};

class BaseColumnPrivilegesInfo : public BaseCatalogInfo {
public:
    explicit BaseColumnPrivilegesInfo(BaseStatement& statement)
        : BaseCatalogInfo(statement, BaseCatalogKind::ColumnPrivileges)
    {
    }
    std::optional<std::string> catalogValue, schemaValue, tableValue, columnValue;
    std::optional<std::string> columnPattern;

    // Appended when the column passes its pattern; a privilege the table's owner holds shows
    // the grantor "_SYSTEM", and "ALL" becomes four rows (no DELETE on a column).
    int addDriverRow(const BasePrivilegeRow& row);
};

class BaseProceduresInfo : public BaseCatalogInfo {
public:
    explicit BaseProceduresInfo(BaseStatement& statement) : BaseCatalogInfo(statement, BaseCatalogKind::Procedures) {}
    std::optional<std::string> catalogValue, schemaValue, procedureValue;
    std::optional<std::string> schemaPattern, procedurePattern;

    // Appended when the schema and name pass their patterns. The three counts read NULL: no
    // catalog of the server says them truly.
    int addDriverRow(const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
                     const std::optional<std::string>& name, const std::optional<std::string>& remarks,
                     std::int16_t procedureType);
};

// One parameter or result column of a procedure as the driver parsed it. A size, digits or
// radix of kNoValue is NULL; the framework fills in the type's defaults.
struct BaseProcedureColumnRow {
    static constexpr std::int32_t kNoValue = -1;
    std::optional<std::string> catalog, schema, procedure, column;
    std::int16_t columnType = SQL_PARAM_TYPE_UNKNOWN;
    std::int16_t dataType = 0;
    std::optional<std::string> typeName;
    std::int32_t columnSize = kNoValue;
    std::int32_t bufferLength = kNoValue;
    std::int32_t decimalDigits = kNoValue;
    std::int32_t radix = kNoValue;
    std::int16_t nullable = SQL_NULLABLE_UNKNOWN;
    std::optional<std::string> remarks, columnDefault;
    std::uint32_t ordinal = 0;  // 0: numbered by the framework
    std::optional<std::string> isNullable;  // absent: derived from `nullable`
};

class BaseProcedureColumnsInfo : public BaseCatalogInfo {
public:
    explicit BaseProcedureColumnsInfo(BaseStatement& statement)
        : BaseCatalogInfo(statement, BaseCatalogKind::ProcedureColumns)
    {
    }
    std::optional<std::string> catalogValue, schemaValue, procedureValue, columnValue;
    std::optional<std::string> schemaPattern, procedurePattern, columnPattern;

    // Appended when schema, procedure and column pass their patterns; numbered within its
    // procedure (a return value is 0, the parameters after it count from 1).
    int addDriverRow(const BaseProcedureColumnRow& row);
    // Orders the rows: procedure, then return value, parameters, result columns, unknown, each
    // by ordinal.
    void sortProcedureRows();

private:
    struct Order {
        int parameterClass;
        std::uint32_t ordinal;
    };
    std::vector<Order> order_;  // one per row, by arrival
    std::uint16_t counter_ = 0;
    bool havePrevious_ = false;
    std::optional<std::string> previousCatalog_, previousSchema_, previousProcedure_;
};

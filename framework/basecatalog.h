// framework/basecatalog.h
//
// The result of a catalog function (SQLTables, SQLGetTypeInfo and the other nine): the column
// table the result is described from, the rows held in memory once the driver produced them,
// and the position the fetch engine moves. Every later fetch and SQLGetData of such a result is
// served from here; the server is never asked again. Rows keep their values in the
// connection's narrow encoding and are ordered by a total order in which NULL sorts first, so
// std::stable_sort is always given a strict weak order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/zoencoding.h"
#include "framework/base.h"

class BaseIRD;
class BaseOutString;
class BaseStatement;

enum class BaseCatalogKind : std::int32_t {
    GetTypeInfo = 0,
    ColumnPrivileges = 1,
    Columns = 2,
    ForeignKeys = 3,
    PrimaryKeys = 4,
    ProcedureColumns = 5,
    Procedures = 6,
    SpecialColumns = 7,
    Statistics = 8,
    TablePrivileges = 9,
    Tables = 10,
};

// One result column of a catalog result. A length of 0 marks a numeric column, whose sizes
// the type's defaults give.
struct CatalogColumnDef {
    const char* name;
    std::int16_t sqlType;
    std::uint16_t nullable;
    std::uint16_t length;
};

// The columns of each catalog result, in result-column order.
std::span<const CatalogColumnDef> catalogColumns(BaseCatalogKind kind);

// One value of a row: NULL, a text in the connection's narrow encoding, or a number.
struct BaseCatalogValue {
    bool null = true;
    std::string text;
    std::int32_t number = 0;

    static BaseCatalogValue ofText(std::string value) { return {false, std::move(value), 0}; }
    static BaseCatalogValue ofNumber(std::int32_t value) { return {false, {}, value}; }
};

struct BaseCatalogRow {
    std::vector<BaseCatalogValue> values;  // one per result column
    std::int32_t sequence = 0;  // the last key of the order: arrival, or what the build sets
};

class BaseCatalogInfo {
public:
    BaseCatalogInfo(BaseStatement& statement, BaseCatalogKind kind);
    // A result deleted while nested (a reset during the build of the one below it) gives the
    // statement back the IRD it set aside, then deletes the results below it.
    virtual ~BaseCatalogInfo();
    BaseCatalogInfo(const BaseCatalogInfo&) = delete;
    BaseCatalogInfo& operator=(const BaseCatalogInfo&) = delete;

    BaseStatement& statement() const { return statement_; }
    BaseCatalogKind kind() const { return kind_; }
    std::size_t columnCount() const { return columns_.size(); }
    // A new row of NULLs at the end, numbered by arrival.
    BaseCatalogRow& appendRow();
    std::vector<BaseCatalogRow>& rows() { return rows_; }

    // Orders the rows by the result columns `keys` (from 1; texts byte by byte, which is
    // code-point order for UTF-8, numbers numerically, NULL first), then by sequence.
    void sortRows(std::span<const int> keys);
    // Removes every row whose `keys` equal its predecessor's (after sortRows on the same keys).
    void removeDuplicates(std::span<const int> keys);

    // ---- What the fetch engine asks while the statement holds a catalog result
    // The next row: 0 with `end` set when there is none (the position stays after the last row).
    int nextRow(bool& end);
    // Row `row` (from 1): status SQL_ROW_SUCCESS, or SQL_ROW_NOROW for a number outside the rows.
    int seekRow(SQLLEN row, SQLUSMALLINT& status);
    // Column `column` (from 1) of the current row into `out` as `cType`: 0, or 1 after posting
    // (24000 when no row is current).
    int getColumnValue(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out);
    std::size_t currentRow() const { return currentRow_; }

private:
    friend class BaseStatement;  // pushes and pops the nesting below
    friend class BaseCatalogNesting;
    int compare(const BaseCatalogRow& a, const BaseCatalogRow& b, std::span<const int> keys) const;

    // What the statement held when this result was pushed inside another (all empty at the outer
    // level): that result, its IRD and its column count.
    std::unique_ptr<BaseCatalogInfo> previous_;
    std::unique_ptr<BaseIRD> savedIRD_;
    SQLSMALLINT savedColumnCount_ = 0;

    BaseStatement& statement_;
    BaseCatalogKind kind_;
    std::span<const CatalogColumnDef> columns_;
    std::vector<BaseCatalogRow> rows_;
    std::size_t currentRow_ = 0;  // from 1; 0 before the first row
};

// A catalog build that runs another catalog build on the same statement (SQLColumns listing a
// table's synonyms through SQLTables, for one) keeps one of these for as long as it reads the
// inner result: on every way out of that scope each result pushed above the one it found is
// popped, so the outer result gets its IRD and column count back even when the inner build
// failed halfway.
class BaseCatalogNesting {
public:
    explicit BaseCatalogNesting(BaseStatement& statement);
    ~BaseCatalogNesting();
    BaseCatalogNesting(const BaseCatalogNesting&) = delete;
    BaseCatalogNesting& operator=(const BaseCatalogNesting&) = delete;

private:
    BaseStatement& statement_;
    const BaseCatalogInfo* outer_;  // compared, never read: a reset may have deleted it
};

// Folds a name to upper or lower case by ICU's root rules on its characters, in `encoding`, so
// a UTF-8 or double-byte name is never cut into bytes: 0, or 1 after the conversion's diagnostic.
int foldIdentifier(std::string& text, ZoTextEncoding encoding, bool upper);

// The arguments of SQLTables after normalisation, and what the mode and type list chose.
enum class BaseTablesMode : std::int32_t {
    Tables = 0,
    Schemas = 1,
    Catalogs = 2,
    TableTypes = 3
};

enum BaseTableTypeFlag : std::uint32_t {
    kTableTypeTable = 0x1,
    kTableTypeView = 0x2,
    kTableTypeSystemTable = 0x4,
    kTableTypeAlias = 0x8,
    kTableTypeSynonym = 0x10,
    kTableTypeGlobalTemporary = 0x20,
    kTableTypeLocalTemporary = 0x40,
    kTableTypeAuxiliary = 0x80,
    kTableTypeMaterialized = 0x100,
    kTableTypeImplicit = 0x200,
    kTableTypeAll = 0x3ff,
    kTableTypeNoFilter = 0x400,  // an internal caller: rows are not filtered by type
};

// The forms of SQLTables' arguments that choose its special lists: "%" alone, and an empty text
// (length 0, or SQL_NTS with a NUL first). A null text is neither.
bool isAllMatch(const SQLCHAR* text, SQLSMALLINT length);
bool isEmpty(const SQLCHAR* text, SQLSMALLINT length);

// The type name of one flag ("TABLE", "SYSTEM TABLE", ...), null for anything else.
const char* tableTypeName(std::uint32_t flag);
// The flags a TableType argument names: items split at commas outside quotes, trailing blanks
// and enclosing single quotes removed, each compared byte for byte with the ten names.
std::uint32_t parseTableTypes(std::string_view list);

class BaseTablesInfo : public BaseCatalogInfo {
public:
    explicit BaseTablesInfo(BaseStatement& statement) : BaseCatalogInfo(statement, BaseCatalogKind::Tables) {}

    std::optional<std::string> catalogValue, schemaValue, tableValue;
    std::optional<std::string> catalogPattern, schemaPattern, tablePattern;
    BaseTablesMode mode = BaseTablesMode::Tables;
    std::uint32_t typeFlags = 0;

    // A row the driver found: appended when it passes the schema and table patterns and the
    // type list (TABLES mode), always in the other modes. NULL texts are absent optionals.
    int addDriverRow(const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
                     const std::optional<std::string>& table, const std::optional<std::string>& type);

private:
    bool passesTypeFilter(const std::optional<std::string>& type) const;
};

class BaseGetTypesInfo : public BaseCatalogInfo {
public:
    explicit BaseGetTypesInfo(BaseStatement& statement) : BaseCatalogInfo(statement, BaseCatalogKind::GetTypeInfo) {}
    SQLSMALLINT dataType = 0;
};

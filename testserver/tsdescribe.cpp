// testserver/tsdescribe.cpp
//
// Result-column typing (see the header for the rules, in the order they are tried).
#include "testserver/tsdescribe.h"

#include <sqlite3.h>

#include <cctype>
#include <string>
#include <string_view>

#include "testserver/tsfunctions.h"

namespace ifxtest {

namespace {

// A null pointer gives an empty string, so SQLite's column names, null for expressions, can be
// passed in unchecked. The cast through unsigned char is needed because std::tolower is undefined
// for negative values.
std::string lower(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

IfxType simple(Kind kind, std::uint32_t length)
{
    IfxType t;
    t.kind = kind;
    t.length = length;
    return t;
}

// Answers nothing when the function is no aggregate known here or its argument leads to no catalog
// column, as in SUM(a * b); the caller then falls back to the first row's value.
std::optional<IfxType> aggregateType(sqlite3* db, const SelectItem& item, const std::vector<TableRef>& tables,
                                     TypeCatalog& types)
{
    if (item.function == "count")
        return simple(Kind::Integer, 4);
    if (item.function == "avg")
        return simple(Kind::Float, 8);
    if (item.function != "min" && item.function != "max" && item.function != "sum")
        return std::nullopt;
    const ColumnDef* column = resolveColumn(db, item.argument, tables, types);
    if (!column)
        return std::nullopt;
    IfxType t = column->type;
    // Over no rows these aggregates give NULL, even for a NOT NULL column.
    t.notNull = false;
    // The sum of small integers can outgrow their type: two INTEGER values of 2000000000 add up to
    // 4000000000. INT8, SERIAL8 and the other numeric types pass on to the lines below.
    if (item.function == "sum") {
        if (t.kind == Kind::SmallInt || t.kind == Kind::Integer || t.kind == Kind::Serial)
            return simple(Kind::Int8, 10);
        if (!t.isNumeric())
            return std::nullopt;
    }
    if (t.kind == Kind::Serial)
        t.kind = Kind::Integer;
    if (t.kind == Kind::Serial8)
        t.kind = Kind::Int8;
    return t;
}

// The statement must stand on a row. A NULL value falls to the default and becomes VARCHAR(255).
IfxType firstRowType(sqlite3_stmt* s, int c)
{
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER: {
        std::int64_t v = sqlite3_column_int64(s, c);
        // -2147483648 goes to INT8 because Informix keeps that bit pattern of an INTEGER for NULL.
        return v >= -2147483647LL && v <= 2147483647LL ? simple(Kind::Integer, 4) : simple(Kind::Int8, 10);
    }
    case SQLITE_FLOAT: return simple(Kind::Float, 8);
    case SQLITE_BLOB: return simple(Kind::Byte, 56);
    default: return simple(Kind::VarChar, 255);
    }
}

}  // namespace

const ColumnDef* resolveColumn(sqlite3* db, const ColumnRef& ref, const std::vector<TableRef>& tables,
                               TypeCatalog& types)
{
    if (!ref.known())
        return nullptr;
    auto schemaOf = [](const std::string& name) { return isCatalogTable(name) ? "informix" : "main"; };
    for (const TableRef& t : tables) {
        if (!ref.qualifier.empty() && ref.qualifier != t.alias && ref.qualifier != t.name)
            continue;
        // The first table that passes the qualifier test settles a "#n": a number past its last
        // column gives null without trying later tables. Digits must follow the '#', since
        // std::stoul throws without them.
        if (ref.column[0] == '#') {
            const std::vector<ColumnDef>* columns = types.table(db, schemaOf(t.name), t.name);
            std::size_t n = std::stoul(ref.column.substr(1));
            return columns && n < columns->size() ? &(*columns)[n] : nullptr;
        }
        if (const ColumnDef* c = types.column(db, schemaOf(t.name), t.name, ref.column))
            return c;
    }
    return nullptr;
}

// Works in two passes: the first types what it can without running the query, the second fills the
// gaps from one row. The statement must not be in the middle of a run, as it may be stepped and
// reset here.
std::vector<ResultColumn> describeResult(sqlite3* db, sqlite3_stmt* s, int count, const Rewrite* rewrite,
                                         TypeCatalog& types)
{
    std::vector<ResultColumn> out(static_cast<std::size_t>(count));
    const std::vector<SelectItem>* items = nullptr;
    // Items and result columns are paired by position, so the counts must agree and no item may be
    // a star. SELECT * on a one-column table passes the count test, yet its item describes no
    // single column.
    if (rewrite && static_cast<int>(rewrite->items.size()) == count) {
        items = &rewrite->items;
        // The loop binds its range once at the start, so clearing the pointer inside it is
        // harmless.
        for (const SelectItem& item : *items)
            if (item.star)
                items = nullptr;
    }
    std::vector<bool> known(out.size(), false);
    bool needRow = false;
    static const std::vector<TableRef> noTables;
    const std::vector<TableRef>& tables = rewrite ? rewrite->tables : noTables;
    for (int c = 0; c < count; ++c) {
        ResultColumn& r = out[static_cast<std::size_t>(c)];
        const SelectItem* item = items ? &(*items)[static_cast<std::size_t>(c)] : nullptr;
        // SQLite gives null for these three when the column is an expression, which sends it on to
        // the rules below.
        const char* schema = sqlite3_column_database_name(s, c);
        const char* table = sqlite3_column_table_name(s, c);
        const char* origin = sqlite3_column_origin_name(s, c);
        // A column named as it is stored keeps its case: a delimited "Col A" is no "col a".
        const char* written = sqlite3_column_name(s, c);
        r.name = item                                                  ? item->name
            : origin && written && std::string_view(origin) == written ? written
                                                                       : lower(written);
        if (schema && table && origin) {
            // The stored names first (a delimited name keeps its case), then folded.
            const ColumnDef* def = types.column(db, lower(schema), table, origin);
            if (!def)
                def = types.column(db, lower(schema), lower(table), lower(origin));
            if (def) {
                r.type = def->type;
                known[static_cast<std::size_t>(c)] = true;
                continue;
            }
        }
        // Tried after the catalog, so a real column called rowid keeps its declared type.
        if (lower(origin) == "rowid" || lower(sqlite3_column_name(s, c)) == "rowid") {
            r.type = simple(Kind::Integer, 4);
            r.name = "rowid";
        } else if (item && item->castType) {
            r.type = *item->castType;
        } else if (std::optional<IfxType> t = item ? functionResultType(item->function) : std::nullopt) {
            r.type = *t;
        } else if (const ColumnDef* def = item ? resolveColumn(db, item->typeOf, tables, types) : nullptr) {
            // The expression borrows the column's type but not its NOT NULL promise.
            r.type = def->type;
            r.type.notNull = false;
        } else if (std::optional<IfxType> t = item ? aggregateType(db, *item, tables, types) : std::nullopt) {
            r.type = *t;
        } else {
            // Left for after the loop, so that one step serves all the open columns.
            needRow = true;
            continue;
        }
        known[static_cast<std::size_t>(c)] = true;
    }
    if (!needRow)
        return out;
    // Markers without a value count as NULL in SQLite, so a query that compares with one may find
    // no row here. A step that fails is treated as no row too, and its error is not reported.
    bool row = sqlite3_step(s) == SQLITE_ROW;
    for (int c = 0; c < count; ++c)
        if (!known[static_cast<std::size_t>(c)])
            out[static_cast<std::size_t>(c)].type = row ? firstRowType(s, c) : simple(Kind::VarChar, 255);
    // Rewinds the query so that its next run starts at the first row again.
    sqlite3_reset(s);
    return out;
}

}  // namespace ifxtest

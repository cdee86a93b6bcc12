// framework/basecatalog.cpp
//
// What every catalog function shares: the eleven column tables, the check of the statement's
// state before a catalog call, the description of the result from its table, the arguments
// made into a value form and a pattern form, the pattern filter, and the in-memory rows the
// fetch engine is served from. A catalog argument reaches the driver only through these forms;
// the driver quotes or validates them before they touch SQL text.
#include "framework/basecatalog.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/zolike.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/basedescribe.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/baseinfo.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "framework/basewide.h"
#include "resources/tzmessageids.h"
#include "statement/basevalue.h"

namespace {
// Column order is a contract in these tables. Callers count columns from 1, and getColumnValue()
// tests positions 1, 5 and 10 by number, so inserting or moving an entry changes which column
// those tests hit. An entry holds name, SQL type, nullability and length; the length is 0 for the
// numeric types.
constexpr CatalogColumnDef kColumnPrivilegesColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},  {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128}, {"COLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"GRANTOR", SQL_VARCHAR, SQL_NULLABLE, 128},    {"GRANTEE", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"PRIVILEGE", SQL_VARCHAR, SQL_NO_NULLS, 128},  {"IS_GRANTABLE", SQL_VARCHAR, SQL_NULLABLE, 3},
};
constexpr CatalogColumnDef kColumnsColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},      {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},     {"COLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},       {"TYPE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"COLUMN_SIZE", SQL_INTEGER, SQL_NULLABLE, 0},      {"BUFFER_LENGTH", SQL_INTEGER, SQL_NULLABLE, 0},
    {"DECIMAL_DIGITS", SQL_SMALLINT, SQL_NULLABLE, 0},  {"NUM_PREC_RADIX", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"NULLABLE", SQL_SMALLINT, SQL_NO_NULLS, 0},        {"REMARKS", SQL_VARCHAR, SQL_NULLABLE, 254},
    {"COLUMN_DEF", SQL_VARCHAR, SQL_NULLABLE, 254},     {"SQL_DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"DATETIME_CODE", SQL_SMALLINT, SQL_NULLABLE, 0},   {"CHAR_OCTET_LENGTH", SQL_INTEGER, SQL_NULLABLE, 0},
    {"ORDINAL_POSITION", SQL_INTEGER, SQL_NO_NULLS, 0}, {"IS_NULLABLE", SQL_VARCHAR, SQL_NULLABLE, 254},
};
// Two columns here name a catalog: 1 (PKTABLE_CAT) and 5 (FKTABLE_CAT). getColumnValue() relies on
// both positions when catalog names must read NULL.
constexpr CatalogColumnDef kForeignKeysColumns[] = {
    {"PKTABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},  {"PKTABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"PKTABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128}, {"PKCOLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"FKTABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},  {"FKTABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"FKTABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128}, {"FKCOLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"KEY_SEQ", SQL_SMALLINT, SQL_NO_NULLS, 0},       {"UPDATE_RULE", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"DELETE_RULE", SQL_SMALLINT, SQL_NULLABLE, 0},   {"FK_NAME", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"PK_NAME", SQL_VARCHAR, SQL_NULLABLE, 128},      {"DEFERRABILITY", SQL_SMALLINT, SQL_NULLABLE, 0},
};
// Column 1 is a type name, not a catalog, so getColumnValue() exempts this table from its rule for
// column 1. NUM_PREC_RADIX is SQL_INTEGER here but SQL_SMALLINT in the column tables, and the
// declared type decides which conversion the value takes.
constexpr CatalogColumnDef kGetTypeInfoColumns[] = {
    {"TYPE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},         {"DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"COLUMN_SIZE", SQL_INTEGER, SQL_NULLABLE, 0},         {"LITERAL_PREFIX", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"LITERAL_SUFFIX", SQL_VARCHAR, SQL_NULLABLE, 128},    {"CREATE_PARAMS", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"NULLABLE", SQL_SMALLINT, SQL_NO_NULLS, 0},           {"CASE_SENSITIVE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"SEARCHABLE", SQL_SMALLINT, SQL_NO_NULLS, 0},         {"UNSIGNED_ATTRIBUTE", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"FIXED_PREC_SCALE", SQL_SMALLINT, SQL_NO_NULLS, 0},   {"AUTO_UNIQUE", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"LOCAL_TYPE_NAME", SQL_VARCHAR, SQL_NULLABLE, 128},   {"MINIMUM_SCALE", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"MAXIMUM_SCALE", SQL_SMALLINT, SQL_NULLABLE, 0},      {"SQL_DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"SQL_DATETIME_SUB", SQL_SMALLINT, SQL_NULLABLE, 0},   {"NUM_PREC_RADIX", SQL_INTEGER, SQL_NULLABLE, 0},
    {"INTERVAL_PRECISION", SQL_SMALLINT, SQL_NULLABLE, 0},
};
constexpr CatalogColumnDef kPrimaryKeysColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},  {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128}, {"COLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"KEY_SEQ", SQL_SMALLINT, SQL_NO_NULLS, 0},     {"PK_NAME", SQL_VARCHAR, SQL_NULLABLE, 128},
};
constexpr CatalogColumnDef kProcedureColumnsColumns[] = {
    {"PROCEDURE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},   {"PROCEDURE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"PROCEDURE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},  {"COLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"COLUMN_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},      {"DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"TYPE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},       {"COLUMN_SIZE", SQL_INTEGER, SQL_NULLABLE, 0},
    {"BUFFER_LENGTH", SQL_INTEGER, SQL_NULLABLE, 0},     {"DECIMAL_DIGITS", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"NUM_PREC_RADIX", SQL_SMALLINT, SQL_NULLABLE, 0},   {"NULLABLE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"REMARKS", SQL_VARCHAR, SQL_NULLABLE, 254},         {"COLUMN_DEF", SQL_VARCHAR, SQL_NULLABLE, 254},
    {"SQL_DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},    {"SQL_DATETIME_SUB", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"CHAR_OCTET_LENGTH", SQL_INTEGER, SQL_NULLABLE, 0}, {"ORDINAL_POSITION", SQL_INTEGER, SQL_NO_NULLS, 0},
    {"IS_NULLABLE", SQL_VARCHAR, SQL_NULLABLE, 254},
};
constexpr CatalogColumnDef kProceduresColumns[] = {
    {"PROCEDURE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},   {"PROCEDURE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"PROCEDURE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},  {"NUM_INPUT_PARAMS", SQL_INTEGER, SQL_NULLABLE, 0},
    {"NUM_OUTPUT_PARAMS", SQL_INTEGER, SQL_NULLABLE, 0}, {"NUM_RESULT_SETS", SQL_INTEGER, SQL_NULLABLE, 0},
    {"REMARKS", SQL_VARCHAR, SQL_NULLABLE, 254},         {"PROCEDURE_TYPE", SQL_SMALLINT, SQL_NULLABLE, 0},
};
// The first column is the numeric SCOPE, which is why this table too is exempt from the
// catalog-name rule for column 1.
constexpr CatalogColumnDef kSpecialColumnsColumns[] = {
    {"SCOPE", SQL_SMALLINT, SQL_NULLABLE, 0},          {"COLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},      {"TYPE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"COLUMN_SIZE", SQL_INTEGER, SQL_NULLABLE, 0},     {"BUFFER_LENGTH", SQL_INTEGER, SQL_NULLABLE, 0},
    {"DECIMAL_DIGITS", SQL_SMALLINT, SQL_NULLABLE, 0}, {"PSEUDO_COLUMN", SQL_SMALLINT, SQL_NULLABLE, 0},
};
// getColumnValue() knows two positions of this table by number: 5 (INDEX_QUALIFIER) and 10
// (ASC_OR_DESC). Both have workarounds tied to them.
constexpr CatalogColumnDef kStatisticsColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"NON_UNIQUE", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"INDEX_QUALIFIER", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"INDEX_NAME", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"ORDINAL_POSITION", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"COLUMN_NAME", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"ASC_OR_DESC", SQL_CHAR, SQL_NULLABLE, 1},
    {"CARDINALITY", SQL_INTEGER, SQL_NULLABLE, 0},
    {"PAGES", SQL_INTEGER, SQL_NULLABLE, 0},
    {"FILTER_CONDITION", SQL_VARCHAR, SQL_NULLABLE, 128},
};
constexpr CatalogColumnDef kTablePrivilegesColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},  {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128}, {"GRANTOR", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"GRANTEE", SQL_VARCHAR, SQL_NO_NULLS, 128},    {"PRIVILEGE", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"IS_GRANTABLE", SQL_VARCHAR, SQL_NULLABLE, 3},
};
// TABLE_NAME may be NULL here, unlike in the other tables that have it, because SQLTables can also
// list just catalogs, schemas or table types.
constexpr CatalogColumnDef kTablesColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},  {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NULLABLE, 128}, {"TABLE_TYPE", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"REMARKS", SQL_VARCHAR, SQL_NULLABLE, 254},
};
}  // namespace

// The span points into a constant table with static storage, so a BaseCatalogInfo can keep it for
// its whole life without copying.
std::span<const CatalogColumnDef> catalogColumns(BaseCatalogKind kind)
{
    switch (kind) {
    case BaseCatalogKind::GetTypeInfo: return kGetTypeInfoColumns;
    case BaseCatalogKind::ColumnPrivileges: return kColumnPrivilegesColumns;
    case BaseCatalogKind::Columns: return kColumnsColumns;
    case BaseCatalogKind::ForeignKeys: return kForeignKeysColumns;
    case BaseCatalogKind::PrimaryKeys: return kPrimaryKeysColumns;
    case BaseCatalogKind::ProcedureColumns: return kProcedureColumnsColumns;
    case BaseCatalogKind::Procedures: return kProceduresColumns;
    case BaseCatalogKind::SpecialColumns: return kSpecialColumnsColumns;
    case BaseCatalogKind::Statistics: return kStatisticsColumns;
    case BaseCatalogKind::TablePrivileges: return kTablePrivilegesColumns;
    case BaseCatalogKind::Tables: return kTablesColumns;
    }
    // A kind without a case yields an empty span: its rows get no values, getColumnValue() refuses
    // each column number, and defineCatalogColumns() describes zero columns.
    return {};
}

// ---- The result object

BaseCatalogInfo::BaseCatalogInfo(BaseStatement& statement, BaseCatalogKind kind)
    : statement_(statement), kind_(kind), columns_(catalogColumns(kind))
{
}

BaseCatalogInfo::~BaseCatalogInfo()
{
    // savedIRD_ is set only when this result was pushed over another one, and popCatalogInfo()
    // moves it out. A popped result therefore restores nothing a second time.
    if (savedIRD_)
        statement_.ird_ = std::move(savedIRD_);
    // With results A, B and C stacked, C puts back B's descriptor, then B's destructor puts back
    // A's. In the opposite order the statement would end up with B's descriptor after A's result.
    previous_.reset();  // after the IRD: each result below restores its own in turn
}

// Remembers the result that is on top now, which may be none, so that the destructor can take off
// whatever is pushed during this object's life.
BaseCatalogNesting::BaseCatalogNesting(BaseStatement& statement)
    : statement_(statement), outer_(statement.catalogInfo.get())
{
}

BaseCatalogNesting::~BaseCatalogNesting()
{
    // The bottom result is never popped, since it has no previous_. If the scope began over A and
    // B and C were pushed, both go and A is on top again. If it began with no result and A and B
    // were pushed, B goes and A stays as the statement's result.
    while (statement_.catalogInfo && statement_.catalogInfo.get() != outer_ && statement_.catalogInfo->previous_)
        statement_.popCatalogInfo();
}

BaseCatalogRow& BaseCatalogInfo::appendRow()
{
    BaseCatalogRow& row = rows_.emplace_back();
    // One value per column of the table, so compare() and getColumnValue() can index by column
    // number without checking the size of the row.
    row.values.resize(columns_.size());
    // Taken after the row was added, so the first row gets 1. sortRows() uses it to keep rows with
    // equal keys in the order they were appended.
    row.sequence = static_cast<std::int32_t>(rows_.size());
    return row;
}

// Keys are column numbers from 1, most significant first, and the first difference decides. The
// numbers are not checked, so a key outside 1 to the column count would index outside the row.
int BaseCatalogInfo::compare(const BaseCatalogRow& a, const BaseCatalogRow& b, std::span<const int> keys) const
{
    for (const int key : keys) {
        const BaseCatalogValue& x = a.values[static_cast<std::size_t>(key - 1)];
        const BaseCatalogValue& y = b.values[static_cast<std::size_t>(key - 1)];
        // NULL sorts before any value. Two NULLs count as equal and the next key decides, so
        // removeDuplicates() can also drop rows that agree in their NULLs.
        if (x.null != y.null)
            return x.null ? -1 : 1;
        if (x.null)
            continue;
        // The column type is not consulted: the number is compared first, and the text matters
        // only when the numbers are equal.
        if (x.number != y.number)
            return x.number < y.number ? -1 : 1;
        // Bytes as unsigned, so UTF-8 compares in code-point order.
        const int c = x.text.compare(y.text);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

void BaseCatalogInfo::sortRows(std::span<const int> keys)
{
    std::stable_sort(rows_.begin(), rows_.end(), [&](const BaseCatalogRow& a, const BaseCatalogRow& b) {
        const int c = compare(a, b, keys);
        // The tie-break restores append order even if the rows were sorted by other keys before,
        // which a stable sort alone would not do.
        return c != 0 ? c < 0 : a.sequence < b.sequence;
    });
}

// The rows must already be sorted by the same keys, because std::unique compares neighbours only.
// Rows keyed A, B, A would all stay, while A, A, B becomes A, B. The first row of each run
// survives, which after sortRows() is the one appended earliest.
void BaseCatalogInfo::removeDuplicates(std::span<const int> keys)
{
    auto last = std::unique(rows_.begin(), rows_.end(),
                            [&](const BaseCatalogRow& a, const BaseCatalogRow& b) { return compare(a, b, keys) == 0; });
    rows_.erase(last, rows_.end());
}

// currentRow_ is the number of the current row counted from 1, with 0 meaning before the first.
// With two rows, the first two calls move to 1 and 2, and the third sets `end` and stays on 2. The
// end is reported through `end`; the return value is 0 either way.
int BaseCatalogInfo::nextRow(bool& end)
{
    end = currentRow_ >= rows_.size();
    if (!end)
        ++currentRow_;
    return 0;
}

// A row number that does not exist is an answer in `status`, not an error: nothing is posted and
// the current row stays where it was. With three rows, 3 is found and 4 gives SQL_ROW_NOROW. A
// later nextRow() goes on from the row found here.
int BaseCatalogInfo::seekRow(SQLLEN row, SQLUSMALLINT& status)
{
    // Row 0 and negative numbers name no row: reading rows[-1] must never happen.
    if (row < 1 || static_cast<std::size_t>(row) > rows_.size()) {
        status = SQL_ROW_NOROW;
        return 0;
    }
    currentRow_ = static_cast<std::size_t>(row);
    status = SQL_ROW_SUCCESS;
    return 0;
}

int BaseCatalogInfo::getColumnValue(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out)
{
    // nextRow() or seekRow() must have reached a row first. Before that currentRow_ is 0, and the
    // index currentRow_ - 1 below would wrap to a huge number.
    if (currentRow_ < 1 || currentRow_ > rows_.size()) {
        postError(kKindInvalidCursorState);
        return 1;
    }
    if (column < 1 || column > columns_.size()) {
        postError(kKindInvalidNumber);
        return 1;
    }
    const BaseCatalogValue& value = rows_[currentRow_ - 1].values[column - 1u];
    // WorkArounds 0x2: the catalog names read NULL (column 1 except where it is no catalog, and
    // FKTABLE_CAT and INDEX_QUALIFIER); 0x10: INDEX_QUALIFIER reads NULL.
    const std::uint32_t workArounds = statement_.connection().workArounds();
    const bool catalogName =
        (column == 1 && kind_ != BaseCatalogKind::GetTypeInfo && kind_ != BaseCatalogKind::SpecialColumns) ||
        (column == 5 && (kind_ == BaseCatalogKind::ForeignKeys || kind_ == BaseCatalogKind::Statistics));
    if ((catalogName && (workArounds & kWorkAroundNoCatalogLength)) ||
        (column == 5 && kind_ == BaseCatalogKind::Statistics && (workArounds & kWorkAroundNoIndexQualifier)))
        return out.setNull();
    // The workarounds above come first, so a catalog name they suppress reads NULL even when the
    // row holds one.
    if (value.null)
        return out.setNull();
    // WorkArounds2 0x2000: ASC_OR_DESC asked as SQL_C_WCHAR is its one narrow byte, for the
    // applications that read that answer as narrow text.
    if (kind_ == BaseCatalogKind::Statistics && column == 10 && cType == SQL_C_WCHAR && !value.text.empty() &&
        (statement_.connection().options().workArounds2 & kWorkAround2NarrowAscOrDesc)) {
        out.setValue(value.text.data(), 1, true, 1);
        return 0;
    }
    switch (columns_[column - 1u].sqlType) {
    case SQL_SMALLINT: {
        // The value is copied into a 16-bit variable because the conversion gets an address and a
        // size: passing the first two bytes of the wider number would give the wrong half on a
        // big-endian machine. A number outside the 16-bit range would wrap.
        const auto number = static_cast<std::int16_t>(value.number);
        return statement_.convertCatalogValue(column, cType, out, &number, sizeof number, VK_SMALLINT);
    }
    case SQL_INTEGER:
        return statement_.convertCatalogValue(column, cType, out, &value.number, sizeof value.number, VK_INTEGER);
    // The character columns, SQL_VARCHAR and the SQL_CHAR of ASC_OR_DESC. The length is passed
    // along, so the text need not end in a NUL.
    default: return statement_.convertCatalogValue(column, cType, out, value.text.data(), value.text.size(), VK_CHAR);
    }
}

// ---- The statement's side

int BaseStatement::convertCatalogValue(SQLUSMALLINT, SQLSMALLINT, BaseOutString&, const void*, std::size_t, int)
{
    // getColumnValue() sends its non-NULL values through this function, apart from the narrow
    // ASC_OR_DESC byte, so with this version such a read fails with a posted error.
    postError(kKindNotImplemented);
    return 1;
}

// Puts `info` on top of the statement's results and takes ownership of it. Call it before
// defineCatalogColumns(): it zeroes the column count, and the descriptor to be filled is in place
// only afterwards.
int BaseStatement::pushCatalogInfo(std::unique_ptr<BaseCatalogInfo> info)
{
    info->savedColumnCount_ = resultColumnCount;
    // The first result describes itself in the statement's own IRD. A further one gets a new IRD,
    // so the columns of the result below survive. It is created before the statement is changed,
    // so on failure the statement still has its old result and only `info` is destroyed.
    if (catalogInfo) {
        std::unique_ptr<BaseIRD> fresh = makeOrReport<BaseIRDWR>(*this);
        if (!fresh)
            return 1;
        info->savedIRD_ = std::exchange(ird_, std::move(fresh));
    }
    // The old top must move into previous_ before catalogInfo is assigned, otherwise that
    // assignment would destroy it.
    info->previous_ = std::move(catalogInfo);
    resultColumnCount = 0;
    resultDescribed = false;
    catalogInfo = std::move(info);
    return 0;
}

void BaseStatement::popCatalogInfo()
{
    // Held in a local so the result stays alive while its saved state is handed back. Its
    // savedIRD_ and previous_ are moved out below, so destroying it on return leaves the restored
    // results alone.
    std::unique_ptr<BaseCatalogInfo> top = std::move(catalogInfo);
    if (!top)
        return;
    if (top->savedIRD_)
        ird_ = std::move(top->savedIRD_);
    resultColumnCount = top->savedColumnCount_;
    resultDescribed = true;
    catalogInfo = std::move(top->previous_);
}

// Prepares the statement for a new catalog call. An open cursor is refused unless the workaround
// option is on; in that case it is reset like any other used statement.
int BaseStatement::checkCatalogCallState()
{
    if (cursorState_ == BaseCursorState::CursorOpen) {
        if (!(connection_.options().workArounds2 & kWorkAround2CatalogResetsCursor)) {
            postError(kKindInvalidCursorState);
            return 1;
        }
    }
    if (cursorState_ != BaseCursorState::Allocated && resetStatement(false, false) != 0)
        return 1;
    // Drops the whole stack of earlier results, and their destructors put the statement's first
    // IRD back. This also covers a result left by a call that failed before openCatalogResult(),
    // where the state can still be Allocated and no reset ran above.
    catalogInfo.reset();
    kind_ = BaseStatementKind::CatalogResult;
    return 0;
}

// Fills the statement's current IRD from the table of `kind`. A `widenedColumn` of 0 means that no
// column is to be widened.
int BaseStatement::defineCatalogColumns(BaseCatalogKind kind, SQLSMALLINT widenedColumn)
{
    const std::span<const CatalogColumnDef> table = catalogColumns(kind);
    const auto count = static_cast<SQLSMALLINT>(table.size());
    if (ird().setRecordCount(count) != 0)
        return 1;
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        // The table counts from 0 and the descriptor records from 1, so record 1 takes entry 0.
        const CatalogColumnDef& def = table[static_cast<std::size_t>(i - 1)];
        BaseIRDRecord& record = *ird().irdRecord(i);
        record.name = def.name;
        record.setType(def.sqlType);
        record.length = def.length;
        // Only character columns get an octet length: a 128 character VARCHAR has 128 in both
        // fields, a SMALLINT has 0 in both.
        record.octetLength = isCharacterOrBinaryType(def.sqlType) ? static_cast<SQLLEN>(def.length) : 0;
        record.precision = record.scale = 0;
        record.nullable = static_cast<SQLSMALLINT>(def.nullable);
        // Clears this one bit and keeps the other flags. The fields around it are overwritten
        // outright, whatever the record held before.
        record.recFlags &= static_cast<std::uint16_t>(~kRecUnsigned);
        record.searchable = SQL_PRED_NONE;
        record.updatable = SQL_ATTR_READONLY;
        record.typeInfo = nullptr;
    }
    resultColumnCount = count;
    resultDescribed = true;
    setDefaultColumnSizes(*this);
    // Written after the default sizes so that they are worked out from the table's length, and so
    // that they cannot replace the 260. Only `length` changes here; the octet length is left as it
    // was.
    if ((connection_.flags() & kConnUseLongQualifiers) && widenedColumn > 0 && widenedColumn <= count)
        ird().irdRecord(widenedColumn)->length = 260;
    return 0;
}

// Goes through UTF-16 so that letters of several bytes fold too, not just ASCII. If `text` cannot
// be converted it is left unchanged and the result is 1.
int foldIdentifier(std::string& text, ZoTextEncoding encoding, bool upper)
{
    std::u16string wide;
    if (convertToUtf16(text, encoding, wide) != 0)
        return 1;
    // Each unit is folded alone with the one-to-one mapping, so the number of units stays the same
    // and a letter such as ß, whose capital form is two letters, is kept. Half of a surrogate pair
    // is no character by itself, so characters outside the basic plane keep their case.
    for (char16_t& unit : wide)
        if (!U16_IS_SURROGATE(unit))
            unit = static_cast<char16_t>(upper ? u_toupper(unit) : u_tolower(unit));
    return convertFromUtf16(wide, encoding, text);
}

namespace {

std::uint32_t nameTooLongMessage(SQLUSMALLINT infoType)
{
    switch (infoType) {
    case SQL_MAX_CATALOG_NAME_LEN: return kMsgCatalogNameTooLong;
    case SQL_MAX_SCHEMA_NAME_LEN: return kMsgSchemaNameTooLong;
    case SQL_MAX_TABLE_NAME_LEN: return kMsgTableNameTooLong;
    case SQL_MAX_COLUMN_NAME_LEN: return kMsgColumnNameTooLong;
    // Any limit not listed above ends here, so a new kind of name needs its own case to avoid the
    // procedure message.
    default: return kMsgProcedureNameTooLong;
    }
}

// Quoted with `quote` at both ends and every inner quote doubled.
bool isQuotedIdentifier(std::string_view text, char quote)
{
    // A quote character of blank or 0 means that quoting is not available. The size test keeps a
    // single quote character from counting as both the opening and the closing one.
    if (quote == ' ' || quote == 0 || text.size() < 2 || text.front() != quote || text.back() != quote)
        return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    // At a quote, i steps to the next character, which must be a quote as well. "a""b" passes;
    // "a"b" fails at the b, and "a"" fails because its inner quote has no partner. An empty pair
    // "" passes.
    for (std::size_t i = 0; i < inner.size(); ++i)
        if (inner[i] == quote && (++i >= inner.size() || inner[i] != quote))
            return false;
    return true;
}

// Call it only on text that isQuotedIdentifier() accepted: it drops both ends unseen and skips the
// character after each inner quote. "a""b" becomes a"b.
std::string unquoteIdentifier(std::string_view text, char quote)
{
    std::string out;
    const std::string_view inner = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == quote)
            ++i;
    }
    return out;
}

std::size_t characterCount(std::string_view text, ZoTextEncoding encoding)
{
    std::u16string wide;
    // Text that cannot be converted is measured in bytes instead, so the length check still has a
    // number to work with. The conversion's error is discarded because the call goes on.
    if (convertToUtf16(text, encoding, wide) != 0) {
        discardLastError();
        return text.size();
    }
    std::size_t count = 0;
    // A surrogate pair is two units but one character, so its second half is not counted.
    for (const char16_t unit : wide)
        count += U16_IS_TRAIL(unit) ? 0 : 1;
    return count;
}
}  // namespace

// Makes the value form (escapes removed) and, when `pattern` is given, the pattern form of one
// argument. Both are written only at the very end, so they stay as the caller set them when the
// argument is absent, when it restricts nothing, and on an error. A result of 0 therefore does not
// mean that `value` is set.
int BaseStatement::normalizeCatalogArgument(const SQLCHAR* text, SQLSMALLINT length, SQLUSMALLINT maxLengthInfo,
                                            std::optional<std::string>& value, std::optional<std::string>* pattern)
{
    const bool metadataId = (options.optionFlags & BaseStatementOptions::kMetadataId) != 0;
    if (!text) {
        if (!metadataId)
            return 0;
        // With SQL_ATTR_METADATA_ID on, a null name is an error, except where the driver's limit
        // for that name is 0, or for the column name in SQLSpecialColumns, which takes no such
        // argument. Starting at 1 keeps the limit from reading as 0 by accident.
        SQLUINTEGER maximum = 1;
        if ((maxLengthInfo == SQL_MAX_COLUMN_NAME_LEN && currentApi() == SQL_API_SQLSPECIALCOLUMNS) ||
            (connection_.getInfoValue(maxLengthInfo, maximum) == 0 && maximum == 0))
            return 0;
        postError(kKindNullPointer);
        return 1;
    }
    // A negative length other than SQL_NTS would read past the caller's text, and a NUL inside a
    // counted text would carry into the SQL the driver builds: both are refused before any copy.
    if (!BaseInString::isValidLength(text, length)) {
        postError(kKindInvalidLength);
        return 1;
    }
    const ZoTextEncoding encoding = connection_.narrowEncoding();
    SQLUINTEGER identifierCase = 0;
    char quote = ' ', escape = 0;
    if (connection_.getInfoValue(SQL_IDENTIFIER_CASE, identifierCase) != 0 ||
        connection_.getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR, quote) != 0 ||
        connection_.getInfoChar(SQL_SEARCH_PATTERN_ESCAPE, escape) != 0)
        return 1;
    // Still a view of the caller's buffer; the text is first copied into `form`.
    std::string_view given = length == SQL_NTS
        ? std::string_view(reinterpret_cast<const char*>(text))
        : std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    if (metadataId) {
        const std::size_t first = given.find_first_not_of(' ');
        given = first == std::string_view::npos ? std::string_view() : given.substr(first);
        // Blanks are trimmed from identifiers only: "  EMP " becomes EMP. For text of blanks alone
        // find_last_not_of() returns npos, npos + 1 wraps to 0, and the view stays empty.
        given = given.substr(0, given.find_last_not_of(' ') + 1);
    }
    const bool quoted = isQuotedIdentifier(given, quote);
    std::string form;
    if (pattern) {
        // A lone % matches any name, so the argument is treated as absent. For an identifier % is
        // an ordinary character and goes on.
        if (!metadataId && given == "%")
            return 0;
        if (metadataId && escape != 0 && !quoted) {
            // An identifier is meant literally, so its wildcard characters are escaped: with a
            // backslash as escape, A_B becomes A\_B and will not match AXB.
            for (const char c : given) {
                if (c == '%' || c == '_')
                    form += escape;
                form += c;
            }
        } else {
            form = given;
        }
    } else {
        form = given;
    }
    if (quoted) {
        // Starts again from `given`, because the quotes have to go before anything is escaped.
        // Quoted names skip the case folding below and keep their case.
        form = unquoteIdentifier(given, quote);
        if (pattern && metadataId && escape != 0) {
            std::string escaped;
            for (const char c : form) {
                if (c == '%' || c == '_')
                    escaped += escape;
                escaped += c;
            }
            form = std::move(escaped);
        }
    } else if (metadataId && identifierCase != SQL_IC_SENSITIVE) {
        // An unquoted identifier takes the case in which the data source stores such names: lower
        // for SQL_IC_LOWER, upper for the rest, so SQL_IC_MIXED folds to upper as well.
        if (foldIdentifier(form, encoding, identifierCase != SQL_IC_LOWER) != 0)
            return 1;
    }
    std::string valueForm = form;
    // The catalog argument of SQLTables skips the escape handling, so both of its forms keep their
    // escape characters.
    const bool tablesCatalog = currentApi() == SQL_API_SQLTABLES && maxLengthInfo == SQL_MAX_CATALOG_NAME_LEN;
    if (pattern && escape != 0 && !tablesCatalog) {
        // The value loses its escapes (a last one stays); the pattern keeps those before a
        // wildcard or another escape only.
        valueForm.clear();
        std::string patternForm;
        for (std::size_t i = 0; i < form.size(); ++i) {
            const char c = form[i];
            if (c == escape && i + 1 < form.size()) {
                const char next = form[i + 1];
                valueForm += next;
                if (next == '%' || next == '_' || next == escape)
                    patternForm += c;
                patternForm += next;
                ++i;
                continue;
            }
            valueForm += c;
            patternForm += c;
        }
        form = std::move(patternForm);
    }
    SQLUINTEGER maximum = 0;
    if (connection_.getInfoValue(maxLengthInfo, maximum) != 0)
        return 1;
    // The limit applies to the name itself, so quotes and escapes are gone by now: "A_B" in quotes
    // counts as 3 characters, not 5.
    const std::size_t characters = characterCount(valueForm, encoding);
    if (characters > maximum) {
        postErrorMessage(kKindInvalidLength, nameTooLongMessage(maxLengthInfo))
            ->addTextParamInEncoding(valueForm, encoding)
            ->addUnsignedParam(maximum);
        return 1;
    }
    // With a limit of 0, only an empty name got past the check above. It is accepted when the
    // caller passed an empty text, but counted text that became empty, such as blanks in
    // identifier mode or a bare pair of quotes, is refused.
    if (maximum == 0) {
        if (valueForm.empty() && length != SQL_NTS && length != 0) {
            postError(kKindNotImplemented);
            return 1;
        }
    } else if ((connection_.workArounds() & kWorkAroundUpperCaseNames) && !quoted) {
        // Both forms are folded together; otherwise the value and the pattern of the same argument
        // would differ in case.
        if (foldIdentifier(valueForm, encoding, true) != 0 || foldIdentifier(form, encoding, true) != 0)
            return 1;
    }
    value = std::move(valueForm);
    if (pattern)
        *pattern = std::move(form);
    return 0;
}

// Filters one name against a pattern made by normalizeCatalogArgument(). An absent pattern accepts
// everything, even NULL, while a NULL name fails any pattern that is present.
bool BaseStatement::matchSearchPattern(const std::optional<std::string>& value,
                                       const std::optional<std::string>& pattern)
{
    if (!pattern)
        return true;
    if (!value)
        return false;
    SQLUINTEGER identifierCase = 0, quotedCase = 0;
    char quote = ' ', escape = 0;
    if (connection_.getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR, quote) != 0 ||
        connection_.getInfoChar(SQL_SEARCH_PATTERN_ESCAPE, escape) != 0 ||
        connection_.getInfoValue(SQL_IDENTIFIER_CASE, identifierCase) != 0 ||
        connection_.getInfoValue(SQL_QUOTED_IDENTIFIER_CASE, quotedCase) != 0) {
        // There is no error result here: if a setting or a conversion fails, the error is
        // discarded and the name counts as not matching.
        discardLastError();
        return false;
    }
    const bool exact =
        quote != ' ' && quote != 0 && quotedCase == SQL_IC_SENSITIVE && identifierCase != SQL_IC_SENSITIVE;
    std::u16string wideValue, widePattern;
    const ZoTextEncoding encoding = connection_.narrowEncoding();
    if (convertToUtf16(*value, encoding, wideValue) != 0 || convertToUtf16(*pattern, encoding, widePattern) != 0) {
        discardLastError();
        return false;
    }
    ZoLikeOptions like;
    like.exact = exact;
    // Through unsigned char first, because a plain char can be signed: 0xA7 would otherwise widen
    // to 0xFFA7 instead of 0x00A7.
    like.escape = static_cast<char16_t>(static_cast<unsigned char>(escape));
    // Without an escape character normalizeCatalogArgument() had to leave % and _ bare in an
    // identifier, so A_B would match AXB if they still worked as wildcards.
    if ((options.optionFlags & BaseStatementOptions::kMetadataId) && escape == 0) {
        // An identifier argument without an escape character is compared whole: the wildcards
        // get characters no name holds.
        like.multiWildcard = like.singleWildcard = u'\uFFFF';
    }
    return likeMatch(wideValue, widePattern, like);
}

// The last step of a catalog call. It reads resultColumnCount, so defineCatalogColumns() must have
// run. With no columns there is nothing to fetch, and the statement is merely Executed, without a
// cursor.
int BaseStatement::openCatalogResult()
{
    resetFetchState();
    cursorState_ = resultColumnCount > 0 ? BaseCursorState::CursorOpen : BaseCursorState::Executed;
    // A cursor name that is already set is kept; a default one is made only when there is none.
    if (resultColumnCount > 0 && cursorName().empty())
        makeDefaultCursorName();
    return 0;
}

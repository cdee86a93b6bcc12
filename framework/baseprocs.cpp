// framework/baseprocs.cpp
//
// SQLTablePrivileges, SQLColumnPrivileges, SQLProcedures and SQLProcedureColumns: each
// normalises its arguments, lets the driver's query hand over the rows it found, filters them by
// the patterns and orders them as ODBC lists them. Privileges add the GRANTEE to the order ODBC
// names (the rows of one privilege granted to several users would otherwise come in the
// server's order); column privileges order by table before column, so two owners' tables of one
// name never interleave.
#include "framework/baseprocs.h"

#include <algorithm>
#include <array>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/basedescribe.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/baseoptions.h"
#include "framework/basestmt.h"
#include "framework/basestring.h"
#include "framework/basewide.h"

namespace {
// The entries are column numbers counted from 1, while the row code below fills values counted
// from 0. Here 6 is the privilege, stored at values[5], and 5 the grantee, stored at values[4].
// The rows therefore go by catalog, schema, table, privilege and then grantee.
constexpr int kTablePrivilegesOrder[] = {1, 2, 3, 6, 5};
// Column privileges have the column name in fourth place, which moves the later columns up by one:
// 7 is the privilege and 6 the grantee.
constexpr int kColumnPrivilegesOrder[] = {1, 2, 3, 4, 7, 6};
constexpr int kProceduresOrder[] = {1, 2, 3};
// This order stops at the procedure name. The order inside one procedure comes from the row
// sequence that sortProcedureRows assigns beforehand.
constexpr int kProcedureColumnsOrder[] = {1, 2, 3};

// A missing text becomes a default BaseCatalogValue, which stays distinct from a text that is
// present but has no characters.
BaseCatalogValue text(const std::optional<std::string>& value)
{
    return value ? BaseCatalogValue::ofText(*value) : BaseCatalogValue();
}

BaseCatalogValue number(std::int32_t value) { return BaseCatalogValue::ofNumber(value); }

// The class a parameter of this COLUMN_TYPE is ordered in.
int parameterClass(std::int16_t columnType)
{
    switch (columnType) {
    case SQL_RETURN_VALUE: return 1;
    // The three directions share one class, so the ordinal alone orders them. An input/output
    // parameter in second place stays between the first and the third.
    case SQL_PARAM_INPUT:
    case SQL_PARAM_INPUT_OUTPUT:
    case SQL_PARAM_OUTPUT: return 2;
    case SQL_RESULT_COL: return 3;
    // A COLUMN_TYPE outside the ones above, such as SQL_PARAM_TYPE_UNKNOWN, sorts behind the
    // result columns and is still listed.
    default: return 4;
    }
}
}  // namespace

// ---- Rows

int BaseTablePrivilegesInfo::addDriverRow(const BasePrivilegeRow& row)
{
    // A row the patterns reject returns 0, the same as an added row, because filtering is no
    // failure. The catalog is not compared here, as it has no pattern in this build.
    if (!statement().matchSearchPattern(row.schema, schemaPattern) ||
        !statement().matchSearchPattern(row.table, tablePattern))
        return 0;
    auto add = [&](const std::optional<std::string>& privilege) {
        BaseCatalogRow& out = appendRow();
        out.values = {text(row.catalog), text(row.schema), text(row.table),    text(row.grantor),
                      text(row.grantee), text(privilege),  text(row.grantable)};
    };
    // The comparison is exact. Any privilege other than the word ALL passes through as a single
    // row with the driver's own text.
    if (row.privilege != "ALL") {
        add(row.privilege);
        return 0;
    }
    // One ALL row becomes five rows that differ in the privilege alone, with grantor, grantee and
    // grantable repeated. The sequence of this list does not decide the result's order, since
    // tablePrivileges sorts by privilege afterwards.
    for (const char* privilege : {"SELECT", "INSERT", "UPDATE", "REFERENCES", "DELETE"})
        add(std::string(privilege));
    return 0;
}

int BaseColumnPrivilegesInfo::addDriverRow(const BasePrivilegeRow& row)
{
    // The column name is the one argument with a pattern here. columnPrivileges normalises schema
    // and table as plain values for the driver's query, so there is no pattern to test them
    // against.
    if (!statement().matchSearchPattern(row.column, columnPattern))
        return 0;
    // The owner's own privileges are the system's, whoever the driver says granted them.
    const std::optional<std::string> grantor =
        row.schema && row.grantee && *row.schema == *row.grantee ? std::optional<std::string>("_SYSTEM") : row.grantor;
    // The lambda takes the grantor computed above and not row.grantor. For schema app and grantee
    // app the row shows _SYSTEM, while a grantee other than the owner keeps the grantor the driver
    // gave.
    auto add = [&](const std::optional<std::string>& privilege) {
        BaseCatalogRow& out = appendRow();
        out.values = {text(row.catalog), text(row.schema),  text(row.table), text(row.column),
                      text(grantor),     text(row.grantee), text(privilege), text(row.grantable)};
    };
    if (row.privilege != "ALL") {
        add(row.privilege);
        return 0;
    }
    // ALL gives four rows here, without DELETE, because SQL deletes whole rows and grants no
    // DELETE on a single column.
    for (const char* privilege : {"SELECT", "INSERT", "UPDATE", "REFERENCES"})
        add(std::string(privilege));
    return 0;
}

int BaseProceduresInfo::addDriverRow(const std::optional<std::string>& catalog,
                                     const std::optional<std::string>& schema, const std::optional<std::string>& name,
                                     const std::optional<std::string>& remarks, std::int16_t procedureType)
{
    if (!statement().matchSearchPattern(schema, schemaPattern) ||
        !statement().matchSearchPattern(name, procedurePattern))
        return 0;
    // values[3] to values[5] stay as appendRow made them. They are the counts of input parameters,
    // output parameters and result sets, which ODBC reserves.
    BaseCatalogRow& row = appendRow();
    row.values[0] = text(catalog);
    row.values[1] = text(schema);
    row.values[2] = text(name);
    row.values[6] = text(remarks);
    row.values[7] = number(procedureType);
    return 0;
}

// Turns one driver row into one result row and one entry of order_, which sortProcedureRows needs
// later. The rows of a procedure must arrive next to each other, because the running ordinal
// starts again whenever catalog, schema or name differs from the row before.
int BaseProcedureColumnsInfo::addDriverRow(const BaseProcedureColumnRow& in)
{
    if (!statement().matchSearchPattern(in.schema, schemaPattern) ||
        !statement().matchSearchPattern(in.procedure, procedurePattern) ||
        !statement().matchSearchPattern(in.column, columnPattern))
        return 0;
    // havePrevious_ keeps the first row from being compared with previous names that no row has
    // set yet.
    const bool sameProcedure = havePrevious_ && in.catalog == previousCatalog_ && in.schema == previousSchema_ &&
        in.procedure == previousProcedure_;
    // The counter advances even when the driver supplies ordinals. For a return value and
    // parameters a and b without ordinals it goes to 1, back to 0 for the return value, then to 1
    // for a and 2 for b.
    counter_ = sameProcedure ? static_cast<std::uint16_t>(counter_ + 1) : 1;
    havePrevious_ = true;
    previousCatalog_ = in.catalog;
    previousSchema_ = in.schema;
    previousProcedure_ = in.procedure;
    // An ordinal of 0 from the driver means that it gave none, and the place counted here is used.
    std::uint32_t ordinal = in.ordinal != 0 ? in.ordinal : counter_;
    if (in.columnType == SQL_RETURN_VALUE) {
        // The return value stands before the parameters, which still count from 1.
        ordinal = 0;
        // Takes back the step made for this row. Without it the first parameter after a return
        // value would be numbered 2.
        --counter_;
    }

    BaseConnection& connection = statement().connection();
    // Size and radix below must get the same flag, because the radix says how the size is counted:
    // ODBC describes a double as 53 with radix 2 or as 15 with radix 10.
    const bool binary = connection.options().columnFlags & kColumnReportBinaryPrecision;
    const bool odbc2 = connection.environment().isOdbc2();
    const SQLSMALLINT type = in.dataType;
    // Turns the driver's "no value" mark into 0 for the size and length calculations. The decimal
    // digits and radix columns use kNotApplicable instead, since 0 is a real scale and must stay
    // distinguishable from none.
    const auto given = [](std::int32_t value) { return value == BaseProcedureColumnRow::kNoValue ? 0 : value; };

    // The places in v follow the column order of SQLProcedureColumns, counted from 0.
    // describeProcedureParam reads places 4, 5, 7, 9, 11 and 17 of these rows by number, so a
    // change of layout here has to be made there too.
    BaseCatalogRow& row = appendRow();
    auto& v = row.values;
    v[0] = text(in.catalog);
    v[1] = text(in.schema);
    v[2] = text(in.procedure);
    v[3] = text(in.column);
    v[4] = number(in.columnType);
    // An ODBC 2 application gets the old date and time codes: 91, 92 and 93 become 9, 10 and 11.
    // The variable type keeps the ODBC 3 code, on which the calculations below depend.
    v[5] = number(odbc2 && type >= SQL_TYPE_DATE && type <= SQL_TYPE_TIMESTAMP ? type - 82 : type);
    v[6] = text(in.typeName);
    const SQLULEN size = defaultColumnSize(type, static_cast<SQLULEN>(given(in.columnSize)), 2, binary);
    // The size is limited before the cast, so 4294967295 is reported as 2147483647 and does not
    // turn into -1.
    v[7] = number(static_cast<std::int32_t>(std::min<SQLULEN>(size, INT32_MAX)));
    const SQLLEN octets = defaultOctetLength(type, given(in.columnSize),
                                             static_cast<SQLSMALLINT>(given(in.decimalDigits)), given(in.bufferLength));
    // A negative length is reported as 0, and one beyond 32 bits as the largest value that fits.
    v[8] = number(static_cast<std::int32_t>(std::clamp<SQLLEN>(octets, 0, INT32_MAX)));
    const SQLSMALLINT digits = defaultDecimalDigits(type,
                                                    in.decimalDigits == BaseProcedureColumnRow::kNoValue
                                                        ? kNotApplicable
                                                        : static_cast<SQLSMALLINT>(in.decimalDigits));
    // A type without decimal digits leaves the column unset, whereas a scale of 0 is written as 0.
    // The radix below follows the same rule.
    if (digits != kNotApplicable)
        v[9] = number(digits);
    const SQLSMALLINT radix = defaultRadix(
        type, in.radix == BaseProcedureColumnRow::kNoValue ? kNotApplicable : static_cast<SQLSMALLINT>(in.radix),
        binary);
    if (radix != kNotApplicable)
        v[10] = number(radix);
    v[11] = number(in.nullable);
    v[12] = text(in.remarks);
    v[13] = text(in.columnDefault);
    // The verbose type and its subcode in v[15] split the concise code. A timestamp, 93, gives
    // SQL_DATETIME with subcode 3, and the interval 110 gives SQL_INTERVAL with subcode 10. Other
    // types repeat their code and leave v[15] unset. This column keeps the ODBC 3 form for ODBC 2
    // applications as well.
    v[14] = number(type >= 91 && type <= 93 ? SQL_DATETIME : type >= 101 && type <= 113 ? SQL_INTERVAL : type);
    if (type >= 91 && type <= 93)
        v[15] = number(type - 90);
    else if (type >= 101 && type <= 113)
        v[15] = number(type - 100);
    // Copies the clamped length, so it has to come after v[8] is set. Numbers and dates leave this
    // column unset.
    if (isCharacterOrBinaryType(type))
        v[16] = v[8];
    v[17] = number(static_cast<std::int32_t>(ordinal));
    // The driver's own word has priority. Otherwise the text is derived from the NULLABLE value,
    // so that v[11] and v[18] agree: SQL_NO_NULLS gives NO and SQL_NULLABLE gives YES.
    if (in.isNullable)
        v[18] = text(in.isNullable);
    else
        v[18] = BaseCatalogValue::ofText(in.nullable == SQL_NO_NULLS ? "NO" : in.nullable == SQL_NULLABLE ? "YES" : "");
    // Entry i of order_ belongs to the row with sequence i + 1. Each appended row needs exactly
    // one entry, which is why the filter above returns before either is added.
    order_.push_back({parameterClass(in.columnType), ordinal});
    return 0;
}

// Sorts in two passes: by class and ordinal across all procedures, then by procedure. Call it
// once, after the last row has been added: it renumbers the sequences, and these no longer point
// to the matching entries of order_ afterwards.
void BaseProcedureColumnsInfo::sortProcedureRows()
{
    // Class and ordinal first, arrival breaking ties; that order becomes the sequence the sort
    // by procedure keeps within each procedure.
    std::vector<BaseCatalogRow>& all = rows();
    std::stable_sort(all.begin(), all.end(), [&](const BaseCatalogRow& a, const BaseCatalogRow& b) {
        // The sequence counts from 1 and is still the arrival number here, so it finds the row's
        // entry wherever the sort has moved the row. If b with ordinal 2, a with ordinal 1 and a
        // return value arrive in that order, they leave this pass as return value, a, b.
        const Order& x = order_[static_cast<std::size_t>(a.sequence - 1)];
        const Order& y = order_[static_cast<std::size_t>(b.sequence - 1)];
        return x.parameterClass != y.parameterClass ? x.parameterClass < y.parameterClass : x.ordinal < y.ordinal;
    });
    // Without the new numbers the sort by procedure would settle its ties by arrival and undo the
    // pass above.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i].sequence = static_cast<std::int32_t>(i + 1);
    sortRows(kProcedureColumnsOrder);
}

// ---- The driver's queries: without a catalog of its own a driver lists nothing (HYC00)

int BaseStatement::queryTablePrivileges(BaseTablePrivilegesInfo&)
{
    // The 1 ends the chain of steps in tablePrivileges, so nothing is sorted or opened and this
    // diagnostic is the outcome of the call. The three queries below work the same way in their
    // own builds.
    postError(kKindNotImplemented);
    return 1;
}

int BaseStatement::queryColumnPrivileges(BaseColumnPrivilegesInfo&)
{
    postError(kKindNotImplemented);
    return 1;
}

int BaseStatement::queryProcedures(BaseProceduresInfo&)
{
    postError(kKindNotImplemented);
    return 1;
}

// describeProcedureParam builds on this query too, so with this version a parameter looked up in
// the catalog cannot be described, and that call fails as well.
int BaseStatement::queryProcedureColumns(BaseProcedureColumnsInfo&)
{
    postError(kKindNotImplemented);
    return 1;
}

// ---- The builds

namespace {
// A null pointer passes whatever its length says, because an omitted argument has no text to
// measure. A function that requires an argument has to test for null itself, as columnPrivileges
// does.
bool validLengths(std::initializer_list<std::pair<const SQLCHAR*, SQLSMALLINT>> arguments)
{
    return std::all_of(arguments.begin(), arguments.end(),
                       [](const auto& a) { return !a.first || BaseInString::isValidLength(a.first, a.second); });
}
}  // namespace

// Called between the driver's query and the sort. The collected rows belong to catalogInfo and not
// to the server statement, so they outlast the release and can still be sorted and opened.
int BaseStatement::finishCatalogBuild(BaseCatalogKind kind, SQLSMALLINT widenedColumn)
{
    // The driver's query ran on the statement's own server statement, whose release clears the
    // description: the catalog columns are described again.
    if (releaseServerStatement(false) != 0 || defineCatalogColumns(kind, widenedColumn) != 0)
        return 1;
    return 0;
}

SQLRETURN BaseStatement::tablePrivileges(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                         SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength)
{
    return runCatalogBuild(SQL_API_SQLTABLEPRIVILEGES, [&] {
        // The lengths are tested before anything reads the texts and before catalogInfo is
        // replaced.
        if (!validLengths(
                {{catalogName, catalogNameLength}, {schemaName, schemaNameLength}, {tableName, tableNameLength}})) {
            postError(kKindInvalidLength);
            return 1;
        }
        auto owned = std::make_unique<BaseTablePrivilegesInfo>(*this);
        // catalogInfo holds the different info types through a common base, so the concrete type
        // is kept in this reference. Moving the owner leaves the object where it is, and the
        // reference holds until catalogInfo is replaced.
        BaseTablePrivilegesInfo& info = *owned;
        catalogInfo = std::move(owned);
        // The steps run from left to right and the first failure ends them. The patterns must be
        // filled before the query, because addDriverRow tests each row against them as it arrives.
        // The catalog passes nullptr for its pattern: it is a plain value here, while schema and
        // table are kept both as value and as pattern.
        if (defineCatalogColumns(BaseCatalogKind::TablePrivileges, 1) != 0 ||
            normalizeCatalogArgument(catalogName, catalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.catalogValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(schemaName, schemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.schemaValue,
                                     &info.schemaPattern) != 0 ||
            normalizeCatalogArgument(tableName, tableNameLength, SQL_MAX_TABLE_NAME_LEN, info.tableValue,
                                     &info.tablePattern) != 0 ||
            queryTablePrivileges(info) != 0 || finishCatalogBuild(BaseCatalogKind::TablePrivileges) != 0)
            return 1;
        info.sortRows(kTablePrivilegesOrder);
        return openCatalogResult();
    });
}

SQLRETURN BaseStatement::columnPrivileges(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                          SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                          SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return runCatalogBuild(SQL_API_SQLCOLUMNPRIVILEGES, [&] {
        // ODBC requires the table name for this function. The test has to be made here, since
        // validLengths accepts a null pointer.
        if (!tableName) {
            postError(kKindNullPointer);
            return 1;
        }
        if (!validLengths({{catalogName, catalogNameLength},
                           {schemaName, schemaNameLength},
                           {tableName, tableNameLength},
                           {columnName, columnNameLength}})) {
            postError(kKindInvalidLength);
            return 1;
        }
        auto owned = std::make_unique<BaseColumnPrivilegesInfo>(*this);
        BaseColumnPrivilegesInfo& info = *owned;
        catalogInfo = std::move(owned);
        // Schema and table get no pattern, unlike in tablePrivileges, so an underscore in a table
        // name is not a wildcard to the framework. The column name alone is kept as a pattern for
        // addDriverRow.
        if (defineCatalogColumns(BaseCatalogKind::ColumnPrivileges, 1) != 0 ||
            normalizeCatalogArgument(catalogName, catalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.catalogValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(schemaName, schemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.schemaValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(tableName, tableNameLength, SQL_MAX_TABLE_NAME_LEN, info.tableValue, nullptr) !=
                0 ||
            normalizeCatalogArgument(columnName, columnNameLength, SQL_MAX_COLUMN_NAME_LEN, info.columnValue,
                                     &info.columnPattern) != 0 ||
            queryColumnPrivileges(info) != 0 || finishCatalogBuild(BaseCatalogKind::ColumnPrivileges) != 0)
            return 1;
        info.sortRows(kColumnPrivilegesOrder);
        return openCatalogResult();
    });
}

SQLRETURN BaseStatement::procedures(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                    SQLSMALLINT schemaNameLength, SQLCHAR* procName, SQLSMALLINT procNameLength)
{
    return runCatalogBuild(SQL_API_SQLPROCEDURES, [&] {
        if (!validLengths(
                {{catalogName, catalogNameLength}, {schemaName, schemaNameLength}, {procName, procNameLength}})) {
            postError(kKindInvalidLength);
            return 1;
        }
        auto owned = std::make_unique<BaseProceduresInfo>(*this);
        BaseProceduresInfo& info = *owned;
        catalogInfo = std::move(owned);
        // Schema and procedure name are kept as patterns for the row filter, the catalog as a
        // plain value. The order of the steps is that of tablePrivileges.
        if (defineCatalogColumns(BaseCatalogKind::Procedures, 1) != 0 ||
            normalizeCatalogArgument(catalogName, catalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.catalogValue,
                                     nullptr) != 0 ||
            normalizeCatalogArgument(schemaName, schemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.schemaValue,
                                     &info.schemaPattern) != 0 ||
            normalizeCatalogArgument(procName, procNameLength, SQL_MAX_PROCEDURE_NAME_LEN, info.procedureValue,
                                     &info.procedurePattern) != 0 ||
            queryProcedures(info) != 0 || finishCatalogBuild(BaseCatalogKind::Procedures) != 0)
            return 1;
        info.sortRows(kProceduresOrder);
        return openCatalogResult();
    });
}

// The build without the surrounding ODBC call, shared by procedureColumns and
// describeProcedureParam. The caller provides the frame: the first runs it inside runCatalogBuild,
// the second on a separate statement after checkCatalogCallState. It returns nonzero on failure.
int BaseStatement::buildProcedureColumnsResult(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                               SQLSMALLINT schemaNameLength, SQLCHAR* procName,
                                               SQLSMALLINT procNameLength, SQLCHAR* columnName,
                                               SQLSMALLINT columnNameLength)
{
    if (!validLengths({{catalogName, catalogNameLength},
                       {schemaName, schemaNameLength},
                       {procName, procNameLength},
                       {columnName, columnNameLength}})) {
        postError(kKindInvalidLength);
        return 1;
    }
    auto owned = std::make_unique<BaseProcedureColumnsInfo>(*this);
    BaseProcedureColumnsInfo& info = *owned;
    catalogInfo = std::move(owned);
    // Three arguments have patterns here. describeProcedureParam passes a null column name to get
    // all the columns, and escapes the wildcards in schema and procedure name before they reach
    // these patterns.
    if (defineCatalogColumns(BaseCatalogKind::ProcedureColumns, 1) != 0 ||
        normalizeCatalogArgument(catalogName, catalogNameLength, SQL_MAX_CATALOG_NAME_LEN, info.catalogValue,
                                 nullptr) != 0 ||
        normalizeCatalogArgument(schemaName, schemaNameLength, SQL_MAX_SCHEMA_NAME_LEN, info.schemaValue,
                                 &info.schemaPattern) != 0 ||
        normalizeCatalogArgument(procName, procNameLength, SQL_MAX_PROCEDURE_NAME_LEN, info.procedureValue,
                                 &info.procedurePattern) != 0 ||
        normalizeCatalogArgument(columnName, columnNameLength, SQL_MAX_COLUMN_NAME_LEN, info.columnValue,
                                 &info.columnPattern) != 0 ||
        queryProcedureColumns(info) != 0 || finishCatalogBuild(BaseCatalogKind::ProcedureColumns) != 0)
        return 1;
    // A plain sortRows would leave the parameters of a procedure in the driver's order. This call
    // arranges them by class and ordinal first.
    info.sortProcedureRows();
    return openCatalogResult();
}

SQLRETURN BaseStatement::procedureColumns(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                          SQLSMALLINT schemaNameLength, SQLCHAR* procName, SQLSMALLINT procNameLength,
                                          SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return runCatalogBuild(SQL_API_SQLPROCEDURECOLUMNS, [&] {
        return buildProcedureColumnsResult(catalogName, catalogNameLength, schemaName, schemaNameLength, procName,
                                           procNameLength, columnName, columnNameLength);
    });
}

// ---- The Unicode twins: the texts in the connection's narrow encoding, then the narrow build

namespace {
// Owns the narrow copies of up to four arguments. The pointers from text() lead into these
// objects, so the variable must live until the narrow function has returned. With three arguments
// the last slot stays unused.
struct WideArguments {
    std::array<BaseWideArgument, 4> texts;
    // 0, or 1 after the conversion's diagnostic.
    int convert(std::initializer_list<std::pair<SQLWCHAR*, SQLSMALLINT>> arguments, ZoTextEncoding encoding)
    {
        // The list may hold at most four pairs, because the index into texts is not checked. Its
        // order fixes the numbers that callers pass to text() and length().
        std::size_t i = 0;
        for (const auto& [text, length] : arguments)
            if (texts[i++].convert(text, length, encoding) != 0)
                return 1;
        return 0;
    }
    SQLCHAR* text(std::size_t i) { return texts[i].text(); }
    // The length of the converted text, which can differ from the caller's count: one é is a
    // single wide character but two bytes in UTF-8.
    SQLSMALLINT length(std::size_t i) const { return texts[i].length16(); }
};
}  // namespace

SQLRETURN BaseStatement::tablePrivilegesW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                          SQLSMALLINT schemaNameLength, SQLWCHAR* tableName,
                                          SQLSMALLINT tableNameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLTABLEPRIVILEGES, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    WideArguments a;
    if (a.convert({{catalogName, catalogNameLength}, {schemaName, schemaNameLength}, {tableName, tableNameLength}},
                  connection().narrowEncoding()) != 0)
        return call.exit(SQL_ERROR);
    // The local a outlives this nested call, so the texts stay valid throughout the build. Length
    // checks, patterns and sorting are left to the narrow function.
    return call.exit(tablePrivileges(a.text(0), a.length(0), a.text(1), a.length(1), a.text(2), a.length(2)));
}

SQLRETURN BaseStatement::columnPrivilegesW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                           SQLSMALLINT schemaNameLength, SQLWCHAR* tableName,
                                           SQLSMALLINT tableNameLength, SQLWCHAR* columnName,
                                           SQLSMALLINT columnNameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLCOLUMNPRIVILEGES, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    WideArguments a;
    if (a.convert({{catalogName, catalogNameLength},
                   {schemaName, schemaNameLength},
                   {tableName, tableNameLength},
                   {columnName, columnNameLength}},
                  connection().narrowEncoding()) != 0)
        return call.exit(SQL_ERROR);
    // The numbers follow the order of the list given to convert: catalog, schema, table, column.
    // Exchanging two of them would still compile, as the types are the same.
    return call.exit(columnPrivileges(a.text(0), a.length(0), a.text(1), a.length(1), a.text(2), a.length(2), a.text(3),
                                      a.length(3)));
}

SQLRETURN BaseStatement::proceduresW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                     SQLSMALLINT schemaNameLength, SQLWCHAR* procName, SQLSMALLINT procNameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLPROCEDURES, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    WideArguments a;
    if (a.convert({{catalogName, catalogNameLength}, {schemaName, schemaNameLength}, {procName, procNameLength}},
                  connection().narrowEncoding()) != 0)
        return call.exit(SQL_ERROR);
    return call.exit(procedures(a.text(0), a.length(0), a.text(1), a.length(1), a.text(2), a.length(2)));
}

SQLRETURN BaseStatement::procedureColumnsW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                           SQLSMALLINT schemaNameLength, SQLWCHAR* procName, SQLSMALLINT procNameLength,
                                           SQLWCHAR* columnName, SQLSMALLINT columnNameLength)
{
    BaseStatementCall call(*this, SQL_API_SQLPROCEDURECOLUMNS, true);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    WideArguments a;
    if (a.convert({{catalogName, catalogNameLength},
                   {schemaName, schemaNameLength},
                   {procName, procNameLength},
                   {columnName, columnNameLength}},
                  connection().narrowEncoding()) != 0)
        return call.exit(SQL_ERROR);
    // Reaches buildProcedureColumnsResult through the narrow entry, so both forms of the call
    // share one filter, numbering and order.
    return call.exit(procedureColumns(a.text(0), a.length(0), a.text(1), a.length(1), a.text(2), a.length(2), a.text(3),
                                      a.length(3)));
}

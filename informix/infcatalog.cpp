// informix/infcatalog.cpp
//
// The Informix statement's catalog queries: SQLTables' lists of catalogs, schemas, table types
// and tables from the system catalog, run on the statement's own server statement, each row
// handed to the framework's result. A database name goes before the system tables only when it
// is a plain name: anything else ("x:informix.systables --") answers an empty result without a
// request. Every other argument reaches the text as one quoted literal.
#include "informix/infcatalog.h"

#include <algorithm>
#include <cstring>

#include "framework/basecatalog.h"
#include "framework/basedesc.h"
#include "framework/baseerr.h"
#include "informix/infconn.h"
#include "informix/infdecode.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "statement/baseconvert.h"

namespace {
// The parameter is unsigned because a plain char may be signed: a byte from 0x80 up would then be
// negative and fail the last test. The ranges are compared directly, so the answer does not depend
// on the process locale.
bool isIdentifierStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool isIdentifierPart(unsigned char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Serves twice in queryTables: as the answer to the list of table types, and as the gate that ends
// the call when no requested type is among these. That gate is also what guarantees
// tablesQueryText at least one type to write.
constexpr std::uint32_t kInformixTypes = kTableTypeTable | kTableTypeView | kTableTypeSystemTable | kTableTypeSynonym;
}  // namespace

bool isPlainIdentifier(std::string_view name)
{
    // The empty test comes first because front() on an empty view is undefined.
    if (name.empty() || !isIdentifierStart(static_cast<unsigned char>(name.front())))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return isIdentifierPart(static_cast<unsigned char>(c)); });
}

bool isCatalogIdentifier(std::string_view name)
{
    // Splits at the first "@". In "db@srv@x" the second "@" lands in the server half, where it is
    // no identifier character, and "db@" leaves an empty half; both are refused.
    const std::size_t at = name.find('@');
    if (at == std::string_view::npos)
        return isPlainIdentifier(name);
    return isPlainIdentifier(name.substr(0, at)) && isPlainIdentifier(name.substr(at + 1));
}

// O'Brien becomes 'O''Brien', and widened 'O''Brien%'. A "%" or "_" in the text passes through as
// it is, so under like it still works as a wildcard.
std::string quotedLiteral(std::string_view text, bool widened)
{
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    if (widened)
        out += '%';
    out += '\'';
    return out;
}

// The catalog goes into the text unquoted, so it must have passed isCatalogIdentifier before.
// queryTables reads the selected columns by position (owner 0, tabname 1, tabtype 2, tabid 3), so
// their order here and there must stay the same.
std::string tablesQueryText(const InfTablesQuery& q)
{
    const std::string prefix = q.catalog ? *q.catalog + ":" : std::string();
    std::string text = q.catalog
        ? "select owner,tabname,tabtype, tabid from " + prefix + "informix.systables where tabtype in ("
        : "select owner,tabname,tabtype,tabid from informix.systables where tabtype in (";
    // Tables and system tables share the code 'T', so asking for either fetches both; queryTables
    // tells them apart by tabid when it reads the row.
    if (q.typeFlags & (kTableTypeTable | kTableTypeSystemTable))
        text += "'T',";
    if (q.typeFlags & kTableTypeView)
        text += "'V',";
    if (q.typeFlags & kTableTypeSynonym)
        text += "'S','P',";
    // Each type adds a trailing comma and the last one is turned into the closing bracket:
    // "'T','V'," ends as "'T','V')". With no type at all this would overwrite the opening bracket
    // instead, which is why a caller must ask for at least one.
    text.back() = ')';
    // The alternatives stand in one bracket, closed by the last of the two brackets at the end of
    // the exists clause. Without it the "or" branches would escape the type filter before them.
    if (q.ownTablesOnly) {
        text += " and (owner = " + quotedLiteral(q.userName);
        if (q.typeFlags & kTableTypeSynonym)
            text += " or tabtype = 'S'";
        // An exists test rather than a join, so a table granted both to public and to the user
        // still gives one row.
        text += " or exists (select 1 from " + prefix + "informix.systabauth where " + prefix +
            "informix.systables.tabid=" + prefix + "informix.systabauth.tabid and grantee in ('public'," +
            quotedLiteral(q.userName) + ") and tabauth matches '[Ss]*'))";
    }
    // Where LOWER(owner) is compared, the schema must arrive lower-cased; queryTables folds it
    // under the same condition.
    if (q.schema)
        text +=
            (q.implicitTransactions ? " and owner like " : " and LOWER(owner) like ") + quotedLiteral(*q.schema, true);
    if (q.table)
        text += " and tabname like " + quotedLiteral(*q.table, true);
    return text;
}

int InfStatement::convertCatalogValue(SQLUSMALLINT column, SQLSMALLINT cType, BaseOutString& out, const void* data,
                                      std::size_t length, int kind)
{
    return convertColumnValue(*this, column, cType, out, data, length, kind);
}

// Reads one column of the current row as text. The position counts from 0, while descriptor
// records count from 1. A NULL, a failed decode and a value that is not character data all come
// back as nullopt. Leading blanks are kept, and queryStatistics relies on them.
std::optional<std::string> InfStatement::catalogText(std::size_t position)
{
    InfDecodeScratch scratch;
    InfDecodedValue value;
    const SQLIValue& column = sqli_.resultColumns()[position];
    const BaseIRDRecord* record = ird().irdRecord(static_cast<SQLSMALLINT>(position + 1));
    if (!record ||
        decodeInfValue(column, record->conciseType(), SQL_C_CHAR, scratch, value) != InfDecodeResult::Value ||
        value.kind != VK_CHAR)
        return std::nullopt;
    std::string text(static_cast<const char*>(value.data), value.length);
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased and the result is an empty string, not nullopt.
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

// NULL, a failed decode and an unexpected kind all read as 0, so a caller cannot tell them from a
// stored zero. The index readers take 0 as a part that is not used.
std::int32_t InfStatement::catalogNumber(std::size_t position)
{
    InfDecodeScratch scratch;
    InfDecodedValue value;
    const SQLIValue& column = sqli_.resultColumns()[position];
    const BaseIRDRecord* record = ird().irdRecord(static_cast<SQLSMALLINT>(position + 1));
    if (!record || decodeInfValue(column, record->conciseType(), SQL_C_SLONG, scratch, value) != InfDecodeResult::Value)
        return 0;
    // By the decoded kind, never by a guess at its width: a UNION may merge a SMALLINT with a
    // FLOAT (systables.nrows), and INT8 and DECIMAL come as digits. Out of range is clamped.
    auto clamped = [](double n) {
        // The limits are tested while the number is still a double, because converting an
        // out-of-range double to an integer is undefined. A fraction is cut toward zero: 12.9
        // gives 12.
        return n >= 2147483647.0 ? std::int32_t{2147483647}
            : n <= -2147483648.0 ? std::int32_t{-2147483647 - 1}
                                 : static_cast<std::int32_t>(n);
    };
    switch (value.kind) {
    case VK_SMALLINT: {
        std::int16_t n = 0;
        std::memcpy(&n, value.data, sizeof n);
        return n;
    }
    case VK_INTEGER: {
        std::int32_t n = 0;
        std::memcpy(&n, value.data, sizeof n);
        return n;
    }
    case VK_BIGINT: {
        std::int64_t n = 0;
        std::memcpy(&n, value.data, sizeof n);
        // A double holds integers exactly up to 2^53; anything beyond that is far outside the
        // 32-bit limits and clamped anyway.
        return clamped(static_cast<double>(n));
    }
    case VK_REAL: {
        float n = 0;
        std::memcpy(&n, value.data, sizeof n);
        return clamped(n);
    }
    case VK_DOUBLE: {
        double n = 0;
        std::memcpy(&n, value.data, sizeof n);
        return clamped(n);
    }
    case VK_NUMERIC: {
        NumericDigits digits;
        std::memcpy(&digits, value.data, sizeof digits);
        double n = 0;
        // The exponent is the count of digits before the decimal point. Digits 1234 with exponent
        // 2 give 12; digit 5 with exponent 3 is filled up with zeros to 500; an exponent of 0 or
        // less gives 0.
        for (int i = 0; i < digits.exponent && i < kMaxNumericDigits; ++i)
            n = n * 10 + (i < digits.digitCount ? digits.digits[i] - '0' : 0);
        return clamped(digits.negative ? -n : n);
    }
    default: return 0;
    }
}

// Takes a catalog text from prepare to an open cursor. bindCount is the number of columns the
// caller's row function will read. On a return of 0 the caller must look at empty first: when it
// is set no cursor was opened and there is nothing to fetch.
int InfStatement::openCatalogQuery(const std::string& text, std::uint16_t bindCount, bool& empty)
{
    empty = false;
    SQLIClientAPI* server = session();
    if (!server) {
        postError(kKindNotConnected);
        return 1;
    }
    const SQLIResult rc = server->prepareStatement(&sqli_, text, 0);
    if (rc == -329 || rc == -908 || rc == -926) {
        // The database cannot be opened or reached: no rows, and nothing to tell.
        if (SQLIErrorHandler* handler = server->errorHandler())
            handler->clearAll();
        empty = true;
        return 0;
    }
    if (rc < 0)
        return serverFailed();
    // Set before the steps that can still fail, so a failure while describing or opening leaves it
    // on record that the statement is prepared.
    prepared_ = true;
    if (rc == -202) {
        empty = true;
        return 0;
    }
    SQLIValueSet* columns = nullptr;
    if (server->getResultColumns(&sqli_, columns) < 0)
        return serverFailed();
    // Fewer described values than the rows are read from would read past the value set.
    if (!columns || columns->count() < bindCount) {
        postError(kKindGeneralError);
        return 1;
    }
    if (describeColumns(*columns) != 0)
        return 1;
    columns_ = columns;
    if (server->setHoldCursorName(&sqli_, cursorName_) < 0 || allocateResultBuffers() != 0)
        return serverFailed();
    if (server->openCursor(&sqli_) < 0)
        return serverFailed();
    cursorOpen_ = true;
    return 0;
}

// The catalog list comes from the connection's database list and the type list only sets flags;
// the schema and table lists run a query through openCatalogQuery and readCatalogRows. Finding
// nothing is a success with no rows, and 1 is returned only for an error.
int InfStatement::queryTables(BaseTablesInfo& info)
{
    InfConnection& connection = infConnection();
    switch (info.mode) {
    case BaseTablesMode::Catalogs:
        if (connection.loadDatabaseList() != 0)
            return 1;
        for (const std::string& database : connection.databaseList())
            if (info.addDriverRow(database, std::nullopt, std::nullopt, std::nullopt) != 0)
                return 1;
        return 0;
    case BaseTablesMode::TableTypes: info.typeFlags |= kInformixTypes; return 0;
    case BaseTablesMode::Schemas: {
        bool empty = false;
        if (openCatalogQuery("select distinct owner from informix.systables", 1, empty) != 0)
            return 1;
        return empty ? 0 : readCatalogRows([&] {
            return info.addDriverRow(std::nullopt, catalogText(0), std::nullopt, std::nullopt);
        });
    }
    case BaseTablesMode::Tables: break;
    }

    InfTablesQuery query;
    query.typeFlags = info.typeFlags;
    if (query.typeFlags & kTableTypeNoFilter)
        query.typeFlags |= kTableTypeSynonym;
    if (!(query.typeFlags & kInformixTypes))
        return 0;  // no type of this server was asked for
    if (info.catalogValue && !info.catalogValue->empty()) {
        if (!isCatalogIdentifier(*info.catalogValue))
            return 0;  // no database has such a name: nothing is sent
        query.catalog = info.catalogValue;
    }
    const ZoTextEncoding encoding = connection.narrowEncoding();
    query.implicitTransactions = connection.driverFlags() & kInfImplicitTransactions;
    if (info.schemaValue) {
        // Folded only when the query compares LOWER(owner); otherwise the owner is compared as
        // stored and the application's case has to survive.
        query.schema = info.schemaValue;
        if (!query.implicitTransactions && foldIdentifier(*query.schema, encoding, false) != 0)
            return 1;
    }
    // The value and its pattern are folded together so that both stay in the same case. With
    // delimited identifiers neither is touched, since case then belongs to the name.
    if (info.tableValue) {
        if (!connection.delimitedIdentifiers() &&
            (foldIdentifier(*info.tableValue, encoding, false) != 0 ||
             (info.tablePattern && foldIdentifier(*info.tablePattern, encoding, false) != 0)))
            return 1;
        query.table = info.tableValue;
    }
    query.ownTablesOnly = connection.showAllTables().starts_with('0');
    query.userName = connection.userName();
    bool empty = false;
    if (openCatalogQuery(tablesQueryText(query), 4, empty) != 0)
        return 1;
    if (empty)
        return 0;
    // The rows carry the catalog the application named, or else the connected database.
    const std::optional<std::string> catalog =
        query.catalog ? query.catalog : std::optional<std::string>(connection.databaseName());
    return readCatalogRows([&] {
        const std::optional<std::string> tabtype = catalogText(2);
        // Starts as an empty text rather than nullopt, so a tabtype without a branch below gives
        // an empty type name.
        std::optional<std::string> type = std::string();
        if (tabtype == "T")
            type = catalogNumber(3) < 99 ? "SYSTEM TABLE" : "TABLE";
        else if (tabtype == "V")
            type = "VIEW";
        else if (tabtype == "S" || tabtype == "P")
            type = "SYNONYM";
        return info.addDriverRow(catalog, catalogText(0), catalogText(1), type);
    });
}

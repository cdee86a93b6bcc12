// informix/infprocs.cpp
//
// The Informix statement's privilege and procedure queries. Privileges come from systabauth and
// syscolauth, with the owner's own privileges added as a literal row, and each letter of a
// privilege text becomes one row. Procedure parameters come from the procedure's source text in
// sysprocbody: the pieces of one procedure are joined untrimmed (a piece may end in the blank
// between two words) and parsed once every row is read, so the LIKE lookups never interleave
// with the open catalog cursor.
#include "informix/infprocs.h"

#include <cstring>

#include "framework/basedesc.h"
#include "framework/baseerr.h"
#include "framework/baseprocs.h"
#include "informix/infcatalog.h"
#include "informix/infconn.h"
#include "informix/infdecode.h"
#include "informix/infprocparse.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"

namespace {
// A catalog of stores gives "stores:", so the texts read "stores:informix.systables"; with no
// catalog the prefix is empty and the names resolve in the current database. The name goes in
// unquoted, which is why prepareProcsQuery puts a catalog into the query only after
// isCatalogIdentifier has accepted it.
std::string prefixOf(const InfProcsQuery& q) { return q.catalog ? *q.catalog + ":" : std::string(); }

// The owner comparison: as stored under implicit transactions, else through LOWER().
std::string ownerClause(const InfProcsQuery& q, std::string_view keyword, std::string_view column, std::string_view op,
                        bool widened)
{
    // The clause opens with a blank so it can be appended straight to a text. It dereferences
    // q.schema, so callers test the schema first. With "and", "t.owner" and "like" it gives " and
    // LOWER(t.owner) like " plus the literal; that can match because prepareProcsQuery has folded
    // the schema to the same case whenever LOWER() is used.
    std::string text = " ";
    text += keyword;
    text += q.implicitTransactions ? " " + std::string(column) : " LOWER(" + std::string(column) + ")";
    text += " ";
    text += op;
    text += " ";
    return text + quotedLiteral(*q.schema, widened);
}
}  // namespace

// Three selects joined by UNION: table grants, column grants and the owner's own rights. They must
// keep the same five columns in the same order, since queryTablePrivileges reads them by position:
// owner 0, table 1, grantor 2, grantee 3, letters 4.
std::string tablePrivilegesQueryText(const InfProcsQuery& q)
{
    const std::string p = prefixOf(q);
    std::string text = "select owner,tabname,grantor,grantee,tabauth from " + p + "informix.systables t, " + p +
        "informix.systabauth ta where t.tabid = ta.tabid ";
    if (q.schema)
        text += ownerClause(q, "and", "t.owner", "like", true);
    if (q.name)
        text += " and t.tabname like " + quotedLiteral(*q.name, true);
    // The five dashes bring the three-letter colauth to the eight letters of tabauth, so
    // privilegesOf can walk either: "su-" becomes "su------", which is SELECT and UPDATE. The
    // column number is not selected, so equal grants on several columns of a table fold into one
    // row.
    text += " UNION select DISTINCT owner,tabname,grantor,grantee, colauth || '-----' from " + p +
        "informix.systables t, " + p + "informix.syscolauth ca where t.tabid = ca.tabid ";
    // The owner stands as both grantor and grantee. The literal is in upper case, so privilegesOf
    // turns it into SELECT, UPDATE, INSERT and DELETE, each of them grantable.
    text += " UNION select owner, tabname, owner, owner, 'SU-ID---' from " + p + "informix.systables WHERE tabid != -1";
    if (q.schema)
        text += ownerClause(q, "AND", "owner", "like", true);
    if (q.name)
        text += " AND tabname like " + quotedLiteral(*q.name, true);
    return text;
}

// Joining systabauth to syscolumns spreads a table grant over the table's columns: one grant of
// "su------" on a table of three columns gives three catalog rows, and six result rows once the
// letters are split. The same filter text is appended to the three selects, so each of them has to
// use the aliases t and c.
std::string columnPrivilegesQueryText(const InfProcsQuery& q)
{
    const std::string p = prefixOf(q);
    std::string filter;
    if (q.schema)
        filter += ownerClause(q, "AND", "t.owner", "=", false);
    if (q.name)
        filter += " AND t.tabname = " + quotedLiteral(*q.name);
    // The column name is the one pattern here; owner and table are compared with "=".
    if (q.column)
        filter += " AND c.colname LIKE " + quotedLiteral(*q.column, true);
    return "select owner,tabname,colname,grantor,grantee,tabauth from " + p + "informix.systables t, " + p +
        "informix.syscolumns c, " + p + "informix.systabauth ta where t.tabid = ta.tabid AND c.tabid = t.tabid " +
        filter + " UNION select DISTINCT owner,tabname,colname,grantor, grantee, colauth || '-----' from " + p +
        "informix.systables t, " + p + "informix.syscolumns c, " + p +
        "informix.syscolauth ca where t.tabid = ca.tabid AND t.tabid = c.tabid AND ca.colno = c.colno " + filter +
        " UNION select owner,tabname,colname,owner,owner,'SU-ID---' from " + p + "informix.systables t, " + p +
        "informix.syscolumns c where t.tabid = c.tabid " + filter;
}

// A procedure granted both to public and to the user matches sysprocauth twice; distinct makes
// that one row. The procid columns are written with their table names because both joined tables
// have one.
std::string proceduresQueryText(const InfProcsQuery& q)
{
    const std::string p = prefixOf(q);
    const std::string user = quotedLiteral(q.userName);
    std::string text = "Select distinct owner, procname, numargs from " + p + "informix.sysprocedures, " + p +
        "informix.sysprocauth where ( " + p + "informix.sysprocedures.procid = " + p +
        "informix.sysprocauth.procid and grantee in ('public'," + user + ")";
    if (q.implicitTransactions)
        text += " or owner like " + user;
    // Closes the parenthesis opened after "where", so the owner and name filters that follow apply
    // to the grant test and to the owner alternative alike.
    text += ")";
    if (q.schema)
        text += ownerClause(q, "and", "owner", "like", true);
    if (q.name)
        text += " and procname like " + quotedLiteral(*q.name, true);
    if (q.implicitTransactions) {
        // The user's own procedures, whoever holds a privilege on them.
        text += " Union Select distinct owner, procname, numargs from " + p +
            "informix.sysprocedures where (owner like " + user;
        if (q.schema)
            text += " or owner like " + quotedLiteral(*q.schema, true);
        if (q.name)
            text += " and procname like " + quotedLiteral(*q.name, true);
        text += ")";
    }
    // The sort is by position because it covers the whole result, which may be a UNION of two
    // selects.
    return text + " order by 1, 2";
}

// Both forms select the same six columns, read by position in queryProcedureColumns: procid 0,
// procname 1, owner 2 and data 5.
std::string procedureColumnsQueryText(const InfProcsQuery& q)
{
    std::string text;
    if (q.catalog) {
        const std::string& c = *q.catalog;
        text = "select " + c + ":informix.sysprocedures.procid,procname,owner,seqno,datakey,data from " + c +
            ":informix.sysprocedures," + c + ":informix.sysprocbody where " + c +
            ":informix.sysprocedures.procid=" + c + ":informix.sysprocbody.procid and datakey='T'";
    } else {
        text = "select t1.procid,procname,owner,seqno,datakey,data from informix.sysprocedures t1,informix.sysprocbody "
               "t2 where t1.procid=t2.procid and t2.datakey='T'";
    }
    if (q.name)
        text += " and procname like " + quotedLiteral(*q.name);
    // owner is a blank-padded CHAR: an exact LIKE would never match it on the server. The
    // framework's filter takes out what the widening lets in.
    if (q.schema)
        text += ownerClause(q, "and", "owner", "like", true);
    // The reader depends on this order: procid keeps the pieces of one procedure together, and
    // seqno puts them in the sequence in which they are joined.
    return text + " order by procid,seqno";
}

// The name comes from the letter itself, not from its position. A text shorter than eight letters
// is read to its end, and anything after the eighth is ignored.
std::vector<InfPrivilege> privilegesOf(std::string_view letters)
{
    std::vector<InfPrivilege> out;
    for (std::size_t i = 0; i < letters.size() && i < 8; ++i) {
        if (i == 2 || i == 5 || i == 6)
            continue;
        const char c = letters[i];
        const char* name = nullptr;
        // Setting bit 0x20 folds an ASCII letter to lower case, so "S" and "s" share a case. A
        // dash already has that bit set, stays a dash and falls to the default, leaving name null.
        switch (c | 0x20) {
        case 'd': name = "DELETE"; break;
        case 'i': name = "INSERT"; break;
        case 'r': name = "REFERENCES"; break;
        case 's': name = "SELECT"; break;
        case 'u': name = "UPDATE"; break;
        default: break;
        }
        // The case test uses the original letter, not the folded one: "S" is SELECT with the grant
        // option, "s" is SELECT without it.
        if (name)
            out.push_back({name, c >= 'A' && c <= 'Z'});
    }
    return out;
}

// ---- The statement's queries

std::optional<std::string> InfStatement::catalogPiece(std::size_t position)
{
    // Result columns count from 0 and descriptor records from 1, hence the +1 below. A missing
    // record, a NULL or a value that does not decode to characters gives nullopt. The returned
    // string is a copy, made while the local scratch still exists.
    InfDecodeScratch scratch;
    InfDecodedValue value;
    const SQLIValue& column = sqli_.resultColumns()[position];
    const BaseIRDRecord* record = ird().irdRecord(static_cast<SQLSMALLINT>(position + 1));
    if (!record ||
        decodeInfValue(column, record->conciseType(), SQL_C_CHAR, scratch, value) != InfDecodeResult::Value ||
        value.kind != VK_CHAR)
        return std::nullopt;
    return std::string(static_cast<const char*>(value.data), value.length);
}

// First step of the four queries below. It returns 1 on failure; with 0 the caller must still look
// at nothing, which asks for an empty result without a request to the server. The schema and its
// pattern are folded in the caller's own info, not just in the query.
int InfStatement::prepareProcsQuery(const std::optional<std::string>& catalog, std::optional<std::string>* schema,
                                    std::optional<std::string>* schemaPattern, InfProcsQuery& query, bool& nothing)
{
    InfConnection& connection = infConnection();
    nothing = false;
    // An empty catalog counts as none given: query.catalog stays unset and the current database is
    // searched.
    if (catalog && !catalog->empty()) {
        if (!isCatalogIdentifier(*catalog)) {
            nothing = true;  // no database has such a name: nothing is sent
            return 0;
        }
        query.catalog = catalog;
    }
    query.implicitTransactions = connection.driverFlags() & kInfImplicitTransactions;
    query.userName = connection.userName();
    if (schema && *schema) {
        // Under implicit transactions owners are compared as stored, so the schema must keep its
        // case; otherwise it has to match the LOWER() in ownerClause.
        if (!query.implicitTransactions) {
            const ZoTextEncoding encoding = connection.narrowEncoding();
            if (foldIdentifier(**schema, encoding, false) != 0 ||
                (schemaPattern && *schemaPattern && foldIdentifier(**schemaPattern, encoding, false) != 0))
                return 1;
        }
        query.schema = *schema;
    }
    return 0;
}

// Folds in place, whatever the transaction mode, unlike the schema. Callers must run it before
// copying the value into the query, which would otherwise carry the unfolded name. A null pattern
// pointer means the argument has no pattern.
int InfStatement::lowerCatalogName(std::optional<std::string>& value, std::optional<std::string>* pattern)
{
    const ZoTextEncoding encoding = infConnection().narrowEncoding();
    if (value && foldIdentifier(*value, encoding, false) != 0)
        return 1;
    if (pattern && *pattern && foldIdentifier(**pattern, encoding, false) != 0)
        return 1;
    return 0;
}

// Names the database the query really ran in: with no catalog the texts carry no prefix, so the
// connection's database is reported.
std::optional<std::string> InfStatement::catalogColumnValue(const std::optional<std::string>& catalog) const
{
    return catalog && !catalog->empty() ? catalog : std::optional<std::string>(infConnection().databaseName());
}

int InfStatement::queryTablePrivileges(BaseTablePrivilegesInfo& info)
{
    InfProcsQuery query;
    bool nothing = false;
    if (prepareProcsQuery(info.catalogValue, &info.schemaValue, &info.schemaPattern, query, nothing) != 0)
        return 1;
    if (nothing)
        return 0;
    if (lowerCatalogName(info.tableValue, &info.tablePattern) != 0)
        return 1;
    query.name = info.tableValue;
    bool empty = false;
    // The 5 is the number of columns in the select list and has to change with it; the other
    // queries pass their own count in the same way.
    if (openCatalogQuery(tablePrivilegesQueryText(query), 5, empty) != 0)
        return 1;
    if (empty)
        return 0;
    const std::optional<std::string> catalog = catalogColumnValue(info.catalogValue);
    return readCatalogRows([&] {
        // A row without a privilege text is skipped, not treated as an error.
        const std::optional<std::string> letters = catalogText(4);
        if (!letters)
            return 0;
        BasePrivilegeRow row{catalog,        catalogText(0), catalogText(1), std::nullopt,
                             catalogText(2), catalogText(3), std::nullopt,   std::nullopt};
        // The row is filled once and reused, with just the privilege and its grant flag changing:
        // "su-i----" hands over three rows, SELECT, UPDATE and INSERT, all with "NO".
        for (const InfPrivilege& privilege : privilegesOf(*letters)) {
            row.privilege = privilege.name;
            row.grantable = privilege.grantable ? "YES" : "NO";
            if (info.addDriverRow(row) != 0)
                return 1;
        }
        return 0;
    });
}

int InfStatement::queryColumnPrivileges(BaseColumnPrivilegesInfo& info)
{
    InfProcsQuery query;
    bool nothing = false;
    // No schema pattern is passed, in line with the exact owner comparison in the query text.
    if (prepareProcsQuery(info.catalogValue, &info.schemaValue, nullptr, query, nothing) != 0)
        return 1;
    if (nothing)
        return 0;
    if (lowerCatalogName(info.tableValue, nullptr) != 0 || lowerCatalogName(info.columnValue, &info.columnPattern) != 0)
        return 1;
    query.name = info.tableValue;
    query.column = info.columnValue;
    bool empty = false;
    if (openCatalogQuery(columnPrivilegesQueryText(query), 6, empty) != 0)
        return 1;
    if (empty)
        return 0;
    const std::optional<std::string> catalog = catalogColumnValue(info.catalogValue);
    return readCatalogRows([&] {
        const std::optional<std::string> letters = catalogText(5);
        if (!letters)
            return 0;
        BasePrivilegeRow row{catalog,        catalogText(0), catalogText(1), catalogText(2),
                             catalogText(3), catalogText(4), std::nullopt,   std::nullopt};
        for (const InfPrivilege& privilege : privilegesOf(*letters)) {
            row.privilege = privilege.name;
            row.grantable = privilege.grantable ? "YES" : "NO";
            if (info.addDriverRow(row) != 0)
                return 1;
        }
        return 0;
    });
}

int InfStatement::queryProcedures(BaseProceduresInfo& info)
{
    InfProcsQuery query;
    bool nothing = false;
    if (prepareProcsQuery(info.catalogValue, &info.schemaValue, &info.schemaPattern, query, nothing) != 0)
        return 1;
    if (nothing)
        return 0;
    if (lowerCatalogName(info.procedureValue, &info.procedurePattern) != 0)
        return 1;
    query.name = info.procedureValue;
    bool empty = false;
    if (openCatalogQuery(proceduresQueryText(query), 3, empty) != 0)
        return 1;
    if (empty)
        return 0;
    const std::optional<std::string> catalog = catalogColumnValue(info.catalogValue);
    // The third selected column, numargs, is not handed on, and each row is reported as
    // SQL_PT_PROCEDURE.
    return readCatalogRows(
        [&] { return info.addDriverRow(catalog, catalogText(0), catalogText(1), std::nullopt, SQL_PT_PROCEDURE); });
}

int InfStatement::queryProcedureColumns(BaseProcedureColumnsInfo& info)
{
    InfProcsQuery query;
    bool nothing = false;
    if (prepareProcsQuery(info.catalogValue, &info.schemaValue, &info.schemaPattern, query, nothing) != 0)
        return 1;
    if (nothing)
        return 0;
    if (lowerCatalogName(info.procedureValue, &info.procedurePattern) != 0)
        return 1;
    query.name = info.procedureValue;
    bool empty = false;
    if (openCatalogQuery(procedureColumnsQueryText(query), 6, empty) != 0)
        return 1;
    if (empty)
        return 0;

    // Every procedure's header, collected from its pieces: a new procid starts a new text, so
    // the parameters of one procedure never run into the next.
    struct Source {
        std::int32_t procid = 0;
        std::optional<std::string> owner, name;
        std::string text;
        bool complete = false;
    };
    std::vector<Source> sources;
    if (readCatalogRows([&] {
            const std::int32_t procid = catalogNumber(0);
            // Comparing with the last source is enough because the rows arrive ordered by procid.
            if (sources.empty() || sources.back().procid != procid)
                sources.push_back({procid, catalogText(2), catalogText(1), {}, false});
            Source& source = sources.back();
            if (source.complete)
                return 0;  // the rest of a body whose header is whole
            const std::string piece = catalogPiece(5).value_or(std::string());
            // Tested before the piece is added, and just while the header is incomplete, so a long
            // body behind a finished header does not fail the call. With 32700 bytes held, a piece
            // of 67 still fits and one of 68 is refused.
            if (source.text.size() + piece.size() > kInfProcedureTextLimit) {
                postErrorMessage(kKindGeneralError, kMsgProcedureTextTooLong)
                    ->addTextParamInEncoding(source.name.value_or(std::string()), infConnection().narrowEncoding())
                    ->addUnsignedParam(static_cast<std::uint32_t>(kInfProcedureTextLimit));
                return 1;
            }
            source.text += piece;
            // The whole text is examined again, not the new piece alone, since a token can be
            // split between rows, as in "END PROCED" and "URE".
            source.complete = isProcedureHeaderComplete(source.text);
            return 0;
        }) != 0)
        return 1;

    InfConnection& connection = infConnection();
    SQLIClientAPI* server = session();
    InfProcedureParseContext context;
    context.longLvarchar = lvarcharLimit() >= 32739;
    // This lambda and the next capture locals by reference, so the context must not outlive this
    // call.
    context.typeName = [&](std::uint16_t id) -> const char* {
        const BaseTypeInfoEntry* entry = connection.findTypeInfo(id);
        return entry ? entry->typeName : nullptr;
    };
    context.describeColumn = [&](std::string_view table, std::string_view column, std::uint16_t& type,
                                 std::uint32_t& length) {
        if (server && server->describeColumn(&sqli_, table, column, type, length) == SQLI_OK)
            return true;
        // A column that cannot be described leaves its item untyped, and nothing to tell.
        if (server && server->errorHandler())
            server->errorHandler()->clearAll();
        return false;
    };
    const std::optional<std::string> catalog = catalogColumnValue(info.catalogValue);
    // The complete flag is not consulted here: a text that ended without a whole header is parsed
    // as far as it goes, and gives no items if it has no parameter list.
    for (const Source& source : sources) {
        for (const InfProcedureItem& item : parseProcedureHeader(source.text, context)) {
            BaseProcedureColumnRow row;
            row.catalog = catalog;
            row.schema = source.owner;
            row.procedure = source.name;
            // A return type has no name, so its column name is an empty string, not NULL.
            row.column = item.name;
            row.columnType = item.columnType;
            row.dataType = item.dataType;
            row.typeName = item.typeName;
            row.columnSize = item.columnSize;
            row.bufferLength = item.columnSize;
            row.decimalDigits = item.decimalDigits;
            row.nullable = SQL_NULLABLE_UNKNOWN;
            row.columnDefault = item.defaultValue;
            row.ordinal = item.ordinal;
            // An empty string is ODBC's way of saying that nullability is unknown, in agreement
            // with SQL_NULLABLE_UNKNOWN above.
            row.isNullable = std::string();
            if (info.addDriverRow(row) != 0)
                return 1;
        }
    }
    return 0;
}

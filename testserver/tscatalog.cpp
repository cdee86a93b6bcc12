// testserver/tscatalog.cpp
//
// The catalog tables, their own catalog rows, and the rows every DDL statement adds or removes.
// Column types of the catalog tables follow the layout the driver's catalog queries read: names
// are CHAR columns (stored without their trailing blanks, compared ignoring them, padded on the
// wire), codes SMALLINT or INTEGER.
#include "testserver/tscatalog.h"

#include <sqlite3.h>

#include "testserver/tscodes.h"
#include "testserver/tstime.h"
#include "testserver/tstoken.h"

namespace ifxtest {

namespace {

// Keeps an Informix-style catalog as ordinary SQLite tables in the attached schema informix and
// reads column types back out of it. The kCatalog table drives both the creation of those tables
// and the rows that describe them, which go through the same insertRows as user tables.
// initializeCatalog has to come first, since the register, unregister and find functions query
// tables it creates. Those functions open no transaction of their own, so several statements of
// one call belong together only inside the caller's transaction. TypeCatalog sits on top and
// caches column lists until a schema version moves.
struct CatalogTableDef {
    const char* name;
    int tabid;
    const char* columns;
};

// The column texts go through parseColumns, so they must stay within what the type parser reads.
// Column order matters: apart from systables, the catalog rows written here are inserted without a
// column list, by position. A column added to sysindexes, for example, makes registerIndex's
// INSERT fail until it supplies a value for it.
constexpr CatalogTableDef kCatalog[] = {
    {.name = "systables",
     .tabid = 1,
     .columns = "tabname char(128), owner char(32), partnum integer, tabid integer, rowsize smallint, "
                "ncols smallint, nindexes smallint, nrows float, created date, version integer, "
                "tabtype char(1), locklevel char(1), npused float, fextsize integer, nextsize integer, "
                "flags smallint, site char(128), dbname char(128)"},
    {.name = "syscolumns",
     .tabid = 2,
     .columns = "colname char(128), tabid integer, colno smallint, coltype smallint, collength smallint, "
                "colmin integer, colmax integer, extended_id integer"},
    {.name = "sysindexes",
     .tabid = 3,
     .columns = "idxname char(128), owner char(32), tabid integer, idxtype char(1), clustered char(1), "
                "part1 smallint, part2 smallint, part3 smallint, part4 smallint, part5 smallint, "
                "part6 smallint, part7 smallint, part8 smallint, part9 smallint, part10 smallint, "
                "part11 smallint, part12 smallint, part13 smallint, part14 smallint, part15 smallint, "
                "part16 smallint, levels smallint, leaves integer, nunique integer, clust integer"},
    {.name = "systabauth", .tabid = 4, .columns = "grantor char(32), grantee char(32), tabid integer, tabauth char(8)"},
    {.name = "syscolauth",
     .tabid = 5,
     .columns = "grantor char(32), grantee char(32), tabid integer, colno smallint, colauth char(3)"},
    {.name = "sysviews", .tabid = 6, .columns = "tabid integer, seqno smallint, viewtext char(64)"},
    {.name = "sysusers",
     .tabid = 7,
     .columns = "username char(32), usertype char(1), priority smallint, password char(16), defrole char(32)"},
    {.name = "syssyntable",
     .tabid = 9,
     .columns = "tabid integer, servername char(128), dbname char(128), owner char(32), tabname char(128), "
                "btabid integer"},
    {.name = "sysconstraints",
     .tabid = 10,
     .columns = "constrid integer, constrname char(128), owner char(32), tabid integer, constrtype char(1), "
                "idxname char(128)"},
    {.name = "sysreferences",
     .tabid = 11,
     .columns = "constrid integer, \"primary\" integer, ptabid integer, updrule char(1), delrule char(1), "
                "matchtype char(1), pendant char(1)"},
    {.name = "sysdefaults",
     .tabid = 13,
     .columns = "tabid integer, colno smallint, type char(1), \"default\" char(256), class char(1)"},
    {.name = "sysprocedures",
     .tabid = 14,
     .columns = "procname char(128), owner char(32), procid integer, mode char(1), retsize integer, "
                "symsize integer, datasize integer, codesize integer, numargs smallint, isproc char(1)"},
    {.name = "sysprocbody", .tabid = 15, .columns = "procid integer, datakey char(1), seqno integer, data char(256)"},
    {.name = "sysprocauth",
     .tabid = 16,
     .columns = "grantor char(32), grantee char(32), procid integer, procauth char(1)"},
    {.name = "sysxtdtypes",
     .tabid = 17,
     .columns = "extended_id integer, domain char(1), mode char(1), owner char(32), name char(128), "
                "type smallint, source integer, maxlen integer, length integer"},
};

// Owns one prepared statement and finalizes it on destruction; copying is disabled because two
// owners would finalize it twice. A failed prepare leaves stmt_ null, SQLite's bind calls then do
// nothing but return an error code, and step() reports SQLITE_ERROR. Callers can therefore chain
// binds unchecked and test only the result of step().
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int i, std::int64_t v)
    {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary such as
        // std::string(1, type) may be bound and destroyed before step().
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& null(int i)
    {
        sqlite3_bind_null(stmt_, i);
        return *this;
    }
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    sqlite3_stmt* get() { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A NULL column comes back as "", the same as an empty text. The byte count is asked for after the
// text pointer, because it then refers to the UTF-8 form the pointer shows.
std::string text(sqlite3_stmt* s, int i)
{
    const unsigned char* p = sqlite3_column_text(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : "";
}

// Copies the connection's latest message, so it has to run before another SQLite call replaces it.
// It returns false so that a caller can end with "succeeded || fail(db, error)".
bool fail(sqlite3* db, std::string& error)
{
    error = sqlite3_errmsg(db);
    return false;
}

// An LVARCHAR keeps its declared length, as a real catalog does; its values are described with
// the longest length whatever it declared.
std::uint32_t catalogLength(const IfxType& t) { return t.kind == Kind::LVarChar ? t.declaredLength : t.length; }

// Reads a flat list of name and type pairs: a name token, then parseType, which moves i past the
// type, then the comma. Columns read before a bad type stay in out. The type parser's own message
// is dropped, and initializeCatalog names the table instead.
bool parseColumns(const char* definition, std::vector<ColumnDef>& out)
{
    std::vector<Token> tokens;
    std::size_t fault = 0;
    if (!tokenize(definition, tokens, fault))
        return false;
    for (std::size_t i = 0; i < tokens.size();) {
        ColumnDef c;
        c.name = tokens[i++].text;
        std::string error;
        if (!parseType(tokens, i, 32739, c.type, error))
            return false;
        out.push_back(std::move(c));
        if (i < tokens.size() && tokens[i].sym(","))
            ++i;
    }
    return true;
}

// Writes one systables row, then one syscolumns and one sysdefaults row per column. The caller
// chooses tabid: a fixed number for catalog tables, the next free one for user tables. The index
// count starts at 0 and is raised later by registerIndex.
bool insertRows(sqlite3* db, const TableDef& t, std::int64_t tabid, std::string& error)
{
    std::uint32_t rowsize = 0;
    for (const ColumnDef& c : t.columns)
        rowsize += c.type.slot();
    Statement table(db,
                    "INSERT INTO informix.systables (tabname, owner, partnum, tabid, rowsize, ncols, "
                    "nindexes, nrows, created, version, tabtype, locklevel, npused, fextsize, nextsize, "
                    "flags, site, dbname) VALUES (?1, ?2, 0, ?3, ?4, ?5, 0, 0, date('now', 'localtime'), "
                    "0, ?6, 'P', 0, 16, 16, 0, '', '')");
    table.bind(1, t.name)
        .bind(2, t.owner)
        .bind(3, tabid)
        .bind(4, rowsize)
        .bind(5, static_cast<std::int64_t>(t.columns.size()))
        .bind(6, std::string(1, t.tabtype));
    if (table.step() != SQLITE_DONE)
        return fail(db, error);
    // Both statements are prepared once and run again for each column.
    Statement column(db, "INSERT INTO informix.syscolumns VALUES (?1, ?2, ?3, ?4, ?5, 0, 0, ?6)");
    Statement deflt(db, "INSERT INTO informix.sysdefaults VALUES (?1, ?2, ?3, ?4, NULL)");
    std::int64_t colno = 0;
    for (const ColumnDef& c : t.columns) {
        // Column numbers start at 1. That leaves 0 free to mean "no column" in the part slots of
        // sysindexes.
        ++colno;
        // A statement that has been stepped must be reset before SQLite accepts new bindings for
        // it.
        sqlite3_reset(column.get());
        column.bind(1, c.name)
            .bind(2, tabid)
            .bind(3, colno)
            .bind(4, c.type.typeWord())
            .bind(5, catalogLength(c.type))
            .bind(6, c.type.extendedId());
        if (column.step() != SQLITE_DONE)
            return fail(db, error);
        sqlite3_reset(deflt.get());
        deflt.bind(1, tabid).bind(2, colno);
        // A column without a default still gets its row, with NULL type and text, which
        // TypeCatalog::table reads back as defaultKind 0. Both parameters are bound in either
        // branch because sqlite3_reset keeps old bindings; otherwise a column would inherit the
        // default of the one before it.
        if (c.defaultKind) {
            deflt.bind(3, std::string(1, c.defaultKind)).bind(4, c.defaultText);
        } else {
            deflt.null(3).null(4);
        }
        if (deflt.step() != SQLITE_DONE)
            return fail(db, error);
    }
    return true;
}

}  // namespace

bool execSql(sqlite3* db, const std::string& sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // The message is allocated by SQLite, so it is copied before being freed. sqlite3_free accepts
    // the null left when no message was produced.
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Must not be called inside an open transaction while the catalog is still empty, since SQLite
// rejects a nested BEGIN. On a filled catalog it returns before that point and writes nothing.
bool initializeCatalog(sqlite3* db, std::uint32_t lvarcharMax, std::string& error)
{
    {
        // Finding systables is enough to conclude that the whole catalog exists, because all its
        // tables and rows are committed in one transaction. The lvarcharMax of a later call is
        // then not written to sysxtdtypes.
        Statement probe(db, "SELECT 1 FROM informix.sqlite_master WHERE name = 'systables'");
        if (probe.step() == SQLITE_ROW)
            return true;
    }
    if (!execSql(db, "BEGIN", error))
        return false;
    std::vector<TableDef> tables;
    for (const CatalogTableDef& def : kCatalog) {
        TableDef t{.name = def.name, .owner = "informix"};
        if (!parseColumns(def.columns, t.columns)) {
            error = std::string("bad catalog definition of ") + def.name;
            return false;
        }
        std::string sql = "CREATE TABLE informix." + quoteName(t.name) + " (";
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            sql += (i ? ", " : "") + quoteName(t.columns[i].name) + " " + t.columns[i].type.sqliteDeclaration();
        sql += ")";
        if (!execSql(db, sql, error))
            return false;
        tables.push_back(std::move(t));
    }
    // Rows are written in a second pass because describing even the first table needs syscolumns
    // and sysdefaults, which are created after it. tables and kCatalog run in parallel, so index i
    // finds the fixed tabid of each definition.
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (!insertRows(db, tables[i], kCatalog[i].tabid, error))
            return false;
    // The ids 1, 5, 10 and 11 and the types 40 and 41 are those of the Xid and Extended constants
    // in tscodes.h, so both places must change together. lvarcharMax becomes the maxlen of
    // lvarchar.
    std::string types = "INSERT INTO informix.sysxtdtypes VALUES "
                        "(1, 'B', 'B', 'informix', 'lvarchar', 40, 0, " +
        std::to_string(lvarcharMax) +
        ", 0), "
        "(5, 'B', 'B', 'informix', 'boolean', 41, 0, 1, 1), "
        "(10, 'B', 'B', 'informix', 'blob', 41, 0, 72, 72), "
        "(11, 'B', 'B', 'informix', 'clob', 41, 0, 72, 72)";
    // The serial table lives in main, not in the catalog schema, and may already be there when a
    // catalog is created beside an existing database; IF NOT EXISTS then keeps its values.
    if (!execSql(db, types, error) ||
        !execSql(db, "CREATE TABLE IF NOT EXISTS main.\"ts$serials\" (tabname TEXT PRIMARY KEY, value INT)", error))
        return false;
    return execSql(db, "COMMIT", error);
}

bool registerTable(sqlite3* db, const TableDef& table, std::int64_t& tabid, std::string& error)
{
    // Only user tabids are considered. With no user table the result is 99 + 1 = 100; with 100 and
    // 103 present it is 104, so gaps are not filled. After the highest table is removed its number
    // is handed out again, so a tabid should not be kept past the table's removal.
    Statement next(db, "SELECT coalesce(max(tabid), 99) + 1 FROM informix.systables WHERE tabid >= 100");
    if (next.step() != SQLITE_ROW)
        return fail(db, error);
    tabid = sqlite3_column_int64(next.get(), 0);
    return insertRows(db, table, tabid, error);
}

// Removes a table's rows from every catalog table written for it, along with the synonyms that
// point to it. An unknown tabid deletes nothing and still succeeds.
bool unregisterTable(sqlite3* db, std::int64_t tabid, std::string& error)
{
    // The order counts. References are found through sysconstraints and synonyms through
    // syssyntable, so those rows must still exist when the subqueries run. If table 100 has a
    // synonym numbered 105, the row 105 leaves systables first, and the syssyntable row linking
    // the two goes next.
    for (const char* sql :
         {"DELETE FROM informix.sysreferences WHERE ptabid = ?1 OR constrid IN "
          "(SELECT constrid FROM informix.sysconstraints WHERE tabid = ?1)",
          "DELETE FROM informix.systables WHERE tabid IN (SELECT tabid FROM informix.syssyntable WHERE btabid = ?1)",
          "DELETE FROM informix.syssyntable WHERE btabid = ?1 OR tabid = ?1",
          "DELETE FROM informix.syscolauth WHERE tabid = ?1", "DELETE FROM informix.systables WHERE tabid = ?1",
          "DELETE FROM informix.syscolumns WHERE tabid = ?1", "DELETE FROM informix.sysdefaults WHERE tabid = ?1",
          "DELETE FROM informix.sysindexes WHERE tabid = ?1", "DELETE FROM informix.sysconstraints WHERE tabid = ?1",
          "DELETE FROM informix.systabauth WHERE tabid = ?1"}) {
        Statement s(db, sql);
        s.bind(1, tabid);
        if (s.step() != SQLITE_DONE)
            return fail(db, error);
    }
    return true;
}

// Fills all sixteen part slots, with 0 after the last column: parts {2, -3} store part1 = 2, part2
// = -3 and 0 in part3 to part16. findReferencedKey relies on those zeros to see where a key ends.
bool registerIndex(sqlite3* db, const std::string& name, const std::string& owner, std::int64_t tabid, bool unique,
                   bool clustered, const std::vector<int>& parts, std::string& error)
{
    std::string sql = "INSERT INTO informix.sysindexes VALUES (?1, ?2, ?3, ?4, ?5";
    for (int i = 0; i < 16; ++i)
        sql += ", ?" + std::to_string(6 + i);
    // Five leading values, sixteen parts and these four make the 25 columns of sysindexes. The
    // parts take parameters ?6 to ?21.
    sql += ", 0, 0, 0, 0)";
    Statement s(db, sql.c_str());
    s.bind(1, name)
        .bind(2, owner)
        .bind(3, tabid)
        .bind(4, std::string(unique ? "U" : "D"))
        .bind(5, std::string(clustered ? "C" : " "));
    for (int i = 0; i < 16; ++i)
        s.bind(6 + i,
               static_cast<std::int64_t>(i < static_cast<int>(parts.size()) ? parts[static_cast<std::size_t>(i)] : 0));
    if (s.step() != SQLITE_DONE)
        return fail(db, error);
    // Keeps nindexes in step with the rows of sysindexes; unregisterIndex does the reverse.
    Statement count(db, "UPDATE informix.systables SET nindexes = nindexes + 1 WHERE tabid = ?1");
    count.bind(1, tabid);
    return count.step() == SQLITE_DONE || fail(db, error);
}

bool unregisterIndex(sqlite3* db, const std::string& name, std::string& error)
{
    // The count has to drop before the index row is deleted, because that row is what leads from
    // the index name to its table. An unknown name changes nothing and still returns true.
    Statement count(db,
                    "UPDATE informix.systables SET nindexes = nindexes - 1 WHERE tabid IN "
                    "(SELECT tabid FROM informix.sysindexes WHERE idxname = ?1)");
    count.bind(1, name);
    Statement s(db, "DELETE FROM informix.sysindexes WHERE idxname = ?1");
    s.bind(1, name);
    return (count.step() == SQLITE_DONE && s.step() == SQLITE_DONE) || fail(db, error);
}

// Constraint numbers run from 1 across all tables. The index name is stored unchecked, but
// findReferencedKey joins on it, so a key whose index row is absent cannot be found as the target
// of a reference.
bool registerConstraint(sqlite3* db, const std::string& name, const std::string& owner, std::int64_t tabid, char type,
                        const std::string& index, std::int64_t& constrid, std::string& error)
{
    Statement next(db, "SELECT coalesce(max(constrid), 0) + 1 FROM informix.sysconstraints");
    if (next.step() != SQLITE_ROW)
        return fail(db, error);
    constrid = sqlite3_column_int64(next.get(), 0);
    Statement s(db, "INSERT INTO informix.sysconstraints VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    s.bind(1, constrid).bind(2, name).bind(3, owner).bind(4, tabid).bind(5, std::string(1, type)).bind(6, index);
    return s.step() == SQLITE_DONE || fail(db, error);
}

// Works in two steps: the names become column numbers, then the numbers are compared with the
// index parts behind each primary or unique constraint. When several constraints fit, the lowest
// constrid wins.
std::int64_t findReferencedKey(sqlite3* db, std::int64_t ptabid, const std::vector<std::string>& referenced)
{
    std::vector<std::int64_t> wanted;
    for (const std::string& column : referenced) {
        Statement s(db, "SELECT colno FROM informix.syscolumns WHERE tabid = ?1 AND colname = ?2");
        s.bind(1, ptabid).bind(2, column);
        // One unknown column settles the answer, since no key can contain it.
        if (s.step() != SQLITE_ROW)
            return -1;
        wanted.push_back(sqlite3_column_int64(s.get(), 0));
    }
    // Result columns 0 and 1 are the constraint's number and type, and 2 to 17 the sixteen parts,
    // hence the 2 + k below.
    std::string sql = "SELECT c.constrid, c.constrtype";
    for (int k = 1; k <= 16; ++k)
        sql += ", i.part" + std::to_string(k);
    sql += " FROM informix.sysconstraints c JOIN informix.sysindexes i ON i.idxname = c.idxname "
           "WHERE c.tabid = ?1 AND c.constrtype IN ('P', 'U') ORDER BY c.constrid";
    Statement s(db, sql.c_str());
    s.bind(1, ptabid);
    while (s.step() == SQLITE_ROW) {
        // Without a column list only a primary key qualifies; unique constraints are passed over.
        if (wanted.empty()) {
            if (text(s.get(), 1) == "P")
                return sqlite3_column_int64(s.get(), 0);
            continue;
        }
        bool same = true;
        // All sixteen slots are compared, so a longer key does not match on its leading columns.
        // For wanted {3, 1}, parts 3, -1, 0 match because the sign only marks descending order; 1,
        // 3, 0 fails on order and 3, 1, 2 fails at the third slot, where 0 is wanted.
        for (int k = 0; k < 16; ++k) {
            std::int64_t part = sqlite3_column_int64(s.get(), 2 + k);
            std::int64_t want = k < static_cast<int>(wanted.size()) ? wanted[static_cast<std::size_t>(k)] : 0;
            same = same && (part < 0 ? -part : part) == want;
        }
        if (same)
            return sqlite3_column_int64(s.get(), 0);
    }
    return -1;
}

// Comes after registerConstraint has numbered the referential constraint and findReferencedKey has
// supplied primary. Only the delete rule varies: 'C' when cascade is set, otherwise 'R'.
bool registerReference(sqlite3* db, std::int64_t constrid, std::int64_t primary, std::int64_t ptabid, bool cascade,
                       std::string& error)
{
    Statement s(db, "INSERT INTO informix.sysreferences VALUES (?1, ?2, ?3, 'R', ?4, 'N', 'N')");
    s.bind(1, constrid).bind(2, primary).bind(3, ptabid).bind(4, std::string(cascade ? "C" : "R"));
    return s.step() == SQLITE_DONE || fail(db, error);
}

// Catalog tables are left out by the tabid bound, so "systables" gives 0 here. An empty tabtype
// also gives 0, as indexing an empty std::string at 0 yields the terminator.
char findTabtype(sqlite3* db, const std::string& name)
{
    Statement s(db, "SELECT tabtype FROM informix.systables WHERE tabname = ?1 AND tabid >= 100");
    s.bind(1, name);
    return s.step() == SQLITE_ROW ? text(s.get(), 0)[0] : 0;
}

// For a synonym this is the synonym's own number, not that of the table it stands for, which
// syssyntable holds as btabid.
std::int64_t findTabid(sqlite3* db, const std::string& name)
{
    Statement s(db, "SELECT tabid FROM informix.systables WHERE tabname = ?1 AND tabid >= 100");
    s.bind(1, name);
    return s.step() == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : -1;
}

// Looks up by index name alone, without the owner. tabid is left untouched when the index is not
// found.
bool findIndex(sqlite3* db, const std::string& name, std::int64_t& tabid)
{
    Statement s(db, "SELECT tabid FROM informix.sysindexes WHERE idxname = ?1");
    s.bind(1, name);
    if (s.step() != SQLITE_ROW)
        return false;
    tabid = sqlite3_column_int64(s.get(), 0);
    return true;
}

void TypeCatalog::checkVersion(sqlite3* db)
{
    std::int64_t version = 0;
    // SQLite raises schema_version when a database's schema changes, but not when rows are
    // written. Catalog rows changed without DDL therefore go unnoticed, and forget() is the way to
    // drop the cache.
    for (const char* pragma : {"PRAGMA main.schema_version", "PRAGMA informix.schema_version"}) {
        Statement s(db, pragma);
        // The multiplier keeps the two versions apart: main 5 with informix 7 gives 5000022, while
        // 7 with 5 gives 7000026. A plain sum would be 12 for both.
        version = version * 1000003 + (s.step() == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0);
    }
    if (version != version_) {
        tables_.clear();
        version_ = version;
    }
}

// The returned pointer leads into the cache. Adding other tables leaves it valid, since std::map
// does not move its elements, but forget() or a later lookup that notices a schema change destroys
// the list.
const std::vector<ColumnDef>* TypeCatalog::table(sqlite3* db, const std::string& schema, const std::string& name)
{
    checkVersion(db);
    std::string key = schema + "." + name;
    auto it = tables_.find(key);
    if (it != tables_.end())
        return &it->second;
    // The left join keeps columns that have no sysdefaults row. The comparison t.tabid < 100
    // yields 1 or 0 and must equal ?2, so a catalog table is found only under schema "informix"
    // and a user table only under another name.
    Statement s(db,
                "SELECT c.colname, c.coltype, c.collength, c.extended_id, d.type, d.\"default\" "
                "FROM informix.syscolumns c JOIN informix.systables t ON t.tabid = c.tabid "
                "LEFT JOIN informix.sysdefaults d ON d.tabid = c.tabid AND d.colno = c.colno "
                "WHERE t.tabname = ?1 AND (t.tabid < 100) = ?2 ORDER BY c.colno");
    s.bind(1, name).bind(2, static_cast<std::int64_t>(schema == "informix"));
    std::vector<ColumnDef> columns;
    while (s.step() == SQLITE_ROW) {
        ColumnDef c;
        c.name = text(s.get(), 0);
        std::uint32_t length = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 2));
        c.type = typeFromCatalog(sqlite3_column_int(s.get(), 1), length,
                                 static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 3)));
        // syscolumns holds the declared length, while values are described with the server's
        // maximum, so the length is replaced here.
        if (c.type.kind == Kind::LVarChar)
            c.type.length = lvarcharMax_;
        std::string kind = text(s.get(), 4);
        c.defaultKind = kind.empty() ? 0 : kind[0];
        c.defaultText = text(s.get(), 5);
        columns.push_back(std::move(c));
    }
    // A known table has at least one column, so an empty list means not found. That result is not
    // cached, and the next call asks again.
    if (columns.empty())
        return nullptr;
    return &tables_.emplace(key, std::move(columns)).first->second;
}

// Compares names exactly, including case. The pointer lives only as long as the list returned by
// table().
const ColumnDef* TypeCatalog::column(sqlite3* db, const std::string& schema, const std::string& tableName,
                                     const std::string& columnName)
{
    const std::vector<ColumnDef>* columns = table(db, schema, tableName);
    if (!columns)
        return nullptr;
    for (const ColumnDef& c : *columns)
        if (c.name == columnName)
            return &c;
    return nullptr;
}

// Answers from kCatalog alone, so it needs no database and works before initializeCatalog.
bool isCatalogTable(const std::string& name)
{
    for (const CatalogTableDef& def : kCatalog)
        if (name == def.name)
            return true;
    return false;
}

}  // namespace ifxtest

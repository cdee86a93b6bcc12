// testserver/tsprivileges.cpp
//
// Privileges are kept per grantor, grantee and table, as a real server keeps them: a GRANT merges
// its letters into the row (a grantable letter is never made plain again by a later GRANT), a
// REVOKE clears them in every row of the grantee on that table and drops rows left empty.
// Privileges are not checked: any user may grant anything, and statements run whatever is held.
#include "testserver/tsprivileges.h"

#include <sqlite3.h>

#include <cctype>

#include "testserver/tscatalog.h"
#include "testserver/tscodes.h"
#include "testserver/tssqlerror.h"

namespace ifxtest {

namespace {

// Owns one prepared statement for the length of a scope. If preparing fails, stmt_ stays null and
// row() and done() return false, so a caller needs to test only those. Parameters are numbered
// from 1, result columns from 0.
class Query {
public:
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Query() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& bind(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be bound.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& bind(int i, std::int64_t v)
    {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // Each call steps the statement once: row() is for reading results in a loop, done() for
    // statements that change data and return no rows.
    bool row() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    bool done() { return stmt_ && sqlite3_step(stmt_) == SQLITE_DONE; }
    std::string text(int i)
    {
        // A NULL column reads as an empty string; callers pad it to the width they need.
        const unsigned char* p = sqlite3_column_text(stmt_, i);
        return p ? reinterpret_cast<const char*>(p) : "";
    }
    std::int64_t number(int i) { return sqlite3_column_int64(stmt_, i); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Positions of the table letters "su*idxar" and of the column letters "sur".
constexpr std::string_view kTableLetters = "su*idxar";
constexpr std::string_view kColumnLetters = "sur";
constexpr std::size_t kColumnMark = 2;  // the table letter that says the grantee holds column privileges

// Gives the word's position in kTableLetters, or -1. No word leads to position 2, because that
// mark is worked out from the column rows and cannot be asked for.
int tableLetter(const Token& t)
{
    static constexpr std::pair<std::string_view, int> words[] = {
        {"select", 0}, {"update", 1}, {"insert", 3}, {"delete", 4}, {"index", 5}, {"alter", 6}, {"references", 7}};
    for (auto [word, position] : words)
        if (t.is(word))
            return position;
    return -1;
}

// Translates a position in kTableLetters to one in kColumnLetters; -1 means the privilege cannot
// be limited to columns. References moves from 7 to 2.
int columnLetter(int tablePosition)
{
    return tablePosition == 0 ? 0 : tablePosition == 1 ? 1 : tablePosition == 7 ? 2 : -1;
}

struct ColumnPrivilege {
    std::string column;
    int position;  // in kColumnLetters
};

// What the parser collected, held by value so that the statement's callback can own a copy. A
// nonzero databaseLevel means the table fields are unused.
struct Grant {
    bool revoke = false;
    char databaseLevel = 0;  // 'C' CONNECT, 'R' RESOURCE, 'D' DBA; 0 for table privileges
    std::string table;
    std::string letters = "--------";  // the table letters asked for
    std::vector<ColumnPrivilege> columns;
    std::vector<std::string> grantees;
    bool grantable = false;
    std::string grantor;
};

// Sets the letters asked for into held (upper case when grantable), or clears them.
void merge(std::string& held, const std::string& asked, std::string_view letters, bool revoke, bool grantable)
{
    for (std::size_t k = 0; k < asked.size(); ++k) {
        if (asked[k] == '-')
            continue;
        if (revoke)
            held[k] = '-';
        else if (grantable)
            held[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(letters[k])));
        else if (held[k] == '-')
            held[k] = letters[k];
    }
}

// Returns false so that callers can write done() || catalogError(). It must directly follow the
// failed call, since SQLite's message is replaced by later calls on the connection.
bool catalogError(sqlite3* db, SqlError& error)
{
    error = SqlError{.sqlcode = sqlcode::NotImplemented, .param = sqlite3_errmsg(db)};
    return false;
}

bool grantDatabase(sqlite3* db, const Grant& g, SqlError& error)
{
    for (const std::string& user : g.grantees) {
        // Deleting first leaves one row per user, so a new level replaces the old one instead of
        // adding to it. A REVOKE ends here, whichever level it named.
        Query drop(db, "DELETE FROM informix.sysusers WHERE username = ?1");
        if (!drop.bind(1, user).done())
            return catalogError(db, error);
        if (g.revoke)
            continue;
        Query add(db, "INSERT INTO informix.sysusers VALUES (?1, ?2, 5, NULL, NULL)");
        if (!add.bind(1, user).bind(2, std::string(1, g.databaseLevel)).done())
            return catalogError(db, error);
    }
    return true;
}

// Replaces one privilege row by deleting and inserting it; when held equals the empty pattern
// none, the row just stays deleted. A colno of 0 selects the table form, whose SQL has one
// parameter fewer. Note that colno is parameter 4 of the delete but 5 of the insert.
bool store(sqlite3* db, const char* remove, const char* insert, const std::string& held, const std::string& none,
           const std::string& grantor, const std::string& grantee, std::int64_t tabid, std::int64_t colno,
           SqlError& error)
{
    Query drop(db, remove);
    drop.bind(1, grantor).bind(2, grantee).bind(3, tabid);
    if (colno)
        drop.bind(4, colno);
    if (!drop.done())
        return catalogError(db, error);
    if (held == none)
        return true;
    Query add(db, insert);
    add.bind(1, grantor).bind(2, grantee).bind(3, tabid).bind(4, held);
    if (colno)
        add.bind(5, colno);
    return add.done() || catalogError(db, error);
}

bool grantTable(sqlite3* db, const Grant& g, SqlError& error)
{
    std::int64_t tabid = findTabid(db, g.table);
    if (tabid < 0) {
        error = SqlError{.sqlcode = sqlcode::NoSuchTable, .param = g.table};
        return false;
    }
    // All columns are looked up before the first write, so an unknown name leaves the privilege
    // tables unchanged.
    std::vector<std::int64_t> colnos;
    for (const ColumnPrivilege& c : g.columns) {
        Query q(db, "SELECT colno FROM informix.syscolumns WHERE tabid = ?1 AND colname = ?2");
        if (!q.bind(1, tabid).bind(2, c.column).row()) {
            error = SqlError{.sqlcode = sqlcode::NoSuchColumn, .param = c.column};
            return false;
        }
        colnos.push_back(q.number(0));
    }
    const char* removeTable = "DELETE FROM informix.systabauth WHERE grantor = ?1 AND grantee = ?2 AND tabid = ?3";
    const char* insertTable =
        "INSERT INTO informix.systabauth (grantor, grantee, tabid, tabauth) VALUES (?1, ?2, ?3, ?4)";
    const char* removeColumn =
        "DELETE FROM informix.syscolauth WHERE grantor = ?1 AND grantee = ?2 AND tabid = ?3 AND colno = ?4";
    const char* insertColumn =
        "INSERT INTO informix.syscolauth (grantor, grantee, tabid, colauth, colno) VALUES (?1, ?2, ?3, ?4, ?5)";
    for (const std::string& grantee : g.grantees) {
        // A GRANT changes the row of its grantor; a REVOKE every row of the grantee.
        std::vector<std::pair<std::string, std::string>> rows;  // grantor, tabauth
        {
            // The rows are read into a list and the query is finalized at the end of this block,
            // because store() deletes and inserts in the table being read. The third parameter
            // exists only in the GRANT text.
            Query q(db,
                    g.revoke ? "SELECT grantor, tabauth FROM informix.systabauth WHERE grantee = ?1 AND tabid = ?2"
                             : "SELECT grantor, tabauth FROM informix.systabauth WHERE grantee = ?1 AND "
                               "tabid = ?2 AND grantor = ?3");
            q.bind(1, grantee).bind(2, tabid);
            if (!g.revoke)
                q.bind(3, g.grantor);
            while (q.row())
                rows.emplace_back(q.text(0), q.text(1));
        }
        // A first GRANT starts from an empty row. A REVOKE that finds no row has nothing to do and
        // succeeds.
        if (!g.revoke && rows.empty())
            rows.emplace_back(g.grantor, "--------");
        for (auto& [grantor, held] : rows) {
            // merge() indexes all eight positions, so a shorter stored text is padded.
            held.resize(8, '-');
            merge(held, g.letters, kTableLetters, g.revoke, g.grantable);
            // Column letters: those asked for, or on a REVOKE those of the table letters revoked.
            std::vector<std::pair<std::int64_t, std::string>> columnAsks;
            for (std::size_t k = 0; k < g.columns.size(); ++k) {
                std::string ask = "---";
                // The 'x' is just a mark; merge() puts in the proper letter.
                ask[static_cast<std::size_t>(g.columns[k].position)] = 'x';
                columnAsks.emplace_back(colnos[k], ask);
            }
            if (g.revoke) {
                std::string ask = "---";
                // Only select, update and references exist per column. Revoking update gives
                // "-x-", which is then applied to each column row this grantor gave the grantee.
                // The parser refuses column lists on a REVOKE, so these are the only entries in
                // that case.
                for (int p : {0, 1, 7})
                    if (g.letters[static_cast<std::size_t>(p)] != '-')
                        ask[static_cast<std::size_t>(columnLetter(p))] = 'x';
                Query q(db, "SELECT colno FROM informix.syscolauth WHERE grantor = ?1 AND grantee = ?2 AND tabid = ?3");
                q.bind(1, grantor).bind(2, grantee).bind(3, tabid);
                while (q.row())
                    columnAsks.emplace_back(q.number(0), ask);
            }
            for (const auto& [colno, ask] : columnAsks) {
                // A column without a row starts empty, and merging keeps letters granted earlier:
                // "s--" plus update becomes "su-".
                std::string colauth = "---";
                Query q(db,
                        "SELECT colauth FROM informix.syscolauth WHERE grantor = ?1 AND grantee = ?2 AND "
                        "tabid = ?3 AND colno = ?4");
                if (q.bind(1, grantor).bind(2, grantee).bind(3, tabid).bind(4, colno).row())
                    colauth = q.text(0);
                colauth.resize(3, '-');
                merge(colauth, ask, kColumnLetters, g.revoke, g.grantable);
                if (!store(db, removeColumn, insertColumn, colauth, "---", grantor, grantee, tabid, colno, error))
                    return false;
            }
            // The mark must be worked out after the column rows are stored and before the table
            // row is. For a new grantee, granting select on one column stores "s--" for it and
            // "--*-----" for the table; that differs from the empty pattern, so the table row is
            // kept. When the last column row goes, so does the mark.
            Query any(db, "SELECT 1 FROM informix.syscolauth WHERE grantor = ?1 AND grantee = ?2 AND tabid = ?3");
            held[kColumnMark] = any.bind(1, grantor).bind(2, grantee).bind(3, tabid).row() ? '*' : '-';
            if (!store(db, removeTable, insertTable, held, "--------", grantor, grantee, tabid, 0, error))
                return false;
        }
    }
    return true;
}

// Walks the token list with an index i; the helpers accept an index past the end, so lookahead
// needs no bounds check. It holds references to the tokens, context and error, and must not
// outlive them.
class Parser {
public:
    Parser(const std::vector<Token>& t, const DdlContext& c, SqlError& e) : t_(t), c_(c), e_(e) {}

    std::unique_ptr<PreparedStatement> parse()
    {
        if (is(0, "grant") || is(0, "revoke"))
            return grant();
        if (is(0, "create") && (is(1, "synonym") || ((is(1, "public") || is(1, "private")) && is(2, "synonym"))))
            return createSynonym();
        if (is(0, "drop") && is(1, "synonym"))
            return dropSynonym();
        // The statement is of another kind; the error is left as it was, unlike after a syntax
        // error.
        return nullptr;
    }

private:
    bool is(std::size_t i, std::string_view w) const { return i < t_.size() && t_[i].is(w); }
    bool sym(std::size_t i, std::string_view s) const { return i < t_.size() && t_[i].sym(s); }
    // Keywords are not excluded: any word token counts as a name.
    bool isName(std::size_t i) const
    {
        return i < t_.size() &&
            (t_[i].kind == Token::Kind::Word || t_[i].kind == Token::Kind::Quoted || t_[i].kind == Token::Kind::String);
    }
    // Returning nullptr_t lets callers write return fail(i) where a unique_ptr is expected. The
    // position counts from 1, and past the last token it points just behind the text: offset 10
    // and length 5 give 16.
    std::nullptr_t fail(std::size_t i)
    {
        std::size_t offset = i < t_.size() ? t_[i].offset : (t_.empty() ? 0 : t_.back().offset + t_.back().length);
        e_ = SqlError{.sqlcode = sqlcode::SyntaxError, .position = static_cast<std::uint16_t>(offset + 1)};
        return nullptr;
    }
    // One semicolon is accepted, and only as the very last token.
    bool end(std::size_t i) const { return i >= t_.size() || (t_[i].sym(";") && i + 1 == t_.size()); }

    std::unique_ptr<PreparedStatement> grant();
    std::unique_ptr<PreparedStatement> createSynonym();
    std::unique_ptr<PreparedStatement> dropSynonym();

    const std::vector<Token>& t_;
    const DdlContext& c_;
    SqlError& e_;
};

std::unique_ptr<PreparedStatement> Parser::grant()
{
    Grant g;
    g.revoke = t_[0].is("revoke");
    g.grantor = c_.settings->user;
    std::size_t i = 1;
    // A database level stands alone, without a privilege list or an ON clause, so parsing goes
    // straight to the grantees.
    if (is(i, "connect") || is(i, "resource") || is(i, "dba")) {
        g.databaseLevel = is(i, "connect") ? 'C' : is(i, "resource") ? 'R' : 'D';
        ++i;
    } else {
        for (;;) {
            if (is(i, "all")) {
                // All seven letters that can be asked for; the column mark stays '-'. "privileges"
                // is optional, hence the step of 2 or 1.
                g.letters = "su-idxar";
                i += is(i + 1, "privileges") ? 2 : 1;
            } else if (int p = i < t_.size() ? tableLetter(t_[i]) : -1; p >= 0) {
                ++i;
                if (sym(i, "(")) {
                    if (g.revoke || columnLetter(p) < 0)
                        return fail(i);  // column privileges are revoked with their table letter
                    // For "(a, b)" the index steps over a and its comma together, then over b, and
                    // the loop stops at the ")" because that is no name.
                    for (++i; isName(i);) {
                        g.columns.push_back(ColumnPrivilege{t_[i].text, columnLetter(p)});
                        i += sym(i + 1, ",") ? 2 : 1;
                    }
                    if (!sym(i, ")") || g.columns.empty())
                        return fail(i);
                    ++i;
                } else {
                    // Without a column list the privilege covers the whole table and goes into
                    // letters. With one it went into columns only, leaving its table letter unset.
                    g.letters[static_cast<std::size_t>(p)] = kTableLetters[static_cast<std::size_t>(p)];
                }
            } else {
                return fail(i);
            }
            if (!sym(i, ","))
                break;
            ++i;
        }
        if (!is(i, "on"))
            return fail(i);
        ++i;
        if (!readTableName(t_, i, *c_.settings, g.table, e_))
            return nullptr;
    }
    if (!is(i, g.revoke ? "from" : "to"))
        return fail(i);
    for (++i; isName(i); ++i) {
        g.grantees.push_back(t_[i].text);
        // The break leaves i on the last grantee, which is why i moves on once more after the
        // loop.
        if (!sym(i + 1, ","))
            break;
        ++i;
    }
    if (g.grantees.empty())
        return fail(i);
    ++i;
    if (!g.revoke && is(i, "with") && is(i + 1, "grant") && is(i + 2, "option")) {
        g.grantable = true;
        i += 3;
    }
    // Either word is accepted and changes nothing in g.
    if (g.revoke && (is(i, "cascade") || is(i, "restrict")))
        ++i;
    if (is(i, "as") && isName(i + 1)) {
        // AS replaces the session user as grantor. That matters for a table GRANT, which looks up
        // and writes the row of this grantor; a table REVOKE covers every grantor's rows.
        g.grantor = t_[i + 1].text;
        i += 2;
    }
    if (!end(i))
        return fail(i);
    sqlite3* db = c_.db;
    // db and g are captured by value, so the callback holds no reference to this parser or its
    // tokens. Tables and columns are looked up inside it, not while parsing.
    return makeDdlStatement(db, [db, g](SqlError& error) {
        return g.databaseLevel ? grantDatabase(db, g, error) : grantTable(db, g, error);
    });
}

std::unique_ptr<PreparedStatement> Parser::createSynonym()
{
    std::size_t i = 1;
    char tabtype = c_.settings->ansi ? 'S' : 'P';  // a database that is not ANSI makes public synonyms
    if (is(i, "public") || is(i, "private"))
        tabtype = t_[i++].is("public") ? 'P' : 'S';
    ++i;
    std::string name, base;
    if (!readTableName(t_, i, *c_.settings, name, e_))
        return nullptr;
    if (!is(i, "for"))
        return fail(i);
    ++i;
    if (!readTableName(t_, i, *c_.settings, base, e_))
        return nullptr;
    if (!end(i))
        return fail(i);
    sqlite3* db = c_.db;
    std::string owner = c_.settings->user;
    return makeDdlStatement(db, [=](SqlError& error) {
        // The new name must not be in use by anything findTabid can find.
        if (findTabid(db, name) >= 0) {
            error = SqlError{.sqlcode = sqlcode::TableExists, .param = name};
            return false;
        }
        // A synonym of a synonym stands for the same table.
        std::string target = synonymBase(db, base);
        // An empty target means base is no synonym itself. Following one link is enough for
        // synonyms made here, as each stores the final table: with a for t, creating b for a
        // records the tabid of t.
        std::int64_t btabid = findTabid(db, target.empty() ? base : target);
        if (btabid < 0) {
            error = SqlError{.sqlcode = sqlcode::NoSuchTable, .param = base};
            return false;
        }
        std::int64_t tabid = 0;
        std::string why;
        // The synonym gets its own table entry first, because the syssyntable row links that tabid
        // to the one of the base.
        if (!registerTable(db, TableDef{.name = name, .owner = owner, .tabtype = tabtype}, tabid, why))
            return catalogError(db, error);
        Query add(db, "INSERT INTO informix.syssyntable (tabid, btabid) VALUES (?1, ?2)");
        return add.bind(1, tabid).bind(2, btabid).done() || catalogError(db, error);
    });
}

std::unique_ptr<PreparedStatement> Parser::dropSynonym()
{
    std::size_t i = 2;
    std::string name;
    if (!readTableName(t_, i, *c_.settings, name, e_))
        return nullptr;
    if (!end(i))
        return fail(i);
    sqlite3* db = c_.db;
    return makeDdlStatement(db, [=](SqlError& error) {
        // The tabtype condition limits the search to synonyms, so the name of an ordinary table
        // ends in NoSuchTable. The tabid found is the synonym's own, not that of its base.
        Query q(db, "SELECT tabid FROM informix.systables WHERE tabname = ?1 AND tabtype IN ('S', 'P')");
        if (!q.bind(1, name).row()) {
            error = SqlError{.sqlcode = sqlcode::NoSuchTable, .param = name};
            return false;
        }
        std::string why;
        return unregisterTable(db, q.number(0), why) || catalogError(db, error);
    });
}

}  // namespace

std::unique_ptr<PreparedStatement> preparePrivileges(std::string_view, const std::vector<Token>& tokens,
                                                     const DdlContext& context, SqlError& error)
{
    // Clearing the error first makes the two null results distinct: an error still clear means the
    // statement is not handled here, a set one means it was malformed.
    error = SqlError{};
    Parser parser(tokens, context, error);
    return parser.parse();
}

bool grantDefaultPrivileges(sqlite3* db, std::int64_t tabid, const std::string& owner, std::string& error)
{
    // The text has the eight positions of kTableLetters: select, update, insert, delete and index,
    // in lower case and so not grantable, without alter and references. With the owner as grantor,
    // a later GRANT by the owner to public merges into this row.
    Query add(db,
              "INSERT INTO informix.systabauth (grantor, grantee, tabid, tabauth) VALUES (?1, 'public', ?2, "
              "'su-idx--')");
    if (add.bind(1, owner).bind(2, tabid).done())
        return true;
    error = sqlite3_errmsg(db);
    return false;
}

// Goes from the synonym's systables row through syssyntable to the base's row, one link only. The
// result is empty when the name is unknown or not a synonym, which createSynonym uses to tell the
// two cases apart.
std::string synonymBase(sqlite3* db, const std::string& name)
{
    Query q(db,
            "SELECT b.tabname FROM informix.systables s JOIN informix.syssyntable y ON y.tabid = s.tabid "
            "JOIN informix.systables b ON b.tabid = y.btabid WHERE s.tabname = ?1 AND s.tabtype IN ('S', 'P')");
    return q.bind(1, name).row() ? q.text(0) : std::string();
}

}  // namespace ifxtest

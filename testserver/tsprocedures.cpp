// testserver/tsprocedures.cpp
//
// The header of a procedure is read only as far as the catalog needs it (the name, the kind and
// the number of parameters); the text is kept as the client wrote it, from CREATE to the end.
#include "testserver/tsprocedures.h"

#include <sqlite3.h>

#include "testserver/tscatalog.h"
#include "testserver/tscodes.h"

namespace ifxtest {

namespace {

// At most this many bytes of the text go into one sysprocbody row; the last row of a routine may
// hold fewer.
constexpr std::size_t kPieceSize = 256;  // sysprocbody.data is a CHAR(256)

// Owns one SQLite statement for its scope. Copying is deleted because two owners would finalize
// the same handle twice. A failed prepare leaves stmt_ null, which row() and done() report as
// false, so callers test one result for both prepare and step. bind() returns the object, so
// binding and stepping read as one expression.
class Query {
public:
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& bind(int i, std::string_view v)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the view has to stay valid only
        // during this call. The explicit length means the view needs no terminating NUL.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& bind(int i, std::int64_t v)
    {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // row() suits queries that yield a result, done() statements that yield none; each call steps
    // the statement once, so calling either again moves it on. Column indexes in number() start at
    // 0, while those in bind() start at 1.
    bool row() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    bool done() { return stmt_ && sqlite3_step(stmt_) == SQLITE_DONE; }
    std::int64_t number(int i) { return sqlite3_column_int64(stmt_, i); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Returns false in every case, so an executing statement can fill the error and fail in one
// return. The message is the connection's latest one, so call this straight after the failing
// SQLite call, before another one replaces it.
bool catalogError(sqlite3* db, SqlError& error)
{
    error = SqlError{.sqlcode = sqlcode::NotImplemented, .param = sqlite3_errmsg(db)};
    return false;
}

// Looks the routine up by name alone; owner and parameter types play no part. -1 can stand for
// "not found" because createProcedure numbers routines from 1.
std::int64_t findProcedure(sqlite3* db, const std::string& name)
{
    Query q(db, "SELECT procid FROM informix.sysprocedures WHERE procname = ?1");
    return q.bind(1, name).row() ? q.number(0) : -1;
}

// Turns a zero-based text offset into a one-based position: a bad token at offset 9 is reported as
// 10. The nullptr_t result converts to the null statement that the parsing functions return.
std::nullptr_t syntaxError(SqlError& error, std::size_t offset)
{
    error = SqlError{.sqlcode = sqlcode::SyntaxError, .position = static_cast<std::uint16_t>(offset + 1)};
    return nullptr;
}

// Works in two stages. Parsing happens now and reports syntax errors at once; the catalog is
// touched only when the returned statement runs, so a duplicate name is found then and not at
// prepare time.
std::unique_ptr<PreparedStatement> createProcedure(std::string_view text, const std::vector<Token>& t, std::size_t i,
                                                   const DdlContext& c, SqlError& error)
{
    bool function = t[i].is("function");
    // Kept so that the search for the end demands the same word: a routine opened with PROCEDURE
    // is not closed by END FUNCTION.
    std::string kind = t[i].text;
    ++i;
    std::string name;
    if (!readTableName(t, i, *c.settings, name, error))
        return nullptr;
    if (i >= t.size() || !t[i].sym("("))
        return syntaxError(error, i < t.size() ? t[i].offset : text.size());
    // Parameters: the comma-separated items of the list, each at least a name and a type.
    std::int64_t parameters = 0;
    std::size_t words = 0;
    // Counts words per item and closes the item at a comma or the final parenthesis. For "(a int,
    // b decimal(10,2))" each item has two words and the count becomes 2; the comma inside the type
    // is skipped with its parentheses.
    for (++i;; ++i) {
        if (i >= t.size())
            return syntaxError(error, text.size());
        if (t[i].sym(")") || t[i].sym(",")) {
            // One word is a name without a type. No words is an error before a comma or after an
            // earlier parameter, as in "(a int,)"; only "()" may be empty, and it gives 0
            // parameters.
            if (words == 1 || (words == 0 && (t[i].sym(",") || parameters > 0)))
                return syntaxError(error, t[i].offset);
            parameters += words > 0 ? 1 : 0;
            words = 0;
            if (t[i].sym(")"))
                break;
            continue;
        }
        if (t[i].sym("(")) {  // a type's length or precision
            // Follows nesting until the depth returns to 0 and stops on the matching parenthesis,
            // which the outer loop's increment then steps over. If the text runs out first, the
            // outer bounds check reports the error.
            for (int depth = 0; i < t.size(); ++i) {
                depth += t[i].sym("(") ? 1 : t[i].sym(")") ? -1 : 0;
                if (depth == 0)
                    break;
            }
            continue;
        }
        ++words;
    }
    // The text ends with END PROCEDURE (or END FUNCTION), then optional clauses.
    std::size_t end = t.size();
    // Searches backwards, so the last END with the matching word counts. The scan stops at the
    // parameter list's closing parenthesis, which keeps k - 1 inside the tokens and the header out
    // of the search.
    for (std::size_t k = t.size(); k-- > i + 1;)
        if (t[k - 1].is("end") && t[k].is(kind)) {
            end = k;
            break;
        }
    if (end == t.size())
        return syntaxError(error, text.size());
    // Starting at the first token drops whatever precedes CREATE, and the loop below strips
    // trailing blanks, newlines and semicolons, so these never reach the stored pieces.
    std::string source(text.substr(t[0].offset));
    while (!source.empty() && (source.back() == ' ' || source.back() == '\n' || source.back() == ';'))
        source.pop_back();
    sqlite3* db = c.db;
    std::string owner = c.settings->user;
    bool ansi = c.settings->ansi;
    // Captures copies of the strings, so the statement can outlive the text, the tokens and the
    // context. The database handle is copied as a bare pointer and must stay open as long as the
    // statement is used.
    return makeDdlStatement(db, [=](SqlError& e) {
        if (findProcedure(db, name) >= 0) {
            e = SqlError{.sqlcode = sqlcode::RoutineExists, .param = name};
            return false;
        }
        // An empty catalog gives 1. The number of a dropped routine is given out again if it was
        // the highest.
        Query next(db, "SELECT coalesce(max(procid), 0) + 1 FROM informix.sysprocedures");
        if (!next.row())
            return catalogError(db, e);
        std::int64_t procid = next.number(0);
        Query add(db, "INSERT INTO informix.sysprocedures VALUES (?1, ?2, ?3, 'O', 0, 0, 0, 0, ?4, ?5)");
        if (!add.bind(1, name).bind(2, owner).bind(3, procid).bind(4, parameters).bind(5, function ? "f" : "t").done())
            return catalogError(db, e);
        // A source of 600 bytes becomes pieces of 256, 256 and 88 bytes with seqno 1, 2 and 3;
        // substr shortens the last one by itself.
        for (std::size_t at = 0, seqno = 1; at < source.size(); at += kPieceSize, ++seqno) {
            Query piece(db, "INSERT INTO informix.sysprocbody VALUES (?1, 'T', ?2, ?3)");
            piece.bind(1, procid)
                .bind(2, static_cast<std::int64_t>(seqno))
                .bind(3, std::string_view(source).substr(at, kPieceSize));
            if (!piece.done())
                return catalogError(db, e);
        }
        if (ansi)
            return true;
        Query grant(db, "INSERT INTO informix.sysprocauth VALUES (?1, 'public', ?2, 'e')");
        return grant.bind(1, owner).bind(2, procid).done() || catalogError(db, e);
    });
}

// Like createProcedure, checks the syntax now and looks the routine up when the statement runs, so
// a routine created between the two is found.
std::unique_ptr<PreparedStatement> dropProcedure(std::string_view text, const std::vector<Token>& t, std::size_t i,
                                                 const DdlContext& c, SqlError& error)
{
    std::string name;
    if (!readTableName(t, i, *c.settings, name, error))
        return nullptr;
    if (i < t.size() && t[i].sym("(")) {  // the parameter types that tell overloads apart
        while (i < t.size() && !t[i].sym(")"))
            ++i;
        ++i;
    }
    // After the name and the optional type list, only a single semicolon as the last token is
    // accepted.
    if (i < t.size() && !(t[i].sym(";") && i + 1 == t.size()))
        return syntaxError(error, i < t.size() ? t[i].offset : text.size());
    sqlite3* db = c.db;
    return makeDdlStatement(db, [=](SqlError& e) {
        std::int64_t procid = findProcedure(db, name);
        if (procid < 0) {
            e = SqlError{.sqlcode = sqlcode::NoSuchRoutine, .param = name};
            return false;
        }
        // All three tables must be cleared, because a later CREATE may receive the same procid and
        // would inherit leftover text or privileges. A DELETE that matches no row still ends in
        // SQLITE_DONE, so a routine without a sysprocauth row drops normally.
        for (const char* sql : {"DELETE FROM informix.sysprocedures WHERE procid = ?1",
                                "DELETE FROM informix.sysprocbody WHERE procid = ?1",
                                "DELETE FROM informix.sysprocauth WHERE procid = ?1"}) {
            Query q(db, sql);
            if (!q.bind(1, procid).done())
                return catalogError(db, e);
        }
        return true;
    });
}

}  // namespace

// Null has two meanings, told apart by the error: still cleared, the text is no routine statement;
// filled in, it is one but failed to parse. That is why the error is reset first. DBA is stepped
// over only after CREATE and is not recorded.
std::unique_ptr<PreparedStatement> prepareProcedureDdl(std::string_view text, const std::vector<Token>& t,
                                                       const DdlContext& context, SqlError& error)
{
    error = SqlError{};
    std::size_t i = 1;
    if (t.size() > 1 && t[0].is("create") && t[1].is("dba"))
        ++i;
    bool routine = i < t.size() && (t[i].is("procedure") || t[i].is("function"));
    if (t.size() > 2 && t[0].is("create") && routine)
        return createProcedure(text, t, i, context, error);
    if (t.size() > 2 && t[0].is("drop") && routine && i == 1)
        return dropProcedure(text, t, 2, context, error);
    return nullptr;
}

}  // namespace ifxtest

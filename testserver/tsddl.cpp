// testserver/tsddl.cpp
//
// CREATE and DROP of tables, indexes and views. The parse builds the SQLite text and the catalog
// rows; the execution checks names against the catalog (so the sqlcodes are the server's, not
// SQLite's wording), runs the SQLite DDL and writes the rows in one savepoint.
#include "testserver/tsddl.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "testserver/tscodes.h"
#include "testserver/tsdescribe.h"
#include "testserver/tsprivileges.h"
#include "testserver/tsprocedures.h"
#include "testserver/tssqlerror.h"
#include "testserver/tstime.h"

namespace ifxtest {

namespace {

using Action = std::function<bool(SqlError&)>;

// The one statement class for DDL. All parsing is done when it is made; the action holds what is
// left to do and looks at the catalog at each execution, so a prepared CREATE notices a table that
// was made in the meantime.
class DdlStatement : public PreparedStatement {
public:
    // The connection is borrowed and must outlive the statement.
    DdlStatement(sqlite3* db, Action action) : db_(db), action_(std::move(action)) {}
    std::uint16_t statementType() const override { return stmttype::Other; }
    const std::vector<ColumnDesc>& columns() const override { return none_; }
    bool returnsRows() const override { return false; }
    bool execute(const std::vector<BindValue>& params, ExecResult& out, SqlError& error) override
    {
        out = ExecResult{};
        // DDL takes no parameters; this is checked before the savepoint so that nothing has to be
        // undone.
        if (!params.empty()) {
            error = SqlError{.sqlcode = sqlcode::WrongBindCount};
            return false;
        }
        std::string why;
        // A savepoint works both inside an open transaction, where it nests, and outside one,
        // where it acts as a transaction of its own. Either way a failing action takes back its
        // SQLite DDL together with its catalog rows.
        if (!execSql(db_, "SAVEPOINT ts_ddl", why)) {
            error = sqliteError(db_, sqlite3_errcode(db_));
            return false;
        }
        if (action_(error))
            return execSql(db_, "RELEASE ts_ddl", why);
        // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so it still has to
        // be released. The error stays the one the action set.
        execSql(db_, "ROLLBACK TO ts_ddl", why);
        execSql(db_, "RELEASE ts_ddl", why);
        return false;
    }
    bool open(const std::vector<BindValue>&, RowSet&, SqlError& error) override
    {
        // DDL has no rows to fetch, so opening a cursor on it is always an error.
        error = SqlError{.sqlcode = sqlcode::CursorNotOpen};
        return false;
    }

private:
    sqlite3* db_;
    Action action_;
    std::vector<ColumnDesc> none_;
};

// Runs SQL, turning a failure into the server's error.
bool run(sqlite3* db, const std::string& sql, SqlError& error)
{
    std::string why;
    if (execSql(db, sql, why))
        return true;
    // The extended code tells apart the kinds of constraint failure that share one primary code.
    error = sqliteError(db, sqlite3_extended_errcode(db));
    return false;
}

// The checks a column's type puts on stored values.
std::string typeChecks(const std::string& column, const IfxType& t)
{
    // Each check is a named constraint, such as "ts$range$qty" for the range of column qty. SQLite
    // puts that name in its failure message, so both the kind of check and the column can be read
    // from it.
    std::string q = quoteName(column);
    auto check = [&](const char* kind, const std::string& expr) {
        return " CONSTRAINT " + quoteName(std::string("ts$") + kind + "$" + column) + " CHECK (" + expr + ")";
    };
    std::string isNumber = "typeof(" + q + ") IN ('integer','real','null')";
    switch (t.kind) {
    case Kind::SmallInt:
        // The lowest 16-bit value, -32768, is refused because Informix uses it for null; the same
        // goes for -2147483648 below. A real NULL passes, since a CHECK fails only when its
        // expression is false.
        return check("type", "typeof(" + q + ") IN ('integer','null')") +
            check("range", q + " BETWEEN -32767 AND 32767");
    case Kind::Integer:
    case Kind::Serial:
        return check("type", "typeof(" + q + ") IN ('integer','null')") +
            check("range", q + " BETWEEN -2147483647 AND 2147483647");
    case Kind::Int8:
    // No range check: an SQLite integer has 64 bits at most, so the type check is enough.
    case Kind::Serial8: return check("type", "typeof(" + q + ") IN ('integer','null')");
    case Kind::Float:
    case Kind::SmallFloat: return check("type", isNumber);
    case Kind::Decimal:
    case Kind::Money: {
        // Decimals kept as text get no checks, as the numeric type test would refuse every one of
        // them.
        if (t.decimalAsText())
            return {};
        std::string out = check("type", isNumber);
        // A scale of 255 marks a decimal without a fixed scale, which has no bound on its whole
        // part. Otherwise DECIMAL(8,2) leaves 8 - 2 = 6 digits before the point, so the value must
        // stay below 1e6.
        if (t.scale() != 255)
            out += check("range", "abs(" + q + ") < 1e" + std::to_string(t.precision() - t.scale()));
        return out;
    }
    case Kind::Char:
    // The cast to BLOB makes length() count bytes, not characters: "é" in UTF-8 takes two of them.
    // Trailing blanks are not counted for CHAR, but they are for VARCHAR below.
    case Kind::NChar: return check("length", "length(CAST(rtrim(" + q + ") AS BLOB)) <= " + std::to_string(t.length));
    case Kind::VarChar:
    case Kind::NVarChar:
        // Only the low byte of the length is the maximum size: a length of 2580, which is 0x0A14,
        // allows 20 bytes.
        return check("length", "length(CAST(" + q + " AS BLOB)) <= " + std::to_string(t.length & 0xFF));
    default: return {};
    }
}

// A referential constraint as written: its columns, the table and columns it names.
struct Reference {
    std::vector<std::string> columns;
    std::string table;
    std::vector<std::string> referenced;  // empty: the table's primary key
    bool cascade = false;
    // Stays empty when the statement gives no name; the execution then makes one up from the
    // tabid.
    std::string name;
};

// A parser by token index: the reading methods take i by reference and leave it behind what they
// read, or set e_ and return false. A null statement with e_ untouched means that the text is not
// for this parser. The object holds references to the text, tokens and context and is gone once
// parsing ends, so the actions it builds must capture copies.
class Parser {
public:
    Parser(std::string_view text, const std::vector<Token>& t, const DdlContext& c, SqlError& e)
        : text_(text), t_(t), c_(c), e_(e)
    {
    }

    std::unique_ptr<PreparedStatement> parse();

private:
    bool fail(std::size_t i)
    {
        // Positions count from 1: a token at offset 7 is reported as 8. When the tokens have run
        // out the error points just behind the last one, and at 1 when there are none. It always
        // returns false so that callers can return its result.
        std::size_t offset = i < t_.size() ? t_[i].offset : (t_.empty() ? 0 : t_.back().offset + t_.back().length);
        e_ = SqlError{.sqlcode = sqlcode::SyntaxError, .position = static_cast<std::uint16_t>(offset + 1)};
        return false;
    }
    bool is(std::size_t i, std::string_view w) const { return i < t_.size() && t_[i].is(w); }
    bool sym(std::size_t i, std::string_view s) const { return i < t_.size() && t_[i].sym(s); }
    bool name(std::size_t& i, std::string& out)
    {
        // Any word will do, keywords included, so the callers must test for keywords before they
        // ask for a name.
        if (i >= t_.size() || (t_[i].kind != Token::Kind::Word && t_[i].kind != Token::Kind::Quoted))
            return fail(i);
        out = t_[i++].text;
        return true;
    }
    bool tableName(std::size_t& i, std::string& out) { return readTableName(t_, i, *c_.settings, out, e_); }
    // "(a, b DESC, ...)"; descending gets the columns marked DESC.
    bool nameList(std::size_t& i, std::vector<std::string>& out, std::vector<bool>* descending = nullptr);
    bool parenText(std::size_t& i, std::string& out);
    // "REFERENCES t [(cols)] [ON DELETE CASCADE]" and "CHECK (expr)", from the keyword on.
    bool references(std::size_t& i, std::string& sql, Reference& ref);
    bool check(std::size_t& i, std::string& sql);
    bool defaultClause(std::size_t& i, ColumnDef& column, std::string& sql);
    std::unique_ptr<PreparedStatement> createTable(std::size_t i);
    std::unique_ptr<PreparedStatement> createIndex(std::size_t i, bool unique, bool clustered);
    std::unique_ptr<PreparedStatement> createView(std::size_t i);
    std::unique_ptr<PreparedStatement> drop(std::size_t i);
    bool atEnd(std::size_t i)
    {
        // An optional semicolon may end the statement. The index is a copy, so the caller's
        // position does not move.
        if (i < t_.size() && t_[i].sym(";"))
            ++i;
        return i >= t_.size() || fail(i);
    }

    std::string_view text_;
    const std::vector<Token>& t_;
    const DdlContext& c_;
    SqlError& e_;
};

bool Parser::nameList(std::size_t& i, std::vector<std::string>& out, std::vector<bool>* descending)
{
    // An empty list is an error, since a name must follow the parenthesis and each comma.
    if (!sym(i, "("))
        return fail(i);
    ++i;
    for (;;) {
        std::string n;
        if (!name(i, n))
            return false;
        out.push_back(n);
        bool desc = false;
        // ASC and DESC are read only when the caller asks for directions, so in a key they are
        // syntax errors.
        if (descending && (is(i, "asc") || is(i, "desc")))
            desc = t_[i++].is("desc");
        // One entry is added per name, marked or not, so the two vectors can be read with the same
        // index.
        if (descending)
            descending->push_back(desc);
        if (sym(i, ")"))
            break;
        if (!sym(i, ","))
            return fail(i);
        ++i;
    }
    ++i;
    return true;
}

bool Parser::parenText(std::size_t& i, std::string& out)
{
    if (!sym(i, "("))
        return fail(i);
    std::size_t start = i;
    // Starting on the opening parenthesis makes the depth 1 at once, so it returns to 0 only at
    // the matching one: "((a) > 1)" goes 1, 2, 1, 0. Running out of tokens before that is a syntax
    // error.
    for (int depth = 0; i < t_.size(); ++i) {
        depth += t_[i].sym("(") ? 1 : t_[i].sym(")") ? -1 : 0;
        if (depth == 0)
            break;
    }
    if (i >= t_.size())
        return fail(i);
    std::string body = sourceBetween(text_, t_[start], t_[i]);
    for (std::size_t at = 0; (at = body.find("matches", at)) != std::string::npos;)
        body.replace(at, 7, "GLOB");
    out = body;
    ++i;
    return true;
}

std::string columnList(const std::vector<std::string>& names)
{
    // Quoting every name lets a column be called like an SQLite keyword. Columns a and b give
    // ("a", "b"), without a leading blank.
    std::string out = "(";
    for (std::size_t k = 0; k < names.size(); ++k)
        out += (k ? ", " : "") + quoteName(names[k]);
    return out + ")";
}

bool Parser::references(std::size_t& i, std::string& sql, Reference& ref)
{
    // Steps over REFERENCES. The clause is appended with a leading blank, so it fits behind a
    // column definition as well as behind a FOREIGN KEY list.
    ++i;
    if (!tableName(i, ref.table) || (sym(i, "(") && !nameList(i, ref.referenced)))
        return false;
    sql += " REFERENCES " + quoteName(ref.table) + (ref.referenced.empty() ? "" : " " + columnList(ref.referenced));
    // No other ON DELETE rule is consumed here; the caller then meets the word ON where it cannot
    // stand and reports a syntax error.
    if (is(i, "on") && is(i + 1, "delete") && is(i + 2, "cascade")) {
        sql += " ON DELETE CASCADE";
        ref.cascade = true;
        i += 3;
    }
    return true;
}

bool Parser::check(std::size_t& i, std::string& sql)
{
    ++i;
    std::string expr;
    if (!parenText(i, expr))
        return false;
    // No parentheses are added, because the text from parenText brings its own.
    sql += " CHECK " + expr;
    return true;
}

bool Parser::defaultClause(std::size_t& i, ColumnDef& column, std::string& sql)
{
    // Every branch below sets two things: the default as the catalog describes it, a kind letter
    // and for literals a text, and the DEFAULT clause for SQLite.
    bool text = column.type.isCharacter() || column.type.kind == Kind::Text || column.type.kind == Kind::Clob;
    auto literalDefault = [&](const std::string& value, const std::string& sqlValue) {
        column.defaultKind = 'L';
        // The catalog form depends on the column, not on the literal: DEFAULT 5 is kept as "5" for
        // a character column and as "0 5" for an integer one.
        column.defaultText = text ? value : "0 " + value;
        sql += " DEFAULT " + sqlValue;
    };
    if (i >= t_.size())
        return fail(i);
    const Token& v = t_[i];
    if (v.kind == Token::Kind::Number || (v.sym("-") && i + 1 < t_.size() && t_[i + 1].kind == Token::Kind::Number)) {
        // A negative number is two tokens. The index moves onto the digits here, and the shared
        // increment at the end steps past them.
        std::string number = v.sym("-") ? "-" + t_[++i].text : v.text;
        literalDefault(number, number);
    } else if (v.kind == Token::Kind::String || (v.kind == Token::Kind::Quoted && !c_.settings->delimitedIdentifiers)) {
        std::string value = v.text;
        std::int64_t day = 0;
        // SQLite gets a date literal in the form dateText writes, while the catalog keeps it as
        // the user typed it.
        if (column.type.kind == Kind::Date && parseDate(value, day))
            value = dateText(day);
        literalDefault(v.text, quoteString(value));
    } else if (v.is("null")) {
        column.defaultKind = 'N';
        sql += " DEFAULT NULL";
    } else if (v.is("today")) {
        column.defaultKind = 'T';
        // SQLite wants parentheses around a default that is not a constant; it then evaluates the
        // expression at each insert.
        sql += " DEFAULT (date('now','localtime'))";
    } else if (v.is("current")) {
        // A qualifier written after CURRENT comes first, then that of a DATETIME column; a column
        // of another type keeps the preset one. This branch sets i itself and returns, because the
        // shared increment would skip a token too many.
        std::size_t pos = i + 1;
        Qualifier q{17, unit::Year, unit::Second + 3};
        if (is(pos, "year") || is(pos, "month") || is(pos, "day") || is(pos, "hour") || is(pos, "minute") ||
            is(pos, "second") || is(pos, "fraction")) {
            if (!parseQualifier(t_, pos, false, q))
                return fail(pos);
        } else if (column.type.kind == Kind::DateTime) {
            q = column.type.qualifier();
        }
        column.defaultKind = 'C';
        sql += " DEFAULT (" + currentExpression(q) + ")";
        i = pos;
        return true;
    } else if (v.is("user")) {
        column.defaultKind = 'U';
        // The function is called when a row is inserted, so the connection that inserts must have
        // ifx_user() registered.
        sql += " DEFAULT (ifx_user())";
    } else if (v.is("dbservername") || v.is("sitename")) {
        column.defaultKind = 'S';
        sql += " DEFAULT 'ifxtestd'";
    } else {
        return fail(i);
    }
    ++i;
    return true;
}

std::unique_ptr<PreparedStatement> Parser::createTable(std::size_t i)
{
    if (is(i, "if") && is(i + 1, "not") && is(i + 2, "exists"))
        i += 3;
    TableDef table;
    table.owner = c_.settings->user;
    if (!tableName(i, table.name))
        return nullptr;
    if (!sym(i, "("))
        return fail(i), nullptr;
    ++i;
    // Table constraints are collected apart, so that one written between two columns still lands
    // behind all columns, where SQLite requires it. Entry n of columnsSql belongs to
    // table.columns[n]; the NOT NULL step further down relies on that.
    std::vector<std::string> columnsSql, constraintsSql;
    struct Key {
        bool primary;
        std::vector<std::string> columns;
        std::string name;
    };
    // Keys and references are remembered besides their SQL because the catalog needs their columns
    // and names when the statement runs.
    std::vector<Key> keys;
    std::vector<Reference> refs;
    std::vector<std::pair<std::string, std::int64_t>> serials;
    // "CONSTRAINT name" names the key or reference before it (Informix's order) or, written in
    // front of a table constraint, the one after it; the names of checks are not kept.
    enum class Last {
        None,
        Key,
        Ref,
        Other
    } last = Last::None;
    std::string leadingName;
    // Called with the index on CONSTRAINT. In "id int primary key constraint pk_id" the key is the
    // last thing made, so it takes the name pk_id. After a check the name is read and dropped.
    auto nameLast = [&](std::size_t& at) {
        if (at + 1 >= t_.size())
            return fail(at);
        if (last == Last::Key)
            keys.back().name = t_[at + 1].text;
        else if (last == Last::Ref)
            refs.back().name = t_[at + 1].text;
        at += 2;
        return true;
    };
    // Call this only after the key or reference was added, as it writes to the last element.
    // Clearing the leading name keeps it from sticking to the next constraint.
    auto made = [&](Last kind) {
        last = kind;
        if (!leadingName.empty() && kind == Last::Key)
            keys.back().name = leadingName;
        if (!leadingName.empty() && kind == Last::Ref)
            refs.back().name = leadingName;
        leadingName.clear();
    };
    for (;;) {
        // Reset for every item, so that a trailing name cannot reach back over a comma to an
        // earlier key.
        last = Last::None;
        if (is(i, "constraint")) {
            if (i + 1 >= t_.size())
                return fail(i), nullptr;
            leadingName = t_[i + 1].text;
            i += 2;
            // Starts over with the leading name kept; made() hands it to the constraint that
            // follows.
            continue;
        }
        std::string sql;
        if (is(i, "primary") || is(i, "unique") || is(i, "distinct")) {
            bool primary = t_[i].is("primary");
            // PRIMARY takes two words, and the second is checked afterwards, so an error points at
            // the word that stands where KEY belongs.
            i += primary ? 2 : 1;
            if (primary && !is(i - 1, "key"))
                return fail(i - 1), nullptr;
            Key key{primary, {}};
            if (!nameList(i, key.columns))
                return nullptr;
            sql = (primary ? "PRIMARY KEY " : "UNIQUE ") + columnList(key.columns);
            keys.push_back(std::move(key));
            made(Last::Key);
        } else if (is(i, "foreign") && is(i + 1, "key")) {
            i += 2;
            Reference ref;
            if (!nameList(i, ref.columns) || !is(i, "references"))
                return fail(i), nullptr;
            sql = "FOREIGN KEY " + columnList(ref.columns);
            if (!references(i, sql, ref))
                return nullptr;
            refs.push_back(std::move(ref));
            made(Last::Ref);
        } else if (is(i, "check")) {
            if (!check(i, sql))
                return nullptr;
            // Drops the blank that check() puts in front; the joining code adds its own
            // separators.
            sql.erase(0, 1);
            made(Last::Other);
        } else {
            ColumnDef column;
            if (!name(i, column.name))
                return nullptr;
            std::string why;
            if (!parseType(t_, i, c_.settings->lvarcharMax, column.type, why))
                return fail(i), nullptr;
            // The clauses are gathered first and joined later, because NOT NULL may come after a
            // default or a key and still has to go right behind the type.
            std::string rest;
            while (i < t_.size() && !sym(i, ",") && !sym(i, ")")) {
                if (is(i, "default")) {
                    ++i;
                    if (!defaultClause(i, column, rest))
                        return nullptr;
                } else if (is(i, "not") && is(i + 1, "null")) {
                    column.type.notNull = true;
                    i += 2;
                } else if (is(i, "null")) {
                    // A plain NULL states what is already the case and leaves no trace in the SQL
                    // or the catalog.
                    ++i;
                } else if (is(i, "primary") && is(i + 1, "key")) {
                    keys.push_back(Key{true, {column.name}, {}});
                    made(Last::Key);
                    rest += " PRIMARY KEY";
                    i += 2;
                } else if (is(i, "unique") || is(i, "distinct")) {
                    keys.push_back(Key{false, {column.name}, {}});
                    made(Last::Key);
                    rest += " UNIQUE";
                    ++i;
                } else if (is(i, "references")) {
                    Reference ref;
                    ref.columns = {column.name};
                    if (!references(i, rest, ref))
                        return nullptr;
                    refs.push_back(std::move(ref));
                    made(Last::Ref);
                } else if (is(i, "check")) {
                    if (!check(i, rest))
                        return nullptr;
                    made(Last::Other);
                } else if (is(i, "constraint")) {
                    if (!nameLast(i))
                        return nullptr;
                } else {
                    return fail(i), nullptr;
                }
            }
            // A serial's NOT NULL stays in the catalog; the row takes its number after the insert.
            sql = quoteName(column.name) + " " + column.type.sqliteDeclaration() +
                (column.type.notNull && !column.type.isSerial() ? " NOT NULL" : "") + rest +
                typeChecks(column.name, column.type);
            // Only the name and start number are kept here; the counter and its triggers are
            // created at execution, once the table exists.
            if (column.type.isSerial())
                serials.emplace_back(column.name, column.type.serialStart);
            // The column is moved away, so everything that reads it has to come before this line.
            table.columns.push_back(std::move(column));
        }
        // Column definitions begin with a quoted name and table constraints with a keyword, so the
        // first character tells them apart.
        if (sql.rfind("\"", 0) == 0)
            columnsSql.push_back(sql);
        else
            constraintsSql.push_back(sql);
        // Handles a name behind a table constraint, as in "primary key (a, b) constraint pk_ab".
        // Names behind a column's own constraint were consumed in the column loop.
        if (is(i, "constraint") && !nameLast(i))
            return nullptr;
        if (sym(i, ")"))
            break;
        if (!sym(i, ","))
            return fail(i), nullptr;
        ++i;
    }
    ++i;  // storage clauses after the column list (IN, EXTENT SIZE, LOCK MODE, ...) are ignored
    if (table.columns.empty() || serials.size() > 1)
        return fail(i), nullptr;
    // The columns of a primary key are NOT NULL, in the catalog and in the table, declared so or not.
    for (const Key& key : keys) {
        if (!key.primary)
            continue;
        // SQLite accepts NULL in most primary keys, so NOT NULL has to be written out.
        for (std::size_t n = 0; n < table.columns.size(); ++n) {
            ColumnDef& column = table.columns[n];
            if (column.type.notNull ||
                std::find(key.columns.begin(), key.columns.end(), column.name) == key.columns.end())
                continue;
            column.type.notNull = true;
            // The insertion point is the length of the name and type that the text begins with.
            // For "id" declared INTEGER that is 4 + 1 + 7 = 12, ahead of any default or key
            // clause. A serial is left out because its row is first stored without a number.
            if (!column.type.isSerial())
                columnsSql[n].insert((quoteName(column.name) + " " + column.type.sqliteDeclaration()).size(),
                                     " NOT NULL");
        }
    }
    std::string create = "CREATE TABLE " + quoteName(table.name) + " (";
    for (std::size_t k = 0; k < columnsSql.size(); ++k)
        create += (k ? ", " : "") + columnsSql[k];
    for (const std::string& s : constraintsSql)
        create += ", " + s;
    create += ")";
    sqlite3* db = c_.db;
    bool ansi = c_.settings->ansi;
    // The lambda copies the parsed definitions, since the parser will be gone; the connection is a
    // plain pointer. The steps build on each other: SQLite's table, then its tabid, then the
    // constraints and last the serial triggers. A false return makes execute() undo them all.
    return std::make_unique<DdlStatement>(db, [db, table, create, keys, refs, serials, ansi](SqlError& error) {
        if (findTabid(db, table.name) >= 0) {
            error = SqlError{.sqlcode = sqlcode::TableExists, .param = table.name};
            return false;
        }
        std::int64_t tabid = 0;
        std::string why;
        if (!run(db, create, error))
            return false;
        // In an ANSI database the owner's table gets no default privileges.
        if (!registerTable(db, table, tabid, why) || (!ansi && !grantDefaultPrivileges(db, tabid, table.owner, why))) {
            error = SqlError{.sqlcode = sqlcode::NotImplemented, .param = why};
            return false;
        }
        // Turns names into column numbers counted from 1, in the order of the list: (b, a) on a
        // table with columns a, b gives 2, 1. Zero is free to mean that the name was not found.
        auto columnNumbers = [&](const std::vector<std::string>& names, std::vector<int>& parts) {
            for (const std::string& col : names) {
                int colno = 0;
                for (std::size_t n = 0; n < table.columns.size(); ++n)
                    if (table.columns[n].name == col)
                        colno = static_cast<int>(n + 1);
                if (colno == 0) {
                    error = SqlError{.sqlcode = sqlcode::NoSuchColumn, .param = col};
                    return false;
                }
                parts.push_back(colno);
            }
            return true;
        };
        auto catalogFailed = [&] {
            error = SqlError{.sqlcode = sqlcode::NotImplemented, .param = why};
            return false;
        };
        // Every constraint has an index of its own, named " TABID_N"; keys come first, so a table
        // may reference its own primary key.
        std::size_t indexes = 0;
        for (const Key& key : keys) {
            std::vector<int> parts;
            if (!columnNumbers(key.columns, parts))
                return false;
            // For tabid 101 the first key gets the index " 101_1" and, if unnamed, the constraint
            // name "p101_1" or "u101_1"; substr(1) drops the blank. Only catalog rows are written
            // here: SQLite makes its own index for a key from the CREATE TABLE text.
            std::string index = " " + std::to_string(tabid) + "_" + std::to_string(++indexes);
            std::string name = key.name.empty() ? (key.primary ? "p" : "u") + index.substr(1) : key.name;
            std::int64_t constrid = 0;
            if (!registerIndex(db, index, table.owner, tabid, true, false, parts, why) ||
                !registerConstraint(db, name, table.owner, tabid, key.primary ? 'P' : 'U', index, constrid, why))
                return catalogFailed();
        }
        for (const Reference& ref : refs) {
            std::vector<int> parts;
            if (!columnNumbers(ref.columns, parts))
                return false;
            // A table that refers to itself uses the tabid it has just been given.
            std::int64_t ptabid = ref.table == table.name ? tabid : findTabid(db, ref.table);
            // SQLite creates a foreign key without looking whether the other table exists, so the
            // missing table and the missing key must be caught here.
            if (ptabid < 0) {
                error = SqlError{.sqlcode = sqlcode::NoSuchTable, .param = ref.table};
                return false;
            }
            std::int64_t primary = findReferencedKey(db, ptabid, ref.referenced);
            if (primary < 0) {
                error = SqlError{.sqlcode = sqlcode::NoReferencedKey, .param = ref.table};
                return false;
            }
            // The count goes on from the keys: with one key before it, the first reference of
            // table 101 gets " 101_2" and the default name "r101_2".
            std::string index = " " + std::to_string(tabid) + "_" + std::to_string(++indexes);
            std::string name = ref.name.empty() ? "r" + index.substr(1) : ref.name;
            std::int64_t constrid = 0;
            if (!registerIndex(db, index, table.owner, tabid, false, false, parts, why) ||
                !registerConstraint(db, name, table.owner, tabid, 'R', index, constrid, why) ||
                !registerReference(db, constrid, primary, ptabid, ref.cascade, why))
                return catalogFailed();
        }
        for (const auto& [column, start] : serials) {
            std::string t = quoteName(table.name), c = quoteName(column), key = quoteString(table.name);
            // The counter holds the last number given out, hence start - 1. With a start of 100 it
            // begins at 99; inserting 0 or NULL raises it to 100 and writes 100 into the new row.
            // An explicit 500 fires the second trigger, which lifts the counter to 500, so the
            // next number is 501; an explicit 50 leaves it alone. OR REPLACE overwrites a counter
            // that an earlier table of this name may have left.
            std::string sql = "INSERT OR REPLACE INTO \"ts$serials\" VALUES (" + key + ", " +
                std::to_string(start - 1) +
                ");"
                "CREATE TRIGGER " +
                quoteName("ts$serial$" + table.name) + " AFTER INSERT ON " + t + " FOR EACH ROW WHEN NEW." + c +
                " IS NULL OR NEW." + c +
                " = 0 BEGIN "
                "UPDATE \"ts$serials\" SET value = value + 1 WHERE tabname = " +
                key +
                "; "
                "UPDATE " +
                t + " SET " + c + " = (SELECT value FROM \"ts$serials\" WHERE tabname = " + key +
                ") WHERE rowid = NEW.rowid; END;"
                "CREATE TRIGGER " +
                quoteName("ts$serialmax$" + table.name) + " AFTER INSERT ON " + t + " FOR EACH ROW WHEN NEW." + c +
                " > (SELECT value FROM \"ts$serials\" WHERE tabname = " + key +
                ") BEGIN UPDATE \"ts$serials\" SET value = NEW." + c + " WHERE tabname = " + key + "; END";
            if (!run(db, sql, error))
                return false;
        }
        return true;
    });
}

std::unique_ptr<PreparedStatement> Parser::createIndex(std::size_t i, bool unique, bool clustered)
{
    if (is(i, "if") && is(i + 1, "not") && is(i + 2, "exists"))
        i += 3;
    std::string index, table;
    std::vector<std::string> columns;
    // Stays in step with the column names, as nameList adds to both.
    std::vector<bool> descending;
    if (!tableName(i, index))
        return nullptr;
    if (!is(i, "on"))
        return fail(i), nullptr;
    ++i;
    if (!tableName(i, table) || !nameList(i, columns, &descending))
        return nullptr;
    sqlite3* db = c_.db;
    // Only the pointer is captured, so the type catalog must live as long as the statement.
    TypeCatalog* types = c_.types;
    std::string owner = c_.settings->user;
    return std::make_unique<DdlStatement>(db, [=](SqlError& error) {
        std::int64_t tabid = 0;
        // The tabid that findIndex fills in is not used; the next lookup replaces it.
        if (findIndex(db, index, tabid)) {
            error = SqlError{.sqlcode = sqlcode::IndexExists, .param = index};
            return false;
        }
        tabid = findTabid(db, table);
        // The columns come from the type catalog at execution, so the index sees the table as it
        // is then and not as it was when the statement was prepared.
        const std::vector<ColumnDef>* defs = tabid >= 0 ? types->table(db, "main", table) : nullptr;
        if (!defs) {
            error = SqlError{.sqlcode = sqlcode::NoSuchTable, .param = table};
            return false;
        }
        std::vector<int> parts;
        std::string sql = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + quoteName(index) + " ON " +
            quoteName(table) + " (";
        for (std::size_t k = 0; k < columns.size(); ++k) {
            int colno = 0;
            for (std::size_t n = 0; n < defs->size(); ++n)
                if ((*defs)[n].name == columns[k])
                    colno = static_cast<int>(n + 1);
            if (colno == 0) {
                error = SqlError{.sqlcode = sqlcode::NoSuchColumn, .param = columns[k]};
                return false;
            }
            // A descending column is recorded with a negative number: (a, b DESC) on a table with
            // columns a, b gives 1, -2.
            parts.push_back(descending[k] ? -colno : colno);
            sql += (k ? ", " : "") + quoteName(columns[k]) + (descending[k] ? " DESC" : "");
        }
        sql += ")";
        std::string why;
        if (!run(db, sql, error))
            return false;
        // The clustered flag goes to the catalog only; the SQLite text above has no part for it.
        if (!registerIndex(db, index, owner, tabid, unique, clustered, parts, why)) {
            error = SqlError{.sqlcode = sqlcode::NotImplemented, .param = why};
            return false;
        }
        return true;
    });
}

std::unique_ptr<PreparedStatement> Parser::createView(std::size_t i)
{
    std::string view;
    std::vector<std::string> names;
    if (!tableName(i, view) || (sym(i, "(") && !nameList(i, names)))
        return nullptr;
    if (!is(i, "as") || i + 1 >= t_.size())
        return fail(i), nullptr;
    // Everything behind AS is the query. It is rewritten for SQLite as a text of its own, separate
    // from the CREATE VIEW around it.
    std::string_view query = text_.substr(t_[i + 1].offset);
    Rewrite rewrite;
    if (!rewriteSql(query, *c_.settings, rewrite, e_)) {
        // The rewrite counts positions from the start of the query. With the query at offset 17,
        // its position 5 becomes 22 in the whole statement.
        e_.position = static_cast<std::uint16_t>(e_.position + t_[i + 1].offset);
        return nullptr;
    }
    if (rewrite.kind != SqlKind::Select)
        return fail(i + 1), nullptr;
    sqlite3* db = c_.db;
    TypeCatalog* types = c_.types;
    std::string owner = c_.settings->user;
    std::string create = "CREATE VIEW " + quoteName(view);
    if (!names.empty())
        create += " " + columnList(names);
    create += " AS " + rewrite.sqlWithoutRowid();
    return std::make_unique<DdlStatement>(db, [=](SqlError& error) {
        if (findTabid(db, view) >= 0) {
            error = SqlError{.sqlcode = sqlcode::TableExists, .param = view};
            return false;
        }
        if (!run(db, create, error))
            return false;
        sqlite3_stmt* s = nullptr;
        // SQLite does not resolve a view's query when the view is created. Preparing a SELECT on
        // it brings out missing tables and columns now, while the savepoint can still take the
        // view back, and also yields the columns for the catalog.
        std::string select = "SELECT * FROM " + quoteName(view);
        if (sqlite3_prepare_v2(db, select.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            error = sqliteError(db, sqlite3_extended_errcode(db));
            return false;
        }
        int count = sqlite3_column_count(s);
        // The description reads the prepared statement, so this must come before it is finalized.
        std::vector<ResultColumn> columns = describeResult(db, s, count, &rewrite, *types);
        sqlite3_finalize(s);
        // The type letter is what drop() later uses to tell a view from a table.
        TableDef table{.name = view, .owner = owner, .tabtype = 'V'};
        for (std::size_t k = 0; k < columns.size(); ++k) {
            IfxType t = columns[k].type;
            // A view hands out no numbers, so a serial column appears in it as the plain integer
            // type of the same size.
            if (t.isSerial())
                t.kind = t.kind == Kind::Serial ? Kind::Integer : Kind::Int8;
            // Names listed in the statement take precedence over those of the query.
            table.columns.push_back(ColumnDef{.name = k < names.size() ? names[k] : columns[k].name, .type = t});
        }
        std::int64_t tabid = 0;
        std::string why;
        if (!registerTable(db, table, tabid, why)) {
            error = SqlError{.sqlcode = sqlcode::NotImplemented, .param = why};
            return false;
        }
        return true;
    });
}

std::unique_ptr<PreparedStatement> Parser::drop(std::size_t i)
{
    bool index = is(i, "index"), view = is(i, "view");
    // Returns without setting an error, which leaves the statement to be recognised elsewhere.
    if (!index && !view && !is(i, "table"))
        return nullptr;
    ++i;
    std::string name;
    if (!tableName(i, name))
        return nullptr;
    // Both words are accepted and change nothing in what is executed.
    if (is(i, "cascade") || is(i, "restrict"))
        ++i;
    if (!atEnd(i))
        return nullptr;
    sqlite3* db = c_.db;
    return std::make_unique<DdlStatement>(db, [=](SqlError& error) {
        std::string why;
        if (index) {
            std::int64_t tabid = 0;
            if (!findIndex(db, name, tabid)) {
                error = SqlError{.sqlcode = sqlcode::NoSuchIndex, .param = name};
                return false;
            }
            return run(db, "DROP INDEX " + quoteName(name), error) && unregisterIndex(db, name, why);
        }
        std::int64_t tabid = findTabid(db, name);
        sqlite3_stmt* s = nullptr;
        std::string kind;
        // For an unknown name the statement is never prepared; s stays null, and finalizing null
        // does nothing.
        if (tabid >= 0 &&
            sqlite3_prepare_v2(db, "SELECT tabtype FROM informix.systables WHERE tabid = ?1", -1, &s, nullptr) ==
                SQLITE_OK) {
            sqlite3_bind_int64(s, 1, tabid);
            if (sqlite3_step(s) == SQLITE_ROW)
                kind = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        }
        sqlite3_finalize(s);
        // The kind must match too: DROP TABLE on a view, or DROP VIEW on a table, answers that
        // there is no such table.
        if (tabid < 0 || (kind == "V") != view) {
            error = SqlError{.sqlcode = sqlcode::NoSuchTable, .param = name};
            return false;
        }
        // SQLite removes the table's triggers along with it, but the serial counter is a row in a
        // shared table and has to be deleted separately. For a view, or a table without a serial,
        // that DELETE finds nothing.
        return run(db, std::string(view ? "DROP VIEW " : "DROP TABLE ") + quoteName(name), error) &&
            unregisterTable(db, tabid, why) &&
            run(db, "DELETE FROM \"ts$serials\" WHERE tabname = " + quoteString(name), error);
    });
}

std::unique_ptr<PreparedStatement> Parser::parse()
{
    std::size_t i = 0;
    if (is(0, "drop"))
        return drop(1);
    if (!is(0, "create"))
        return nullptr;
    i = 1;
    if (is(i, "temp"))
        ++i;
    if (is(i, "table"))
        return createTable(i + 1);
    if (is(i, "view"))
        return createView(i + 1);
    // UNIQUE is read before CLUSTER, so the two are accepted together only in that order.
    bool unique = false, clustered = false;
    if (is(i, "unique") || is(i, "distinct")) {
        unique = true;
        ++i;
    }
    if (is(i, "cluster")) {
        clustered = true;
        ++i;
    }
    if (is(i, "index"))
        return createIndex(i + 1, unique, clustered);
    // No error is set here: a null result with sqlcode 0 tells the caller that this is no DDL
    // known to the parser.
    return nullptr;
}

}  // namespace

std::unique_ptr<PreparedStatement> makeDdlStatement(sqlite3* db, std::function<bool(SqlError&)> action)
{
    // Gives an action built elsewhere the same savepoint handling. An action that returns false
    // must have filled in the error, since execute() passes it on unchanged.
    return std::make_unique<DdlStatement>(db, std::move(action));
}

std::unique_ptr<PreparedStatement> prepareDdl(std::string_view text, const std::vector<Token>& tokens,
                                              const DdlContext& context, SqlError& error)
{
    // Cleared first, because a nonzero sqlcode is how the steps below tell a statement that was
    // recognised but wrong from one that was not recognised. Either a statement or an error ends
    // the search; only a null result without an error moves on to the next parser.
    error = SqlError{};
    if (auto statement = preparePrivileges(text, tokens, context, error); statement || error.sqlcode)
        return statement;
    if (auto statement = prepareProcedureDdl(text, tokens, context, error); statement || error.sqlcode)
        return statement;
    Parser parser(text, tokens, context, error);
    return parser.parse();
}

}  // namespace ifxtest

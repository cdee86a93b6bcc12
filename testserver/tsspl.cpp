// testserver/tsspl.cpp
//
// The routine is read back from sysprocbody (the pieces padded to their 256 bytes, as the wire
// carries them), parsed once at prepare and run at each OPEN or EXECUTE. Variables hold SQLite
// values; a name in an expression or statement that is a parameter or a DEFINEd variable is
// bound in its place, unless it is qualified or called. Loops (FOR, WHILE, FOREACH over a
// query's rows) stop after a million steps.
#include "testserver/tsspl.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "testserver/tscatalog.h"
#include "testserver/tscodes.h"
#include "testserver/tssqlerror.h"

namespace ifxtest {

namespace {

// Releases the copies made with sqlite3_value_dup, which belong to the caller and outlive the
// statement they were read from.
struct ValueFree {
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};
using Value = std::unique_ptr<sqlite3_value, ValueFree>;  // null: NULL

struct Range {
    std::size_t first = 0, last = 0;  // tokens [first, last)
};

// One parsed statement. It holds token positions rather than text, so it is meaningful only beside
// the Routine whose tokens it indexes; the SQL text is built anew each time the statement runs.
struct Stmt {
    enum class Kind {
        Let,
        Return,
        If,
        For,
        While,
        Foreach,
        Sql
    } kind = Kind::Sql;
    std::vector<std::string> names;  // LET targets; the FOR variable; the FOREACH INTO variables
    std::vector<Range> exprs;  // LET and RETURN values; IF and WHILE conditions; FOR from, to and step
    bool resume = false;
    std::vector<std::vector<Stmt>> bodies;  // IF: one per condition, then ELSE; FOR, WHILE, FOREACH: one
    Range sql;  // FOREACH: its query, less the INTO list
    Range into;  // FOREACH: the INTO list the query's text skips
};

// The parsed form that RoutineCall keeps and Runner only reads. Tokens carry offsets into
// `source`, so the source must not change once it has been tokenized. `variables` is one flat set:
// a name defined inside a nested block counts as a variable in the whole routine.
struct Routine {
    std::string source;
    std::vector<Token> tokens;
    std::set<std::string> variables;  // parameters and DEFINEd names
    std::vector<std::string> parameters;
    std::vector<IfxType> returns;
    std::vector<Stmt> body;
};

// One budget for a whole call, nested bodies included: every statement started and every loop pass
// finished takes one step, so a loop with an empty body uses it up as well.
constexpr int kStepLimit = 1000000;

// Recursive descent over the tokens: list() reads statements up to a closing word, statement()
// reads one and calls list() for nested bodies. Both move `i` forward past what they consumed, and
// each failure leaves its reason in e_, except for a wrong routine ending, which the caller of
// parse() reports.
class Parser {
public:
    Parser(Routine& r, const RewriteSettings& s, SqlError& e) : r_(r), t_(r.tokens), s_(s), e_(e) {}

    bool parse()
    {
        // Token 0 is the CREATE word and is not checked. The caller has made sure of at least
        // three tokens, so reading the kind at index 1, or 2 after DBA, stays in range.
        std::size_t i = 1;
        if (is(i, "dba"))
            ++i;
        kind_ = t_[i++].text;
        std::string name;
        if (!readTableName(t_, i, s_, name, e_) || !sym(i, "("))
            return fail(i);
        for (++i; i < t_.size() && !sym(i, ")");) {
            if (is(i, "out") || is(i, "inout"))
                ++i;
            if (i >= t_.size() || t_[i].kind != Token::Kind::Word)
                return fail(i);
            r_.parameters.push_back(t_[i].text);
            r_.variables.insert(t_[i].text);
            // Skips the type and whatever else follows the name, up to a comma or parenthesis at
            // depth 0. In "a decimal(10,2), b int" the comma after 10 is at depth 1, so it does
            // not start a new parameter.
            for (int depth = 0; i < t_.size() && !(depth == 0 && (sym(i, ",") || sym(i, ")"))); ++i)
                depth += sym(i, "(") ? 1 : sym(i, ")") ? -1 : 0;
            if (sym(i, ","))
                ++i;
        }
        ++i;
        if (is(i, "returning") || is(i, "returns")) {
            for (++i;;) {
                IfxType type;
                std::string why;
                if (!parseType(t_, i, s_.lvarcharMax, type, why))
                    return fail(i);
                r_.returns.push_back(type);
                // A result's name after AS is passed over; only the types are kept, and every
                // column is described under the same fixed name.
                if (is(i, "as"))
                    i += 2;
                if (!sym(i, ","))
                    break;
                ++i;
            }
        }
        if (sym(i, ";"))
            ++i;
        // The routine must close with the kind it was created with, so a function cannot end as a
        // procedure. Tokens after that pair are not looked at.
        return list(i, r_.body) && is(i, "end") && is(i + 1, kind_);
    }

private:
    // Both tests are false past the last token, which lets callers look one or two tokens ahead
    // without a bounds check.
    bool is(std::size_t i, std::string_view w) const { return i < t_.size() && t_[i].is(w); }
    bool sym(std::size_t i, std::string_view s) const { return i < t_.size() && t_[i].sym(s); }
    // Names the offending token, or gives the whole source when the text ended too early. It
    // returns false so that callers can fail in one statement.
    bool fail(std::size_t i)
    {
        e_ = SqlError{.sqlcode = sqlcode::SyntaxError, .param = i < t_.size() ? t_[i].text : r_.source};
        return false;
    }
    // The end of what starts at i: the first of the words, or ";", at depth 0.
    std::size_t until(std::size_t i, std::initializer_list<std::string_view> words, bool semicolon = true) const
    {
        for (int depth = 0; i < t_.size(); ++i) {
            depth += sym(i, "(") ? 1 : sym(i, ")") ? -1 : 0;
            if (depth == 0 && semicolon && sym(i, ";"))
                return i;
            for (std::string_view w : words)
                if (depth == 0 && is(i, w))
                    return i;
        }
        return i;
    }
    // A loop's header has no end of its own: it ends where the first statement of the body starts.
    std::size_t header(std::size_t from, bool step = true) const
    {
        std::size_t end = until(from,
                                {"let", "return", "if", "for", "while", "foreach", "insert", "update", "delete",
                                 "select", "execute", "define", "end"});
        return step ? std::min(end, until(from, {"step"})) : end;
    }
    // Comma-separated expressions in [i, end).
    std::vector<Range> split(std::size_t i, std::size_t end) const
    {
        std::vector<Range> out;
        std::size_t start = i;
        for (int depth = 0; i < end; ++i) {
            depth += sym(i, "(") ? 1 : sym(i, ")") ? -1 : 0;
            if (depth == 0 && sym(i, ",")) {
                out.push_back(Range{start, i});
                start = i + 1;
            }
        }
        if (start < end)
            out.push_back(Range{start, end});
        return out;
    }
    bool semicolon(std::size_t& i)
    {
        if (!sym(i, ";"))
            return fail(i);
        ++i;
        return true;
    }
    bool list(std::size_t& i, std::vector<Stmt>& out);
    bool statement(std::size_t& i, std::vector<Stmt>& out);

    Routine& r_;
    const std::vector<Token>& t_;
    const RewriteSettings& s_;
    SqlError& e_;
    std::string kind_;
};

// Stops in front of END, ELSE or ELIF without consuming it, because only the caller knows which of
// them it may accept. Running out of tokens is an error, since every list needs a closing word.
bool Parser::list(std::size_t& i, std::vector<Stmt>& out)
{
    while (i < t_.size() && !is(i, "end") && !is(i, "else") && !is(i, "elif"))
        if (!statement(i, out))
            return false;
    return i < t_.size() || fail(i);
}

bool Parser::statement(std::size_t& i, std::vector<Stmt>& out)
{
    Stmt s;
    // DEFINE leaves no statement behind, it only adds names. For "define a, b int;" the loop takes
    // a, steps over the comma, takes b and stops there; the type is skipped up to the semicolon,
    // which is required here.
    if (is(i, "define")) {
        for (++i; i < t_.size() && t_[i].kind == Token::Kind::Word; i += 2) {
            r_.variables.insert(t_[i].text);
            if (!sym(i + 1, ","))
                break;
        }
        i = until(i, {});
        return semicolon(i);
    }
    if (is(i, "let")) {
        for (++i; i < t_.size() && t_[i].kind == Token::Kind::Word; i += 2) {
            s.names.push_back(t_[i].text);
            if (!sym(i + 1, ","))
                break;
        }
        // The loop stops on the last target, so the next token must be the equals sign. Targets
        // and values are then paired by position, and their numbers must agree.
        if (!sym(++i, "="))
            return fail(i);
        std::size_t end = until(i + 1, {});
        s.kind = Stmt::Kind::Let;
        s.exprs = split(i + 1, end);
        if (s.exprs.size() != s.names.size())
            return fail(i);
        i = end;
    } else if (is(i, "return")) {
        std::size_t end = until(i + 1, {"with"});
        s.kind = Stmt::Kind::Return;
        s.exprs = split(i + 1, end);
        // The number of values is checked against RETURNING while parsing, so each row produced at
        // run time has exactly one value per described column.
        if (s.exprs.size() != r_.returns.size())
            return fail(i);
        i = end;
        if (is(i, "with") && is(i + 1, "resume")) {
            s.resume = true;
            i += 2;
        }
    } else if (is(i, "if")) {
        s.kind = Stmt::Kind::If;
        // Each pass starts on IF or ELIF and adds one condition with its body. An ELSE adds a body
        // without a condition, and Runner recognises it by that surplus.
        do {
            std::size_t then = until(i + 1, {"then"}, false);
            if (!is(then, "then"))
                return fail(then);
            s.exprs.push_back(Range{i + 1, then});
            s.bodies.emplace_back();
            i = then + 1;
            if (!list(i, s.bodies.back()))
                return false;
        } while (is(i, "elif"));
        if (is(i, "else")) {
            s.bodies.emplace_back();
            ++i;
            if (!list(i, s.bodies.back()))
                return false;
        }
        if (!is(i, "end") || !is(i + 1, "if"))
            return fail(i);
        i += 2;
    } else if (is(i, "for")) {
        s.kind = Stmt::Kind::For;
        if (i + 2 >= t_.size() || t_[i + 1].kind != Token::Kind::Word || !sym(i + 2, "="))
            return fail(i + 1);
        s.names.push_back(t_[i + 1].text);
        // The loop variable is registered even without a DEFINE, so that the body's expressions
        // bind it instead of reading it as a column name.
        r_.variables.insert(t_[i + 1].text);
        // `step` is either the STEP word or the end of the header. "for i = 1 to 10 step 4" gives
        // the ranges 1, 10 and 4; without STEP there are two ranges and Runner supplies a step of
        // 1.
        std::size_t to = until(i + 3, {"to"}, false), step = header(to + 1), end = step;
        if (!is(to, "to"))
            return fail(to);
        s.exprs = {Range{i + 3, to}, Range{to + 1, step}};
        if (is(step, "step")) {
            end = header(step + 1);
            s.exprs.push_back(Range{step + 1, end});
        }
        if (sym(end, ";"))
            ++end;
        i = end;
        s.bodies.emplace_back();
        if (!list(i, s.bodies.back()) || !is(i, "end") || !is(i + 1, "for"))
            return fail(i);
        i += 2;
    } else if (is(i, "while")) {
        s.kind = Stmt::Kind::While;
        std::size_t end = header(i + 1, false);
        s.exprs.push_back(Range{i + 1, end});
        i = sym(end, ";") ? end + 1 : end;
        s.bodies.emplace_back();
        if (!list(i, s.bodies.back()) || !is(i, "end") || !is(i + 1, "while"))
            return fail(i);
        i += 2;
    } else if (is(i, "foreach")) {
        // FOREACH [cursor [WITH HOLD] FOR] SELECT ... INTO variables FROM ...; body END FOREACH
        s.kind = Stmt::Kind::Foreach;
        ++i;
        if (!is(i, "select")) {
            // Steps over the cursor name, or over three tokens when WITH HOLD follows it. The name
            // and the hold are not kept, as the rows are read in full before the body runs.
            i += is(i + 1, "with") && is(i + 2, "hold") ? 3 : 1;
            if (!is(i, "for"))
                return fail(i);
            ++i;
        }
        if (!is(i, "select"))
            return fail(i);
        // INTO must come before the end of the header, and FROM after INTO. For "select a, b into
        // x, y from t" the cut covers "into x, y", which leaves "select a , b from t". Left in, x
        // and y would be replaced by markers as variables.
        std::size_t end = header(i + 1, false), into = until(i + 1, {"into"}, false);
        std::size_t from = until(into + 1, {"from"}, false);
        if (into >= end || from > end)
            return fail(into);
        s.sql = Range{i, end};
        s.into = Range{into, from};
        for (const Range& name : split(into + 1, from)) {
            if (name.last != name.first + 1 || t_[name.first].kind != Token::Kind::Word)
                return fail(name.first);
            s.names.push_back(t_[name.first].text);
        }
        i = sym(end, ";") ? end + 1 : end;
        s.bodies.emplace_back();
        if (!list(i, s.bodies.back()) || !is(i, "end") || !is(i + 1, "foreach"))
            return fail(i);
        i += 2;
    } else {
        // Anything else is taken as SQL up to its semicolon and is not checked here, so a mistake
        // in it shows only when that statement is run.
        std::size_t end = until(i, {});
        s.kind = Stmt::Kind::Sql;
        s.sql = Range{i, end};
        i = end;
    }
    // Takes the terminator for every kind that reaches this point. It is optional, so a statement
    // followed directly by END or ELSE is accepted.
    if (sym(i, ";"))
        ++i;
    out.push_back(std::move(s));
    return true;
}

// Executes one call: walks the statement tree and hands each expression and SQL statement to
// SQLite with the variables bound. A new one is made per run, so variables, step count and stop
// flag never carry over from an earlier execution.
class Runner {
public:
    Runner(const SplContext& c, const Routine& r, SqlError& e) : c_(c), r_(r), e_(e) {}

    // Needs one argument per parameter, in order. A variable that has not been assigned is simply
    // a null entry and therefore reads as NULL.
    bool call(std::vector<Value> arguments, std::vector<std::vector<Value>>& rows)
    {
        for (std::size_t k = 0; k < r_.parameters.size(); ++k)
            vars_[r_.parameters[k]] = std::move(arguments[k]);
        rows_ = &rows;
        return run(r_.body);
    }

private:
    bool run(const std::vector<Stmt>& list)
    {
        for (const Stmt& s : list) {
            // After a final RETURN each enclosing body leaves here with success, which unwinds
            // nested blocks and loops without an error.
            if (stop_)
                return true;
            if (++steps_ > kStepLimit) {
                e_ = SqlError{.sqlcode = sqlcode::NotImplemented, .param = "too many steps"};
                return false;
            }
            if (!statement(s))
                return false;
        }
        return true;
    }
    bool statement(const Stmt& s)
    {
        switch (s.kind) {
        case Stmt::Kind::Let: {
            std::vector<Value> values;
            if (!evaluate(s.exprs, values))
                return false;
            // All values were computed before the first assignment, so "let a, b = b, a" swaps the
            // two.
            for (std::size_t k = 0; k < s.names.size(); ++k)
                vars_[s.names[k]] = std::move(values[k]);
            return true;
        }
        case Stmt::Kind::Return: {
            std::vector<Value> values;
            if (!evaluate(s.exprs, values))
                return false;
            // A RETURN without values ends the routine but adds no row.
            if (!values.empty())
                rows_->push_back(std::move(values));
            // WITH RESUME keeps the row and lets the next statement run, which is how one call
            // yields many rows. They are gathered until the routine ends; nothing is handed out in
            // between.
            stop_ = !s.resume;
            return true;
        }
        case Stmt::Kind::If:
            for (std::size_t k = 0; k < s.bodies.size(); ++k) {
                if (k == s.exprs.size())
                    return run(s.bodies[k]);  // ELSE
                std::vector<Value> condition;
                if (!evaluate({s.exprs[k]}, condition))
                    return false;
                // The result is read as an integer, and NULL counts as false like 0, so the search
                // goes on to the next ELIF or to ELSE.
                if (condition[0] && sqlite3_value_int64(condition[0].get()) != 0)
                    return run(s.bodies[k]);
            }
            return true;
        case Stmt::Kind::For: {
            std::vector<Value> bounds;
            // The bounds are computed once, before the first pass; later changes to the variables
            // in them do not affect the loop.
            if (!evaluate(s.exprs, bounds))
                return false;
            auto number = [](const Value& v) { return v ? sqlite3_value_int64(v.get()) : 0; };
            std::int64_t from = number(bounds[0]), to = number(bounds[1]),
                         step = bounds.size() > 2 ? number(bounds[2]) : 1;
            if (step == 0)
                step = 1;
            // The count is kept in `v`, apart from the routine's variable, so assigning to that
            // variable in the body does not alter the number of passes. From 1 to 10 by 4 runs
            // with 1, 5 and 9; from 5 to 1 without STEP does not run at all.
            for (std::int64_t v = from; step > 0 ? v <= to : v >= to; v += step) {
                if (!assign(s.names[0], v) || !run(s.bodies[0]))
                    return false;
                if (stop_ || ++steps_ > kStepLimit)
                    break;
            }
            return true;
        }
        case Stmt::Kind::While:
            for (;;) {
                std::vector<Value> condition;
                // The condition is evaluated afresh before every pass, so it sees what the body
                // assigned. NULL ends the loop just as 0 does.
                if (!evaluate({s.exprs[0]}, condition))
                    return false;
                if (!condition[0] || sqlite3_value_int64(condition[0].get()) == 0)
                    return true;
                if (!run(s.bodies[0]))
                    return false;
                if (stop_ || ++steps_ > kStepLimit)
                    return true;
            }
        case Stmt::Kind::Foreach: {
            // The rows are read whole first: the body may change the table the query reads.
            std::vector<std::string> order;
            std::string sql =
                text(Range{s.sql.first, s.into.first}, order) + " " + text(Range{s.into.last, s.sql.last}, order);
            std::vector<std::vector<Value>> rows;
            if (!query(sql, order, rows))
                return false;
            for (std::vector<Value>& row : rows) {
                // The width is compared row by row, so an INTO list of the wrong length goes
                // unnoticed while the query finds nothing. In that case the variables also keep
                // their earlier values.
                if (row.size() != s.names.size()) {
                    e_ = SqlError{.sqlcode = sqlcode::SyntaxError, .param = "into"};
                    return false;
                }
                for (std::size_t k = 0; k < row.size(); ++k)
                    vars_[s.names[k]] = std::move(row[k]);
                if (!run(s.bodies[0]))
                    return false;
                if (stop_ || ++steps_ > kStepLimit)
                    break;
            }
            return true;
        }
        case Stmt::Kind::Sql: {
            std::vector<std::string> order;
            // Rows are not wanted here, but the statement is still stepped to its end so that its
            // effects are complete.
            return execute(text(s.sql, order), order, nullptr);
        }
        }
        return true;
    }
    // SQLite has no public call that makes a value from a number, so the number is selected and
    // its result kept.
    bool assign(const std::string& name, std::int64_t v)
    {
        std::vector<Value> values;
        std::vector<std::string> none;
        if (!execute("select " + std::to_string(v), none, &values))
            return false;
        vars_[name] = std::move(values[0]);
        return true;
    }
    // The text of a token range with each variable as a marker, listed in order.
    std::string text(Range range, std::vector<std::string>& order) const
    {
        std::string out;
        for (std::size_t k = range.first; k < range.last; ++k) {
            const Token& t = r_.tokens[k];
            // A variable hides a column of the same name unless the name follows a dot or precedes
            // a parenthesis. With x as a variable, "x + t.x" becomes "? + t . x". Each occurrence
            // gets its own marker, so a name used twice is listed twice.
            bool qualified = k > 0 && r_.tokens[k - 1].sym(".");
            bool called = k + 1 < r_.tokens.size() && r_.tokens[k + 1].sym("(");
            out += out.empty() ? "" : " ";
            if (t.kind == Token::Kind::Word && r_.variables.count(t.text) && !qualified && !called) {
                order.push_back(t.text);
                out += "?";
            } else {
                out += r_.source.substr(t.offset, t.length);
            }
        }
        return out;
    }
    // Joins the expressions into a single SELECT, one column for each, so values[k] belongs to
    // exprs[k] and all of them see the same state of the variables.
    bool evaluate(const std::vector<Range>& exprs, std::vector<Value>& values)
    {
        std::vector<std::string> order;
        std::string sql = "select ";
        for (std::size_t k = 0; k < exprs.size(); ++k)
            sql += (k ? ", " : "") + text(exprs[k], order);
        return execute(sql, order, &values);
    }
    // Runs SQL with the variables bound; with values, keeps the first row (NULLs without one).
    bool execute(const std::string& sql, const std::vector<std::string>& order, std::vector<Value>* values)
    {
        std::vector<std::vector<Value>> rows;
        int columns = 0;
        if (!query(sql, order, values ? &rows : nullptr, 1, columns))
            return false;
        if (values) {
            if (rows.empty())
                values->resize(static_cast<std::size_t>(columns));
            else
                *values = std::move(rows[0]);
        }
        return true;
    }
    bool query(const std::string& sql, const std::vector<std::string>& order, std::vector<std::vector<Value>>& rows)
    {
        int columns = 0;
        return query(sql, order, &rows, SIZE_MAX, columns);
    }
    // Runs SQL with the variables bound, keeping up to `limit` rows when `rows` is given; a query
    // stops at its limit, any other statement runs to its end.
    bool query(const std::string& sql, const std::vector<std::string>& order, std::vector<std::vector<Value>>* rows,
               std::size_t limit, int& columns)
    {
        // The text is rewritten and prepared on each run, loop passes included; no compiled
        // statement is kept between them.
        Rewrite rewrite;
        if (!rewriteSql(sql, *c_.settings, rewrite, e_))
            return false;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(c_.db, rewrite.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            e_ = sqliteError(c_.db, sqlite3_extended_errcode(c_.db));
            return false;
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(stmt, sqlite3_finalize);
        // Markers are numbered from 1 and `order` from 0, so the two must list the variables in
        // the same sequence. A NULL variable is left unbound, which SQLite treats as NULL.
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Value& v = vars_[order[k]];
            if (v)
                sqlite3_bind_value(stmt, static_cast<int>(k + 1), v.get());
        }
        columns = sqlite3_column_count(stmt);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!rows)
                continue;
            std::vector<Value>& row = rows->emplace_back();
            // Column values are valid only until the next step, hence the copies. NULL becomes a
            // null pointer, the form every later test in this class relies on.
            for (int k = 0; k < columns; ++k)
                row.emplace_back(sqlite3_column_type(stmt, k) == SQLITE_NULL
                                     ? nullptr
                                     : sqlite3_value_dup(sqlite3_column_value(stmt, k)));
            // The count is tested after a row was added, so a limit below 1 would never stop the
            // query.
            if (rows->size() == limit)
                return true;
        }
        if (rc != SQLITE_DONE) {
            e_ = sqliteError(c_.db, sqlite3_extended_errcode(c_.db));
            return false;
        }
        return true;
    }

    const SplContext& c_;
    const Routine& r_;
    SqlError& e_;
    std::map<std::string, Value> vars_;
    std::vector<std::vector<Value>>* rows_ = nullptr;
    bool stop_ = false;
    int steps_ = 0;
};

// The prepared form of one call. Each run evaluates the arguments, executes the routine to its end
// and collects its rows; open() then encodes these for the wire, while execute() drops them.
class RoutineCall : public PreparedStatement {
public:
    RoutineCall(const SplContext& c, std::shared_ptr<Routine> routine, std::string arguments)
        : c_(c), routine_(std::move(routine)), arguments_(std::move(arguments))
    {
        for (const IfxType& t : routine_->returns)
            columns_.push_back(t.describe("(expression)"));
    }
    std::uint16_t statementType() const override { return stmttype::Other; }
    const std::vector<ColumnDesc>& columns() const override { return columns_; }
    bool returnsRows() const override { return !routine_->returns.empty(); }
    bool execute(const std::vector<BindValue>& params, ExecResult& out, SqlError& error) override
    {
        out = ExecResult{};
        std::vector<std::vector<Value>> rows;
        return run(params, rows, error);
    }
    bool open(const std::vector<BindValue>& params, RowSet& rows, SqlError& error) override
    {
        rows = RowSet{};
        std::vector<std::vector<Value>> values;
        if (!run(params, values, error))
            return false;
        // The encoder reads its values from statement columns, so each row is passed through a
        // small SELECT that returns its own parameters: two results give "select ?1, ?2".
        std::string sql = "select ";
        for (std::size_t k = 0; k < routine_->returns.size(); ++k)
            sql += (k ? ", ?" : "?") + std::to_string(k + 1);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(c_.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            error = sqliteError(c_.db, sqlite3_extended_errcode(c_.db));
            return false;
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(stmt, sqlite3_finalize);
        ByteWriter out;
        bool rounded = false;
        for (const std::vector<Value>& row : values) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            // Clearing matters as well: NULLs are not bound, so the previous row's value would
            // otherwise show through.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            for (std::size_t k = 0; k < row.size(); ++k)
                if (row[k])
                    sqlite3_bind_value(stmt, static_cast<int>(k + 1), row[k].get());
            if (sqlite3_step(stmt) != SQLITE_ROW) {
                error = sqliteError(c_.db, sqlite3_extended_errcode(c_.db));
                return false;
            }
            rows.offsets.push_back(static_cast<std::uint32_t>(out.size()));
            for (std::size_t k = 0; k < routine_->returns.size(); ++k)
                if (!encodeValue(out, stmt, static_cast<int>(k), routine_->returns[k], *c_.values, error, rounded)) {
                    rows = RowSet{};
                    return false;
                }
        }
        // The closing offset lets row k be cut as offsets[k] to offsets[k + 1]. Rows of 10 and 12
        // bytes give 0, 10, 22, and an empty result gives a single 0.
        rows.offsets.push_back(static_cast<std::uint32_t>(out.size()));
        rows.data = std::move(out.data());
        return true;
    }

private:
    // The arguments are evaluated by SQLite as a SELECT list at every run. Markers and arguments
    // are counted apart: for "p(?, 3)" the client must send one value, yet the routine receives
    // two.
    bool run(const std::vector<BindValue>& params, std::vector<std::vector<Value>>& rows, SqlError& error)
    {
        // The arguments, with the client's markers bound.
        std::vector<Value> arguments;
        // Without parameters there is no list to select, so this step is skipped and any value the
        // client sends is a wrong count.
        if (!routine_->parameters.empty()) {
            Rewrite rewrite;
            if (!rewriteSql("select " + arguments_, *c_.settings, rewrite, error))
                return false;
            if (params.size() != rewrite.markers) {
                error = SqlError{.sqlcode = sqlcode::WrongBindCount};
                return false;
            }
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(c_.db, rewrite.sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
                error = sqliteError(c_.db, sqlite3_extended_errcode(c_.db));
                return false;
            }
            std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(stmt, sqlite3_finalize);
            for (std::size_t k = 0; k < params.size(); ++k)
                if (!bindValue(stmt, static_cast<int>(k + 1), params[k], nullptr, *c_.values, error))
                    return false;
            if (sqlite3_step(stmt) != SQLITE_ROW) {
                error = sqliteError(c_.db, sqlite3_extended_errcode(c_.db));
                return false;
            }
            for (int k = 0; k < sqlite3_column_count(stmt); ++k)
                arguments.emplace_back(sqlite3_column_type(stmt, k) == SQLITE_NULL
                                           ? nullptr
                                           : sqlite3_value_dup(sqlite3_column_value(stmt, k)));
        } else if (!params.empty()) {
            error = SqlError{.sqlcode = sqlcode::WrongBindCount};
            return false;
        }
        Runner runner(c_, *routine_, error);
        return runner.call(std::move(arguments), rows);
    }

    // Copied, because the statement outlives the call that prepared it. The database, settings and
    // value options it points to must still exist whenever the statement runs.
    SplContext c_;
    std::shared_ptr<Routine> routine_;
    std::string arguments_;
    std::vector<ColumnDesc> columns_;
};

}  // namespace

std::unique_ptr<PreparedStatement> prepareRoutineCall(std::string_view text, const std::vector<Token>& t,
                                                      const SplContext& c, SqlError& error)
{
    // Cleared first so that a null result can be told apart: with no code set, the text is not a
    // routine call and may be tried as something else.
    error = SqlError{};
    if (t.size() < 3 || !t[0].is("execute") || !(t[1].is("procedure") || t[1].is("function")))
        return nullptr;
    std::size_t i = 2;
    std::string name;
    if (!readTableName(t, i, *c.settings, name, error))
        return nullptr;
    // The call's arguments as written: the text between its parentheses.
    std::string arguments;
    std::size_t count = 0;
    if (i < t.size() && t[i].sym("(")) {
        std::size_t open = i;
        for (int depth = 0; i < t.size(); ++i) {
            depth += t[i].sym("(") ? 1 : t[i].sym(")") ? -1 : 0;
            // Counts the commas between arguments, and one more is added below if anything stands
            // in the parentheses. "p(f(a, b), c)" has one comma at depth 1 and so two arguments;
            // "p()" has none.
            if (depth == 1 && t[i].sym(","))
                ++count;
            if (depth == 0)
                break;
        }
        if (i >= t.size()) {
            error = SqlError{.sqlcode = sqlcode::SyntaxError, .position = static_cast<std::uint16_t>(text.size())};
            return nullptr;
        }
        if (i > open + 1) {
            arguments = sourceBetween(text, t[open + 1], t[i - 1]);
            ++count;
        }
        ++i;
    }
    // After the call only a single semicolon may follow, and it must be the last token.
    if (i < t.size() && !(t[i].sym(";") && i + 1 == t.size())) {
        error = SqlError{.sqlcode = sqlcode::SyntaxError, .position = static_cast<std::uint16_t>(t[i].offset + 1)};
        return nullptr;
    }
    auto routine = std::make_shared<Routine>();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(c.db,
                       "SELECT b.data FROM informix.sysprocedures p JOIN informix.sysprocbody b ON b.procid = "
                       "p.procid WHERE p.procname = ?1 AND b.datakey = 'T' ORDER BY b.seqno",
                       -1, &stmt, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(stmt, sqlite3_finalize);
    sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    bool found = false;
    // The padding is applied before each piece is added, so the last one is left as it is. A first
    // piece stored as 250 characters is widened to 256 before the second; one of exactly 256
    // stays. If the query could not be prepared, the loop is skipped and the routine counts as not
    // found.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        // Every piece but the last is a full CHAR(256): its trailing blanks belong to the text.
        routine->source.resize((routine->source.size() + 255) / 256 * 256, ' ');
        routine->source += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        found = true;
    }
    std::size_t fault = 0;
    // Text that is missing, cannot be split into tokens or has fewer than three of them is
    // reported as an unknown routine. The minimum of three is what Parser relies on for its first
    // reads.
    if (!found || !tokenize(routine->source, routine->tokens, fault) || routine->tokens.size() < 3) {
        error = SqlError{.sqlcode = sqlcode::NoSuchRoutine, .param = name};
        return nullptr;
    }
    Parser parser(*routine, *c.settings, error);
    if (!parser.parse()) {
        // The parser can fail without giving a reason, as it does when the closing words do not
        // match; the error then names the routine.
        if (!error.sqlcode)
            error = SqlError{.sqlcode = sqlcode::SyntaxError, .param = name};
        return nullptr;
    }
    // Every parameter must be given: defaults in the routine's text are skipped by the parser, so
    // a shorter call does not match and is reported as an unknown routine.
    if (count != routine->parameters.size()) {
        error = SqlError{.sqlcode = sqlcode::NoSuchRoutine, .param = name};
        return nullptr;
    }
    return std::make_unique<RoutineCall>(c, std::move(routine), arguments);
}

}  // namespace ifxtest

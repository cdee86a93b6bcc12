// testserver/tsrewrite.cpp
//
// The Informix-to-SQLite rewriter. One pass over the tokens writes the output tokens; a first
// look at the tokens finds the select list and the INSERT column list. Table names are read where
// a table name stands (after FROM, JOIN, INTO, UPDATE, and after commas of a FROM list), which is
// how an owner prefix is told from a table alias in front of a column.
#include "testserver/tsrewrite.h"

#include <sqlite3.h>

#include <algorithm>

#include "testserver/tscatalog.h"
#include "testserver/tscodes.h"
#include "testserver/tsfunctions.h"
#include "testserver/tstime.h"

namespace ifxtest {

namespace {

// One output token with the byte offset of the source token it stands for. run() joins the texts
// with single spaces, and the offsets later lead an SQLite error position back to the client's
// text.
struct Out {
    std::string text;
    std::size_t src;
};

// Inserted by run() in front of the outermost FROM. sqlWithoutRowid() and sourcePosition() both
// count on its exact length, so the text must have this one definition.
constexpr std::string_view kRowidItem = ", rowid";
// Emitted as a single output token, so isDateCall() can compare the whole text and operandStart()
// takes it as one operand.
constexpr std::string_view kTodayExpression = "date('now','localtime')";

// A quoted token never matches, so "from" in quotes is not taken for the keyword.
bool oneOf(const Token& t, std::initializer_list<std::string_view> words)
{
    if (t.kind != Token::Kind::Word)
        return false;
    return std::find(words.begin(), words.end(), t.text) != words.end();
}

// Words after which a name is no alias of the table or expression before it.
bool clauseWord(const Token& t)
{
    // A keyword absent from this list would be read by table() as an alias, quoted and swallowed,
    // so a new clause word has to be added here.
    return oneOf(t, {"where", "group",  "order",   "having", "union",     "join",    "inner",  "left",  "right",
                     "full",  "cross",  "natural", "on",     "using",     "outer",   "for",    "limit", "into",
                     "set",   "values", "select",  "except", "intersect", "and",     "or",     "from",  "as",
                     "not",   "is",     "in",      "like",   "between",   "matches", "escape", "asc",   "desc",
                     "with",  "when",   "then",    "else",   "end"});
}

// "MM/DD/YYYY" (the client's date format) as "YYYY-MM-DD"; empty when the text is no such date.
std::string isoDate(const std::string& s)
{
    std::int64_t day = 0;
    // Eight characters is the shortest form with a four-digit year ("1/2/2024"), ten the longest
    // ("12/31/2024"). The slash is required so that text already in another date form passes
    // through unchanged.
    if (s.size() < 8 || s.size() > 10 || s.find('/') == std::string::npos || !parseDate(s, day))
        return {};
    return dateText(day);
}

// Holds references to the text, tokens, settings, result and error, so all of them must outlive
// it. Handlers taking `i` by reference consume their tokens themselves: on success they leave `i`
// on the next unread token and set prev_. A false return means the error is filled in, except from
// dateDifference(), where it means the rewrite does not apply.
class Rewriter {
public:
    Rewriter(std::string_view text, const std::vector<Token>& tokens, const RewriteSettings& settings, Rewrite& result,
             SqlError& error)
        : text_(text), t_(tokens), s_(settings), r_(result), e_(error)
    {
    }

    bool run();

private:
    // Turns a zero-based source offset into the one-based position of the error, and returns false
    // so that a caller can fail in one statement.
    bool fail(std::int16_t code, std::size_t offset, std::string param = {})
    {
        e_ = SqlError{.sqlcode = code, .position = static_cast<std::uint16_t>(offset + 1), .param = std::move(param)};
        return false;
    }
    void emit(std::string text, std::size_t src) { out_.push_back(Out{std::move(text), src}); }
    // Null past the end, which lets the callers look ahead without checking the size first.
    const Token* at(std::size_t i) const { return i < t_.size() ? &t_[i] : nullptr; }
    bool tablePosition() const;
    bool table(std::size_t& i);
    bool word(std::size_t& i);
    bool cast(std::size_t& i);
    bool literal(std::size_t& i, bool interval);
    bool trim(std::size_t& i);
    bool units(std::size_t& i);
    bool dateDifference(std::size_t& i);
    std::size_t operandStart(std::size_t end) const;
    bool isDateCall(std::size_t end) const;
    void closeParenthesis(const Token& tok);
    void analyseSelect();
    void analyseInsert();
    ColumnRef targetOf(std::size_t marker) const;

    std::string_view text_;
    const std::vector<Token>& t_;
    const RewriteSettings& s_;
    Rewrite& r_;
    SqlError& e_;
    std::vector<Out> out_;
    // A stack of the parenthesis depths at which a FROM list is open. In "from a, (select x, y
    // from b) c" the comma after x stands at depth 1 while the open list is at depth 0, so y is
    // not read as a table.
    std::vector<int> fromDepths_;
    int depth_ = 0;
    // The last source token consumed, which may differ from the last token written: a rewrite can
    // write many tokens for one, or none.
    const Token* prev_ = nullptr;
    // Set by ON and cleared by FROM, JOIN or a comma at the FROM list's own depth, since that
    // comma starts the next table.
    bool afterOn_ = false;
    // True while the assignments of a top-level SET are read. There a quoted token in front of "="
    // is a column name, not a string.
    bool inSetList_ = false;
    // Recorded when that FROM is written, so the tokens cast() and units() insert or cut in the
    // select list before it do not shift the index.
    std::size_t topFrom_ = std::string::npos;  // output index of the outermost FROM
    // Set when a result row no longer stands for one table row. run() then adds no row id to the
    // select list.
    bool distinctOrGrouped_ = false;
    bool orderBy_ = false;  // in the outermost ORDER BY
    // For each marker of the VALUES list, in order, the zero-based number of the value it stands
    // in. targetOf() reads it by marker index.
    std::vector<int> insertItemOfMarker_;
    // Text a rewrite owes when the parenthesis at `depth` closes: in front of the ")" or after it.
    struct Closer {
        int depth;
        std::string text;
        bool after;
    };
    // Used as a stack: the innermost parenthesis closes first, so closeParenthesis() needs to look
    // only at the last entry.
    std::vector<Closer> closers_;
};

// Decides from the previous token whether a name here is a table. A comma counts only at the depth
// of the open FROM list, so commas in function arguments or in an ORDER BY do not.
bool Rewriter::tablePosition() const
{
    if (!prev_)
        return false;
    if (oneOf(*prev_, {"from", "join", "into", "update", "table", "outer"}))
        return true;
    return prev_->sym(",") && !fromDepths_.empty() && fromDepths_.back() == depth_ && !afterOn_;
}

// Reads one table reference with its alias, writes both quoted and records the reference in the
// result. An owner is dropped, except for a catalog table of the informix schema.
bool Rewriter::table(std::size_t& i)
{
    std::size_t start = i;
    std::string name;
    if (!readTableName(t_, i, s_, name, e_))
        return false;
    // Three tokens are owner, dot and table. A database prefix does not add to the count, because
    // run() has stepped over it before.
    bool catalog = t_[start].text == "informix" && i - start >= 3 && isCatalogTable(name);
    // A synonym becomes its table, named after the synonym unless an alias follows.
    std::string base = !catalog && s_.synonymBase ? s_.synonymBase(name) : std::string();
    emit(catalog ? "informix." + quoteName(name) : quoteName(base.empty() ? name : base), t_[start].offset);
    TableRef ref{.name = base.empty() ? name : base, .offset = t_[i - 1].offset};
    const Token* next = at(i);
    bool aliased = next &&
        (next->is("as") ||
         ((next->kind == Token::Kind::Word || next->kind == Token::Kind::Quoted) && !clauseWord(*next)));
    // "from syn" becomes "base" AS "syn", so columns written as syn.col still resolve. With an
    // alias in the statement the synonym's name is not needed.
    if (!base.empty() && !aliased) {
        ref.alias = name;
        emit("AS", t_[i - 1].offset);
        emit(quoteName(name), t_[i - 1].offset);
    } else if (next && next->is("as") && at(i + 1)) {
        ref.alias = t_[i + 1].text;
        emit(quoteName(ref.alias), t_[i + 1].offset);
        i += 2;
    } else if (next && (next->kind == Token::Kind::Word || next->kind == Token::Kind::Quoted) && !clauseWord(*next)) {
        ref.alias = next->text;
        emit(quoteName(ref.alias), next->offset);
        ++i;
    }
    r_.tables.push_back(std::move(ref));
    // The last token of the name or its alias. A comma after it is then judged afresh by
    // tablePosition().
    prev_ = &t_[i - 1];
    return true;
}

bool Rewriter::literal(std::size_t& i, bool interval)
{
    // DATETIME (text) q or INTERVAL (text) q: the text between the parentheses as written.
    std::size_t open = i + 1, close = open;
    while (close < t_.size() && !t_[close].sym(")"))
        ++close;
    // Refuses a literal without a closing parenthesis and one with nothing between the two.
    if (close >= t_.size() || close == open + 1)
        return fail(sqlcode::SyntaxError, t_[i].offset);
    // Taken from the source text rather than from the tokens, because the spacing inside the
    // literal matters and the tokens do not keep it.
    std::string raw = sourceBetween(text_, t_[open + 1], t_[close - 1]);
    std::size_t pos = close + 1;
    Qualifier q;
    // The qualifier after the parenthesis is required. The error points at the token where reading
    // it stopped, or at the ")" when the statement ends there.
    if (!parseQualifier(t_, pos, interval, q))
        return fail(sqlcode::SyntaxError, pos < t_.size() ? t_[pos].offset : t_[close].offset);
    // An interval is written as a bare integer, the count parseInterval() gives for this
    // qualifier. A datetime is written as quoted text in the form of its qualifier.
    if (interval) {
        std::int64_t count = 0;
        if (!parseInterval(raw, q, count))
            return fail(sqlcode::BadDateTime, t_[open].offset);
        emit(std::to_string(count), t_[i].offset);
    } else {
        TimeFields f;
        if (!parseDatetime(raw, q, f))
            return fail(sqlcode::BadDateTime, t_[open].offset);
        emit(quoteString(datetimeText(f, q)), t_[i].offset);
    }
    i = pos;
    prev_ = &t_[pos - 1];
    return true;
}

// The operand of "::" is already written when the operator is met, so CAST( is inserted in front
// of it afterwards: t.a::type becomes CAST( t . a AS affinity ).
bool Rewriter::cast(std::size_t& i)
{
    std::size_t pos = i + 1;
    IfxType type;
    std::string why;
    if (out_.empty() || !parseType(t_, pos, s_.lvarcharMax, type, why))
        return fail(sqlcode::SyntaxError, t_[i].offset);
    std::size_t k = out_.size() - 1;
    if (out_[k].text == ")") {
        // Walks back from the closing parenthesis to its partner: d rises on ")" and falls on "(",
        // and is zero again at the match.
        for (int d = 0;; --k) {
            d += out_[k].text == ")" ? 1 : out_[k].text == "(" ? -1 : 0;
            if (d == 0)
                break;
            if (k == 0)
                return fail(sqlcode::SyntaxError, t_[i].offset);
        }
        if (k > 0 && (std::isalpha(static_cast<unsigned char>(out_[k - 1].text[0])) || out_[k - 1].text[0] == '"'))
            --k;
    }
    // Each qualifier of a dotted name is two output tokens, the name and the dot, hence the steps
    // of two.
    while (k >= 2 && out_[k - 1].text == ".")
        k -= 2;
    out_.insert(out_.begin() + static_cast<long>(k), Out{"CAST(", out_[k].src});
    emit("AS", t_[i].offset);
    emit(type.sqliteAffinity(), t_[i].offset);
    emit(")", t_[i].offset);
    i = pos;
    prev_ = &t_[pos - 1];
    return true;
}

// Handles one word, which may consume several tokens. The order of the tests matters: the special
// forms come first, and the last branch, which tracks the clauses, sees only words that no rewrite
// has claimed.
bool Rewriter::word(std::size_t& i)
{
    const Token& w = t_[i];
    const Token* next = at(i + 1);
    if (w.is("order") && next && next->is("by") && depth_ == 0)
        orderBy_ = true;
    // ORDER BY a column of the select list by its bare name ("order by procid" after
    // "select t1.procid"), which SQLite would find ambiguous: by its position.
    if (orderBy_ && depth_ == 0 && !(next && next->sym(".")) && !(prev_ && prev_->sym("."))) {
        // Only items written with a qualifier are replaced, and the first match wins. For "select
        // t1.id, t2.name ... order by name" the output is "order by 2".
        for (std::size_t k = 0; k < r_.items.size(); ++k) {
            if (r_.items[k].column.known() && !r_.items[k].column.qualifier.empty() &&
                r_.items[k].column.column == w.text) {
                emit(std::to_string(k + 1), w.offset);
                prev_ = &w;
                ++i;
                return true;
            }
        }
    }
    if (w.is("trim") && next && next->sym("("))
        return trim(i);
    if (w.is("units") && next && isUnitsWord(next->text))
        return units(i);
    std::string_view function = next && next->sym("(") ? informixFunctionName(w.text) : std::string_view();
    // A renamed function must stand in front of "(" and not behind a dot, so a column with the
    // same name keeps it.
    if (!function.empty() && !(prev_ && prev_->sym("."))) {
        emit(std::string(function), w.offset);
    } else if (w.is("rowid")) {
        // Keeps the offset of the first mention when ROWID is named more than once.
        if (!r_.rowidNamed)
            r_.rowidNamed = w.offset;
        emit(w.text, w.offset);
    } else if (w.is("matches")) {
        // Both operators use the same wildcards, * and ? and bracketed sets, so the pattern needs
        // no change.
        emit("GLOB", w.offset);
    } else if (w.is("today")) {
        emit(std::string(kTodayExpression), w.offset);
    } else if (w.is("user") && !(next && (next->sym(".") || next->sym("(")))) {
        // USER alone becomes the configured user name as a string. In front of a dot or "(" it is
        // a table or function name and stays.
        emit(quoteString(s_.user), w.offset);
    } else if (w.is("dbservername") || w.is("sitename")) {
        emit("'ifxtestd'", w.offset);
    } else if (w.is("current") && prev_ && prev_->is("where") && next && next->is("of") && at(i + 2)) {
        // WHERE CURRENT OF c becomes "rowid = ?N", with N one above the markers seen so far. After
        // "set a = ?" that is ?2, while `markers` stays 1: this parameter is not counted there and
        // gets no entry in `targets`, so it has to be bound separately.
        r_.currentOf = t_[i + 2].text;
        emit("rowid", w.offset);
        emit("=", w.offset);
        emit("?" + std::to_string(r_.markers + 1), w.offset);
        i += 3;
        prev_ = &t_[i - 1];
        return true;
    } else if (w.is("current")) {
        std::size_t pos = i + 1;
        Qualifier q{17, unit::Year, unit::Second + 3};
        // The word after CURRENT may belong to the next part of the statement, as FROM does.
        // Position and qualifier are both passed by reference, so both are put back to the
        // default.
        if (next && next->kind == Token::Kind::Word && !parseQualifier(t_, pos, false, q))
            pos = i + 1, q = Qualifier{17, unit::Year, unit::Second + 3};
        emit(currentExpression(q), w.offset);
        i = pos;
        prev_ = &t_[pos - 1];
        return true;
    } else if ((w.is("datetime") || w.is("interval")) && next && next->sym("(")) {
        return literal(i, w.is("interval"));
    } else if (w.is("outer") && !fromDepths_.empty()) {
        prev_ = &w;  // a FROM list's OUTER table is joined as an inner one
        ++i;
        return true;
    } else if (w.is("for") && depth_ == 0 && next && (next->is("update") || next->is("read"))) {
        // Whatever follows FOR UPDATE or FOR READ is dropped: moving `i` to the end stops the loop
        // in run().
        r_.forUpdate = next->is("update");
        i = t_.size();
        return true;
    } else if (w.is("unique") && prev_ && prev_->is("select")) {
        emit("DISTINCT", w.offset);
        distinctOrGrouped_ = true;
    } else if (!out_.empty() && out_.back().text == "." &&
               sqlite3_keyword_check(w.text.data(), static_cast<int>(w.text.size()))) {
        // A column whose name is an SQLite keyword has to be quoted after the dot, or SQLite would
        // read it as the keyword.
        emit(quoteName(w.text), w.offset);
    } else if (next && next->sym(".") && at(i + 2) && at(i + 3) && t_[i + 3].sym(".") && at(i + 4)) {
        // owner.table.column: the owner goes unless it names the catalog's schema.
        if (!(w.text == "informix" && isCatalogTable(t_[i + 2].text)))
            i += 2;
        emit(t_[i].kind == Token::Kind::Quoted ? quoteName(t_[i].text) : t_[i].text, t_[i].offset);
    } else {
        if (w.is("from")) {
            fromDepths_.push_back(depth_);
            afterOn_ = false;
            // The size before FROM is written is the index FROM will get. Only the first FROM at
            // depth 0 counts, so the second half of a UNION does not move it.
            if (depth_ == 0 && topFrom_ == std::string::npos)
                topFrom_ = out_.size();
        } else if (oneOf(w,
                         {"where", "group", "order", "having", "union", "intersect", "except", "limit", "into",
                          "values", "set"})) {
            // These words end the FROM list at their own depth. Without this the comma in "from a
            // order by x, y" would make y a table.
            if (!fromDepths_.empty() && fromDepths_.back() == depth_)
                fromDepths_.pop_back();
            if (depth_ == 0 && oneOf(w, {"group", "union", "intersect", "except", "having"}))
                distinctOrGrouped_ = true;
            inSetList_ = w.is("set") && depth_ == 0;
            if (w.is("where"))
                inSetList_ = false;
        } else if (w.is("on")) {
            afterOn_ = true;
        } else if (w.is("join")) {
            afterOn_ = false;
        } else if (w.is("distinct") && prev_ && prev_->is("select")) {
            distinctOrGrouped_ = true;
        }
        emit(w.text, w.offset);
    }
    prev_ = &w;
    ++i;
    return true;
}

// Both analyses must come first: word() uses the select items for ORDER BY, and targetOf() the
// insert columns. The loop then writes the tokens, and the end joins them and records where each
// one starts.
bool Rewriter::run()
{
    analyseSelect();
    analyseInsert();
    for (std::size_t i = 0; i < t_.size();) {
        const Token& tok = t_[i];
        const Token* next = at(i + 1);
        if (tok.sym(";")) {
            // A closing ";" is dropped, and a token after it is an error at that token.
            if (next)
                return fail(sqlcode::SyntaxError, next->offset);  // one statement per request
            break;
        }
        if ((tok.kind == Token::Kind::Word || tok.kind == Token::Kind::Quoted) && next && next->sym(":") && at(i + 2)) {
            std::size_t pos = i;
            std::string ignored;
            // Called only to check that the prefix names the current database; the name it reads
            // is not used.
            if (!readTableName(t_, pos, s_, ignored, e_))
                return false;
            // prev_ stays as it was on purpose. In "from db:tab" it is still FROM, so the next
            // round sees `tab` in a table position.
            i += 2;  // a database prefix of the current database
            continue;
        }
        // OUTER also stands where a table could, so it is left to word(), which skips it and makes
        // the name after it a table.
        if ((tok.kind == Token::Kind::Word || tok.kind == Token::Kind::Quoted) && !tok.is("outer") && tablePosition()) {
            if (!table(i))
                return false;
            continue;
        }
        switch (tok.kind) {
        case Token::Kind::Word:
            if (!word(i))
                return false;
            continue;
        case Token::Kind::Quoted:
            // A token in double quotes is a name when the setting says so, in front of a dot, or
            // as the target of a SET. Otherwise it is a string: in set "a" = "b", "a" becomes a
            // name and "b" a string.
            if (s_.delimitedIdentifiers || (next && next->sym(".")) || (inSetList_ && next && next->sym("=")))
                emit(quoteName(tok.text), tok.offset);
            else
                emit(quoteString(tok.text), tok.offset);
            break;
        case Token::Kind::String: {
            // A limit of zero means no limit.
            if (s_.literalLimit && tok.text.size() > s_.literalLimit)
                return fail(sqlcode::LiteralTooLong, tok.offset);
            std::string iso = isoDate(tok.text);
            emit(quoteString(iso.empty() ? tok.text : iso), tok.offset);
            break;
        }
        case Token::Kind::Marker:
            // Must run before the push: targetOf() takes the current size of `targets` as the
            // index of this marker. The two lines together keep one target for each counted
            // marker.
            r_.targets.push_back(targetOf(i));
            emit("?" + std::to_string(++r_.markers), tok.offset);
            break;
        case Token::Kind::Number: emit(tok.text, tok.offset); break;
        case Token::Kind::Symbol:
            if (tok.sym("::")) {
                if (!cast(i))
                    return false;
                continue;
            }
            if (tok.sym(")")) {
                closeParenthesis(tok);
                break;
            }
            if (tok.sym("-") && next && dateDifference(i))
                continue;
            if (tok.sym("(")) {
                // Raised here for the parentheses run() reads itself. trim() skips its "(" and
                // raises the depth on its own.
                ++depth_;
            } else if (tok.sym(",") && !fromDepths_.empty() && fromDepths_.back() == depth_) {
                afterOn_ = false;
            }
            emit(tok.sym("==") ? "=" : tok.text, tok.offset);
            break;
        }
        // Reached by the cases that write their token in place. The handlers have moved `i` and
        // prev_ already and go round by `continue`.
        prev_ = &tok;
        ++i;
    }
    // `tables` also counts the tables of subqueries, so a FOR UPDATE query with a subquery over a
    // table carries no row id.
    r_.rowidCarrier = r_.kind == SqlKind::Select && r_.forUpdate && r_.tables.size() == 1 && !distinctOrGrouped_ &&
        topFrom_ != std::string::npos;
    // The row id rides last in the select list of a one-table FOR UPDATE query, for WHERE CURRENT OF.
    std::string sql;
    for (std::size_t k = 0; k < out_.size(); ++k) {
        if (r_.rowidCarrier && k == topFrom_) {
            // For "select a from t" rowidAt is 8, the length of "select a", and the text continues
            // with ", rowid" and then " from".
            r_.rowidAt = sql.size();
            sql += kRowidItem;
        }
        if (!sql.empty())
            sql.push_back(' ');
        // Taken after the space, so each entry points at the first character of its token. The
        // output offsets rise from entry to entry, which sourcePosition() relies on.
        r_.offsets.emplace_back(sql.size(), out_[k].src);
        sql += out_[k].text;
    }
    r_.sql = std::move(sql);
    return true;
}

void Rewriter::analyseSelect()
{
    if (r_.kind != SqlKind::Select)
        return;
    std::size_t i = 0;
    while (i < t_.size() && !t_[i].is("select"))
        ++i;
    // Without a SELECT this puts `i` beyond the end. The loops below then do nothing and finish()
    // gets an empty range.
    ++i;
    while (i < t_.size() && oneOf(t_[i], {"distinct", "unique", "all"}))
        ++i;
    int depth = 0;
    std::size_t start = i;
    // Describes the item in the tokens from `start` up to `end`: alias, type hints, column and
    // function. An empty range adds no item.
    auto finish = [&](std::size_t end) {
        if (end <= start)
            return;
        SelectItem item;
        const Token& last = t_[end - 1];
        std::size_t exprEnd = end;
        if (last.sym("*")) {
            item.star = true;
        } else if (end - start >= 2 && (last.kind == Token::Kind::Word || last.kind == Token::Kind::Quoted) &&
                   !clauseWord(last) &&
                   (t_[end - 2].is("as") || t_[end - 2].sym(")") || t_[end - 2].kind != Token::Kind::Symbol) &&
                   !t_[end - 2].sym(".")) {
            // The last name is an alias after AS, after ")" or directly after another word or
            // literal. In "a + b" or "t.b" a symbol comes before it, so it belongs to the
            // expression.
            item.name = last.text;
            exprEnd = t_[end - 2].is("as") ? end - 2 : end - 1;
        }
        for (std::size_t k = start, d = 0; k < exprEnd; ++k) {
            d += t_[k].sym("(") ? 1 : t_[k].sym(")") ? -1 : 0;
            if (d == 0 && t_[k].sym("::")) {
                std::size_t pos = k + 1;
                IfxType type;
                std::string why;
                // Only a cast at the outer level that ends the expression gives the item its type:
                // "a::type" does, "a::type + 1" does not.
                if (parseType(t_, pos, s_.lvarcharMax, type, why) && pos == exprEnd)
                    item.castType = type;
            }
        }
        std::size_t n = exprEnd - start;
        bool name0 = t_[start].kind == Token::Kind::Word || t_[start].kind == Token::Kind::Quoted;
        // x + n UNITS u has the type of x: a DATE call, TODAY, CURRENT (below) or a column.
        bool unitsArithmetic = false;
        for (std::size_t k = start, d = 0; k < exprEnd; ++k) {
            d += t_[k].sym("(") ? 1 : t_[k].sym(")") ? -1 : 0;
            unitsArithmetic = unitsArithmetic || (d == 0 && t_[k].is("units"));
        }
        // For "today + 3 units day" the type is DATE. For "t.due + 1 units day" the type is left
        // to be looked up from the column t.due.
        if (unitsArithmetic && n > 1) {
            if (t_[start].is("today") || ((t_[start].is("date") || t_[start].is("mdy")) && t_[start + 1].sym("("))) {
                IfxType type;
                type.kind = Kind::Date;
                type.length = 4;
                item.castType = type;
            } else if (name0 && t_[start + 1].sym(".") && n > 2) {
                item.typeOf = ColumnRef{t_[start].text, t_[start + 2].text};
            } else if (name0) {
                item.typeOf = ColumnRef{"", t_[start].text};
            }
        }
        // TODAY, CURRENT and USER have the types of what they stand for.
        if (n == 1 && (t_[start].is("today") || t_[start].is("user"))) {
            IfxType type;
            type.kind = t_[start].is("today") ? Kind::Date : Kind::VarChar;
            type.length = t_[start].is("today") ? 4 : 32;
            item.castType = type;
            item.name = "(" + t_[start].text + ")";
        } else if (t_[start].is("current") && !(n > 1 && t_[start + 1].is("of"))) {
            std::size_t pos = start + 1;
            Qualifier q{17, unit::Year, unit::Second + 3};
            if (n > 1 && !parseQualifier(t_, pos, false, q))
                q = Qualifier{17, unit::Year, unit::Second + 3};
            IfxType type;
            type.kind = Kind::DateTime;
            // For a DATETIME the length field holds the encoded qualifier.
            type.length = q.encoded();
            item.castType = type;
            item.name = "(current)";
        }
        // The token count without the alias tells the form: 1 is column, 3 is table.column, 5 is
        // owner.table.column. The owner is left out of the reference.
        if (n == 1 && name0) {
            item.column.column = t_[start].text;
        } else if (n == 3 && name0 && t_[start + 1].sym(".")) {
            item.column = ColumnRef{t_[start].text, t_[start + 2].text};
        } else if (n == 5 && name0 && t_[start + 1].sym(".") && t_[start + 3].sym(".")) {
            item.column = ColumnRef{t_[start + 2].text, t_[start + 4].text};
        } else if (n == 7 && name0 && t_[start + 1].sym(":") && t_[start + 3].sym(".") && t_[start + 5].sym(".")) {
            // db:owner.table.column, as the driver's catalog texts name the catalog tables' columns
            item.column = ColumnRef{t_[start + 4].text, t_[start + 6].text};
        }
        if (n >= 3 && t_[start].kind == Token::Kind::Word && t_[start + 1].sym("(") && t_[exprEnd - 1].sym(")")) {
            item.function = t_[start].text;
            std::size_t a = start + 2;
            if (a < exprEnd && t_[a].is("distinct"))
                ++a;
            // "count(distinct t.a)" leaves three tokens and gives the argument t.a. "f(a, b)" also
            // leaves three, but the middle one is no dot, so no argument is recorded.
            std::size_t len = exprEnd - 1 - a;
            if (len == 1 && t_[a].kind == Token::Kind::Word)
                item.argument = ColumnRef{"", t_[a].text};
            else if (len == 3 && t_[a + 1].sym("."))
                item.argument = ColumnRef{t_[a].text, t_[a + 2].text};
        }
        // An item without an alias is named after its column, or after its own source text in
        // parentheses: "a + b" is named "(a + b)".
        if (item.name.empty())
            item.name =
                item.column.known() ? item.column.column : "(" + sourceBetween(text_, t_[start], t_[exprEnd - 1]) + ")";
        r_.items.push_back(std::move(item));
    };
    for (; i < t_.size(); ++i) {
        const Token& tok = t_[i];
        if (tok.sym("("))
            ++depth;
        else if (tok.sym(")"))
            --depth;
        // Only depth 0 counts, so the FROM and the commas of a subquery or a function call stay
        // inside their item.
        if (depth == 0 && (tok.is("from") || tok.is("into") || tok.sym(";")))
            break;
        if (depth == 0 && tok.sym(",")) {
            finish(i);
            start = i + 1;
        }
    }
    // The last item has no comma after it.
    finish(i);
}

void Rewriter::analyseInsert()
{
    if (r_.kind != SqlKind::Insert)
        return;
    std::size_t i = 0;
    while (i < t_.size() && !t_[i].is("into"))
        ++i;
    std::string name;
    SqlError ignored;
    ++i;
    // The error is dropped here because run() reads the name after INTO again through table() and
    // reports it.
    if (!readTableName(t_, i, s_, name, ignored))
        return;
    if (i < t_.size() && t_[i].sym("(")) {
        for (++i; i < t_.size() && !t_[i].sym(")"); ++i)
            if (t_[i].kind == Token::Kind::Word || t_[i].kind == Token::Kind::Quoted)
                r_.insertColumns.push_back(t_[i].text);
        ++i;
    }
    // Only the VALUES form is followed. For other forms insertItemOfMarker_ stays empty, and
    // targetOf() gives the markers no column.
    if (i >= t_.size() || !t_[i].is("values") || i + 1 >= t_.size() || !t_[i + 1].sym("("))
        return;
    int depth = 0, item = 0;
    // Starts on the "(" itself, which makes the depth 1. In "values (?, f(a, ?), ?)" the comma
    // inside f is at depth 2, so the markers get the items 0, 1 and 2.
    for (i += 1; i < t_.size(); ++i) {
        if (t_[i].sym("(")) {
            ++depth;
        } else if (t_[i].sym(")")) {
            if (--depth == 0)
                break;
        } else if (depth == 1 && t_[i].sym(",")) {
            ++item;
        } else if (t_[i].kind == Token::Kind::Marker) {
            insertItemOfMarker_.push_back(item);
        }
    }
}

void Rewriter::closeParenthesis(const Token& tok)
{
    // Compared before depth_ is lowered, because a closer is stored with the depth inside its
    // parenthesis.
    bool owed = !closers_.empty() && closers_.back().depth == depth_;
    Closer closer = owed ? closers_.back() : Closer{};
    if (owed)
        closers_.pop_back();
    if (owed && !closer.after)
        emit(closer.text, tok.offset);
    emit(")", tok.offset);
    if (owed && closer.after)
        emit(closer.text, tok.offset);
    --depth_;
    // Forgets the FROM lists opened inside the parenthesis just closed, so the commas after a
    // subquery belong to the outer list again.
    while (!fromDepths_.empty() && fromDepths_.back() > depth_)
        fromDepths_.pop_back();
}

// TRIM([LEADING | TRAILING | BOTH] [pad] FROM x) as ltrim, rtrim or trim (x, pad); a TRIM without
// FROM is SQLite's own.
bool Rewriter::trim(std::size_t& i)
{
    std::size_t from = std::string::npos, k = i + 2;
    // Looks for FROM at the call's own level, up to its closing parenthesis. The FROM of a nested
    // parenthesised subquery is passed over.
    for (int d = 0; k < t_.size(); ++k) {
        if (t_[k].sym("("))
            ++d;
        else if (t_[k].sym(")") && d-- == 0)
            break;
        else if (d == 0 && t_[k].is("from") && from == std::string::npos)
            from = k;
    }
    if (from == std::string::npos) {
        emit(t_[i].text, t_[i].offset);
        prev_ = &t_[i];
        ++i;
        return true;
    }
    std::size_t spec = i + 2;
    std::string function = "trim";
    if (t_[spec].is("leading") || t_[spec].is("trailing") || t_[spec].is("both")) {
        function = t_[spec].is("leading") ? "ltrim" : t_[spec].is("trailing") ? "rtrim" : "trim";
        ++spec;
    }
    std::string pad = "' '";
    if (spec < from) {
        // Between the keyword and FROM exactly one string may stand, and anything else is a syntax
        // error. Without a string the pad is one space.
        if (spec + 1 != from || t_[spec].kind != Token::Kind::String)
            return fail(sqlcode::SyntaxError, t_[spec].offset);
        pad = quoteString(t_[spec].text);
    }
    emit(function, t_[i].offset);
    emit("(", t_[i + 1].offset);
    ++depth_;
    // The argument is left to run(), so rewrites inside it still happen, and the pad follows when
    // its parenthesis closes: trim(leading '0' from x) becomes ltrim ( x , '0' ).
    closers_.push_back(Closer{depth_, ", " + pad, false});
    prev_ = &t_[i + 1];
    // Stepping past FROM also keeps word() from opening a FROM list for it.
    i = from + 1;
    return true;
}

// The output index where the operand ending at out_[end] starts: a parenthesised group with the
// name of its function, or one token, with the qualifiers of a dotted name.
std::size_t Rewriter::operandStart(std::size_t end) const
{
    std::size_t k = end;
    if (out_[k].text == ")") {
        for (int d = 0;; --k) {
            d += out_[k].text == ")" ? 1 : out_[k].text == "(" ? -1 : 0;
            if (d == 0 || k == 0)
                break;
        }
        if (k > 0 && std::isalpha(static_cast<unsigned char>(out_[k - 1].text[0])))
            --k;
    }
    while (k >= 2 && out_[k - 1].text == ".")
        k -= 2;
    return k;
}

// Tests the output names, after word() has renamed the functions, not the names in the client's
// text.
bool Rewriter::isDateCall(std::size_t end) const
{
    if (out_[end].text == kTodayExpression)
        return true;
    std::size_t start = operandStart(end);
    return out_[end].text == ")" && (out_[start].text == "ifx_date" || out_[start].text == "ifx_mdy");
}

// x + n UNITS unit (or x - n ...) as ifx_add_units(x, n, unit, sign); n UNITS unit alone as an
// INTERVAL of that unit.
bool Rewriter::units(std::size_t& i)
{
    // The count has been written before UNITS is met, so there must be some output to take it
    // from.
    if (out_.empty())
        return fail(sqlcode::SyntaxError, t_[i].offset);
    std::size_t n = operandStart(out_.size() - 1);
    auto isOperator = [&](std::size_t k) {
        const std::string& op = out_[k].text;
        return op == "+" || op == "-" || op == "*" || op == "/" || op == "(" || op == ",";
    };
    // A minus belongs to the count when it comes first or follows an operator. In "x + -3 units
    // day" the count is -3; in "x - 3 units day" the minus stands between two operands and gives
    // the sign -1.
    if (n >= 1 && out_[n - 1].text == "-" && (n == 1 || isOperator(n - 2)))
        --n;  // a negative count
    // Copied before out_ is cut back, as the resize below removes these tokens.
    std::vector<Out> count(out_.begin() + static_cast<long>(n), out_.end());
    std::string unitText = quoteString(t_[i + 1].text);
    std::size_t src = t_[i].offset;
    if (n >= 2 && (out_[n - 1].text == "+" || out_[n - 1].text == "-")) {
        std::size_t start = operandStart(n - 2);
        std::vector<Out> value(out_.begin() + static_cast<long>(start), out_.begin() + static_cast<long>(n - 1));
        bool minus = out_[n - 1].text == "-";
        src = out_[start].src;
        out_.resize(start);
        emit("ifx_add_units", src);
        // The parentheses are tokens of their own so that operandStart() can match them. In "x + 1
        // units day + 2 units month" the second UNITS then takes the whole first call as its left
        // operand.
        emit("(", src);
        out_.insert(out_.end(), value.begin(), value.end());
        emit(",", src);
        out_.insert(out_.end(), count.begin(), count.end());
        emit(",", src);
        emit(unitText, t_[i].offset);
        emit(minus ? ", -1" : ", 1", t_[i].offset);
    } else {
        // With no plus or minus in front, "3 units day" becomes ifx_units ( 3 , 'day' ).
        src = out_[n].src;
        out_.resize(n);
        emit("ifx_units", src);
        emit("(", src);
        out_.insert(out_.end(), count.begin(), count.end());
        emit(",", src);
        emit(unitText, t_[i].offset);
    }
    emit(")", t_[i].offset);
    // Past UNITS and the unit's name.
    i += 2;
    prev_ = &t_[i - 1];
    return true;
}

// DATE - DATE is a number of days: both sides go through ifx_days when both are DATE calls or
// TODAY (a DATE minus a number of days is left alone).
bool Rewriter::dateDifference(std::size_t& i)
{
    const Token* right = at(i + 1);
    bool rightIsCall = right && (right->is("date") || right->is("mdy")) && at(i + 2) && t_[i + 2].sym("(");
    // Returning false leaves the output and `i` untouched, and run() writes the minus as an
    // ordinary symbol.
    if (out_.empty() || !(rightIsCall || (right && right->is("today"))) || !isDateCall(out_.size() - 1))
        return false;
    std::size_t start = operandStart(out_.size() - 1);
    std::size_t src = out_[start].src;
    out_.insert(out_.begin() + static_cast<long>(start), {Out{"ifx_days", src}, Out{"(", src}});
    emit(")", t_[i].offset);
    emit("-", t_[i].offset);
    emit("ifx_days", right->offset);
    emit("(", right->offset);
    if (rightIsCall) {
        // The right-hand call is still unread. Its own "(" will be at depth_ + 1, and the extra
        // ")" follows when that one closes. The added pair is not counted in depth_ at either end.
        closers_.push_back(Closer{depth_ + 1, ")", true});
    } else {
        emit(std::string(kTodayExpression), right->offset);
        emit(")", right->offset);
        ++i;
    }
    // With TODAY consumed, `i` now stands on it. With a call it still stands on the minus, and the
    // function name comes next in run().
    prev_ = &t_[i];
    ++i;
    return true;
}

ColumnRef Rewriter::targetOf(std::size_t i) const
{
    if (r_.kind == SqlKind::Insert) {
        std::size_t n = r_.targets.size();
        // A marker outside the first VALUES list has no entry.
        if (n >= insertItemOfMarker_.size())
            return {};
        int item = insertItemOfMarker_[n];
        // With a column list the value's number picks the name, and a value beyond the list gets
        // an empty reference.
        if (!r_.insertColumns.empty())
            return static_cast<std::size_t>(item) < r_.insertColumns.size()
                ? ColumnRef{"", r_.insertColumns[static_cast<std::size_t>(item)]}
                : ColumnRef{};
        // Without a column list the column is given by its zero-based number: the second value is
        // "#1".
        return ColumnRef{"", "#" + std::to_string(item)};
    }
    // Back over "?, ?, (" of an IN list, or to the BETWEEN of "BETWEEN ? AND ?".
    std::size_t k = i;
    auto before = [&](std::size_t pos) -> const Token* { return pos > 0 ? &t_[pos - 1] : nullptr; };
    const Token* p = before(k);
    // For the second bound of "a between ? and ?" this moves back to the first marker, so BETWEEN
    // is the token before it, as it is for the first bound.
    if (p && p->is("and") && k >= 3 && t_[k - 2].kind == Token::Kind::Marker && t_[k - 3].is("between"))
        k -= 2, p = before(k);
    while (p &&
           (p->sym(",") || p->kind == Token::Kind::Marker || p->kind == Token::Kind::String ||
            p->kind == Token::Kind::Number))
        --k, p = before(k);
    if (p && p->sym("(") && k >= 2 && t_[k - 2].is("in"))
        k -= 2, p = before(k);
    if (p && p->is("not"))
        --k, p = before(k);
    if (!p ||
        !(p->sym("=") || p->sym("<") || p->sym(">") || p->sym("<=") || p->sym(">=") || p->sym("<>") || p->sym("!=") ||
          p->sym("==") || oneOf(*p, {"like", "matches", "between", "in"})))
        return {};
    if (k < 2)
        return {};
    const Token& col = t_[k - 2];
    if (col.kind != Token::Kind::Word && col.kind != Token::Kind::Quoted)
        return {};
    // Here the operator is at k - 1 and the column at k - 2. For "t.a = ?" the dot and the table
    // come before that, which gives t and a.
    if (k >= 4 && t_[k - 3].sym("."))
        return ColumnRef{t_[k - 4].text, col.text};
    return ColumnRef{"", col.text};
}

}  // namespace

// Cuts the wanted fields out of a full timestamp by one-based character positions: hour to minute
// is 12 to 16, so the length is 5. The fraction starts with its point at position 20. strftime's
// %f gives three decimals, and the appended '00' makes five digits.
std::string currentExpression(Qualifier q)
{
    // Both tables are indexed by the unit code, and the zeros only fill the slots between the
    // units.
    static constexpr int first[] = {1, 0, 6, 0, 9, 0, 12, 0, 15, 0, 18};
    static constexpr int last[] = {4, 0, 7, 0, 10, 0, 13, 0, 16, 0, 19};
    int from = q.start > unit::Second ? 20 : first[q.start];
    int to = q.end > unit::Second ? 20 + q.fractionDigits() : last[q.end];
    return "substr(strftime('%Y-%m-%d %H:%M:%f','now','localtime')||'00'," + std::to_string(from) + "," +
        std::to_string(to - from + 1) + ")";
}

std::string Rewrite::sqlWithoutRowid() const
{
    if (!rowidCarrier)
        return sql;
    return sql.substr(0, rowidAt) + sql.substr(rowidAt + std::string_view(kRowidItem).size());
}

std::uint16_t Rewrite::sourcePosition(int sqliteOffset) const
{
    if (offsets.empty())
        return 0;
    if (sqliteOffset < 0)  // incomplete input: the last token
        return static_cast<std::uint16_t>(offsets.back().second + 1);
    // The offsets were recorded with the row id item in the text. If it starts at 8 and is 7 long,
    // offset 9 in the shortened text is 16 in the recorded one.
    if (rowidDropped && static_cast<std::size_t>(sqliteOffset) >= rowidAt)
        sqliteOffset += static_cast<int>(kRowidItem.size());
    std::size_t best = 0;
    // Finds the last token that starts at or before the offset. An error inside a token is thus
    // reported at the start of its source token.
    for (const auto& [outOffset, src] : offsets)
        if (outOffset <= static_cast<std::size_t>(sqliteOffset))
            best = src;
    return static_cast<std::uint16_t>(best + 1);
}

// Leading parentheses are skipped, so "(select ...)" counts as a query, and so does a statement
// starting with WITH.
SqlKind sqlKindOf(const std::vector<Token>& t)
{
    std::size_t i = 0;
    while (i < t.size() && t[i].sym("("))
        ++i;
    if (i >= t.size())
        return SqlKind::Other;
    if (t[i].is("select") || t[i].is("with"))
        return SqlKind::Select;
    if (t[i].is("insert"))
        return SqlKind::Insert;
    if (t[i].is("update"))
        return SqlKind::Update;
    if (t[i].is("delete"))
        return SqlKind::Delete;
    return SqlKind::Other;
}

// Reads [database:][owner.]table and leaves `pos` behind it; `name` is the table alone. On failure
// `error` is set and `pos` may already have moved past the database prefix.
bool readTableName(const std::vector<Token>& t, std::size_t& pos, const RewriteSettings& settings, std::string& name,
                   SqlError& error)
{
    auto isName = [&](std::size_t i) {
        return i < t.size() && (t[i].kind == Token::Kind::Word || t[i].kind == Token::Kind::Quoted);
    };
    if (!isName(pos)) {
        error = SqlError{.sqlcode = sqlcode::SyntaxError,
                         .position = static_cast<std::uint16_t>(pos < t.size() ? t[pos].offset + 1 : 0)};
        return false;
    }
    // database[@server]:
    if (pos + 1 < t.size() && (t[pos + 1].sym(":") || t[pos + 1].sym("@"))) {
        std::size_t db = pos;
        // Any server name is refused, whichever it is, and the error carries the database name in
        // front of it.
        if (t[pos + 1].sym("@")) {
            error = SqlError{.sqlcode = sqlcode::RemoteServer,
                             .position = static_cast<std::uint16_t>(t[db].offset + 1),
                             .param = t[db].text};
            return false;
        }
        // The one database accepted is the current one, compared exactly as written.
        if (t[db].text != settings.database) {
            error = SqlError{.sqlcode = sqlcode::NoSuchDatabase,
                             .position = static_cast<std::uint16_t>(t[db].offset + 1),
                             .param = t[db].text};
            return false;
        }
        pos += 2;
        if (!isName(pos)) {
            error = SqlError{.sqlcode = sqlcode::SyntaxError, .position = static_cast<std::uint16_t>(t[db].offset + 1)};
            return false;
        }
    }
    // The owner is skipped without a trace in `name`, so table() looks at the first token itself
    // to see whether it was informix.
    if (pos + 2 < t.size() && t[pos + 1].sym(".") && isName(pos + 2))
        pos += 2;  // owner.
    name = t[pos].text;
    ++pos;
    return true;
}

bool rewriteSql(std::string_view text, const RewriteSettings& settings, Rewrite& out, SqlError& error)
{
    // Drops whatever an earlier call left in `out`. After a failure it may be partly filled.
    out = Rewrite{};
    std::vector<Token> tokens;
    std::size_t fault = 0;
    if (!tokenize(text, tokens, fault)) {
        error = SqlError{.sqlcode = sqlcode::SyntaxError, .position = static_cast<std::uint16_t>(fault + 1)};
        return false;
    }
    // Must be set before run(), whose analyses check the kind to decide whether they apply.
    out.kind = sqlKindOf(tokens);
    Rewriter rewriter(text, tokens, settings, out, error);
    return rewriter.run();
}

}  // namespace ifxtest

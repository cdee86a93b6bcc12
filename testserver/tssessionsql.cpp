// testserver/tssessionsql.cpp
//
// Statements of the session itself. Isolation levels are accepted and have no effect: SQLite
// runs every session serialisable.
#include "testserver/tssessionsql.h"

#include <cctype>
#include <charconv>
#include <sstream>

#include "testserver/tscodes.h"

namespace ifxtest {

namespace {

// Stands for a statement that changes no data here: execute only clears the result, so the verb
// kept from construction is the one thing that tells the caller to begin, commit or roll back.
class SessionStatement : public PreparedStatement {
public:
    explicit SessionStatement(TransactionVerb verb) : verb_(verb) {}
    std::uint16_t statementType() const override { return stmttype::Other; }
    const std::vector<ColumnDesc>& columns() const override { return columns_; }
    bool returnsRows() const override { return false; }
    TransactionVerb transactionVerb() const override { return verb_; }
    bool execute(const std::vector<BindValue>&, ExecResult& out, SqlError&) override
    {
        out = ExecResult{};
        return true;
    }
    bool open(const std::vector<BindValue>&, RowSet&, SqlError& error) override
    {
        // There are never rows to read, so opening a cursor on one of these statements fails
        // instead of giving an empty set.
        error.sqlcode = sqlcode::CursorNotOpen;
        return false;
    }

private:
    TransactionVerb verb_;
    std::vector<ColumnDesc> columns_;
};

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// The whole word must be digits: from_chars stops at the first other character, so "12x" fails the
// end test, and an empty word or a sign fails too. `out` may have been written even when the
// result is false.
bool wholeNumber(const std::string& word, std::uint64_t max, std::uint64_t& out)
{
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size() && out <= max;
}

constexpr std::string_view kDropPrefix = "set environment ifx_test_drop ";

}  // namespace

// Works on the folded text. For example '5 2 10' gives code 5, the 2nd match and a cut after 10
// bytes, while '5' alone gives an immediate drop at the 1st match. `out` is written only for
// Valid.
DropStatement parseDropStatement(const std::string& text, Fault& out)
{
    std::string sql = normalizedSql(text);
    if (!sql.empty() && sql.back() == ';')
        sql.pop_back();
    if (!startsWith(sql, kDropPrefix))
        return DropStatement::NotOne;
    std::string value = sql.substr(kDropPrefix.size());
    if (value.size() < 2 || value.front() != '\'' || value.back() != '\'')
        return DropStatement::Malformed;
    std::istringstream words(value.substr(1, value.size() - 2));
    // The fourth word exists only to detect surplus input: anything that lands in it makes the
    // statement malformed.
    std::string element, nth, bytes, extra;
    words >> element >> nth >> bytes >> extra;
    if (element.empty() || !extra.empty())
        return DropStatement::Malformed;
    // Folding put the element in lower case, so it is raised again before the lookup by name. A
    // word that is no known name must then be a number of at most 65535.
    for (char& c : element)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::uint64_t code = 0, count = 1, cut = 0;
    if (int named = codeByName(element); named >= 0)
        code = static_cast<std::uint64_t>(named);
    else if (!wholeNumber(element, 0xFFFF, code))
        return DropStatement::Malformed;
    if ((!nth.empty() && (!wholeNumber(nth, UINT32_MAX, count) || count == 0)) ||
        (!bytes.empty() && !wholeNumber(bytes, INT32_MAX, cut)))
        return DropStatement::Malformed;
    out = Fault{.kind = bytes.empty() ? Fault::Kind::Drop : Fault::Kind::CloseAfter,
                .match = RequestMatch::element(static_cast<std::uint16_t>(code)),
                .value = static_cast<std::int64_t>(cut),
                .nth = static_cast<std::uint32_t>(count)};
    return DropStatement::Valid;
}

// A blank is only remembered when seen and written before the next visible character, so leading
// and trailing ones vanish: "  BEGIN  Work " becomes "begin work". Text inside quotes is folded as
// well.
std::string normalizedSql(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out.push_back(' ');
        blank = false;
        out.push_back(static_cast<char>(std::tolower(u)));
    }
    return out;
}

std::unique_ptr<PreparedStatement> prepareSessionStatement(const std::string& text, SqlError& error)
{
    std::string sql = normalizedSql(text);
    if (!sql.empty() && sql.back() == ';')
        sql.pop_back();
    if (startsWith(sql, "set isolation to ") || startsWith(sql, "set isolation ")) {
        // Both spellings reach the level: in "set isolation to dirty read" the " to " is at 13, so
        // the level starts at 17; without TO it starts at 14, the length of "set isolation ".
        std::string level = sql.substr(sql.find(" to ") != std::string::npos ? sql.find(" to ") + 4 : 14);
        for (std::string_view known : {"dirty read", "read committed", "committed read", "cursor stability",
                                       "repeatable read", "read uncommitted", "serializable"}) {
            if (level == known || startsWith(level, std::string(known) + " retain update locks"))
                return std::make_unique<SessionStatement>(TransactionVerb::None);
        }
        error = SqlError{.sqlcode = sqlcode::SyntaxError, .position = 1};
        return nullptr;
    }
    if (startsWith(sql, "set lock mode to "))
        return std::make_unique<SessionStatement>(TransactionVerb::None);
    // Only the verdict counts here. The parsed fault is discarded, so preparing the statement arms
    // nothing.
    if (Fault ignored; startsWith(sql, kDropPrefix)) {
        if (parseDropStatement(text, ignored) == DropStatement::Valid)
            return std::make_unique<SessionStatement>(TransactionVerb::None);
        error = SqlError{.sqlcode = sqlcode::SyntaxError, .position = 1};
        return nullptr;
    }
    if (sql == "begin work" || sql == "begin")
        return std::make_unique<SessionStatement>(TransactionVerb::Begin);
    if (sql == "commit work" || sql == "commit")
        return std::make_unique<SessionStatement>(TransactionVerb::Commit);
    if (sql == "rollback work" || sql == "rollback")
        return std::make_unique<SessionStatement>(TransactionVerb::Rollback);
    // `error` stays untouched on this path, which separates text that is no session statement from
    // one that was recognised and rejected.
    return nullptr;
}

}  // namespace ifxtest

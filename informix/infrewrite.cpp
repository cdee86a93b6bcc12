// informix/infrewrite.cpp
//
// What the Informix statement changes in a text before the server prepares it: EXECUTE
// PROCEDURE without the return value's marker and with an argument list, backquoted names in
// the forms an ANSI database takes, and the literals the server refuses (too long, or not of
// the column's type), each taken out of the text as a marker whose value is the literal's text.
// The server binds the n-th value to the n-th "?" of the text, so every marker, the
// application's and the literals' alike, gets its slot by its place in the text: a literal
// before an application's marker never takes that marker's value.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "foundation/zoscanner.h"
#include "framework/baseattr.h"
#include "framework/basesql.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"

namespace {
constexpr std::size_t kNoOffset = std::string_view::npos;

bool isWord(const ZoToken& token, std::string_view word)
{
    return token.type() == ZoTokenType::Name && ZoSubString(token.view()).equalsNoCase(word);
}

bool isAnyWord(const ZoToken& token, std::initializer_list<std::string_view> words)
{
    for (std::string_view word : words)
        if (isWord(token, word))
            return true;
    return false;
}

// The tokens of a text, comments left out.
std::vector<ZoToken> tokensOf(const BaseSqlString& sql, char quote1, char quote2, char quote3)
{
    std::vector<ZoToken> tokens;
    ZoScanner scanner(sql.text(), sql.length(), sql.mode());
    scanner.setQuoteChars(quote1, quote2, quote3);
    scanner.setFlags(ZoScanFlags::Comments);
    ZoToken token;
    for (scanner.nextToken(token, ZoTokenMode::Name); token.type() != ZoTokenType::End;
         scanner.nextToken(token, ZoTokenMode::Name))
        if (token.type() != ZoTokenType::Comment)
            tokens.push_back(token);
    return tokens;
}

bool isBackquoted(const ZoToken& token)
{
    return token.type() == ZoTokenType::Quoted && token.length() >= 2 && token.view().front() == '`';
}

bool isRetryCode(SQLIResult code) { return code == -202 || code == -280 || code == -282 || code == -617; }

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

std::uint16_t InfStatement::parameterSlot(std::uint16_t n) const
{
    return n >= 1 && n <= markerOrder_.size() ? markerOrder_[n - 1u] : kNoSlot;
}

int InfStatement::editText(BaseSqlString& sql, std::size_t start, std::size_t length, std::string_view replacement)
{
    if (sql.replaceSubstring({start, length}, replacement) != 0)
        return 1;
    const std::size_t end = start + length;
    const auto moved = [&](std::size_t offset) { return offset - length + replacement.size(); };
    for (std::size_t& marker : markers_)
        if (marker != kNoOffset && marker >= start)
            marker = marker >= end ? moved(marker) : kNoOffset;
    for (InfLiteralParameter& literal : literals_)
        if (literal.offset >= end)
            literal.offset = moved(literal.offset);
    return 0;
}

void InfStatement::assignSlots()
{
    std::vector<std::size_t> places;
    for (std::size_t marker : markers_)
        if (marker != kNoOffset)
            places.push_back(marker);
    for (const InfLiteralParameter& literal : literals_)
        places.push_back(literal.offset);
    std::sort(places.begin(), places.end());
    const auto slotOf = [&](std::size_t offset) {
        return static_cast<std::uint16_t>(std::lower_bound(places.begin(), places.end(), offset) - places.begin());
    };
    markerOrder_.clear();
    for (std::size_t marker : markers_)
        markerOrder_.push_back(marker == kNoOffset ? kNoSlot : slotOf(marker));
    for (InfLiteralParameter& literal : literals_)
        literal.slot = slotOf(literal.offset);
    serverMarkers_ = static_cast<std::uint16_t>(std::min<std::size_t>(places.size(), UINT16_MAX));
}

// EXECUTE PROCEDURE ? = p(...) loses the return value's marker and its "=", which the server
// does not take, and a call without an argument list gets an empty one.
int InfStatement::fixExecuteProcedure(BaseSqlString& sql)
{
    std::vector<ZoToken> tokens = tokensOf(sql, '\'', '"', 0);
    if (tokens.size() < 2 || !isWord(tokens[1], "PROCEDURE"))
        return 0;
    if (tokens.size() >= 4 && tokens[2].isChar('?') && tokens[3].isChar('=')) {
        const std::size_t start = tokens[2].offset();
        if (editText(sql, start, tokens[3].end() - start, {}) != 0)
            return 1;
        tokens = tokensOf(sql, '\'', '"', 0);
    }
    for (const ZoToken& token : tokens)
        if (token.isChar('('))
            return 0;
    return editText(sql, sql.length(), 0, "()");
}

// Backquoted names become what an ANSI database takes: an owner in a table list or in
// owner.table.column is a delimited name in double quotes, every other name loses its quotes.
int InfStatement::convertBackquotedNames(BaseSqlString& sql)
{
    const std::vector<ZoToken> tokens = tokensOf(sql, '\'', '"', '`');
    struct Edit {
        std::size_t offset, length;
        std::string text;
    };
    std::vector<Edit> edits;
    const auto rewrite = [&](const ZoToken& token, bool delimited) {
        const std::string_view name = token.view().substr(1, token.length() - 2);
        edits.push_back(
            {token.offset(), token.length(), delimited ? '"' + std::string(name) + '"' : std::string(name)});
    };
    const auto isDot = [&](std::size_t i) { return i < tokens.size() && tokens[i].isChar('.'); };
    bool tableList = false, armed = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const ZoToken& token = tokens[i];
        if (isAnyWord(token, {"UPDATE", "CREATE", "DROP", "ON", "INSERT", "FROM", "ALTER", "OUTER"})) {
            tableList = !tableList;
            armed = isWord(token, "OUTER");
            continue;
        }
        if (armed && token.isChar('(')) {
            tableList = true;
            armed = false;
            continue;
        }
        if (tableList &&
            (token.isChar('(') || token.isChar(')') ||
             isAnyWord(token,
                       {"UNION", "AS", "TO", "SELECT", "OF", "WHERE", "HAVING", "FOR", "GROUP", "ADD", "ORDER"}))) {
            tableList = false;
            continue;
        }
        if (!isBackquoted(token))
            continue;
        if (tableList) {
            rewrite(token, isDot(i + 1));
        } else {
            // owner.table.column: the owner delimited; the names after it come here plain.
            rewrite(token, isDot(i + 1) && isDot(i + 3));
        }
    }
    // From the end, so that each edit finds its offset unchanged.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
        if (editText(sql, edit->offset, edit->length, edit->text) != 0)
            return 1;
    return 0;
}

// The Informix type of the column an UPDATE assigns the literal to ("SET name = 'literal'"),
// asked of the server; 0 when the text names no column there or the server cannot say.
std::uint16_t InfStatement::assignedColumnType(const BaseSqlString& sql, std::size_t literalStart)
{
    const std::string_view text = sql.view();
    std::size_t i = literalStart;
    while (i > 0 && text[i - 1] == ' ')
        --i;
    if (i == 0 || text[i - 1] != '=')
        return 0;
    --i;
    while (i > 0 && text[i - 1] == ' ')
        --i;
    const std::size_t end = i;
    while (i > 0 && text[i - 1] != ' ' && text[i - 1] != ',')
        --i;
    std::string_view table = sql.textOf(sql.object());
    for (char prefix : {':', '.'})
        if (const std::size_t cut = table.rfind(prefix); cut != std::string_view::npos)
            table.remove_prefix(cut + 1);
    SQLIClientAPI* server = session();
    if (end == i || table.empty() || !server)
        return 0;
    SQLIErrorHandler* handler = server->errorHandler();
    const std::size_t filed = handler ? handler->count() : 0;
    SQLICMDStatement probe;
    std::uint16_t type = 0;
    std::uint32_t length = 0;
    if (server->describeColumn(&probe, lowered(table), lowered(text.substr(i, end - i)), type, length) != 0)
        type = 0;
    // What the probe could not find is no error of the statement's.
    while (handler && handler->count() > filed)
        handler->removeLatest();
    // CHAR is 0, so a NOT NULL CHAR is 256 itself.
    return type >= 256 ? static_cast<std::uint16_t>(type - 256) : type;
}

int InfStatement::literalToParameter(BaseSqlString& sql, SQLIResult code, std::uint16_t position)
{
    const std::string_view text = sql.view();
    if (position < 1 || position > text.size())
        return 1;
    // The server's position is 1-based; as an index it is the literal's opening quote, except
    // for -617, where it stands at the literal in an INSERT and after it elsewhere.
    const auto isQuote = [&](std::size_t i) { return i < text.size() && (text[i] == '\'' || text[i] == '"'); };
    std::size_t at = position - 1u;
    if (code == -617) {
        const std::size_t near = isInsert_ ? at : at + 1;
        at = isQuote(near) ? near : (at >= 1 ? at - 1 : 0);
        while (at > 0 && text[at] == ' ')
            --at;
    }
    // The whole quoted literal there: one that opens at the position, or for -617 the one the
    // position lies in or the next one after it.
    const std::vector<ZoToken> tokens = tokensOf(sql, '\'', '"', 0);
    const ZoToken* literal = nullptr;
    for (const ZoToken& token : tokens) {
        if (token.type() != ZoTokenType::Quoted || !isQuote(token.offset()))
            continue;
        if (code == -617 ? at < token.end() : token.offset() == at) {
            literal = &token;
            break;
        }
    }
    if (!literal)
        return 1;
    InfLiteralParameter parameter;
    const char quote = literal->view().front();
    const std::string_view body = literal->view().substr(1, literal->length() - 2);
    for (std::size_t k = 0; k < body.size(); ++k) {
        parameter.text += body[k];
        if (body[k] == quote)
            ++k;  // a doubled quote stands for one
    }
    parameter.offset = literal->offset();
    if (sql.statementType() == BaseSqlStatementType::Update)
        parameter.type = assignedColumnType(sql, literal->offset());
    const std::size_t start = literal->offset(), length = literal->length();
    if (editText(sql, start, length, "?") != 0)
        return 1;
    literals_.push_back(std::move(parameter));
    return 0;
}

int InfStatement::prepareWithRetries(BaseSqlString& sql)
{
    SQLIClientAPI* server = session();
    for (;;) {
        assignSlots();
        const SQLIResult rc = server->prepareStatement(&sqli_, sql.view(), serverMarkers_);
        if (rc >= 0)
            return 0;
        SQLIErrorHandler* handler = server->errorHandler();
        const SQLIErrorRecord* newest = handler ? handler->latestRecord() : nullptr;
        // Each retry takes one literal out of the text, so the retries end with the literals.
        if (isRetryCode(rc) && newest && literalToParameter(sql, rc, newest->errorPosition()) == 0) {
            handler->clearList(0);
            continue;
        }
        serverFailed();
        if (rc != -460)
            releaseServerStatement(false);
        return 1;
    }
}

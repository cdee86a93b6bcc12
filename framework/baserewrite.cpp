// framework/baserewrite.cpp
//
// The literal check before an execution: an INSERT ... VALUES or an UPDATE ... SET whose values
// are quoted texts has each text compared with the column it goes into, described by a query on
// a second statement of the connection, so a text longer than its column fails (22001) before
// the server sees the statement. Only when TruncateOversizedColumnValues is off; the server cuts
// such texts otherwise. A text is measured as the value it stands for: a doubled quote is one
// character, and characters are counted, not bytes.
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zotext.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/basesql.h"
#include "framework/baseerr.h"
#include "framework/basestmt.h"

namespace {
// One token of the text: a quoted literal (with its quotes), a parenthesised group, or a run of
// any other characters up to a blank, "," or "(". Blanks between tokens are dropped.
struct Token {
    std::string_view text;
    bool quoted = false;
    bool group = false;
};

std::vector<Token> tokenize(std::string_view text)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        const std::size_t from = i;
        Token token;
        if (c == '\'' || c == '"') {
            for (++i; i < text.size(); ++i) {
                if (text[i] == c) {
                    if (i + 1 < text.size() && text[i + 1] == c)
                        ++i;  // a doubled quote stays inside
                    else
                        break;
                }
            }
            i = i < text.size() ? i + 1 : i;
            token.quoted = c == '\'';
        } else if (c == '(') {
            int depth = 0;
            for (; i < text.size(); ++i) {
                if (text[i] == '\'') {
                    for (++i; i < text.size() && text[i] != '\''; ++i) {
                    }
                } else if (text[i] == '(') {
                    ++depth;
                } else if (text[i] == ')' && --depth == 0) {
                    ++i;
                    break;
                }
            }
            token.group = true;
        } else if (c == ',' || c == '=') {
            ++i;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ',' &&
                   text[i] != '(' && text[i] != '=' && text[i] != '\'')
                ++i;
        }
        token.text = text.substr(from, i - from);
        tokens.push_back(token);
    }
    return tokens;
}

bool isWord(const Token& token, std::string_view word)
{
    if (token.quoted || token.group || token.text.size() != word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(token.text[k])) != word[k])
            return false;
    return true;
}

std::string_view inner(const Token& group) { return group.text.substr(1, group.text.size() - 2); }

// The items of a comma-separated list, each the text of its tokens.
std::vector<std::vector<Token>> splitList(std::string_view text)
{
    std::vector<std::vector<Token>> items(1);
    for (const Token& token : tokenize(text)) {
        if (token.text == ",")
            items.emplace_back();
        else
            items.back().push_back(token);
    }
    return items;
}

std::string joined(const std::vector<Token>& tokens, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t k = from; k < to; ++k) {
        if (!text.empty())
            text += ' ';
        text += tokens[k].text;
    }
    return text;
}

// The characters of a quoted literal's value: a doubled quote counts once.
std::size_t literalLength(std::string_view quoted, ZoTextEncoding encoding)
{
    std::string value;
    for (std::size_t k = 1; k + 1 < quoted.size(); ++k) {
        value += quoted[k];
        if (quoted[k] == '\'' && k + 2 < quoted.size() && quoted[k + 1] == '\'')
            ++k;
    }
    return charCount(value, encoding);
}

bool isCheckedType(SQLSMALLINT t)
{
    return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR || t == SQL_BINARY ||
        t == SQL_VARBINARY;
}
}  // namespace

int BaseStatement::checkLiteralLengths(std::string_view text)
{
    const std::vector<Token> tokens = tokenize(text);
    if (tokens.empty())
        return 0;
    std::string describe;
    std::vector<std::vector<Token>> values;
    if (isWord(tokens[0], "INSERT")) {
        std::size_t k = 1;
        if (k < tokens.size() && isWord(tokens[k], "INTO"))
            ++k;
        const std::size_t tableFrom = k;
        while (k < tokens.size() && !isWord(tokens[k], "VALUES") && !tokens[k].group)
            ++k;
        const std::string table = joined(tokens, tableFrom, k);
        std::string columns;
        if (k < tokens.size() && tokens[k].group)
            columns = inner(tokens[k++]);
        if (table.empty() || k + 1 >= tokens.size() || !isWord(tokens[k], "VALUES") || !tokens[k + 1].group)
            return 0;
        values = splitList(inner(tokens[k + 1]));
        describe = columns.empty() ? "select * from " + table : "select " + columns + " from " + table + " where 0 = 1";
    } else if (isWord(tokens[0], "UPDATE")) {
        if (tokens.size() > 1 && isWord(tokens[1], "STATISTICS"))
            return 0;
        std::size_t k = 1;
        while (k < tokens.size() && !isWord(tokens[k], "SET"))
            ++k;
        const std::string table = joined(tokens, 1, k);
        std::string columns;
        // Each assignment: its column before "=", its value up to the next "," or WHERE.
        for (++k; k < tokens.size() && !isWord(tokens[k], "WHERE");) {
            const std::size_t column = k;
            while (k < tokens.size() && tokens[k].text != "=")
                ++k;
            if (k >= tokens.size())
                return 0;
            columns += (columns.empty() ? "" : ",") + joined(tokens, column, k);
            std::vector<Token> value;
            for (++k; k < tokens.size() && tokens[k].text != "," && !isWord(tokens[k], "WHERE"); ++k)
                value.push_back(tokens[k]);
            values.push_back(value);
            if (k < tokens.size() && tokens[k].text == ",")
                ++k;
        }
        if (table.empty() || columns.empty())
            return 0;
        describe = "select " + columns + " from " + table + " where 0 = 1";
    } else {
        return 0;
    }
    bool anyLiteral = false;
    for (const auto& value : values)
        anyLiteral |= value.size() == 1 && value[0].quoted;
    if (!anyLiteral)
        return 0;

    // The target columns, as a query over them describes them on a statement of its own.
    std::unique_ptr<BaseStatement> describer = connection_.allocateStatement();
    if (!describer)
        return 1;
    describer->kind_ = BaseStatementKind::Prepared;
    // Its diagnostics go to this statement's list, the current one of the call.
    BaseSqlString query(connection_.narrowEncoding());
    int failed = query.assign(describe, connection_.narrowEncoding());
    if (!failed)
        failed = describer->prepareStatementText(query);
    const ZoTextEncoding encoding = connection_.narrowEncoding();
    for (SQLSMALLINT i = 1; !failed && i <= describer->resultColumnCount; ++i) {
        const BaseIRDRecord* column = describer->ird().irdRecord(i);
        const auto at = static_cast<std::size_t>(i) - 1;
        if (!column || at >= values.size() || values[at].size() != 1 || !values[at][0].quoted ||
            !isCheckedType(column->conciseType()))
            continue;
        if (literalLength(values[at][0].text, encoding) > column->length) {
            postError(kKindStringTooLong);
            failed = 1;
        }
    }
    if (describer->resetStatement(true, false) != 0)
        failed = 1;
    return failed;
}

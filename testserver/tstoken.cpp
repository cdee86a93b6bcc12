// testserver/tstoken.cpp
//
// Tokenizer of Informix SQL. Bytes above 0x7F count as word characters, so names in any
// single-byte or UTF-8 code page stay whole.
#include "testserver/tstoken.h"

#include <cctype>

namespace ifxtest {

namespace {

// Splits SQL text into tokens in one left-to-right pass, and writes names and strings back in
// quoted form. Whitespace and comments yield no token; each token keeps its offset and length in
// the source beside its processed text, which lets sourceBetween recover the original spelling.
// The quoting helpers double embedded quotes, the same convention tokenize undoes.
bool wordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool wordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

}  // namespace

// On failure faultOffset points at the start of the unclosed comment or quote, and out keeps the
// tokens read before it.
bool tokenize(std::string_view sql, std::vector<Token>& out, std::size_t& faultOffset)
{
    out.clear();
    std::size_t i = 0, n = sql.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        // Comments are tested before symbols, otherwise "--" would come out as two minus tokens.
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
            continue;
        }
        if ((c == '/' && i + 1 < n && sql[i + 1] == '*') || c == '{') {
            std::string_view close = c == '{' ? "}" : "*/";
            std::size_t end = sql.find(close, i + (c == '{' ? 1 : 2));
            if (end == std::string_view::npos) {
                faultOffset = i;
                return false;
            }
            i = end + close.size();
            continue;
        }
        Token t;
        t.offset = i;
        if (wordStart(c)) {
            while (i < n && wordChar(static_cast<unsigned char>(sql[i])))
                ++i;
            t.kind = Token::Kind::Word;
            // Unquoted words are folded to lower case, so callers can compare keywords directly;
            // quoted text keeps its case.
            for (std::size_t k = t.offset; k < i; ++k)
                t.text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(sql[k]))));
        } else if (c == '\'' || c == '"') {
            t.kind = c == '\'' ? Token::Kind::String : Token::Kind::Quoted;
            for (++i;; ++i) {
                if (i >= n) {
                    faultOffset = t.offset;
                    return false;
                }
                if (static_cast<unsigned char>(sql[i]) == c) {
                    if (i + 1 < n && static_cast<unsigned char>(sql[i + 1]) == c) {
                        // A doubled quote stands for one: this pushes the first and the loop's own
                        // increment skips the second.
                        t.text.push_back(sql[i++]);
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text.push_back(sql[i]);
            }
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            t.kind = Token::Kind::Number;
            while (i < n && (std::isdigit(static_cast<unsigned char>(sql[i])) || sql[i] == '.'))
                ++i;
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                std::size_t k = i + 1;
                if (k < n && (sql[k] == '+' || sql[k] == '-'))
                    ++k;
                // The exponent is consumed only if a digit follows. "2e+3" is one number, while
                // "1e" gives the number 1 and the word e.
                if (k < n && std::isdigit(static_cast<unsigned char>(sql[k]))) {
                    i = k;
                    while (i < n && std::isdigit(static_cast<unsigned char>(sql[i])))
                        ++i;
                }
            }
            t.text.assign(sql.substr(t.offset, i - t.offset));
        } else if (c == '?') {
            t.kind = Token::Kind::Marker;
            t.text = "?";
            ++i;
        } else {
            static constexpr std::string_view pairs[] = {"::", "<=", ">=", "<>", "!=", "||", "=="};
            t.kind = Token::Kind::Symbol;
            std::size_t len = 1;
            // Symbols are single characters unless the next two match a pair. At the end of the
            // text substr returns just one, which matches none.
            for (std::string_view p : pairs)
                if (sql.substr(i, 2) == p)
                    len = 2;
            t.text.assign(sql.substr(i, len));
            i += len;
        }
        // Length measures source bytes, not the text: 'it''s' has length 7 but text of 4
        // characters.
        t.length = i - t.offset;
        out.push_back(std::move(t));
    }
    return true;
}

// Both tokens must come from this same sql, as their offsets index it. The result keeps case,
// quotes and comments as written.
std::string sourceBetween(std::string_view sql, const Token& first, const Token& last)
{
    std::size_t end = last.offset + last.length;
    // If last lies before first, the subtraction below would wrap around, so the result is empty.
    if (end < first.offset)
        return {};
    return std::string(sql.substr(first.offset, end - first.offset));
}

namespace {
std::string quoted(std::string_view s, char quote)
{
    std::string out(1, quote);
    for (char c : s) {
        if (c == quote)
            out.push_back(quote);
        out.push_back(c);
    }
    out.push_back(quote);
    return out;
}
}  // namespace

// The result tokenizes as one Quoted token whose text is name again, case included: a"b is written
// "a""b".
std::string quoteName(std::string_view name) { return quoted(name, '"'); }
std::string quoteString(std::string_view text) { return quoted(text, '\''); }

}  // namespace ifxtest

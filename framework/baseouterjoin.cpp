// framework/baseouterjoin.cpp
//
// The {oj} clause in the old Informix form: "a LEFT OUTER JOIN b ON c" becomes "a, OUTER (b)"
// and the condition c moves into the statement's WHERE clause. Each condition stays in its own
// parentheses there, so one with OR never binds with the conditions around it. Join keywords
// and ON count only outside parentheses, and a join met before this join's ON is nested in its
// right-hand table, which is translated in turn.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/zoreplace.h"
#include "foundation/zoscanner.h"
#include "foundation/zotext.h"
#include "framework/baseconn.h"
#include "framework/baseerr.h"
#include "resources/tzmessageids.h"

namespace {
constexpr std::size_t npos = std::string_view::npos;

enum class Piece {
    Other,
    LeftJoin,
    RightJoin,
    FullJoin,
    On,
    Open,
    Close,
    Ender,  // a word or ";" that ends the clause in which a condition is placed
    Where,
};

struct Token {
    Piece piece;
    std::size_t offset;
    std::size_t end;
    std::size_t depth;  // parentheses around the token
    bool unmatched;  // a ")" that closes a parenthesis opened before the text
};

bool isJoin(Piece piece) { return piece == Piece::LeftJoin || piece == Piece::RightJoin || piece == Piece::FullJoin; }

std::vector<Token> tokensOf(std::string_view text, ZoTextEncoding mode)
{
    ZoScanner scanner(text.data(), text.size(), mode);
    scanner.setFlags(ZoScanFlags::Comments);
    std::vector<Token> tokens;
    std::size_t depth = 0;
    ZoToken token;
    for (scanner.nextToken(token, ZoTokenMode::Name); token.type() != ZoTokenType::End;
         scanner.nextToken(token, ZoTokenMode::Name)) {
        if (token.type() == ZoTokenType::Comment)
            continue;
        Piece piece = Piece::Other;
        const std::size_t offset = token.offset();
        if (token.isChar('(')) {
            tokens.push_back({Piece::Open, offset, token.end(), depth++, false});
            continue;
        }
        if (token.isChar(')')) {
            const bool unmatched = depth == 0;
            depth -= unmatched ? 0 : 1;
            tokens.push_back({Piece::Close, offset, token.end(), depth, unmatched});
            continue;
        }
        if (scanner.matchKeywords(token, "LEFT OUTER JOIN", ZoTokenMode::Name))
            piece = Piece::LeftJoin;
        else if (scanner.matchKeywords(token, "RIGHT OUTER JOIN", ZoTokenMode::Name))
            piece = Piece::RightJoin;
        else if (scanner.matchKeywords(token, "FULL OUTER JOIN", ZoTokenMode::Name))
            piece = Piece::FullJoin;
        else if (token.type() == ZoTokenType::Name && token.equalsNoCase("ON"))
            piece = Piece::On;
        else if (token.type() == ZoTokenType::Name && token.equalsNoCase("WHERE"))
            piece = Piece::Where;
        else if (token.isChar(';') || scanner.matchAnyKeywords(token, {"GROUP BY", "ORDER BY"}, ZoTokenMode::Name) ||
                 (token.type() == ZoTokenType::Name &&
                  (token.equalsNoCase("HAVING") || token.equalsNoCase("UNION") || token.equalsNoCase("INTERSECT") ||
                   token.equalsNoCase("MINUS") || token.equalsNoCase("EXCEPT") || token.equalsNoCase("INTO") ||
                   token.equalsNoCase("FOR"))))
            piece = Piece::Ender;
        tokens.push_back({piece, offset, offset + token.length(), depth, false});
    }
    return tokens;
}

std::string trimmed(std::string_view text, ZoTextEncoding mode)
{
    std::size_t start = 0;
    while (start < text.size() && isSpaceAt(text, start, mode))
        start += charLength(text, start, mode);
    text.remove_prefix(start);
    return std::string(text.substr(0, trimmedLength(text, mode)));
}

// Translates the joins of a table reference: 0 with its form in `out` and its conditions
// appended to `conditions` (`joins` counts the joins met), or 1 after posting.
int translateJoins(std::string_view text, ZoTextEncoding mode, bool firstOnly, std::string& out,
                   std::vector<std::string>& conditions, int& joins)
{
    const std::vector<Token> tokens = tokensOf(text, mode);
    std::size_t j = 0;
    while (j < tokens.size() && !(isJoin(tokens[j].piece) && tokens[j].depth == 0))
        ++j;
    if (j == tokens.size()) {
        // A parenthesised reference may hold joins of its own: the OUTER ( ) around it stands
        // for its parentheses.
        if (tokens.size() >= 2 && tokens.front().piece == Piece::Open && tokens.back().piece == Piece::Close) {
            const auto closes = std::count_if(tokens.begin(), tokens.end(),
                                              [](const Token& t) { return t.piece == Piece::Close && t.depth == 0; });
            if (closes == 1) {
                const int before = joins;
                std::string innerOut;
                const std::string_view inside =
                    text.substr(tokens.front().end, tokens.back().offset - tokens.front().end);
                if (translateJoins(inside, mode, firstOnly, innerOut, conditions, joins))
                    return 1;
                if (joins != before) {
                    out = innerOut;
                    return 0;
                }
            }
        }
        out = trimmed(text, mode);
        return 0;
    }
    std::string left;
    if (translateJoins(text.substr(0, tokens[j].offset), mode, firstOnly, left, conditions, joins))
        return 1;
    for (;;) {
        ++joins;
        if (tokens[j].piece == Piece::FullJoin) {
            postErrorMessage(kKindSyntaxError, kMsgEscapeUnsupported);
            return 1;
        }
        // This join's ON: each join met on the way is nested in the right-hand table.
        std::size_t on = j + 1, nested = 0;
        for (; on < tokens.size(); ++on) {
            if (tokens[on].depth != 0)
                continue;
            if (isJoin(tokens[on].piece))
                ++nested;
            else if (tokens[on].piece == Piece::On && nested-- == 0)
                break;
        }
        if (on == tokens.size()) {
            postErrorMessage(kKindSyntaxError, kMsgOuterJoinNoOn);
            return 1;
        }
        std::size_t next = on + 1;
        while (!firstOnly && next < tokens.size() && !(isJoin(tokens[next].piece) && tokens[next].depth == 0))
            ++next;
        if (firstOnly)
            next = tokens.size();
        std::string right;
        const std::size_t conditionEnd = next < tokens.size() ? tokens[next].offset : text.size();
        conditions.push_back(trimmed(text.substr(tokens[on].end, conditionEnd - tokens[on].end), mode));
        if (translateJoins(text.substr(tokens[j].end, tokens[on].offset - tokens[j].end), mode, firstOnly, right,
                           conditions, joins))
            return 1;
        const bool leftJoin = tokens[j].piece == Piece::LeftJoin;
        left = (leftJoin ? left : right) + ", OUTER (" + (leftJoin ? right : left) + ")";
        if (next == tokens.size())
            break;
        j = next;
    }
    out = left;
    return 0;
}

// The rest of the statement after the clause with the conditions placed in its WHERE clause:
// before the WHERE's own condition, which is kept in parentheses, or as a WHERE of their own
// where the clause ends (at a closing parenthesis around it, a clause word or the end).
std::string placeConditions(std::string_view rest, const std::vector<std::string>& conditions, ZoTextEncoding mode)
{
    std::string all;
    for (const std::string& condition : conditions)
        all += (all.empty() ? "(" : " AND (") + condition + ")";
    const std::vector<Token> tokens = tokensOf(rest, mode);
    std::size_t where = npos, end = rest.size();
    for (const Token& token : tokens) {
        if (token.depth != 0)
            continue;
        if (token.piece == Piece::Where && where == npos) {
            where = token.end;
        } else if (token.piece == Piece::Ender || token.unmatched) {
            end = token.offset;
            break;
        }
    }
    const std::string after = end < rest.size() ? " " + std::string(rest.substr(end)) : std::string();
    if (where != npos && where <= end) {
        const std::string old = trimmed(rest.substr(where, end - where), mode);
        return std::string(rest.substr(0, where)) + " " + all + " AND (" + old + ")" + after;
    }
    const std::string_view before = rest.substr(0, end);
    return std::string(before.substr(0, trimmedLength(before, mode))) + " WHERE " + all + after;
}
}  // namespace

int BaseConnection::translateOuterJoins(ZoReplaceString& cursor, std::size_t& length, int dialect)
{
    (void)dialect;  // the old Informix form is the only one
    const ZoTextEncoding mode = cursor.mode();
    const std::string unread(cursor.view());
    length = std::min(length, unread.size());
    std::size_t tailEnd = length;
    while (tailEnd < unread.size() && isSpaceAt(unread, tailEnd, mode))
        tailEnd += charLength(unread, tailEnd, mode);
    if (tailEnd < unread.size() && unread[tailEnd] == '}')
        ++tailEnd;
    std::string joined;
    std::vector<std::string> conditions;
    int joins = 0;
    const bool firstOnly = workArounds() & kWorkAroundFirstOuterJoinOnly;
    if (translateJoins(std::string_view(unread).substr(0, length), mode, firstOnly, joined, conditions, joins))
        return 1;
    if (joins == 0) {
        postErrorMessage(kKindSyntaxError, kMsgOuterJoinMissing);
        return 1;
    }
    const std::string rest = placeConditions(std::string_view(unread).substr(tailEnd), conditions, mode);
    // The rewritten rest of the statement goes back into the unread input behind the clause's
    // end, so the scan for further clauses runs over it.
    cursor.skip(length);
    if (cursor.writeBytes(joined))
        return 1;
    const std::size_t mark = cursor.outputOffset();
    if (cursor.passThrough(tailEnd - length))
        return 1;
    cursor.skip(unread.size() - tailEnd);
    if (cursor.writeBytes(rest) || cursor.rewindTo(mark))
        return 1;
    length = 0;
    return 0;
}

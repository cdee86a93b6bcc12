// informix/infkeyset.cpp
//
// The two texts of a ROWID keyset, cut from the SELECT by the scanner's tokens: parenthesised
// groups are single tokens, so words inside sub-queries and function arguments never count as
// the statement's own, and quoted literals and comments are never read as words.
#include "informix/infkeyset.h"

#include <initializer_list>

#include "foundation/zoscanner.h"
#include "foundation/zotext.h"

namespace {
bool isWord(const ZoToken& token, std::string_view word)
{
    return token.type() == ZoTokenType::Identifier && compareNoCase(token.view(), word, ZoTextEncoding::Ansi) == 0;
}

bool isAnyWord(const ZoToken& token, std::initializer_list<std::string_view> words)
{
    for (std::string_view word : words)
        if (isWord(token, word))
            return true;
    return false;
}

bool isGroup(const ZoToken& token) { return token.type() == ZoTokenType::Quoted && token.view().starts_with('('); }

void nextWordOrSign(ZoScanner& scanner, ZoToken& token)
{
    do
        scanner.nextToken(token);
    while (token.type() == ZoTokenType::Comment);
}
}  // namespace

bool buildRowidKeyset(std::string_view text, bool keepForUpdate, InfRowidKeysetTexts& out)
{
    ZoScanner scanner(text.data(), text.size());
    scanner.setFlags(ZoScanFlags::ParenGroups | ZoScanFlags::Comments);
    ZoToken token;
    nextWordOrSign(scanner, token);
    if (!isWord(token, "SELECT"))
        return false;
    nextWordOrSign(scanner, token);
    if (isAnyWord(token, {"DISTINCT", "UNIQUE"}))
        return false;
    // The select list runs to FROM: neither its first word nor an aggregate may take arguments.
    std::size_t fromStart = 0, fromEnd = 0;
    bool afterAggregate = false;
    for (std::size_t index = 0;; nextWordOrSign(scanner, token), ++index) {
        if (token.type() == ZoTokenType::End || token.type() == ZoTokenType::Unterminated)
            return false;
        if (isWord(token, "FROM")) {
            fromStart = token.offset(), fromEnd = token.end();
            break;
        }
        if (isGroup(token) && (index == 1 || afterAggregate))
            return false;
        // A marker here would go to the row query, which only ever gets the ROWID as a value.
        if (token.isChar('?'))
            return false;
        afterAggregate = isAnyWord(token, {"COUNT", "AVG", "MIN", "MAX", "SUM"});
    }

    // The table list runs to the clause that ends it; a comma in it names a second table.
    std::size_t tablesEnd = text.size();
    bool ended = false, forUpdate = false, afterFor = false;
    bool afterOrder = false, inOrderBy = false, orderItem = false;
    for (nextWordOrSign(scanner, token); token.type() != ZoTokenType::End; nextWordOrSign(scanner, token)) {
        if (token.type() == ZoTokenType::Unterminated)
            return false;
        if (isAnyWord(token, {"GROUP", "UNION"}))
            return false;
        // ORDER BY 1 in the keyset query would name its ROWID, not the select list's first column.
        if (orderItem && token.type() == ZoTokenType::Number)
            return false;
        if (afterOrder && isWord(token, "BY"))
            inOrderBy = true;
        else if (isAnyWord(token, {"FOR", "INTO"}))
            inOrderBy = false;
        orderItem = inOrderBy && (isWord(token, "BY") || token.isChar(','));
        afterOrder = isWord(token, "ORDER");
        forUpdate = forUpdate || (afterFor && isWord(token, "UPDATE"));
        afterFor = isWord(token, "FOR");
        if (ended)
            continue;
        if (token.isChar(','))
            return false;
        if (isAnyWord(token, {"WHERE", "HAVING", "ORDER", "FOR", "INTO"})) {
            tablesEnd = token.offset();
            ended = true;
        }
    }
    const auto blankBefore = [&](std::size_t at) {
        const char c = text[at - 1];
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    while (tablesEnd > fromEnd && blankBefore(tablesEnd))
        --tablesEnd;
    std::size_t listEnd = fromStart;
    while (listEnd > 0 && blankBefore(listEnd))
        --listEnd;

    out.keysetQuery = "SELECT ROWID ";
    out.keysetQuery.append(text.substr(fromStart));
    out.rowQuery.assign(text.substr(0, listEnd));
    out.rowQuery += ",ROWID FROM";
    out.rowQuery.append(text.substr(fromEnd, tablesEnd - fromEnd));
    out.rowQuery += " WHERE ROWID = ?";
    if (forUpdate && keepForUpdate)
        out.rowQuery += " FOR UPDATE";
    return true;
}

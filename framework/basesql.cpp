// framework/basesql.cpp
//
// Classification and analysis of a statement's text. Both read it with the scanner, which
// returns comments as tokens of their own and quoted texts as one token, so a "?" or a keyword
// inside a literal or a comment never counts; Informix's "{ ... }" comments (escape clauses are
// gone by now) are passed over whole. Clause keywords of a SELECT count only outside
// parentheses, so a sub-select's FROM, commas or ORDER BY are never taken for the statement's own.
#include "framework/basesql.h"

#include <algorithm>
#include <string>

#include "foundation/zoscanner.h"
#include "framework/baseerr.h"
#include "resources/tzmessageids.h"

namespace {
// Only a token the scanner types as Name can be a keyword, whatever its letters spell; case does
// not matter.
bool isWord(const ZoToken& token, std::string_view word)
{
    return token.type() == ZoTokenType::Name && token.equalsNoCase(word);
}

// Passes over an Informix comment whose "{" is the token: it ends at the first "}".
void skipBraceComment(ZoScanner& scanner, const ZoToken& brace)
{
    // The search starts behind the brace and does not nest: "{a{b}c}" ends after b. Without a
    // closing brace the rest of the text is comment, and the scan ends there.
    const std::string_view text = scanner.text();
    const std::size_t close = text.find('}', brace.end());
    scanner.setPosition(close == std::string_view::npos ? text.size() : close + 1);
}

// The next token that is not a comment.
void nextSignificant(ZoScanner& scanner, ZoToken& token, ZoTokenMode mode)
{
    // A run of comments of both kinds, in any order, is consumed before a token comes back. End
    // comes back like other tokens, so a caller that loops must test for it.
    for (;;) {
        scanner.nextToken(token, mode);
        if (token.type() == ZoTokenType::Comment)
            continue;
        if (token.isChar('{')) {
            skipBraceComment(scanner, token);
            continue;
        }
        return;
    }
}

struct VerbEntry {
    std::string_view word;
    int type;
};
// WITH counts as Select, so a query that opens with a common table expression gets the full SELECT
// analysis. A verb not listed becomes Other.
constexpr VerbEntry kVerbs[] = {
    {"SELECT", BaseSqlStatementType::Select}, {"INSERT", BaseSqlStatementType::Insert},
    {"UPDATE", BaseSqlStatementType::Update}, {"DELETE", BaseSqlStatementType::Delete},
    {"CREATE", BaseSqlStatementType::Create}, {"ALTER", BaseSqlStatementType::Alter},
    {"DROP", BaseSqlStatementType::Drop},     {"GRANT", BaseSqlStatementType::Grant},
    {"REVOKE", BaseSqlStatementType::Revoke}, {"WITH", BaseSqlStatementType::Select},
    {"XQUERY", BaseSqlStatementType::XQuery},
};
// Compared with the one word directly behind the verb: CREATE TABLE gives Table, while CREATE
// UNIQUE INDEX stops at UNIQUE and gives Other.
constexpr VerbEntry kObjects[] = {
    {"TABLE", BaseSqlObjectType::Table},
    {"INDEX", BaseSqlObjectType::Index},
    {"VIEW", BaseSqlObjectType::View},
    {"SYNONYM", BaseSqlObjectType::Synonym},
};

// One item of an ORDER BY list: its expression, and what follows the expression (DESC, ASC,
// NULLS FIRST...), which stays behind the ordinal.
struct OrderItem {
    // Runs from the item's first token to the last one before the suffix, so spaces and comments
    // in between are copied with it.
    BaseSqlSpan expression;
    std::string suffix;
    bool inSuffix = false;
    std::size_t tokens = 0;
    bool ordinal = false;  // the item is a number: it stays as it is
};
}  // namespace

void BaseSqlString::setQuoteChars(char first, char second, char third)
{
    quoteChars_[0] = first;
    quoteChars_[1] = second;
    quoteChars_[2] = third;
}

int BaseSqlString::classifyStatement()
{
    if (statementType_ != BaseSqlStatementType::Unclassified)
        return statementType_;
    ZoScanner scanner(text(), length(), mode());
    scanner.setFlags(ZoScanFlags::Comments);
    ZoToken token;
    do
        nextSignificant(scanner, token, ZoTokenMode::Name);
    while (token.isChar('('));
    objectType_ = BaseSqlObjectType::None;
    // An empty text, one of comments only and one that starts with a number all end here, with
    // object type None.
    if (token.type() != ZoTokenType::Name) {
        statementType_ = BaseSqlStatementType::Empty;
        return statementType_;
    }
    verb_ = {token.offset(), token.length()};
    statementType_ = BaseSqlStatementType::Other;
    for (const VerbEntry& entry : kVerbs) {
        if (token.equalsNoCase(entry.word)) {
            statementType_ = entry.type;
            break;
        }
    }
    nextSignificant(scanner, token, ZoTokenMode::Name);
    if (token.type() == ZoTokenType::Name) {
        object_ = {token.offset(), token.length()};
        objectType_ = BaseSqlObjectType::Other;
        for (const VerbEntry& entry : kObjects) {
            if (token.equalsNoCase(entry.word)) {
                objectType_ = entry.type;
                break;
            }
        }
    }
    return statementType_;
}

// One pass over the tokens collects markers and clause positions; the ORDER BY rewrite runs after
// it, from offsets into the still unedited text. Clause flags and positions are set here but not
// reset, so a second analysis adds to what the first found. Only the marker list starts afresh,
// and only when markers are asked for.
int BaseSqlString::analyzeStatement(std::uint32_t options, std::uint16_t* hiddenColumnCount)
{
    if (hiddenColumnCount)
        *hiddenColumnCount = 0;
    const int type = classifyStatement();
    const bool select = type == BaseSqlStatementType::Select;
    const bool changing = type == BaseSqlStatementType::Update || type == BaseSqlStatementType::Delete;
    const bool rewrite = select && (options & BaseSqlAnalysis::OrderByOrdinals);
    if (options & BaseSqlAnalysis::Markers)
        markerOffsets_.clear();

    ZoScanner scanner(text(), length(), mode());
    scanner.setQuoteChars(quoteChars_[0], quoteChars_[1], quoteChars_[2]);
    scanner.setFlags(ZoScanFlags::Comments);
    std::size_t depth = 0;
    bool afterStart = false, fromSeen = false, inFromList = false, minus = false;
    std::size_t fromOffset = 0, separators = 0;
    bool orderBy = false, markerInOrderBy = false;
    std::size_t listStart = 0;
    std::vector<OrderItem> items;
    ZoToken token;
    for (;;) {
        nextSignificant(scanner, token, ZoTokenMode::Name);
        if (token.type() == ZoTokenType::End)
            break;
        const bool marker = token.isChar('?');
        if (marker && (options & BaseSqlAnalysis::Markers))
            markerOffsets_.push_back(token.offset());

        if (changing && (options & BaseSqlAnalysis::CurrentOf) && isWord(token, "WHERE")) {
            ZoToken current;
            nextSignificant(scanner, current, ZoTokenMode::Name);
            const std::size_t currentOffset = current.offset();
            if (scanner.matchKeywords(current, "CURRENT OF", ZoTokenMode::Name)) {
                currentOfOffset = currentOffset;
                ZoToken name;
                nextSignificant(scanner, name, ZoTokenMode::Normal);
                if (name.type() == ZoTokenType::End) {
                    postErrorMessage(kKindSyntaxError, kMsgCurrentOfNoName);
                    return 1;
                }
                // The scan ends with the cursor name, so a "?" behind it is not recorded. The
                // length counts from CURRENT: for "WHERE CURRENT OF c1" it is 13.
                cursorName_ = {name.offset(), name.length()};
                currentOfLength = name.end() - currentOfOffset;
                return 0;
            }
            // This is an ordinary WHERE. Going back to just behind it lets the token read while
            // looking for CURRENT OF be seen again; otherwise the marker in "WHERE ? = a" would be
            // lost.
            scanner.setPosition(token.end());
            continue;
        }
        if (!select)
            continue;

        // FOR UPDATE ends the analysis before the rewrite, so such a SELECT keeps its ORDER BY as
        // written. The test stands ahead of the ORDER BY branch, which would otherwise take the
        // clause into its last sort item.
        if (isWord(token, "FOR") && scanner.matchKeywords(token, "FOR UPDATE", ZoTokenMode::Name)) {
            forUpdateOffset = token.offset();
            return 0;
        }
        // Taken before the depth changes, so an opening parenthesis still counts as outside and
        // its closing one as inside. In "ORDER BY f(a, b), c" the comma after a is at depth 1 and
        // starts no new item.
        const bool atTop = depth == 0;
        if (token.isChar('('))
            ++depth;
        else if (token.isChar(')') && depth > 0)
            --depth;
        // Once the sort list has begun, its tokens go to the items only; the clause tests further
        // down are not reached.
        if (orderBy) {
            if (atTop && token.isChar(',')) {
                items.emplace_back();
                continue;
            }
            OrderItem& item = items.back();
            markerInOrderBy = markerInOrderBy || marker;
            // Only a word outside parentheses starts the suffix, so the DESC of "OVER (ORDER BY x
            // DESC)" stays in the expression.
            if (atTop && (isWord(token, "DESC") || isWord(token, "ASC") || isWord(token, "NULLS")))
                item.inSuffix = true;
            if (item.inSuffix) {
                // ASC is the default direction and can be dropped; the other suffix words are
                // joined again with one space before each.
                if (!isWord(token, "ASC")) {
                    item.suffix += ' ';
                    item.suffix.append(token.view());
                }
                continue;
            }
            if (item.tokens++ == 0)
                item.expression.offset = token.offset();
            item.expression.length = token.end() - item.expression.offset;
            // Worked out again at each token: "2" is an ordinal, but the second token of "2 + 1"
            // turns this back to false and the item is treated as an expression.
            item.ordinal = item.tokens == 1 && token.type() == ZoTokenType::Number;
            continue;
        }

        // The WITH of a hierarchical query's START WITH is no common table expression. afterStart
        // is updated after this test, so here it still speaks of the token before.
        if (isWord(token, "WITH") && !afterStart)
            hasWith = true;
        afterStart = isWord(token, "START");
        // These flags are set at any depth: a UNION inside a sub-query counts too, and also stops
        // the rewrite.
        if (isWord(token, "UNION"))
            hasUnion = true;
        else if (isWord(token, "INTERSECT"))
            hasIntersect = true;
        else if (isWord(token, "MINUS") || isWord(token, "EXCEPT"))
            minus = true;
        else if (isWord(token, "HAVING"))
            hasHaving = true;
        else if (isWord(token, "COMPUTE"))
            hasCompute = true;
        else if (isWord(token, "GROUP") && scanner.matchKeywords(token, "GROUP BY", ZoTokenMode::Name))
            hasGroupBy = true;
        if (!atTop)
            continue;
        // In "WITH x AS (...), y AS (...) SELECT a, b" the comma before y has been counted by now
        // and must not shift the ordinals.
        if (isWord(token, "SELECT") && !fromSeen) {
            separators = 0;  // the statement's own select list, after any WITH
        } else if (isWord(token, "FROM")) {
            // Hidden columns go in front of the first FROM; a later one, as in another UNION
            // branch, only opens a table list again.
            if (!fromSeen)
                fromOffset = token.offset();
            fromSeen = inFromList = true;
        } else if (token.isChar(',')) {
            // Only a comma marks a second table here; a JOIN leaves the flag alone.
            if (inFromList)
                multipleTables = true;
            else if (!fromSeen)
                ++separators;
        } else if (isWord(token, "ORDER") && scanner.matchKeywords(token, "ORDER BY", ZoTokenMode::Name)) {
            inFromList = false;
            if (rewrite && fromSeen) {
                orderBy = true;
                listStart = token.end();
                items.emplace_back();
            }
        } else if (isWord(token, "WHERE") || isWord(token, "UNION") || isWord(token, "INTERSECT") || minus ||
                   isWord(token, "HAVING") || isWord(token, "GROUP") || isWord(token, "COMPUTE")) {
            inFromList = false;
        }
    }
    // Hidden columns go into the first branch only of a UNION, INTERSECT or MINUS, and a marker
    // moved into the select list would change the order in which parameters are bound.
    if (!orderBy || hasUnion || hasIntersect || minus || markerInOrderBy)
        return 0;
    std::string ordinals = " ", hidden;
    std::size_t added = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const OrderItem& item = items[i];
        if (i > 0)
            ordinals += ',';
        if (item.ordinal) {
            ordinals.append(textOf(item.expression));
        } else {
            // A list with n commas has n + 1 columns, so the first hidden one is n + 2. "SELECT a,
            // b FROM t ORDER BY c DESC, 1" has one comma: c becomes column 3, and the text ends as
            // "SELECT a, b ,c FROM t ORDER BY 3 DESC,1 ".
            ordinals += std::to_string(separators + 2 + added++);
            hidden += ',';
            hidden.append(textOf(item.expression));
        }
        ordinals += item.suffix;
    }
    // Every item was an ordinal already, so the text stays untouched.
    if (added == 0)
        return 0;
    ordinals += ' ';
    hidden += ' ';
    // The sort list is replaced first because it lies behind FROM: inserting the hidden columns
    // first would shift the text and make listStart wrong.
    if (replaceSubstring({listStart, length() - listStart}, ordinals) || replaceSubstring({fromOffset, 0}, hidden))
        return 1;
    if (hiddenColumnCount)
        *hiddenColumnCount = static_cast<std::uint16_t>(std::min<std::size_t>(added, UINT16_MAX));
    return 0;
}

int BaseSqlString::appendForUpdate()
{
    // This is the offset of the space before FOR, so removeForUpdate cuts that space as well.
    const std::size_t at = length();
    if (append(" FOR UPDATE"))
        return 1;
    forUpdateOffset = at;
    return 0;
}

void BaseSqlString::removeForUpdate()
{
    // Everything from the offset to the end goes. Since the offset stays recorded, a second call
    // finds it equal to the length and changes nothing.
    if (forUpdateOffset != 0 && forUpdateOffset <= length())
        setLength(forUpdateOffset);
}

int BaseSqlString::replaceSubstring(BaseSqlSpan part, std::string_view text)
{
    // A span reaching past the end is clamped, and one that starts there appends. The old length
    // must be known before the edit, as the shifts below depend on it.
    const std::size_t start = std::min(part.offset, length());
    const std::size_t oldLength = std::min(part.length, length() - start);
    if (replace(start, oldLength, text))
        return 1;
    const std::size_t newLength = text.size();
    auto move = [&](std::size_t offset) { return offset - oldLength + newLength; };
    for (BaseSqlSpan* span : {&verb_, &object_, &cursorName_}) {
        if (span->empty() || span->offset < start)
            continue;
        // A span where a range starts covers what replaced it; text inserted there comes before it.
        if (span->offset == start && oldLength > 0)
            span->length = newLength;
        else
            span->offset = move(span->offset);
    }
    // A marker exactly at an insertion point moves behind the new text: inserting 3 bytes at 20
    // takes a marker from 20 to 23. One inside a replaced range keeps its offset, which is why
    // analyzeStatement refuses to rewrite a sort list holding markers.
    for (std::size_t& marker : markerOffsets_)
        if (marker >= start + oldLength)
            marker = move(marker);
    // The strict comparison also protects the value 0, which means no clause: it is greater than
    // no start and so never moves.
    if (forUpdateOffset > start)
        forUpdateOffset = move(forUpdateOffset);
    if (currentOfOffset > start)
        currentOfOffset = move(currentOfOffset);
    return 0;
}

int BaseSqlString::addMarkerOffset(std::size_t offset)
{
    // Nothing is sorted: the offset goes last whatever its value, and cutMarkerOffsets counts in
    // this order.
    markerOffsets_.push_back(offset);
    return 0;
}

int BaseSqlString::copyFrom(const BaseSqlString& other)
{
    if (assign(other.view(), other.mode()))
        return 1;
    // With the type copied, classifyStatement returns at once on the copy of a classified string.
    // The object type and the verb, object and cursor name spans are not copied and keep the
    // values this string had, as do hasWith and hasCompute.
    statementType_ = other.statementType_;
    markerOffsets_ = other.markerOffsets_;
    hasGroupBy = other.hasGroupBy;
    multipleTables = other.multipleTables;
    hasUnion = other.hasUnion;
    hasIntersect = other.hasIntersect;
    hasHaving = other.hasHaving;
    forUpdateOffset = other.forUpdateOffset;
    currentOfOffset = other.currentOfOffset;
    currentOfLength = other.currentOfLength;
    std::copy(std::begin(other.quoteChars_), std::end(other.quoteChars_), quoteChars_);
    return 0;
}

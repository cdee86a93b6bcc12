// framework/baseescape.cpp
//
// Escape-clause translation. One editing cursor walks the statement: text outside clauses is
// passed through, each clause's "{", keyword and the blanks after it become one blank, and the
// connection's translateEscape writes the body's translation. A clause that holds another is
// translated from the inside out: the inner one first, then the scan goes back to the outer
// "{", so every clause is translated exactly once and each pass removes one clause, which is
// what makes the walk end on any text. Literal bodies are checked before the driver sees them.
#include <algorithm>
#include <string>

#include "foundation/zoreplace.h"
#include "foundation/zoscanner.h"
#include "foundation/zotext.h"
#include "framework/baseconn.h"
#include "framework/baseerr.h"
#include "framework/basesql.h"
#include "resources/tzmessageids.h"

namespace {
// Replaces ODBC escape clauses one at a time, innermost first. walk is the lexer shared by
// findEscapeClause, countMarkers and the search for a closing brace, so the three agree on what is
// quoted text or comment. translateEscapes finds a clause, readClause turns the text between its
// braces into a Clause, and translateEscape consumes the body from the same ZoReplaceString
// cursor; copyFunctionArgument serves translations that rearrange a call's arguments. Functions
// returning int give 0 for success and 1 for failure, and translateEscapes stops at the first
// failure.
constexpr std::size_t npos = std::string_view::npos;

// Rows are found by name and carry their id, so their order is free but for LOCATE, which stands
// twice: the search stops at the first match, so the Locate row must precede the LocateTwo row.
constexpr BaseScalarFunctionEntry kScalarFunctions[] = {
    {BaseScalarFunction::Ascii, "ASCII"},
    {BaseScalarFunction::Char, "CHAR"},
    {BaseScalarFunction::Concat, "CONCAT"},
    {BaseScalarFunction::Difference, "DIFFERENCE"},
    {BaseScalarFunction::Insert, "INSERT"},
    {BaseScalarFunction::Lcase, "LCASE"},
    {BaseScalarFunction::Left, "LEFT"},
    {BaseScalarFunction::Length, "LENGTH"},
    {BaseScalarFunction::Locate, "LOCATE"},
    {BaseScalarFunction::Ltrim, "LTRIM"},
    {BaseScalarFunction::Repeat, "REPEAT"},
    {BaseScalarFunction::Replace, "REPLACE"},
    {BaseScalarFunction::Right, "RIGHT"},
    {BaseScalarFunction::Rtrim, "RTRIM"},
    {BaseScalarFunction::Soundex, "SOUNDEX"},
    {BaseScalarFunction::Space, "SPACE"},
    {BaseScalarFunction::Substring, "SUBSTRING"},
    {BaseScalarFunction::Ucase, "UCASE"},
    {BaseScalarFunction::Abs, "ABS"},
    {BaseScalarFunction::Acos, "ACOS"},
    {BaseScalarFunction::Asin, "ASIN"},
    {BaseScalarFunction::Atan, "ATAN"},
    {BaseScalarFunction::Atan2, "ATAN2"},
    {BaseScalarFunction::Ceiling, "CEILING"},
    {BaseScalarFunction::Cos, "COS"},
    {BaseScalarFunction::Cot, "COT"},
    {BaseScalarFunction::Degrees, "DEGREES"},
    {BaseScalarFunction::Exp, "EXP"},
    {BaseScalarFunction::Floor, "FLOOR"},
    {BaseScalarFunction::Log, "LOG"},
    {BaseScalarFunction::Log10, "LOG10"},
    {BaseScalarFunction::Mod, "MOD"},
    {BaseScalarFunction::Pi, "PI"},
    {BaseScalarFunction::Power, "POWER"},
    {BaseScalarFunction::Radians, "RADIANS"},
    {BaseScalarFunction::Rand, "RAND"},
    {BaseScalarFunction::Round, "ROUND"},
    {BaseScalarFunction::Sign, "SIGN"},
    {BaseScalarFunction::Sin, "SIN"},
    {BaseScalarFunction::Sqrt, "SQRT"},
    {BaseScalarFunction::Tan, "TAN"},
    {BaseScalarFunction::Truncate, "TRUNCATE"},
    {BaseScalarFunction::Curdate, "CURDATE"},
    {BaseScalarFunction::Curtime, "CURTIME"},
    {BaseScalarFunction::Dayname, "DAYNAME"},
    {BaseScalarFunction::Dayofmonth, "DAYOFMONTH"},
    {BaseScalarFunction::Dayofweek, "DAYOFWEEK"},
    {BaseScalarFunction::Dayofyear, "DAYOFYEAR"},
    {BaseScalarFunction::Hour, "HOUR"},
    {BaseScalarFunction::Minute, "MINUTE"},
    {BaseScalarFunction::Month, "MONTH"},
    {BaseScalarFunction::Monthname, "MONTHNAME"},
    {BaseScalarFunction::Now, "NOW"},
    {BaseScalarFunction::Quarter, "QUARTER"},
    {BaseScalarFunction::Second, "SECOND"},
    {BaseScalarFunction::Extract, "EXTRACT"},
    {BaseScalarFunction::Timestampadd, "TIMESTAMPADD"},
    {BaseScalarFunction::Timestampdiff, "TIMESTAMPDIFF"},
    {BaseScalarFunction::Week, "WEEK"},
    {BaseScalarFunction::Year, "YEAR"},
    {BaseScalarFunction::User, "USER"},
    {BaseScalarFunction::Database, "DATABASE"},
    {BaseScalarFunction::Ifnull, "IFNULL"},
    {BaseScalarFunction::Convert, "CONVERT"},
    {BaseScalarFunction::SecondsSinceMidnight, "SECONDS_SINCE_MIDNIGHT"},
    {BaseScalarFunction::JulianDay, "JULIAN_DAY"},
    {BaseScalarFunction::LocateTwo, "LOCATE"},
    {BaseScalarFunction::BitLength, "BIT_LENGTH"},
    {BaseScalarFunction::CharLength, "CHAR_LENGTH"},
    {BaseScalarFunction::CharacterLength, "CHARACTER_LENGTH"},
    {BaseScalarFunction::OctetLength, "OCTET_LENGTH"},
    {BaseScalarFunction::Position, "POSITION"},
    {BaseScalarFunction::CurrentDate, "CURRENT_DATE"},
    {BaseScalarFunction::CurrentTime, "CURRENT_TIME"},
    {BaseScalarFunction::CurrentTimestamp, "CURRENT_TIMESTAMP"},
};
// One row for each enumerator but None; a new function needs its enumerator, its row and this
// number changed together.
static_assert(std::size(kScalarFunctions) == 75);

bool startsWith(std::string_view text, std::size_t at, std::string_view what)
{
    return text.substr(at, what.size()) == what;
}

// The end of a "--" or "/* */" comment that starts at the offset, npos when none starts there.
std::size_t commentEnd(std::string_view text, std::size_t at)
{
    if (startsWith(text, at, "--")) {
        const std::size_t line = text.find('\n', at + 2);
        return line == npos ? text.size() : line + 1;
    }
    if (startsWith(text, at, "/*")) {
        const std::size_t close = text.find("*/", at + 2);
        return close == npos ? text.size() : close + 2;
    }
    return npos;
}

// The end of the quoted text whose quote stands at the offset (the text's end when open).
std::size_t quotedEnd(std::string_view text, std::size_t at, ZoTextEncoding mode)
{
    const char quote = text[at];
    // Steps by whole characters, so a byte inside a multibyte character that equals the quote does
    // not end the text. In 'it''s' the first call stops after the second quote, and walk passes
    // over the remaining 's' as a new quoted text.
    for (std::size_t i = at + 1; i < text.size(); i = nextCharOffset(text, i, mode)) {
        if (text[i] == quote && charLength(text, i, mode) == 1)
            return i + 1;  // a doubled quote reopens at once, which reads the same
    }
    return text.size();
}

// The keywords that make a "{" an escape clause; their first token is read as the scanner does.
bool opensEscapeClause(std::string_view text, std::size_t brace, ZoTextEncoding mode)
{
    ZoScanner scanner(text.data() + brace + 1, text.size() - brace - 1, mode);
    ZoToken token;
    scanner.nextToken(token);
    // A "?" is enough here; readClause checks that "= CALL" follows, so "{? x}" is a malformed
    // clause and not a comment.
    if (token.isChar('?'))
        return true;
    if (token.type() != ZoTokenType::Identifier)
        return false;
    // This list must match the branches of readClause, which takes a keyword without a branch of
    // its own for CALL.
    for (std::string_view keyword : {"D", "T", "TS", "B", "FN", "INTERVAL", "OJ", "ESCAPE", "L", "CALL"})
        if (token.equalsNoCase(keyword))
            return true;
    return false;
}

// The end of an Informix "{ }" comment opened at the offset: after its first "}".
std::size_t braceCommentEnd(std::string_view text, std::size_t brace)
{
    const std::size_t close = text.find('}', brace + 1);
    return close == npos ? text.size() : close + 1;
}

// Walks the text from `from`, passing over quoted texts and comments; stops at a "{" that opens
// an escape clause (when `escapes`), at a "}" (when `closes`), or at the end.
std::size_t walk(std::string_view text, std::size_t from, const BaseEscapeClasses& classes, ZoTextEncoding mode,
                 std::size_t* markers, bool escapes, bool closes)
{
    std::size_t i = from;
    while (i < text.size()) {
        // The bytes of a multibyte character could equal a quote, brace or dash, so it is stepped
        // over before any of them is tested.
        if (charLength(text, i, mode) != 1) {
            i = nextCharOffset(text, i, mode);
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (const std::size_t end = commentEnd(text, i); end != npos) {
            i = end;
            continue;
        }
        switch (classes[c]) {
        case 1: i = quotedEnd(text, i, mode); continue;
        case 2:
            if (markers)
                ++*markers;
            break;
        case 3:
            // Without `escapes`, an escape clause is passed over like a comment, up to its first
            // "}". The search for a closing brace relies on this to step over a nested clause.
            if (escapes && opensEscapeClause(text, i, mode))
                return i;
            i = braceCommentEnd(text, i);
            continue;
        case 4:
            if (closes)
                return i;
            break;
        default: break;
        }
        ++i;
    }
    return npos;
}

// The keyword of a clause and where its body starts, read from the text between the braces.
struct Clause {
    BaseEscapeKind kind = ESC_TIME;
    BaseScalarFunction function = BaseScalarFunction::None;
    // 0 for a clause that is no call, 1 for {call ...}, 3 for {?=call ...}.
    int callKind = 0;
    std::size_t bodyStart = 0;  // in the text between the braces
    std::size_t bodyLength = 0;
};

void postEscapeError(std::uint32_t message) { postErrorMessage(kKindSyntaxError, message); }

// Positions count from 1 and the bytes at them are passed over: with {5, 8}, "2024-01-31" succeeds
// because its other eight bytes are digits. A position past the end has no effect, so one list
// serves timestamps with and without a fraction.
bool hasDigitsBut(std::string_view body, std::initializer_list<std::size_t> separators)
{
    for (std::size_t i = 0; i < body.size(); ++i) {
        const bool separator = std::find(separators.begin(), separators.end(), i + 1) != separators.end();
        if (!separator && (body[i] < '0' || body[i] > '9'))
            return false;
    }
    return true;
}

// The interval kind from the qualifier words, searched in the order that tells the two-field
// qualifiers from their parts; ESC_TIME (none found) for a clause without a qualifier.
BaseEscapeKind intervalKind(std::string_view rest, ZoTextEncoding mode)
{
    auto has = [&](std::string_view word) { return findTextNoCase(rest, word, mode) != kZoNotFound; };
    // Words are sought anywhere in the rest of the clause, so pairs must be tried before single
    // fields: YEAR TO MONTH also contains YEAR and MONTH.
    if (has("TO MONTH"))
        return ESC_INTERVAL_YEAR_TO_MONTH;
    if (has("YEAR"))
        return ESC_INTERVAL_YEAR;
    if (has("MONTH"))
        return ESC_INTERVAL_MONTH;
    if (has("TO HOUR"))
        return ESC_INTERVAL_DAY_TO_HOUR;
    if (has("TO MIN")) {
        if (has("DAY"))
            return ESC_INTERVAL_DAY_TO_MINUTE;
        if (has("HOUR"))
            return ESC_INTERVAL_HOUR_TO_MINUTE;
    }
    // HOUR TO SECOND gets this far because it contains none of the words tested before; DAY is
    // absent, so HOUR decides.
    if (has("TO SEC")) {
        if (has("DAY"))
            return ESC_INTERVAL_DAY_TO_SECOND;
        if (has("HOUR"))
            return ESC_INTERVAL_HOUR_TO_SECOND;
        if (has("MIN"))
            return ESC_INTERVAL_MINUTE_TO_SECOND;
    }
    if (has("DAY"))
        return ESC_INTERVAL_DAY;
    if (has("HOUR"))
        return ESC_INTERVAL_HOUR;
    if (has("MIN"))
        return ESC_INTERVAL_MINUTE;
    if (has("SEC"))
        return ESC_INTERVAL_SECOND;
    // No interval has this value, so readClause can take it as a refusal.
    return ESC_TIME;
}

// The commas that separate a call's arguments: those directly inside its parentheses.
std::size_t argumentSeparators(std::string_view call, ZoTextEncoding mode)
{
    ZoScanner scanner(call.data(), call.size(), mode);
    scanner.setFlags(ZoScanFlags::Comments);
    ZoToken token;
    // In "(a, f(b, c))" the comma inside f is met at depth 2 and not counted, which gives 1. The
    // test on depth keeps an unmatched ")" from wrapping the unsigned counter.
    std::size_t depth = 0, commas = 0;
    for (scanner.nextToken(token); token.type() != ZoTokenType::End; scanner.nextToken(token)) {
        if (token.isChar('('))
            ++depth;
        else if (token.isChar(')') && depth > 0)
            --depth;
        else if (token.isChar(',') && depth == 1)
            ++commas;
    }
    return commas;
}

// Reads the clause between the braces: 0, or 1 after posting why it is malformed.
int readClause(std::string_view inside, ZoTextEncoding mode, bool alwaysReturnKind, Clause& clause)
{
    const std::size_t bodyEnd = trimmedLength(inside, mode);
    ZoScanner scanner(inside.data(), bodyEnd, mode);
    ZoToken keyword;
    scanner.nextToken(keyword);
    std::size_t head = keyword.end();
    if (keyword.isChar('?')) {
        ZoToken equals, call;
        scanner.nextToken(equals);
        scanner.nextToken(call);
        if (!equals.isChar('=') || !call.equalsNoCase("CALL")) {
            postEscapeError(kMsgEscapeMalformed);
            return 1;
        }
        // The "?=" is skipped along with the keyword and does not reach the body; callKind 3 still
        // records it when the kind is plain ESC_CALL.
        clause.kind = alwaysReturnKind ? ESC_CALL_RETURN : ESC_CALL;
        clause.callKind = 3;
        head = call.end();
    } else if (keyword.equalsNoCase("D")) {
        clause.kind = ESC_DATE;
    } else if (keyword.equalsNoCase("T")) {
        clause.kind = ESC_TIME;
    } else if (keyword.equalsNoCase("TS")) {
        clause.kind = ESC_TIMESTAMP;
    } else if (keyword.equalsNoCase("B")) {
        clause.kind = ESC_BINARY;
    } else if (keyword.equalsNoCase("FN")) {
        clause.kind = ESC_FUNCTION;
        ZoToken name;
        scanner.nextToken(name);
        if (name.type() == ZoTokenType::End) {
            postEscapeError(kMsgFunctionEscapeEmpty);
            return 1;
        }
        clause.function = lookupScalarFunction(name.view());
        if (clause.function == BaseScalarFunction::None) {
            postErrorMessage(kKindSyntaxError, kMsgUnknownScalarFunction)->addTextParamInEncoding(name.view(), mode);
            return 1;
        }
        // The name is skipped too, so the body begins at the argument list and the function
        // travels in clause.function.
        head = name.end();
    } else if (keyword.equalsNoCase("INTERVAL")) {
        clause.kind = intervalKind(inside.substr(head, bodyEnd - head), mode);
        if (clause.kind == ESC_TIME) {
            postEscapeError(kMsgEscapeMalformed);
            return 1;
        }
    } else if (keyword.equalsNoCase("OJ")) {
        clause.kind = ESC_OUTER_JOIN;
    } else if (keyword.equalsNoCase("ESCAPE")) {
        clause.kind = ESC_LIKE_ESCAPE;
    } else if (keyword.equalsNoCase("L")) {
        clause.kind = ESC_LOGICAL;
    } else {
        clause.kind = ESC_CALL;
        clause.callKind = 1;
    }
    while (head < bodyEnd && isSpaceAt(inside, head, mode))
        head += charLength(inside, head, mode);
    // Catches "{d }" and also "{fn NOW}", where nothing follows the function name.
    if (head >= bodyEnd) {
        postEscapeError(kMsgEscapeMalformed);
        return 1;
    }
    std::string_view body = inside.substr(head, bodyEnd - head);
    const bool literal =
        clause.kind == ESC_DATE || clause.kind == ESC_TIME || clause.kind == ESC_TIMESTAMP || clause.kind == ESC_BINARY;
    // Quotes around these literals are optional. Moving head past the opening one keeps bodyStart
    // in step with the shortened body; the closing one falls into the tail that translateEscapes
    // skips. The size test keeps a lone quote from being read as both ends.
    if (literal && body.size() >= 2 && body.front() == '\'' && body.back() == '\'') {
        body = body.substr(1, body.size() - 2);
        ++head;
    }
    if (clause.kind == ESC_DATE && (body.size() != 10 || !hasDigitsBut(body, {5, 8}))) {
        postEscapeError(kMsgDateLiteralForm);
        return 1;
    }
    if (clause.kind == ESC_TIME && (body.size() != 8 || !hasDigitsBut(body, {3, 6}))) {
        postEscapeError(kMsgTimeLiteralForm);
        return 1;
    }
    // 19 bytes hold no fraction; 21 to 29 hold a point and one to nine digits. "2024-01-31
    // 10:20:30.5" has 21 and passes, while a bare point at the end makes 20 and is refused.
    if (clause.kind == ESC_TIMESTAMP &&
        ((body.size() != 19 && (body.size() < 21 || body.size() > 29)) ||
         !hasDigitsBut(body, {5, 8, 11, 14, 17, 20}))) {
        postEscapeError(kMsgTimestampLiteralForm);
        return 1;
    }
    if (clause.function == BaseScalarFunction::Locate && argumentSeparators(body, mode) == 1)
        clause.function = BaseScalarFunction::LocateTwo;
    clause.bodyStart = head;
    clause.bodyLength = body.size();
    return 0;
}
}  // namespace

BaseScalarFunction lookupScalarFunction(std::string_view name)
{
    for (const BaseScalarFunctionEntry& entry : kScalarFunctions)
        if (compareNoCase(name, entry.name, ZoTextEncoding::Ansi) == 0)
            return entry.id;
    return BaseScalarFunction::None;
}

std::size_t findEscapeClause(std::string_view text, std::size_t from, const BaseEscapeClasses& classes,
                             ZoTextEncoding mode, std::size_t* markers)
{
    return walk(text, from, classes, mode, markers, true, false);
}

// Braces are passed over whole, escape clauses included, so a "?" inside a clause is not counted
// until the clause has been translated.
std::size_t countMarkers(std::string_view text, const BaseEscapeClasses& classes, ZoTextEncoding mode)
{
    std::size_t markers = 0;
    walk(text, 0, classes, mode, &markers, false, false);
    return markers;
}

// This version refuses whatever kind it is given. An implementation must leave the length equal to
// the body bytes still unread at the cursor, because translateEscapes skips by that number
// afterwards.
int BaseConnection::translateEscape(ZoReplaceString&, std::size_t&, BaseEscapeKind, BaseScalarFunction)
{
    postEscapeError(kMsgEscapeUnsupported);
    return 1;
}

// callKind is reset to 0 at the start, but markerCount is added to and callReturnFlag is set to
// true or left alone, so the caller must initialise those two. Any of the three pointers may be
// null.
int BaseConnection::translateEscapes(BaseSqlString& text, bool alwaysReturnKind, std::size_t* markerCount,
                                     bool* callReturnFlag, int* callKind)
{
    if (callKind)
        *callKind = 0;
    const ZoTextEncoding mode = text.mode();
    const BaseEscapeClasses& classes = escapeClasses_;
    {
        ZoReplaceString cursor(text);
        for (;;) {
            const std::string_view unread = cursor.view();
            std::size_t open = findEscapeClause(unread, 0, classes, mode);
            if (open == npos)
                break;
            // Descend to the innermost clause; the outermost is scanned again once it is done.
            const std::size_t outer = open;
            std::size_t close = npos;
            for (;;) {
                // The "}" found for an outer clause may belong to an inner one: in {fn A({fn B({fn
                // C(x)})})} the walk from A jumps from B's "{" past C's "}" and stops at B's. B's
                // "{" still lies before it, so the descent goes on, and the innermost clause gets
                // its own brace.
                close = walk(unread, open + 1, classes, mode, nullptr, false, true);
                // Cutting the text at close keeps a later, separate clause from being taken for an
                // inner one.
                const std::size_t inner = findEscapeClause(unread.substr(0, close), open + 1, classes, mode);
                if (inner == npos)
                    break;
                open = inner;
            }
            if (close == npos) {
                postEscapeError(kMsgEscapeNotClosed);
                return 1;
            }
            Clause clause;
            if (readClause(unread.substr(open + 1, close - open - 1), mode, alwaysReturnKind, clause))
                return 1;
            if (cursor.passThrough(outer))
                return 1;
            // The place of the outer "{" in the output, where the scan resumes after an inner
            // clause.
            const std::size_t resume = cursor.outputOffset();
            if (cursor.passThrough(open - outer))
                return 1;
            cursor.skip(1 + clause.bodyStart);
            if (cursor.writeBytes(" "))
                return 1;
            std::size_t length = clause.bodyLength;
            // What follows the body, with the "}" included. For {d '2024-01-31'} open is 0, close
            // 15, bodyStart 3 and bodyLength 10, so the tail is 2: the closing quote and the
            // brace.
            const std::size_t tail = close - open - clause.bodyStart - clause.bodyLength;
            if (translateEscape(cursor, length, clause.kind, clause.function))
                return 1;
            // length now holds what translateEscape left unread of the body; adding the tail
            // brings the cursor just past the "}".
            cursor.skip(length + tail);
            if (callKind && clause.callKind)
                *callKind = clause.callKind;
            // With alwaysReturnKind the kind is ESC_CALL_RETURN and carries this itself, so the
            // flag is not touched.
            if (callReturnFlag && clause.callKind == 3 && clause.kind == ESC_CALL)
                *callReturnFlag = true;
            // Going back makes the inner translation part of the outer clause's body, so the outer
            // one is translated with its arguments already in the database's syntax. Output of an
            // outermost clause is left behind and not scanned again.
            if (open != outer && cursor.rewindTo(resume))
                return 1;
        }
        if (cursor.finish())
            return 1;
    }
    // Counted after translation, so the "?" of a "?=call" counts only if the translation wrote
    // one.
    if (markerCount)
        *markerCount += countMarkers(text.view(), classes, mode);
    return 0;
}

// Writes argument n, counted from 1, of the call at the cursor with the punctuation the flags ask
// for. remaining is the unread length of the call and is lowered by what is removed, so the caller
// can go on using it.
int BaseConnection::copyFunctionArgument(ZoReplaceString& cursor, std::size_t& remaining, int n, std::uint32_t flags)
{
    const std::string_view call = cursor.view().substr(0, remaining);
    ZoScanner scanner(call.data(), call.size(), cursor.mode());
    scanner.setFlags(ZoScanFlags::Comments);
    ZoToken token;
    scanner.nextToken(token);
    // Argument k runs from the token after the (k-1)-th comma directly inside the parentheses
    // up to the next such comma or the closing ")".
    std::size_t depth = 1, argument = 1, start = npos, end = npos;
    bool found = false;
    if (token.isChar('(')) {
        for (scanner.nextToken(token); token.type() != ZoTokenType::End; scanner.nextToken(token)) {
            if (token.type() == ZoTokenType::Comment)
                continue;
            const bool closing = token.isChar(')') && depth == 1;
            if (closing || (token.isChar(',') && depth == 1)) {
                // An empty argument, as in "()" or "(a, , b)", has no start and is reported as
                // missing.
                if (static_cast<int>(argument) == n) {
                    found = start != npos;
                    break;
                }
                ++argument;
                if (closing)
                    break;
                continue;
            }
            if (token.isChar('('))
                ++depth;
            else if (token.isChar(')'))
                --depth;
            // The span runs from the argument's first token to its last, so comments at its edges
            // are dropped and those in between are kept. For n = 2, "(a, f(b, c))" gives "f(b,
            // c)".
            if (static_cast<int>(argument) == n) {
                if (start == npos)
                    start = token.offset();
                end = token.end();
            }
        }
    }
    if (!found) {
        postEscapeError(kMsgScalarMissingArgument);
        return 1;
    }
    const std::string argumentText(call.substr(start, end - start));
    std::string out;
    if (flags & BaseArgumentFlags::CommaFirst)
        out += ',';
    if (flags & (BaseArgumentFlags::OpenFirst | BaseArgumentFlags::Parenthesised))
        out += '(';
    // Both flags together give "((x)", which leaves one parenthesis open for a later CloseAfter.
    if (flags & BaseArgumentFlags::OpenFirst && flags & BaseArgumentFlags::Parenthesised)
        out += '(';
    if (!(flags & BaseArgumentFlags::NoArgument))
        out += argumentText;
    if (flags & BaseArgumentFlags::Parenthesised)
        out += ')';
    if (flags & BaseArgumentFlags::CloseAfter)
        out += ')';
    if (cursor.writeBytes(out))
        return 1;
    // The commas stay in the input, so the numbering holds: once a is taken from "(a, b)", b is
    // still argument 2. Arguments can thus be taken in any order, and one needed twice is copied
    // with KeepInput first.
    if (!(flags & BaseArgumentFlags::KeepInput)) {
        if (cursor.removeUnread(start, end - start))
            return 1;
        remaining -= end - start;
    }
    // Runs after the removal, so the argument just taken does not count as left over; with
    // KeepInput it would.
    if (flags & BaseArgumentFlags::LastArgument) {
        // Every argument must have been taken: only parentheses and commas may be left.
        ZoScanner rest(cursor.text(), remaining, cursor.mode());
        rest.setFlags(ZoScanFlags::Comments);
        for (rest.nextToken(token); token.type() != ZoTokenType::End; rest.nextToken(token)) {
            if (!token.isChar('(') && !token.isChar(')') && !token.isChar(',') &&
                token.type() != ZoTokenType::Comment) {
                postEscapeError(kMsgScalarTrailingText);
                return 1;
            }
        }
    }
    return 0;
}

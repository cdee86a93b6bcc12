// informix/infescape.cpp
//
// The Informix form of each ODBC escape clause. The framework hands over one clause body at a
// time on its editing cursor; this writes the translation and consumes what it used. The
// scalar functions translated are exactly those the information answers advertise (the
// function masks of infconn.h), and a function whose Informix form would be wrong for some
// values is refused rather than answered wrongly. Nothing from outside the statement text is
// written unquoted: the database name goes in as a literal with its quotes doubled.
#include <string>

#include "foundation/zoreplace.h"
#include "foundation/zoscanner.h"
#include "framework/baseerr.h"
#include "informix/infconn.h"
#include "resources/tzmessageids.h"

namespace {
using Fn = BaseScalarFunction;
using Arg = BaseArgumentFlags;

// Returns 1, the failure value of these helpers, so a caller can post the diagnostic and leave
// with one return statement.
int unsupported()
{
    postErrorMessage(kKindSyntaxError, kMsgEscapeUnsupported);
    return 1;
}

// Writes the text and consumes the whole body.
int replaceBody(ZoReplaceString& cursor, std::size_t& length, std::string_view text)
{
    // The skip comes first because it needs the old length. The caller's length counts the body
    // bytes still unread, so it must reach 0 once they are gone.
    cursor.skip(length);
    length = 0;
    return cursor.writeBytes(text);
}

// Writes the text and passes the body through behind it.
int prefixBody(ZoReplaceString& cursor, std::size_t& length, std::string_view text)
{
    // The body is copied, not rebuilt, so markers and nested text in it keep their order. On
    // failure length keeps its value.
    if (cursor.writeBytes(text) || cursor.passThrough(length))
        return 1;
    length = 0;
    return 0;
}

// Whether the body holds a "?" outside quoted texts and comments.
bool holdsMarker(std::string_view body, ZoTextEncoding mode)
{
    ZoScanner scanner(body.data(), body.size(), mode);
    scanner.setFlags(ZoScanFlags::Comments);
    ZoToken token;
    for (scanner.nextToken(token); token.type() != ZoTokenType::End; scanner.nextToken(token))
        if (token.isChar('?'))
            return true;
    return false;
}

// The function masks: which family and bit of SQLGetInfo stand for a function this
// translation offers. Functions of no family (USER, DATABASE) are always offered.
struct Offered {
    // One row ties a function to the information bit that advertises it; the family is also the
    // index into the masks of offered().
    Fn function;
    int family;  // 0 none, 1 string, 2 numeric, 3 time and date
    std::uint32_t bit;
};
// A function without a row is refused. A new one needs a row here and either a name in plainName
// or a case in translateFunction, otherwise it ends in that switch's default and is refused there.
constexpr Offered kOffered[] = {
    {Fn::Concat, 1, 0x1},
    {Fn::Ltrim, 1, 0x8},
    {Fn::Length, 1, 0x10},
    {Fn::Rtrim, 1, 0x400},
    {Fn::Abs, 2, 0x1},
    {Fn::Acos, 2, 0x2},
    {Fn::Asin, 2, 0x4},
    {Fn::Atan, 2, 0x8},
    {Fn::Atan2, 2, 0x10},
    {Fn::Cos, 2, 0x40},
    {Fn::Cot, 2, 0x80},
    {Fn::Exp, 2, 0x100},
    {Fn::Floor, 2, 0x200},
    {Fn::Log, 2, 0x400},
    {Fn::Mod, 2, 0x800},
    {Fn::Sin, 2, 0x2000},
    {Fn::Sqrt, 2, 0x4000},
    {Fn::Tan, 2, 0x8000},
    {Fn::Log10, 2, 0x80000},
    {Fn::Power, 2, 0x100000},
    {Fn::Round, 2, 0x400000},
    {Fn::Truncate, 2, 0x800000},
    {Fn::Now, 3, 0x1},
    {Fn::Curdate, 3, 0x2},
    {Fn::Dayofmonth, 3, 0x4},
    {Fn::Dayofweek, 3, 0x8},
    {Fn::Month, 3, 0x20},
    {Fn::Year, 3, 0x100},
    {Fn::Timestampadd, 3, 0x2000},
    {Fn::Timestampdiff, 3, 0x4000},
    {Fn::User, 0, 0},
    {Fn::Database, 0, 0},
};

bool offered(Fn function)
{
    // Indexed by family. Slot 0 only keeps the numbering straight: family 0 is accepted before its
    // mask would count.
    constexpr std::uint32_t masks[] = {0, InfConnection::kStringFunctions, InfConnection::kNumericFunctions,
                                       InfConnection::kTimeDateFunctions};
    for (const Offered& entry : kOffered)
        if (entry.function == function)
            return entry.family == 0 || (masks[entry.family] & entry.bit);
    return false;
}

// The Informix name of a function that keeps its argument list as it stands.
std::string_view plainName(Fn function)
{
    // Works for functions whose Informix form differs in the name alone: the body starts at the
    // opening parenthesis, so LENGTH written before "(x)" gives LENGTH(x).
    switch (function) {
    case Fn::Length: return "LENGTH";
    case Fn::Abs: return "ABS";
    case Fn::Acos: return "ACOS";
    case Fn::Asin: return "ASIN";
    case Fn::Atan: return "ATAN";
    case Fn::Atan2: return "ATAN2";
    case Fn::Cos: return "COS";
    case Fn::Exp: return "EXP";
    case Fn::Mod: return "MOD";
    case Fn::Sin: return "SIN";
    case Fn::Sqrt: return "SQRT";
    case Fn::Tan: return "TAN";
    case Fn::Log10: return "LOG10";
    case Fn::Truncate: return "TRUNC";
    // ODBC's LOG is the natural logarithm, which Informix calls LOGN.
    case Fn::Log: return "LOGN";
    case Fn::Power: return "POW";
    case Fn::Round: return "ROUND";
    case Fn::Dayofmonth: return "DAY";
    case Fn::Month: return "MONTH";
    case Fn::Year: return "YEAR";
    // The empty name tells translateFunction that the function needs a form of its own.
    default: return {};
    }
}
}  // namespace

// Builds the mask from the table rather than from the connection's constants, so the two can be
// compared. Family 3 gives 0x612F; family 0 gives 0, as its rows carry no bit.
std::uint32_t infOfferedFunctions(int family)
{
    std::uint32_t mask = 0;
    for (const Offered& entry : kOffered)
        if (entry.family == family)
            mask |= entry.bit;
    return mask;
}

int InfConnection::translateFunction(ZoReplaceString& cursor, std::size_t& length, BaseScalarFunction function)
{
    // Checked before anything is written, so a refused function leaves the output as it was.
    if (!offered(function))
        return unsupported();
    if (const std::string_view name = plainName(function); !name.empty())
        return prefixBody(cursor, length, name);
    auto write = [&](std::string_view text) { return cursor.writeBytes(text); };
    // Steps return nonzero on failure and are chained with ||, so the first failure ends the
    // translation. Their order is the order of the output text.
    auto argument = [&](int n, std::uint32_t flags) { return copyFunctionArgument(cursor, length, n, flags); };
    switch (function) {
    case Fn::Concat: return argument(1, 3) || write("||") || argument(2, 14);
    case Fn::Ltrim: return write("TRIM(LEADING FROM ") || argument(1, 12);
    case Fn::Rtrim: return write("TRIM(TRAILING FROM ") || argument(1, 12);
    case Fn::Cot: return write("(1/TAN") || argument(1, 14);
    // WEEKDAY counts from 0 for Sunday, ODBC from 1, hence the added 1.
    case Fn::Dayofweek: return write("(WEEKDAY") || argument(1, 13) || write("+1)");
    case Fn::Floor: {
        // TRUNC rounds towards zero, FLOOR down: the argument is needed four times, which a
        // marker cannot be (it would stand for four parameters).
        if (holdsMarker(cursor.view().substr(0, length), cursor.mode()))
            return unsupported();
        // The first three copies keep the input so that the argument can be read again; only the
        // fourth, flagged as the last, may use it up. For -2.5, TRUNC gives -2, and -2.5 < -2
        // selects -2 - 1 = -3; for 2.5 the ELSE branch gives 2.
        const std::uint32_t copy = Arg::Parenthesised | Arg::KeepInput;
        return write("CASE WHEN ") || argument(1, copy) || write(" < TRUNC") || argument(1, copy) ||
            write(" THEN TRUNC") || argument(1, copy) || write(" - 1 ELSE TRUNC") ||
            argument(1, Arg::Parenthesised | Arg::LastArgument) || write(" END");
    }
    // TODAY, CURRENT and USER take no argument list, so the whole body, parentheses included, is
    // replaced.
    case Fn::Curdate: return replaceBody(cursor, length, "TODAY");
    case Fn::Now: return replaceBody(cursor, length, "CURRENT");
    case Fn::User: return replaceBody(cursor, length, "USER");
    case Fn::Database:
        cursor.skip(length);
        length = 0;
        return cursor.writeQuoted(databaseName(), '\'');
    case Fn::Timestampadd:
    case Fn::Timestampdiff: {
        // A separate scanner looks ahead at the opening parenthesis and the keyword, leaving the
        // cursor at the start of the body for the argument copies below.
        ZoScanner scanner(cursor.text(), length, cursor.mode());
        ZoToken open, interval;
        scanner.nextToken(open);
        scanner.nextToken(interval);
        // The interval keyword is SQL_TSI_ and the unit; only whole days, months and years
        // have an Informix form.
        const std::string unit(interval.length() > 8 ? interval.view().substr(8) : std::string_view());
        // The unit is a copy, not a view, so writing at the cursor cannot change it before it is
        // written out itself. A keyword of 8 characters or fewer gives an empty unit, which
        // matches nothing and is refused.
        const bool day = ZoSubString(unit).equalsNoCase("DAY"), month = ZoSubString(unit).equalsNoCase("MONTH");
        if (!open.isChar('(') || !(day || month || ZoSubString(unit).equalsNoCase("YEAR")))
            return unsupported();
        // Arguments are taken out of order: (SQL_TSI_DAY, 3, d) becomes DATE(d) + 3 UNITS DAY. The
        // call for argument 1 writes no argument and comes last, to finish the list.
        if (function == Fn::Timestampadd)
            return write("DATE") || argument(3, Arg::Parenthesised) || write(" + ") || argument(2, 0) ||
                write(" UNITS ") || write(unit) || argument(1, Arg::NoArgument | Arg::LastArgument);
        // Subtracting two DATE values gives days, so the later operand, argument 3, goes first. A
        // month counts as 30 days and a year as 365: 65 days in months are 65/30, cut to 2.
        return write("TRUNC((DATE") || argument(3, Arg::Parenthesised) || write("-DATE") ||
            argument(2, Arg::Parenthesised) || write(")") ||
            write(day         ? ""
                      : month ? "/30"
                              : "/365") ||
            write(")") || argument(1, Arg::NoArgument | Arg::LastArgument);
    }
    default: return unsupported();
    }
}

// Turns the quoted value into a parenthesised one and the single-field qualifier into a range: '5'
// DAY becomes INTERVAL (5) DAY TO DAY. The text is consumed strictly left to right, so each fact
// about the value or qualifier must be read before the part holding it is passed.
int InfConnection::translateInterval(ZoReplaceString& cursor, std::size_t& length, BaseEscapeKind kind)
{
    // Made afresh at each use, since every pass or drop moves the cursor and shortens the body.
    // Positions found in it hold only until the next move.
    auto body = [&] { return std::string_view(cursor.text(), length); };
    // Copies n bytes to the output, and drop discards them; both cap n at what is left and lower
    // length with it, so length cannot wrap below zero.
    auto pass = [&](std::size_t n) {
        n = std::min(n, length);
        length -= n;
        return cursor.passThrough(n);
    };
    auto drop = [&](std::size_t n) {
        n = std::min(n, length);
        length -= n;
        cursor.skip(n);
    };
    auto malformed = [](std::uint32_t message) {
        postErrorMessage(kKindSyntaxError, message);
        return 1;
    };
    if (length == 0 || body()[0] != '\'')
        return malformed(kMsgIntervalNotQuoted);
    drop(1);
    if (cursor.writeBytes("INTERVAL ("))
        return 1;
    // The plus sign is left out of the Informix value; whatever stands before it is kept.
    if (const std::size_t plus = body().find('+'); plus != std::string_view::npos) {
        if (pass(plus))
            return 1;
        drop(1);
    }
    // Must be read while the value is still ahead: once the closing quote is passed, only the
    // qualifier remains in the body.
    const bool fraction = body().find('.') != std::string_view::npos;
    const std::size_t quote = body().find('\'');
    if (quote == std::string_view::npos)
        return malformed(kMsgIntervalNotQuoted);
    if (pass(quote) || cursor.replaceByte(')'))
        return 1;
    // The closing quote was consumed by replaceByte, which does not go through pass, so its byte
    // is counted here.
    --length;
    // Only the qualifier is left now, so a parenthesis here means an explicit precision, as in
    // YEAR(3).
    const bool precision = body().find('(') != std::string_view::npos;
    switch (kind) {
    // A stated precision is kept; without one, 2 digits are written: '12' YEAR gives INTERVAL (12)
    // YEAR(2) TO YEAR.
    case ESC_INTERVAL_YEAR: return pass(length) || cursor.writeBytes(precision ? " TO YEAR" : "(2) TO YEAR");
    case ESC_INTERVAL_MONTH: return pass(length) || cursor.writeBytes(" TO MONTH");
    case ESC_INTERVAL_DAY: return pass(length) || cursor.writeBytes(" TO DAY");
    case ESC_INTERVAL_HOUR: return pass(length) || cursor.writeBytes(" TO HOUR");
    case ESC_INTERVAL_MINUTE: return pass(length) || cursor.writeBytes(" TO MINUTE");
    case ESC_INTERVAL_SECOND: {
        // Whether the value has a decimal point decides the end of the range: '5.25' SECOND gives
        // SECOND(2) TO FRACTION(5), '5' SECOND gives SECOND(2) TO SECOND.
        if (!precision)
            return pass(length) || cursor.writeBytes(fraction ? "(2) TO FRACTION(5)" : "(2) TO SECOND");
        if (const std::size_t comma = body().find(','); comma != std::string_view::npos) {
            if (pass(comma))
                return 1;
            drop(1);
            // With a fraction, the second number moves to FRACTION: SECOND(3,2) becomes SECOND(3)
            // TO FRACTION(2), its closing parenthesis coming from the passed rest.
            return fraction ? cursor.writeBytes(") TO FRACTION(") || pass(length) : cursor.writeBytes(") TO SECOND");
        }
        if (!fraction)
            return pass(length) || cursor.writeBytes(" TO SECOND");
        const std::size_t close = body().find(')');
        if (close == std::string_view::npos)
            return malformed(kMsgEscapeMalformed);
        // Stops short of the closing parenthesis, because the written text brings its own:
        // SECOND(3) becomes SECOND(3) TO FRACTION(5).
        return pass(close) || cursor.writeBytes(") TO FRACTION(5)");
    }
    case ESC_INTERVAL_DAY_TO_SECOND:
    case ESC_INTERVAL_HOUR_TO_SECOND:
    case ESC_INTERVAL_MINUTE_TO_SECOND: {
        // DAY, HOUR, MINUTE and TO hold no S, so the first one found starts SECOND, in either
        // case.
        std::size_t second = body().find('S');
        if (second == std::string_view::npos)
            second = body().find('s');
        if (second == std::string_view::npos)
            return malformed(kMsgEscapeMalformed);
        if (pass(second))
            return 1;
        if (!fraction)
            return pass(length);
        // With a fraction, FRACTION takes the place of SECOND and the rest of the qualifier
        // follows it: DAY TO SECOND(3) becomes DAY TO FRACTION(3).
        drop(6);  // SECOND
        return cursor.writeBytes("FRACTION") || (precision ? pass(length) : cursor.writeBytes("(5)"));
    }
    default: return pass(length);  // YEAR TO MONTH, DAY TO HOUR, DAY TO MINUTE, HOUR TO MINUTE
    }
}

// Chooses the translation by clause kind. Returns 0 when written and nonzero on failure; length
// comes back lowered by what was consumed.
int InfConnection::translateEscape(ZoReplaceString& cursor, std::size_t& length, BaseEscapeKind kind,
                                   BaseScalarFunction function)
{
    switch (kind) {
    case ESC_TIME:
    case ESC_BINARY:
        if (cursor.writeBytes("'") || cursor.passThrough(length))
            return 1;
        length = 0;
        return cursor.writeBytes("'");
    case ESC_DATE: {
        // yyyy-mm-dd becomes 'mm/dd/yyyy'.
        const std::string year(cursor.text(), 4);
        // The year is already saved, as it is written last. Ten bytes go in all: 5 skipped, 2
        // passed, 1 replaced and 2 passed, so 2024-03-15 becomes '03/15/2024'. The body must hold
        // at least those ten.
        cursor.skip(5);
        length -= 10;
        return cursor.writeBytes("'") || cursor.passThrough(2) || cursor.replaceByte('/') || cursor.passThrough(2) ||
            cursor.writeBytes("/") || cursor.writeBytes(year) || cursor.writeBytes("'");
    }
    case ESC_TIMESTAMP: {
        const bool seconds = length == 19;
        // 25 is 19 characters up to the seconds, the point and 5 fraction digits, the most
        // FRACTION(5) holds; a fraction .1234567 is cut to .12345.
        const std::size_t taken = std::min<std::size_t>(length, 25);
        if (cursor.writeBytes("DATETIME (") || cursor.passThrough(taken))
            return 1;
        length -= taken;
        return cursor.writeBytes(seconds ? ".) YEAR TO SECOND" : ") YEAR TO FRACTION(5)");
    }
    case ESC_FUNCTION: return translateFunction(cursor, length, function);
    case ESC_OUTER_JOIN:
        // From 9.21 on the clause is passed through unchanged; for older servers it is rewritten.
        if (serverVersion_.atLeast(9, 21)) {
            const int failed = cursor.passThrough(length);
            length = 0;
            return failed;
        }
        return translateOuterJoins(cursor, length, 2);
    case ESC_LIKE_ESCAPE: return prefixBody(cursor, length, "ESCAPE ");
    case ESC_CALL: return prefixBody(cursor, length, "EXECUTE PROCEDURE ");
    case ESC_CALL_RETURN: return prefixBody(cursor, length, "EXECUTE PROCEDURE ? = ");
    case ESC_LOGICAL: {
        // A lone 0 is false; any other value, such as 1 or 00, becomes 'T'.
        const bool no = length <= 1 && cursor.text()[0] == '0';
        return replaceBody(cursor, length, no ? "'F'" : "'T'");
    }
    default:
        // Relies on the interval kinds being contiguous in the enum; one added between these two
        // bounds reaches translateInterval, whose default passes its qualifier unchanged.
        if (kind >= ESC_INTERVAL_YEAR && kind <= ESC_INTERVAL_MINUTE_TO_SECOND)
            return translateInterval(cursor, length, kind);
        return unsupported();
    }
}

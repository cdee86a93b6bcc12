// statement/baseinterval.cpp
//
// One table gives every kind's fields; the readers, the writer and the conversion walk the
// fields of the kind's mask from the largest down, so no kind has code of its own. Only fields
// after the first are range-checked when read (hour 23, minute and second 59, month 11): the
// leading field is bounded by its precision, which the server checks.
#include "statement/baseinterval.h"

#include <sql.h>

#include <charconv>
#include <cstring>

#include "foundation/zotext.h"
#include "statement/baseconvint.h"

namespace {
// Reads, writes and converts SQL intervals. Text becomes a structure through a cursor that finds
// the first quote, takes the sign and then the fields. A structure becomes text by appending to a
// fixed buffer, and one kind becomes another through a total of seconds or months. The table of
// masks below drives all of these, so a kind must be checked against 1 to 13 before the table is
// indexed. Helpers hand back a message kind and the public functions post it. Results are built in
// a local structure and copied out at the end, so a failed read or conversion leaves the caller's
// interval as it was.
struct IntervalFields {
    int mask;
    int intervalClass;
};

// Indexed by kind - 1: YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, YEAR TO MONTH, DAY TO HOUR,
// DAY TO MINUTE, DAY TO SECOND, HOUR TO MINUTE, HOUR TO SECOND, MINUTE TO SECOND.
constexpr IntervalFields kFields[13] = {
    {32, 1}, {16, 1}, {8, 2}, {4, 2}, {2, 2}, {1, 2}, {48, 1}, {12, 2}, {14, 2}, {15, 2}, {6, 2}, {7, 2}, {3, 2},
};

// A larger unit has a higher bit, so shifting right from kYear to kSecond visits the fields in the
// order in which they stand in the text. The loops below depend on this order.
constexpr int kYear = 32, kMonth = 16, kDay = 8, kHour = 4, kMinute = 2, kSecond = 1;

// Must come before maskOf and classOf, which index the table with kind - 1 and check nothing
// themselves.
bool validKind(int kind) { return kind >= 1 && kind <= 13; }
int maskOf(int kind) { return kFields[kind - 1].mask; }
int classOf(int kind) { return kFields[kind - 1].intervalClass; }

// The struct's field for a mask bit.
SQLUINTEGER& field(SQL_INTERVAL_STRUCT& iv, int bit)
{
    // `bit` must be a single mask bit: whatever is not named here falls through to the seconds.
    // Year-month and day-time fields share the storage of a union, so only bits of the kind's own
    // mask give meaningful fields.
    switch (bit) {
    case kYear: return iv.intval.year_month.year;
    case kMonth: return iv.intval.year_month.month;
    case kDay: return iv.intval.day_second.day;
    case kHour: return iv.intval.day_second.hour;
    case kMinute: return iv.intval.day_second.minute;
    default: return iv.intval.day_second.second;
    }
}

// The const_cast lets one switch serve reading and writing; the reference is only read here, so a
// const source stays unchanged.
SQLUINTEGER fieldOf(const SQL_INTERVAL_STRUCT& iv, int bit) { return field(const_cast<SQL_INTERVAL_STRUCT&>(iv), bit); }

// The largest value a field after the leading one may hold.
SQLUINTEGER laterFieldMax(int bit) { return bit == kHour ? 23 : bit == kMonth ? 11 : 59; }

// A cursor over the text that moves forward as characters are taken. A failed read may leave it in
// the middle of a number, so callers give up on failure and do not try another reading from there.
class Reader {
public:
    Reader(std::string_view text, ZoTextEncoding narrow) : text_(text), narrow_(narrow) {}

    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    bool take(char c)
    {
        // The end is tested as well because peek returns a zero character there, which would match
        // a request for that character and move the cursor past the text.
        if (peek() != c || atEnd())
            return false;
        ++at_;
        return true;
    }
    void skipSpaces() { at_ += ::skipSpaces(text_.substr(at_), narrow_); }
    bool skipToQuote()
    {
        // The search starts at the beginning of the text, not at the cursor, so this has to be the
        // first step. Whatever precedes the quote, such as the word INTERVAL, is skipped without
        // being looked at.
        const std::size_t quote = text_.find('\'');
        if (quote == std::string_view::npos)
            return false;
        at_ = quote + 1;
        return true;
    }
    // White space, then at least one digit: 0, 22018 when no digit follows, 22015 above 2^32 - 1.
    std::uint16_t number(SQLUINTEGER& value)
    {
        skipSpaces();
        if (!isAsciiDigit(static_cast<unsigned char>(peek())))
            return kKindInvalidCharacterValue;
        // The limit is tested after each digit, so the 64-bit value never grows beyond ten times
        // the 32-bit maximum plus nine and cannot wrap, however many digits follow. `value` is
        // written only on success.
        std::uint64_t v = 0;
        while (!atEnd() && isAsciiDigit(static_cast<unsigned char>(peek()))) {
            v = v * 10 + static_cast<unsigned>(text_[at_++] - '0');
            if (v > 4294967295u)
                return kKindIntervalOverflow;
        }
        value = static_cast<SQLUINTEGER>(v);
        return 0;
    }
    // 1 to 9 digits as nanoseconds; `digits` 0 accepts none.
    std::uint16_t fraction(SQLUINTEGER& nanos, bool needDigit)
    {
        // Nine digits are at most 999999999, which fits 32 bits. Fewer digits are scaled up: "5"
        // is multiplied by ten eight times and gives 500000000 nanoseconds. A tenth digit is
        // refused, not dropped. Without digits the result is 0, unless `needDigit` asks for one.
        std::uint32_t v = 0;
        int n = 0;
        while (!atEnd() && isAsciiDigit(static_cast<unsigned char>(peek()))) {
            if (++n > 9)
                return kKindInvalidCharacterValue;
            v = v * 10 + static_cast<unsigned>(text_[at_++] - '0');
        }
        if (n == 0 && needDigit)
            return kKindInvalidCharacterValue;
        for (int i = n; i < 9; ++i)
            v *= 10;
        nanos = v;
        return 0;
    }

private:
    std::string_view text_;
    ZoTextEncoding narrow_;
    std::size_t at_ = 0;
};

// Reads the fields of the mask in order and returns 0 or the message kind for the caller to post.
// For mask 15, "5 10:20:30.5" gives day 5, hour 10, minute 20, second 30 and fraction 500000000.
// The hour after a day has no separator test of its own; the white space is skipped by the number
// reader.
std::uint16_t readLiteralFields(Reader& r, int mask, SQL_INTERVAL_STRUCT& iv)
{
    bool first = true;
    for (int bit = kYear; bit >= kSecond; bit >>= 1) {
        if (!(mask & bit))
            continue;
        SQLUINTEGER value = 0;
        std::uint16_t kind = 0;
        // The hyphen must follow the year directly, while spaces are accepted before a colon.
        if (bit == kMonth && !first && !r.take('-'))
            return kKindInvalidCharacterValue;
        if ((bit == kMinute || bit == kSecond) && !first) {
            r.skipSpaces();
            if (!r.take(':'))
                return kKindInvalidCharacterValue;
        }
        // Seconds as the only field may start with the point: '.5' leaves the whole seconds at 0
        // and goes on to the fraction below.
        if (bit == kSecond && first) {
            r.skipSpaces();
            if (r.peek() != '.')
                kind = r.number(value);
        } else {
            kind = r.number(value);
        }
        if (kind)
            return kind;
        // The first field is exempt because it carries the whole amount: 100 hours is a valid HOUR
        // value, but hour 24 after a day is not.
        if (!first && value > laterFieldMax(bit))
            return kKindIntervalOverflow;
        field(iv, bit) = value;
        // The second is the lowest bit and thus the last field, so the fraction can be read inside
        // the loop. A point has to be followed by at least one digit.
        if (bit == kSecond && r.take('.'))
            if (const std::uint16_t k = r.fraction(iv.intval.day_second.fraction, true))
                return k;
        first = false;
    }
    return 0;
}

// Appends without a bounds check and returns the next free position. The callers rely on the fixed
// size of the literal buffer, so a longer keyword or a wider field needs that size looked at
// again.
std::size_t putText(char* out, std::size_t at, std::string_view text)
{
    std::memcpy(out + at, text.data(), text.size());
    return at + text.size();
}

// Pads with zeros on the left up to `minDigits`: 7 with a minimum of 2 becomes "07", and 123 stays
// "123".
std::size_t putNumber(char* out, std::size_t at, long long value, int minDigits = 1)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto n = end - digits; n < minDigits; ++n)
        out[at++] = '0';
    return putText(out, at, {digits, static_cast<std::size_t>(end - digits)});
}

// Zero counts as one digit, matching the "0" that is written for it.
int digitCount(std::uint64_t v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}
}  // namespace

void meaningfulIntervalFields(int kind, int* intervalClass, int* mask) noexcept
{
    if (!validKind(kind))
        return;
    // Either pointer may be null when the caller wants only the other value.
    if (intervalClass)
        *intervalClass = kFields[kind - 1].intervalClass;
    if (mask)
        *mask = kFields[kind - 1].mask;
}

namespace {
// Past the first quote, an optional sign; false when the text holds no quote.
bool readOpeningSign(Reader& r, SQL_INTERVAL_STRUCT& iv)
{
    // Shared by both text readers. A minus sets the interval's sign, a plus is skipped, and no
    // sign leaves the zero-initialized, positive value.
    if (!r.skipToQuote())
        return false;
    if (r.take('-'))
        iv.interval_sign = SQL_TRUE;
    else
        r.take('+');
    return true;
}
}  // namespace

int parseIntervalLiteral(const ConversionContext& context, int kind, std::string_view text,
                         SQL_INTERVAL_STRUCT& interval) noexcept
{
    if (!validKind(kind))
        return failWith(kKindConversionUnsupported);
    SQL_INTERVAL_STRUCT iv{};
    Reader r(text, context.narrow);
    if (!readOpeningSign(r, iv))
        return failWith(kKindInvalidCharacterValue);
    if (const std::uint16_t failure = readLiteralFields(r, maskOf(kind), iv))
        return failWith(failure);
    r.skipSpaces();
    // The closing quote must come right after the last field and optional spaces. Text behind it,
    // such as the qualifier, is not compared with `kind`.
    if (!r.take('\''))
        return failWith(kKindInvalidCharacterValue);
    iv.interval_type = static_cast<SQLINTERVAL>(kind);
    interval = iv;
    return 0;
}

int parseIntervalNumberText(const ConversionContext& context, int kind, std::string_view text,
                            SQL_INTERVAL_STRUCT& interval) noexcept
{
    if (!validKind(kind))
        return failWith(kKindConversionUnsupported);
    SQL_INTERVAL_STRUCT iv{};
    Reader r(text, context.narrow);
    if (!readOpeningSign(r, iv))
        return failWith(kKindInvalidCharacterValue);
    r.skipSpaces();
    SQLUINTEGER whole = 0, nanos = 0;
    // A value such as '.5' has no whole part; it stays 0 and the separator step takes over.
    if (r.peek() != '.')
        if (const std::uint16_t failure = r.number(whole))
            return failWith(failure);
    if (r.peek() != '\'' && !r.atEnd()) {
        r.take(r.peek());  // the decimal separator, whichever it is
        if (const std::uint16_t failure = r.fraction(nanos, false))
            return failWith(failure);
    }
    r.skipSpaces();
    if (!r.take('\''))
        return failWith(kKindInvalidCharacterValue);
    // The single field: the leading one of the kind.
    int bit = kYear;
    // Finds the highest bit of the mask. It ends because every entry of the table has at least one
    // bit set.
    while (!(maskOf(kind) & bit))
        bit >>= 1;
    field(iv, bit) = whole;
    // '12.5' read as HOUR stores 12 and posts the truncation warning; read as SECOND it stores 12
    // and 500000000 nanoseconds.
    if (nanos != 0) {
        if (bit == kSecond)
            iv.intval.day_second.fraction = nanos;
        else
            postWarning(kKindFractionTruncated);
    }
    // A zero interval carries no minus sign. This also covers '-0.5' for DAY, where the dropped
    // fraction leaves only 0.
    if (whole == 0 && iv.intval.day_second.fraction == 0)
        iv.interval_sign = SQL_FALSE;
    iv.interval_type = static_cast<SQLINTERVAL>(kind);
    interval = iv;
    return 0;
}

int formatIntervalLiteral(int kind, const SQL_INTERVAL_STRUCT& interval, char (&text)[kIntervalLiteralSize],
                          std::size_t& length, int columnSize, int fractionPrecision) noexcept
{
    if (!validKind(kind))
        return failWith(kKindConversionUnsupported);
    if (fractionPrecision < 0)
        return failWith(kKindIntervalOverflow);
    // The structure holds nanoseconds, so more than nine fraction digits cannot be supplied.
    const int f = fractionPrecision > 9 ? 9 : fractionPrecision;
    const int mask = maskOf(kind);
    std::size_t at = putText(text, 0, "INTERVAL '");
    if (interval.interval_sign == SQL_TRUE)
        text[at++] = '-';
    bool first = true;
    int leadingDigits = 0;
    for (int bit = kYear; bit >= kSecond; bit >>= 1) {
        if (!(mask & bit))
            continue;
        const SQLUINTEGER value = fieldOf(interval, bit);
        if (first) {
            // The digit count is kept because the permitted precision is only worked out after the
            // fields have been written.
            leadingDigits = digitCount(value);
            at = putNumber(text, at, value);
        } else {
            // The buffer already holds the earlier fields when this fails. `length` is set only at
            // the end, so the text counts only after a return of 0.
            if (value > laterFieldMax(bit))
                return failWith(kKindIntervalOverflow);
            text[at++] = bit == kMonth ? '-' : bit == kHour ? ' ' : ':';
            at = putNumber(text, at, value, 2);
        }
        if (bit == kSecond) {
            const SQLUINTEGER nanos = interval.intval.day_second.fraction;
            if (nanos > 999999999u)
                return failWith(kKindIntervalOverflow);
            char nine[10];
            // Adding 1000000000 keeps the leading zeros: 500000 becomes "1000500000", and the text
            // after the first character is "000500000".
            std::to_chars(nine, nine + sizeof nine, nanos + 1000000000ull);  // "1" and nine digits
            // Digits behind the requested precision must be zero. With precision 6, 500000000
            // passes and 500000001 is refused instead of being cut.
            for (int i = f; i < 9; ++i)
                if (nine[1 + i] != '0')
                    return failWith(kKindIntervalOverflow);
            text[at++] = '.';
            at = putText(text, at, {nine + 1, static_cast<std::size_t>(f)});
        }
        first = false;
    }
    at = putText(text, at, "' ");
    const int p = columnSize, w = f > 0 ? f + 1 : 0;
    static constexpr std::string_view kLeading[13] = {"YEAR(", "MONTH(", "DAY(", "HOUR(", "MINUTE(", "SECOND(", "YEAR(",
                                                      "DAY(",  "DAY(",   "DAY(", "HOUR(", "HOUR(",   "MINUTE("};
    static constexpr std::string_view kTrailing[13] = {")",           ")",
                                                       ")",           ")",
                                                       ")",           ")",
                                                       ") TO MONTH",  ") TO HOUR",
                                                       ") TO MINUTE", ") TO SECOND(",
                                                       ") TO MINUTE", ") TO SECOND(",
                                                       ") TO SECOND("};
    // The widths after the leading field; SECOND alone loses its fraction as DAY TO SECOND does,
    // because a column size counts the fraction and its point.
    static constexpr int kAfter[13] = {0, 0, 0, 0, 0, 0, 3, 3, 6, 9, 3, 6, 3};
    const bool withFraction = mask & kSecond;
    // The column size covers the whole value, so the later fields with their separators and the
    // fraction with its point are taken off. SECOND alone with column size 9 and fraction
    // precision 6 leaves 9 - 0 - 7 = 2, written as SECOND(2,6).
    const int leading = p - kAfter[kind - 1] - (withFraction ? w : 0);
    // The leading field has at least one digit, so this test also refuses a precision of zero or
    // below, and no negative number reaches the qualifier.
    if (leadingDigits > leading)
        return failWith(kKindIntervalOverflow);
    at = putText(text, at, kLeading[kind - 1]);
    at = putNumber(text, at, leading);
    if (kind == SQL_IS_SECOND) {
        text[at++] = ',';
        at = putNumber(text, at, f);
    }
    at = putText(text, at, kTrailing[kind - 1]);
    if (withFraction && kind != SQL_IS_SECOND) {
        at = putNumber(text, at, f);
        text[at++] = ')';
    }
    length = at;
    return 0;
}

int convertIntervalFields(int sourceKind, const SQL_INTERVAL_STRUCT& source, int targetKind,
                          SQL_INTERVAL_STRUCT& target) noexcept
{
    if (!validKind(sourceKind) || !validKind(targetKind) || classOf(sourceKind) != classOf(targetKind))
        return failWith(kKindConversionUnsupported);
    const int sourceMask = maskOf(sourceKind), targetMask = maskOf(targetKind);
    const bool dayTime = classOf(sourceKind) == 2;
    // Seconds per unit for day-time kinds and months per unit for year-month kinds. The two scales
    // can share a table because kinds of different classes were refused above.
    static constexpr std::uint64_t kUnits[6] = {1, 60, 3600, 86400, 1, 12};  // second..day, month, year
    auto unitOf = [](int bit) {
        switch (bit) {
        case kYear: return kUnits[5];
        case kMonth: return kUnits[4];
        case kDay: return kUnits[3];
        case kHour: return kUnits[2];
        case kMinute: return kUnits[1];
        default: return kUnits[0];
        }
    };
    std::uint64_t total = 0;
    for (int bit = kYear; bit >= kSecond; bit >>= 1)
        if (sourceMask & bit)
            total += std::uint64_t{fieldOf(source, bit)} * unitOf(bit);
    // The fraction travels beside the total, which counts whole seconds. It is taken only from a
    // kind that has seconds, since for other kinds the field has no meaning.
    const SQLUINTEGER fraction = dayTime && (sourceMask & kSecond) ? source.intval.day_second.fraction : 0;

    SQL_INTERVAL_STRUCT out{};
    for (int bit = kYear; bit >= kSecond; bit >>= 1) {
        if (!(targetMask & bit))
            continue;
        // Each target field takes as many units as fit and passes the rest down. DAY TO MINUTE '1
        // 02:30' is 95400 seconds; as HOUR that gives 26, and the 1800 seconds left over cause the
        // warning below.
        const std::uint64_t value = total / unitOf(bit);
        if (value > 4294967295u)
            return failWith(kKindIntervalOverflow);
        field(out, bit) = static_cast<SQLUINTEGER>(value);
        total -= value * unitOf(bit);
    }
    if (dayTime && (targetMask & kSecond))
        out.intval.day_second.fraction = fraction;
    if (total != 0 || (fraction != 0 && !(targetMask & kSecond)))
        postWarning(kKindFractionTruncated);
    out.interval_type = static_cast<SQLINTERVAL>(targetKind);
    out.interval_sign = source.interval_sign;
    // Assigned last, so `source` and `target` may be the same structure.
    target = out;
    return 0;
}

// statement/basescalar.cpp
//
// Every source is first read into one of three working forms: an integer (sign and 64-bit
// magnitude), a double, or the digit record. Each target then has one writer per form, so an
// integer reaches an integer target with a range check and a store, and only text, packed
// decimal and digit records go through decimal digits. A NaN or an infinity never reaches an
// integer, a date or a decimal: it is out of range there, and every double is range-checked
// against exclusive bounds before it is cast, which would otherwise be undefined.
#include "statement/basescalar.h"

#include <sqltypes.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/zodate.h"
#include "foundation/zoscramble.h"
#include "foundation/zotext.h"
#include "statement/baseconvint.h"

// Converts numbers, number texts, dates and times, and GUID texts between their stored forms. A
// conversion reads the source into a working form, passes it to the writer for that form, and
// reports a cut at the end if a writer noted one. Writers hand over to each other: doubles and
// digit records become integers for integer targets, integers and doubles become digit records for
// text and decimals, and digit records become doubles for floating-point and timestamp targets.
// Digit records mean 0.DIGITS times ten to the exponent and are expected without leading or
// trailing zeros; zero is "0" with exponent 1.
static_assert(sizeof(SQL_DATE_STRUCT) == 6 && sizeof(SQL_TIME_STRUCT) == 6 && sizeof(SQL_TIMESTAMP_STRUCT) == 16);
static_assert(sizeof(SQLGUID) == 16);

namespace {

// The largest finite float. Larger doubles are refused before the cast to float.
constexpr double kRealMax = 3.4028234663852886e+38;
// Both powers of two are exact as doubles, while 2^63 - 1 and 2^64 - 1 are not and would round up
// to them. That is why they serve as exclusive upper bounds.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
// Significant digits a number text may have. Leading and trailing zeros do not count towards it.
constexpr int kMaxTextDigits = 79;

// Sign and magnitude are kept apart so that one type covers both the smallest signed and the
// largest unsigned 64-bit value.
struct Integer {
    bool negative;
    std::uint64_t magnitude;
};

// What a writer tells the final step: whether something was lost, and how many bytes the result
// has. Writers only note a cut; whether it is an error or a warning is settled once, after the
// writer has succeeded.
struct Outcome {
    bool cut = false;
    bool fromFraction = false;  // the cut dropped the fraction of a value for an integer target
    std::size_t length = 0;
};

// Relies on the one form of zero that setZero makes. A record such as "00" is not recognized, so
// it has to be normalized first.
bool isZero(const NumericDigits& d) { return d.digitCount == 1 && d.digits[0] == '0'; }

// Leaves `approximate` alone; callers set it where it matters.
void setZero(NumericDigits& d)
{
    d.exponent = 1;
    d.digitCount = 1;
    d.negative = 0;
    d.digits[0] = '0';
}

// Leading zeros go (each lowers the exponent), trailing zeros go; nothing left is zero.
void normalize(NumericDigits& d)
{
    // "00120" with exponent 5 becomes "12" with exponent 3, which is still 120. Two leading
    // characters are removed and lower the exponent by 2; the trailing zero goes without touching
    // it. Blanks at the front are treated as zeros.
    int first = 0;
    while (first < d.digitCount && (d.digits[first] == '0' || d.digits[first] == ' '))
        ++first;
    int last = d.digitCount;
    while (last > first && d.digits[last - 1] == '0')
        --last;
    if (first == last) {
        setZero(d);
        return;
    }
    if (first > 0)
        std::memmove(d.digits, d.digits + first, static_cast<std::size_t>(last - first));
    d.exponent = static_cast<std::int16_t>(d.exponent - first);
    d.digitCount = static_cast<std::int16_t>(last - first);
}

// 1500 is written as "1500" with exponent 4, and normalizing leaves "15" with the same exponent.
// The result is exact, so a text target may pad it with zeros up to the scale.
void digitsOfInteger(Integer v, NumericDigits& d)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, v.magnitude).ptr;
    const auto n = static_cast<std::int16_t>(end - text);
    std::memcpy(d.digits, text, static_cast<std::size_t>(n));
    d.digitCount = n;
    d.exponent = n;
    d.negative = v.negative && v.magnitude != 0;
    d.approximate = 0;
    normalize(d);
}

// The 15 significant digits of a double from 1e-7 to 1e33 as a digit record, rounded as the
// rounding to a count of digits below does; false for other values.
bool fifteenDigits(double value, NumericDigits& d)
{
    std::uint64_t n = 0;
    int k = 0;
    // Gives n as a 15-digit integer and k as the power of ten of its first digit. For 12.5 these
    // are 125000000000000 and 1; after the zeros are stripped the record is "125" with exponent 2.
    if (!fifteenDigitInteger(std::fabs(value), n, k))
        return false;
    // Fifteen digits, the first not zero, written from the last without the trailing zeros.
    int count = 15;
    while (n % 10 == 0) {
        n /= 10;
        --count;
    }
    // Two digits at a time are copied from the pair table, from the end forwards. An odd count
    // leaves one digit, which is then the whole of n.
    int i = count;
    for (; i >= 2; i -= 2, n /= 100)
        std::memcpy(d.digits + i - 2, kDigitPairs + n % 100 * 2, 2);
    if (i == 1)
        d.digits[0] = static_cast<char>('0' + n);
    d.digitCount = static_cast<std::int16_t>(count);
    d.exponent = static_cast<std::int16_t>(k + 1);
    d.negative = value < 0;
    d.approximate = 1;
    return true;
}

// The significant digits of a double as ecvt rounds them, from the exact binary value.
void digitsOfDouble(double value, int significant, NumericDigits& d)
{
    // The integer route covers the usual range of magnitudes. Zero, very small and very large
    // values, and other digit counts go through the library's text below.
    if (significant == 15 && fifteenDigits(value, d))
        return;
    char text[48];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    // The shortest digits that read back as the value are, when there are at most 15 of them, also
    // its 15 digits rounded: 15-digit decimals lie more than an ulp apart. That case skips the
    // slower rounding to a given count of digits.
    const auto shortest = std::count_if(text, std::find(text, end, 'e'), [](char c) { return c >= '0' && c <= '9'; });
    // A double whose shortest form has more than 15 digits, or a request for another count, is
    // formatted again with exactly `significant` digits. The precision argument counts only those
    // behind the point, hence the minus one.
    if (significant != 15 || shortest > 15)
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, significant - 1).ptr;
    const char* p = text;
    d.negative = *p == '-';
    if (d.negative)
        ++p;
    int n = 0;
    for (; p < end && *p != 'e'; ++p)
        if (isAsciiDigit(static_cast<unsigned char>(*p)))
            d.digits[n++] = *p;
    int exponent = 0;
    if (p < end) {
        ++p;
        if (*p == '+')
            ++p;
        // Scientific text has one digit before the point and the record has none, so the record's
        // exponent is one higher: 1e-10 gives "1" with exponent -9.
        std::from_chars(p, end, exponent);
    }
    d.digitCount = static_cast<std::int16_t>(n);
    d.exponent = static_cast<std::int16_t>(exponent + 1);
    d.approximate = 1;
    normalize(d);
}

// ---- Reading

struct Working {
    // Tells which one of `integer`, `real` and `digits` holds the value. Integer is the default,
    // so the integer cases of the reader set only the value.
    enum Form {
        Int,
        Dbl,
        Digits
    } form = Int;
    // Kept for the writers because a fraction lost from a text is reported in cases where one lost
    // from a number is not.
    bool fromText = false;
    // A value that came as a float is written with fewer digits than a double.
    bool fromReal = false;
    Integer integer{};
    double real = 0;
    NumericDigits digits;
};

// Two digits per byte, with the sign in the low half of the last byte. The bytes 12 34 5C with
// scale 2 give "12345" and exponent 3, which is 123.45. A low half of D means negative and any
// other value there is read as positive.
int readPackedDecimal(const unsigned char* bytes, std::size_t length, int scale, NumericDigits& d)
{
    // The length is tested for 0 first, since 2 * length - 1 would otherwise wrap to a huge
    // number. The second part keeps the digits inside the record's array.
    if (length == 0 || 2 * length - 1 > kMaxNumericDigits)
        return failWith(kKindInvalidCharacterValue);
    int n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned high = bytes[i] >> 4, low = bytes[i] & 0xF;
        if (high > 9 || (i + 1 < length && low > 9))
            return failWith(kKindInvalidCharacterValue);
        d.digits[n++] = static_cast<char>('0' + high);
        if (i + 1 < length)
            d.digits[n++] = static_cast<char>('0' + low);
    }
    d.digitCount = static_cast<std::int16_t>(n);
    d.exponent = static_cast<std::int16_t>(n - scale);
    d.negative = (bytes[length - 1] & 0xF) == 0xD;
    d.approximate = 0;
    normalize(d);
    return 0;
}

// Stores the value in `w` and sets its form. The scale is used for packed decimal only; it is the
// same argument that later describes the target, so a caller with a packed source passes one scale
// for both.
int readSource(const ConversionContext& context, int kind, const void* data, std::size_t length, int scale, Working& w)
{
    switch (kind) {
    case VK_CHAR:
    case VK_APP_UTF8:
        w.form = Working::Digits;
        w.fromText = true;
        return parseNumberText({static_cast<const char*>(data), length},
                               kind == VK_APP_UTF8 ? ZoTextEncoding::Utf8 : context.narrow, w.digits);
    case VK_BIT: {
        const auto bit = loadValue<std::uint8_t>(data);
        // A bit holds 0 or 1, and another byte value is refused as malformed instead of being
        // taken as true.
        if (bit > 1)
            return failWith(kKindInvalidCharacterValue);
        w.integer = {false, bit};
        return 0;
    }
    case VK_TINYINT: {
        const auto v = loadValue<std::int8_t>(data);
        // Widened before the negation, because the smallest value of a type has no positive
        // counterpart in that type.
        w.integer = {v < 0, static_cast<std::uint64_t>(v < 0 ? -std::int64_t{v} : v)};
        return 0;
    }
    case VK_UTINYINT: w.integer = {false, loadValue<std::uint8_t>(data)}; return 0;
    case VK_SMALLINT: {
        const auto v = loadValue<std::int16_t>(data);
        w.integer = {v < 0, static_cast<std::uint64_t>(v < 0 ? -std::int64_t{v} : v)};
        return 0;
    }
    case VK_USMALLINT: w.integer = {false, loadValue<std::uint16_t>(data)}; return 0;
    case VK_INTEGER: {
        const auto v = loadValue<std::int32_t>(data);
        w.integer = {v < 0, static_cast<std::uint64_t>(v < 0 ? -std::int64_t{v} : v)};
        return 0;
    }
    case VK_UINTEGER: w.integer = {false, loadValue<std::uint32_t>(data)}; return 0;
    case VK_BIGINT: {
        const auto v = loadValue<std::int64_t>(data);
        // The magnitude of -2^63 only fits unsigned.
        w.integer = {v < 0, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v)};
        return 0;
    }
    case VK_UBIGINT: w.integer = {false, loadValue<std::uint64_t>(data)}; return 0;
    case VK_PACKED_DECIMAL:
        w.form = Working::Digits;
        return readPackedDecimal(static_cast<const unsigned char*>(data), length, scale, w.digits);
    case VK_NUMERIC: {
        std::memcpy(&w.digits, data, sizeof w.digits);
        w.form = Working::Digits;
        // The count comes from the caller's memory and bounds the loop below, so it is checked
        // before any digit is read.
        if (w.digits.digitCount < 1 || w.digits.digitCount > kMaxNumericDigits)
            return failWith(kKindInvalidCharacterValue);
        for (int i = 0; i < w.digits.digitCount; ++i)
            if (!isAsciiDigit(static_cast<unsigned char>(w.digits.digits[i])))
                return failWith(kKindInvalidCharacterValue);
        normalize(w.digits);
        return 0;
    }
    case VK_REAL:
        w.form = Working::Dbl;
        w.fromReal = true;
        w.real = loadValue<float>(data);
        return 0;
    case VK_DOUBLE:
        w.form = Working::Dbl;
        w.real = loadValue<double>(data);
        return 0;
    case VK_DATE: {
        const auto date = loadValue<SQL_DATE_STRUCT>(data);
        // Day number 0 stands for an invalid date.
        const std::int32_t day = dayNumber(date.year, date.month, date.day);
        if (day == 0)
            return failWith(kKindDatetimeFormat);
        w.integer = {false, static_cast<std::uint64_t>(day)};
        return 0;
    }
    case VK_TIME: {
        const auto time = loadValue<SQL_TIME_STRUCT>(data);
        // A time counts as seconds since midnight: 10:20:30 is 36000 + 1200 + 30 = 37230.
        w.integer = {false, std::uint64_t{time.hour} * 3600 + std::uint64_t{time.minute} * 60 + time.second};
        return 0;
    }
    case VK_TIMESTAMP: {
        const auto ts = loadValue<SQL_TIMESTAMP_STRUCT>(data);
        const std::int32_t day = dayNumber(ts.year, ts.month, ts.day);
        if (day == 0)
            return failWith(kKindDatetimeFormat);
        // Midnight is a whole day number and stays an integer, so it reaches integer, date and
        // text targets without floating-point rounding.
        if (ts.hour == 0 && ts.minute == 0 && ts.second == 0 && ts.fraction == 0) {
            w.integer = {false, static_cast<std::uint64_t>(day)};
            return 0;
        }
        const double seconds = ts.hour * 3600.0 + ts.minute * 60.0 + ts.second;
        w.form = Working::Dbl;
        // The time becomes the fraction of the day: noon adds 0.5. The nanoseconds are divided by
        // the nanoseconds of a day.
        w.real = day + seconds / 86400.0 + ts.fraction / (86400.0 * 1000000000.0);
        return 0;
    }
    default: return failWith(kKindConversionUnsupported);
    }
}

// ---- Writing from an integer

bool fits(Integer v, std::uint64_t negativeLimit, std::uint64_t positiveLimit)
{
    // Both limits are magnitudes. A negative limit of 0 thus refuses negative numbers for unsigned
    // targets.
    return v.negative ? v.magnitude <= negativeLimit : v.magnitude <= positiveLimit;
}

// Declared ahead because the integer and digit writers call each other. This cannot go round in
// circles: integers are handed over for text and decimal targets, digits for integer targets.
int writeDigits(const ConversionContext& context, NumericDigits& d, bool fromText, int targetKind, void* target,
                std::int32_t limit, int scale, Outcome& o);

int writeDayNumber(Integer v, int targetKind, void* target, Outcome& o)
{
    int year = 0, month = 0, day = 0;
    // Only the calendar's days have a date; anything else is refused, never wrapped.
    if (v.negative || v.magnitude < static_cast<std::uint64_t>(kFirstDayNumber) ||
        v.magnitude > static_cast<std::uint64_t>(kLastDayNumber) ||
        !dateFromDayNumber(static_cast<std::int32_t>(v.magnitude), year, month, day))
        return failWith(kKindOutOfRange);
    // A timestamp made from a whole day number has its time fields at zero.
    if (targetKind == VK_DATE) {
        const SQL_DATE_STRUCT date{static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                                   static_cast<SQLUSMALLINT>(day)};
        storeValue(target, date);
        o.length = sizeof date;
    } else {
        SQL_TIMESTAMP_STRUCT ts{};
        ts.year = static_cast<SQLSMALLINT>(year);
        ts.month = static_cast<SQLUSMALLINT>(month);
        ts.day = static_cast<SQLUSMALLINT>(day);
        storeValue(target, ts);
        o.length = sizeof ts;
    }
    return 0;
}

template <class T>
int storeChecked(Integer v, std::uint64_t negativeLimit, std::uint64_t positiveLimit, void* target, Outcome& o)
{
    if (!fits(v, negativeLimit, positiveLimit))
        return failWith(kKindOutOfRange);
    // Subtracting from 0 in unsigned arithmetic and then narrowing gives the negative value
    // without overflow: magnitude 128 becomes -128 for an 8-bit target. The range check above
    // makes the narrowing exact.
    const T value = v.negative ? static_cast<T>(0 - v.magnitude) : static_cast<T>(v.magnitude);
    storeValue(target, value);
    o.length = sizeof value;
    return 0;
}

// Stores integer kinds with their own limits and takes day numbers and seconds for dates and
// times. This is where doubles and digits for small integer kinds meet the exact range, after a
// coarser 32-bit or 64-bit check in their own writers.
int writeInteger(const ConversionContext& context, Integer v, int targetKind, void* target, std::int32_t limit,
                 int scale, Outcome& o)
{
    switch (targetKind) {
    case VK_BIT: return storeChecked<std::uint8_t>(v, 0, 1, target, o);
    case VK_TINYINT: return storeChecked<std::int8_t>(v, 128, 127, target, o);
    case VK_UTINYINT: return storeChecked<std::uint8_t>(v, 0, 255, target, o);
    case VK_SMALLINT: return storeChecked<std::int16_t>(v, 32768, 32767, target, o);
    case VK_USMALLINT: return storeChecked<std::uint16_t>(v, 0, 65535, target, o);
    case VK_INTEGER: return storeChecked<std::int32_t>(v, 2147483648u, 2147483647u, target, o);
    case VK_UINTEGER: return storeChecked<std::uint32_t>(v, 0, 4294967295u, target, o);
    case VK_BIGINT: return storeChecked<std::int64_t>(v, 9223372036854775808u, 9223372036854775807u, target, o);
    case VK_UBIGINT: return storeChecked<std::uint64_t>(v, 0, std::numeric_limits<std::uint64_t>::max(), target, o);
    case VK_REAL: {
        // The largest 64-bit magnitude is about 1.8e19, far inside the range of a float, so only
        // precision can be lost and no range check is needed.
        const float value = v.negative ? -static_cast<float>(v.magnitude) : static_cast<float>(v.magnitude);
        storeValue(target, value);
        o.length = sizeof value;
        return 0;
    }
    case VK_DOUBLE: {
        const double value = v.negative ? -static_cast<double>(v.magnitude) : static_cast<double>(v.magnitude);
        storeValue(target, value);
        o.length = sizeof value;
        return 0;
    }
    case VK_DATE:
    case VK_TIMESTAMP: return writeDayNumber(v, targetKind, target, o);
    case VK_TIME: {
        // 86399 is 23:59:59, the last second of a day. A larger count is refused, not wrapped to
        // the next day.
        if (!fits(v, 0, 86399))
            return failWith(kKindOutOfRange);
        const auto s = static_cast<unsigned>(v.magnitude);
        const SQL_TIME_STRUCT time{static_cast<SQLUSMALLINT>(s / 3600), static_cast<SQLUSMALLINT>(s / 60 % 60),
                                   static_cast<SQLUSMALLINT>(s % 60)};
        storeValue(target, time);
        o.length = sizeof time;
        return 0;
    }
    case VK_PACKED_DECIMAL:
    case VK_NUMERIC:
    case VK_CHAR:
    case VK_APP_UTF8:
    case VK_WCHAR:
    case VK_APP_UTF16: {
        // Text and decimals share the digit writer, so precision, scale and cut rules are the same
        // whatever the source was.
        NumericDigits d;
        digitsOfInteger(v, d);
        return writeDigits(context, d, false, targetKind, target, limit, scale, o);
    }
    default: return failWith(kKindConversionUnsupported);
    }
}

// ---- Writing from a double

enum class IntegerClass {
    None,
    Signed32,
    Unsigned32,
    Signed64,
    Unsigned64
};

// The class picks the first range check for a double or a digit record; the exact limits follow in
// writeInteger. Dates and times are listed because they are written from a whole day number or
// second count. A timestamp is absent since it needs the fraction as well.
IntegerClass integerClassOf(int kind)
{
    switch (kind) {
    case VK_TINYINT:
    case VK_SMALLINT:
    case VK_INTEGER:
    case VK_DATE: return IntegerClass::Signed32;
    case VK_BIT:
    case VK_UTINYINT:
    case VK_USMALLINT:
    case VK_UINTEGER:
    case VK_TIME: return IntegerClass::Unsigned32;
    case VK_BIGINT: return IntegerClass::Signed64;
    case VK_UBIGINT: return IntegerClass::Unsigned64;
    default: return IntegerClass::None;
    }
}

int writeDoubleTimestamp(double value, void* target, Outcome& o)
{
    // Exclusive bounds: the last day's fraction still belongs to it.
    if (!(value >= kFirstDayNumber && value < kLastDayNumber + 1.0))
        return failWith(kKindOutOfRange);
    // The whole part is the day and the fraction the time: a value ending in .5 gives 43200
    // seconds, which is 12:00:00.
    double dayPart = 0;
    const double fraction = splitDouble(value, dayPart);
    auto day = static_cast<std::int32_t>(dayPart);
    const double seconds = fraction * 86400.0;
    auto whole = static_cast<std::uint32_t>(seconds);
    // Rounded, not truncated, because a fraction of a day is seldom exact in binary and would
    // often come out just below the intended value.
    auto nanos = static_cast<std::uint32_t>(std::llround((seconds - whole) * 1e9));
    // Rounding the nanoseconds may reach a whole second, and that second the next day.
    if (nanos >= 1000000000u) {
        nanos -= 1000000000u;
        ++whole;
    }
    // Runs after the carry from the nanoseconds, since that carry may have made the 86400th
    // second.
    if (whole >= 86400u) {
        whole -= 86400u;
        ++day;
    }
    int year = 0, month = 0, dayOfMonth = 0;
    // The day is looked up only after both carries, so a carry beyond the last calendar day is
    // refused here.
    if (!dateFromDayNumber(day, year, month, dayOfMonth))
        return failWith(kKindOutOfRange);
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(year);
    ts.month = static_cast<SQLUSMALLINT>(month);
    ts.day = static_cast<SQLUSMALLINT>(dayOfMonth);
    ts.hour = static_cast<SQLUSMALLINT>(whole / 3600);
    ts.minute = static_cast<SQLUSMALLINT>(whole / 60 % 60);
    ts.second = static_cast<SQLUSMALLINT>(whole % 60);
    ts.fraction = nanos;
    storeValue(target, ts);
    o.length = sizeof ts;
    return 0;
}

// Handles the two floating-point targets first, because they accept values that the others refuse,
// and then timestamps, whole-number targets and digits. `fromText` and `fromReal` do not change
// the value; they select cut reporting and the number of digits.
int writeDouble(const ConversionContext& context, double value, bool fromReal, bool fromText, int targetKind,
                void* target, std::int32_t limit, int scale, Outcome& o)
{
    if (targetKind == VK_REAL) {
        // An infinity is refused here, while a NaN passes, since comparisons with it are false.
        if (std::fabs(value) > kRealMax)
            return failWith(kKindOutOfRange);
        const auto real = static_cast<float>(value);
        storeValue(target, real);
        o.length = sizeof real;
        return 0;
    }
    if (targetKind == VK_DOUBLE) {
        // Stored as it is, including NaN and infinities, because the test for finite values comes
        // later.
        storeValue(target, value);
        o.length = sizeof value;
        return 0;
    }
    if (!std::isfinite(value))
        return failWith(kKindOutOfRange);
    if (targetKind == VK_TIMESTAMP)
        return writeDoubleTimestamp(value, target, o);
    const IntegerClass integerClass = integerClassOf(targetKind);
    if (integerClass != IntegerClass::None) {
        // Tested on the full value: -0.5 has the whole part zero and would otherwise pass as the
        // bit 0.
        if (targetKind == VK_BIT && value < 0)
            return failWith(kKindOutOfRange);
        double whole = 0;
        const double fraction = splitDouble(value, whole);
        bool inRange = false;
        // The whole part is compared, so 2147483647.9 is in range for a 32-bit target and becomes
        // 2147483647. The 64-bit upper bounds are exclusive for the reason given at their
        // constants. The cast to an integer below depends on these checks.
        switch (integerClass) {
        case IntegerClass::Signed32: inRange = whole >= -2147483648.0 && whole <= 2147483647.0; break;
        case IntegerClass::Unsigned32: inRange = whole >= 0 && whole <= 4294967295.0; break;
        case IntegerClass::Signed64: inRange = whole >= -kTwo63 && whole < kTwo63; break;
        default: inRange = whole >= 0 && whole < kTwo64; break;
        }
        if (!inRange)
            return failWith(kKindOutOfRange);
        // A fraction lost from a number is noted for ODBC 2, for data going to the application and
        // for a bit; one lost from a text is noted in each case. Otherwise it is dropped silently.
        if (fraction != 0 && ((context.flags & (CF_ODBC2 | CF_TO_APP)) || fromText || targetKind == VK_BIT)) {
            o.cut = true;
            o.fromFraction = true;
        }
        // Negative zero compares as not below zero, so -0.4 reaches the integer writer as a plain
        // 0 and unsigned targets accept it.
        const bool negative = whole < 0;
        const Integer v{negative, static_cast<std::uint64_t>(negative ? -whole : whole)};
        return writeInteger(context, v, targetKind, target, limit, scale, o);
    }
    switch (targetKind) {
    case VK_PACKED_DECIMAL:
    case VK_NUMERIC:
    case VK_CHAR:
    case VK_APP_UTF8:
    case VK_WCHAR:
    case VK_APP_UTF16: {
        NumericDigits d;
        // The smaller count for a float hides the noise of its binary form: the float nearest to
        // 0.1 is 0.1 with 7 digits but 0.100000001490116 with 15.
        digitsOfDouble(value, (fromReal ? 7 : 15) + (limit == 38 ? 1 : 0), d);
        return writeDigits(context, d, fromText, targetKind, target, limit, scale, o);
    }
    default: return failWith(kKindConversionUnsupported);
    }
}

// ---- Writing from the digit record

// The integer part of the digits; false when it has more than `maxDigits` digits or exceeds
// `max`. The fraction digits are left to the caller.
bool integerOfDigits(const NumericDigits& d, int maxDigits, unsigned __int128 max, std::uint64_t& magnitude)
{
    const int integerDigits = d.exponent > 0 ? d.exponent : 0;
    // Limits the loop as well as the value: with at most 20 digits the 128-bit sum cannot overflow
    // before it is compared with `max`.
    if (integerDigits > maxDigits)
        return false;
    unsigned __int128 value = 0;
    // Positions behind the stored digits are zeros: "12" with exponent 4 gives 1200.
    for (int i = 0; i < integerDigits; ++i)
        value = value * 10 + (i < d.digitCount ? static_cast<unsigned>(d.digits[i] - '0') : 0u);
    if (value > max)
        return false;
    magnitude = static_cast<std::uint64_t>(value);
    return true;
}

int digitsToDouble(const NumericDigits& d, double& value)
{
    // The first digit of a normalized record is not zero, so an exponent of 310 means at least
    // 1e309, above the largest double. Exponent 309 may still fit and is left to the parser.
    if (d.exponent > 309)
        return failWith(kKindOutOfRange);
    char text[kMaxNumericDigits + 16];
    char* p = text;
    if (d.negative)
        *p++ = '-';
    std::memcpy(p, d.digits, static_cast<std::size_t>(d.digitCount));
    p += d.digitCount;
    *p++ = 'E';
    // The digits are written as an integer, so the exponent is reduced by their count: "125" with
    // exponent 2 becomes "125E-1", which is 12.5.
    p = std::to_chars(p, text + sizeof text, d.exponent - d.digitCount).ptr;
    // Every digit counts, so the double is the one nearest to the decimal value.
    const auto result = std::from_chars(text, p, value);
    // The library reports values that are too large and too small with the same code, and the
    // exponent tells them apart. Too small becomes a zero with the sign kept; too large is an
    // error.
    if (result.ec == std::errc::result_out_of_range) {
        if (d.exponent > 0)
            return failWith(kKindOutOfRange);
        value = d.negative ? -0.0 : 0.0;
    } else if (result.ec != std::errc{} || !std::isfinite(value)) {
        return failWith(kKindOutOfRange);
    }
    return 0;
}

// Writes `precision` digits and a sign half-byte. 12.5 with precision 5 and scale 2 fills the
// half-bytes 0 1 2 5 0 C, stored as 01 25 0C.
int writePackedDecimal(const ConversionContext& context, const NumericDigits& d, void* target, int precision, int scale,
                       Outcome& o)
{
    if (precision < 1 || precision > kMaxNumericDigits || scale < 0 || scale > precision)
        return failWith(kKindOutOfRange);
    const int integerDigits = d.exponent > 0 ? d.exponent : 0;
    if (!isZero(d) && integerDigits > precision - scale)
        return failWith(kKindOutOfRange);
    // Digits plus sign, rounded up to whole bytes: precision 4 and precision 5 both take 3 bytes.
    const int size = (precision + 2) / 2;
    unsigned char nibbles[kMaxNumericDigits + 2] = {};
    const int first = 2 * size - 1 - precision;  // 1 when the precision is even: a leading zero
    for (int i = 0; i < d.digitCount; ++i) {
        const int power = d.exponent - 1 - i;  // the digit stands for 10^power
        // Digits below the scale are left out, not rounded. A cut is noted for a digit other than
        // zero, and only when the context is not ODBC 3.
        if (power < -scale) {
            if (d.digits[i] != '0' && !context.odbc3())
                o.cut = true;
            continue;
        }
        nibbles[first + (precision - scale - 1 - power)] = static_cast<unsigned char>(d.digits[i] - '0');
    }
    // The sign is the last half-byte: D for negative, C otherwise.
    nibbles[2 * size - 1] = d.negative ? 0xD : 0xC;
    auto* out = static_cast<unsigned char*>(target);
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
    o.length = static_cast<std::size_t>(size);
    return 0;
}

int writeNumericDigits(const ConversionContext& context, const NumericDigits& d, bool fromText, void* target,
                       int precision, int scale, Outcome& o)
{
    NumericDigits out = d;
    std::uint16_t asked = 0;
    // The target is read before it is written: its `approximate` field carries the caller's
    // request, and 1 means that the digits are wanted without fitting. A caller must therefore set
    // that field before the conversion. It is copied bytewise, so the target needs no alignment.
    std::memcpy(&asked, static_cast<const char*>(target) + offsetof(NumericDigits, approximate), sizeof asked);
    if (asked != 1 && !isZero(d)) {
        const int integerDigits = d.exponent > 0 ? d.exponent : 0;
        if (integerDigits > precision - scale)
            return failWith(kKindOutOfRange);
        if (scale >= 0) {
            // 12.345 with scale 1 has exponent 2, so 3 digits are kept and the result is 12.3. For
            // 0.004 with scale 2 the exponent is -2, nothing is kept, and the value becomes zero.
            const int keep = d.exponent + scale;  // digits that stand at 10^-scale or above
            if (keep < d.digitCount) {
                if ((context.flags & (CF_ODBC2 | CF_TO_APP)) || fromText)
                    o.cut = true;
                if (keep <= 0) {
                    setZero(out);
                } else {
                    out.digitCount = static_cast<std::int16_t>(keep);
                    // A cut can expose zeros at the end: 10.05 with scale 1 keeps "100", which
                    // must go back to "1" for the record to stay in its normal form.
                    normalize(out);
                }
            }
        } else if (!context.toServer() && (integerDigits <= -scale || d.digitCount > d.exponent + scale)) {
            // With a negative scale the value must be a multiple of that power of ten. For scale
            // -2, 1200 passes, 1250 has a digit too many, and 50 has no digit at the hundreds or
            // above. Data going to the server is not tested.
            return failWith(kKindOutOfRange);
        }
        out.approximate = 0;
    }
    std::memcpy(target, &out, sizeof out);
    o.length = sizeof out;
    return 0;
}

// The plain and the exponent text of a number, written character by character up to a limit.
template <class Ch>
class NumberText {
public:
    // Works out the lengths of all parts once, so that a caller can choose between the plain and
    // the exponent form before writing anything. The digit record is held by reference: it must
    // outlive this object and must not change meanwhile.
    NumberText(const NumericDigits& d, int scale) : d_(d)
    {
        const int e = d.exponent, n = d.digitCount;
        // 12.5 has two integer digits and one remaining digit. 0.005 has exponent -2, so it has no
        // integer digits, two zeros after the point and one remaining digit, and is written ".005"
        // without a zero before the point.
        integerLength_ = e > 0 ? e : 0;
        leadingZeros_ = e < 0 ? -e : 0;
        remaining_ = e >= n ? 0 : (e > 0 ? n - e : n);
        const int fraction = leadingZeros_ + remaining_;
        // Exact numbers are filled with zeros up to the scale, so 12.5 with scale 3 becomes
        // "12.500". Approximate ones, which come from doubles, are not padded.
        padding_ = !d.approximate && scale > fraction ? scale - fraction : 0;
        point_ = remaining_ > 0 || e < 0 || (!d.approximate && scale > 0);
        plainLength_ = d.negative + integerLength_ + (point_ ? 1 + fraction + padding_ : 0);
    }

    // The stored length is 0 for a record without digits, which is written as a single "0".
    int plainLength() const { return plainLength_ == 0 ? 1 : plainLength_; }
    // The characters that must fit when the plain text is cut.
    int integerPartLength() const { return d_.exponent <= 0 ? 1 : d_.negative + d_.exponent; }
    int exponentFormLength(int digits) const
    {
        // For more than one digit the point takes the place of the first digit in the count:
        // "1.25E1" is 1 + 3 + 1 + 1 = 6 characters.
        return d_.negative + 1 + (digits > 1 ? digits : 0) + 1 + exponentLength();
    }

    int writePlain(Ch* out, int limit) const
    {
        int w = 0;
        // Counts each character but stores only those inside the limit, so the parts below need no
        // bounds test of their own. No terminator is written.
        auto put = [&](char c) {
            if (w < limit)
                out[w] = static_cast<Ch>(c);
            ++w;
        };
        if (plainLength_ == 0) {
            put('0');
            return w < limit ? w : limit;
        }
        if (d_.negative)
            put('-');
        for (int i = 0; i < integerLength_ && w < limit; ++i)
            put(i < d_.digitCount ? d_.digits[i] : '0');
        if (point_) {
            put('.');
            for (int i = 0; i < leadingZeros_ && w < limit; ++i)
                put('0');
            // The remaining digits are the last ones of the record, those that were not used
            // before the point.
            for (int i = d_.digitCount - remaining_; i < d_.digitCount && w < limit; ++i)
                put(d_.digits[i]);
            for (int i = 0; i < padding_ && w < limit; ++i)
                put('0');
        }
        return w < limit ? w : limit;
    }

    // The plain text when it fits whole: writePlain's characters without a limit to watch.
    int writePlainWhole(Ch* out) const
    {
        // There is no limit here: the caller must have compared plainLength with the room in its
        // buffer.
        if (plainLength_ == 0) {
            out[0] = static_cast<Ch>('0');
            return 1;
        }
        int w = 0;
        if (d_.negative)
            out[w++] = static_cast<Ch>('-');
        const int fromDigits = integerLength_ < d_.digitCount ? integerLength_ : d_.digitCount;
        for (int i = 0; i < fromDigits; ++i)
            out[w++] = static_cast<Ch>(d_.digits[i]);
        for (int i = fromDigits; i < integerLength_; ++i)
            out[w++] = static_cast<Ch>('0');
        if (point_) {
            out[w++] = static_cast<Ch>('.');
            for (int i = 0; i < leadingZeros_; ++i)
                out[w++] = static_cast<Ch>('0');
            for (int i = d_.digitCount - remaining_; i < d_.digitCount; ++i)
                out[w++] = static_cast<Ch>(d_.digits[i]);
            for (int i = 0; i < padding_; ++i)
                out[w++] = static_cast<Ch>('0');
        }
        return w;
    }

    // Writes the first `digits` digits without rounding, so `digits` must lie between 1 and the
    // record's count. There is no bounds check; the length has to be tested with
    // exponentFormLength first.
    int writeExponent(Ch* out, int digits) const
    {
        int w = 0;
        if (d_.negative)
            out[w++] = '-';
        out[w++] = static_cast<Ch>(d_.digits[0]);
        if (digits > 1) {
            out[w++] = '.';
            for (int i = 1; i < digits; ++i)
                out[w++] = static_cast<Ch>(d_.digits[i]);
        }
        out[w++] = 'E';
        const int length = exponentLength();
        for (int i = 0; i < length; ++i)
            out[w++] = static_cast<Ch>(exponentText_[i]);
        return w;
    }

private:
    const NumericDigits& d_;
    // The exponent's text, made when a text with an exponent is measured or written.
    int exponentLength() const
    {
        // The text is made on the first request and then kept. The exponent is one less than the
        // record's, since this form has one digit before the point. The array holds nothing until
        // this has run, which is why the writer asks for the length before it copies the
        // characters.
        if (exponentLength_ < 0)
            exponentLength_ = static_cast<int>(
                std::to_chars(exponentText_, exponentText_ + sizeof exponentText_, d_.exponent - 1).ptr -
                exponentText_);
        return exponentLength_;
    }

    int integerLength_, leadingZeros_, remaining_, padding_, plainLength_;
    mutable int exponentLength_ = -1;
    bool point_;
    mutable char exponentText_[8];
};

template <class Ch>
int writeNumberText(const ConversionContext& context, const NumericDigits& d, void* target, std::int32_t limitBytes,
                    int scale, Outcome& o)
{
    // The limit comes in bytes; for 16-bit characters an odd last byte is not used. A limit of
    // zero or below leaves no room at all.
    const int limit = limitBytes > 0 ? limitBytes / static_cast<int>(sizeof(Ch)) : 0;
    auto* out = static_cast<Ch*>(target);
    const std::uint16_t tooLong = context.toServer() && context.odbc3() ? kKindStringTooLong : kKindOutOfRange;
    const NumberText<Ch> text(d, scale);
    const int plain = text.plainLength();
    int written = 0, full = 0;
    // The forms are tried in order: whole plain text, then exponent form for approximate numbers,
    // then a cut. The double 1e20 with room for 10 characters does not fit plainly and becomes
    // "1E20" without loss.
    if (plain <= limit) {
        written = full = text.writePlainWhole(out);
    } else if (!d.approximate || d.exponent == 1) {
        // Fraction digits may be cut off, but never integer digits, since that would change the
        // size of the number. Exact numbers do not switch to an exponent, nor do those with one
        // integer digit, where it would save nothing.
        if (text.integerPartLength() > limit)
            return failWith(tooLong);
        written = text.writePlain(out, limit);
        full = plain;
        o.cut = true;
    } else if (const int whole = text.exponentFormLength(d.digitCount); whole <= limit) {
        written = full = text.writeExponent(out, d.digitCount);
    } else {
        o.cut = true;
        full = whole;
        // Plain text is cut when it is shorter than the full exponent form and its integer part
        // fits. The double 1234567.5 with limit 8 becomes "1234567." here.
        if (whole > plain && text.integerPartLength() <= limit) {
            written = text.writePlain(out, limit);
            full = plain;
        } else {
            // The same number with limit 5 has room for 2 characters beyond the shortest form
            // "1E6", so it becomes "1.2E6". One spare character does not help, because a second
            // digit also needs the point.
            const int room = limit - text.exponentFormLength(1);
            if (room < 0)
                return failWith(tooLong);
            const int digits = room >= 2 ? std::min<int>(d.digitCount, room) : 1;
            written = text.writeExponent(out, digits);
        }
    }
    // When the caller reports the cut itself it gets the length the whole text would have had,
    // otherwise the length written. Both are turned into bytes below.
    const int reported = o.cut && context.mode == CutReport::ByCaller ? full : written;
    o.length = static_cast<std::size_t>(reported) * sizeof(Ch);
    return 0;
}

// Expects a normalized record, because the fraction test and the zero test below read its form
// directly. `limit` means the precision for decimal targets and the room in bytes for text.
int writeDigits(const ConversionContext& context, NumericDigits& d, bool fromText, int targetKind, void* target,
                std::int32_t limit, int scale, Outcome& o)
{
    const IntegerClass integerClass = integerClassOf(targetKind);
    if (integerClass != IntegerClass::None) {
        // Tested on the record, so a value such as -0.4 is refused for a bit even though its
        // integer part is 0.
        if (targetKind == VK_BIT && d.negative)
            return failWith(kKindOutOfRange);
        // More digits than integer places means a fraction, and as there are no trailing zeros it
        // is not zero: "125" with exponent 2 is 12.5.
        if (d.digitCount > (d.exponent > 0 ? d.exponent : 0) && !isZero(d)) {
            o.cut = true;
            o.fromFraction = true;
        }
        const bool wide = integerClass == IntegerClass::Signed64 || integerClass == IntegerClass::Unsigned64;
        std::uint64_t magnitude = 0;
        // 20 and 10 are the digit counts of the largest unsigned 64-bit and 32-bit values. Smaller
        // kinds are checked again by the integer writer.
        if (!integerOfDigits(d, wide ? 20 : 10, wide ? std::numeric_limits<std::uint64_t>::max() : 4294967295u,
                             magnitude))
            return failWith(kKindOutOfRange);
        // This is the limit for signed kinds; a negative number for an unsigned kind passes here
        // and is refused by the integer writer.
        if (d.negative && magnitude > (wide ? 9223372036854775808u : 2147483648u))
            return failWith(kKindOutOfRange);
        // The sign is dropped when only a fraction was negative, so -0.4 is stored as 0 in an
        // unsigned target.
        return writeInteger(context, {d.negative != 0 && magnitude != 0, magnitude}, targetKind, target, limit, scale,
                            o);
    }
    switch (targetKind) {
    case VK_REAL:
    case VK_DOUBLE:
    case VK_TIMESTAMP: {
        double value = 0;
        if (digitsToDouble(d, value))
            return 1;
        // The value counts as a double here, not as a float, but keeps the note that it came from
        // a text.
        return writeDouble(context, value, false, fromText, targetKind, target, limit, scale, o);
    }
    case VK_PACKED_DECIMAL: return writePackedDecimal(context, d, target, limit, scale, o);
    case VK_NUMERIC: return writeNumericDigits(context, d, fromText, target, limit, scale, o);
    case VK_CHAR:
    case VK_APP_UTF8: return writeNumberText<char>(context, d, target, limit, scale, o);
    case VK_WCHAR:
    case VK_APP_UTF16: return writeNumberText<char16_t>(context, d, target, limit, scale, o);
    default: return failWith(kKindConversionUnsupported);
    }
}

}  // namespace

std::size_t plainNumberText(NumericDigits& d, int scale, char* out, std::size_t limit) noexcept
{
    // Changes the caller's record. The text writer needs the normal form to place the point and to
    // count the digits.
    normalize(d);
    const NumberText<char> text(d, scale);
    const auto length = static_cast<std::size_t>(text.plainLength());
    // Nothing is cut here: a text that does not fit is not started and 0 is returned. No
    // terminator is added, so the returned length is the only end mark.
    if (length > limit)
        return 0;
    return static_cast<std::size_t>(text.writePlainWhole(out));
}

std::size_t plainDoubleText(double value, char* out, std::size_t limit) noexcept
{
    // NaN and infinities have no plain number text, so they give 0, like a text that is too long.
    if (!std::isfinite(value))
        return 0;
    NumericDigits digits;
    digitsOfDouble(value, 15, digits);
    // Scale 0 and an approximate record mean that no zeros are added at the end.
    const NumberText<char> text(digits, 0);
    const auto length = static_cast<std::size_t>(text.plainLength());
    if (length > limit)
        return 0;
    return static_cast<std::size_t>(text.writePlainWhole(out));
}

int parseNumberText(std::string_view text, ZoTextEncoding narrow, NumericDigits& out) noexcept
{
    const std::size_t end = trimmedLength(text, narrow);
    std::size_t i = skipSpaces(text, narrow);
    // Text of white space alone is malformed, not zero.
    if (i >= end)
        return failWith(kKindInvalidCharacterValue);
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
        // White space is also accepted between the sign and the first digit.
        i += skipSpaces(text.substr(i, end - i), narrow);
    }
    // The exponent counts places before the point from the first digit that is not zero. "1200.50"
    // gives "12005" with exponent 4; "0.0012" gives "12" with exponent -2.
    int exponent = 0, count = 0, pendingZeros = 0;
    bool point = false, anyDigit = false;
    for (; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '.') {
            if (point)
                return failWith(kKindInvalidCharacterValue);
            point = true;
            continue;
        }
        if (!isAsciiDigit(c))
            break;
        anyDigit = true;
        if (!point)
            ++exponent;
        if (c == '0') {
            if (count == 0) {
                // A leading zero: before the point it counts for nothing, after it it lowers the exponent.
                --exponent;
            } else {
                // Zeros after a significant digit wait until another such digit follows. Those at
                // the end are never stored, so the record comes out normalized and they do not use
                // up the digit limit.
                ++pendingZeros;
            }
            continue;
        }
        if (count + pendingZeros + 1 > kMaxTextDigits)
            return failWith(kKindInvalidCharacterValue);
        for (; pendingZeros > 0; --pendingZeros)
            out.digits[count++] = '0';
        out.digits[count++] = static_cast<char>(c);
    }
    // Refuses a text with a sign or a point but no digit.
    if (!anyDigit)
        return failWith(kKindInvalidCharacterValue);
    if (i < end) {
        if (text[i] != 'E' && text[i] != 'e')
            return failWith(kKindInvalidCharacterValue);
        std::string_view tail = text.substr(i + 1, end - i - 1);
        // Four characters, including a sign and white space, hold the exponent to at most 9999, so
        // the sum below cannot overflow.
        if (tail.size() > 4)
            return failWith(kKindInvalidCharacterValue);
        tail.remove_prefix(skipSpaces(tail, narrow));
        bool negativeExponent = false;
        if (!tail.empty() && (tail.front() == '+' || tail.front() == '-')) {
            negativeExponent = tail.front() == '-';
            tail.remove_prefix(1);
        }
        int value = 0;
        for (const char c : tail) {
            if (!isAsciiDigit(static_cast<unsigned char>(c)))
                return failWith(kKindInvalidCharacterValue);
            value = value * 10 + (c - '0');
        }
        exponent += negativeExponent ? -value : value;
    }
    // Any spelling of zero, with a sign, with decimals or with an exponent, gives the same record
    // without a minus.
    if (count == 0) {
        setZero(out);
        out.approximate = 0;
        return 0;
    }
    // The record's exponent has 16 bits. The sum is checked as an int before it is narrowed.
    if (exponent > std::numeric_limits<std::int16_t>::max() || exponent < std::numeric_limits<std::int16_t>::min())
        return failWith(kKindOutOfRange);
    out.exponent = static_cast<std::int16_t>(exponent);
    out.digitCount = static_cast<std::int16_t>(count);
    out.negative = negative;
    out.approximate = 0;
    return 0;
}

// Reads, writes, then reports. A failure has already been posted where it was found, so the steps
// here only pass it on.
int convertScalarValue(const ConversionContext& context, int sourceKind, const void* data, std::size_t length,
                       int targetKind, void* target, std::size_t* resultLength, std::int32_t limit, int scale) noexcept
{
    Working w;
    if (readSource(context, sourceKind, data, length, scale, w))
        return 1;
    Outcome o;
    int rc = 0;
    switch (w.form) {
    case Working::Int: rc = writeInteger(context, w.integer, targetKind, target, limit, scale, o); break;
    case Working::Dbl:
        // Copies the bits, so NaN and infinity arrive unchanged; the double writer would refuse
        // the infinity.
        if (sourceKind == VK_REAL && targetKind == VK_REAL) {
            std::memcpy(target, data, sizeof(float));
            o.length = sizeof(float);
            break;
        }
        rc = writeDouble(context, w.real, w.fromReal, w.fromText, targetKind, target, limit, scale, o);
        break;
    case Working::Digits: rc = writeDigits(context, w.digits, w.fromText, targetKind, target, limit, scale, o); break;
    }
    if (rc)
        return 1;
    // Only a conversion that has otherwise succeeded reports a cut. The flag separates text, bits
    // and dropped fractions from other cuts. If the context makes the cut an error, the target has
    // already been written but the result length is left alone.
    if (o.cut && reportCut(context, isTextKind(targetKind) || targetKind == VK_BIT || o.fromFraction))
        return 1;
    if (resultLength)
        *resultLength = o.length;
    return 0;
}

int parseGuidText(std::string_view text, SQLGUID& guid) noexcept
{
    // One character less than the full length is enough, because the closing brace is not read.
    // The hyphens are skipped by position and not compared either.
    if (text.size() < kGuidTextLength - 1 || text[0] != '{')
        return 1;
    unsigned char bytes[8];
    if (hexToBytes(bytes, text.data() + 1, 8))
        return 1;
    // The text shows this field with its highest byte first, so it is put together by shifts and
    // does not depend on the byte order of the machine.
    guid.Data1 = static_cast<decltype(guid.Data1)>(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                                   std::uint32_t{bytes[2]} << 8 | bytes[3]);
    if (hexToBytes(bytes, text.data() + 10, 4))
        return 1;
    guid.Data2 = static_cast<decltype(guid.Data2)>(bytes[0] << 8 | bytes[1]);
    if (hexToBytes(bytes, text.data() + 15, 4))
        return 1;
    guid.Data3 = static_cast<decltype(guid.Data3)>(bytes[0] << 8 | bytes[1]);
    // The last eight bytes are a plain byte sequence and are filled directly. On failure the
    // structure may be partly written, and no message is posted: the caller gets only the 1.
    if (hexToBytes(guid.Data4, text.data() + 20, 4) || hexToBytes(guid.Data4 + 2, text.data() + 25, 12))
        return 1;
    return 0;
}

void formatGuidText(const SQLGUID& guid, char (&text)[kGuidTextLength + 1]) noexcept
{
    const std::uint32_t d1 = guid.Data1;
    // The first three fields are laid out with the highest byte first, the order in which the
    // reader above takes them. The last field is copied in its stored order.
    const unsigned char first[8] = {
        static_cast<unsigned char>(d1 >> 24),        static_cast<unsigned char>(d1 >> 16),
        static_cast<unsigned char>(d1 >> 8),         static_cast<unsigned char>(d1),
        static_cast<unsigned char>(guid.Data2 >> 8), static_cast<unsigned char>(guid.Data2),
        static_cast<unsigned char>(guid.Data3 >> 8), static_cast<unsigned char>(guid.Data3),
    };
    text[0] = '{';
    bytesToHex(text + 1, first, 4);
    text[9] = '-';
    bytesToHex(text + 10, first + 4, 2);
    text[14] = '-';
    bytesToHex(text + 15, first + 6, 2);
    text[19] = '-';
    bytesToHex(text + 20, guid.Data4, 2);
    text[24] = '-';
    bytesToHex(text + 25, guid.Data4 + 2, 6);
    text[37] = '}';
    text[38] = '\0';
}

std::size_t int16ToText(char* buffer, std::int16_t value) noexcept
{
    // "-32768" needs six characters, so with the terminator the buffer must hold at least seven.
    const auto end = std::to_chars(buffer, buffer + 6, value).ptr;
    *end = '\0';
    return static_cast<std::size_t>(end - buffer);
}

// Cuts towards zero and gives both parts the sign of the value: -2.7 becomes -2 and about -0.7.
double splitDouble(double value, double& integerPart) noexcept { return std::modf(value, &integerPart); }

// The value is m * 2^q; its digits are round(m * 2^q * 10^s) for the s that leaves 15 digits
// before the point, in 128-bit integers.
bool fifteenDigitInteger(double magnitude, std::uint64_t& digits, int& power) noexcept
{
    using u128 = unsigned __int128;
    static constexpr std::uint64_t kPowers[] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000,
                                                10000000000000000000u};
    // Written as a negated range so that NaN is refused too. The bounds keep the intermediate
    // products inside 128 bits and the table index inside the table, so widening them means
    // checking both again.
    if (!(magnitude >= 1e-7 && magnitude < 1e33))
        return false;
    std::uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    // Puts back the leading 1 bit that a double does not store. All values in this range are
    // normal numbers, so it is always implied.
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
    const int q = biased - 1075;
    // floor(e * log10(2)) for the binary exponent e (exact for |e| below 1650): k is the leading
    // digit's power of ten or one less.
    int k = ((biased - 1023) * 78913) >> 18;
    // Runs at most twice, since the estimate is at most one too low. For 12.5 k starts at 0 and
    // gives 16 digits; with k = 1 the result is 125000000000000.
    for (;;) {
        const int s = 14 - k;
        u128 numerator = m, quotient = 0;
        bool above = false, half = false;  // what was dropped: more than half a unit, exactly half
        if (s >= 0) {
            // Values below 1e15: m * 10^s shifted right by -q, so no division.
            numerator = s <= 19 ? numerator * kPowers[s] : numerator * kPowers[19] * kPowers[s - 19];
            // In this branch the binary exponent is at most 49, so q is -3 or less. The shift is
            // thus positive and `middle` is well defined.
            const int shift = -q;
            quotient = numerator >> shift;
            const u128 rest = numerator & ((u128{1} << shift) - 1), middle = u128{1} << (shift - 1);
            above = rest > middle;
            half = rest == middle;
        } else {
            // For larger values digits are divided away. The power of two goes to whichever side
            // keeps both numbers whole, so the remainder is exact.
            u128 denominator = kPowers[-s];
            if (q >= 0)
                numerator <<= q;
            else
                denominator <<= -q;
            quotient = numerator / denominator;
            const u128 rest = numerator - quotient * denominator;
            above = 2 * rest > denominator;
            half = 2 * rest == denominator;
        }
        // 16 digits mean that k was one too low. The retry starts from the original value and not
        // from this quotient, so nothing is rounded twice.
        if (quotient >= kPowers[15]) {
            ++k;
            continue;
        }
        // An exact half goes to the even neighbour, anything above a half goes up.
        if (above || (half && (quotient & 1)))
            ++quotient;
        // Rounding up fifteen nines gives 10^15, which has one digit too many: 999999999999999.875
        // becomes 100000000000000 with power 15.
        if (quotient == kPowers[15]) {
            quotient = kPowers[14];
            ++k;
        }
        digits = static_cast<std::uint64_t>(quotient);
        power = k;
        return true;
    }
}

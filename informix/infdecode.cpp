// informix/infdecode.cpp
//
// The Informix value forms as the conversion engine reads them. The text forms of DATETIME are
// laid over the template "1200-01-01 00:00:00.00000", so fields the qualifier lacks read as the
// template's; the C types that parse a date or time get the template to its end, text C types
// only the qualifier's fields. Every read is bounded by the capacity of the column's buffer, not
// by what its type promises, so a short buffer can never be read past.
#include "informix/infdecode.h"

#include <sqlext.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/zodate.h"
#include "statement/basescalar.h"

namespace {
constexpr char kTemplate[] = "1200-01-01 00:00:00.00000";
constexpr unsigned kTemplateLength = sizeof kTemplate - 1;
// Informix day 0 is 1899-12-31, Julian day 2415020.
constexpr std::int32_t kInformixDayZero = 2415020;

// Template positions of a field's first character, by qualifier unit (YEAR 0 ... SECOND 10,
// FRACTION 11 to 15), and of the last character a qualifier ending in that unit takes.
unsigned startPosition(unsigned unit)
{
    static constexpr unsigned positions[] = {0, 0, 5, 5, 8, 8, 11, 11, 14, 14, 17};
    return unit <= kSQLIUnitSecond ? positions[unit] : 20;
}
unsigned endPosition(unsigned unit)
{
    static constexpr unsigned positions[] = {3, 3, 6, 6, 9, 9, 12, 12, 15, 15, 18};
    return unit <= kSQLIUnitSecond ? positions[unit] : 19 + (unit - kSQLIUnitSecond);
}

void putDigits(char* at, unsigned value, unsigned width)
{
    for (unsigned i = width; i-- > 0; value /= 10)
        at[i] = static_cast<char>('0' + value % 10);
}

bool holds(const SQLIValue& column, std::size_t size) { return column.data && column.capacity >= size; }

// Text stored NUL-terminated in the buffer: its length, never past the last byte of the buffer.
std::size_t storedTextLength(const SQLIValue& column)
{
    const auto* text = static_cast<const char*>(column.data);
    const void* nul = std::memchr(text, '\0', column.capacity);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : column.capacity;
}

}  // namespace

void infDecimalDigits(const SQLIDecimal& value, NumericDigits& out)
{
    out.approximate = 0;
    const int pairs = value.digitCount < 0 ? 0 : value.digitCount;
    if (pairs == 0 || pairs > static_cast<int>(SQLIDecimal::kDigitLimit)) {
        out.exponent = 1, out.digitCount = 1, out.negative = 0;
        out.digits[0] = '0';
        return;
    }
    for (int i = 0; i < pairs; ++i) {
        const unsigned pair = value.digits[i] % 100u;
        out.digits[2 * i] = static_cast<char>('0' + pair / 10);
        out.digits[2 * i + 1] = static_cast<char>('0' + pair % 10);
    }
    out.digitCount = static_cast<std::int16_t>(2 * pairs);
    out.exponent = static_cast<std::int16_t>(2 * value.exponent);
    out.negative = value.sign == 0;
}

std::size_t infDoubleText(double value, char* out, std::size_t limit)
{
    const bool negative = std::signbit(value);
    const double magnitude = negative ? -value : value;
    std::uint64_t digits = 0;
    int k = 0;
    if (!(magnitude < 1e15) || !fifteenDigitInteger(magnitude, digits, k))
        return 0;
    // The 15 digits, the first not zero, without the zeros after the last that is not: in two
    // 32-bit halves, the first seven digits and the last eight, which divide faster.
    char d[32] = {};
    auto high = static_cast<std::uint32_t>(digits / 100000000), low = static_cast<std::uint32_t>(digits % 100000000);
    for (int i = 13; i >= 7; i -= 2, low /= 100)
        std::memcpy(d + i, kDigitPairs + low % 100 * 2, 2);
    for (int i = 5; i >= 1; i -= 2, high /= 100)
        std::memcpy(d + i, kDigitPairs + high % 100 * 2, 2);
    d[0] = static_cast<char>('0' + high);
    int count = 15;
    while (d[count - 1] == '0')
        --count;
    // The engine's plain form of approximate digits: ".5" for a half, no padding.
    const int e = k + 1;
    const int integerLength = e > 0 ? e : 0;
    const int leadingZeros = e < 0 ? -e : 0;
    const int remaining = e >= count ? 0 : (e > 0 ? count - e : count);
    const bool point = remaining > 0 || e < 0;
    const auto length = static_cast<std::size_t>(negative + integerLength + (point ? 1 + leadingZeros + remaining : 0));
    if (length > limit)
        return 0;
    char* w = out;
    if (negative)
        *w++ = '-';
    // Moves of 16 characters, whatever the digits' count: `out` has the room.
    const int fromDigits = integerLength < count ? integerLength : count;
    std::memcpy(w, d, 16);
    w += fromDigits;
    for (int i = fromDigits; i < integerLength; ++i)
        *w++ = '0';
    if (point) {
        *w++ = '.';
        for (int i = 0; i < leadingZeros; ++i)
            *w++ = '0';
        std::memcpy(w, d + count - remaining, 16);
    }
    return length;
}

void infInt8Digits(const SQLIInt8& value, NumericDigits& out)
{
    const std::uint64_t magnitude = std::uint64_t{value.high} << 32 | value.low;
    out.approximate = 0;
    out.negative = value.sign == -1 && magnitude != 0;
    char* const end = std::to_chars(out.digits, out.digits + 20, magnitude).ptr;
    auto count = static_cast<std::int16_t>(end - out.digits);
    out.exponent = count;
    while (count > 1 && out.digits[count - 1] == '0')
        --count;
    out.digitCount = count;
    if (magnitude == 0)
        out.exponent = 1;
}

namespace {

InfDecodeResult dateTimeText(const SQLIValue& column, SQLSMALLINT sqlType, SQLSMALLINT cType, InfDecodeScratch& scratch,
                             InfDecodedValue& out)
{
    if (!holds(column, sizeof(SQLIDateTime)))
        return InfDecodeResult::Unsupported;
    SQLIDateTime value;
    std::memcpy(&value, column.data, sizeof value);
    const unsigned startUnit = column.length >> 4 & 0xF, endUnit = column.length & 0xF;
    if (startUnit > endUnit || endUnit > kSQLIUnitFraction5)
        return InfDecodeResult::Unsupported;
    const unsigned start = startPosition(startUnit), end = endPosition(endUnit);
    char* text = scratch.text;
    std::memcpy(text, kTemplate, kTemplateLength);
    // A field is written when the qualifier's range covers its first character.
    const auto covers = [&](unsigned position) { return start <= position && position <= end; };
    if (covers(0))
        putDigits(text, value.year % 10000u, 4);
    const struct {
        unsigned position, value;
    } fields[] = {{5, value.month}, {8, value.day}, {11, value.hour}, {14, value.minute}, {17, value.second}};
    for (const auto& field : fields)
        if (covers(field.position))
            putDigits(text + field.position, field.value % 100u, 2);
    if (covers(20))
        putDigits(text + 20, value.fraction / 10000u % 100000u, 5);

    const bool parsed = cType == SQL_C_TYPE_DATE || cType == SQL_C_TYPE_TIME || cType == SQL_C_TYPE_TIMESTAMP;
    const unsigned from =
        sqlType == SQL_TYPE_TIMESTAMP && (cType == SQL_C_TYPE_DATE || cType == SQL_C_TYPE_TIMESTAMP) ? 0 : start;
    const unsigned to = parsed ? kTemplateLength : end + 1;
    out = {text + from, to - from, VK_CHAR};
    return InfDecodeResult::Value;
}

InfDecodeResult intervalText(const SQLIValue& column, SQLSMALLINT cType, InfDecodeScratch& scratch,
                             InfDecodedValue& out)
{
    if (!holds(column, 1))
        return InfDecodeResult::Unsupported;
    // The fetched text is a blank and the interval: quoted, it is the literal an interval C type
    // reads.
    const auto* stored = static_cast<const char*>(column.data);
    std::size_t length = storedTextLength(column);
    if (length > InfDecodeScratch::kTextSize - 1)
        length = InfDecodeScratch::kTextSize - 1;
    const std::size_t body = length > 0 ? length - 1 : 0;
    if (cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND) {
        scratch.text[0] = '\'';
        std::memcpy(scratch.text + 1, stored + (length - body), body);
        scratch.text[body + 1] = '\'';
        out = {scratch.text, body + 2, VK_CHAR};
    } else {
        out = {stored + (length - body), body, VK_CHAR};
    }
    return InfDecodeResult::Value;
}

// A fixed form of `size` bytes handed over as it is.
InfDecodeResult fixedForm(const SQLIValue& column, std::size_t size, int kind, InfDecodedValue& out)
{
    if (!holds(column, size))
        return InfDecodeResult::Unsupported;
    out = {column.data, size, kind};
    return InfDecodeResult::Value;
}
}  // namespace

InfDecodeResult decodeInfValue(const SQLIValue& column, SQLSMALLINT sqlType, SQLSMALLINT cType,
                               InfDecodeScratch& scratch, InfDecodedValue& out)
{
    if (column.isNull())
        return InfDecodeResult::Null;
    if (column.isSmartLob())
        return InfDecodeResult::LargeObject;
    switch (column.type()) {
    case SQLI_TYPE_CHAR:
    case SQLI_TYPE_NCHAR:
    case SQLI_TYPE_VARCHAR:
    case SQLI_TYPE_NVARCHAR:
    case SQLI_TYPE_LVARCHAR:
        if (!holds(column, 1))
            return InfDecodeResult::Unsupported;
        // A buffer is one byte longer than its longest text, so the terminator always fits.
        out = {column.data, storedTextLength(column), VK_CHAR};
        return InfDecodeResult::Value;
    case SQLI_TYPE_SMALLINT: return fixedForm(column, 2, VK_SMALLINT, out);
    case SQLI_TYPE_INTEGER:
    case SQLI_TYPE_SERIAL: return fixedForm(column, 4, VK_INTEGER, out);
    case SQLI_TYPE_FLOAT: return fixedForm(column, 8, VK_DOUBLE, out);
    case SQLI_TYPE_SMALLFLOAT: return fixedForm(column, 4, VK_REAL, out);
    case SQLI_TYPE_BOOLEAN: return fixedForm(column, 1, VK_UTINYINT, out);
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY: {
        if (cType == SQL_C_BINARY)
            return fixedForm(column, sizeof(SQLIDecimal), VK_BINARY, out);
        if (!holds(column, sizeof(SQLIDecimal)))
            return InfDecodeResult::Unsupported;
        SQLIDecimal value;
        std::memcpy(&value, column.data, sizeof value);
        infDecimalDigits(value, scratch.digits);
        out = {&scratch.digits, sizeof scratch.digits, VK_NUMERIC};
        return InfDecodeResult::Value;
    }
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8: {
        if (cType == SQL_C_BINARY)
            return fixedForm(column, sizeof(SQLIInt8), VK_BINARY, out);
        if (!holds(column, sizeof(SQLIInt8)))
            return InfDecodeResult::Unsupported;
        SQLIInt8 value;
        std::memcpy(&value, column.data, sizeof value);
        infInt8Digits(value, scratch.digits);
        out = {&scratch.digits, sizeof scratch.digits, VK_NUMERIC};
        return InfDecodeResult::Value;
    }
    case SQLI_TYPE_DATE: {
        if (!holds(column, 4))
            return InfDecodeResult::Unsupported;
        std::int32_t day;
        std::memcpy(&day, column.data, sizeof day);
        int year = 0, month = 0, dayOfMonth = 0;
        // Added in 64 bits: a day number near the 32-bit limits must not wrap into the calendar.
        const std::int64_t julian = std::int64_t{day} + kInformixDayZero;
        if (julian < kFirstDayNumber || julian > kLastDayNumber ||
            !dateFromDayNumber(static_cast<std::int32_t>(julian), year, month, dayOfMonth))
            return InfDecodeResult::DateOutOfRange;
        scratch.date = {static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                        static_cast<SQLUSMALLINT>(dayOfMonth)};
        out = {&scratch.date, sizeof scratch.date, VK_DATE};
        return InfDecodeResult::Value;
    }
    case SQLI_TYPE_DATETIME: return dateTimeText(column, sqlType, cType, scratch, out);
    case SQLI_TYPE_INTERVAL: return intervalText(column, cType, scratch, out);
    case SQLI_TYPE_BYTE:
    case SQLI_TYPE_TEXT: return InfDecodeResult::LargeObject;
    default: return InfDecodeResult::Unsupported;
    }
}

// informix/infdirect.cpp
//
// The direct writers of the fetch: a bound or SQLGetData column of a common type read as text
// (SQL_C_CHAR, or SQL_C_WCHAR in UTF-16 or UTF-8) is written from the row's bytes as the server
// sent them straight into the application's buffer, by a writer chosen once per transfer plan,
// so a row read only by writers need not be decoded at all. A writer writes a value whole or not
// at all: a value that would be cut, a buffer below a type's minimum, a row with no wire bytes (a
// spooled or translated one) or a form it does not know goes to the conversion engine, which
// posts what applies, so the answers (texts, lengths, SQLSTATEs) are the engine's in every case.
#include <sqlext.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/basereencode.h"
#include "framework/basestring.h"
#include "informix/infdecode.h"
#include "informix/infstmt.h"
#include "sqli/SQLIValueNumeric.h"
#include "statement/basescalar.h"

namespace {
// What a writer number holds: the writer kind in bits 0-3, the UTF-16 flag in bit 4, the
// minimum buffer a date-time text needs (in characters) in bits 8-15, the column's scale in
// bits 16-31.
enum Writer : std::uint32_t {
    kSmallInt = 1,
    kInteger = 2,
    kNumber = 3,  // INT8 of a scale: the digit record the decoder makes
    kDouble = 4,
    kText = 5,
    kDateTime = 6,
    kInt8 = 7,
    kDecimal = 8,
};
constexpr std::uint32_t kWideFlag = 0x10;
// The engine's character limit of a DOUBLE's text, and the one limit at which it takes 16 digits.
constexpr std::size_t kDoubleTextLimit = 22;
constexpr std::size_t kSixteenDigitLimit = 38;

int makeWriter(Writer kind, bool wide, unsigned minimum, int scale)
{
    return static_cast<int>(kind | (wide ? kWideFlag : 0) | (minimum & 0xFFu) << 8 |
                            static_cast<std::uint32_t>(static_cast<std::uint16_t>(scale)) << 16);
}

SQLSMALLINT currentType(SQLSMALLINT t) { return t >= SQL_DATE && t <= SQL_TIMESTAMP ? t + 82 : t; }

// ASCII text into the buffer as narrow or UTF-16 characters with the terminator, when it all
// fits; false leaves the buffer untouched.
bool putAscii(BaseOutString& out, const char* text, std::size_t length, bool wide)
{
    const std::size_t unit = wide ? 2 : 1;
    if (out.bufferLength() < static_cast<SQLLEN>((length + 1) * unit))
        return false;
    auto* buffer = static_cast<unsigned char*>(out.buffer());
    if (wide) {
        for (std::size_t i = 0; i < length; ++i) {
            const auto c = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
            std::memcpy(buffer + 2 * i, &c, 2);
        }
        buffer[2 * length] = buffer[2 * length + 1] = 0;
    } else {
        std::memcpy(buffer, text, length);
        buffer[length] = 0;
    }
    out.setResultLength(static_cast<SQLLEN>(length * unit));
    return true;
}

// The two digits of a byte's value modulo 100, by the byte: a date-time field as the decoder
// keeps it (an out-of-range byte keeps its last two digits).
constexpr auto kBytePairs = [] {
    std::array<char, 512> pairs{};
    for (unsigned b = 0; b < 256; ++b) {
        pairs[2 * b] = static_cast<char>('0' + b % 100 / 10);
        pairs[2 * b + 1] = static_cast<char>('0' + b % 10);
    }
    return pairs;
}();

// The decimal digits of `v` at `out`, which has room for 24 characters: their count. By pairs,
// 32-bit below 10^8, as std::to_chars writes them.
std::size_t putUnsigned(std::uint64_t v, char* out)
{
    // Written back from the middle, so the move of 24 characters stays inside.
    char digits[48];
    char* const end = digits + 24;
    char* p = end;
    while (v >= 100000000) {
        auto low = static_cast<std::uint32_t>(v % 100000000);
        v /= 100000000;
        for (int i = 0; i < 4; ++i, low /= 100)
            std::memcpy(p -= 2, kDigitPairs + 2 * (low % 100), 2);
    }
    auto high = static_cast<std::uint32_t>(v);
    for (; high >= 100; high /= 100)
        std::memcpy(p -= 2, kDigitPairs + 2 * (high % 100), 2);
    if (high >= 10)
        std::memcpy(p -= 2, kDigitPairs + 2 * high, 2);
    else
        *--p = static_cast<char>('0' + high);
    std::memcpy(out, p, 24);
    return static_cast<std::size_t>(end - p);
}

// A signed value's text: a minus sign before a negative one's magnitude.
std::size_t putSigned(std::int64_t v, char* out)
{
    if (v >= 0)
        return putUnsigned(static_cast<std::uint64_t>(v), out);
    *out = '-';
    return 1 + putUnsigned(0 - static_cast<std::uint64_t>(v), out + 1);
}

// A DATETIME's text for a text C type, from its wire bytes (an exponent byte naming the first
// unit, then one base-100 byte per unit): the fields of its qualifier from the template
// "YYYY-MM-DD HH:MM:SS.FFFFF", as the decoder and infdecode.cpp lay them; 0 for a qualifier it
// does not know. `text` has room for 32 characters.
std::size_t dateTimeText(const std::uint8_t* p, std::size_t size, std::uint32_t qualifier, char* text)
{
    const unsigned first = qualifier >> 4 & 0xF, last = qualifier & 0xF;
    if (first > last || last > kSQLIUnitFraction5)
        return 0;
    // Where each unit's field starts, YEAR 0 to SECOND 10 (the odd units share their field).
    static constexpr unsigned kStart[] = {0, 0, 5, 5, 8, 8, 11, 11, 14, 14, 17};
    static constexpr unsigned kEnd[] = {3, 3, 6, 6, 9, 9, 12, 12, 15, 15, 18};
    const unsigned start = first <= kSQLIUnitSecond ? kStart[first] : 20;
    const unsigned end = last <= kSQLIUnitSecond ? kEnd[last] : 19 + (last - kSQLIUnitSecond);
    // The wire units from the year's hundreds (199) down to the last fraction pair (190); the
    // exponent byte is the unit of the first byte after it, the decoder reads no unit above 199.
    std::uint8_t units[10] = {};
    unsigned present = 0;
    const unsigned top = p[0];
    if (top <= 199 && size >= 1 && top + 2 >= 190 + size) {
        // Every byte's unit lies in that range: they land in one move.
        std::memcpy(units + (199 - top), p + 1, size - 1);
        present = ((1u << (size - 1)) - 1) << (199 - top);
    } else {
        for (std::size_t i = 1; i < size && top + 1 >= i; ++i) {
            const unsigned index = 199 - (top + 1 - static_cast<unsigned>(i));
            if (index < 10) {
                units[index] = p[i];
                present |= 1u << index;
            }
        }
    }
    // The template with room behind it, so the text leaves it in one move of fixed size.
    char t[64] = "1200-01-01 00:00:00.00000";
    const auto two = [&](unsigned at, unsigned n) { std::memcpy(t + at, kDigitPairs + 2 * (n % 100), 2); };
    if (start == 0 && (present & 3)) {
        const unsigned year = (units[0] * 100u + units[1]) % 10000u;
        two(0, year / 100);
        two(2, year);
    }
    // MONTH to SECOND take the template's value when absent (01 for the month and day, else 00).
    for (unsigned i = 0, at = 5; i < 5; ++i, at += 3)
        if (start <= at && at <= end && (present >> (2 + i) & 1))
            std::memcpy(t + at, kBytePairs.data() + 2 * units[2 + i], 2);
    if (end >= 20) {
        // The nanoseconds the decoder makes of the three pairs, to 5 digits.
        unsigned fraction = (units[7] * 10000000u + units[8] * 100000u + units[9] * 1000u) / 10000u % 100000u;
        for (unsigned at = 25; at-- > 20; fraction /= 10)
            t[at] = static_cast<char>('0' + fraction % 10);
    }
    std::memcpy(text, t + start, 32);
    return end + 1 - start;
}

// A DECIMAL's or MONEY's text from its wire bytes, as the engine writes the digit record of a
// column of `scale` in plain form: the base-100 digits (a negative value's complemented) without
// leading and trailing zeros, ".5" for a half, the fraction padded to the scale, "0" for zero. 0
// for bytes the decoder refuses (the engine meets its refusal) and a text over `limit`.
std::size_t decimalText(const std::uint8_t* p, std::size_t size, int scale, char* out, std::size_t limit)
{
    if (size == 0 || size - 1 > SQLIDecimal::kDigitLimit)
        return 0;
    const std::uint8_t head = p[0];
    const bool positive = (head & 0x80) != 0;
    const std::size_t n = size - 1;
    const std::uint8_t* digits = p + 1;
    std::size_t lastNonzero = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (digits[i] > 99)
            return 0;
        if (digits[i] != 0)
            lastNonzero = i;
    }
    char buffer[2 * SQLIDecimal::kDigitLimit];
    const char* text = buffer;
    int count = 0, exponent = 1;
    bool negative = false;
    if (lastNonzero < n) {
        // A negative value's pairs are 99 - d before its last nonzero one, 100 - d there; the
        // pairs after it are zero in both signs. Leading zero pairs go, each lowering the
        // exponent (counted in decimal digits) by two.
        exponent = 2 * (((positive ? head : head ^ 0x7F) & 0x7F) - 64);
        bool leading = true;
        for (std::size_t i = 0; i <= lastNonzero; ++i) {
            const unsigned d = positive ? digits[i] : i < lastNonzero ? 99u - digits[i] : 100u - digits[i];
            if (leading && d == 0) {
                exponent -= 2;
                continue;
            }
            leading = false;
            std::memcpy(buffer + count, kDigitPairs + 2 * d, 2);
            count += 2;
        }
        // The first and the last pair written are nonzero: one zero digit at most leads, one trails.
        if (buffer[count - 1] == '0')
            --count;
        if (buffer[0] == '0')
            ++text, --count, --exponent;
        negative = !positive;
    } else {
        buffer[count++] = '0';
    }
    const int integerLength = exponent > 0 ? exponent : 0;
    const int leadingZeros = exponent < 0 ? -exponent : 0;
    const int remaining = exponent >= count ? 0 : (exponent > 0 ? count - exponent : count);
    const int fraction = leadingZeros + remaining;
    const int padding = scale > fraction ? scale - fraction : 0;
    const bool point = remaining > 0 || exponent < 0 || scale > 0;
    const auto length = static_cast<std::size_t>(negative + integerLength + (point ? 1 + fraction + padding : 0));
    if (length > limit)
        return 0;
    char* w = out;
    if (negative)
        *w++ = '-';
    const int fromDigits = integerLength < count ? integerLength : count;
    std::memcpy(w, text, static_cast<std::size_t>(fromDigits));
    w += fromDigits;
    for (int i = fromDigits; i < integerLength; ++i)
        *w++ = '0';
    if (point) {
        *w++ = '.';
        for (int i = 0; i < leadingZeros; ++i)
            *w++ = '0';
        std::memcpy(w, text + count - remaining, static_cast<std::size_t>(remaining));
        w += remaining;
        for (int i = 0; i < padding; ++i)
            *w++ = '0';
    }
    return length;
}

bool isAscii(const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}
}  // namespace

int InfStatement::planDirectColumn(SQLUSMALLINT column, SQLSMALLINT cType)
{
    if (!columns_ || column == 0 || column > columns_->count())
        return 0;
    const BaseIRDRecord* record = ird().irdRecord(static_cast<SQLSMALLINT>(column));
    if (!record)
        return 0;
    AppEncoding encoding;
    connection().getAppEncoding(encoding);
    // The engine's numbers are ASCII in every form; SQL_C_WCHAR is UTF-16, or UTF-8 bytes.
    bool wide = false;
    if (cType == SQL_C_WCHAR) {
        if (encoding.application == ZoTextEncoding::Utf16)
            wide = true;
        else if (encoding.application != ZoTextEncoding::Utf8)
            return 0;
    }
    const SQLSMALLINT sqlType = currentType(record->conciseType());
    const int scale = record->scale;
    const SQLIValue& value = (*columns_)[column - 1u];
    switch (value.type()) {
    case SQLI_TYPE_SMALLINT: return sqlType == SQL_SMALLINT && scale <= 0 ? makeWriter(kSmallInt, wide, 0, 0) : 0;
    case SQLI_TYPE_INTEGER:
    case SQLI_TYPE_SERIAL: return sqlType == SQL_INTEGER && scale <= 0 ? makeWriter(kInteger, wide, 0, 0) : 0;
    case SQLI_TYPE_INT8:
    case SQLI_TYPE_SERIAL8:
        if (sqlType != SQL_BIGINT)
            return 0;
        return scale <= 0 ? makeWriter(kInt8, wide, 0, 0) : makeWriter(kNumber, wide, 0, scale);
    case SQLI_TYPE_DECIMAL:
    case SQLI_TYPE_MONEY:
        return sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC ? makeWriter(kDecimal, wide, 0, scale) : 0;
    case SQLI_TYPE_FLOAT: return sqlType == SQL_DOUBLE || sqlType == SQL_FLOAT ? makeWriter(kDouble, wide, 0, 0) : 0;
    case SQLI_TYPE_CHAR:
    case SQLI_TYPE_NCHAR:
    case SQLI_TYPE_VARCHAR:
    case SQLI_TYPE_NVARCHAR:
        // The text as it is for SQL_C_CHAR and for UTF-8 on both sides; UTF-8 ASCII widens into
        // UTF-16 one unit per byte.
        if (sqlType != SQL_CHAR && sqlType != SQL_VARCHAR)
            return 0;
        if (cType == SQL_C_WCHAR && encoding.internal != ZoTextEncoding::Utf8)
            return 0;
        return makeWriter(kText, wide, 0, 0);
    case SQLI_TYPE_DATETIME:
        // The minimum buffers of the date, time and timestamp texts, as the engine checks them.
        switch (sqlType) {
        case SQL_TYPE_DATE: return makeWriter(kDateTime, wide, 11, 0);
        case SQL_TYPE_TIME: return makeWriter(kDateTime, wide, 9, 0);
        case SQL_TYPE_TIMESTAMP: return makeWriter(kDateTime, wide, 20, 0);
        default: return 0;
        }
    default: return 0;
    }
}

int InfStatement::writeDirectColumn(SQLUSMALLINT column, int writer, BaseOutString& out)
{
    if (!wireRow_ || !columns_ || column == 0 || column > columns_->count())
        return -1;
    const SQLICMDStatement::RowView row = sqli_.currentRow();
    if (!row.row)
        return -1;
    const SQLIColumnSpan& span = row.spans[column - 1u];
    if (span.null)
        return out.setNull();
    // The span was checked against the row and the type's form when the row was measured.
    const std::uint8_t* const p = row.row + span.offset;
    const auto bits = static_cast<std::uint32_t>(writer);
    const bool wide = bits & kWideFlag;
    const std::size_t unit = wide ? 2 : 1;
    // The characters before the terminator that the buffer holds.
    const SQLLEN bytes = out.bufferLength();
    if (bytes < static_cast<SQLLEN>(unit))
        return -1;
    const std::size_t room = (static_cast<std::size_t>(bytes) >> (wide ? 1 : 0)) - 1;
    char text[InfDecodeScratch::kTextSize + 40];
    std::size_t length = 0;
    switch (static_cast<Writer>(bits & 0xF)) {
    case kSmallInt: length = putSigned(static_cast<std::int16_t>(loadU16(p)), text); break;
    case kInteger: length = putSigned(static_cast<std::int32_t>(loadU32(p)), text); break;
    case kInt8: {
        // The engine's text of the digit record: the magnitude, signed unless it is zero.
        SQLIInt8 v;
        decodeInt8(p, v);
        const std::uint64_t magnitude = std::uint64_t{v.high} << 32 | v.low;
        const bool negative = v.sign == -1 && magnitude != 0;
        text[0] = '-';
        length = negative + putUnsigned(magnitude, text + negative);
        break;
    }
    case kDecimal:
        length = decimalText(p, span.length, static_cast<std::int16_t>(bits >> 16), text, std::min(room, sizeof text));
        if (length == 0)
            return -1;
        break;
    case kNumber: {
        SQLIInt8 v;
        decodeInt8(p, v);
        NumericDigits digits;
        infInt8Digits(v, digits);
        length = plainNumberText(digits, static_cast<std::int16_t>(bits >> 16), text, std::min(room, sizeof text));
        if (length == 0)
            return -1;
        break;
    }
    case kDouble: {
        std::uint64_t form;
        std::memcpy(&form, p, sizeof form);
        if (row.floatSwap)
            form = __builtin_bswap64(form);
        double v;
        std::memcpy(&v, &form, sizeof v);
        // The engine's limit for the text, in bytes: 22 characters when the buffer has them.
        const std::size_t limit = room >= kDoubleTextLimit ? kDoubleTextLimit : room;
        if (limit * unit == kSixteenDigitLimit)
            return -1;
        length = infDoubleText(v, text, limit);
        if (length == 0)
            length = plainDoubleText(v, text, limit);
        if (length == 0)
            return -1;
        break;
    }
    case kText: {
        // The text as the decoder stores it: cut to its buffer, up to its first NUL.
        const SQLIValue& value = (*columns_)[column - 1u];
        const bool counted = value.type() == SQLI_TYPE_VARCHAR || value.type() == SQLI_TYPE_NVARCHAR;
        const auto* stored = reinterpret_cast<const char*>(p + (counted ? 1 : 0));
        const std::size_t count = span.length - (counted ? 1 : 0);
        if (!value.data || value.capacity == 0)
            return -1;
        const std::size_t kept = count < value.capacity ? count : value.capacity - 1;
        const void* nul = std::memchr(stored, '\0', kept);
        length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - stored) : kept;
        if (length > room || (wide && !isAscii(stored, length)))
            return -1;
        return putAscii(out, stored, length, wide) ? 0 : -1;
    }
    case kDateTime: {
        const unsigned minimum = bits >> 8 & 0xFF;
        if (room + 1 < minimum)
            return -1;
        length = dateTimeText(p, span.length, (*columns_)[column - 1u].length, text);
        if (length == 0)
            return -1;
        break;
    }
    default: return -1;
    }
    if (length > room)
        return -1;
    return putAscii(out, text, length, wide) ? 0 : -1;
}

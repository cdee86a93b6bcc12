// statement/basevalue.h
//
// The forms a value takes inside the conversion engine and the small context every conversion
// worker runs over. The workers (basescalar, basedatetime, baseinterval, basenumeric) are free
// functions of this context, so they run without handles; the engine builds the context once
// per column. Nothing here allocates, reads the C locale or keeps state between calls, so a
// worker may run on any thread with a context of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/zoencoding.h"

// The form of a value; multi-byte numbers in machine order.
enum BaseValueKind : std::uint8_t {
    VK_BINARY = 0,
    VK_CHAR = 1,  // narrow text in the connection's narrow encoding, counted
    VK_BIT = 2,
    VK_TINYINT = 3,
    VK_UTINYINT = 4,
    VK_SMALLINT = 5,
    VK_USMALLINT = 6,
    VK_INTEGER = 7,
    VK_UINTEGER = 8,
    VK_BIGINT = 9,
    VK_UBIGINT = 10,
    VK_PACKED_DECIMAL = 11,
    VK_NUMERIC = 12,  // a NumericDigits record
    VK_REAL = 13,
    VK_DOUBLE = 14,
    VK_DATE = 15,  // SQL_DATE_STRUCT
    VK_TIME = 16,  // SQL_TIME_STRUCT
    VK_TIMESTAMP = 17,  // SQL_TIMESTAMP_STRUCT
    VK_WCHAR = 19,  // UTF-16LE
    VK_GUID = 20,
    VK_APP_UTF16 = 21,
    VK_APP_UTF8 = 22,
    VK_UTF16 = 23,
    VK_UTF16_SWAPPED = 24,
    VK_TIME_FRACTION = 25,  // TimeFraction
};

// The decimal form of a number: 0.d1d2...dn times ten to the power `exponent`.
struct NumericDigits {
    std::int16_t exponent;  // digits before the point; negative for leading zeros after it
    std::int16_t digitCount;  // 1 to 80
    std::uint16_t negative;
    // 1: the digits of a floating-point value, never filled to a scale. In a target record the
    // caller sets it first: 1 asks for the digits as they are, 0 for them fitted to a precision.
    std::uint16_t approximate;
    char digits[80];  // ASCII, no sign, point or terminator
};
static_assert(sizeof(NumericDigits) == 88);
constexpr int kMaxNumericDigits = 80;

// VK_TIME_FRACTION: a time of day with its nanoseconds.
struct TimeFraction {
    std::uint16_t hour, minute, second;
    std::uint32_t fraction;
};
static_assert(sizeof(TimeFraction) == 12);

// The conversion flags: which ODBC behaviour the application asked for and the direction.
enum ConversionFlag : std::uint32_t {
    CF_ODBC2 = 1,
    CF_ODBC3 = 2,
    CF_TO_APP = 4,
    CF_TO_SERVER = 8,
};

// Who reports a cut value: the caller (it reports the full length instead), the worker as a
// warning (SQL to C), or the worker by the ODBC version (C to SQL: errors for ODBC 3).
enum class CutReport : std::uint8_t {
    ByCaller = 0,
    AsWarning = 1,
    ToServer = 2,
};

// Today's local date; tests inject a fixed one.
using LocalDateSource = void (*)(int& year, int& month, int& day);

struct ConversionContext {
    std::uint32_t flags = CF_ODBC3 | CF_TO_APP;
    CutReport mode = CutReport::AsWarning;
    // Narrow text's encoding: which bytes are white space around numbers and dates.
    ZoTextEncoding narrow = ZoTextEncoding::Ansi;
    std::uint16_t maxSecond = 59;
    LocalDateSource today = nullptr;  // null: the process's local time zone

    bool odbc3() const { return (flags & CF_ODBC2) == 0; }
    bool toServer() const { return (flags & CF_TO_SERVER) != 0; }
};

constexpr bool isTextKind(int kind)
{
    return kind == VK_CHAR || kind == VK_WCHAR || kind == VK_APP_UTF16 || kind == VK_APP_UTF8;
}
// The bytes of a bit or number kind of fixed width; 0 for every other kind.
constexpr std::size_t numberKindSize(int kind)
{
    switch (kind) {
    case VK_BIT:
    case VK_TINYINT:
    case VK_UTINYINT: return 1;
    case VK_SMALLINT:
    case VK_USMALLINT: return 2;
    case VK_INTEGER:
    case VK_UINTEGER:
    case VK_REAL: return 4;
    case VK_BIGINT:
    case VK_UBIGINT:
    case VK_DOUBLE: return 8;
    default: return 0;
    }
}
constexpr bool isWideTextKind(int kind) { return kind == VK_WCHAR || kind == VK_APP_UTF16; }

// The local date the context names: its injected source, else the process's local time zone.
void contextToday(const ConversionContext& context, int& year, int& month, int& day) noexcept;

// statement/basescalar.h
//
// Numbers between the scalar value kinds: text, bit, the integers, packed decimal, the digit
// record, REAL and DOUBLE, and dates and times where they meet numbers (a date is a Julian day
// number, a time a count of seconds). One rule set for every direction: the accepted number
// text, the text written (plain, or with an exponent when a floating value does not fit), range
// checks, cut fractions and how a cut is reported. Locale-free: digits through to_chars and
// from_chars, white space by the connection's encoding, never the C library's locale.
#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "statement/basevalue.h"

// Converts one value. `length` counts the source's bytes (text, packed decimal); `limit` is the
// text limit in bytes for text targets and the precision for packed-decimal and digit-record
// targets; `scale` is the column's or parameter's. `resultLength` (optional) gets the target's
// size: for text the bytes written, or with CutReport::ByCaller and a cut text the bytes the
// whole text needs. 0, or 1 after posting: 22018 for text that is no number, 22003 out of range,
// 07006 for a kind this worker has no rule for, and a cut by the context's mode (01S07, or for
// ODBC 3 parameters 22001/22003). On failure the target may be partly written.
int convertScalarValue(const ConversionContext& context, int sourceKind, const void* data, std::size_t length,
                       int targetKind, void* target, std::size_t* resultLength, std::int32_t limit, int scale) noexcept;

// The text convertScalarValue writes for a digit record `d` of a column of `scale`, when its
// plain form takes at most `limit` characters: its length, without a terminator. 0 when it does
// not fit: the engine then cuts it or writes it with an exponent. Posts nothing. `d` is
// normalised in place first, as the engine reads a digit record.
std::size_t plainNumberText(NumericDigits& d, int scale, char* out, std::size_t limit) noexcept;
// The same for a DOUBLE value's text from its 15 significant digits; 0 also for a value that is
// not finite.
std::size_t plainDoubleText(double value, char* out, std::size_t limit) noexcept;

// Reads number text into the digit record, normalised; 0, or 1 after 22018.
int parseNumberText(std::string_view text, ZoTextEncoding narrow, NumericDigits& out) noexcept;

// The two digits of each number from 0 to 99, by the number: digit texts written two at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859606162636465666768697071727374757677787980"
    "81828384858687888990919293949596979899";

// The 15 significant digits of a finite magnitude from 1e-7 to 1e33 as one integer from 10^14 to
// 10^15 - 1, rounded half to even from the exact binary value, and the power of ten of its first
// digit; false for other values.
bool fifteenDigitInteger(double magnitude, std::uint64_t& digits, int& power) noexcept;

// "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}" hexadecimal digits of either case. 1 without a diagnostic
// when the text does not begin with "{" or is too short; 1 after the hex decoder's diagnostic for
// a character that is no hex digit. The dashes and the closing brace are not checked.
int parseGuidText(std::string_view text, SQLGUID& guid) noexcept;
// The 38 characters of that form, upper case, and a terminating zero byte.
constexpr std::size_t kGuidTextLength = 38;
void formatGuidText(const SQLGUID& guid, char (&text)[kGuidTextLength + 1]) noexcept;

// Decimal text of the value and a terminator (at most 7 bytes); returns the length before it.
std::size_t int16ToText(char* buffer, std::int16_t value) noexcept;

// The fraction of the value; its integer part (towards zero) goes to `integerPart`.
double splitDouble(double value, double& integerPart) noexcept;

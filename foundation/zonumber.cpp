// foundation/zonumber.cpp
//
// The parsers read every type through one unsigned 64-bit reader and check the range of the
// result; the writers go through std::to_chars. Neither depends on the C locale.
#include "foundation/zonumber.h"

#include <charconv>
#include <limits>

#include "foundation/zoerror.h"
#include "resources/tzmessageids.h"

namespace {
// Converts decimal text to integers and back. The parsers end in readUnsigned, then narrow the
// 64-bit result by a range check; the output is stored only after the last check, so a failed
// parse leaves the caller's value as it was. Failures go through fail(), which raises the
// diagnostic. The writers share writeDigits, and the writeDecimal forms add a terminating zero.
inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Answers 1, the parsers' failure code, so a caller can report and return in one statement.
int fail(std::uint32_t messageId, std::string_view parameter)
{
    raiseError(messageId)->addTextParam(parameter);
    return 1;
}

std::string_view skipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return text.substr(i);
}

// White space and "+" signs, digits, then only white space. `digits` receives the text after
// the signs, the parameter of the diagnostics.
int readUnsigned(std::string_view text, std::uint64_t& value, std::string_view& digits)
{
    std::size_t i = 0;
    // Blanks and plus signs may be mixed and repeated: " + +12" reads as 12.
    while (i < text.size() && (isBlank(text[i]) || text[i] == '+'))
        ++i;
    digits = text.substr(i);
    std::size_t end = 0;
    while (end < digits.size() && isDigit(digits[end]))
        ++end;
    std::uint64_t number = 0;
    // Without digits the conversion is skipped and number stays 0, so "" and "+" read as 0. The
    // range is tested before the tail, so twenty nines followed by "x" are reported as out of
    // range, not as no number.
    if (end && std::from_chars(digits.data(), digits.data() + end, number).ec == std::errc::result_out_of_range)
        return fail(kMsgNumberOutOfRange, digits);
    // Only white space may follow the digits: "12 " passes, "12a" and "1 2" fail.
    for (std::size_t k = end; k < digits.size(); ++k)
        if (!isBlank(digits[k]))
            return fail(kMsgNotANumber, digits);
    value = number;
    return 0;
}

// White space, an optional "-", then the unsigned rules.
int readSigned(std::string_view text, std::int64_t& value, std::string_view& digits)
{
    text = skipBlanks(text);
    // The minus is cut off before readUnsigned, which would reject it; "- 5" therefore reads as
    // -5, and the diagnostics show the text without its sign.
    const bool negative = !text.empty() && text[0] == '-';
    std::uint64_t magnitude = 0;
    if (readUnsigned(negative ? text.substr(1) : text, magnitude, digits))
        return 1;
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
    // The negative range reaches one further: 9223372036854775808 is accepted only after a minus.
    if (magnitude > kMaxPositive + (negative ? 1 : 0))
        return fail(kMsgNumberOutOfRange, digits);
    // The negation is done in unsigned arithmetic, where it wraps: 5 becomes 2^64 - 5, which
    // converts to -5. Negating a signed value would overflow for the lowest number.
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return 0;
}

template <class Narrow>
int readSignedAs(std::string_view text, Narrow& value)
{
    std::int64_t wide = 0;
    std::string_view digits;
    if (readSigned(text, wide, digits))
        return 1;
    // "40000" read into 16 bits passes the wide parse and is stopped here, since the limit is
    // 32767.
    if (wide < std::numeric_limits<Narrow>::min() || wide > std::numeric_limits<Narrow>::max())
        return fail(kMsgNumberOutOfRange, digits);
    value = static_cast<Narrow>(wide);
    return 0;
}

template <class Unit, class Value>
std::size_t writeDigits(Unit* buffer, std::size_t size, Value value)
{
    // The longest values, 20 digits unsigned or a minus and 19 digits, fit, so to_chars cannot run
    // out of room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto n = static_cast<std::size_t>(result.ptr - digits);
    // Nothing is written when the digits do not fit. 0 can only mean that, because the value 0
    // itself gives one digit; no terminator is added here.
    if (n > size)
        return 0;
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<Unit>(digits[i]);
    return n;
}

template <class Unit, class Value>
std::size_t writeDecimal(Unit (&buffer)[kDecimalBufferSize], Value value)
{
    // One unit is held back for the terminator, so buffer[n] stays inside the array.
    const std::size_t n = writeDigits(buffer, kDecimalBufferSize - 1, value);
    buffer[n] = 0;
    return n;
}
}  // namespace

int textToUInt64(std::string_view text, std::uint64_t& value) noexcept
{
    std::string_view digits;
    return readUnsigned(text, value, digits);
}

int textToInt64(std::string_view text, std::int64_t& value) noexcept
{
    std::string_view digits;
    return readSigned(text, value, digits);
}

int textToInt32(std::string_view text, std::int32_t& value) noexcept { return readSignedAs(text, value); }
int textToInt16(std::string_view text, std::int16_t& value) noexcept { return readSignedAs(text, value); }

int textToUInt32(std::string_view text, std::uint32_t* value) noexcept
{
    const std::string_view rest = skipBlanks(text);
    // readUnsigned would refuse the minus as well, but with "-5" as the parameter of the
    // diagnostic; here it is "5".
    if (!rest.empty() && rest[0] == '-')
        return fail(kMsgNotANumber, rest.substr(1));
    std::uint64_t wide = 0;
    std::string_view digits;
    if (readUnsigned(rest, wide, digits))
        return 1;
    if (wide > std::numeric_limits<std::uint32_t>::max())
        return fail(kMsgNumberOutOfRange, digits);
    // A null pointer makes the call a mere check of the text.
    if (value)
        *value = static_cast<std::uint32_t>(wide);
    return 0;
}

int textToUInt16(std::string_view text, std::uint16_t& value) noexcept
{
    std::uint64_t wide = 0;
    std::string_view digits;
    if (readUnsigned(text, wide, digits))
        return 1;
    // "70000" is refused here, as the highest value is 65535.
    if (wide > std::numeric_limits<std::uint16_t>::max())
        return fail(kMsgNumberOutOfRange, digits);
    value = static_cast<std::uint16_t>(wide);
    return 0;
}

std::size_t uint32ToText(char* buffer, std::size_t size, std::uint32_t value) noexcept
{
    return writeDigits(buffer, size, value);
}

std::size_t uint64ToText(char* buffer, std::size_t size, std::uint64_t value) noexcept
{
    return writeDigits(buffer, size, value);
}

std::size_t uint32ToTextW(char16_t* buffer, std::size_t size, std::uint32_t value) noexcept
{
    return writeDigits(buffer, size, value);
}

std::size_t uint64ToDecimal(char (&buffer)[kDecimalBufferSize], std::uint64_t value) noexcept
{
    return writeDecimal(buffer, value);
}

std::size_t uint32ToDecimal(char (&buffer)[kDecimalBufferSize], std::uint32_t value) noexcept
{
    return writeDecimal(buffer, value);
}

std::size_t int64ToDecimal(char (&buffer)[kDecimalBufferSize], std::int64_t value) noexcept
{
    return writeDecimal(buffer, value);
}

std::size_t int8ToDecimal(char (&buffer)[kDecimalBufferSize], std::int8_t value) noexcept
{
    return writeDecimal(buffer, static_cast<int>(value));
}

std::size_t uint32ToDecimalW(char16_t (&buffer)[kDecimalBufferSize], std::uint32_t value) noexcept
{
    return writeDecimal(buffer, value);
}

std::size_t int32ToDecimalW(char16_t (&buffer)[kDecimalBufferSize], std::int32_t value) noexcept
{
    return writeDecimal(buffer, value);
}

// foundation/zonumber.h
//
// Decimal number text. The parsers accept white space and "+" signs before the digits and only
// white space after them (ASCII white space and digits: the C locale plays no part). They return
// 0 and store the value, or post kMsgNumberOutOfRange (the number does not fit) or kMsgNotANumber (not a number of the
// type) with the text after the signs as parameter 1 and return 1, the value left as it was.
// A text without digits is 0. Counted text is a string_view; nothing past its end is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The value of one hexadecimal digit of either case, -1 for any other character.
constexpr int hexDigitValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int textToUInt64(std::string_view text, std::uint64_t& value) noexcept;
// An optional "-" after the leading white space; one sign only.
int textToInt64(std::string_view text, std::int64_t& value) noexcept;
int textToInt32(std::string_view text, std::int32_t& value) noexcept;
int textToInt16(std::string_view text, std::int16_t& value) noexcept;
// A "-" is kMsgNotANumber. A null value only checks the text.
int textToUInt32(std::string_view text, std::uint32_t* value) noexcept;
int textToUInt16(std::string_view text, std::uint16_t& value) noexcept;

// The digits without a terminator; their number, or 0 with nothing written when they do not fit.
std::size_t uint32ToText(char* buffer, std::size_t size, std::uint32_t value) noexcept;
std::size_t uint64ToText(char* buffer, std::size_t size, std::uint64_t value) noexcept;
std::size_t uint32ToTextW(char16_t* buffer, std::size_t size, std::uint32_t value) noexcept;

// "-" for a negative value, the digits and a terminator; returns the length before it.
constexpr std::size_t kDecimalBufferSize = 32;
std::size_t uint64ToDecimal(char (&buffer)[kDecimalBufferSize], std::uint64_t value) noexcept;
std::size_t uint32ToDecimal(char (&buffer)[kDecimalBufferSize], std::uint32_t value) noexcept;
std::size_t int64ToDecimal(char (&buffer)[kDecimalBufferSize], std::int64_t value) noexcept;
std::size_t int8ToDecimal(char (&buffer)[kDecimalBufferSize], std::int8_t value) noexcept;
std::size_t uint32ToDecimalW(char16_t (&buffer)[kDecimalBufferSize], std::uint32_t value) noexcept;
std::size_t int32ToDecimalW(char16_t (&buffer)[kDecimalBufferSize], std::int32_t value) noexcept;

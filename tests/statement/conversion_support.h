// tests/statement/conversion_support.h
//
// What the conversion worker tests share: value sources built from C++ values, a rendering of
// any target kind as text so a table can say what it expects, and the locales every table also
// runs in (a process switched to de_DE, whose decimal point is a comma, must change nothing).
#pragma once

#include <gtest/gtest.h>
#include <sqltypes.h>

#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "statement/basevalue.h"
#include "support/diagnostics_capture.h"

struct Value {
    int kind;
    std::string bytes;
};

template <class T>
Value valueOf(int kind, const T& v)
{
    std::string bytes(sizeof v, '\0');
    std::memcpy(bytes.data(), &v, sizeof v);
    return {kind, bytes};
}

inline Value text(std::string_view t) { return {VK_CHAR, std::string(t)}; }
inline Value wideText(std::u16string_view t)
{
    return {VK_WCHAR, std::string(reinterpret_cast<const char*>(t.data()), t.size() * 2)};
}
inline Value i32(std::int32_t v) { return valueOf(VK_INTEGER, v); }
inline Value i64(std::int64_t v) { return valueOf(VK_BIGINT, v); }
inline Value u64(std::uint64_t v) { return valueOf(VK_UBIGINT, v); }
inline Value dbl(double v) { return valueOf(VK_DOUBLE, v); }
inline Value real(float v) { return valueOf(VK_REAL, v); }
inline Value bit(std::uint8_t v) { return valueOf(VK_BIT, v); }
inline Value date(int y, int m, int d)
{
    return valueOf(
        VK_DATE,
        SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d)});
}
inline Value time(int h, int m, int s)
{
    return valueOf(
        VK_TIME,
        SQL_TIME_STRUCT{static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(s)});
}
inline Value timestamp(int y, int mo, int d, int h, int mi, int s, std::uint32_t f)
{
    return valueOf(VK_TIMESTAMP,
                   SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo),
                                        static_cast<SQLUSMALLINT>(d), static_cast<SQLUSMALLINT>(h),
                                        static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(s), f});
}
// The digit record 0.<digits> x 10^exponent.
inline Value digits(std::string_view d, int exponent, bool negative = false, bool approximate = false)
{
    NumericDigits n{};
    n.exponent = static_cast<std::int16_t>(exponent);
    n.digitCount = static_cast<std::int16_t>(d.size());
    n.negative = negative;
    n.approximate = approximate;
    std::memcpy(n.digits, d.data(), d.size());
    return valueOf(VK_NUMERIC, n);
}
inline Value bytes(int kind, std::initializer_list<unsigned char> b) { return {kind, std::string(b.begin(), b.end())}; }

inline std::string hexOf(const unsigned char* p, std::size_t n)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += kHex[p[i] >> 4];
        s += kHex[p[i] & 15];
    }
    return s;
}

inline std::string pad(unsigned v, int width)
{
    std::string s = std::to_string(v);
    return std::string(s.size() < static_cast<std::size_t>(width) ? width - s.size() : 0, '0') + s;
}

// The target as text: numbers in decimal, dates as yyyy-mm-dd hh:mm:ss.fffffffff, a digit record
// as [-]digits@exponent (with "~" when approximate), packed decimal in hex, text as it stands
// (UTF-16 narrowed) for `length` bytes.
inline std::string render(int kind, const void* target, std::size_t length)
{
    auto load = [&](auto v) {
        std::memcpy(&v, target, sizeof v);
        return v;
    };
    switch (kind) {
    case VK_BIT:
    case VK_UTINYINT: return std::to_string(load(std::uint8_t{}));
    case VK_TINYINT: return std::to_string(load(std::int8_t{}));
    case VK_SMALLINT: return std::to_string(load(std::int16_t{}));
    case VK_USMALLINT: return std::to_string(load(std::uint16_t{}));
    case VK_INTEGER: return std::to_string(load(std::int32_t{}));
    case VK_UINTEGER: return std::to_string(load(std::uint32_t{}));
    case VK_BIGINT: return std::to_string(load(std::int64_t{}));
    case VK_UBIGINT: return std::to_string(load(std::uint64_t{}));
    case VK_REAL:
    case VK_DOUBLE: {
        char out[40];
        const auto end = kind == VK_REAL ? std::to_chars(out, out + sizeof out, load(0.0f)).ptr
                                         : std::to_chars(out, out + sizeof out, load(0.0)).ptr;
        return std::string(out, end);
    }
    case VK_DATE: {
        const auto d = load(SQL_DATE_STRUCT{});
        return pad(static_cast<unsigned>(d.year), 4) + "-" + pad(d.month, 2) + "-" + pad(d.day, 2);
    }
    case VK_TIME: {
        const auto t = load(SQL_TIME_STRUCT{});
        return pad(t.hour, 2) + ":" + pad(t.minute, 2) + ":" + pad(t.second, 2);
    }
    case VK_TIME_FRACTION: {
        const auto t = load(TimeFraction{});
        return pad(t.hour, 2) + ":" + pad(t.minute, 2) + ":" + pad(t.second, 2) + "." + pad(t.fraction, 9);
    }
    case VK_TIMESTAMP: {
        const auto t = load(SQL_TIMESTAMP_STRUCT{});
        return pad(static_cast<unsigned>(t.year), 4) + "-" + pad(t.month, 2) + "-" + pad(t.day, 2) + " " +
            pad(t.hour, 2) + ":" + pad(t.minute, 2) + ":" + pad(t.second, 2) + "." + pad(t.fraction, 9);
    }
    case VK_NUMERIC: {
        const auto n = load(NumericDigits{});
        return std::string(n.negative ? "-" : "") + std::string(n.digits, static_cast<std::size_t>(n.digitCount)) +
            "@" + std::to_string(n.exponent) + (n.approximate ? "~" : "");
    }
    case VK_PACKED_DECIMAL:
    case VK_BINARY: return hexOf(static_cast<const unsigned char*>(target), length);
    case VK_WCHAR:
    case VK_APP_UTF16: {
        std::string s;
        for (std::size_t i = 0; i + 2 <= length; i += 2) {
            char16_t c;
            std::memcpy(&c, static_cast<const char*>(target) + i, 2);
            s += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return s;
    }
    default: return std::string(static_cast<const char*>(target), length);
    }
}

inline std::string statesText(ZoErrorList& list)
{
    std::string s;
    for (const std::string& state : diagnosticStates(list))
        s += (s.empty() ? "" : " ") + state;
    return s;
}

// Checks a worker's answer against a table row: failure exactly when the row expects no value,
// else the value rendered (text a caller cuts is read up to the limit) and the length when the
// row names one; then the SQLSTATEs posted, in order.
template <class Case>
void expectConversion(const Case& c, int rc, const unsigned char* target, std::size_t length, ZoErrorList& list)
{
    EXPECT_EQ(rc != 0, c.value.empty());
    if (rc == 0) {
        const bool cutByCaller = isTextKind(c.target) && length > static_cast<std::size_t>(c.limit);
        EXPECT_EQ(render(c.target, target, cutByCaller ? static_cast<std::size_t>(c.limit) : length), c.value);
        if (c.length >= 0) {
            EXPECT_EQ(static_cast<long>(length), c.length);
        }
    }
    EXPECT_EQ(statesText(list), c.states);
}

// The contexts the tables name: the application reading a column (ODBC 3 or 2), a parameter going
// to the server (ODBC 3 or 2), and the engine that reports cuts itself.
inline ConversionContext fetch3() { return {}; }
inline ConversionContext fetch2() { return {.flags = CF_ODBC2 | CF_TO_APP}; }
inline ConversionContext param3() { return {.flags = CF_ODBC3 | CF_TO_SERVER, .mode = CutReport::ToServer}; }
inline ConversionContext param2() { return {.flags = CF_ODBC2 | CF_TO_SERVER, .mode = CutReport::ToServer}; }
inline ConversionContext byCaller() { return {.mode = CutReport::ByCaller}; }

// Runs each table once in the C locale and once in a process switched to de_DE.UTF-8.
class InLocale : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr) << GetParam() << " is not installed";
        }
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

#define TZ_IN_LOCALES(Suite)                                                                                           \
    INSTANTIATE_TEST_SUITE_P(Locales, Suite, ::testing::Values(nullptr, "de_DE.UTF-8"),                                \
                             [](const auto& info) { return info.param ? std::string("de_DE") : std::string("C"); })

// sqli/SQLIValueNumeric.cpp
//
// DECIMAL and INT8 in both directions. A negative DECIMAL's exponent byte is (x + 64) XOR 0x7F
// and its digits are 99 - d, except the last nonzero one, which is 100 - d; trailing zero digit
// bytes stay 0. The encoder normalises its record first, so it never has to complement a
// trailing zero (which would give the invalid byte 100).
#include "sqli/SQLIValueNumeric.h"

#include <algorithm>
#include <cstring>

#include "sqli/SQLICommunication.h"

namespace {
constexpr std::uint8_t kExponentBias = 64;
constexpr std::uint8_t kPositiveBit = 0x80;
constexpr std::uint8_t kNegativeMask = 0x7F;
constexpr std::uint16_t kInt8Precision = 0x1300;

std::uint8_t clampByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }
}  // namespace

bool decodeDecimal(const std::uint8_t* bytes, std::size_t size, SQLIDecimal& out)
{
    if (size == 0 || size - 1 > SQLIDecimal::kDigitLimit)
        return false;
    const std::uint8_t head = bytes[0];
    const bool positive = (head & kPositiveBit) != 0;
    const std::size_t n = size - 1;
    const std::uint8_t* digits = bytes + 1;
    std::size_t lastNonzero = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (digits[i] > 99)
            return false;
        if (digits[i] != 0)
            lastNonzero = i;
    }
    out.sign = positive ? 1 : 0;
    out.exponent =
        static_cast<std::int16_t>(((positive ? head : head ^ kNegativeMask) & kNegativeMask) - kExponentBias);
    out.digitCount = static_cast<std::int16_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t d = digits[i];
        if (!positive && lastNonzero < n)
            d = i < lastNonzero    ? static_cast<std::uint8_t>(99 - d)
                : i == lastNonzero ? static_cast<std::uint8_t>(100 - d)
                                   : 0;
        out.digits[i] = d;
    }
    return true;
}

void putDecimalBind(SQLICommunication& comm, const SQLIDecimal& value)
{
    if (value.digitCount < 0 || static_cast<std::size_t>(value.digitCount) > SQLIDecimal::kDigitLimit) {
        comm.fail(SQLI_PROTOCOL_ERROR);
        return;
    }
    const std::uint8_t* digits = value.digits;
    std::size_t n = static_cast<std::size_t>(value.digitCount);
    if (std::any_of(digits, digits + n, [](std::uint8_t d) { return d > 99; })) {
        comm.fail(SQLI_PROTOCOL_ERROR);
        return;
    }
    int exponent = value.exponent;
    while (n > 0 && digits[0] == 0) {
        ++digits;
        --n;
        --exponent;
    }
    while (n > 0 && digits[n - 1] == 0)
        --n;
    const bool negative = value.sign == 0 && n > 0;
    if (n == 0)
        exponent = 0;
    if (exponent < -kExponentBias || exponent >= kExponentBias) {
        comm.fail(SQLI_PROTOCOL_ERROR);
        return;
    }

    // Decimal digits and fraction digits, as a precision and scale would count them.
    const int nn = static_cast<int>(n);
    const int trailing = n > 0 && digits[n - 1] % 10 == 0 ? 1 : 0;
    const int leading = n > 0 && digits[0] < 10 ? 1 : 0;
    const std::uint8_t head = static_cast<std::uint8_t>(exponent + kExponentBias);
    std::uint8_t wire[1 + SQLIDecimal::kDigitLimit];
    wire[0] =
        negative ? static_cast<std::uint8_t>(head ^ kNegativeMask) : static_cast<std::uint8_t>(head | kPositiveBit);
    for (std::size_t i = 0; i < n; ++i)
        wire[1 + i] = !negative ? digits[i] : static_cast<std::uint8_t>((i + 1 < n ? 99 : 100) - digits[i]);

    comm.putByte(nn == 0 ? 0 : clampByte(2 * nn - trailing - leading));
    comm.putByte(nn == 0 ? 0 : clampByte(2 * (nn - exponent) - trailing));
    comm.putU16(static_cast<std::uint16_t>(n + 1));
    comm.putBytes(wire, n + 1);
    if ((n + 1) % 2 == 1)
        comm.putByte(0);
}

void decodeInt8(const std::uint8_t* bytes, SQLIInt8& out)
{
    out.sign = static_cast<std::int16_t>(loadU16(bytes));
    out.low = loadU32(bytes + 2);
    out.high = loadU32(bytes + 6);
}

void putInt8Bind(SQLICommunication& comm, const SQLIInt8& value)
{
    // Sign 0 is the NULL mark: a value that is not NULL never carries it, zero included.
    const std::int16_t sign = value.sign < 0 ? -1 : 1;
    comm.putU16(kInt8Precision);
    comm.putU16(static_cast<std::uint16_t>(sign));
    comm.putU32(value.low);
    comm.putU32(value.high);
}

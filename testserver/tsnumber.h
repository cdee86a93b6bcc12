// testserver/tsnumber.h
//
// Exact decimal numbers and their wire form. DECIMAL, MONEY, DATETIME and INTERVAL values travel
// as one exponent byte and base-100 digit bytes: the value is the digits read as a base-100
// fraction times 100 ^ exponent, the exponent byte being (exponent + 64) | 0x80 for a positive
// value and (exponent + 64) XOR 0x7F for a negative one, whose digits are the base-100
// complement (99 - d, the last nonzero digit 100 - d).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testserver/tswire.h"

namespace ifxtest {

// A decimal value: 0.d1 d2 ... times 10 ^ exponent, digits without leading or trailing zeros.
struct Decimal {
    bool negative = false;
    std::string digits;  // ASCII digits; empty for zero
    int exponent = 0;  // decimal digits before the point

    static bool parse(std::string_view text, Decimal& out);  // "-12.50", "1e3", "+.5"
    static Decimal fromInt(std::int64_t v);
    static Decimal fromDouble(double v);
    std::string text() const;  // "-12.5", "0.05", "0"
    void roundToScale(int scale);  // keeps `scale` digits after the point
    void roundToPrecision(int digits);  // keeps that many significant digits
    int integerDigits() const { return digits.empty() ? 0 : (exponent > 0 ? exponent : 0); }
    bool toInt(std::int64_t& out) const;  // false when not whole or out of range
    double toDouble() const;
};

struct Base100 {
    bool negative = false;
    int exponent = 0;  // base-100 digits before the point
    std::vector<std::uint8_t> digits;  // each 0..99, most significant first

    static Base100 fromDecimal(const Decimal& d);
    Decimal toDecimal() const;
    // Drops leading zero digits (lowering the exponent) and trailing ones.
    void normalize();
    // Rounds half away from zero to `keep` digits; true when a nonzero digit was dropped.
    bool roundTo(std::size_t keep);
};

// Writes the exponent byte and exactly slotDigits digit bytes: shorter values are zero-filled,
// longer ones rounded (rounded is then set).
void putBase100(ByteWriter& out, Base100 value, std::size_t slotDigits, bool& rounded);
// Reads an exponent byte and n - 1 digit bytes written as above (n >= 1).
Base100 getBase100(const std::uint8_t* bytes, std::size_t n);

}  // namespace ifxtest

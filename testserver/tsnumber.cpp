// testserver/tsnumber.cpp
//
// Decimal arithmetic on digit strings (parse, round, print) and the base-100 wire form. Doubles
// are printed with std::to_chars, so no locale is ever consulted.
#include "testserver/tsnumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ifxtest {

namespace {

// Restores the form the other methods rely on: the first and last digit are nonzero. A dropped
// leading zero moves the first digit one place right, so the exponent falls with it: "0.05" is
// collected as "005" with exponent 1 and becomes "5" with exponent -1. Trailing zeros carry no
// value and leave the exponent alone. With no digits left the sign is cleared too, so "-0" equals
// zero.
void trim(Decimal& d)
{
    std::size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    d.digits.erase(0, lead);
    d.exponent -= static_cast<int>(lead);
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) {
        d.exponent = 0;
        d.negative = false;
    }
}

// Keeps the first `keep` digits, rounding half away from zero.
void roundDigits(Decimal& d, long keep)
{
    // A negative count means the first dropped digit is an implied zero before the first stored
    // one, so the result is zero: 0.004 has exponent -2, and scale 1 gives keep -1. A count of 0
    // goes on, since the first digit can still round up: 0.05 at scale 1 becomes 0.1.
    if (keep < 0) {
        d = Decimal{};
        return;
    }
    if (static_cast<std::size_t>(keep) >= d.digits.size())
        return;
    bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        long i = keep - 1;
        for (; i >= 0; --i) {
            if (d.digits[static_cast<std::size_t>(i)] == '9') {
                d.digits[static_cast<std::size_t>(i)] = '0';
            } else {
                ++d.digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        // The carry ran past the first digit. For 9.96 at scale 1, "99" turns into "00", the
        // inserted 1 makes "100" and the exponent goes from 1 to 2; trim then leaves "1", which
        // reads as 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    trim(d);
}

}  // namespace

// Gathers the digits without the point and counts those before it, which gives the exponent:
// "-12.50" yields "1250" and 2, trimmed to "125". Spaces are accepted at both ends, but text
// without a digit or with anything left over is refused. out is overwritten even when the result
// is false.
bool Decimal::parse(std::string_view s, Decimal& out)
{
    out = Decimal{};
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        out.negative = s[i++] == '-';
    bool any = false, point = false;
    int before = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            out.digits.push_back(c);
            any = true;
            if (!point)
                ++before;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    long exp10 = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const char* begin = s.data() + i;
        // from_chars takes a minus sign but no plus, so the plus is stepped over here.
        if (i < s.size() && s[i] == '+')
            ++begin;
        auto [p, ec] = std::from_chars(begin, s.data() + s.size(), exp10);
        // An 'e' without a number after it fails in from_chars. The bound of 400 also keeps the
        // value small enough for the cast to int below.
        if (ec != std::errc() || exp10 > 400 || exp10 < -400)
            return false;
        i = static_cast<std::size_t>(p - s.data());
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i != s.size())
        return false;
    out.exponent = before + static_cast<int>(exp10);
    trim(out);
    return true;
}

Decimal Decimal::fromInt(std::int64_t v)
{
    Decimal d;
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    parse(std::string_view(buf, static_cast<std::size_t>(p - buf)), d);
    return d;
}

Decimal Decimal::fromDouble(double v)
{
    Decimal d;
    if (!std::isfinite(v))
        return d;
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    parse(std::string_view(buf, static_cast<std::size_t>(p - buf)), d);
    return d;
}

// Places the point by the exponent: "5" with -1 needs zeros after the point (0.05), "12" with 4
// needs zeros at the end (1200), and "125" with 2 is split (12.5).
std::string Decimal::text() const
{
    if (digits.empty())
        return "0";
    std::string out = negative ? "-" : "";
    if (exponent <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent), '0');
        out += digits;
    } else if (static_cast<std::size_t>(exponent) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(exponent));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(exponent));
    }
    return out;
}

// The digits to keep are counted from the first stored digit, so the exponent is added: 12.345 has
// exponent 2, and scale 2 keeps 4 digits.
void Decimal::roundToScale(int scale) { roundDigits(*this, static_cast<long>(exponent) + scale); }

void Decimal::roundToPrecision(int count) { roundDigits(*this, count); }

bool Decimal::toInt(std::int64_t& out) const
{
    if (digits.empty()) {
        out = 0;
        return true;
    }
    // Trailing zeros are trimmed, so a digit beyond the exponent is a real fraction. 19 digits is
    // the longest an int64 can have; from_chars below refuses the 19-digit values that still do
    // not fit.
    if (exponent < static_cast<int>(digits.size()) || exponent > 19)
        return false;
    std::string whole =
        (negative ? "-" : "") + digits + std::string(static_cast<std::size_t>(exponent) - digits.size(), '0');
    auto [p, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), out);
    return ec == std::errc();
}

double Decimal::toDouble() const
{
    std::string t = text();
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

Base100 Base100::fromDecimal(const Decimal& d)
{
    Base100 b;
    if (d.digits.empty())
        return b;
    b.negative = d.negative;
    std::string digits = d.digits;
    int exponent = d.exponent;
    // 1.5 has exponent 1 and digits "15"; the added zero gives "015" with exponent 2, later padded
    // to "0150" and packed as 1, 50 with base-100 exponent 1. Testing != 0 also catches negative
    // odd exponents, whose remainder is -1.
    if (exponent % 2 != 0) {  // align the point on a pair boundary
        digits.insert(digits.begin(), '0');
        ++exponent;
    }
    if (digits.size() % 2)
        digits.push_back('0');
    for (std::size_t i = 0; i < digits.size(); i += 2)
        b.digits.push_back(static_cast<std::uint8_t>((digits[i] - '0') * 10 + (digits[i + 1] - '0')));
    b.exponent = exponent / 2;
    b.normalize();
    return b;
}

// Each byte gives two digits, so 1 becomes "01"; trim then takes off the padding and corrects the
// exponent.
Decimal Base100::toDecimal() const
{
    Decimal d;
    d.negative = negative;
    for (std::uint8_t v : digits) {
        d.digits.push_back(static_cast<char>('0' + v / 10 % 10));
        d.digits.push_back(static_cast<char>('0' + v % 10));
    }
    d.exponent = exponent * 2;
    trim(d);
    return d;
}

void Base100::normalize()
{
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == 0)
        ++lead;
    digits.erase(digits.begin(), digits.begin() + static_cast<long>(lead));
    exponent -= static_cast<int>(lead);
    while (!digits.empty() && digits.back() == 0)
        digits.pop_back();
    if (digits.empty()) {
        exponent = 0;
        negative = false;
    }
}

bool Base100::roundTo(std::size_t keep)
{
    if (digits.size() <= keep)
        return false;
    // Half of a base-100 digit is 50, so the first dropped digit alone decides.
    bool up = digits[keep] >= 50;
    digits.resize(keep);
    if (up) {
        std::size_t i = keep;
        for (; i > 0; --i) {
            if (digits[i - 1] == 99) {
                digits[i - 1] = 0;
            } else {
                ++digits[i - 1];
                break;
            }
        }
        // Every kept digit was 99. With 99, 60 and keep 1 the result is 1, 0, cut back to the
        // single digit 1 with the exponent one higher.
        if (i == 0) {
            digits.insert(digits.begin(), 1);
            ++exponent;
            if (digits.size() > keep && keep > 0)
                digits.resize(keep);
        }
    }
    while (!digits.empty() && digits.back() == 0)
        digits.pop_back();
    return true;
}

void putBase100(ByteWriter& out, Base100 v, std::size_t slotDigits, bool& rounded)
{
    rounded = v.roundTo(slotDigits);
    // Zero is written with a positive sign and exponent 0, whatever sign or exponent was left
    // over.
    if (v.digits.empty())
        v = Base100{};
    int biased = v.exponent + 64;
    // The exponent has only the seven bits below the sign bit, so it is held within 0..127.
    if (biased < 0)
        biased = 0;
    if (biased > 127)
        biased = 127;
    if (!v.negative) {
        out.u8(static_cast<std::uint8_t>(biased | 0x80));
        for (std::uint8_t d : v.digits)
            out.u8(d);
    } else {
        // The XOR flips the seven exponent bits and leaves the top bit 0, which marks a negative
        // value. For -1.5 the digits 1, 50 with exponent 1 become 0x3E, 98, 50.
        out.u8(static_cast<std::uint8_t>(biased ^ 0x7F));
        std::size_t last = v.digits.size();
        while (last > 0 && v.digits[last - 1] == 0)
            --last;
        for (std::size_t i = 0; i < v.digits.size(); ++i)
            out.u8(i + 1 < last        ? static_cast<std::uint8_t>(99 - v.digits[i])
                       : i + 1 == last ? static_cast<std::uint8_t>(100 - v.digits[i])
                                       : 0);
    }
    out.zeros(slotDigits - v.digits.size());
}

Base100 getBase100(const std::uint8_t* bytes, std::size_t n)
{
    Base100 b;
    if (n == 0)
        return b;
    std::uint8_t e = bytes[0];
    b.negative = (e & 0x80) == 0;
    b.exponent = (b.negative ? (e ^ 0x7F) : (e & 0x7F)) - 64;
    b.digits.assign(bytes + 1, bytes + n);
    if (b.negative) {
        // The last nonzero byte ends the value: 100 - d cannot be 0 for a nonzero digit, so any
        // zeros after it are fill. Applying the same complement again restores the digits: 98, 50
        // gives back 1, 50.
        std::size_t last = b.digits.size();
        while (last > 0 && b.digits[last - 1] == 0)
            --last;
        for (std::size_t i = 0; i < last; ++i)
            b.digits[i] = static_cast<std::uint8_t>(i + 1 < last ? 99 - b.digits[i] : 100 - b.digits[i]);
    }
    // Bytes above 99 are no base-100 digits, and the subtraction above can wrap around for them.
    // Capping keeps the 0..99 rule that toDecimal depends on.
    for (std::uint8_t& d : b.digits)
        if (d > 99)
            d = 99;
    return b;
}

}  // namespace ifxtest

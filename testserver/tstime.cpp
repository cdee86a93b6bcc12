// testserver/tstime.cpp
//
// Calendar arithmetic (proleptic Gregorian day counts) and the DATETIME and INTERVAL forms.
#include "testserver/tstime.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace ifxtest {

namespace {

// Turns dates, datetimes and intervals from text into numbers and back, and to and from base-100
// digits. Text is first split into digit groups, which readFields assigns to the qualifier's units
// in order and range-checks; parseDate uses the same groups but picks the field order itself.
// TimeFields is the meeting point: text, stored interval counts and base-100 digits all pass
// through it, indexed by unit / 2. Dates skip it and go through a day count based on 1970-01-01,
// which kDayZero shifts to the day numbers callers see.
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // Years run from March here, so the leap day is the last day of a year and needs no special
    // case. 2004-02-29 becomes year 2003, day-of-year 365.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are lowered by 399 first to get a
    // floor and keep yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves the origin to 1970-01-01. For
    // 2004-02-29: 5 * 146097 + 1460 - 719468 = 12477.
    return era * 146097 + doe - 719468;
}

const std::int64_t kDayZero = daysFromCivil(1899, 12, 31);

// m must already be 1 to 12, because it indexes the table unchecked.
int daysInMonth(std::int64_t y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

int weight(int u) { return (unit::Second - u) / 2; }  // YEAR 5 ... SECOND 0

struct Group {
    char separator;
    std::string digits;
};

// Each run of digits becomes a group carrying the separator seen before it; trailing non-digits
// leave no trace. Digits stay text so that callers can test their length and keep a fraction's
// leading zeros.
std::vector<Group> groups(std::string_view text)
{
    std::vector<Group> out;
    char separator = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            Group g{separator, {}};
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                g.digits.push_back(text[i++]);
            out.push_back(std::move(g));
            separator = 0;
        } else {
            // A space never replaces punctuation already seen, so "12 : 30" still yields ':' for
            // the second group.
            if (text[i] != ' ' || separator == 0)
                separator = text[i];
            ++i;
        }
    }
    return out;
}

bool toNumber(const std::string& digits, std::int64_t& v)
{
    // Twelve digits always fit in 64 bits; longer runs are refused before conversion.
    if (digits.size() > 12)
        return false;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return ec == std::errc();
}

std::int64_t fractionFromDigits(std::string digits)
{
    // Padding or cutting to five digits gives units of 10 microseconds: "5" becomes 50000 and
    // "123456" becomes 12345.
    digits.resize(5, '0');
    std::int64_t v = 0;
    toNumber(digits, v);
    return v;
}

// Reads q's fields from text; `interval` leaves the leading field unbounded.
bool readFields(std::string_view text, Qualifier q, bool interval, TimeFields& out)
{
    out = TimeFields{};
    std::vector<Group> g = groups(text);
    std::size_t next = 0;
    if (q.start <= unit::Second) {
        for (int u = q.start; u <= q.end && u <= unit::Second; u += 2) {
            // A '.' announces the fraction, so meeting one here means that a whole field is
            // missing.
            if (next >= g.size() || g[next].separator == '.')
                return false;
            if (!toNumber(g[next++].digits, out.of(u)))
                return false;
        }
    }
    if (q.end > unit::Second) {
        // The fraction may be absent and then stays 0. When the qualifier starts at the fraction,
        // its digits are accepted after any separator.
        if (next < g.size() && (g[next].separator == '.' || q.start > unit::Second))
            out.fraction = fractionFromDigits(g[next++].digits);
    }
    // Leftover groups mean the text has more fields than the qualifier.
    if (next != g.size())
        return false;
    // Indexed by unit / 2. Month and day are counted from 1, so their limit is included; hour,
    // minute and second start at 0, so theirs is excluded. In an interval every checked field is a
    // remainder: 11 months pass, 12 do not.
    static constexpr std::int64_t limits[] = {0, 12, 31, 24, 60, 60};
    for (int u = q.start + (interval ? 2 : 0); u <= q.end && u <= unit::Second; u += 2) {
        std::int64_t v = out.of(u);
        if (u == unit::Year)
            continue;
        if (interval ? v >= limits[u / 2] : (u <= unit::Day ? v < 1 || v > limits[u / 2] : v >= limits[u / 2]))
            return false;
    }
    return true;
}

// Sizes are in units of 10 microseconds, the same scale as TimeFields::fraction, so fields and
// fraction can be added directly.
std::int64_t unitSize(int u)
{
    switch (u) {
    case unit::Day: return 86400LL * 100000;
    case unit::Hour: return 3600LL * 100000;
    case unit::Minute: return 60LL * 100000;
    case unit::Second: return 100000;
    default: return 1;
    }
}

}  // namespace

std::int64_t dayNumber(std::int64_t year, int month, int day) { return daysFromCivil(year, month, day) - kDayZero; }

// Inverts daysFromCivil step by step, so the two must change together.
void civilDate(std::int64_t n, std::int64_t& year, int& month, int& day)
{
    std::int64_t z = n + kDayZero + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Removes the leap days before dividing by 365, so the last day of a leap year stays in its
    // year: doe 1460 gives 1459 / 365 = 3, not 4.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the previous March-based year, so the one taken off in
    // daysFromCivil is added back.
    year = yoe + era * 400 + (month <= 2);
}

bool parseDate(std::string_view text, std::int64_t& out)
{
    std::vector<Group> g = groups(text);
    if (g.size() != 3)
        return false;
    std::int64_t a = 0, b = 0, c = 0;
    if (!toNumber(g[0].digits, a) || !toNumber(g[1].digits, b) || !toNumber(g[2].digits, c))
        return false;
    std::int64_t y, m, d;
    // The four-digit group must be the year, and its place together with the separator decides the
    // order, so "04-02-29" is rejected.
    if (g[1].separator == '-' && g[2].separator == '-' && g[0].digits.size() == 4) {
        y = a, m = b, d = c;
    } else if (g[1].separator == '/' && g[2].separator == '/' && g[2].digits.size() == 4) {
        m = a, d = b, y = c;
    } else {
        return false;
    }
    // The month test has to come before daysInMonth, which uses it as an index. out is written
    // only once all checks pass.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, static_cast<int>(m)))
        return false;
    out = dayNumber(y, static_cast<int>(m), static_cast<int>(d));
    return true;
}

std::string dateText(std::int64_t n)
{
    std::int64_t y;
    int m, d;
    civilDate(n, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(y), m, d);
    return buf;
}

std::string datetimeText(const TimeFields& f, Qualifier q)
{
    std::string out;
    char buf[32];
    for (int u = q.start; u <= q.end && u <= unit::Second; u += 2) {
        if (u != q.start)
            out.push_back(u <= unit::Day ? '-' : u == unit::Hour ? ' ' : ':');
        std::snprintf(buf, sizeof buf, u == unit::Year ? "%04lld" : "%02lld", static_cast<long long>(f.field[u / 2]));
        out += buf;
    }
    if (q.end > unit::Second) {
        std::snprintf(buf, sizeof buf, "%05lld", static_cast<long long>(f.fraction));
        out.push_back('.');
        // Takes the leading digits of the five-digit text, so the fraction is cut, not rounded:
        // 12345 with three digits prints ".123".
        out.append(buf, static_cast<std::size_t>(q.fractionDigits()));
    }
    return out;
}

bool parseDatetime(std::string_view text, Qualifier q, TimeFields& out) { return readFields(text, q, false, out); }

// Day-time example: 1 02:03:04.5 is 93784.5 seconds, stored as 9378450000. Year-month qualifiers
// count months instead, so 2 years 3 months is 27.
std::int64_t intervalCount(const TimeFields& f, Qualifier q)
{
    std::int64_t c = 0;
    if (q.yearMonth()) {
        c = (q.start == unit::Year ? f.field[0] * 12 : 0) + (q.end >= unit::Month ? f.field[1] : 0);
    } else {
        for (int u = q.start; u <= q.end && u <= unit::Second; u += 2)
            c += f.field[u / 2] * unitSize(u);
        if (q.end > unit::Second)
            c += f.fraction;
    }
    return f.negative ? -c : c;
}

TimeFields intervalFields(std::int64_t count, Qualifier q)
{
    TimeFields f;
    f.negative = count < 0;
    // Splitting the magnitude keeps every field non-negative; the sign lives only in the flag.
    std::int64_t c = count < 0 ? -count : count;
    if (q.yearMonth()) {
        if (q.start == unit::Year) {
            f.field[0] = c / 12;
            f.field[1] = q.end >= unit::Month ? c % 12 : 0;
        } else {
            f.field[1] = c;
        }
        return f;
    }
    // The leading unit takes the whole quotient, however large, and later ones get the remainders.
    // 100 hours in HOUR TO MINUTE stays 100, not 4 days and 4 hours.
    for (int u = q.start; u <= q.end && u <= unit::Second; u += 2) {
        f.field[u / 2] = c / unitSize(u);
        c %= unitSize(u);
    }
    if (q.end > unit::Second) {
        // Clears digits below the qualifier's precision: with three digits drop is 100, so 12345
        // becomes 12300.
        std::int64_t drop = 1;
        for (int k = q.fractionDigits(); k < 5; ++k)
            drop *= 10;
        f.fraction = c / drop * drop;
    }
    return f;
}

bool parseInterval(std::string_view text, Qualifier q, std::int64_t& count)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    // The sign is taken off here because groups would treat it as just another separator.
    bool negative = i < text.size() && text[i] == '-';
    TimeFields f;
    if (!readFields(text.substr(negative ? i + 1 : i), q, true, f))
        return false;
    f.negative = negative;
    count = intervalCount(f, q);
    return true;
}

void putTime(ByteWriter& out, const TimeFields& f, Qualifier q, bool interval, bool& rounded)
{
    Base100 b;
    b.negative = interval && f.negative;
    if (q.start <= unit::Second) {
        // q.digits covers the entire qualifier, so taking two for each later field and the
        // fraction digits leaves the leading field's precision. Nine digits for DAY TO SECOND
        // leave 3, hence two base-100 digits.
        int leadingDigits = q.digits;
        for (int u = q.start + 2; u <= q.end && u <= unit::Second; u += 2)
            leadingDigits -= 2;
        if (q.end > unit::Second)
            leadingDigits -= q.fractionDigits();
        std::size_t leadingBytes =
            interval ? static_cast<std::size_t>((leadingDigits + 1) / 2) : (q.start == unit::Year ? 2 : 1);
        std::int64_t lead = f.field[q.start / 2];
        std::vector<std::uint8_t> leadDigits;
        for (std::int64_t v = lead; v > 0; v /= 100)
            leadDigits.insert(leadDigits.begin(), static_cast<std::uint8_t>(v % 100));
        while (leadDigits.size() < leadingBytes)
            leadDigits.insert(leadDigits.begin(), 0);
        b.digits = leadDigits;
        // The exponent counts base-100 digits before the point. Year 2004 gives digits 20 and 4
        // and exponent 5 + 2 = 7.
        b.exponent = weight(q.start) + static_cast<int>(leadDigits.size());
        for (int u = q.start + 2; u <= q.end && u <= unit::Second; u += 2)
            b.digits.push_back(static_cast<std::uint8_t>(f.field[u / 2] % 100));
    }
    if (q.end > unit::Second) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%05lld", static_cast<long long>(f.fraction % 100000));
        std::string digits(buf, static_cast<std::size_t>(q.fractionDigits()));
        // An odd digit count gets a trailing zero to fill the last pair: "123" becomes 12 and 30.
        if (digits.size() % 2)
            digits.push_back('0');
        for (std::size_t i = 0; i < digits.size(); i += 2)
            b.digits.push_back(static_cast<std::uint8_t>((digits[i] - '0') * 10 + digits[i + 1] - '0'));
    }
    if (interval)
        b.normalize();
    putBase100(out, b, static_cast<std::size_t>((q.digits + 1) / 2), rounded);
}

TimeFields timeFromBase100(const Base100& b, Qualifier q)
{
    TimeFields f;
    f.negative = b.negative;
    int ws = q.start <= unit::Second ? weight(q.start) : -1;
    for (std::size_t i = 0; i < b.digits.size(); ++i) {
        // Weight 0 is SECOND, higher weights are larger units and negative ones the fraction.
        // Working from the exponent places digits correctly even when leading zeros were stripped.
        int w = b.exponent - 1 - static_cast<int>(i);
        std::int64_t d = b.digits[i];
        if (w >= 0 && q.start <= unit::Second && w >= ws) {
            std::int64_t scale = 1;
            // Digits at or above the start unit's weight all add to the leading field, so 20 and 4
            // rebuild 2004. The bound holds scale to at most 100^9, which fits in 64 bits.
            for (int k = ws; k < w && k < ws + 9; ++k)
                scale *= 100;
            f.field[q.start / 2] += d * scale;
        } else if (w >= 0 && w <= 5) {
            f.field[(unit::Second - 2 * w) / 2] = d;
        } else if (w == -1) {
            f.fraction += d * 1000;
        } else if (w == -2) {
            f.fraction += d * 10;
        } else if (w == -3) {
            // The third fraction pair holds the fifth decimal in its tens place: 12, 34, 50 gives
            // 12000 + 340 + 5 = 12345.
            f.fraction += d / 10;
        }
    }
    return f;
}

TimeFields convertDatetime(const TimeFields& f, Qualifier from, Qualifier to)
{
    TimeFields out;
    out.field[0] = 1200;
    out.field[1] = 1;
    out.field[2] = 1;
    // Only units present in both qualifiers are copied; the rest keep the defaults set above, or 0
    // for the time of day.
    for (int u = to.start; u <= to.end && u <= unit::Second; u += 2)
        if (u >= from.start && u <= from.end)
            out.field[u / 2] = f.field[u / 2];
    if (to.end > unit::Second && from.end > unit::Second) {
        std::int64_t drop = 1;
        for (int k = to.fractionDigits(); k < 5; ++k)
            drop *= 10;
        out.fraction = f.fraction / drop * drop;
    }
    return out;
}

}  // namespace ifxtest

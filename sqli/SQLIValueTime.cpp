// sqli/SQLIValueTime.cpp
//
// DATETIME and INTERVAL in both directions. The encoders write one byte per unit from the
// qualifier's start to its end (the fraction in pairs of digits, only as many pairs as its
// digits need) and declare exactly that many bytes, so the peer never reads past the value.
// An INTERVAL's leading field takes as many base-100 bytes as its value needs, with the
// exponent byte raised accordingly, and a negative interval is sent complemented, the exact
// inverse of what the interval text below reads.
#include "sqli/SQLIValueTime.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "sqli/SQLICommunication.h"

namespace {
constexpr unsigned kYearHundreds = 199, kYear = 198, kMonth = 197, kDay = 196, kHour = 195, kMinute = 194,
                   kSecond = 193, kFirstPair = 192, kLastPair = 190;
constexpr std::uint8_t kPositiveBit = 0x80;
constexpr std::uint8_t kNegativeMask = 0x7F;
constexpr std::uint32_t kPairWeight[3] = {10000000, 100000, 1000};
// Bytes above the leading unit: a u32 leading field needs at most five base-100 bytes.
constexpr std::size_t kLeadingLimit = 9;
constexpr std::size_t kDigitLimit = kLeadingLimit + 12;

bool validQualifier(const SQLIQualifierParts& q) { return q.start <= q.end && q.end <= kSQLIUnitFraction5; }

// The first wire unit of a field that starts the value.
unsigned startUnit(unsigned qualifierUnit)
{
    return qualifierUnit >= kSQLIUnitFraction1 ? kFirstPair : sqliWireUnit(qualifierUnit);
}

// The fraction kept to the digits of the end unit (FRACTION(n) keeps n digits).
std::uint32_t keptFraction(std::uint32_t nanoseconds, unsigned endUnit)
{
    if (endUnit < kSQLIUnitFraction1)
        return 0;
    std::uint32_t scale = 1;
    for (unsigned i = endUnit - kSQLIUnitSecond; i < 9; ++i)
        scale *= 10;
    return nanoseconds % 1000000000u / scale * scale;
}

// The byte of one wire unit below the leading field; above 99 when the field cannot be sent.
std::uint32_t fieldByte(unsigned unit, std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                        std::uint32_t minute, std::uint32_t second, std::uint32_t fraction)
{
    switch (unit) {
    case kYearHundreds: return year / 100;
    case kYear: return year % 100;
    case kMonth: return month;
    case kDay: return day;
    case kHour: return hour;
    case kMinute: return minute;
    case kSecond: return second;
    default: return fraction / kPairWeight[kFirstPair - unit] % 100;
    }
}

// Writes the bind data from the exponent byte and the digit bytes.
void putUnits(SQLICommunication& comm, std::uint32_t qualifier, std::uint8_t exponent, const std::uint8_t* bytes,
              std::size_t count)
{
    const auto length = static_cast<std::uint16_t>(1 + count);
    comm.putU16(static_cast<std::uint16_t>(qualifier));
    comm.putU16(length);
    comm.putByte(exponent);
    comm.putBytes(bytes, count);
    if (length & 1)
        comm.putByte(0);
}

// The complement of a negative value's digit bytes: 99 - b, the last nonzero one 100 - b.
// False when every byte is 0 (the value is zero and goes out positive).
bool complement(std::uint8_t* bytes, std::size_t count)
{
    std::size_t last = count;
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            last = i;
    if (last == count)
        return false;
    for (std::size_t i = 0; i < last; ++i)
        bytes[i] = static_cast<std::uint8_t>(99 - bytes[i]);
    bytes[last] = static_cast<std::uint8_t>(100 - bytes[last]);
    return true;
}

template <class T>
char* appendNumber(char* at, char* end, T value, int width)
{
    char digits[24];
    char* stop = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (int n = static_cast<int>(stop - digits); n < width && at < end; ++n)
        *at++ = '0';
    for (char* p = digits; p < stop && at < end; ++p)
        *at++ = *p;
    return at;
}
}  // namespace

unsigned sqliWireUnit(unsigned qualifierUnit)
{
    if (qualifierUnit <= kSQLIUnitSecond)
        return kYear - qualifierUnit / 2;
    // FRACTION(1) and (2) end in the first pair, (3) and (4) in the second, (5) in the third.
    return kSecond - (qualifierUnit - kSQLIUnitSecond + 1) / 2;
}

void decodeDateTime(const std::uint8_t* bytes, std::size_t size, SQLIDateTime& out)
{
    out = SQLIDateTime{.year = 1200, .month = 1, .day = 1};
    const unsigned first = bytes[0];
    out.tail = first;
    std::uint32_t hundreds = 0, units = 0;
    bool haveHundreds = false, haveUnits = false;
    for (std::size_t i = 1; i < size && first + 1 >= i; ++i) {
        const unsigned unit = first + 1 - static_cast<unsigned>(i);
        const std::uint8_t b = bytes[i];
        switch (unit) {
        case kYearHundreds: hundreds = b, haveHundreds = true; break;
        case kYear: units = b, haveUnits = true; break;
        case kMonth: out.month = b; break;
        case kDay: out.day = b; break;
        case kHour: out.hour = b; break;
        case kMinute: out.minute = b; break;
        case kSecond: out.second = b; break;
        default:
            if (unit <= kFirstPair && unit >= kLastPair)
                out.fraction += b * kPairWeight[kFirstPair - unit];
            break;
        }
    }
    if (haveHundreds || haveUnits)
        out.year = static_cast<std::uint16_t>(hundreds * 100 + units);
}

std::int32_t formatDateTimeText(std::uint32_t qualifier, const std::uint8_t* bytes, std::size_t size, char* out,
                                std::size_t capacity)
{
    const SQLIQualifierParts q = sqliQualifierParts(qualifier);
    if (!out || capacity == 0 || size == 0 || !validQualifier(q))
        return -1;
    std::uint8_t digits[kDigitLimit] = {};
    std::size_t count = size - 1;
    while (count > 0 && bytes[count] == 0)
        --count;
    if (count > kDigitLimit)
        return -1;
    std::memcpy(digits, bytes + 1, count);
    const bool negative = (bytes[0] & kPositiveBit) == 0;
    const unsigned first = negative ? ((bytes[0] ^ kNegativeMask) & kNegativeMask) | kPositiveBit : bytes[0];
    if (negative)
        complement(digits, count);

    // Place the bytes by unit: the leading field gathers every byte at or above its unit.
    const unsigned lead = startUnit(q.start);
    std::uint64_t leading = 0;
    std::uint32_t units[kYearHundreds + 1] = {};
    for (std::size_t i = 0; i < count; ++i) {
        if (first < i)
            break;
        const unsigned unit = first - static_cast<unsigned>(i);
        if (unit >= lead) {
            if (unit - lead >= kLeadingLimit)
                return -1;
            std::uint64_t weight = 1;
            for (unsigned k = 0; k < unit - lead; ++k)
                weight *= 100;
            leading += digits[i] * weight;
        } else if (unit >= kLastPair) {
            units[unit] = digits[i];
        }
    }

    char text[64];
    char* at = text;
    char* const end = text + sizeof text;
    if (negative)
        *at++ = '-';
    if (q.start >= kSQLIUnitFraction1) {
        // A fraction-only interval: its one field after "0", as the fraction below writes it.
        *at++ = '0';
        units[kFirstPair] = static_cast<std::uint32_t>(leading % 100);
    } else {
        at = appendNumber(at, end, leading, 1);
    }
    static constexpr struct {
        unsigned code, unit;
        char separator;
    } kFields[] = {{kSQLIUnitMonth, kMonth, '-'},
                   {kSQLIUnitDay, kDay, '-'},
                   {kSQLIUnitHour, kHour, ' '},
                   {kSQLIUnitMinute, kMinute, ':'},
                   {kSQLIUnitSecond, kSecond, ':'}};
    for (const auto& field : kFields) {
        if (field.code <= (q.start & ~1u) || field.code > q.end)
            continue;
        *at++ = field.separator;
        at = appendNumber(at, end, units[field.unit], 2);
    }
    if (q.end >= kSQLIUnitFraction1) {
        char fraction[8];
        char* f = appendNumber(fraction, fraction + sizeof fraction,
                               units[kFirstPair] * 10000 + units[kFirstPair - 1] * 100 + units[kLastPair], 6);
        *at++ = '.';
        for (unsigned i = 0; i < q.end - kSQLIUnitSecond && fraction + i < f && at < end; ++i)
            *at++ = fraction[i];
    }
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(at - text), capacity - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
    return static_cast<std::int32_t>(length);
}

void putDateTimeBind(SQLICommunication& comm, const SQLIDateTime& value, std::uint32_t qualifier)
{
    const SQLIQualifierParts q = sqliQualifierParts(qualifier);
    if (!validQualifier(q)) {
        comm.fail(SQLI_PROTOCOL_ERROR);
        return;
    }
    const unsigned high = q.start == kSQLIUnitYear ? kYearHundreds : startUnit(q.start);
    const unsigned low = sqliWireUnit(q.end);
    const std::uint32_t fraction = keptFraction(value.fraction, q.end);
    std::uint8_t bytes[kDigitLimit];
    std::size_t count = 0;
    for (unsigned unit = high; unit >= low && count < kDigitLimit; --unit) {
        const std::uint32_t b =
            fieldByte(unit, value.year, value.month, value.day, value.hour, value.minute, value.second, fraction);
        if (b > 99) {
            comm.fail(SQLI_PROTOCOL_ERROR);
            return;
        }
        bytes[count++] = static_cast<std::uint8_t>(b);
    }
    putUnits(comm, qualifier, static_cast<std::uint8_t>(high), bytes, count);
}

void putIntervalBind(SQLICommunication& comm, const SQLIInterval& value, std::uint32_t qualifier)
{
    const SQLIQualifierParts q = sqliQualifierParts(qualifier);
    if (!validQualifier(q)) {
        comm.fail(SQLI_PROTOCOL_ERROR);
        return;
    }
    const unsigned lead = startUnit(q.start);
    const unsigned low = sqliWireUnit(q.end);
    const std::uint32_t fraction = keptFraction(value.fraction, q.end);
    const std::uint32_t fields[] = {value.year, value.month, value.day, value.hour, value.minute, value.second};
    std::uint32_t leading = q.start >= kSQLIUnitFraction1 ? fraction / kPairWeight[0] % 100 : fields[q.start / 2];

    // The leading field in base 100, most significant byte first, then one byte per unit.
    std::uint8_t bytes[kDigitLimit];
    std::size_t count = 0;
    std::uint8_t reversed[kLeadingLimit];
    std::size_t leadCount = 0;
    do {
        reversed[leadCount++] = static_cast<std::uint8_t>(leading % 100);
        leading /= 100;
    } while (leading > 0 && leadCount < kLeadingLimit);
    while (leadCount > 0)
        bytes[count++] = reversed[--leadCount];
    const unsigned first = lead + static_cast<unsigned>(count) - 1;
    for (unsigned unit = lead - 1; unit >= low && count < kDigitLimit; --unit) {
        const std::uint32_t b =
            fieldByte(unit, value.year, value.month, value.day, value.hour, value.minute, value.second, fraction);
        if (b > 99) {
            comm.fail(SQLI_PROTOCOL_ERROR);
            return;
        }
        bytes[count++] = static_cast<std::uint8_t>(b);
    }
    const bool negative = value.negative && complement(bytes, count);
    const auto exponent = static_cast<std::uint8_t>(negative ? (first & kNegativeMask) ^ kNegativeMask : first);
    putUnits(comm, qualifier, exponent, bytes, count);
}

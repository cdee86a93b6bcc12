// The value codecs byte by byte: the bind data of every type (DECIMAL signs and zero, DATETIME
// and INTERVAL lengths for fraction-ended qualifiers, intervals of 100 or more and negative
// ones), the interval text and DATETIME defaults of fetched values, tuple decoding against rows
// that lie (lengths past the row, values longer than their buffer, a last column after NULL
// BLOBs), and descriptions whose sizes would wrap or whose offsets and names are out of place.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "resources/tzmessageids.h"
#include "sqli/SQLIDescription.h"
#include "sqli/SQLIValueBind.h"
#include "sqli/SQLIValueTime.h"
#include "sqli/SQLIValueTuple.h"
#include "support/scripted_sock.h"
#include "support/sqli_values.h"

using sqlivalues::Params;
using sqlivalues::written;

namespace {
using Bytes = std::vector<std::uint8_t>;

// Taking ints lets character literals and values above 127 stand in one list without narrowing
// errors; each is cut to its low eight bits.
Bytes bytesOf(std::initializer_list<int> list)
{
    Bytes b;
    for (int v : list)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// The bind element of one value, without the element code and count.
Bytes bindOf(const Params& params, SQLIServerTraits traits = {})
{
    // The encoder reports through the status of the communication and returns nothing itself.
    // EXPECT is used because a gtest ASSERT can't stand in a function that returns a value. The
    // four bytes dropped at the end are the two-byte element code and the two-byte count.
    SQLICommunication comm;
    comm.startRequest();
    putBindElement(comm, params.set, SQLIBindPlan{.traits = traits});
    EXPECT_EQ(comm.status(), SQLI_OK);
    Bytes all = written(comm);
    return Bytes(all.begin() + 4, all.end());
}

// Digits are base-100 pairs, and the exponent counts the pairs before the decimal point: 12.5 is
// exponent 1 with {12, 50}, 1200 is exponent 2 with {12, 0}. Sign 1 is positive and 0 negative.
// Nothing is checked here, so that a test can build invalid values such as a digit of 100.
SQLIDecimal decimal(int exponent, int sign, std::initializer_list<int> digits)
{
    SQLIDecimal d{};
    d.exponent = static_cast<std::int16_t>(exponent);
    d.sign = static_cast<std::int16_t>(sign);
    for (int digit : digits)
        d.digits[d.digitCount++] = static_cast<std::uint8_t>(digit);
    return d;
}

// The aggregate is filled by position, so the lone 0 between the second and the fraction has to
// stay. The fraction is in nanoseconds, and units outside the qualifier are passed as 0. The casts
// to one byte would wrap from 256 on.
SQLIDateTime dateTime(int year, int month, int day, int hour, int minute, int second, std::uint32_t ns,
                      std::uint32_t qualifier)
{
    return SQLIDateTime{static_cast<std::uint16_t>(year),
                        static_cast<std::uint8_t>(month),
                        static_cast<std::uint8_t>(day),
                        static_cast<std::uint8_t>(hour),
                        static_cast<std::uint8_t>(minute),
                        static_cast<std::uint8_t>(second),
                        0,
                        ns,
                        qualifier};
}

// The fields are magnitudes and the sign stands apart, so minus 100 days is negative = true with
// day = 100. Only the low 16 bits of the qualifier are kept.
SQLIInterval interval(std::uint32_t qualifier, bool negative, std::uint32_t year, std::uint32_t month,
                      std::uint32_t day, std::uint32_t hour, std::uint32_t minute, std::uint32_t second,
                      std::uint32_t ns = 0)
{
    return SQLIInterval{static_cast<std::uint16_t>(qualifier), negative, 0, year, month, day, hour, minute, second, ns};
}

// Names go out as a two-byte length and the characters, padded to an even size. This one has 8
// characters and needs no pad, while "boolean" with 7 is followed by a zero byte.
const Bytes kInformix = bytesOf({0, 8, 'i', 'n', 'f', 'o', 'r', 'm', 'i', 'x'});
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
}  // namespace

// An ordinary value is expected as type, indicator (0xFFFF for NULL) and a precision or qualifier
// word, two bytes each, and then the data, padded to an even size. DECIMAL, DATETIME and INTERVAL
// data starts with a two-byte length that leaves out the pad. The extended types put the owner and
// type name straight after the type code.
TEST(SQLIBindValues, WireFormOfEachType)
{
    struct Case {
        const char* name;
        std::function<void(Params&)> fill;
        Bytes expected;
    };
    // DATETIME and INTERVAL share the DECIMAL form, with the exponent counted in pairs down to the
    // seconds. Year to second gives 0xC7 for seven pairs, and hour to fraction gives 0xC3. For
    // -100 02:03:04 the positive bytes C5 1 0 2 3 4 are complemented to 3A 98 99 97 96 96: the
    // last pair is taken from 100, the others from 99.
    const Case cases[] = {
        {"smallint 5", [](Params& p) { p.form(0, SQLI_TYPE_SMALLINT, std::int16_t{5}); },
         bytesOf({0, 1, 0, 0, 0x05, 0x00, 0, 5})},
        {"null integer", [](Params& p) { p.null(0, SQLI_TYPE_INTEGER, 4); }, bytesOf({0, 2, 0xFF, 0xFF, 0, 0})},
        {"integer -2", [](Params& p) { p.form(0, SQLI_TYPE_INTEGER, std::int32_t{-2}); },
         bytesOf({0, 2, 0, 0, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFE})},
        {"decimal 12.5",
         [](Params& p) {
             // The head byte is 0x80 for positive plus 0x40 plus the exponent, so exponent 1 gives
             // 0xC1. The word 3, 1 is worked out from the value itself (three digits, one after
             // the point) and not from the declared 8, 2. Three data bytes then need one pad byte.
             p.form(0, SQLI_TYPE_DECIMAL, decimal(1, 1, {12, 50}), sqliDecimalLength(8, 2));
         },
         bytesOf({0, 5, 0, 0, 3, 1, 0, 3, 0xC1, 12, 50, 0})},
        {"decimal -12.5",
         [](Params& p) {
             // A negative value inverts the head byte, 0xC1 to 0x3E, and complements the pairs: 99
             // - 12 = 87, and the last one 100 - 50 = 50.
             p.form(0, SQLI_TYPE_DECIMAL, decimal(1, 0, {12, 50}), sqliDecimalLength(8, 2));
         },
         bytesOf({0, 5, 0, 0, 3, 1, 0, 3, 0x3E, 87, 50, 0})},
        // A trailing zero digit of a negative value is dropped, never complemented into 100.
        {"decimal -1200",
         [](Params& p) {
             // With the zero pair gone, 12 is the last pair and becomes 100 - 12 = 88. The
             // exponent stays 2, inverted from 0xC2 to 0x3D, and so keeps the magnitude of 1200.
             p.form(0, SQLI_TYPE_DECIMAL, decimal(2, 0, {12, 0}), sqliDecimalLength(8, 0));
         },
         bytesOf({0, 5, 0, 0, 2, 0, 0, 2, 0x3D, 88})},
        {"decimal 0", [](Params& p) { p.form(0, SQLI_TYPE_DECIMAL, decimal(0, 1, {}), sqliDecimalLength(8, 2)); },
         bytesOf({0, 5, 0, 0, 0, 0, 0, 1, 0xC0, 0})},
        {"leading zero digit",
         [](Params& p) {
             // Dropping a leading zero pair has to lower the exponent with it: {0, 7} at exponent
             // 2 is the number 7, which goes out as exponent 1 (0xC1) and the single pair 7.
             p.form(0, SQLI_TYPE_DECIMAL, decimal(2, 1, {0, 7}), sqliDecimalLength(8, 2));
         },
         bytesOf({0, 5, 0, 0, 1, 0, 0, 2, 0xC1, 7})},
        {"datetime year to second",
         [](Params& p) { p.form(0, SQLI_TYPE_DATETIME, dateTime(2004, 2, 29, 13, 45, 6, 0, 3594)); },
         bytesOf({0, 10, 0, 0, 0x0E, 0x0A, 0, 8, 0xC7, 20, 4, 2, 29, 13, 45, 6})},
        {"datetime year to fraction(5)",
         [](Params& p) { p.form(0, SQLI_TYPE_DATETIME, dateTime(2004, 2, 29, 13, 45, 6, 123456789, 4879)); },
         bytesOf({0, 10, 0, 0, 0x13, 0x0F, 0, 11, 0xC7, 20, 4, 2, 29, 13, 45, 6, 12, 34, 50, 0})},
        // Declared length 7 and seven bytes written, then the pad byte.
        {"datetime hour to fraction(5)",
         [](Params& p) { p.form(0, SQLI_TYPE_DATETIME, dateTime(0, 0, 0, 13, 45, 6, 123450000, 2927)); },
         bytesOf({0, 10, 0, 0, 0x0B, 0x6F, 0, 7, 0xC3, 13, 45, 6, 12, 34, 50, 0})},
        {"datetime hour to fraction(3)",
         [](Params&
                p) { p.form(0, SQLI_TYPE_DATETIME, dateTime(0, 0, 0, 1, 2, 3, 456000000, sqliQualifier(9, 6, 13))); },
         bytesOf({0, 10, 0, 0, 0x09, 0x6D, 0, 6, 0xC3, 1, 2, 3, 45, 60})},
        {"interval day(3) to second -100 02:03:04",
         [](Params& p) { p.form(0, SQLI_TYPE_INTERVAL, interval(0x094A, true, 0, 0, 100, 2, 3, 4)); },
         bytesOf({0, 14, 0, 0, 0x09, 0x4A, 0, 6, 0x3A, 98, 99, 97, 96, 96})},
        {"interval hour(5) to minute 12345:06",
         [](Params&
                p) { p.form(0, SQLI_TYPE_INTERVAL, interval(sqliQualifier(7, 6, 8), false, 0, 0, 0, 12345, 6, 0)); },
         bytesOf({0, 14, 0, 0, 0x07, 0x68, 0, 5, 0xC5, 1, 23, 45, 6, 0})},
        {"interval year to month -1-06",
         [](Params& p) { p.form(0, SQLI_TYPE_INTERVAL, interval(sqliQualifier(4, 0, 2), true, 1, 6, 0, 0, 0, 0)); },
         bytesOf({0, 14, 0, 0, 0x04, 0x02, 0, 3, 0x39, 98, 94, 0})},
        {"int8 -5", [](Params& p) { p.form(0, SQLI_TYPE_INT8, SQLIInt8{5, 0, -1}); },
         bytesOf({0, 17, 0, 0, 0x13, 0x00, 0xFF, 0xFF, 0, 0, 0, 5, 0, 0, 0, 0})},
        // Sign 0 marks NULL: a zero value goes out with sign 1.
        {"int8 0", [](Params& p) { p.form(0, SQLI_TYPE_INT8, SQLIInt8{0, 0, 0}); },
         bytesOf({0, 17, 0, 0, 0x13, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"char", [](Params& p) { p.text(0, SQLI_TYPE_CHAR, "abc"); },
         bytesOf({0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c', 0})},
        {"lvarchar", [](Params& p) { p.text(0, SQLI_TYPE_LVARCHAR, "abc"); },
         concat({bytesOf({0, 43}), kInformix,
                 bytesOf({0, 8, 'l', 'v', 'a', 'r', 'c', 'h', 'a', 'r', 0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c', 0})})},
        {"boolean", [](Params& p) { p.form(0, SQLI_TYPE_BOOLEAN, std::uint8_t{1}); },
         concat({bytesOf({0, 45}), kInformix,
                 bytesOf({0, 7, 'b', 'o', 'o', 'l', 'e', 'a', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0})})},
        {"byte descriptor", [](Params& p) { p.large(0, SQLI_TYPE_BYTE, Bytes(3, 7)); },
         concat({bytesOf({0, 11, 0, 0, 0, 0}), Bytes(56, 0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set for each case keeps the type, indicator and buffer of one case from reaching
        // the next.
        Params params(1);
        c.fill(params);
        EXPECT_EQ(bindOf(params), c.expected);
    }
}

// The refusal has to show up in the status of the communication. bindOf can't be used here, since
// it expects success and strips a header.
TEST(SQLIBindValues, RefusedForms)
{
    struct Case {
        const char* name;
        std::function<void(Params&)> fill;
        SQLIResult expected;
    };
    // Most cases would otherwise put a wrong length or an impossible byte on the wire. Month 100
    // doesn't fit a base-100 pair, 0xA4 starts at unit 10 and ends at unit 4, and a text of 70000
    // bytes would wrap in a two-byte length to 4464. The long text has a status of its own, so a
    // caller can tell it from a malformed value.
    const Case cases[] = {
        {"buffer smaller than its form", [](Params& p) { p.form(0, SQLI_TYPE_INTEGER, std::int16_t{1}); },
         SQLI_PROTOCOL_ERROR},
        {"decimal digit above 99", [](Params& p) { p.form(0, SQLI_TYPE_DECIMAL, decimal(1, 1, {100})); },
         SQLI_PROTOCOL_ERROR},
        {"decimal count past its buffer",
         [](Params& p) {
             SQLIDecimal d = decimal(1, 1, {1});
             // Only the count is wrong, the digits are still good. The encoder has to check the
             // count before it walks the digits, or it would read beyond the array.
             d.digitCount = 41;
             p.form(0, SQLI_TYPE_DECIMAL, d);
         },
         SQLI_PROTOCOL_ERROR},
        {"datetime month 100",
         [](Params& p) { p.form(0, SQLI_TYPE_DATETIME, dateTime(2000, 100, 1, 0, 0, 0, 0, 3594)); },
         SQLI_PROTOCOL_ERROR},
        {"datetime start after end",
         [](Params& p) { p.form(0, SQLI_TYPE_DATETIME, dateTime(2000, 1, 1, 0, 0, 0, 0, 0x0A00 | 0xA4)); },
         SQLI_PROTOCOL_ERROR},
        {"type without a bind form", [](Params& p) { p.form(0, static_cast<SQLITypeCode>(9), std::int32_t{0}); },
         SQLI_PROTOCOL_ERROR},
        {"text over 65535 bytes", [](Params& p) { p.text(0, SQLI_TYPE_VARCHAR, std::string(70000, 'x')); },
         static_cast<SQLIResult>(kMsgSqliTextTooLong)},
        {"blob without a handle",
         [](Params& p) {
             p.large(0, SQLI_TYPE_EXTENDED_FIXED, Bytes(3, 1));
             // The extended id is what makes this value a blob. The same type code without that id
             // is accepted as plain data in the upload test below.
             p.set[0].extendedId = kSQLIExtendedBlob;
         },
         SQLI_PROTOCOL_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params params(1);
        c.fill(params);
        SQLICommunication comm;
        comm.startRequest();
        putBindElement(comm, params.set, SQLIBindPlan{});
        EXPECT_EQ(comm.status(), c.expected);
    }
}

TEST(SQLIBindValues, UploadCountEqualsThePiecesThatFollow)
{
    // BYTE, NULL TEXT, a fixed extended value, and TEXT: three values send pieces.
    Params params(4);
    // An exact multiple of the 1024-byte piece size is the edge case: no short piece marks the
    // end, so an end piece of length 0 has to follow the two full ones.
    params.large(0, SQLI_TYPE_BYTE, Bytes(2048, 0x11));
    // A NULL sends no piece and must be left out of the count, while the empty value at index 3
    // isn't NULL and is counted.
    params.null(1, SQLI_TYPE_TEXT, 56);
    params.large(2, SQLI_TYPE_EXTENDED_FIXED, Bytes(5, 0x22));
    params.large(3, SQLI_TYPE_TEXT, Bytes{});
    ScriptedSock sock;
    SQLICommunication comm;
    comm.setSocket(&sock);
    comm.startRequest();
    putUploads(comm, params.set, SQLIBindPlan{});
    ASSERT_EQ(comm.status(), SQLI_OK);
    Bytes out = written(comm);
    // Code 41 with a count of 3, then the first piece: code 39 with length 4, 0, which is 1024.
    const Bytes head = bytesOf({0, 41, 0, 3, 0, 39, 4, 0});
    ASSERT_GE(out.size(), head.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), head);
    // 2048 bytes: two full pieces and the end piece; then 5 bytes padded and the end piece;
    // then the empty value's end piece alone.
    const Bytes tail = bytesOf({0, 39, 0, 0, 0, 39, 0, 5, 0x22, 0x22, 0x22, 0x22, 0x22, 0, 0, 39, 0, 0, 0, 39, 0, 0});
    EXPECT_EQ(Bytes(out.end() - static_cast<std::ptrdiff_t>(tail.size()), out.end()), tail);
    // The total is 4 bytes of head, two pieces of 1028 and a tail of 22, so 2082. Together with
    // the checks of both ends it rules out extra pieces in the middle.
    EXPECT_EQ(out.size(), 4 + 2 * (4 + 1024) + tail.size());
    // Nothing may have left early: the checks above read only the request buffer, and a flush
    // would have taken the head out of it.
    EXPECT_TRUE(sock.sent().empty());
}

TEST(SQLIBindValues, LargeUploadLeavesInParts)
{
    Params params(1);
    // 97 full pieces carry 99328 of the 100000 bytes, and the remaining 672 make the last data
    // piece, which is even and needs no pad.
    params.large(0, SQLI_TYPE_BYTE, Bytes(100000, 0x5A));
    ScriptedSock sock;
    SQLICommunication comm;
    comm.setSocket(&sock);
    comm.startRequest();
    putUploads(comm, params.set, SQLIBindPlan{});
    ASSERT_EQ(comm.status(), SQLI_OK);
    // Part of the request has already gone to the socket and the rest is still buffered, so the
    // size is the sum of both.
    std::size_t total = comm.end();
    for (const auto& sent : sock.sent())
        total += sent.bytes.size();
    // [41][count], 98 pieces of 1024 and one of 672 with their headers, the end piece.
    EXPECT_EQ(total, 4 + 97 * 1028 + (4 + 672) + 4);
    // These bounds show that the buffer is emptied while the pieces are written. Collecting the
    // whole upload first would leave about 100000 bytes in it.
    EXPECT_GE(sock.sent().size(), 2u);
    EXPECT_LT(comm.end(), 40000u);
}

// The head byte places each pair relative to the seconds, and the qualifier decides which units
// are printed. With C1 5 the only pair is the seconds, so hour and minute come out as 0 and 00. In
// C2 5 6 78 90 the fraction pairs read 7890, cut to 789 by a qualifier that ends at 13.
TEST(SQLIIntervalText, FieldsSignsAndFractions)
{
    struct Case {
        std::uint32_t qualifier;
        Bytes wire;
        const char* text;
    };
    const Case cases[] = {
        {0x094A, bytesOf({0x3A, 98, 99, 97, 96, 96}), "-100 02:03:04"},
        {0x094A, bytesOf({0xC5, 1, 0, 2, 3, 4}), "100 02:03:04"},
        {sqliQualifier(6, 0, 2), bytesOf({0xC7, 20, 4, 3}), "2004-03"},
        // Leading and trailing zero bytes dropped by the server.
        {sqliQualifier(6, 6, 10), bytesOf({0xC1, 5}), "0:00:05"},
        {sqliQualifier(6, 6, 10), bytesOf({0xC3, 7, 0, 0}), "7:00:00"},
        {sqliQualifier(7, 8, 13), bytesOf({0xC2, 5, 6, 78, 90}), "5:06.789"},
        {sqliQualifier(9, 4, 11), bytesOf({0xC4, 3, 4, 5, 6, 70}), "3 04:05:06.7"},
        {sqliQualifier(9, 2, 2), bytesOf({0xC9, 1, 23, 45, 67, 89}), "123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[40];
        // The result is the length of the text without its terminator. ASSERT stops the test
        // before a buffer that may not have been filled is compared.
        ASSERT_EQ(formatDateTimeText(c.qualifier, c.wire.data(), c.wire.size(), out, sizeof out),
                  static_cast<std::int32_t>(std::strlen(c.text)));
        EXPECT_STREQ(out, c.text);
    }
    // Room for three characters and the terminator: the 12 characters of "100 02:03:04" are cut to
    // "100", and the return value is the length stored, not the length needed.
    char small[4];
    const Bytes wire = bytesOf({0xC5, 1, 0, 2, 3, 4});
    EXPECT_EQ(formatDateTimeText(0x094A, wire.data(), wire.size(), small, sizeof small), 3);
    EXPECT_STREQ(small, "100");
    // More leading bytes than a field can hold.
    const Bytes huge = bytesOf({0xD0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Head 0xD0 is exponent 16, so all twelve pairs lie above the hours and belong to the day.
    // That is far beyond 32 bits and has to give -1 instead of a wrapped number.
    EXPECT_EQ(formatDateTimeText(0x094A, huge.data(), huge.size(), small, sizeof small), -1);
}

TEST(SQLIDateTimeDecode, MissingUnitsKeepTheirDefaults)
{
    SQLIDateTime value{};
    // No qualifier is passed, so the head byte alone tells where the pairs belong: 0xC3 is three
    // pairs down to the seconds, which makes 10 the hour and 30 the minute, with the seconds left
    // off.
    const Bytes hourToMinute = bytesOf({0xC3, 10, 30});
    decodeDateTime(hourToMinute.data(), hourToMinute.size(), value);
    EXPECT_EQ(value.year, 1200);
    EXPECT_EQ(value.month, 1);
    EXPECT_EQ(value.day, 1);
    EXPECT_EQ(value.hour, 10);
    EXPECT_EQ(value.minute, 30);
    EXPECT_EQ(value.tail, 0xC3u);
    const Bytes full = bytesOf({0xC7, 20, 4, 2, 29, 13, 45, 6, 12, 34, 50});
    // The same variable is decoded again, so the defaults of the first value must be replaced. The
    // pairs 12 34 50 are 0.123450 seconds, or 123450000 nanoseconds.
    decodeDateTime(full.data(), full.size(), value);
    EXPECT_EQ(value.year, 2004);
    EXPECT_EQ(value.second, 6);
    EXPECT_EQ(value.fraction, 123450000u);
}

namespace {
// Result columns with the given types, slots and buffers of the given sizes.
struct Columns {
    // The set points into the two vectors below, so a copied Columns would still write to the
    // original. Pass it by reference, and set the pointers again whenever the vectors are
    // replaced.
    SQLIValueSet set;
    std::vector<std::vector<std::uint8_t>> buffers;
    // Starts at 7, which is neither 0 nor the -1 of NULL, so an indicator that the decoder never
    // wrote is noticed.
    std::vector<std::int16_t> indicators;
    Columns(std::initializer_list<std::tuple<SQLITypeCode, std::uint32_t, std::size_t>> columns)
        : buffers(columns.size()), indicators(columns.size(), 7)
    {
        set.resize(columns.size());
        std::size_t i = 0;
        for (const auto& [type, slot, capacity] : columns) {
            set[i].typeWord = sqliWord(type);
            set[i].slot = slot;
            set[i].length = slot;
            // The fill has to come before data() is taken, because assign allocates. The 0xAB
            // pattern lets a test see that a buffer was left alone.
            buffers[i].assign(capacity, 0xAB);
            set[i].data = buffers[i].data();
            set[i].capacity = capacity;
            set[i].indicator = &indicators[i];
            ++i;
        }
    }
    // Reads up to a terminator, so it is only for columns whose decoded text ends in a zero byte
    // within the buffer.
    std::string text(std::size_t i) const { return reinterpret_cast<const char*>(buffers[i].data()); }
};

SQLIResult decode(Columns& columns, const Bytes& row, SQLIServerTraits traits = {})
{
    // The row in a block of its own exact size, so a read past it is caught by the sanitizer.
    std::vector<std::uint8_t> exact(row);
    // Saved before the first decode, so that the second one starts from the same fill pattern and
    // indicators and the two results can be compared.
    const auto buffers = columns.buffers;
    const auto indicators = columns.indicators;
    const SQLIResult rc = decodeTuple(columns.set, exact.data(), exact.size(), traits);
    // Measured first and then stored, as the fetch decodes, the row comes out the same.
    const auto decoded = columns.buffers;
    const auto decodedIndicators = columns.indicators;
    columns.buffers = buffers;
    columns.indicators = indicators;
    for (std::size_t i = 0; i < columns.set.count(); ++i) {
        // The assignments above may have given the inner buffers new storage, so the pointers are
        // taken again.
        columns.set[i].data = columns.buffers[i].data();
        columns.set[i].indicator = &columns.indicators[i];
    }
    std::vector<SQLIColumnSpan> spans(columns.set.count());
    EXPECT_EQ(decodeTuple(columns.set, exact.data(), exact.size(), traits, spans.data()), rc);
    // After a refused row only the two result codes are compared, not what the buffers hold.
    if (rc == SQLI_OK) {
        EXPECT_EQ(columns.buffers, decoded);
        EXPECT_EQ(columns.indicators, decodedIndicators);
    }
    return rc;
}
}  // namespace

TEST(SQLITupleDecode, BoundsOfRowsAndBuffers)
{
    {
        SCOPED_TRACE("varchar longer than its buffer is cut and marked");
        // The slot of 11 is the declared room, but the value takes only its length byte and 6
        // characters on the wire. The SMALLINT is therefore read at offset 7, and cutting the text
        // to 4 characters and a terminator must not move it.
        Columns c{{SQLI_TYPE_VARCHAR, 11, 5}, {SQLI_TYPE_SMALLINT, 2, 2}};
        ASSERT_EQ(decode(c, bytesOf({6, 'a', 'b', 'c', 'd', 'e', 'f', 0, 9})), SQLI_OK);
        EXPECT_EQ(c.text(0), "abcd");
        EXPECT_TRUE(c.set[0].truncated);
        EXPECT_EQ(c.buffers[1][0] | c.buffers[1][1] << 8, 9);
    }
    {
        SCOPED_TRACE("varchar length past the row");
        Columns c{{SQLI_TYPE_VARCHAR, 11, 20}};
        EXPECT_EQ(decode(c, bytesOf({10, 'a', 'b'})), SQLI_PROTOCOL_ERROR);
    }
    {
        SCOPED_TRACE("row shorter than its fixed columns");
        // The INTEGER is complete, and the FLOAT finds 2 of its 8 bytes.
        Columns c{{SQLI_TYPE_INTEGER, 4, 4}, {SQLI_TYPE_FLOAT, 8, 8}};
        EXPECT_EQ(decode(c, bytesOf({0, 0, 0, 1, 0, 0})), SQLI_PROTOCOL_ERROR);
    }
    {
        SCOPED_TRACE("lvarchar length past the row");
        // The value starts with a mark byte and a four-byte length, here 9, with a single byte
        // behind it.
        Columns c{{SQLI_TYPE_LVARCHAR, 32750, 100}};
        EXPECT_EQ(decode(c, bytesOf({0, 0, 0, 0, 9, 'a'})), SQLI_PROTOCOL_ERROR);
    }
    {
        SCOPED_TRACE("a fixed form without room is not written");
        Columns c{{SQLI_TYPE_INTEGER, 4, 2}};
        // The row itself is good, so the call succeeds and only the column is marked. Half an
        // integer would look like a valid value, so nothing is stored.
        ASSERT_EQ(decode(c, bytesOf({0, 0, 0, 1})), SQLI_OK);
        EXPECT_TRUE(c.set[0].truncated);
        EXPECT_EQ(c.buffers[0], bytesOf({0xAB, 0xAB}));
    }
    {
        SCOPED_TRACE("last column after two NULL BLOBs");
        // A NULL BLOB takes only its 5 header bytes on the wire, not its slot of 77. The CHAR
        // therefore starts at offset 10, where adding up the slots would look at 154.
        Columns c{{SQLI_TYPE_EXTENDED_FIXED, 77, 72}, {SQLI_TYPE_EXTENDED_FIXED, 77, 72}, {SQLI_TYPE_CHAR, 4, 5}};
        for (int i : {0, 1}) {
            c.set[i].extendedId = kSQLIExtendedBlob;
        }
        ASSERT_EQ(decode(c, bytesOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 'w', 'x', 'y', 'z'})), SQLI_OK);
        EXPECT_EQ(c.indicators, (std::vector<std::int16_t>{-1, -1, 0}));
        EXPECT_EQ(c.text(2), "wxyz");
    }
    {
        SCOPED_TRACE("decimal digit above 99");
        Columns c{{SQLI_TYPE_DECIMAL, 3, 46}};
        EXPECT_EQ(decode(c, bytesOf({0xC1, 12, 150})), SQLI_PROTOCOL_ERROR);
    }
    {
        SCOPED_TRACE("a type without a wire form");
        // The row has the four bytes the slot asks for, so the refusal comes from the type and not
        // from the length.
        Columns c{{static_cast<SQLITypeCode>(30), 4, 4}};
        EXPECT_EQ(decode(c, bytesOf({0, 0, 0, 0})), SQLI_PROTOCOL_ERROR);
    }
}

TEST(SQLITupleDecode, NullMarksAndForms)
{
    Columns c{{SQLI_TYPE_SMALLINT, 2, 2}, {SQLI_TYPE_INTEGER, 4, 4},       {SQLI_TYPE_FLOAT, 8, 8},
              {SQLI_TYPE_DECIMAL, 3, 46}, {SQLI_TYPE_VARCHAR, 6, 6},       {SQLI_TYPE_INT8, 10, 12},
              {SQLI_TYPE_BOOLEAN, 6, 1},  {SQLI_TYPE_LVARCHAR, 32750, 10}, {SQLI_TYPE_CHAR, 3, 4}};
    // Each type has its own NULL mark: the lowest value for SMALLINT and INTEGER, all bits set for
    // FLOAT, a zero head byte for DECIMAL, length 1 with a zero byte for VARCHAR, sign 0 for INT8,
    // and a leading 1 for BOOLEAN and LVARCHAR. The NULL BOOLEAN takes 5 bytes, one less than its
    // slot, so the columns after it move up.
    const Bytes nulls =
        bytesOf({0x80, 0, 0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0,
                 0,    0, 0,    0, 0, 0, 0,    0,    1,    0,    0,    0,    0,    1,    0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(decode(c, nulls), SQLI_OK);
    EXPECT_EQ(c.indicators, std::vector<std::int16_t>(9, -1));

    // The integers are big-endian, but the FLOAT is little-endian, with F0 3F at its end for 1.0.
    // The same columns are used again, so every indicator has to go from -1 back to 0.
    const Bytes values =
        bytesOf({0xFF, 0xFE, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x3E, 87, 50, 2, 'h', 'i', 0xFF, 0xFF, 0,
                 0,    0,    5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,    0,    0,    0,  0,  2, 'o', 'k', 'a',  'b',  'c'});
    ASSERT_EQ(decode(c, values), SQLI_OK);
    EXPECT_EQ(c.indicators, std::vector<std::int16_t>(9, 0));
    // The buffers are plain bytes, so values are copied out with memcpy, which avoids reading them
    // through a pointer of the wrong type or alignment.
    std::int16_t smallint;
    std::memcpy(&smallint, c.buffers[0].data(), 2);
    EXPECT_EQ(smallint, -2);
    double real;
    std::memcpy(&real, c.buffers[2].data(), 8);
    EXPECT_EQ(real, 1.0);
    SQLIDecimal d;
    std::memcpy(&d, c.buffers[3].data(), sizeof d);
    // The reverse of the bind form: 0x3E inverts to 0xC1, so exponent 1, and the pairs give 99 -
    // 87 = 12 and 100 - 50 = 50, which is -12.5.
    EXPECT_EQ(d.sign, 0);
    EXPECT_EQ(d.exponent, 1);
    EXPECT_EQ(d.digits[0], 12);
    EXPECT_EQ(d.digits[1], 50);
    EXPECT_EQ(c.text(4), "hi");
    SQLIInt8 big;
    std::memcpy(&big, c.buffers[5].data(), sizeof big);
    EXPECT_EQ(big.sign, -1);
    EXPECT_EQ(big.low, 5u);
    EXPECT_EQ(c.buffers[6][0], 1);
    EXPECT_EQ(c.text(7), "ok");
    EXPECT_EQ(c.text(8), "abc");
}

namespace {
// A description element (after its code) with the given columns and name table.
struct DescribedColumn {
    // The place where the column's name starts in the shared table of zero-terminated names.
    std::uint16_t nameOffset;
    std::uint32_t offset;
    std::uint16_t type;
    std::uint32_t extendedId;
    std::string owner, name;
    std::uint32_t length;
};

// Takes offsets, lengths and names as given, without checking them, so that a test can describe
// columns that contradict each other.
Bytes description(const std::vector<DescribedColumn>& columns, const std::string& names)
{
    WireBytes w;
    w.u16(2)
        .u16(7)
        .u32(0)
        .u16(0)
        .u16(static_cast<std::uint16_t>(columns.size()))
        .u16(static_cast<std::uint16_t>(names.size()));
    for (const DescribedColumn& c : columns)
        w.u16(c.nameOffset)
            .u32(c.offset)
            .u16(c.type)
            .u32(c.extendedId)
            .text(c.owner, true)
            .text(c.name, true)
            .u16(0)
            .u16(0)
            .u32(0)
            .u32(c.length);
    w.raw(names);
    // A name table of odd size is padded to an even one, and the pad isn't part of the size
    // written in the header.
    if (names.size() & 1)
        w.u8(0);
    return w;
}

SQLIResult parse(SQLIDescription& d, const Bytes& element, SQLIServerTraits traits)
{
    ScriptedSock sock;
    sock.data(element);
    SQLICommunication comm;
    comm.setSocket(&sock);
    return d.parse(comm, traits);
}
}  // namespace

TEST(SQLIDescriptionParse, SizesOffsetsAndNames)
{
    const SQLIServerTraits v94{.version92 = true, .version94 = true};
    {
        SCOPED_TRACE("two LVARCHAR columns on a 9.40 server: no 16-bit wrap");
        SQLIDescription d;
        // The name table is built with an explicit length because it holds zero bytes; from the
        // literal alone the string would end after "a".
        ASSERT_EQ(parse(d,
                        description({{0, 0, 40, 1, "informix", "lvarchar", 32739},
                                     {2, 5, 40, 1, "informix", "lvarchar", 32739}},
                                    std::string("a\0b\0", 4)),
                        v94),
                  SQLI_OK);
        // The sum is 98250, which 16 bits would wrap to 32714 and so make the row buffer far too
        // small.
        EXPECT_EQ(d.tupleSize(), 5u + 2 * 32745 + 32739 + 16);
        // The description keeps two views of a column: result() has the type handed to the caller,
        // wire() the type as the server sent it.
        EXPECT_EQ(d.result()[0].type(), SQLI_TYPE_LVARCHAR);
        EXPECT_EQ(d.wire()[0].type(), SQLI_TYPE_EXTENDED_VARIABLE);
        EXPECT_EQ(std::string(d.result()[1].name.view()), "b");
        EXPECT_EQ(std::string(d.wire()[1].typeName.view()), "lvarchar");
        EXPECT_TRUE(d.hasExtendedTypes());
    }
    {
        SCOPED_TRACE("BOOLEAN and BLOB room; the slots follow the adjusted offsets");
        SQLIDescription d;
        ASSERT_EQ(parse(d,
                        description({{0, 0, 41, 5, "informix", "boolean", 1},
                                     {2, 2, 41, 10, "informix", "blob", 72},
                                     {4, 78, 2, 0, "", "", 4}},
                                    std::string("a\0b\0c\0", 6)),
                        v94),
                  SQLI_OK);
        EXPECT_EQ(d.result()[0].type(), SQLI_TYPE_BOOLEAN);
        // The 5 header bytes are added to the declared lengths: 1 + 5 = 6 for the BOOLEAN and 72 +
        // 5 = 77 for the BLOB. The third column so moves from its declared offset 78 to 6 + 77 =
        // 83.
        EXPECT_EQ(d.result()[0].slot, 6u);
        EXPECT_EQ(d.result()[1].slot, 77u);
        EXPECT_EQ(d.result()[2].tupleOffset, 83u);
        EXPECT_EQ(d.result()[2].slot, 4u);
        EXPECT_EQ(d.tupleSize(), 83u + 4 + 16);
    }
    struct Bad {
        const char* name;
        std::vector<DescribedColumn> columns;
        std::string names;
    };
    // Slots and names are worked out from neighbouring offsets, so an offset that goes back or
    // leaves the table has to be refused before it turns into a size or a pointer.
    const Bad bad[] = {
        {"a last column of type 9", {{0, 0, 9, 0, "", "", 4}}, std::string("a\0", 2)},
        {"offsets going back", {{0, 8, 2, 0, "", "", 4}, {2, 4, 2, 0, "", "", 4}}, std::string("a\0b\0", 4)},
        {"a name past the table", {{0, 0, 2, 0, "", "", 4}, {9, 4, 2, 0, "", "", 4}}, std::string("a\0b\0", 4)},
        {"names going back", {{2, 0, 2, 0, "", "", 4}, {0, 4, 2, 0, "", "", 4}}, std::string("a\0b\0", 4)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        SQLIDescription d;
        EXPECT_EQ(parse(d, description(b.columns, b.names), v94), SQLI_PROTOCOL_ERROR);
        // A refused description must not leave the columns parsed before the error behind.
        EXPECT_EQ(d.columnCount(), 0u);
    }
}

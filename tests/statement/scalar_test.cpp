// Numbers between the value kinds: one table of sources, targets and contexts with what each
// writes and posts, run in the C locale and in de_DE, plus the GUID text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "conversion_support.h"
#include "resources/tzmessageids.h"
#include "statement/basescalar.h"

namespace {
// Rows of kCases go through convertScalarValue, and expectConversion compares the return code, the
// rendered target, the length and the diagnostics. The context in a row settles whether lost
// digits are silent, a warning or an error. A separate test turns fixed and generated doubles into
// text and measures them against std::to_chars, since a table could hold too few of them. The last
// test covers parseGuidText and formatGuidText, which work without a context.
struct ScalarCase {
    const char* what;
    Value source;
    int target;
    // Counts bytes for text and digits for decimals, and is 0 elsewhere. Five UTF-16 characters
    // need 10 bytes, so 12345 does not fit a limit of 8; for packed decimals, 5 here with scale 2
    // leaves three digits before the point.
    std::int32_t limit;
    // Places after the point. Text from exact values is filled up to it, 12.5 at scale 3 giving
    // 12.500, but text from a floating value stays 12.5.
    int scale;
    // The same loss has different outcomes: " -00012.3400 " as an integer gives -12 with 01S07 for
    // fetch3 and param2, but fails with 22001 for param3. A double of 1.5 under param3 is cut to 1
    // silently, so the source kind counts too.
    ConversionContext context;
    // Packed decimals appear as hex with the sign in the last half byte, C for plus and D for
    // minus. An even precision gets a leading 0 to fill the byte, so -42 in four digits is 00042D.
    // Digit records appear as digits@point: 1234@2 is 12.34, and -25@-6 is -.25 times 10 to the
    // power -6.
    std::string value;  // the target rendered; empty when the conversion fails
    std::string states;  // SQLSTATEs posted, an error's with "!"
    // With byCaller, 12345.678 cut to 6 bytes still reports 9, the length of the uncut text.
    long length = -1;  // the result length when it matters
};

// NaN compares false with any bound, so a check for "below the minimum or above the maximum" lets
// it through; the rows that use it guard against that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Limits are tested from both sides: as doubles, 2^63 fails for VK_BIGINT while -2^63 fits, and
// day 5373484 is a date while 5373485 is not. The second argument of digits counts the places
// before the point, so digits("125", 2) is 12.5. Fraction digits may be lost, integer digits may
// not: 12.345 at (5,2) becomes 12.34 with 01S07, but 1234.5 needs a fourth digit before the point
// and fails with 22003. The same holds for text, where 123456 in 4 bytes is refused.
const ScalarCase kCases[] = {
    // Number text read into integers: blanks, zeros, signs, exponents.
    {"blanks and zeros", text(" -00012.3400 "), VK_INTEGER, 0, 0, fetch3(), "-12", "01S07"},
    {"cut for an ODBC 3 parameter", text(" -00012.3400 "), VK_INTEGER, 0, 0, param3(), "", "22001!"},
    {"cut for an ODBC 2 parameter", text(" -00012.3400 "), VK_INTEGER, 0, 0, param2(), "-12", "01S07"},
    {"cut the engine reports", text("12.5"), VK_INTEGER, 0, 0, byCaller(), "12", ""},
    {"exponent", text("1E5"), VK_INTEGER, 0, 0, fetch3(), "100000", ""},
    {"exponent of five characters", text("1E99999"), VK_INTEGER, 0, 0, fetch3(), "", "22018!"},
    {"nothing after the E", text("1.5E"), VK_DOUBLE, 0, 0, fetch3(), "1.5", ""},
    {"negative exponent", text("125e-2"), VK_DOUBLE, 0, 0, fetch3(), "1.25", ""},
    {"lone point", text("."), VK_INTEGER, 0, 0, fetch3(), "", "22018!"},
    {"lone sign", text("-"), VK_INTEGER, 0, 0, fetch3(), "", "22018!"},
    {"blank text", text("   "), VK_INTEGER, 0, 0, fetch3(), "", "22018!"},
    {"two points", text("1.2.3"), VK_INTEGER, 0, 0, fetch3(), "", "22018!"},
    {"decimal comma", text("1,5"), VK_DOUBLE, 0, 0, fetch3(), "", "22018!"},
    {"80 significant digits", text(std::string(80, '7')), VK_DOUBLE, 0, 0, fetch3(), "", "22018!"},
    {"minus zero", text("-0"), VK_INTEGER, 0, 0, fetch3(), "0", ""},
    {"minus zero as text", text("-0.00"), VK_CHAR, 30, 0, fetch3(), "0", ""},
    // Ranges of the integer targets.
    {"UBIGINT max to BIGINT", u64(18446744073709551615u), VK_BIGINT, 0, 0, fetch3(), "", "22003!"},
    {"UINTEGER max", text("4294967295"), VK_UINTEGER, 0, 0, fetch3(), "4294967295", ""},
    {"UINTEGER max + 1", text("4294967296"), VK_UINTEGER, 0, 0, fetch3(), "", "22003!"},
    {"BIGINT min from text", text("-9223372036854775808"), VK_BIGINT, 0, 0, fetch3(), "-9223372036854775808", ""},
    {"BIGINT min - 1", text("-9223372036854775809"), VK_BIGINT, 0, 0, fetch3(), "", "22003!"},
    {"negative to unsigned", i32(-5), VK_UINTEGER, 0, 0, fetch3(), "", "22003!"},
    {"SMALLINT min", i32(-32768), VK_SMALLINT, 0, 0, fetch3(), "-32768", ""},
    {"TINYINT max + 1", i32(128), VK_TINYINT, 0, 0, fetch3(), "", "22003!"},
    {"BIT source of 2", bit(2), VK_INTEGER, 0, 0, fetch3(), "", "22018!"},
    // Doubles into integers and BIT.
    {"1.5 to BIT", dbl(1.5), VK_BIT, 0, 0, fetch3(), "1", "01S07"},
    {"2.0 to BIT", dbl(2.0), VK_BIT, 0, 0, fetch3(), "", "22003!"},
    {"-0.5 to BIT", dbl(-0.5), VK_BIT, 0, 0, fetch3(), "", "22003!"},
    {"1.5 to an ODBC 3 INTEGER parameter", dbl(1.5), VK_INTEGER, 0, 0, param3(), "1", ""},
    {"1.5 to an ODBC 2 INTEGER parameter", dbl(1.5), VK_INTEGER, 0, 0, param2(), "1", "01S07"},
    {"2^63 to BIGINT", dbl(9223372036854775808.0), VK_BIGINT, 0, 0, fetch3(), "", "22003!"},
    {"-2^63 to BIGINT", dbl(-9223372036854775808.0), VK_BIGINT, 0, 0, fetch3(), "-9223372036854775808", ""},
    {"2^64 to UBIGINT", dbl(18446744073709551616.0), VK_UBIGINT, 0, 0, fetch3(), "", "22003!"},
    {"below 2^64 to UBIGINT", dbl(18446744073709549568.0), VK_UBIGINT, 0, 0, fetch3(), "18446744073709549568", ""},
    {"2^31 to INTEGER", dbl(2147483648.0), VK_INTEGER, 0, 0, fetch3(), "", "22003!"},
    // NaN and infinities never become an integer, a date or a decimal.
    {"NaN to INTEGER", dbl(kNaN), VK_INTEGER, 0, 0, fetch3(), "", "22003!"},
    {"NaN to UBIGINT", dbl(kNaN), VK_UBIGINT, 0, 0, param3(), "", "22003!"},
    {"infinity to BIGINT", dbl(-kInf), VK_BIGINT, 0, 0, fetch3(), "", "22003!"},
    {"NaN to packed decimal", dbl(kNaN), VK_PACKED_DECIMAL, 10, 2, param3(), "", "22003!"},
    {"infinity to digits", dbl(kInf), VK_NUMERIC, 32, 0, param3(), "", "22003!"},
    {"infinity to text", dbl(kInf), VK_CHAR, 30, 0, fetch3(), "", "22003!"},
    {"NaN to TIMESTAMP", dbl(kNaN), VK_TIMESTAMP, 0, 0, fetch3(), "", "22003!"},
    {"NaN to DOUBLE", dbl(kNaN), VK_DOUBLE, 0, 0, fetch3(), "nan", ""},
    {"infinity to REAL", dbl(kInf), VK_REAL, 0, 0, fetch3(), "", "22003!"},
    {"beyond REAL", dbl(3.5e38), VK_REAL, 0, 0, fetch3(), "", "22003!"},
    // Number text written: no leading zero, no "+", exponents only for floating values.
    {"0.1 as text", dbl(0.1), VK_CHAR, 30, 0, fetch3(), ".1", "", 2},
    {"REAL 0.1 as text", real(0.1f), VK_CHAR, 30, 0, fetch3(), ".1", ""},
    {"1e300 in 10 bytes", dbl(1e300), VK_CHAR, 10, 0, fetch3(), "1E300", "", 5},
    {"1e300 in 4 bytes", dbl(1e300), VK_CHAR, 4, 0, fetch3(), "", "22003!"},
    {"1e-300 as text", dbl(1e-300), VK_CHAR, 10, 0, fetch3(), "1E-300", ""},
    {"exponent form cut", dbl(1.2345678901234567e300), VK_CHAR, 10, 0, fetch3(), "1.2345E300", "01S07"},
    {"plain fraction cut by the engine", text("12345.678"), VK_CHAR, 6, 0, byCaller(), "12345.", "", 9},
    {"integer part too long", text("123456"), VK_CHAR, 4, 0, fetch3(), "", "22003!"},
    {"integer part too long for a parameter", text("123456"), VK_CHAR, 4, 0, param3(), "", "22001!"},
    {"scale filled", digits("125", 2), VK_CHAR, 30, 3, fetch3(), "12.500", ""},
    {"floating value not filled", dbl(12.5), VK_CHAR, 30, 3, fetch3(), "12.5", ""},
    {"zero filled", i32(0), VK_CHAR, 30, 2, fetch3(), "0.00", ""},
    {"small negative", text("-.05"), VK_CHAR, 30, 0, fetch3(), "-.05", ""},
    {"trailing zeros before the point", text("1200"), VK_CHAR, 30, 0, fetch3(), "1200", ""},
    {"UBIGINT max as text", u64(18446744073709551615u), VK_CHAR, 30, 0, fetch3(), "18446744073709551615", ""},
    {"UTF-16 text", dbl(0.5), VK_WCHAR, 4, 0, fetch3(), ".5", "", 4},
    {"UTF-16 limit counts bytes", i32(12345), VK_WCHAR, 8, 0, fetch3(), "", "22003!"},
    // Packed decimal and digit records.
    {"packed DECIMAL(5,2) for ODBC 2", text("123.456"), VK_PACKED_DECIMAL, 5, 2, param2(), "12345C", "01S07"},
    {"packed DECIMAL(5,2) for ODBC 3", text("123.456"), VK_PACKED_DECIMAL, 5, 2, param3(), "12345C", ""},
    {"packed even precision", i32(-42), VK_PACKED_DECIMAL, 4, 0, param3(), "00042D"},
    {"packed DECIMAL(32,0) extreme", text("-" + std::string(32, '9')), VK_PACKED_DECIMAL, 32, 0, param3(),
     "0" + std::string(32, '9') + "D", ""},
    {"packed DECIMAL(32,0) with 33 digits", text("1" + std::string(32, '0')), VK_PACKED_DECIMAL, 32, 0, param3(), "",
     "22003!"},
    {"packed DECIMAL(32,32) extreme", text("." + std::string(32, '9')), VK_PACKED_DECIMAL, 32, 32, param3(),
     "0" + std::string(32, '9') + "C", ""},
    {"packed too many digits", text("1234.5"), VK_PACKED_DECIMAL, 5, 2, param3(), "", "22003!"},
    {"packed source", bytes(VK_PACKED_DECIMAL, {0x12, 0x34, 0x5D}), VK_CHAR, 30, 2, fetch3(), "-123.45", ""},
    {"packed nibble not a digit", bytes(VK_PACKED_DECIMAL, {0x1A, 0x0C}), VK_CHAR, 30, 0, fetch3(), "", "22018!"},
    {"digits (5,2) for 1234.5", digits("12345", 4), VK_NUMERIC, 5, 2, fetch3(), "", "22003!"},
    {"digits (5,2) for 12.345", digits("12345", 2), VK_NUMERIC, 5, 2, fetch3(), "1234@2", "01S07"},
    {"digits (5,2) for .001", text(".001"), VK_NUMERIC, 5, 2, fetch3(), "0@1", "01S07"},
    {"digits of a double", dbl(-2.5e-7), VK_NUMERIC, 30, 10, fetch3(), "-25@-6", ""},
    {"digits to DOUBLE beyond 309", digits("1", 400), VK_DOUBLE, 0, 0, fetch3(), "", "22003!"},
    {"digits to DOUBLE below the least", digits("1", -400), VK_DOUBLE, 0, 0, fetch3(), "0", ""},
    {"digits of 17 places to DOUBLE", text("0.30000000000000004"), VK_DOUBLE, 0, 0, fetch3(), "0.30000000000000004"},
    // Dates as day numbers, times as seconds.
    {"DATE to INTEGER", date(2000, 1, 1), VK_INTEGER, 0, 0, fetch3(), "2451545", ""},
    {"month 13 to INTEGER", date(2009, 13, 1), VK_INTEGER, 0, 0, fetch3(), "", "22007!"},
    {"86399 to TIME", i32(86399), VK_TIME, 0, 0, fetch3(), "23:59:59", ""},
    {"86400 to TIME", i32(86400), VK_TIME, 0, 0, fetch3(), "", "22003!"},
    {"first day", i32(1721426), VK_DATE, 0, 0, fetch3(), "0001-01-01", ""},
    {"before the first day", i32(1721425), VK_DATE, 0, 0, fetch3(), "", "22003!"},
    {"last day", i32(5373484), VK_DATE, 0, 0, fetch3(), "9999-12-31", ""},
    {"after the last day", i32(5373485), VK_DATE, 0, 0, fetch3(), "", "22003!"},
    {"negative day", i64(-1), VK_TIMESTAMP, 0, 0, fetch3(), "", "22003!"},
    {"day beyond 32 bits", i64(4294967296 + 2451545), VK_DATE, 0, 0, fetch3(), "", "22003!"},
    {"double after the last day", dbl(5373485.0), VK_TIMESTAMP, 0, 0, fetch3(), "", "22003!"},
    {"noon as a double", timestamp(2000, 1, 1, 12, 0, 0, 0), VK_DOUBLE, 0, 0, fetch3(), "2451545.5", ""},
    {"double to TIMESTAMP", dbl(2451545.75), VK_TIMESTAMP, 0, 0, fetch3(), "2000-01-01 18:00:00.000000000", ""},
    // Kinds without a rule here.
    {"GUID target", i32(1), VK_GUID, 0, 0, fetch3(), "", "07006!"},
    {"UTF-16 source", wideText(u"12"), VK_INTEGER, 0, 0, fetch3(), "", "07006!"},
};

class ScalarConversions : public InLocale {};
TZ_IN_LOCALES(ScalarConversions);

TEST_P(ScalarConversions, Table)
{
    for (const ScalarCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Lives for one row, so a warning posted by one conversion cannot satisfy or spoil the
        // next.
        DiagnosticsCapture diag;
        alignas(16) unsigned char target[128];
        std::memset(target, 0xEE, sizeof target);
        // The approximate member of a digit record is read as input. It has to be set after the
        // fill and before the call, or the conversion would find 0xEE bytes there and take the
        // target for an approximate one.
        if (c.target == VK_NUMERIC) {
            const std::uint16_t exact = 0;  // fitted to the precision and scale
            // The target is a plain byte array, so the member is written by offset. The rest of
            // the record keeps its fill, and the conversion has to write it.
            std::memcpy(target + offsetof(NumericDigits, approximate), &exact, sizeof exact);
        }
        std::size_t length = 0;
        const int rc = convertScalarValue(c.context, c.source.kind, c.source.bytes.data(), c.source.bytes.size(),
                                          c.target, target, &length, c.limit, c.scale);
        expectConversion(c, rc, target, length, diag.list());
    }
}

// A double's text carries its 15 significant digits rounded half to even from the exact binary
// value, whichever way they are found: the same decimal as the C library's rounding to 15 digits.
TEST_P(ScalarConversions, DoubleTextHasItsFifteenDigits)
{
    // The list aims at rounding edges. 1000000000000005 has sixteen digits and lies halfway
    // between two values of fifteen: it goes down, as the digit before the 5 is an even 0, while
    // ...15 goes up to ...20. 999999999999999.5 carries through all its nines to 1e15. 5e-324 is
    // the least double above zero.
    std::vector<double> values = {0.1,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1e-7,
                                  9.99999999999999e-8,
                                  1e15,
                                  999999999999999.5,  // rounds up into a sixteenth digit
                                  999999999999999.4,
                                  1000000000000005.0,  // a tie: stays even
                                  1000000000000015.0,  // a tie: goes up to even
                                  4503599627370497.0,  // 2^52 + 1
                                  9007199254740993.0,
                                  1.2345678901234567e32,
                                  9.999999999999999e32,
                                  1e33,
                                  5e-324,
                                  1e300};
    // A fixed start gives the same 20000 values on each run, so a failure can be repeated.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps at 2^64 by definition, so the overflow here is intended and
        // portable.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // A mantissa of 53 random bits at a power of ten from 1e-9 to 1e35.
        const double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;
        // i % 45 - 9 walks the exponents from -9 to 35. As 45 is odd, a given exponent returns
        // with the other sign on the next round: i = 0 is positive and i = 45 negative, both at
        // 1e-9.
        values.push_back((i % 2 ? -1 : 1) * mantissa * std::pow(10.0, i % 45 - 9));
    }
    for (const double v : values) {
        SCOPED_TRACE(v);
        // Large enough for plain notation, so the limit cuts nothing: 1e300 has 301 digits, and
        // 5e-324 with fifteen significant digits ends at the 338th place.
        char text[400];
        std::size_t length = 0;
        // Stops the test on failure, because the text and its length would be meaningless in the
        // comparison below.
        ASSERT_EQ(convertScalarValue(byCaller(), VK_DOUBLE, &v, sizeof v, VK_CHAR, text, &length, sizeof text, 0), 0);
        char expected[64];
        // One digit before the point and 14 after it make fifteen. to_chars does not follow the
        // locale, so the expectation is the same under de_DE.
        const auto end = std::to_chars(expected, expected + sizeof expected, v, std::chars_format::scientific, 14).ptr;
        // Decimals of at most 15 digits are apart by more than a double's precision: equal when
        // they read back as one double.
        double got = 0, want = 0;
        // from_chars does not follow the locale either: a decimal comma in the text would end the
        // number early and show up as a different value.
        ASSERT_EQ(std::from_chars(text, text + length, got).ec, std::errc{}) << std::string(text, length);
        ASSERT_EQ(std::from_chars(expected, end, want).ec, std::errc{});
        // Values are compared, not strings, because the notation differs: .1 on one side,
        // 1.00000000000000e-01 on the other.
        EXPECT_EQ(got, want) << std::string(text, length) << " against " << std::string(expected, end);
    }
}

TEST_P(ScalarConversions, GuidTextRoundTrip)
{
    DiagnosticsCapture diag;
    SQLGUID guid{};
    ASSERT_EQ(parseGuidText("{00112233-4455-6677-8899-aabbccddeeff}", guid), 0);
    // The first three groups are stored as integers with the low byte first, so 00112233 lies in
    // memory as 33221100. The last two groups are plain bytes and keep their written order.
    EXPECT_EQ(hexOf(reinterpret_cast<const unsigned char*>(&guid), sizeof guid), "33221100554477668899AABBCCDDEEFF");
    char back[kGuidTextLength + 1];
    formatGuidText(guid, back);
    // Lower case is read, upper case is written, so the round trip keeps the value but not the
    // letters' case.
    EXPECT_STREQ(back, "{00112233-4455-6677-8899-AABBCCDDEEFF}");

    EXPECT_EQ(parseGuidText("00112233-4455-6677-8899-AABBCCDDEEFF}", guid), 1);  // no brace
    EXPECT_EQ(parseGuidText("{00112233-4455-6677-8899-AABBCC}", guid), 1);  // too short to hold the digits
    // Text of the wrong shape is refused without a diagnostic, so a caller has to report it. This
    // check must come before the next call, which does post one.
    EXPECT_EQ(diag.count(), 0u);
    // The shape is right here and one character is no hex digit, which is the case that gets its
    // own message.
    EXPECT_EQ(parseGuidText("{0011223X-4455-6677-8899-AABBCCDDEEFF}", guid), 1);
    EXPECT_EQ(diag.lastId(), kMsgNotHexDigit);
}
}  // namespace

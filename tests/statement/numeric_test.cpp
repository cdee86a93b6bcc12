// SQL_C_NUMERIC: fetched numbers fitted into the structure (39 digits, UsePositiveScale, the
// descriptor's precision and scale), the application's structures read back as digits, and the
// 128-bit value in both directions; run in the C locale and in de_DE.
#include <gtest/gtest.h>

#include <optional>

#include "conversion_support.h"
#include "resources/tzmessageids.h"
#include "statement/basenumeric.h"
#include "statement/basescalar.h"

namespace {
// Fetched values pass through convertToNumericStruct and are compared as text made by show. In the
// other direction structOf builds a structure, numericStructToDigits turns it into a digit record
// and convertScalarValue writes that as text. Both tests lean on digitsToNumericValue or
// numericValueToDigits, which ValueRoundTrips checks by themselves, so a fault in that pair can
// make the other tests fail as well.
constexpr std::string_view kLargest = "340282366920938463463374607431768211455";  // 2^128 - 1

// precision, scale, sign and the value in decimal: "5 0 + 12300".
std::string show(const SQL_NUMERIC_STRUCT& n)
{
    char digits[kNumericStructDigits + 1];
    numericValueToDigits(n.val, digits);
    // A nonzero sign means positive here, the reverse of an interval's sign. The digits are
    // unscaled: "5 2 - 12345" is -123.45.
    return std::to_string(n.precision) + " " + std::to_string(n.scale) + (n.sign ? " + " : " - ") + digits;
}

struct FetchCase {
    const char* what;
    Value source;
    // When false, trailing zeros may move into a negative scale: 12300 becomes 123 with scale -2.
    // When true the zeros stay in the value.
    bool usePositiveScale;
    // When set, the result takes this precision and scale; when empty, they follow from the value
    // itself.
    std::optional<NumericPrecisionScale> descriptor;
    std::string value;  // empty when the conversion fails
    std::string states;
};

const FetchCase kFetches[] = {
    {"12300 with UsePositiveScale", text("12300"), true, {}, "5 0 + 12300", ""},
    {"12300 without UsePositiveScale", text("12300"), false, {}, "3 -2 + 123", ""},
    {"0.00123", text("0.00123"), true, {}, "5 5 + 123", ""},
    {"negative", text("-123.45"), true, {}, "5 2 - 12345", ""},
    {"zero", text("-0.000"), true, {}, "1 0 + 0", ""},
    {"2^128 - 1", text(kLargest), true, {}, "39 0 + 340282366920938463463374607431768211455", "01S07"},
    {"2^128", text("340282366920938463463374607431768211456"), true, {}, "", "22003!"},
    {"40 integer digits", text("1234567890123456789012345678901234567890"), true, {}, "", "22003!"},
    {"40 digits with a fraction",
     text("123456789012345678901234567890.1234567891"),
     true,
     {},
     "39 9 + 123456789012345678901234567890123456789",
     "01S07"},
    {"39 digits above the largest with a fraction",
     text("34028236692093846346337460743176821145.9"),
     true,
     {},
     "38 0 + 34028236692093846346337460743176821145",
     "01S07"},
    {"zeros after the point cut", text("0.0000000000000000000000000000000000001234"), true, {}, "39 39 + 123", "01S07"},
    {"beyond 39 zeros after the point", text("1E-45"), true, {}, "1 0 + 0", "01S07"},
    {"32 digits of DECIMAL(32,0)",
     text("99999999999999999999999999999999"),
     true,
     {},
     "32 0 + 99999999999999999999999999999999",
     ""},
    {"32 digits of DECIMAL(32,32)",
     text(".99999999999999999999999999999999"),
     true,
     {},
     "32 32 + 99999999999999999999999999999999",
     ""},
    {"negative scale beyond the structure", text("1E200"), false, {}, "", "22003!"},
    {"UsePositiveScale beyond 39 digits", text("1E39"), true, {}, "", "22003!"},
    {"a double's digits", dbl(0.1), true, {}, "1 1 + 1", ""},
    {"a BIGINT", i64(-9223372036854775807 - 1), true, {}, "19 0 - 9223372036854775808", ""},
    {"descriptor (5,2) cuts 123.456", text("123.456"), true, NumericPrecisionScale{5, 2}, "5 2 + 12345", "01S07"},
    {"descriptor (5,2) refuses 1234.5", text("1234.5"), true, NumericPrecisionScale{5, 2}, "", "22003!"},
    {"descriptor (5,2) pads 1.5", text("1.5"), true, NumericPrecisionScale{5, 2}, "5 2 + 150", ""},
    {"descriptor (5,2) takes zero", text("0"), true, NumericPrecisionScale{5, 2}, "5 2 + 0", ""},
    {"descriptor (5,0) on a negative scale", text("12300"), false, NumericPrecisionScale{5, 0}, "5 0 + 12300", ""},
    {"not a number", text("1x"), true, {}, "", "22018!"},
};

class NumericStructures : public InLocale {};
TZ_IN_LOCALES(NumericStructures);

TEST_P(NumericStructures, Fetched)
{
    for (const FetchCase& c : kFetches) {
        SCOPED_TRACE(c.what);
        DiagnosticsCapture diag;
        // The extra byte lies just past the structure, and its fill shows below whether the
        // conversion wrote too far.
        unsigned char target[sizeof(SQL_NUMERIC_STRUCT) + 1];
        std::memset(target, 0xEE, sizeof target);
        std::size_t length = 0;
        const int rc =
            convertToNumericStruct(fetch3(), c.source.kind, c.source.bytes.data(), c.source.bytes.size(), 0,
                                   c.usePositiveScale, c.descriptor ? &*c.descriptor : nullptr, target, &length);
        EXPECT_EQ(rc != 0, c.value.empty());
        if (rc == 0) {
            SQL_NUMERIC_STRUCT n;
            std::memcpy(&n, target, sizeof n);
            EXPECT_EQ(show(n), c.value);
            // Three members of one byte each and the 16 bytes of the value.
            EXPECT_EQ(length, 19u);
            EXPECT_EQ(target[19], 0xEE);
        }
        EXPECT_EQ(statesText(diag.list()), c.states);
    }
}

SQL_NUMERIC_STRUCT structOf(std::string_view decimal, int scale, bool positive)
{
    SQL_NUMERIC_STRUCT n{};
    // Stays 38 even for the 39 digits of kLargest, whose row still expects the full value: reading
    // goes by val and scale.
    n.precision = 38;
    n.scale = static_cast<SQLSCHAR>(scale);
    n.sign = positive;
    // ASSERT_EQ returns without a value and so cannot be used in a function that returns a
    // structure.
    EXPECT_EQ(digitsToNumericValue(decimal.data(), decimal.size(), n.val), 0);
    return n;
}

TEST_P(NumericStructures, FromTheApplication)
{
    struct Case {
        SQL_NUMERIC_STRUCT value;
        // Takes precedence over the scale in the structure: 12345 with scale 2 reads 12.345 under
        // a descriptor scale of 3. An empty optional is not the same as 0, which gives -12345.
        std::optional<int> descriptorScale;
        std::string text;
    };
    const Case cases[] = {
        {structOf("12345", 2, true), {}, "123.45"}, {structOf("12345", 2, true), 3, "12.345"},
        {structOf("12345", 2, false), 0, "-12345"}, {structOf("12300", -2, true), {}, "1230000"},
        {structOf("0", 5, false), {}, "0"},         {structOf(kLargest, 0, true), {}, std::string(kLargest)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.value));
        DiagnosticsCapture diag;
        NumericDigits digits;
        numericStructToDigits(c.value, c.descriptorScale ? &*c.descriptorScale : nullptr, digits);
        char out[64];
        std::size_t length = 0;
        // The limit of 64 repeats the size of out, so the two must change together.
        ASSERT_EQ(convertScalarValue(param3(), VK_NUMERIC, &digits, sizeof digits, VK_CHAR, out, &length, 64, 0), 0);
        EXPECT_EQ(std::string(out, length), c.text);
        EXPECT_EQ(diag.count(), 0u);
    }
}

TEST_P(NumericStructures, ValueRoundTrips)
{
    for (const std::string_view decimal : {std::string_view("0"), std::string_view("1"), kLargest}) {
        unsigned char value[16];
        ASSERT_EQ(digitsToNumericValue(decimal.data(), decimal.size(), value), 0);
        char back[kNumericStructDigits + 1];
        // The count has no leading zeros, and zero itself counts as one digit.
        EXPECT_EQ(numericValueToDigits(value, back), decimal.size());
        EXPECT_EQ(back, decimal);
    }
    unsigned char value[16];
    // The lowest byte comes first: 258 is 1 * 256 + 2, hence 02 01. The comma operator makes the
    // conversion run before hexOf reads the array.
    EXPECT_EQ(hexOf((digitsToNumericValue("258", 3, value), value), 16), "02010000000000000000000000000000");
    DiagnosticsCapture diag;
    EXPECT_EQ(digitsToNumericValue("340282366920938463463374607431768211456", 39, value), 1);
    EXPECT_EQ(diag.lastId(), kMsgBufferTooSmall);
}
}  // namespace

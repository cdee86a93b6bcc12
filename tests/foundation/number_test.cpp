// Decimal number text: every parser over one table of texts, in the C locale and in processes
// switched to de_DE and tr_TR (decimal comma, dotted i): the results never change.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "foundation/zonumber.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"

namespace {
// Runs the number parsers over one table of texts and checks return code, written value and posted
// message together. Small wrappers turn parsers with different result types into one function
// pointer type, so that a table row can name its parser, and hand the result back as text in this
// struct. The fixture switches the process locale before a test and resets it afterwards, while
// the expected values stay the same constants in every instance. Two further tests cover counted
// text and the functions that write digits.
struct Outcome {
    int rc;
    std::string value;
};

template <class T, int (*Parse)(std::string_view, T&)>
Outcome run(std::string_view text)
{
    // 77 is a marker for "not written": rows that expect a failure list "77", so a parser that
    // stores a partial result before it finds the error is caught.
    T value = 77;
    const int rc = Parse(text, value);
    return {rc, std::to_string(value)};
}

// textToUInt32 takes a pointer where the template wants a reference, so it gets its own wrapper
// with the same marker value.
Outcome runUInt32(std::string_view text)
{
    std::uint32_t value = 77;
    const int rc = textToUInt32(text, &value);
    return {rc, std::to_string(value)};
}

using Runner = Outcome (*)(std::string_view);
constexpr Runner U64 = run<std::uint64_t, textToUInt64>;
constexpr Runner I64 = run<std::int64_t, textToInt64>;
constexpr Runner I32 = run<std::int32_t, textToInt32>;
constexpr Runner I16 = run<std::int16_t, textToInt16>;
constexpr Runner U32 = runUInt32;
constexpr Runner U16 = run<std::uint16_t, textToUInt16>;

struct ParseCase {
    const char* parser;
    Runner runner;
    std::string_view text;
    std::string value;  // "77" (untouched) on failure
    std::uint32_t message;  // 0 when none is posted
    std::string parameter;
};

// The parameter column shows how far a parser got before it gave up. The signed ones take one
// minus first, so "--5" reports "-5" and "-32769" reports "32769". textToUInt32 reports "-1" as
// "1", while textToUInt16 keeps the sign of "-5". Blank text and a lone sign give 0 without a
// message.
const ParseCase kParses[] = {
    {"U64", U64, " +42 ", "42", 0, ""},
    {"I64", I64, " +42 ", "42", 0, ""},
    {"I32", I32, "\t+ +42\n", "42", 0, ""},
    {"I16", I16, " +42 ", "42", 0, ""},
    {"U32", U32, " +42 ", "42", 0, ""},
    {"U16", U16, " +42 ", "42", 0, ""},
    {"U64", U64, "4 2", "77", kMsgNotANumber, "4 2"},
    {"I32", I32, " 4 2", "77", kMsgNotANumber, "4 2"},
    {"U64", U64, "", "0", 0, ""},
    {"I32", I32, "   ", "0", 0, ""},
    {"U16", U16, "+", "0", 0, ""},
    {"I32", I32, "-2147483648", "-2147483648", 0, ""},
    {"I32", I32, "2147483648", "77", kMsgNumberOutOfRange, "2147483648"},
    {"I32", I32, "-2147483649", "77", kMsgNumberOutOfRange, "2147483649"},
    {"I32", I32, "--5", "77", kMsgNotANumber, "-5"},
    {"I32", I32, "- 5", "-5", 0, ""},
    {"U64", U64, "18446744073709551615", "18446744073709551615", 0, ""},
    {"U64", U64, "18446744073709551616", "77", kMsgNumberOutOfRange, "18446744073709551616"},
    {"U64", U64, "000000000000000000000018446744073709551615", "18446744073709551615", 0, ""},
    {"I64", I64, "-9223372036854775808", "-9223372036854775808", 0, ""},
    {"I64", I64, "9223372036854775808", "77", kMsgNumberOutOfRange, "9223372036854775808"},
    {"U32", U32, "-1", "77", kMsgNotANumber, "1"},
    {"U32", U32, "4294967296", "77", kMsgNumberOutOfRange, "4294967296"},
    {"U16", U16, "65536", "77", kMsgNumberOutOfRange, "65536"},
    {"U16", U16, "-5", "77", kMsgNotANumber, "-5"},
    {"I16", I16, "-32769", "77", kMsgNumberOutOfRange, "32769"},
    {"U64", U64, "1,5", "77", kMsgNotANumber, "1,5"},
    {"U64", U64, "12x", "77", kMsgNotANumber, "12x"},
    {"U64", U64, "\xEF\xBC\x91", "77", kMsgNotANumber, "\xEF\xBC\x91"},  // a full-width digit is no digit
};

class NumberText : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // A null parameter leaves the process in the C locale. The assertion is fatal, so a locale
        // that is not installed stops the test before its body instead of letting it pass in the
        // wrong locale.
        if (GetParam()) {
            ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr) << GetParam() << " is not installed";
        }
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};
// Test names may not contain dots or hyphens, so the name is cut to five characters: "de_DE.UTF-8"
// becomes "de_DE".
INSTANTIATE_TEST_SUITE_P(Locales, NumberText, ::testing::Values(nullptr, "de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const auto& info) { return info.param ? std::string(info.param, 5) : std::string("C"); });

TEST_P(NumberText, ParsersAcceptSignsAndBlanksAroundDigitsOnly)
{
    for (const ParseCase& c : kParses) {
        SCOPED_TRACE(std::string(c.parser) + " \"" + std::string(c.text) + "\"");
        // A new capture for each row keeps messages of earlier rows out of the count, which must
        // be exactly 0 or 1.
        DiagnosticsCapture diag(DiagnosticsCapture::Texts::FirstParameter);
        const Outcome outcome = c.runner(c.text);
        EXPECT_EQ(outcome.rc, c.message ? 1 : 0);
        EXPECT_EQ(outcome.value, c.value);
        EXPECT_EQ(diag.count(), c.message ? 1u : 0u);
        EXPECT_EQ(diag.lastId(), c.message);
        if (c.message) {
            EXPECT_EQ(diag.lastText(), c.parameter);
        }
    }
}

TEST_P(NumberText, CountedTextEndsAtItsLength)
{
    DiagnosticsCapture diag(DiagnosticsCapture::Texts::FirstParameter);
    const char text[] = "12345";
    std::uint32_t value = 0;
    // The view covers two of the five digits, so a parser that reads on to the terminator would
    // give 12345 instead of 12.
    EXPECT_EQ(textToUInt32(std::string_view(text, 2), &value), 0);
    EXPECT_EQ(value, 12u);
    // A null result pointer turns the call into a plain check: the text is still parsed and a bad
    // one still posts its message.
    EXPECT_EQ(textToUInt32("7", nullptr), 0);
    EXPECT_EQ(textToUInt32("x", nullptr), 1);
    EXPECT_EQ(diag.lastText(), "x");
}

TEST_P(NumberText, WritersProducePlainDigits)
{
    char buffer[8];
    // Five digits do not fit in four characters, and the writer answers 0 rather than a cut
    // number. With exactly five it succeeds, so no room for a terminator is asked for.
    EXPECT_EQ(uint32ToText(buffer, 4, 12345), 0u);
    EXPECT_EQ(uint32ToText(buffer, 5, 12345), 5u);
    EXPECT_EQ(std::string(buffer, 5), "12345");
    EXPECT_EQ(uint64ToText(buffer, 1, 0), 1u);
    EXPECT_EQ(buffer[0], '0');
    char16_t wide[8];
    EXPECT_EQ(uint32ToTextW(wide, 8, 1234567), 7u);
    EXPECT_EQ(std::u16string(wide, 7), u"1234567");

    char decimal[kDecimalBufferSize];
    // The Decimal writers do end the text with a terminator, which the string comparisons rely on;
    // the returned length leaves it out. INT64_MIN has 19 digits and a sign, hence 20.
    EXPECT_EQ(int64ToDecimal(decimal, INT64_MIN), 20u);
    EXPECT_STREQ(decimal, "-9223372036854775808");
    EXPECT_EQ(uint64ToDecimal(decimal, UINT64_MAX), 20u);
    EXPECT_STREQ(decimal, "18446744073709551615");
    EXPECT_EQ(uint32ToDecimal(decimal, 1000000), 7u);
    EXPECT_STREQ(decimal, "1000000");
    EXPECT_EQ(int8ToDecimal(decimal, -128), 4u);
    EXPECT_STREQ(decimal, "-128");
    char16_t decimalW[kDecimalBufferSize];
    EXPECT_EQ(int32ToDecimalW(decimalW, INT32_MIN), 11u);
    EXPECT_EQ(std::u16string(decimalW), u"-2147483648");
    EXPECT_EQ(uint32ToDecimalW(decimalW, 0), 1u);
    EXPECT_EQ(std::u16string(decimalW), u"0");
}
}  // namespace

// Every type through the test server and back: values bound to an INSERT marker, stored by the
// server, fetched and decoded. Per type: NULL, the smallest and largest values the type holds
// and a typical one; DECIMAL of odd and even precision and scale, floating DECIMAL and MONEY;
// DATETIME and INTERVAL under several qualifiers (intervals of 100 or more in the leading field,
// negative intervals); BYTE and TEXT as descriptors (their contents come with the large-object
// exchanges); floats in both byte orders.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sqli/SQLICMDStatement.h"
#include "support/ifx_session.h"
#include "support/sqli_values.h"

using ifxsession::logIn;
using ifxsession::recordIds;
using sqlivalues::Params;
using sqlivalues::Row;

namespace {
// One case for SQLIRoundTrip::roundTrip: `fill` binds the value to marker 0, and `check` runs
// later, once the matching row has been fetched, on column 0. The helpers below build both lambdas
// with copies of their arguments, because the helper has long returned when they are called.
struct Value {
    std::string name;
    std::function<void(Params&)> fill;
    std::function<void(const Row&)> check;
};

// "-123.45" as a base-100 record.
SQLIDecimal decimalFrom(std::string text)
{
    // Zero-initialised because digitCount serves as the write index in the loop below. The text
    // must be an optional minus sign, digits and at most one point.
    SQLIDecimal d{};
    d.sign = 1;
    if (!text.empty() && text[0] == '-') {
        d.sign = 0;
        text.erase(0, 1);
    }
    std::string whole = text.substr(0, text.find('.'));
    std::string fraction = text.find('.') == std::string::npos ? "" : text.substr(text.find('.') + 1);
    // Each half is padded to an even length so that the point falls between two base-100 digits.
    // "123.45" becomes "0123" and "45", stored as 1, 23, 45 with exponent 2.
    if (whole.size() % 2)
        whole.insert(0, "0");
    // The fraction is padded at its end, which keeps its value: "12.5" becomes "12" and "50",
    // stored as 12, 50 with exponent 1.
    if (fraction.size() % 2)
        fraction += "0";
    const std::string digits = whole + fraction;
    // The exponent counts the base-100 digits before the point. Leading zeros are kept as digits,
    // so "0.001" is stored as 0, 0, 10 with exponent 1.
    d.exponent = static_cast<std::int16_t>(whole.size() / 2);
    // Both halves have an even length by now, so digits[i + 1] always exists.
    for (std::size_t i = 0; i < digits.size(); i += 2)
        d.digits[d.digitCount++] = static_cast<std::uint8_t>((digits[i] - '0') * 10 + digits[i + 1] - '0');
    return d;
}

// A record as plain text, without leading or trailing zeros: "-123.45", "0".
std::string decimalText(const SQLIDecimal& d)
{
    // Each base-100 digit is written as exactly two characters, so 5 becomes "05". Without that
    // the point, counted in characters, would land in the wrong place.
    std::string digits;
    for (int i = 0; i < d.digitCount; ++i)
        digits += std::to_string(d.digits[i] / 10) + std::to_string(d.digits[i] % 10);
    int point = 2 * d.exponent;
    // A negative exponent means zeros between the point and the first digit. Digit 1 with exponent
    // -1 starts as "01" with point -2, becomes "0001" with point 0 and ends as "0.0001".
    while (point < 0) {
        digits.insert(0, "0");
        ++point;
    }
    // An exponent beyond the stored digits stands for trailing zeros: digit 5 with exponent 2
    // grows from "05" to "0500" and ends as "500". This also keeps `point` within the string for
    // the two substr calls, the second of which would throw otherwise.
    while (static_cast<int>(digits.size()) < point)
        digits += "0";
    std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    std::string fraction = digits.substr(static_cast<std::size_t>(point));
    // With nothing but zeros the search returns npos, and std::min turns that into the full
    // length, so the whole part becomes empty and is replaced by "0" below.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    // For an empty or all-zero fraction npos + 1 wraps to 0, and everything is erased along with
    // the point.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (whole.empty())
        whole = "0";
    std::string text = fraction.empty() ? whole : whole + "." + fraction;
    // Zero is printed without a sign, whatever the record's sign field says.
    return d.sign == 0 && text != "0" ? "-" + text : text;
}

// Only the NULL state is checked, not what the column's data holds. `length` is what the bind
// declares for the type: a byte length, a packed precision and scale for DECIMAL, or the qualifier
// for DATETIME and INTERVAL.
Value nullValue(SQLITypeCode type, std::uint32_t length)
{
    return {"NULL", [=](Params& p) { p.null(0, type, length); }, [](const Row& r) { EXPECT_TRUE(r.isNull(0)); }};
}

// For types with a fixed C++ form. The value is compared with == after the trip, so T needs that
// operator, and floating-point values must come back exactly rather than nearly.
template <class T>
Value formValue(std::string name, SQLITypeCode type, T value, std::uint32_t length = sizeof(T))
{
    return {name, [=](Params& p) { p.form(0, type, value, length); },
            [=](const Row& r) {
                // A failed ASSERT leaves only this lambda. roundTrip then goes on to fetch and
                // check the next row.
                ASSERT_EQ(r.indicator(0), 0);
                EXPECT_EQ(r.form<T>(0), value);
            }};
}

// `length` packs the precision into the high byte and the scale into the low one: 0x0502 goes with
// decimal(5,2). The comparison is made on text, so `text` must be written as decimalText prints
// it, "12.5" and not "12.50", unless `expected` gives the other spelling.
Value decimalValue(std::string text, std::uint32_t length, std::string expected = {},
                   SQLITypeCode type = SQLI_TYPE_DECIMAL)
{
    if (expected.empty())
        expected = text;
    return {text, [=](Params& p) { p.form(0, type, decimalFrom(text), length); },
            [=](const Row& r) {
                ASSERT_EQ(r.indicator(0), 0);
                EXPECT_EQ(decimalText(r.form<SQLIDecimal>(0)), expected);
            }};
}

// `expected` is separate because CHAR and NCHAR come back padded with blanks to the column's
// width.
Value textValue(SQLITypeCode type, std::string text, std::string expected)
{
    // The name is cut to 20 characters so that a failure trace does not print a value of 32739
    // characters.
    return {text.substr(0, 20), [=](Params& p) { p.text(0, type, text); },
            [=](const Row& r) {
                ASSERT_EQ(r.indicator(0), 0);
                EXPECT_EQ(r.text(0), expected);
            }};
}

// `ns` is the fraction in nanoseconds whatever the qualifier's scale, so .12345 is passed as
// 123450000.
SQLIDateTime dateTime(int y, int mo, int d, int h, int mi, int s, std::uint32_t ns, std::uint32_t qualifier)
{
    // The members are filled by position. The casts are required, since brace initialisation
    // refuses to narrow an int.
    return SQLIDateTime{static_cast<std::uint16_t>(y),
                        static_cast<std::uint8_t>(mo),
                        static_cast<std::uint8_t>(d),
                        static_cast<std::uint8_t>(h),
                        static_cast<std::uint8_t>(mi),
                        static_cast<std::uint8_t>(s),
                        0,
                        ns,
                        qualifier};
}

// Sent with the qualifier; read back with the units outside it at their defaults.
Value dateTimeValue(std::string name, SQLIDateTime sent, SQLIDateTime expected)
{
    // The qualifier travels twice, as the value's `tail` and as the length of the bind, so the two
    // cannot disagree.
    return {name, [=](Params& p) { p.form(0, SQLI_TYPE_DATETIME, sent, sent.tail); },
            [=](const Row& r) {
                ASSERT_EQ(r.indicator(0), 0);
                // The members are compared one by one and `tail` is left out: the expected values
                // are built with a qualifier of 0.
                const auto got = r.form<SQLIDateTime>(0);
                EXPECT_EQ(got.year, expected.year);
                EXPECT_EQ(got.month, expected.month);
                EXPECT_EQ(got.day, expected.day);
                EXPECT_EQ(got.hour, expected.hour);
                EXPECT_EQ(got.minute, expected.minute);
                EXPECT_EQ(got.second, expected.second);
                EXPECT_EQ(got.fraction, expected.fraction);
            }};
}

// `fields` runs year, month, day, hour, minute, second and fraction in nanoseconds. Fields outside
// the qualifier are passed as 0, and the sign is held apart in `negative`, so every field is a
// magnitude.
Value intervalValue(std::uint32_t qualifier, bool negative, std::array<std::uint32_t, 7> fields, std::string text)
{
    const SQLIInterval sent{static_cast<std::uint16_t>(qualifier),
                            negative,
                            0,
                            fields[0],
                            fields[1],
                            fields[2],
                            fields[3],
                            fields[4],
                            fields[5],
                            fields[6]};
    return {text, [=](Params& p) { p.form(0, SQLI_TYPE_INTERVAL, sent, qualifier); },
            [=](const Row& r) {
                ASSERT_EQ(r.indicator(0), 0);
                // The result is compared as text, which has one blank in front for either sign: "
                // -100 02:03:04" and " 999 23:59:59".
                EXPECT_EQ(r.text(0), " " + text);
            }};
}

// Gives each test a running test server and a session logged in to it. A test that needs other
// server options closes the session and calls start() again; roundTrip() then works against the
// new server.
class SQLIRoundTrip : public ::testing::Test {
protected:
    void start(ifxtest::IfxTestServer::Options options = {})
    {
        // Assigning here destroys the server of an earlier start(), which is why tests close the
        // session before they call it again.
        server_ = ifxsession::startServer(std::move(options));
        // A failure during SetUp keeps the test body from running. In a call from a test body it
        // only leaves start().
        ASSERT_EQ(logIn(session_, *server_), SQLI_OK);
    }
    void SetUp() override { start(); }

    // A table of one column of `type`, each value inserted through a marker and read back in order.
    void roundTrip(const std::string& type, const std::vector<Value>& values)
    {
        // The type and, further down, the value's name are put on the trace, so a failure inside a
        // shared lambda still says which case it belongs to.
        SCOPED_TRACE(type);
        SQLICMDStatement statement;
        // The serial column numbers the rows as they are inserted. Ordering by it in the select is
        // what pairs the n-th fetched row with values[n].
        ASSERT_EQ(session_.executeImmediate(&statement, "create table rt (k serial, v " + type + ")", 0), SQLI_OK);
        ASSERT_EQ(session_.prepareStatement(&statement, "insert into rt (v) values (?)", 1), SQLI_OK);
        for (const Value& value : values) {
            SCOPED_TRACE(value.name);
            // A new set for each value, so nothing bound for the previous one can be left in it.
            Params params(1);
            value.fill(params);
            // A refused value does not stop the others, but its row is then missing and the later
            // checks are compared with the wrong rows. Read the first failure first.
            EXPECT_EQ(session_.executePreparedWithValues(&statement, params.set), SQLI_OK);
        }
        // The same statement object is prepared again for the select, so the insert is released
        // beforehand.
        ASSERT_EQ(session_.releaseStatement(&statement), SQLI_OK);

        ASSERT_EQ(session_.prepareStatement(&statement, "select v from rt order by k", 0), SQLI_OK);
        SQLIValueSet* columns = nullptr;
        ASSERT_EQ(session_.getResultColumns(&statement, columns), SQLI_OK);
        // Fatal, because Row is built from these columns and the checks read column 0.
        ASSERT_EQ(columns->count(), 1u);
        // One Row serves the whole cursor. It shows the row fetched last, so each check has to run
        // before the next fetch.
        Row row(*columns);
        ASSERT_EQ(session_.setHoldCursorName(&statement, "rtcursor"), SQLI_OK);
        ASSERT_EQ(session_.openCursor(&statement), SQLI_OK);
        for (const Value& value : values) {
            SCOPED_TRACE(value.name);
            ASSERT_EQ(session_.fetchNextRow(&statement), SQLI_OK);
            value.check(row);
        }
        // One more fetch shows that the inserts left no surplus rows.
        EXPECT_EQ(session_.fetchNextRow(&statement), SQLI_NO_DATA);
        EXPECT_EQ(session_.closeCursor(&statement), SQLI_OK);
        EXPECT_EQ(session_.releaseStatement(&statement), SQLI_OK);
        // Tests call roundTrip several times on one session, and each call creates a table of this
        // same name.
        EXPECT_EQ(session_.executeImmediate(&statement, "drop table rt", 0), SQLI_OK);
        EXPECT_TRUE(recordIds(session_).empty());
        // Done after the check for records above, so that a message is reported before it is
        // cleared. A session may have no handler.
        if (session_.errorHandler())
            session_.errorHandler()->clearAll();
    }

    // Declared before the session so that it is destroyed after it: the server still runs while
    // the session is torn down.
    std::unique_ptr<ifxtest::IfxTestServer> server_;
    SQLIClientAPI session_;
};
}  // namespace

TEST_F(SQLIRoundTrip, Integers)
{
    // The smallest SMALLINT is -32767, not -32768, because Informix keeps the lowest bit pattern
    // for NULL.
    roundTrip("smallint",
              {nullValue(SQLI_TYPE_SMALLINT, 2), formValue("min", SQLI_TYPE_SMALLINT, std::int16_t{-32767}),
               formValue("max", SQLI_TYPE_SMALLINT, std::int16_t{32767}),
               formValue("5", SQLI_TYPE_SMALLINT, std::int16_t{5})});
    // As with SMALLINT, -2147483648 is not a value the column can hold, so the range starts one
    // higher.
    roundTrip("integer",
              {nullValue(SQLI_TYPE_INTEGER, 4), formValue("min", SQLI_TYPE_INTEGER, std::int32_t{-2147483647}),
               formValue("max", SQLI_TYPE_INTEGER, std::int32_t{2147483647}),
               formValue("42", SQLI_TYPE_INTEGER, std::int32_t{42})});
    // SQLIInt8 holds a magnitude, low 32 bits first, and a separate sign. 0x7FFFFFFFFFFFFFFF
    // splits into 0xFFFFFFFF and 0x7FFFFFFF, and "min" is the same magnitude with sign -1. Zero is
    // sent with sign 1.
    const auto int8 = [](std::string name, std::uint64_t magnitude, std::int16_t sign) {
        return formValue(
            name, SQLI_TYPE_INT8,
            SQLIInt8{static_cast<std::uint32_t>(magnitude), static_cast<std::uint32_t>(magnitude >> 32), sign});
    };
    roundTrip("int8",
              {nullValue(SQLI_TYPE_INT8, 10), int8("min", 0x7FFFFFFFFFFFFFFF, -1), int8("max", 0x7FFFFFFFFFFFFFFF, 1),
               int8("-5", 5, -1), int8("1000", 1000, 1), int8("0", 0, 1)});
    roundTrip("boolean",
              {nullValue(SQLI_TYPE_BOOLEAN, 1), formValue("true", SQLI_TYPE_BOOLEAN, std::uint8_t{1}),
               formValue("false", SQLI_TYPE_BOOLEAN, std::uint8_t{0})});
    // A DATE is a count of days with 1899-12-31 as day 0. The years 1900 to 1999 have 36524 days,
    // which makes 2000-01-01 day 36525; earlier dates are negative.
    roundTrip("date",
              {nullValue(SQLI_TYPE_DATE, 4), formValue("0001-01-01", SQLI_TYPE_DATE, std::int32_t{-693594}),
               formValue("9999-12-31", SQLI_TYPE_DATE, std::int32_t{2958464}),
               formValue("2000-01-01", SQLI_TYPE_DATE, std::int32_t{36525}),
               formValue("1899-12-31", SQLI_TYPE_DATE, std::int32_t{0})});
}

// A 9.51 server sends BOOLEANs in their short form (the client's reading of that server): rows of
// NULL and non-NULL BOOLEANs on either side of another column, in one fetch block, all arrive.
TEST_F(SQLIRoundTrip, BooleansOfA951Server)
{
    // SetUp has already logged in to a server with default options; that session ends before
    // start() replaces the server.
    session_.closeSession();
    start(ifxtest::IfxTestServer::Options{.banner = "9.51"});
    // -1 stands for NULL, and 0 and 1 for the two values. The `check` lambda below reads the cases
    // the same way.
    const auto boolean = [](Params& p, std::size_t i, int value) {
        if (value < 0)
            p.null(i, SQLI_TYPE_BOOLEAN, 1);
        else
            p.form(i, SQLI_TYPE_BOOLEAN, static_cast<std::uint8_t>(value), 1);
    };
    struct Case {
        int a;
        std::int32_t k;
        int b;
    };
    // The four rows cover NULL on the right, on the left, on both sides and on neither. The k
    // values ascend, so "order by k" returns the rows in this order.
    const std::vector<Case> cases = {{1, 10, -1}, {-1, 20, 0}, {-1, 30, -1}, {0, 40, 1}};
    SQLICMDStatement statement;
    ASSERT_EQ(session_.executeImmediate(&statement, "create table rb (a boolean, k integer, b boolean)", 0), SQLI_OK);
    ASSERT_EQ(session_.prepareStatement(&statement, "insert into rb values (?, ?, ?)", 3), SQLI_OK);
    for (const Case& c : cases) {
        Params params(3);
        boolean(params, 0, c.a);
        params.form(1, SQLI_TYPE_INTEGER, c.k);
        boolean(params, 2, c.b);
        EXPECT_EQ(session_.executePreparedWithValues(&statement, params.set), SQLI_OK);
    }
    ASSERT_EQ(session_.releaseStatement(&statement), SQLI_OK);
    ASSERT_EQ(session_.prepareStatement(&statement, "select a, k, b from rb order by k", 0), SQLI_OK);
    SQLIValueSet* columns = nullptr;
    ASSERT_EQ(session_.getResultColumns(&statement, columns), SQLI_OK);
    // The description must have counted both BOOLEAN columns and not the INTEGER between them.
    EXPECT_EQ(statement.description().booleanCount(), 2);
    Row row(*columns);
    ASSERT_EQ(session_.openCursor(&statement), SQLI_OK);
    const auto check = [&](std::size_t i, int value) {
        if (value < 0) {
            EXPECT_TRUE(row.isNull(i));
        } else {
            ASSERT_EQ(row.indicator(i), 0);
            EXPECT_EQ(row.form<std::uint8_t>(i), value);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        ASSERT_EQ(session_.fetchNextRow(&statement), SQLI_OK);
        check(0, c.a);
        // k lies behind the first BOOLEAN, so a wrong width taken for that column would show up
        // here as well.
        EXPECT_EQ(row.form<std::int32_t>(1), c.k);
        check(2, c.b);
    }
    EXPECT_EQ(session_.fetchNextRow(&statement), SQLI_NO_DATA);
    EXPECT_EQ(session_.closeCursor(&statement), SQLI_OK);
    EXPECT_TRUE(recordIds(session_).empty());
}

TEST_F(SQLIRoundTrip, Floats)
{
    // The lowest double is -DBL_MAX; DBL_MIN is the smallest positive normal value. 3.25 has an
    // exact binary form, and the lists are kept in variables because both byte orders use them.
    const std::vector<Value> doubles = {nullValue(SQLI_TYPE_FLOAT, 8), formValue("lowest", SQLI_TYPE_FLOAT, -DBL_MAX),
                                        formValue("max", SQLI_TYPE_FLOAT, DBL_MAX),
                                        formValue("tiny", SQLI_TYPE_FLOAT, DBL_MIN),
                                        formValue("3.25", SQLI_TYPE_FLOAT, 3.25)};
    const std::vector<Value> floats = {
        nullValue(SQLI_TYPE_SMALLFLOAT, 4), formValue("lowest", SQLI_TYPE_SMALLFLOAT, -FLT_MAX),
        formValue("max", SQLI_TYPE_SMALLFLOAT, FLT_MAX), formValue("1.5", SQLI_TYPE_SMALLFLOAT, 1.5f)};
    roundTrip("float", doubles);
    roundTrip("smallfloat", floats);
    // A server that sends its floats big-endian: the float probe finds it, both directions swap.
    session_.closeSession();
    start(ifxtest::IfxTestServer::Options{.floatBigEndian = true});
    // Checked on its own because a round trip could also succeed if neither direction swapped: the
    // two omissions would cancel out.
    EXPECT_TRUE(session_.floatSwap());
    roundTrip("float", doubles);
    roundTrip("smallfloat", floats);
}

TEST_F(SQLIRoundTrip, Decimals)
{
    // Odd precision, even scale; even precision and scale; odd precision and scale.
    roundTrip("decimal(5,2)",
              {nullValue(SQLI_TYPE_DECIMAL, 0x0502), decimalValue("999.99", 0x0502), decimalValue("-999.99", 0x0502),
               decimalValue("12.5", 0x0502), decimalValue("0", 0x0502), decimalValue("-0.01", 0x0502)});
    roundTrip("decimal(6,2)",
              {decimalValue("9999.99", 0x0602), decimalValue("-9999.99", 0x0602), decimalValue("0.5", 0x0602)});
    // "9999.999" is padded to "9999" and "9990", stored as 99, 99, 99, 90 with exponent 2;
    // decimalText drops the padding zero again.
    roundTrip("decimal(7,3)",
              {decimalValue("9999.999", 0x0703), decimalValue("-1234.567", 0x0703), decimalValue("0.001", 0x0703)});
    // Even precision with odd scale: values that fit the slot come back whole.
    roundTrip("decimal(6,3)",
              {decimalValue("12.345", 0x0603), decimalValue("-99.999", 0x0603), decimalValue("0.001", 0x0603)});
    // Thirty-two digits fill 16 base-100 digits, with exponent 16 and no fraction. The length
    // 0x2000 is precision 32 and scale 0.
    roundTrip("decimal(32,0)",
              {decimalValue("99999999999999999999999999999999", 0x2000),
               decimalValue("-99999999999999999999999999999999", 0x2000), decimalValue("1", 0x2000)});
    // Without a declared scale the low byte of the length is 0xFF; the high byte 0x10 is the
    // precision 16. Values with different numbers of decimals therefore share one column.
    roundTrip("decimal(16)",
              {nullValue(SQLI_TYPE_DECIMAL, 0x10FF), decimalValue("3.14159", 0x10FF),
               decimalValue("-123456.789", 0x10FF), decimalValue("0.000001", 0x10FF)});
    // A DECIMAL value into a MONEY column goes out as MONEY.
    roundTrip("money(8,2)",
              {nullValue(SQLI_TYPE_DECIMAL, 0x0802), decimalValue("123456.78", 0x0802), decimalValue("-5", 0x0802),
               decimalValue("0.01", 0x0802)});
}

TEST_F(SQLIRoundTrip, Texts)
{
    const std::string longest(255, 'v');
    // The empty string comes back as ten blanks and with indicator 0, so it is not taken for NULL.
    roundTrip("char(10)",
              {nullValue(SQLI_TYPE_CHAR, 11), textValue(SQLI_TYPE_CHAR, "abc", "abc       "),
               textValue(SQLI_TYPE_CHAR, "0123456789", "0123456789"), textValue(SQLI_TYPE_CHAR, "", "          ")});
    // VARCHAR keeps the length it was given: nothing is padded, and an empty string stays empty
    // without becoming NULL. The quotes need no doubling since the value is bound and not part of
    // the SQL text.
    roundTrip("varchar(255)",
              {nullValue(SQLI_TYPE_VARCHAR, 256), textValue(SQLI_TYPE_VARCHAR, "hello", "hello"),
               textValue(SQLI_TYPE_VARCHAR, "", ""), textValue(SQLI_TYPE_VARCHAR, longest, longest),
               textValue(SQLI_TYPE_VARCHAR, "with 'quote'", "with 'quote'")});
    roundTrip("nchar(4)", {nullValue(SQLI_TYPE_NCHAR, 5), textValue(SQLI_TYPE_NCHAR, "ab", "ab  ")});
    roundTrip("nvarchar(20)", {nullValue(SQLI_TYPE_NVARCHAR, 21), textValue(SQLI_TYPE_NVARCHAR, "x", "x")});
    // As long as the column below allows, so that the value is tried at its full declared length.
    const std::string big(32739, 'L');
    roundTrip("lvarchar(32739)",
              {nullValue(SQLI_TYPE_LVARCHAR, 32740), textValue(SQLI_TYPE_LVARCHAR, "short", "short"),
               textValue(SQLI_TYPE_LVARCHAR, "", ""), textValue(SQLI_TYPE_LVARCHAR, big, big)});
}

TEST_F(SQLIRoundTrip, DateTimes)
{
    // A qualifier is the number of digits times 256, plus the first unit times 16, plus the last
    // unit. Units are year 0, month 2, day 4, hour 6, minute 8, second 10 and fraction(n) 10 + n.
    // Year to second has 14 digits: 14 * 256 + 0 * 16 + 10 = 3594. sqliQualifier takes the same
    // three parts in that order.
    const std::uint32_t yearToSecond = 3594, yearToFraction5 = 4879, yearToDay = 2052,
                        hourToMinute = sqliQualifier(4, 6, 8), hourToFraction3 = sqliQualifier(9, 6, 13),
                        monthToDay = sqliQualifier(4, 2, 4);
    roundTrip("datetime year to second",
              {nullValue(SQLI_TYPE_DATETIME, yearToSecond),
               dateTimeValue("2004-02-29 13:45:06", dateTime(2004, 2, 29, 13, 45, 6, 0, yearToSecond),
                             dateTime(2004, 2, 29, 13, 45, 6, 0, 0)),
               dateTimeValue("min", dateTime(1, 1, 1, 0, 0, 0, 0, yearToSecond), dateTime(1, 1, 1, 0, 0, 0, 0, 0)),
               dateTimeValue("max", dateTime(9999, 12, 31, 23, 59, 59, 0, yearToSecond),
                             dateTime(9999, 12, 31, 23, 59, 59, 0, 0))});
    // 123450000 nanoseconds is .12345, the five decimals this column keeps; a sixth would not fit.
    roundTrip("datetime year to fraction(5)",
              {dateTimeValue("fraction", dateTime(2024, 7, 1, 8, 9, 10, 123450000, yearToFraction5),
                             dateTime(2024, 7, 1, 8, 9, 10, 123450000, 0)),
               dateTimeValue("no fraction", dateTime(2024, 7, 1, 8, 9, 10, 0, yearToFraction5),
                             dateTime(2024, 7, 1, 8, 9, 10, 0, 0))});
    roundTrip("datetime year to day",
              {dateTimeValue("2000-01-01", dateTime(2000, 1, 1, 0, 0, 0, 0, yearToDay),
                             dateTime(2000, 1, 1, 0, 0, 0, 0, 0))});
    // Year, month and day are sent as 0 and come back as 1200-01-01, the defaults for units in
    // front of the qualifier.
    roundTrip(
        "datetime hour to minute",
        {dateTimeValue("10:30", dateTime(0, 0, 0, 10, 30, 0, 0, hourToMinute), dateTime(1200, 1, 1, 10, 30, 0, 0, 0))});
    roundTrip("datetime hour to fraction(3)",
              {dateTimeValue("23:59:59.999", dateTime(0, 0, 0, 23, 59, 59, 999000000, hourToFraction3),
                             dateTime(1200, 1, 1, 23, 59, 59, 999000000, 0))});
    // Here both ends are outside the qualifier: the year comes back as 1200 and the time as
    // midnight.
    roundTrip(
        "datetime month to day",
        {dateTimeValue("12-31", dateTime(0, 12, 31, 0, 0, 0, 0, monthToDay), dateTime(1200, 12, 31, 0, 0, 0, 0, 0))});
}

TEST_F(SQLIRoundTrip, Intervals)
{
    // The digit count includes the leading field's precision: day(3) to second has 3 + 2 + 2 + 2 =
    // 9 digits, hence 0x09 in 0x094A, followed by 4 for day and 10 for second.
    const std::uint32_t day3ToSecond = 0x094A, year4ToMonth = sqliQualifier(6, 0, 2),
                        hour5ToMinute = sqliQualifier(7, 6, 8), minuteToFraction3 = sqliQualifier(7, 8, 13),
                        day9 = sqliQualifier(9, 4, 4);
    // The leading field is printed without padding and the later ones with two digits, so five
    // seconds read "0 00:00:05".
    roundTrip("interval day(3) to second",
              {nullValue(SQLI_TYPE_INTERVAL, day3ToSecond),
               intervalValue(day3ToSecond, true, {0, 0, 100, 2, 3, 4, 0}, "-100 02:03:04"),
               intervalValue(day3ToSecond, false, {0, 0, 999, 23, 59, 59, 0}, "999 23:59:59"),
               intervalValue(day3ToSecond, false, {0, 0, 0, 0, 0, 5, 0}, "0 00:00:05"),
               intervalValue(day3ToSecond, false, {0, 0, 0, 0, 0, 0, 0}, "0 00:00:00")});
    roundTrip("interval year(4) to month",
              {intervalValue(year4ToMonth, false, {9999, 11, 0, 0, 0, 0, 0}, "9999-11"),
               intervalValue(year4ToMonth, true, {1, 6, 0, 0, 0, 0, 0}, "-1-06")});
    roundTrip("interval hour(5) to minute",
              {intervalValue(hour5ToMinute, false, {0, 0, 0, 12345, 6, 0, 0}, "12345:06"),
               intervalValue(hour5ToMinute, true, {0, 0, 0, 100, 0, 0, 0}, "-100:00")});
    // The sign survives a leading field of zero: "-0:01.500". The fraction prints the three digits
    // of its scale, 789000000 nanoseconds as .789.
    roundTrip("interval minute to fraction(3)",
              {intervalValue(minuteToFraction3, false, {0, 0, 0, 0, 5, 6, 789000000}, "5:06.789"),
               intervalValue(minuteToFraction3, true, {0, 0, 0, 0, 0, 1, 500000000}, "-0:01.500")});
    // First and last unit are the same, so the text is a single number without separators.
    roundTrip("interval day(9) to day",
              {intervalValue(day9, false, {0, 0, 123456789, 0, 0, 0, 0}, "123456789"),
               intervalValue(day9, true, {0, 0, 999999999, 0, 0, 0, 0}, "-999999999")});
}

TEST_F(SQLIRoundTrip, LargeObjectDescriptors)
{
    // The contents are uploaded after the bind; what comes back is their descriptor.
    const auto large = [](SQLITypeCode type, std::size_t size) {
        return Value{std::to_string(size) + " bytes",
                     [=](Params& p) { p.large(0, type, std::vector<std::uint8_t>(size, 0x41)); },
                     [=](const Row& r) {
                         ASSERT_EQ(r.indicator(0), 0);
                         const auto& d = r.bytes(0);
                         // The descriptor holds the size in bytes 16 to 19, highest byte first:
                         // 100000 arrives as 00 01 86 A0. The first byte is widened to unsigned
                         // before the shift, which keeps the whole expression unsigned like
                         // `size`.
                         EXPECT_EQ(std::uint32_t{d[16]} << 24 | d[17] << 16 | d[18] << 8 | d[19], size);
                     }};
    };
    roundTrip("byte",
              {nullValue(SQLI_TYPE_BYTE, 56), large(SQLI_TYPE_BYTE, 2048), large(SQLI_TYPE_BYTE, 1),
               large(SQLI_TYPE_BYTE, 100000)});
    roundTrip("text", {nullValue(SQLI_TYPE_TEXT, 56), large(SQLI_TYPE_TEXT, 3000)});
    // A fixed-length extended value (type 41, not BLOB, CLOB or BOOLEAN) is counted and uploaded
    // as BYTE is, and the server takes its pieces.
    roundTrip("byte",
              {nullValue(SQLI_TYPE_EXTENDED_FIXED, 56), large(SQLI_TYPE_EXTENDED_FIXED, 1500),
               large(SQLI_TYPE_EXTENDED_FIXED, 0), large(SQLI_TYPE_BYTE, 7)});
    // Only NULL is tried for BLOB and CLOB columns, bound with the BYTE and TEXT type codes.
    roundTrip("blob", {nullValue(SQLI_TYPE_BYTE, 56)});
    roundTrip("clob", {nullValue(SQLI_TYPE_TEXT, 56)});
}

TEST_F(SQLIRoundTrip, EmptyTextIsNotNull)
{
    // The bind says "not NULL" (indicator 0) and the upload announces the value and sends its
    // end piece [39][u16 0] at once; the server stores NULL and answers a descriptor with the
    // NULL bit (bit 0 of byte 39) set, so an empty TEXT cannot be told from a NULL one.
    const auto empty = [](SQLITypeCode type) {
        // Only the indicator is checked; the descriptor's own bytes are not looked at.
        return Value{"empty", [=](Params& p) { p.large(0, type, {}); },
                     [](const Row& r) { EXPECT_EQ(r.indicator(0), 0); }};
    };
    roundTrip("text", {empty(SQLI_TYPE_TEXT)});
    roundTrip("byte", {empty(SQLI_TYPE_BYTE)});
}

// tests/informix/infparam_test.cpp
//
// Parameters of the Informix statement against the test server in this process: each SQL type
// bound from its main C types is inserted, and the server proves what it stored by the rows an
// UPDATE with a literal condition touches. Also the encoder's own rules (decimal digit pairs,
// the server's NULL values, raw images, timestamp qualifiers), parameter arrays with their
// status and processed counts, and data at execution in pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"
#include "support/infserverconn.h"

namespace {
// Members are destroyed in reverse order, so the connection goes before the environment it was
// built from, and both go before the server they talk to. SetUp is the one step the derived
// fixtures replace, to choose another database, option, ODBC version or server. TearDown is
// inherited as it is, so whatever state a test leaves behind, disconnect() has to succeed.
struct InformixParameters : ::testing::Test {
    // No limit on literals: the checks compare long values with literals of their own.
    std::unique_ptr<ifxtest::IfxTestServer> server = ifxsession::startServer({.literalLimit = 0});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    InfStatement* statement = nullptr;  // freed by the disconnect
    const char* database = "testdb";

    // Returns void because the ASSERT macros leave the function with a bare return. Googletest
    // does not run the test body after a fatal failure in SetUp, so tests can use statement
    // without a null check.
    void connect(const char* db, const std::string& options = "")
    {
        ASSERT_EQ(ifxsession::driverConnect(connection, *server, db, options), SQL_SUCCESS);
        statement = ifxsession::newStatement(connection);
        ASSERT_NE(statement, nullptr);
    }
    void SetUp() override { connect(database); }
    void TearDown() override { EXPECT_EQ(connection.disconnect(), SQL_SUCCESS); }

    // Hands back the return code unjudged, since callers also expect SQL_ERROR, SQL_NEED_DATA or
    // SQL_NO_DATA. The const_cast only satisfies the ODBC signature, which takes a non-const text.
    SQLRETURN run(const std::string& text)
    {
        return statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    }
    SQLLEN rows()
    {
        // Starts at a value that is neither a count nor the -1 ODBC uses for an unknown count, so
        // a call that writes nothing shows up in the comparison.
        SQLLEN count = -2;
        EXPECT_EQ(statement->rowCount(&count), SQL_SUCCESS);
        return count;
    }
    // The rows a condition on the stored values selects, counted by an UPDATE that changes nothing.
    SQLLEN matching(const std::string& table, const std::string& condition)
    {
        // The bindings of the statement under test must go first: the UPDATE has no markers, and
        // the bound variables may soon leave their scope. A test that executes again after a check
        // therefore has to bind again.
        statement->freeStmt(SQL_RESET_PARAMS);
        // A set size of 3 left from an array test would run the UPDATE three times and spoil the
        // count. For the same reason array tests set the size again after every call of this
        // method.
        statement->setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        // Assigning k to itself leaves the data alone but still counts each selected row, so every
        // table checked this way needs a column k.
        const SQLRETURN rc = run("UPDATE " + table + " SET k = k WHERE " + condition);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << testing::PrintToString(states());
        // An UPDATE that touches no row reports SQL_NO_DATA under ODBC 3, which is an ordinary
        // answer here and becomes 0. When SQL_SUCCESS comes back, the count is taken from the
        // statement.
        return rc == SQL_NO_DATA ? 0 : rows();
    }
    // Fixes the direction to input. Tests of output or input-output parameters call
    // bindParameter() themselves.
    SQLRETURN bind(SQLUSMALLINT n, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits,
                   void* value, SQLLEN bufferLength, SQLLEN* indicator)
    {
        return statement->bindParameter(n, SQL_PARAM_INPUT, cType, sqlType, size, digits, value, bufferLength,
                                        indicator);
    }
    // In the expected lists of these tests an error's SQLSTATE carries a "!" and the warning 01004
    // does not. Comparing the whole list also proves that no further record was posted.
    std::vector<std::string> states() { return diagnosticStates(statement->diagnostics()); }
};
}  // namespace

TEST_F(InformixParameters, AnIntegerAndATextReachTheServer)
{
    ASSERT_EQ(run("CREATE TABLE t (k INTEGER, v VARCHAR(20))"), SQL_SUCCESS);
    SQLINTEGER k = 42;
    char v[] = "forty-two";
    // SQL_NTS makes the driver measure the text up to its terminator, 9 characters, although the
    // buffer length passed below is 10.
    SQLLEN kInd = 0, vInd = SQL_NTS;
    ASSERT_EQ(bind(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, &kInd), SQL_SUCCESS);
    ASSERT_EQ(bind(2, SQL_C_CHAR, SQL_VARCHAR, 20, 0, v, sizeof v, &vInd), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(matching("t", "k = 42 AND v = 'forty-two'"), 1);
}

namespace {
// Builds the ODBC numeric whose value is mantissa / 10^scale. ODBC marks a positive number with
// sign 1 and a negative one with 0, the reverse of what the flag's name suggests.
SQL_NUMERIC_STRUCT numeric(std::uint64_t mantissa, SQLSCHAR scale, bool negative)
{
    SQL_NUMERIC_STRUCT n{};
    n.precision = 18;
    n.scale = scale;
    n.sign = negative ? 0 : 1;
    // The mantissa is stored with its lowest byte first: 12345 is 0x3039, so val[0] is 0x39 and
    // val[1] is 0x30. After eight shifts nothing is left, and the upper eight bytes become zero.
    for (int i = 0; i < 16; ++i, mantissa >>= 8)
        n.val[i] = static_cast<SQLCHAR>(mantissa & 0xFF);
    return n;
}

// One value of one C type into a column, and the condition that holds only for what the server
// should have stored.
struct RoundTrip {
    const char* column;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    // The C value as raw bytes, so that one table can hold every C type. Texts are stored without
    // a terminator, because the number of bytes here also becomes the length given to the driver.
    std::vector<unsigned char> value;
    const char* holds;
    // A near miss that must select no row. It catches a value that lost its sign, its last digit
    // or its fraction, and a condition the server would accept for anything.
    const char* fails;
};

// Copies the object representation, so T has to be a plain structure or number without pointers to
// data elsewhere. The braces pick the vector's iterator-range constructor, since a pointer cannot
// become an unsigned char element.
template <class T>
std::vector<unsigned char> bytesOf(const T& v)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    return {p, p + sizeof v};
}
std::vector<unsigned char> text(const char* t) { return {t, t + std::strlen(t)}; }
// ODBC counts wide text in bytes, so the three units of u"abc" give six bytes.
std::vector<unsigned char> wideText(const std::u16string& t)
{
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    return {p, p + 2 * t.size()};
}
}  // namespace

TEST_F(InformixParameters, EverySqlTypeStoresWhatItsMainCTypesGive)
{
    SQL_DATE_STRUCT date{2000, 1, 1};
    SQL_TIME_STRUCT time{13, 14, 15};
    // The fraction is in nanoseconds: 123000000 is .123 s, which FRACTION(5) shows as .12300. The
    // YEAR TO SECOND case binds the same structure with size 19 and digits 0, and there the
    // fraction is left out without an error.
    SQL_TIMESTAMP_STRUCT stamp{2009, 2, 28, 13, 14, 15, 123000000};
    SQL_INTERVAL_STRUCT yearMonth{};
    yearMonth.interval_type = SQL_IS_YEAR_TO_MONTH;
    // SQL_TRUE means a negative interval, so 12 years and 3 months are expected back as -12-03.
    yearMonth.interval_sign = SQL_TRUE;
    yearMonth.intval.year_month = {12, 3};
    // Each row pairs a column with a binding and two conditions. The bound text "it's" holds one
    // quote, while its condition doubles it, because only SQL text needs the escape. The numeric
    // 12345 with scale 3 and a negative sign must arrive as -12.345. Some rows cross types on
    // purpose, such as an integer into VARCHAR or a double into INTEGER, so the conversion is
    // tested along with the encoding.
    const RoundTrip cases[] = {
        {"CHAR(10)", SQL_C_CHAR, SQL_CHAR, 10, 0, text("abc"), "c = 'abc'", "c = 'abd'"},
        {"CHAR(10)", SQL_C_WCHAR, SQL_WCHAR, 10, 0, wideText(u"abc"), "c = 'abc'", "c = 'ab'"},
        {"VARCHAR(20)", SQL_C_CHAR, SQL_VARCHAR, 20, 0, text("it's"), "c = 'it''s'", "c = 'it'"},
        {"VARCHAR(20)", SQL_C_WCHAR, SQL_WVARCHAR, 20, 0, wideText(u"wide"), "c = 'wide'", "c = 'wid'"},
        {"VARCHAR(20)", SQL_C_LONG, SQL_VARCHAR, 20, 0, bytesOf(SQLINTEGER{-17}), "c = '-17'", "c = '17'"},
        {"LVARCHAR(500)", SQL_C_CHAR, SQL_VARCHAR, 500, 0, text("x"), "c = 'x' AND LENGTH(c) = 1", "c = 'y'"},
        {"SMALLINT", SQL_C_SHORT, SQL_SMALLINT, 0, 0, bytesOf(SQLSMALLINT{-5}), "c = -5", "c = 5"},
        {"SMALLINT", SQL_C_CHAR, SQL_SMALLINT, 0, 0, text("123"), "c = 123", "c = 12"},
        {"INTEGER", SQL_C_LONG, SQL_INTEGER, 0, 0, bytesOf(SQLINTEGER{2147483647}), "c = 2147483647", "c = 0"},
        {"INTEGER", SQL_C_DOUBLE, SQL_INTEGER, 0, 0, bytesOf(7.0), "c = 7", "c = 8"},
        {"INT8", SQL_C_SBIGINT, SQL_BIGINT, 0, 0, bytesOf(SQLBIGINT{-5}), "c = -5", "c = 5"},
        {"INT8", SQL_C_CHAR, SQL_BIGINT, 0, 0, text("-9223372036854775807"), "c = -9223372036854775807", "c = 0"},
        {"FLOAT", SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, bytesOf(2.5), "c = 2.5", "c = 2"},
        {"SMALLFLOAT", SQL_C_FLOAT, SQL_REAL, 0, 0, bytesOf(0.5f), "c = 0.5", "c = 1"},
        {"DECIMAL(10,3)", SQL_C_CHAR, SQL_DECIMAL, 10, 3, text("12.345"), "c = 12.345", "c = 12.34"},
        {"DECIMAL(10,3)", SQL_C_NUMERIC, SQL_NUMERIC, 10, 3, bytesOf(numeric(12345, 3, true)), "c = -12.345",
         "c = 12.345"},
        {"DECIMAL(10,3)", SQL_C_DOUBLE, SQL_DECIMAL, 10, 3, bytesOf(-0.5), "c = -0.5", "c = 0.5"},
        {"DECIMAL(32,0)", SQL_C_CHAR, SQL_DECIMAL, 32, 0, text("12345678901234567890123456789012"),
         "c = '12345678901234567890123456789012'", "c = '12345678901234567890123456789011'"},
        {"MONEY(8,2)", SQL_C_CHAR, SQL_DECIMAL, 8, 2, text("9.99"), "c = 9.99", "c = 9.9"},
        {"DATE", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, bytesOf(date), "c = '01/01/2000'", "c = '01/02/2000'"},
        {"DATE", SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, text("2009-02-28"), "c = '02/28/2009'", "c = '01/01/2000'"},
        {"DATETIME YEAR TO SECOND", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, bytesOf(stamp),
         "c = DATETIME (2009-02-28 13:14:15) YEAR TO SECOND", "c = DATETIME (2009-02-28 13:14:16) YEAR TO SECOND"},
        {"DATETIME YEAR TO FRACTION(5)", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, bytesOf(stamp),
         "c = DATETIME (2009-02-28 13:14:15.12300) YEAR TO FRACTION(5)",
         "c = DATETIME (2009-02-28 13:14:15) YEAR TO FRACTION(5)"},
        {"DATETIME HOUR TO SECOND", SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, bytesOf(time),
         "c = DATETIME (13:14:15) HOUR TO SECOND", "c = DATETIME (13:14:16) HOUR TO SECOND"},
        {"INTERVAL DAY(3) TO SECOND", SQL_C_CHAR, SQL_INTERVAL_DAY_TO_SECOND, 15, 0, text("-100 02:03:04"),
         "c = INTERVAL (-100 02:03:04) DAY(3) TO SECOND", "c = INTERVAL (100 02:03:04) DAY(3) TO SECOND"},
        {"INTERVAL YEAR TO MONTH", SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_INTERVAL_YEAR_TO_MONTH, 7, 0, bytesOf(yearMonth),
         "c = INTERVAL (-12-03) YEAR TO MONTH", "c = INTERVAL (12-03) YEAR TO MONTH"},
        {"BOOLEAN", SQL_C_BIT, SQL_BIT, 0, 0, bytesOf(SQLCHAR{1}), "c = 1", "c = 0"},
    };
    int n = 0;
    for (const RoundTrip& c : cases) {
        // Every case gets a table of its own, so a row left by one case cannot satisfy the
        // condition of another.
        const std::string table = "r" + std::to_string(++n);
        SCOPED_TRACE(table + " " + c.column + " " + c.holds);
        ASSERT_EQ(run("CREATE TABLE " + table + " (k INTEGER, c " + c.column + ")"), SQL_SUCCESS)
            << testing::PrintToString(states());
        // A copy is needed because bindParameter() takes a non-const pointer and the cases are
        // const. The binding keeps the addresses of value and length; matching() below drops it
        // before both go out of scope at the end of the round.
        std::vector<unsigned char> value = c.value;
        value.resize(value.size() + 2);  // room for a terminator, never counted
        // Serves as buffer length and as indicator. For texts it is the exact byte count, so the
        // driver must not look for a terminator; for fixed-size C types ODBC ignores it.
        SQLLEN length = static_cast<SQLLEN>(c.value.size());
        ASSERT_EQ(bind(1, c.cType, c.sqlType, c.size, c.digits, value.data(), length, &length), SQL_SUCCESS)
            << testing::PrintToString(states());
        ASSERT_EQ(run("INSERT INTO " + table + " VALUES (1, ?)"), SQL_SUCCESS) << testing::PrintToString(states());
        EXPECT_EQ(matching(table, c.holds), 1);
        EXPECT_EQ(matching(table, c.fails), 0);
    }
}

TEST_F(InformixParameters, TheEncoderKeepsTheServersRules)
{
    ASSERT_EQ(run("CREATE TABLE e (k INTEGER, s SMALLINT, i INTEGER, ts DATETIME YEAR TO FRACTION(5))"), SQL_SUCCESS);
    // The server's NULL values are refused before anything is sent, and so is a timestamp whose
    // size and digits do not fit together.
    SQLSMALLINT smallNull = -32768;
    // INT32_MIN is an ordinary number in C but stands for NULL in an Informix INTEGER, as -32768
    // does in a SMALLINT. Sent as it is, it would be stored as NULL without any error.
    SQLINTEGER intNull = INT32_MIN;
    SQL_TIMESTAMP_STRUCT stamp{2009, 2, 28, 13, 14, 15, 0};
    // A timestamp with a fraction takes 20 characters plus its digits. Size 23 therefore needs 3
    // digits, and 2 gives HY021. Size 20 would be a decimal point with nothing after it, and size
    // 26 with 6 digits is consistent but exceeds the five fraction digits of Informix; both give
    // HY104.
    const struct {
        const char* text;
        SQLSMALLINT cType, sqlType;
        SQLULEN size;
        SQLSMALLINT digits;
        void* value;
        const char* state;
    } refused[] = {
        {"INSERT INTO e (k, s) VALUES (1, ?)", SQL_C_SHORT, SQL_SMALLINT, 0, 0, &smallNull, "22003!"},
        {"INSERT INTO e (k, i) VALUES (1, ?)", SQL_C_LONG, SQL_INTEGER, 0, 0, &intNull, "22003!"},
        {"INSERT INTO e (k, ts) VALUES (1, ?)", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 2, &stamp, "HY021!"},
        {"INSERT INTO e (k, ts) VALUES (1, ?)", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 20, 0, &stamp, "HY104!"},
        {"INSERT INTO e (k, ts) VALUES (1, ?)", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 26, 6, &stamp, "HY104!"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.sqlType << " " << c.size);
        statement->freeStmt(SQL_RESET_PARAMS);
        // The bind itself succeeds even for the mismatched sizes; the refusal is expected from the
        // execution. A null indicator pointer says that the value is present and not NULL.
        ASSERT_EQ(bind(1, c.cType, c.sqlType, c.size, c.digits, c.value, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(run(c.text), SQL_ERROR);
        EXPECT_EQ(states(), std::vector<std::string>{c.state});
    }
    EXPECT_EQ(matching("e", "1 = 1"), 0) << "no refused value reached the table";
}

TEST_F(InformixParameters, ValuesTakeTheInformixFormsTheirBindReads)
{
    ASSERT_EQ(run("CREATE TABLE f (k INTEGER, d DECIMAL(32,4), b INT8, dt DATE)"), SQL_SUCCESS);
    // Gives the encoded bytes of a value as they were prepared for the server. Slots count from 0,
    // so parameter 1 is form(0). The forms belong to the latest execution and have to be read
    // before the statement runs something else.
    const auto form = [&](std::size_t slot) { return statement->parameterValues()[slot].data; };
    char decimal[64] = "12.345";
    SQLBIGINT big = -5;
    SQL_DATE_STRUCT date{2000, 1, 1};
    ASSERT_EQ(bind(1, SQL_C_CHAR, SQL_DECIMAL, 32, 4, decimal, sizeof decimal, nullptr), SQL_SUCCESS);
    ASSERT_EQ(bind(2, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(bind(3, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &date, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO f VALUES (1, ?, ?, ?)"), SQL_SUCCESS) << testing::PrintToString(states());
    SQLIDecimal d;
    // The form is copied out of a plain byte buffer, which avoids any demand on its alignment or
    // type.
    std::memcpy(&d, form(0), sizeof d);
    // The digits are pairs in base 100 and the exponent counts the pairs before the decimal point.
    // 12.345 becomes 12 . 34 50: one pair before the point, and the lone last 5 is filled up to
    // 50.
    EXPECT_EQ(d.exponent, 1);
    EXPECT_EQ(d.sign, 1);
    ASSERT_EQ(d.digitCount, 3);
    EXPECT_EQ(std::vector<int>(d.digits, d.digits + 3), (std::vector<int>{12, 34, 50}));
    SQLIInt8 i8;
    std::memcpy(&i8, form(1), sizeof i8);
    // INT8 travels as a magnitude in two halves and a separate sign, not as two's complement, so
    // -5 is low 5, high 0, sign -1.
    EXPECT_EQ(i8, (SQLIInt8{.low = 5, .high = 0, .sign = -1}));
    std::int32_t day = 0;
    std::memcpy(&day, form(2), sizeof day);
    // Day 1 is January 1, 1900. The years 1900 to 1999 have 100 * 365 + 24 leap days = 36524 days,
    // as 1900 was not a leap year, so January 1, 2000 is day 36525.
    EXPECT_EQ(day, 36525);

    // Digits beyond the 32 Informix keeps are rounded away, whatever the exponent: nothing is
    // written past the 40 digit pairs of the form.
    std::strcpy(decimal, "123456789012345678901234567890123456789");
    // The next statement has a single marker, so the three bindings of the INSERT are dropped
    // before the longer text is bound.
    statement->freeStmt(SQL_RESET_PARAMS);
    ASSERT_EQ(bind(1, SQL_C_CHAR, SQL_DECIMAL, 40, 0, decimal, sizeof decimal, nullptr), SQL_SUCCESS);
    // The only row holds 12.345, so SQL_NO_DATA is the right answer. It also shows that the
    // rounded value was accepted and compared by the server.
    ASSERT_EQ(run("UPDATE f SET k = k WHERE d = ?"), SQL_NO_DATA) << testing::PrintToString(states());
    std::memcpy(&d, form(0), sizeof d);
    // 39 digits cut to 32, a "0" before them for the odd exponent and one after for the count.
    EXPECT_EQ(d.exponent, 20);
    // With the leading "0" the 32 kept digits are paired as 01 23 45 67 89 and so on up to 01, and
    // the final 2 is filled up to 20, which makes 17 pairs. The exponent stays (39 + 1) / 2 = 20,
    // so the places cut off still count as zeros. The first digit cut is a 3, hence nothing is
    // rounded up.
    ASSERT_EQ(d.digitCount, 17);
    EXPECT_EQ(d.digits[0], 1);
    EXPECT_EQ(d.digits[15], 1);
    EXPECT_EQ(d.digits[16], 20);
}

TEST_F(InformixParameters, RawBinaryImagesAreCheckedBeforeTheyAreTrusted)
{
    ASSERT_EQ(run("CREATE TABLE b (k INTEGER, d DECIMAL(10,2), i INT8)"), SQL_SUCCESS);
    // SQL_C_BINARY passes the server's own form of a value instead of a C number. This image is
    // magnitude 7 with sign -1, and the insert below must store -7.
    SQLIInt8 image{.low = 7, .high = 0, .sign = -1};
    SQLLEN imageLength = sizeof image;
    ASSERT_EQ(bind(1, SQL_C_BINARY, SQL_BIGINT, 0, 0, &image, sizeof image, &imageLength), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO b (k, i) VALUES (1, ?)"), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(matching("b", "i = -7"), 1);

    // Three bytes are fewer than the decimal structure has, so reading it as a whole would run
    // past the buffer.
    unsigned char shortDecimal[3] = {1, 1, 1};
    // The form has room for 40 digit pairs. A count of 41 would make a reader go one pair beyond
    // it.
    SQLIDecimal tooManyDigits{.exponent = 1, .sign = 1, .digitCount = 41, .digits = {}};
    // Changed only after the valid image has been inserted. Size and magnitude stay correct, so
    // the sign is the single reason for the refusal.
    image.sign = 3;
    const struct {
        SQLSMALLINT sqlType;
        void* value;
        SQLLEN length;
    } refused[] = {
        {SQL_DECIMAL, shortDecimal, sizeof shortDecimal},
        {SQL_DECIMAL, &tooManyDigits, sizeof tooManyDigits},
        {SQL_BIGINT, &image, sizeof image},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.length);
        statement->freeStmt(SQL_RESET_PARAMS);
        // A local copy, because the indicator pointer must point to a non-const SQLLEN that lives
        // until the execution.
        SQLLEN length = c.length;
        // Column size 10 and digits 2 fit the DECIMAL column; for SQL_BIGINT ODBC ignores both.
        ASSERT_EQ(bind(1, SQL_C_BINARY, c.sqlType, 10, 2, c.value, c.length, &length), SQL_SUCCESS);
        EXPECT_EQ(
            run(c.sqlType == SQL_DECIMAL ? "INSERT INTO b (k, d) VALUES (2, ?)" : "INSERT INTO b (k, i) VALUES (2, ?)"),
            SQL_ERROR);
        EXPECT_EQ(states(), std::vector<std::string>{"22003!"});
    }
    // The refused inserts used k = 2 and the accepted one k = 1, so this counts only what should
    // not have been stored.
    EXPECT_EQ(matching("b", "k = 2"), 0);
}

TEST_F(InformixParameters, BindingRulesOfTheParameterTypes)
{
    // Nothing is prepared or executed in this test. The bound variables only lend their addresses,
    // and the results are read from the descriptor records.
    SQLINTEGER value = 1;
    SQLLEN indicator = 0;
    // Output parameters stand only for a procedure's return value; input-output goes as input.
    EXPECT_EQ(statement->bindParameter(2, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0, &indicator),
              SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY105!"});
    // The same call passes for position 1, where the return value of {? = call ...} stands. The
    // rule is checked at the bind, before any statement text is known.
    EXPECT_EQ(statement->bindParameter(1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0, &indicator),
              SQL_SUCCESS);
    ASSERT_EQ(statement->bindParameter(3, SQL_PARAM_INPUT_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0, &indicator),
              SQL_SUCCESS);
    const BaseIPDRecord& inOut = *statement->ipd().ipdRecord(3);
    // The record keeps both directions: the one the application asked for and the one used for
    // sending. With only the second, an input-output parameter could no longer be told from a
    // plain input one after the execution.
    EXPECT_EQ(inOut.parameterTypeBound, SQL_PARAM_INPUT_OUTPUT);
    EXPECT_EQ(inOut.parameterType, SQL_PARAM_INPUT);

    // Leading precisions and timestamp scales follow from ColumnSize and DecimalDigits.
    SQL_TIMESTAMP_STRUCT stamp{};
    // ColumnSize is the display width of the whole interval, so the leading precision is what
    // remains after the other fields. DAY TO SECOND with 15 and 3 digits: 15 - 9 for " hh:mm:ss" -
    // 4 for ".fff" = 2. With 12 and 0 digits it is 12 - 9 = 3, YEAR TO MONTH gives 7 - 3 = 4, and
    // SECOND with 6 digits gives 9 - 7 = 2.
    const struct {
        SQLSMALLINT sqlType;
        SQLULEN size;
        SQLSMALLINT digits;
        SQLINTEGER leading;
    } intervals[] = {
        {SQL_INTERVAL_DAY_TO_SECOND, 15, 3, 2},   {SQL_INTERVAL_DAY_TO_SECOND, 12, 0, 3},
        {SQL_INTERVAL_YEAR_TO_MONTH, 7, 0, 4},    {SQL_INTERVAL_SECOND, 9, 6, 2},
        {SQL_INTERVAL_MINUTE_TO_SECOND, 8, 2, 2}, {SQL_INTERVAL_HOUR, 3, 0, 3},
    };
    for (const auto& c : intervals) {
        SCOPED_TRACE(c.sqlType);
        ASSERT_EQ(bind(4, SQL_C_CHAR, c.sqlType, c.size, c.digits, &stamp, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(statement->ipd().ipdRecord(4)->intervalPrecision, c.leading);
    }
    // Size 19 reaches the seconds. Size 16 ends at the minutes and is expected as scale -2, size
    // 13 ends at the hours and is expected as -4. With a fraction the size must be 20 plus the
    // digits, so 23 goes with 3 and not with 2.
    const struct {
        SQLULEN size;
        SQLSMALLINT digits, scale;
        const char* state;
    } stamps[] = {{16, 0, -2, nullptr}, {13, 0, -4, nullptr}, {19, 0, 0, nullptr},
                  {23, 3, 3, nullptr},  {20, 0, 0, "HY104!"}, {23, 2, 2, "HY021!"}};
    for (const auto& c : stamps) {
        SCOPED_TRACE(c.size);
        // Binding succeeds for every row, the inconsistent ones included; the judgement is left to
        // checkParameterRecord(), called directly here to avoid an execution.
        ASSERT_EQ(statement->bindParameter(5, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, c.size,
                                           c.digits, &stamp, 0, nullptr),
                  SQL_SUCCESS);
        BaseIPDRecord& record = *statement->ipd().ipdRecord(5);
        const int rc = statement->checkParameterRecord(5, statement->apd().axdRecord(5), record, false);
        // The check returns 1 for a refused record and 0 for an accepted one. The scale is
        // compared only after an accepted check.
        EXPECT_EQ(rc, c.state ? 1 : 0);
        if (!c.state) {
            EXPECT_EQ(record.scale, c.scale);
        }
    }
}

TEST_F(InformixParameters, ParameterArraysRunEverySetAndReportEach)
{
    ASSERT_EQ(run("CREATE TABLE a (k INTEGER PRIMARY KEY, v VARCHAR(10))"), SQL_SUCCESS);
    // Column-wise: one array per parameter; the second set repeats the first key.
    SQLINTEGER keys[3] = {1, 1, 3};
    // Ten characters and a terminator. The 11 passed as buffer length is also the distance from
    // one text to the next, so it has to match this array's second dimension.
    char texts[3][11] = {"one", "two", "three"};
    SQLLEN keyInd[3] = {0, 0, 0}, textInd[3] = {SQL_NTS, SQL_NTS, SQL_NULL_DATA};
    // 99 is none of the ODBC parameter statuses, so an entry the driver never wrote would be
    // visible.
    SQLUSMALLINT status[3] = {99, 99, 99};
    SQLULEN processed = 0;
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    // For a fixed-size C type the buffer length is ignored, and the sets lie sizeof(SQLINTEGER)
    // apart.
    ASSERT_EQ(bind(1, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 0, keyInd), SQL_SUCCESS);
    ASSERT_EQ(bind(2, SQL_C_CHAR, SQL_VARCHAR, 10, 0, texts, 11, textInd), SQL_SUCCESS);
    EXPECT_EQ(run("INSERT INTO a VALUES (?, ?)"), SQL_ERROR);
    // The repeated key violates the primary key in the second set. The first keeps its success,
    // the third is never tried and is reported as unused. The statuses are compared before
    // matching() runs another statement with the same status pointers attached.
    EXPECT_EQ(std::vector<int>(status, status + 3),
              (std::vector<int>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED}));
    // The failed set counts as processed: one stored, one refused, 2 in all.
    EXPECT_EQ(processed, 2u);
    EXPECT_EQ(matching("a", "k = 1 AND v = 'one'"), 1);
    EXPECT_EQ(matching("a", "1 = 1"), 1) << "the failed set ended the execution";

    // Row-wise: one structure per set, and the bind offset moves every address.
    struct Row {
        SQLINTEGER key;
        SQLLEN keyInd;
        char text[11];
        SQLLEN textInd;
    } rowsIn[4] = {{0, 0, "", 0}, {10, 0, "ten", SQL_NTS}, {11, 0, "eleven", SQL_NTS}, {12, 0, "", SQL_NULL_DATA}};
    // The addresses bound below are those of rowsIn[0], and the offset moves each of them to
    // rowsIn[1]. Element 0 is a decoy: if the offset were ignored, key 0 would be inserted and key
    // 12 would be missing.
    SQLLEN offset = sizeof(Row);
    statement->freeStmt(SQL_RESET_PARAMS);
    // The check above set the size back to 1. The status and processed pointers are still attached
    // from the first half of the test.
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
    // The bind type is the distance between two sets. sizeof(Row) includes the padding between the
    // members, which a sum of the member sizes would miss.
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
              SQL_SUCCESS);
    // The driver is given the address of the offset, not its value, so the variable must outlive
    // the execution.
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
    ASSERT_EQ(bind(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &rowsIn[0].key, 0, &rowsIn[0].keyInd), SQL_SUCCESS);
    ASSERT_EQ(bind(2, SQL_C_CHAR, SQL_VARCHAR, 10, 0, rowsIn[0].text, 11, &rowsIn[0].textInd), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO a VALUES (?, ?)"), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(std::vector<int>(status, status + 3), (std::vector<int>(3, SQL_PARAM_SUCCESS)));
    EXPECT_EQ(processed, 3u);
    EXPECT_EQ(matching("a", "(k = 10 AND v = 'ten') OR (k = 11 AND v = 'eleven') OR (k = 12 AND v IS NULL)"), 3);
    EXPECT_EQ(rowsIn[1].textInd, SQL_NTS) << "an input parameter's indicator stays the application's";
}

// The values copied straight into their forms leave the refusals to the conversion engine: a
// set in the middle of an array that cannot be copied fails with the engine's SQLSTATE, and
// the set after it stays unused.
TEST_F(InformixParameters, AnArraySetTheCopyCannotTakeFailsAsTheEngineSays)
{
    ASSERT_EQ(run("CREATE TABLE d (k INTEGER, b INT8, s SMALLINT, ts DATETIME YEAR TO SECOND)"), SQL_SUCCESS);
    SQLINTEGER keys[3] = {1, 2, 3};
    // Each array has a good value, a bad one and another good one, which places the failure in the
    // middle. The bad one here is INT64_MIN, which the INT8 encoding must refuse.
    SQLBIGINT bigs[3] = {7, INT64_MIN, 9};
    SQLSMALLINT smalls[3] = {7, -32768, 9};
    // February 29 exists in 2024 but not in 2023, so the middle date has all its fields in their
    // usual ranges and is still no date. The next array keeps a valid date and fails on hour 24
    // instead.
    SQL_TIMESTAMP_STRUCT badDay[3] = {{2024, 2, 29, 1, 2, 3, 0}, {2023, 2, 29, 1, 2, 3, 0}, {2024, 3, 1, 0, 0, 0, 0}};
    SQL_TIMESTAMP_STRUCT badTime[3] = {{2024, 2, 29, 1, 2, 3, 0}, {2024, 2, 29, 24, 0, 0, 0}, {2024, 3, 1, 0, 0, 0, 0}};
    const struct {
        const char* column;
        SQLSMALLINT cType, sqlType;
        SQLULEN size;
        void* values;
        const char* state;
    } cases[] = {
        {"b", SQL_C_SBIGINT, SQL_BIGINT, 0, bigs, "22003!"},
        {"s", SQL_C_SSHORT, SQL_SMALLINT, 0, smalls, "22003!"},
        {"ts", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, badDay, "22007!"},
        {"ts", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, badTime, "22007!"},
    };
    SQLUSMALLINT status[3];
    SQLULEN processed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.cType);
        statement->freeStmt(SQL_RESET_PARAMS);
        // Leaves the table empty for each case. The first round finds nothing to delete and gets
        // SQL_NO_DATA, later rounds remove the row of the case before.
        const SQLRETURN emptied = run("DELETE FROM d");
        ASSERT_TRUE(emptied == SQL_SUCCESS || emptied == SQL_NO_DATA);
        // Set only after the DELETE, which would otherwise run once per set.
        ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
        ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
        ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
        ASSERT_EQ(bind(1, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys, 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(bind(2, c.cType, c.sqlType, c.size, 0, c.values, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(run(std::string("INSERT INTO d (k, ") + c.column + ") VALUES (?, ?)"), SQL_ERROR);
        // Exactly one record is expected, with the SQLSTATE of the bad value: 22003 for a number
        // outside the range, 22007 for an impossible date or time.
        EXPECT_EQ(states(), std::vector<std::string>{c.state});
        EXPECT_EQ(std::vector<int>(status, status + 3),
                  (std::vector<int>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED}));
        EXPECT_EQ(processed, 2u);
        // The set before the failure stays stored, and neither the failed set nor the one after it
        // leaves a row.
        EXPECT_EQ(matching("d", "1 = 1"), 1);
        // The first element is 7 for both number columns and the same moment for both timestamp
        // arrays, so two conditions cover the four cases.
        EXPECT_EQ(matching("d",
                           c.column == std::string("ts") ? "k = 1 AND ts = DATETIME(2024-02-29 01:02:03) YEAR TO SECOND"
                                                         : std::string("k = 1 AND ") + c.column + " = 7"),
                  1);
    }
}

TEST_F(InformixParameters, DataAtExecutionCollectsPieces)
{
    ASSERT_EQ(run("CREATE TABLE p (k INTEGER, v VARCHAR(10), n INTEGER)"), SQL_SUCCESS);
    SQLINTEGER key = 1;
    // Two ways to announce data at execution: the plain constant, and the macro that also carries
    // an expected length, here 0.
    SQLLEN atExec = SQL_DATA_AT_EXEC, keyAtExec = SQL_LEN_DATA_AT_EXEC(0);
    // Only their addresses matter. SQLParamData hands them back to tell the application which
    // parameter wants data; their contents are not the values.
    char token1 = 0, token2 = 0;
    ASSERT_EQ(bind(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &token1, 0, &keyAtExec), SQL_SUCCESS);
    ASSERT_EQ(bind(2, SQL_C_CHAR, SQL_VARCHAR, 10, 0, &token2, 0, &atExec), SQL_SUCCESS);
    // The execution stops here and waits. Nothing is inserted until SQLParamData has asked for
    // every parameter and is called once more.
    ASSERT_EQ(run("INSERT INTO p (k, v) VALUES (?, ?)"), SQL_NEED_DATA);
    EXPECT_EQ(statement->putData(const_cast<char*>("abc"), 3), SQL_ERROR) << "SQLParamData comes first";
    EXPECT_EQ(states(), std::vector<std::string>{"HY010!"});

    SQLPOINTER token = nullptr;
    // The first call asks for the first waiting parameter, in marker order. SQL_NEED_DATA is its
    // success code at this stage.
    ASSERT_EQ(statement->paramData(&token), SQL_NEED_DATA);
    EXPECT_EQ(token, &token1);
    // A length of 0 is fine, since the C type SQL_C_LONG already fixes the size of the piece.
    ASSERT_EQ(statement->putData(&key, 0), SQL_SUCCESS);
    // The refused second piece neither replaces the value already given nor ends the collection:
    // the key stored at the end is still 1.
    EXPECT_EQ(statement->putData(&key, 0), SQL_ERROR) << "a number comes in one piece";
    EXPECT_EQ(states(), std::vector<std::string>{"22003!"});
    ASSERT_EQ(statement->paramData(&token), SQL_NEED_DATA);
    EXPECT_EQ(token, &token2);
    ASSERT_EQ(statement->putData(const_cast<char*>("abc"), 3), SQL_SUCCESS);
    // SQL_NTS makes this piece count up to its terminator, 4 characters, which brings the
    // collected text to 7 of the 10 allowed.
    ASSERT_EQ(statement->putData(const_cast<char*>("defg"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(statement->putData(nullptr, SQL_NULL_DATA), SQL_ERROR) << "NULL after data";
    EXPECT_EQ(states(), std::vector<std::string>{"HY020!"});
    // 7 + 4 = 11 characters exceed the size 10. The piece is refused as a whole: not even its
    // first three characters are kept, as the stored 'abcdefg' shows.
    EXPECT_EQ(statement->putData(const_cast<char*>("hijk"), 4), SQL_ERROR) << "an 11th character for 10";
    EXPECT_EQ(states(), std::vector<std::string>{"22001!"});
    // With no parameter left to ask for, this call runs the INSERT and returns the result of the
    // execution.
    ASSERT_EQ(statement->paramData(&token), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(matching("p", "k = 1 AND v = 'abcdefg'"), 1);

    // NULL alone is a NULL value; data after it is refused.
    statement->freeStmt(SQL_RESET_PARAMS);
    ASSERT_EQ(bind(1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, &token2, 0, &atExec), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO p (k, v) VALUES (2, ?)"), SQL_NEED_DATA);
    ASSERT_EQ(statement->paramData(&token), SQL_NEED_DATA);
    ASSERT_EQ(statement->putData(nullptr, SQL_NULL_DATA), SQL_SUCCESS);
    // The refusal leaves the NULL in place, and the execution can still be finished by the next
    // SQLParamData.
    EXPECT_EQ(statement->putData(const_cast<char*>("x"), 1), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY020!"});
    ASSERT_EQ(statement->paramData(&token), SQL_SUCCESS);
    EXPECT_EQ(matching("p", "k = 2 AND v IS NULL"), 1);
    // The execution is complete, so a further call is out of sequence and gives HY010.
    EXPECT_EQ(statement->paramData(&token), SQL_ERROR) << "nothing waits for data";
    EXPECT_EQ(states(), std::vector<std::string>{"HY010!"});
}

TEST_F(InformixParameters, ALongTextArrivesWholeFromPiecesOfAnySize)
{
    ASSERT_EQ(run("CREATE TABLE l (k INTEGER, c LVARCHAR(30000))"), SQL_SUCCESS);
    std::string value(30000, ' ');
    // The pattern makes a lost, doubled or swapped piece visible. The step 7 walks through all 26
    // letters, and i / 26 shifts each following group by one: i = 0 gives 'a', i = 1 gives 'h', i
    // = 26 gives (182 + 1) % 26 = 1, which is 'b'.
    for (std::size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    // Neither size divides 30000, so both end with a short piece: 4285 pieces of 7 leave 5
    // characters, and 7 pieces of 4096 leave 1328.
    for (const std::size_t piece : {std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        for (const SQLSMALLINT sqlType : {SQL_LONGVARCHAR, SQL_VARCHAR}) {
            statement->freeStmt(SQL_RESET_PARAMS);
            // The long type announces its total length up front, the other one does not. The
            // variable serves as token and indicator at once, so it must live until the last
            // paramData() call.
            SQLLEN atExec = sqlType == SQL_LONGVARCHAR ? SQL_LEN_DATA_AT_EXEC(30000) : SQL_DATA_AT_EXEC;
            ASSERT_EQ(bind(1, SQL_C_CHAR, sqlType, 30000, 0, &atExec, 0, &atExec), SQL_SUCCESS);
            ASSERT_EQ(run("INSERT INTO l VALUES (" + std::to_string(piece) + ", ?)"), SQL_NEED_DATA);
            SQLPOINTER token = nullptr;
            ASSERT_EQ(statement->paramData(&token), SQL_NEED_DATA);
            // std::min cuts the last piece to what is left of the text, so the driver is never
            // told to read beyond it.
            for (std::size_t at = 0; at < value.size(); at += piece)
                ASSERT_EQ(
                    statement->putData(value.data() + at, static_cast<SQLLEN>(std::min(piece, value.size() - at))),
                    SQL_SUCCESS);
            ASSERT_EQ(statement->paramData(&token), SQL_SUCCESS) << testing::PrintToString(states());
        }
        // One row per SQL type, hence 2. The condition carries the whole text as a literal of
        // 30000 characters, which works because this fixture's server has no limit on literals.
        EXPECT_EQ(matching("l", "k = " + std::to_string(piece) + " AND LENGTH(c) = 30000 AND c = '" + value + "'"), 2);
    }
}

// A Unicode application's strings: SQL_C_WCHAR bound as SQL_WVARCHAR with their size in UTF-16
// units, which the UTF-8 text they become exceeds in bytes.
struct InformixUtf8Parameters : InformixParameters {
    void SetUp() override { connect("utf8db"); }
};

TEST_F(InformixUtf8Parameters, WideTextBeyondLatin1KeepsEveryCharacter)
{
    ASSERT_EQ(run("CREATE TABLE u (k INTEGER, v VARCHAR(20), c CHAR(12))"), SQL_SUCCESS);
    const std::u16string text = u"\u00fc\u20ac\U0001D11E";  // 4 units, 9 bytes in UTF-8
    // The length is in bytes, 2 * 4 = 8, while the size passed to bind() is in units, 4. Mixing up
    // the two would refuse the text or let one through that is too long.
    SQLLEN length = static_cast<SQLLEN>(2 * text.size());
    ASSERT_EQ(bind(1, SQL_C_WCHAR, SQL_WVARCHAR, text.size(), 0, const_cast<char16_t*>(text.data()), length, &length),
              SQL_SUCCESS);
    ASSERT_EQ(bind(2, SQL_C_WCHAR, SQL_WCHAR, text.size(), 0, const_cast<char16_t*>(text.data()), length, &length),
              SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO u VALUES (5, ?, ?)"), SQL_SUCCESS) << testing::PrintToString(states());
    // LENGTH counts bytes here: 2 + 3 + 4 = 9. The CHAR(12) column is filled up with blanks, yet
    // it still equals the VARCHAR value.
    EXPECT_EQ(matching("u", "k = 5 AND v = '\xc3\xbc\xe2\x82\xac\xf0\x9d\x84\x9e' AND LENGTH(v) = 9 AND c = v"), 1);

    // One unit more than the size is too long, counted in characters, not in bytes.
    const std::u16string longer = text + u"x";
    // Five units, 10 bytes. The column would have room for its UTF-8 form, so only the size 4
    // given at the bind can cause the refusal.
    SQLLEN longerLength = static_cast<SQLLEN>(2 * longer.size());
    statement->freeStmt(SQL_RESET_PARAMS);
    ASSERT_EQ(bind(1, SQL_C_WCHAR, SQL_WVARCHAR, text.size(), 0, const_cast<char16_t*>(longer.data()), longerLength,
                   &longerLength),
              SQL_SUCCESS);
    EXPECT_EQ(run("INSERT INTO u (k, v) VALUES (6, ?)"), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"22001!"});
}

TEST_F(InformixParameters, OnlyOutputParametersReceiveTheNullOfNoValue)
{
    ASSERT_EQ(run("CREATE TABLE o (k INTEGER, v INTEGER)"), SQL_SUCCESS);
    // Different values for the two parameters, so an exchange of their places would fail the first
    // check.
    SQLINTEGER in = 1, inOut = 2;
    SQLLEN inInd = 0, inOutInd = 0;
    ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &in, 0, &inInd), SQL_SUCCESS);
    ASSERT_EQ(statement->bindParameter(2, SQL_PARAM_INPUT_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &inOut, 0, &inOutInd),
              SQL_SUCCESS);
    // Executing is what writes to the indicator of the input-output parameter. matching() then
    // drops the bindings, and the indicators read afterwards are the ones this INSERT left.
    ASSERT_EQ(run("INSERT INTO o VALUES (?, ?)"), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(matching("o", "k = 1 AND v = 2"), 1) << "the input-output value went as input";
    EXPECT_EQ(inOutInd, SQL_NULL_DATA) << "the server returned no output value";
    EXPECT_EQ(inInd, 0) << "an input parameter's indicator is the application's";
}

TEST_F(InformixParameters, PiecesAreCountedInTheUnitOfTheirBinding)
{
    ASSERT_EQ(run("CREATE TABLE w (k INTEGER, v VARCHAR(10), b BYTE)"), SQL_SUCCESS);
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    char token = 0;
    // Ten UTF-16 units are ten characters for VARCHAR(10), in 20 bytes.
    const std::u16string ten = u"abcdefghij";
    ASSERT_EQ(bind(1, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0, &token, 0, &atExec), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO w (k, v) VALUES (1, ?)"), SQL_NEED_DATA);
    SQLPOINTER got = nullptr;
    ASSERT_EQ(statement->paramData(&got), SQL_NEED_DATA);
    // 12 bytes are 6 units and the next 8 bytes are 4 more, which fills the size 10 exactly.
    // Counted in bytes, the first piece alone would already be too long.
    ASSERT_EQ(statement->putData(const_cast<char16_t*>(ten.data()), 12), SQL_SUCCESS);
    ASSERT_EQ(statement->putData(const_cast<char16_t*>(ten.data() + 6), 8), SQL_SUCCESS);
    // Two bytes are one more unit. It is refused, and the ten characters collected before it are
    // still inserted.
    EXPECT_EQ(statement->putData(const_cast<char16_t*>(ten.data()), 2), SQL_ERROR) << "an 11th character";
    ASSERT_EQ(statement->paramData(&got), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(matching("w", "k = 1 AND v = 'abcdefghij'"), 1);

    // Hexadecimal text for a BYTE value: a digit left at the end of a piece joins the next one.
    statement->freeStmt(SQL_RESET_PARAMS);
    ASSERT_EQ(bind(1, SQL_C_CHAR, SQL_LONGVARBINARY, 0, 0, &token, 0, &atExec), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO w (k, b) VALUES (2, ?)"), SQL_NEED_DATA);
    ASSERT_EQ(statement->paramData(&got), SQL_NEED_DATA);
    // The piece gives the byte 0A and leaves the digit 1 over. The next piece begins with b and
    // completes it to 1B, then 2C follows; digits may be in either case.
    ASSERT_EQ(statement->putData(const_cast<char*>("0A1"), 3), SQL_SUCCESS);
    ASSERT_EQ(statement->putData(const_cast<char*>("b2C"), 3), SQL_SUCCESS);
    ASSERT_EQ(statement->paramData(&got), SQL_SUCCESS) << testing::PrintToString(states());
    // A reference into the statement's current values, so its contents are checked before
    // matching() runs the next statement. The length counts decoded bytes: 6 digits make 3.
    const SQLIValue& sent = statement->parameterValues()[0];
    ASSERT_EQ(sent.lobLength, 3u);
    const auto* bytes = static_cast<const unsigned char*>(sent.lobData);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 3), (std::vector<int>{0x0A, 0x1B, 0x2C}));
    EXPECT_EQ(matching("w", "k = 2 AND b IS NOT NULL"), 1);
}

struct InformixOdbc2Parameters : InformixParameters {
    void SetUp() override
    {
        // The version is set before the connection is opened, and the tests of this fixture expect
        // its effect: text beyond its size is cut with a warning where the ODBC 3 tests expect the
        // error 22001.
        ASSERT_EQ(environment.setEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0),
                  SQL_SUCCESS);
        connect("testdb");
    }
};

TEST_F(InformixOdbc2Parameters, TextBeyondItsSizeIsCutWithAWarning)
{
    ASSERT_EQ(run("CREATE TABLE c (k INTEGER, v VARCHAR(10))"), SQL_SUCCESS);
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    char token = 0;
    ASSERT_EQ(bind(1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, &token, 0, &atExec), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO c VALUES (1, ?)"), SQL_NEED_DATA);
    SQLPOINTER got = nullptr;
    ASSERT_EQ(statement->paramData(&got), SQL_NEED_DATA);
    ASSERT_EQ(statement->putData(const_cast<char*>("abcdefgh"), 8), SQL_SUCCESS);
    // 8 characters are held and 2 more fit: "ij" is kept and "kl" is dropped. The call still
    // succeeds, so the collection goes on to its normal end.
    EXPECT_EQ(statement->putData(const_cast<char*>("ijkl"), 4), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(states(), std::vector<std::string>{"01004"});
    ASSERT_EQ(statement->paramData(&got), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(matching("c", "k = 1 AND v = 'abcdefghij'"), 1);

    // A whole value too long for its size: cut the same way.
    statement->freeStmt(SQL_RESET_PARAMS);
    char twelve[] = "abcdefghijkl";
    // A null indicator pointer means a text that ends at its terminator. The driver finds 12
    // characters for a size of 10, and the warning comes from the execution, as there are no
    // pieces.
    ASSERT_EQ(bind(1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, twelve, sizeof twelve, nullptr), SQL_SUCCESS);
    EXPECT_EQ(run("INSERT INTO c VALUES (2, ?)"), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(matching("c", "k = 2 AND v = 'abcdefghij'"), 1);
}

// TruncateOversizedColumnValues off: the driver measures quoted texts against their columns.
struct InformixLiteralChecks : InformixParameters {
    void SetUp() override { connect("testdb", ";TruncateOversizedColumnValues=0"); }
};

TEST_F(InformixLiteralChecks, ATextLongerThanItsColumnFailsBeforeTheServerSeesIt)
{
    ASSERT_EQ(run("CREATE TABLE t (k CHAR(5), d INTEGER, n INTEGER)"), SQL_SUCCESS);
    // The order matters, because the UPDATEs need the row with n = 2 from the third case. A text
    // is measured against the column it is assigned to, found by the column list, by position when
    // there is no list, or by the SET clause. The argument of LENGTH is no column value, so its 13
    // characters are let through.
    const struct {
        const char* text;
        SQLRETURN rc;
    } cases[] = {
        {"INSERT INTO t (k) VALUES ('abcdef')", SQL_ERROR},
        {"INSERT INTO t VALUES ('abcdef', 1, 1)", SQL_ERROR},
        {"INSERT INTO t (k, n) VALUES ('it''s', 2)", SQL_SUCCESS},  // four characters, not six
        {"INSERT INTO t (n, k) VALUES (3, 'abcde')", SQL_SUCCESS},
        {"UPDATE t SET k = 'abc', d = LENGTH('much too long') WHERE n = 2", SQL_SUCCESS},
        {"UPDATE t SET d = 1, k = 'abcdefg' WHERE n = 2", SQL_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(run(c.text), c.rc) << testing::PrintToString(states());
        if (c.rc == SQL_ERROR) {
            EXPECT_EQ(states(), std::vector<std::string>{"22001!"});
            // A native error number comes from the server, so 0 marks a refusal by the driver.
            EXPECT_EQ(statement->diagnostics().at(0)->nativeError(), 0) << "the driver refused it, not the server";
        }
    }
    // d = 13 is the LENGTH result of the accepted UPDATE. The refused one would have set d to 1,
    // so this also proves that it changed nothing.
    EXPECT_EQ(matching("t", "(n = 2 AND k = 'abc' AND d = 13) OR (n = 3 AND k = 'abcde')"), 2);
}

TEST_F(InformixParameters, WithTruncationOnTheServerJudgesTheLiterals)
{
    ASSERT_EQ(run("CREATE TABLE t (k CHAR(5))"), SQL_SUCCESS);
    EXPECT_EQ(run("INSERT INTO t (k) VALUES ('abcdef')"), SQL_ERROR);
    // ASSERT and not EXPECT, because the next line reads the first record, which has to exist. The
    // SQLSTATE equals the driver's own refusal, and only the native number tells the two apart.
    ASSERT_EQ(states(), std::vector<std::string>{"22001!"});
    EXPECT_EQ(statement->diagnostics().at(0)->nativeError(), -1207) << "the statement reached the server";
}

TEST_F(InformixParameters, DescribeParamAnswersOnlyWhatItCanKnow)
{
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    EXPECT_EQ(statement->describeParam(1, &type, &size, &digits, &nullable), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY010!"}) << "nothing prepared";
    ASSERT_EQ(run("CREATE TABLE d (k INTEGER)"), SQL_SUCCESS);
    SQLINTEGER k = 1;
    ASSERT_EQ(bind(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO d VALUES (?)"), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    // The marker count is available after a direct execution too, not only after a prepare.
    ASSERT_EQ(statement->numParams(&count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    // The statement has one marker, so number 2 is an invalid index. This is told apart from the
    // valid marker 1 below, which has no description to give.
    EXPECT_EQ(statement->describeParam(2, &type, &size, &digits, &nullable), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"07009!"});
    // The server's description of the input is not kept: no answer rather than a guessed one.
    EXPECT_EQ(statement->describeParam(1, &type, &size, &digits, &nullable), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HYC00!"});
}

TEST_F(InformixParameters, AQueryOpensItsCursorWithItsValues)
{
    ASSERT_EQ(run("CREATE TABLE q (k INTEGER, v VARCHAR(10))"), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO q VALUES (1, 'one')"), SQL_SUCCESS);
    SQLINTEGER k = 1;
    ASSERT_EQ(bind(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(run("SELECT v FROM q WHERE k = ?"), SQL_SUCCESS) << testing::PrintToString(states());
    // Executing a query leaves its cursor open without a fetch. The test ends in this state, so
    // the disconnect in TearDown also has to cope with an open cursor.
    EXPECT_EQ(statement->cursorState(), BaseCursorState::CursorOpen);
    EXPECT_TRUE(statement->isCursorOpen());
    EXPECT_EQ(statement->resultColumnCount, 1);
}

// ODBC lets a binding change between executions, and pyodbc binds each value at its own size
// and an integer beyond 32 bits as BIGINT while it keeps the preparation: every execution
// sends the types it binds.
TEST_F(InformixParameters, APreparedStatementRunsAgainWithOtherTypesAndSizes)
{
    ASSERT_EQ(run("CREATE TABLE x (k INT8, v VARCHAR(20))"), SQL_SUCCESS);
    const std::string text = "INSERT INTO x VALUES (?, ?)";
    // Prepared once, before anything is bound, so the types of the markers cannot come from this
    // step.
    ASSERT_EQ(statement->prepare(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS), SQL_SUCCESS)
        << testing::PrintToString(states());
    SQLINTEGER k = 1;
    // 2^40 = 1099511627776 does not fit in 32 bits. If the second execution still sent the INTEGER
    // of the first, the value could not arrive.
    SQLBIGINT big = 1LL << 40;
    char v[21] = "one";
    ASSERT_EQ(bind(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(bind(2, SQL_C_CHAR, SQL_VARCHAR, 3, 0, v, sizeof v, nullptr), SQL_SUCCESS);
    ASSERT_EQ(statement->execute(), SQL_SUCCESS) << testing::PrintToString(states());
    std::strcpy(v, "a longer one");
    ASSERT_EQ(bind(1, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, 0, nullptr), SQL_SUCCESS);
    // The same buffer with a new size: 3 fits "one" exactly and 12 fits "a longer one" exactly, so
    // a size kept from the first execution would be too short.
    ASSERT_EQ(bind(2, SQL_C_CHAR, SQL_VARCHAR, 12, 0, v, sizeof v, nullptr), SQL_SUCCESS);
    ASSERT_EQ(statement->execute(), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(matching("x", "(k = 1 AND v = 'one') OR (k = 1099511627776 AND v = 'a longer one')"), 2);
}

TEST_F(InformixParameters, TheReturnValueOfACallIsBoundButNeverSent)
{
    ASSERT_EQ(run("CREATE FUNCTION addup(a INTEGER, b INTEGER) RETURNING INTEGER; RETURN a + b; END FUNCTION;"),
              SQL_SUCCESS)
        << testing::PrintToString(states());
    const std::string text = "{? = call addup(?, ?)}";
    ASSERT_EQ(statement->prepare(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS), SQL_SUCCESS)
        << testing::PrintToString(states());
    SQLSMALLINT count = 0;
    ASSERT_EQ(statement->numParams(&count), SQL_SUCCESS);
    // The marker of the return value counts as a parameter for the application: one result and two
    // arguments.
    EXPECT_EQ(count, 3);
    SQLINTEGER result = 99, a = 2, b = 3;
    SQLLEN resultInd = 0;
    ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &result, 0, &resultInd),
              SQL_SUCCESS);
    ASSERT_EQ(bind(2, SQL_C_LONG, SQL_INTEGER, 0, 0, &a, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(bind(3, SQL_C_LONG, SQL_INTEGER, 0, 0, &b, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(statement->execute(), SQL_SUCCESS) << testing::PrintToString(states());
    // Parameter 1 takes no slot among the sent values, so slot 0 holds the argument bound as
    // parameter 2. Code that goes from parameter numbers to slots must allow for this shift.
    EXPECT_EQ(statement->parameterValues().count(), 2u) << "the server is given the arguments only";
    EXPECT_EQ(resultInd, SQL_NULL_DATA) << "the server returns the value as a row, not into the parameter";
}

// The server's own limit on literals (256 bytes): a longer one goes as a value in its place.
struct InformixLiteralRetry : InformixParameters {
    void SetUp() override
    {
        // Replaces the unlimited server of the base fixture. This has to come before connect(),
        // while nothing is connected to the old one, which is destroyed by the assignment.
        server = ifxsession::startServer({});
        connect("testdb");
    }
};

TEST_F(InformixLiteralRetry, ALiteralTakenOutOfTheTextKeepsItsPlaceBeforeAMarker)
{
    ASSERT_EQ(run("CREATE TABLE r (c LVARCHAR(500), k INTEGER)"), SQL_SUCCESS);
    SQLINTEGER k = 7;
    ASSERT_EQ(bind(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, nullptr), SQL_SUCCESS);
    // The 300 characters exceed the limit, so the text goes as a value and its place becomes
    // another marker. Two values are sent, the text first and the bound 7 second. In the other
    // order the number would land in c and the text in k.
    ASSERT_EQ(run("INSERT INTO r VALUES ('" + std::string(300, 'x') + "', ?)"), SQL_SUCCESS)
        << testing::PrintToString(states());
    // The condition checks the length instead of repeating the text, which keeps its own literals
    // within this server's limit.
    EXPECT_EQ(matching("r", "k = 7 AND LENGTH(c) = 300"), 1);
}

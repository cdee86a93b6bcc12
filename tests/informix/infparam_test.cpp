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

namespace {
struct InformixParameters : ::testing::Test {
    std::unique_ptr<ifxtest::IfxTestServer> server = ifxsession::startServer({});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    InfStatement* statement = nullptr;  // freed by the disconnect
    const char* database = "testdb";

    void connect(const char* db)
    {
        const std::string text = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(*server) +
            ";SRVR=ol_test;DB=" + db + ";UID=informix;PWD=informix";
        char out[1024] = {};
        SQLSMALLINT length = 0;
        ASSERT_EQ(connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                           SQL_NTS, reinterpret_cast<SQLCHAR*>(out), sizeof out, &length,
                                           SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS);
        statement = static_cast<InfStatement*>(connection.allocateStatement().release());
        ASSERT_NE(statement, nullptr);
    }
    void SetUp() override { connect(database); }
    void TearDown() override { EXPECT_EQ(connection.disconnect(), SQL_SUCCESS); }

    SQLRETURN run(const std::string& text)
    {
        return statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    }
    SQLLEN rows()
    {
        SQLLEN count = -2;
        EXPECT_EQ(statement->rowCount(&count), SQL_SUCCESS);
        return count;
    }
    // The rows a condition on the stored values selects, counted by an UPDATE that changes nothing.
    SQLLEN matching(const std::string& table, const std::string& condition)
    {
        statement->freeStmt(SQL_RESET_PARAMS);
        const SQLRETURN rc = run("UPDATE " + table + " SET k = k WHERE " + condition);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << testing::PrintToString(states());
        return rc == SQL_NO_DATA ? 0 : rows();
    }
    SQLRETURN bind(SQLUSMALLINT n, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits,
                   void* value, SQLLEN bufferLength, SQLLEN* indicator)
    {
        return statement->bindParameter(n, SQL_PARAM_INPUT, cType, sqlType, size, digits, value, bufferLength,
                                        indicator);
    }
    std::vector<std::string> states() { return diagnosticStates(statement->diagnostics()); }
};
}  // namespace

TEST_F(InformixParameters, AnIntegerAndATextReachTheServer)
{
    ASSERT_EQ(run("CREATE TABLE t (k INTEGER, v VARCHAR(20))"), SQL_SUCCESS);
    SQLINTEGER k = 42;
    char v[] = "forty-two";
    SQLLEN kInd = 0, vInd = SQL_NTS;
    ASSERT_EQ(bind(1, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, &kInd), SQL_SUCCESS);
    ASSERT_EQ(bind(2, SQL_C_CHAR, SQL_VARCHAR, 20, 0, v, sizeof v, &vInd), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(matching("t", "k = 42 AND v = 'forty-two'"), 1);
}

namespace {
SQL_NUMERIC_STRUCT numeric(std::uint64_t mantissa, SQLSCHAR scale, bool negative)
{
    SQL_NUMERIC_STRUCT n{};
    n.precision = 18;
    n.scale = scale;
    n.sign = negative ? 0 : 1;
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
    std::vector<unsigned char> value;
    const char* holds;
    const char* fails;
};

template <class T>
std::vector<unsigned char> bytesOf(const T& v)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    return {p, p + sizeof v};
}
std::vector<unsigned char> text(const char* t) { return {t, t + std::strlen(t)}; }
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
    SQL_TIMESTAMP_STRUCT stamp{2009, 2, 28, 13, 14, 15, 123000000};
    SQL_INTERVAL_STRUCT yearMonth{};
    yearMonth.interval_type = SQL_IS_YEAR_TO_MONTH;
    yearMonth.interval_sign = SQL_TRUE;
    yearMonth.intval.year_month = {12, 3};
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
        const std::string table = "r" + std::to_string(++n);
        SCOPED_TRACE(table + " " + c.column + " " + c.holds);
        ASSERT_EQ(run("CREATE TABLE " + table + " (k INTEGER, c " + c.column + ")"), SQL_SUCCESS)
            << testing::PrintToString(states());
        std::vector<unsigned char> value = c.value;
        value.resize(value.size() + 2);  // room for a terminator, never counted
        SQLLEN length = static_cast<SQLLEN>(c.value.size());
        ASSERT_EQ(bind(1, c.cType, c.sqlType, c.size, c.digits, value.data(), length, &length), SQL_SUCCESS)
            << testing::PrintToString(states());
        ASSERT_EQ(run("INSERT INTO " + table + " VALUES (1, ?)"), SQL_SUCCESS) << testing::PrintToString(states());
        EXPECT_EQ(matching(table, c.holds), 1);
        EXPECT_EQ(matching(table, c.fails), 0);
    }
}

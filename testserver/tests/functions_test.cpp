// testserver/tests/functions_test.cpp
//
// The Informix SQL of the driver's escape translations: the date, numeric and string functions,
// TRIM with LEADING, TRAILING and BOTH, `n UNITS unit` arithmetic, DATE - DATE, interval and
// datetime literals; each with the value and the described type a real server gives, and the
// sqlcodes of the values a real server refuses.
#include <gtest/gtest.h>

#include <optional>

#include "testserver/ifxtestserver.h"
#include "tssql.h"

using namespace tstest;
using ifxtest::IfxTestServer;

namespace {

struct Fixture {
    Fixture()
    {
        EXPECT_TRUE(server.start()) << server.lastError();
        client.emplace(server.port());
        EXPECT_TRUE(client->ok());
        EXPECT_EQ(tstest::sqlcodeOf(client->immediate("create table t (id integer, d date, ts datetime year to second, "
                                                      "name char(8))")),
                  0);
        EXPECT_EQ(rowsOf(client->immediate("insert into t values (1, '03/01/2009', "
                                           "datetime (2009-01-31 10:11:12) year to second, 'ab')")),
                  1);
    }
    // The sqlcode of running the expression against the row (0 when it ran).
    std::int64_t sqlcodeOf(const std::string& expression)
    {
        std::int64_t code = 0;
        Described d = client->prepare("select " + expression + " from t where id = 1", &code);
        if (code)
            return code;
        code = tstest::sqlcodeOf(client->open(d.id, "probe", false));
        client->release(d.id);
        return code;
    }

    IfxTestServer server{IfxTestServer::Options{}};
    std::optional<SqlClient> client;  // made once the server listens
};

}  // namespace

TEST(EngineFunctions, RunTheSqlOfTheEscapeTranslations)
{
    Fixture f;
    // Each condition holds for the row when the server computes what a real server does.
    const char* conditions[] = {
        "year(d) = 2009",
        "month(ts) = 1",
        "day(d) = 1",
        "(weekday(d)+1) = 1",  // 2009-03-01 was a Sunday
        "weekday(mdy(3, 7, 2009)) = 6",
        "mdy(3, 1, 2009) = d",
        "mdy(2, 29, 2008) = '02/29/2008'",
        "date(ts) = '01/31/2009'",
        "date(39506) = '02/29/2008'",
        "date(ts) + 1 units day = '02/01/2009'",
        "date(ts) - 2 units year = mdy(1, 31, 2007)",
        "date(d) + 1 units month = '04/01/2009'",
        "date(datetime (2009-03-01 10:11:12.) year to second) + -1 units day = '02/28/2009'",
        "ts + 13 units hour = datetime (2009-01-31 23:11:12) year to second",
        "ts - 11 units minute - 12 units second = datetime (2009-01-31 10:00:00) year to second",
        "today + 1 units day > today",
        "interval (163) day(3) to day = 163 units day",
        "interval (2) year(2) to year = 24 units month",
        "trunc((date(d)-date(ts))) = 29",
        "trunc((date(d)-date(ts))/30) = 0",
        "today - date(d) > 6000",
        "trim(leading from '  ab  ') = 'ab  '",
        "trim(trailing from '  ab  ') = '  ab'",
        "trim(both 'x' from 'xxabxx') = 'ab'",
        "trim(leading from name) = 'ab'",
        "trim('  ab ') = 'ab'",
        "length(name) = 2",
        "length('ab  ') = 2",
        "((name)||('cd')) = 'abcd'",
        "trunc(logn(100) * 1000) = 4605",
        "pow(2, 10) = 1024",
        "round(log10(1000), 9) = 3",
        "sqrt(16) = 4 and abs(-3) = 3 and exp(0) = 1",
        "cos(0) = 1 and sin(0) = 0 and tan(0) = 0 and asin(0) = 0 and acos(1) = 0 and atan(0) = 0",
        "atan2(1, 0) = 0 and trunc(atan2(0, 1) * 1000) = 1570",  // the angle of the point (x, y)
        "trunc((1/tan(1)) * 1000) = 642",
        "mod(-7, 3) = -1 and mod(7, 3) = 1",
        "trunc(-2.7) = -2 and trunc(2.789, 2) = 2.78 and trunc(7) = 7",
        "round(2.5) = 3 and round(2.345, 2) = 2.35",
        "name like 'a\\_' escape '\\' or name like 'a%' escape '\\'",
    };
    for (const char* condition : conditions) {
        SCOPED_TRACE(condition);
        EXPECT_EQ(f.client->rows(std::string("select id from t where ") + condition),
                  (std::vector<Bytes>{{0, 0, 0, 1}}));
    }

    struct Refused {
        const char* expression;
        std::int64_t sqlcode;
    };
    const Refused refused[] = {
        {"mdy(2, 29, 2009)", -1206},   {"mdy(13, 1, 2009)", -1205},
        {"mdy(1, 1, 0)", -1204},       {"date(ts) + 1 units month", -1267},  // January 31 has no February twin
        {"mod(5, 0)", -1202},          {"day('no date')", -1218},
        {"name + 1 units day", -1263}, {"trim(leading 1 2 from name)", -201},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.expression);
        EXPECT_EQ(f.sqlcodeOf(r.expression), r.sqlcode);
    }
}

TEST(EngineFunctions, DescribeTheirResultsWithInformixTypes)
{
    Fixture f;
    Described d = f.client->prepare("select year(d), mdy(1, 2, 2003), length(name), logn(2), date(ts) + 1 units day, "
                                    "ts + 1 units hour, (weekday(d)+1), trim(leading from name) from t");
    ASSERT_EQ(d.columns.size(), 8u);
    const std::int64_t types[] = {1, 7, 2, 3, 7, 10, 2, 13};  // SMALLINT DATE INTEGER FLOAT DATE DATETIME ...
    for (std::size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(d.columns[k].typeWord, types[k]);
    }
    EXPECT_EQ(d.columns[5].length, 0xE0A) << "the column's own qualifier, YEAR TO SECOND";
    // The values travel in those types: 2009 as a SMALLINT, 2009-02-01 as day number 39844.
    EXPECT_EQ(f.client->rows("select year(d), date(ts) + 1 units day from t"),
              (std::vector<Bytes>{{0x07, 0xD9, 0, 0, 0x9B, 0xA4}}));
}

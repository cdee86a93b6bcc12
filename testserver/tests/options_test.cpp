// testserver/tests/options_test.cpp
//
// The server's options for the statement work: UPDATE's markers described like INSERT's.
#include <gtest/gtest.h>

#include "testserver/ifxtestserver.h"
#include "tssql.h"

using namespace tstest;
using ifxtest::IfxTestServer;

// Each pass starts its own server because the option goes in at construction, and create table t
// needs a database without a t. The statement text is the same in both passes, so the difference
// in the description comes from the option.
TEST(EngineOptions, DescribeUpdateMarkersOnlyWhenAsked)
{
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        IfxTestServer::Options options;
        options.describeUpdateMarkers = asked;
        IfxTestServer server(options);
        ASSERT_TRUE(server.start()) << server.lastError();
        SqlClient c(server.port());
        ASSERT_TRUE(c.ok());
        ASSERT_EQ(sqlcodeOf(c.immediate("create table t (id integer, name char(8), price decimal(6,2))")), 0);
        // Descriptions follow the markers, not the table: name, price, id here, although the table
        // declares id first.
        Described d = c.prepare("update t set name = ?, price = ? where id = ?");
        ASSERT_NE(d.id, 0);
        // With the option off, a valid statement id and an empty description are the whole
        // expectation; the insert and the execute below run only in the pass with it on.
        if (!asked) {
            EXPECT_TRUE(d.columns.empty());
            continue;
        }
        ASSERT_EQ(d.columns.size(), 3u);
        EXPECT_EQ(d.columns[0].name, "name");
        EXPECT_EQ(d.columns[0].typeWord, 0);
        EXPECT_EQ(d.columns[1].typeWord, 5);
        // DECIMAL packs precision in the high byte and scale in the low one: decimal(6,2) gives 6
        // * 256 + 2 = 0x602.
        EXPECT_EQ(d.columns[1].length, 0x602);
        EXPECT_EQ(d.columns[2].typeWord, 2);
        // A marker without a column of its own leaves the description empty, as for INSERT.
        EXPECT_TRUE(c.prepare("update t set price = price * ? where id = ?").columns.empty());
        // The values still go into their columns.
        ASSERT_EQ(rowsOf(c.immediate("insert into t values (1, 'a', 1)")), 1);
        // The values bind by position in the same marker order, so the last one, 1, picks the row
        // just inserted and one row is reported.
        EXPECT_EQ(rowsOf(c.execute(d.id, {bind::text("bolt"), bind::decimal(3, 2, {0xC1, 2, 50}), bind::integer(1)})),
                  1);
        EXPECT_EQ(rowTexts(c, "select name from t"), (std::vector<std::vector<std::string>>{{"bolt"}}));
    }
}

// Walks one statement through prepare, open, fetch, close and release, comparing the exact
// sequence of reply codes, so an extra status fails as surely as a lost one.
TEST(EngineOptions, SendTheTransactionStatusWhereverTheClientAcceptsIt)
{
    constexpr std::uint16_t kStatus = 99, kDescribe = 8;
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        IfxTestServer::Options options;
        options.transactionStatusEverywhere = asked;
        IfxTestServer server(options);
        ASSERT_TRUE(server.start()) << server.lastError();
        SqlClient c(server.port());
        ASSERT_TRUE(c.ok());
        ASSERT_EQ(sqlcodeOf(c.immediate("create table t (id integer)")), 0);
        using Codes = std::vector<std::uint16_t>;
        // Picks the expected codes for the current pass: the first list with the option off, the
        // second with it on.
        auto with = [&](Codes plain, Codes chatty) { return asked ? chatty : plain; };

        // The request is built by hand because the test needs the reply's raw elements; with the
        // option on, a status comes both before the description and before DONE.
        std::vector<Element> r =
            c.request(Msg().u16(2).u16(0).text("select id from t").u16(22).u16(49).u16(12).bytes());
        EXPECT_EQ(codes(r),
                  with({kDescribe, kDone, kDoneExtra, kEnd}, {kStatus, kDescribe, kStatus, kDone, kDoneExtra, kEnd}));
        // The statement id is read from the description element, which the leading status moves
        // from index 0 to index 1.
        std::uint16_t id = static_cast<std::uint16_t>(r[asked ? 1 : 0].fields[1]);
        EXPECT_EQ(codes(c.open(id, "named", false)), with({kEnd}, {kStatus, kEnd}));
        EXPECT_EQ(codes(c.fetch(id)), (Codes{kDone, kDoneExtra, kEnd})) << "never in a fetch reply";
        EXPECT_EQ(codes(c.close(id)), with({kEnd}, {kStatus, kEnd}));
        // A fetch by key opens without a cursor name: no status there.
        EXPECT_EQ(codes(c.request(Msg().u16(4).u16(id).u16(6).u16(12).bytes())), (Codes{kEnd}));
        EXPECT_EQ(codes(c.release(id)), (Codes{kEnd}));

        Described insert = c.prepare("insert into t values (1)");
        EXPECT_EQ(codes(c.execute(insert.id)), with({kDone, kDoneExtra, kEnd}, {kStatus, kDone, kDoneExtra, kEnd}));
        // The isolation reply is exactly the description, DONE, DONE_EXTRA and END.
        EXPECT_EQ(codes(c.immediate("set isolation to dirty read")), (Codes{kDescribe, kDone, kDoneExtra, kEnd}));
        // BEGIN reports the status in both passes, so its expectation does not go through with().
        EXPECT_EQ(codes(c.begin()), (Codes{kStatus, kEnd}));
    }
}

// testserver/tests/drop_test.cpp
//
// The lost-connection hook SET ENVIRONMENT ifx_test_drop: once executed, the nth request holding
// the element that another connection sends ends that connection, unanswered or after the first
// bytes of its reply; the arming connection's own requests never count, and a malformed value is
// a syntax error that arms nothing.
#include <gtest/gtest.h>

#include "testserver/ifxtestserver.h"
#include "tssql.h"

using namespace tstest;
using ifxtest::IfxTestServer;

namespace {

struct Fixture {
    IfxTestServer server{IfxTestServer::Options{}};
    std::unique_ptr<SqlClient> armer, victim;

    void start()
    {
        ASSERT_TRUE(server.start()) << server.lastError();
        armer = std::make_unique<SqlClient>(server.port());
        victim = std::make_unique<SqlClient>(server.port());
        ASSERT_TRUE(armer->ok() && victim->ok());
        ASSERT_EQ(sqlcodeOf(armer->immediate("create table t (k integer)")), 0);
        ASSERT_EQ(rowsOf(armer->immediate("insert into t values (1)")), 1);
    }
};

}  // namespace

TEST(DropHook, TheNthRequestOfAnotherConnectionEndsIt)
{
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.start());
    Described mine = f.armer->prepare("select k from t");
    Described theirs = f.victim->prepare("select k from t");
    ASSERT_NE(mine.id, 0);
    ASSERT_NE(theirs.id, 0);
    ASSERT_EQ(sqlcodeOf(f.armer->immediate("set environment ifx_test_drop 'OPEN 2'")), 0);
    // The arming connection's opens pass uncounted, and so does the victim's first.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(codes(f.armer->open(mine.id, "mine", false)), std::vector<std::uint16_t>{kEnd});
    EXPECT_EQ(codes(f.victim->open(theirs.id, "theirs", false)), std::vector<std::uint16_t>{kEnd});
    const std::size_t before = f.victim->raw().received().size();
    EXPECT_TRUE(f.victim->open(theirs.id, "theirs", false).empty());
    EXPECT_TRUE(f.victim->raw().closedByServer());
    EXPECT_EQ(f.victim->raw().received().size(), before) << "the request is never answered";
    // The fault fired once: the arming connection and a new one go on.
    EXPECT_EQ(codes(f.armer->open(mine.id, "mine", false)), std::vector<std::uint16_t>{kEnd});
    SqlClient next(f.server.port());
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(rowTexts(next, "select k from t"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST(DropHook, ARuleWithBytesCutsTheReplyThere)
{
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.start());
    Described theirs = f.victim->prepare("select k from t");
    ASSERT_EQ(codes(f.victim->open(theirs.id, "theirs", false)), std::vector<std::uint16_t>{kEnd});
    ASSERT_EQ(sqlcodeOf(f.armer->immediate("set environment ifx_test_drop 'fetch 1 10'")), 0);
    const std::size_t before = f.victim->raw().received().size();
    EXPECT_TRUE(f.victim->fetch(theirs.id).empty());
    EXPECT_TRUE(f.victim->raw().closedByServer());
    EXPECT_EQ(f.victim->raw().received().size(), before + 10);
}

TEST(DropHook, AMalformedValueIsASyntaxErrorAndArmsNothing)
{
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.start());
    for (const char* value : {"'FETCH 0'", "'NO_SUCH_ELEMENT'", "'FETCH 1 2 3'", "'FETCH x'", "'FETCH -1'", "'70000'",
                              "''", "FETCH", "'FETCH"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(sqlcodeOf(f.armer->immediate(std::string("set environment ifx_test_drop ") + value)), -201);
    }
    EXPECT_EQ(rowTexts(*f.victim, "select k from t"), (std::vector<std::vector<std::string>>{{"1"}}));
}

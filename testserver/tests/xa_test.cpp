// testserver/tests/xa_test.cpp
//
// The XA elements: the open that gives a session without a database its database, the branch
// verbs with the codes X/Open gives each state, read-only prepares, and the server-wide table
// of branch ids (a second session cannot start, end or finish a branch another one holds, and
// a branch is forgotten with its session).
#include <gtest/gtest.h>

#include <string>

#include "testserver/ifxtestserver.h"
#include "tsclient.h"
#include "tssql.h"

using namespace tstest;

namespace {
enum Verb : std::uint16_t {
    kXaRollback = 65,
    kXaCommit = 67,
    kXaEnd = 68,
    kXaPrepare = 70,
    kXaStart = 72
};
constexpr std::uint32_t kJoin = 0x00200000, kSuccess = 0x04000000, kOnePhase = 0x40000000;

// An id of a gtrid and a bqual; the data bytes past them are filled with 0x5A, which must not
// count for the identity.
struct Xid {
    std::string gtrid, bqual;
    std::uint32_t formatId = 0x1234;
};

Bytes branch(std::uint16_t verb, const Xid& x, std::uint32_t flags = 0)
{
    Bytes data(128, 0x5A);
    std::copy(x.gtrid.begin(), x.gtrid.end(), data.begin());
    std::copy(x.bqual.begin(), x.bqual.end(), data.begin() + static_cast<std::ptrdiff_t>(x.gtrid.size()));
    return Msg()
        .u16(verb)
        .u32(x.formatId)
        .u32(static_cast<std::uint32_t>(x.gtrid.size()))
        .u32(static_cast<std::uint32_t>(x.bqual.size()))
        .raw(data)
        .u16(0)
        .u16(7)
        .u32(flags)
        .u16(12)
        .bytes();
}

Bytes xaOpen(const std::string& database) { return Msg().u16(82).text(database).u32(7).u32(0).u16(12).bytes(); }

// The XA code of a reply that must be exactly [73] code [12].
std::int64_t xaCode(SqlClient& c, const Bytes& request)
{
    std::vector<Element> r = c.request(request);
    if (codes(r) != std::vector<std::uint16_t>{kXaResult, kEnd})
        return 9999;
    return r[0].fields[0];
}

LoginOptions withoutDatabase()
{
    LoginOptions o;
    o.noDatabase = true;
    return o;
}
}  // namespace

TEST(XaElements, BranchVerbsAnswerEachStateAsXaSays)
{
    ifxtest::IfxTestServer server{ifxtest::IfxTestServer::Options{}};
    ASSERT_TRUE(server.start()) << server.lastError();
    SqlClient c(server.port(), withoutDatabase());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(xaCode(c, xaOpen("nosuchdb")), -3);
    EXPECT_EQ(xaCode(c, branch(kXaStart, {"g0", "b"})), -3) << "no database yet";
    ASSERT_EQ(xaCode(c, xaOpen("testdb")), 0);
    ASSERT_EQ(sqlcodeOf(c.immediate("create table t (n integer)")), 0);

    const Xid a{"gtrid-a", "b1"}, b{"gtrid-b", "b1"}, unknown{"gtrid-z", "b1"};
    const struct {
        const char* what;
        Bytes request;
        std::int64_t code;
    } steps[] = {
        {"end of an unknown id", branch(kXaEnd, unknown, kSuccess), -4},
        {"commit of an unknown id", branch(kXaCommit, unknown), -4},
        {"a gtrid of 65 bytes", branch(kXaStart, {std::string(65, 'g'), "b"}), -5},
        {"start", branch(kXaStart, a), 0},
        {"start again", branch(kXaStart, a), -8},
        {"a second branch on the session", branch(kXaStart, b), -6},
        {"prepare while active", branch(kXaPrepare, a), -6},
        {"rollback while active", branch(kXaRollback, a), -6},
        {"end", branch(kXaEnd, a, kSuccess), 0},
        {"end twice", branch(kXaEnd, a, kSuccess), -6},
        {"join after the end", branch(kXaStart, a, kJoin), 0},
        {"end of the joined branch", branch(kXaEnd, a, kSuccess), 0},
        {"commit without a prepare", branch(kXaCommit, a), -6},
        {"prepare without work", branch(kXaPrepare, a), 3},
        {"a read-only branch is finished", branch(kXaCommit, a), -4},
        {"recover", Msg().u16(71).u32(0).u32(0).u32(0).raw(Bytes(140, 0)).u16(12).bytes(), -3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(xaCode(c, step.request), step.code);
    }

    // No branch over a local transaction.
    ASSERT_EQ(codes(c.begin()).front(), kTransactionStatus);
    EXPECT_EQ(xaCode(c, branch(kXaStart, {"over-local", "b"})), -9);
    ASSERT_EQ(codes(c.request(Msg().u16(20).u16(0).u16(kEnd).bytes())).front(), kTransactionStatus);

    // Two-phase commit, one-phase commit and rollback of branches that wrote.
    const struct {
        Xid xid;
        const char* insert;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> finish;  // verb, flags
        std::int64_t lastCode;
    } branches[] = {
        {{"two-phase", "b"}, "insert into t values (1)", {{kXaPrepare, 0}, {kXaCommit, 0}}, 0},
        {{"one-phase", "b"}, "insert into t values (2)", {{kXaCommit, kOnePhase}}, 0},
        {{"rolled-back", "b"}, "insert into t values (3)", {{kXaPrepare, 0}, {kXaRollback, 0}}, 0},
        {{"one-phase-after-prepare", "b"}, "insert into t values (4)", {{kXaPrepare, 0}, {kXaCommit, kOnePhase}}, -6},
    };
    for (const auto& k : branches) {
        SCOPED_TRACE(k.xid.gtrid);
        ASSERT_EQ(xaCode(c, branch(kXaStart, k.xid)), 0);
        ASSERT_EQ(sqlcodeOf(c.immediate(k.insert)), 0);
        ASSERT_EQ(xaCode(c, branch(kXaEnd, k.xid, kSuccess)), 0);
        std::int64_t code = 0;
        for (const auto& [verb, flags] : k.finish)
            code = xaCode(c, branch(verb, k.xid, flags));
        EXPECT_EQ(code, k.lastCode);
    }
    // The refused one-phase commit left its branch prepared; the ordinary commit ends it.
    EXPECT_EQ(xaCode(c, branch(kXaCommit, {"one-phase-after-prepare", "b"})), 0);
    EXPECT_EQ(rowTexts(c, "select n from t order by n"), (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"4"}}));
}

TEST(XaElements, BranchIdsAreKnownServerWideWhileTheWorkStaysOnItsSession)
{
    ifxtest::IfxTestServer server{ifxtest::IfxTestServer::Options{}};
    ASSERT_TRUE(server.start()) << server.lastError();
    SqlClient other(server.port(), withoutDatabase());
    ASSERT_TRUE(other.ok());
    ASSERT_EQ(xaCode(other, xaOpen("ansidb")), 0);
    const Xid x{"shared", "b1"};
    SqlClient holder(server.port(), withoutDatabase());
    ASSERT_TRUE(holder.ok());
    ASSERT_EQ(xaCode(holder, xaOpen("testdb")), 0);
    ASSERT_EQ(xaCode(holder, branch(kXaStart, x)), 0);
    EXPECT_EQ(xaCode(other, branch(kXaStart, x)), -8);
    EXPECT_EQ(xaCode(other, branch(kXaEnd, x, kSuccess)), -6);
    EXPECT_EQ(xaCode(other, branch(kXaStart, x, kJoin)), -6);
    // Another bqual, or the same bytes split differently between gtrid and bqual, is another branch.
    EXPECT_EQ(xaCode(other, branch(kXaStart, {"shared", "b2"})), 0);
    EXPECT_EQ(xaCode(other, branch(kXaEnd, {"shared", "b2"}, kSuccess)), 0);
    EXPECT_EQ(xaCode(other, branch(kXaPrepare, {"shared", "b2"})), 3);
    EXPECT_EQ(xaCode(other, branch(kXaStart, {"share", "db1"})), 0);
    EXPECT_EQ(xaCode(other, branch(kXaEnd, {"share", "db1"}, kSuccess)), 0);
    EXPECT_EQ(xaCode(other, branch(kXaRollback, {"share", "db1"})), 0);
    EXPECT_EQ(xaCode(holder, xaOpen("testdb")), -6) << "an open over a branch";

    // The end of the holder's session rolls its work back and forgets its branch.
    Bytes ended;
    ASSERT_TRUE(holder.raw().send(Msg().u16(84).u16(12).bytes()));
    ASSERT_TRUE(holder.raw().receive(6, ended));
    EXPECT_EQ(xaCode(other, branch(kXaStart, x)), 0);
}

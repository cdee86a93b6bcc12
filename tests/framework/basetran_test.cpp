// tests/framework/basetran_test.cpp
//
// Manual-commit transactions over a driver with no server: the begin before the first piece of
// work and only then, SQLEndTran sending nothing without an open transaction, a failed commit
// that leaves the transaction for another try, a session lost at the commit (08007, the
// transaction over, the disconnect possible), and the cursor behaviour applied to every
// statement that is not in the allocated state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
// The two cursor behaviours are asked of the connection through getDriverInfo, so a test can
// change the answer between two commits. The transaction capability is a fixed value.
constexpr InfoEntry kDriverEntries[] = {
    infoAskDriver(SQL_CURSOR_COMMIT_BEHAVIOR),
    infoAskDriver(SQL_CURSOR_ROLLBACK_BEHAVIOR),
    infoU16(SQL_TXN_CAPABLE, SQL_TC_ALL),
};
constexpr InfoTable kDriverTable{.entries = kDriverEntries};

class TxnStatement : public FakeStatement {
public:
    using FakeStatement::FakeStatement;
    // Counts before it decides on failure, so `closes` tells how often a close was tried. A
    // failure posts its own diagnostic and returns nonzero, the convention of the connection's
    // steps below too.
    int closeServerCursor() override
    {
        ++closes;
        if (!closeFails)
            return 0;
        postError(kKindGeneralError);
        return 1;
    }
    int releaseServerStatement(bool) override
    {
        ++releases;
        return 0;
    }
    int closes = 0;
    int releases = 0;
    bool closeFails = false;
};

class TxnConnection : public BaseConnection {
public:
    // Sets the connected flag without opening anything, so the transaction calls and disconnect()
    // run as they would on a live connection.
    explicit TxnConnection(BaseEnv& environment) : BaseConnection(environment)
    {
        infoTables_ = &kDriverTable;
        setFlags(kConnConnected);
    }
    std::unique_ptr<BaseStatement> allocateStatement() override { return makeOrReport<TxnStatement>(*this); }
    std::string loadDriverString(std::uint32_t) override { return {}; }
    int releaseSession() override { return 0; }
    // Anything but the commit behaviour is answered with the rollback behaviour, which is enough
    // because the table sends just these two questions here.
    int getDriverInfo(SQLUSMALLINT infoType, InfoAnswer& answer) override
    {
        answer = InfoAnswer::u16(infoType == SQL_CURSOR_COMMIT_BEHAVIOR ? commitBehaviour : rollbackBehaviour);
        return 0;
    }
    // `begins` counts attempts, a failing one included.
    int beginTransactionStep() override
    {
        ++begins;
        if (!beginFails)
            return 0;
        postError(kKindGeneralError);
        return 1;
    }
    // The completion type is recorded before the outcome is decided, so `ended` lists failed
    // attempts as well and is empty only if the driver was never asked.
    int commitOrRollback(SQLSMALLINT completionType) override
    {
        ended.push_back(completionType);
        if (endFailure == kKindNone)
            return 0;
        postError(endFailure);
        // Only a link failure ends the session. After any other failure sessionAlive() still
        // answers true, and the transaction has to stay open.
        if (endFailure == kKindLinkFailure)
            alive = false;
        return 1;
    }
    bool sessionAlive() override { return alive && isConnected(); }

    SQLRETURN endTran(SQLSMALLINT type) { return BaseConnection::endTran(type); }
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
    // on.
    void manualCommit()
    {
        ASSERT_EQ(setConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                  SQL_SUCCESS);
    }
    // Gives up ownership: the test must delete the statement itself, before the fixture's
    // connection is destroyed. The cast holds because allocateStatement() above makes this type.
    TxnStatement* newStatement() { return static_cast<TxnStatement*>(allocateStatement().release()); }

    std::uint16_t commitBehaviour = SQL_CB_PRESERVE;
    std::uint16_t rollbackBehaviour = SQL_CB_PRESERVE;
    bool beginFails = false;
    std::uint16_t endFailure = kKindNone;
    bool alive = true;
    int begins = 0;
    std::vector<SQLSMALLINT> ended;
};

// The connection refers to the environment, so the environment is declared first and destroyed
// last.
struct Transactions : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    TxnConnection connection{environment};

    bool open() const { return connection.flags() & kConnTransactionOpen; }
    std::vector<std::string> states() { return diagnosticStates(connection.diagnostics()); }
    // Calls the step directly, as a piece of work would. The capture holds whatever a failed begin
    // posts for the length of this call, so a test sees the return value alone.
    int begin()
    {
        DiagnosticsCapture capture;
        return connection.beginTransactionIfNeeded();
    }
};
}  // namespace

TEST_F(Transactions, OnlyWorkUnderManualCommitBeginsAndOnlyAnOpenTransactionEnds)
{
    // Autocommit: nothing begins, nothing ends.
    EXPECT_EQ(begin(), 0);
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(connection.begins, 0);
    EXPECT_TRUE(connection.ended.empty());

    connection.manualCommit();
    // Turning autocommit off opens nothing by itself. The transaction starts with the first work,
    // so this commit has nothing to send.
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS) << "no work yet";
    EXPECT_TRUE(connection.ended.empty());
    EXPECT_EQ(begin(), 0);
    // The second call finds the transaction open and returns 0 without asking the driver again.
    EXPECT_EQ(begin(), 0);
    EXPECT_EQ(connection.begins, 1) << "one begin for the transaction";
    EXPECT_TRUE(open());
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS);
    EXPECT_FALSE(open());
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(connection.ended, std::vector<SQLSMALLINT>{SQL_COMMIT}) << "the second end found nothing open";

    // Any completion type but a commit asks the rollback behaviour; the driver gets it unchanged.
    connection.rollbackBehaviour = SQL_CB_CLOSE;
    TxnStatement* statement = connection.newStatement();
    statement->setCursorState(BaseCursorState::CursorOpen);
    EXPECT_EQ(begin(), 0);
    // 7 is neither SQL_COMMIT nor SQL_ROLLBACK. The commit behaviour is still SQL_CB_PRESERVE, so
    // the one close counted below can only come from the rollback behaviour.
    EXPECT_EQ(connection.endTran(7), SQL_SUCCESS);
    EXPECT_EQ(connection.ended.back(), 7);
    EXPECT_EQ(statement->closes, 1);

    // A begin that fails leaves nothing open.
    connection.beginFails = true;
    EXPECT_EQ(begin(), 1);
    EXPECT_FALSE(open());
    delete statement;
}

TEST_F(Transactions, AFailedCommitLeavesTheTransactionForAnotherTry)
{
    connection.manualCommit();
    ASSERT_EQ(begin(), 0);
    connection.endFailure = kKindGeneralError;
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY000!"});
    EXPECT_TRUE(open());
    // The open transaction blocks the disconnect, so the connection and its work remain and the
    // commit can be repeated.
    EXPECT_EQ(connection.disconnect(), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"25000!"}) << "the application must end it first";

    connection.endFailure = kKindNone;
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS);
    // One entry for the failed commit and one for the second try: the retry really reached the
    // driver.
    EXPECT_EQ(connection.ended.size(), 2u);
    EXPECT_FALSE(open());
}

TEST_F(Transactions, ASessionLostAtTheCommitEndsTheTransactionWith08007)
{
    connection.manualCommit();
    ASSERT_EQ(begin(), 0);
    // This kind also makes sessionAlive() answer false, and that separates this test from the one
    // before, where the same commit error left the transaction open.
    connection.endFailure = kKindLinkFailure;
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"08007!"}) << "whether it was committed is unknown";
    EXPECT_FALSE(open()) << "the server ended it with the session";
    // Were the transaction still marked open, this would fail with 25000 and the application could
    // never leave the dead connection.
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
    EXPECT_FALSE(connection.isConnected());
}

TEST_F(Transactions, TheCursorBehaviourMeetsEveryStatementThatIsNotAllocated)
{
    // Each row gives the calls a statement with an open cursor receives and the state it ends in.
    // Delete releases the server statement, so it must be prepared again; close keeps the prepared
    // statement; preserve leaves the cursor open.
    const struct {
        std::uint16_t behaviour;
        int closes, releases;
        BaseCursorState after;
    } cases[] = {
        {SQL_CB_DELETE, 0, 1, BaseCursorState::Allocated},
        {SQL_CB_CLOSE, 1, 0, BaseCursorState::Prepared},
        {SQL_CB_PRESERVE, 0, 0, BaseCursorState::CursorOpen},
    };
    connection.manualCommit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        connection.commitBehaviour = c.behaviour;
        TxnStatement* idle = connection.newStatement();
        TxnStatement* prepared = connection.newStatement();
        TxnStatement* reading = connection.newStatement();
        prepared->setCursorState(BaseCursorState::Prepared);
        reading->setCursorState(BaseCursorState::CursorOpen);
        // Needed in each round, since the commit of the round before ended its transaction and a
        // commit with nothing open would touch no statement.
        ASSERT_EQ(begin(), 0);
        EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS);
        EXPECT_EQ(idle->closes + idle->releases, 0) << "an allocated statement is never touched";
        EXPECT_EQ(idle->cursorState(), BaseCursorState::Allocated);
        EXPECT_EQ(reading->closes, c.closes);
        EXPECT_EQ(reading->releases, c.releases);
        EXPECT_EQ(reading->cursorState(), c.after);
        // A prepared statement has no open cursor but gets the same treatment: under SQL_CB_CLOSE
        // it is closed once, under SQL_CB_DELETE released once.
        EXPECT_EQ(prepared->closes + prepared->releases, c.closes + c.releases);
        // Deleted within the round, so that the next commit meets only its own three statements.
        for (TxnStatement* s : {idle, prepared, reading})
            delete s;
    }
}

TEST_F(Transactions, AStatementThatCannotBeClosedFailsTheEndAfterTheOthers)
{
    connection.manualCommit();
    connection.commitBehaviour = SQL_CB_CLOSE;
    TxnStatement* first = connection.newStatement();
    TxnStatement* second = connection.newStatement();
    // The driver's commit itself succeeds here, as `endFailure` is untouched. The error can only
    // come from closing this statement afterwards.
    first->closeFails = true;
    first->setCursorState(BaseCursorState::CursorOpen);
    second->setCursorState(BaseCursorState::CursorOpen);
    ASSERT_EQ(begin(), 0);
    // The result reports the failed close and not the fate of the work, which is already
    // committed. Another commit would find no open transaction and send nothing.
    EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"HY000!"});
    EXPECT_EQ(second->closes, 1) << "the walk went on";
    EXPECT_EQ(second->cursorState(), BaseCursorState::Prepared);
    EXPECT_FALSE(open()) << "the transaction ended all the same";
    delete first;
    delete second;
}

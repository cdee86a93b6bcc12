// Walks over a connection's statements from one thread while other threads use them, under the
// thread-safe model (run under ThreadSanitizer in CI): a commit waits for a call running on a
// statement before closing its cursor, a statement option set on the connection reaches a
// statement only under its lock, and statements freed while commits walk are never reached
// after they went.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
constexpr InfoEntry kDriverEntries[] = {
    infoU16(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_CLOSE),
    infoU16(SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_CB_CLOSE),
    infoU16(SQL_TXN_CAPABLE, SQL_TC_ALL),
};
constexpr InfoTable kDriverTable{.entries = kDriverEntries};

class CountingStatement : public FakeStatement {
public:
    using FakeStatement::FakeStatement;
    int closeServerCursor() override
    {
        closes.fetch_add(1);
        return 0;
    }
    std::atomic<int> closes{0};
};

class ThreadSafeConnection : public FakeConnection {
public:
    explicit ThreadSafeConnection(BaseEnv& environment) : FakeConnection(environment)
    {
        infoTables_ = &kDriverTable;
        setThreadModel(BaseThreadModel::ThreadSafe);
        setFlags(kConnConnected);
        attributes_.autocommit = SQL_AUTOCOMMIT_OFF;
    }
    std::unique_ptr<BaseStatement> allocateStatement() override { return makeOrReport<CountingStatement>(*this); }
    int endTransaction(SQLSMALLINT type) override { return BaseConnection::endTransaction(type); }
    int commitOrRollback(SQLSMALLINT) override { return 0; }
    CountingStatement* newStatement() { return static_cast<CountingStatement*>(allocateStatement().release()); }
    // One transaction: begun, then ended by SQLEndTran.
    SQLRETURN commitOnce()
    {
        {
            DiagnosticsCapture capture;
            if (beginTransactionIfNeeded() != 0)
                return SQL_ERROR;
        }
        return endTran(SQL_COMMIT);
    }
};
}  // namespace

TEST(TransactionThreads, ACommitClosesACursorOnlyOnceTheCallOnItEnded)
{
    BaseEnv environment{fakeDriver()};
    ThreadSafeConnection connection(environment);
    CountingStatement* statement = connection.newStatement();
    statement->setCursorState(BaseCursorState::CursorOpen);

    std::promise<void> inside, committing;
    std::atomic<int> closedDuringCall{-1};
    std::thread fetching([&] {
        statement->run(SQL_API_SQLFETCH, [&] {
            inside.set_value();
            committing.get_future().wait();
            // A commit that does not wait for this call would close the cursor now; give it the
            // time to show.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (statement->closes.load() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            closedDuringCall = statement->closes.load();
            return SQL_SUCCESS;
        });
    });
    inside.get_future().wait();
    committing.set_value();
    EXPECT_EQ(connection.commitOnce(), SQL_SUCCESS);
    fetching.join();
    EXPECT_EQ(closedDuringCall.load(), 0);
    EXPECT_EQ(statement->closes.load(), 1);
    EXPECT_EQ(statement->cursorState(), BaseCursorState::Prepared);
    delete statement;
}

TEST(TransactionThreads, AStatementOptionSetOnTheConnectionWhileAStatementReadsIt)
{
    BaseEnv environment{fakeDriver()};
    ThreadSafeConnection connection(environment);
    BaseStatement* statement = connection.newStatement();
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread reading([&] {
        while (!done.load()) {
            SQLULEN value = 1;
            if (statement->getStmtAttr(SQL_ATTR_MAX_ROWS, &value, 0, nullptr) != SQL_SUCCESS || value % 10 != 0)
                ++badReads;
        }
    });
    for (SQLULEN i = 0; i < 500; ++i)
        ASSERT_EQ(connection.setConnectAttr(SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(i * 10), 0), SQL_SUCCESS);
    done = true;
    reading.join();
    EXPECT_EQ(badReads.load(), 0);
    SQLULEN last = 0;
    EXPECT_EQ(statement->getStmtAttr(SQL_ATTR_MAX_ROWS, &last, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(last, 4990u);
    delete statement;
}

TEST(TransactionThreads, StatementsFreedWhileCommitsWalk)
{
    BaseEnv environment{fakeDriver()};
    ThreadSafeConnection connection(environment);
    std::atomic<bool> done{false};
    std::thread churning([&] {
        for (int round = 0; round < 300; ++round) {
            CountingStatement* statement = connection.newStatement();
            statement->setCursorState(BaseCursorState::CursorOpen);
            std::this_thread::yield();
            EXPECT_EQ(statement->freeStmt(SQL_DROP), SQL_SUCCESS);
        }
        done = true;
    });
    while (!done.load())
        ASSERT_EQ(connection.commitOnce(), SQL_SUCCESS);
    churning.join();
    EXPECT_EQ(connection.statementCount(), 0u);
}

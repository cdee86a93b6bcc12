// SQLCancel from another thread against the statement's call bracket: a call that waits for the
// lock ends with HY008, and the cancel that gets the lock after it leaves that HY008 in place.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/diagnostics_capture.h"
#include "support/fakes.h"

TEST(StatementCancelThreads, ACallThatTookTheCancelKeepsItsHY008)
{
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    FakeStatement statement{connection};
    connection.setThreadModel(BaseThreadModel::ThreadPerConnection);
    ZoCriticalSection& connectionLock = connection.modelLock();
    const bool connectionHeld = connectionLock.enter();

    // An idle ODBC 3 cancel leaves its request standing; the caller's entry clears it once it has
    // chosen its lock and before it waits for it, which tells this thread that it got that far.
    ASSERT_EQ(statement.cancel(), SQL_SUCCESS);
    ASSERT_TRUE(statement.cancelRequested());
    std::atomic<bool> bodyRan{false};
    SQLRETURN callRc = SQL_SUCCESS;
    std::thread caller([&] {
        callRc = statement.run(SQL_API_SQLFETCH, [&] {
            bodyRan = true;
            return SQL_SUCCESS;
        });
    });
    while (statement.cancelRequested())
        std::this_thread::yield();

    // The cancel finds the statement idle and waits for the lock of the model it reads, which this
    // thread holds until the caller is done: the caller gets its lock first.
    connection.setThreadModel(BaseThreadModel::ThreadPerDriver);
    ZoCriticalSection& driverLock = connection.modelLock();
    const bool driverHeld = driverLock.enter();
    SQLRETURN cancelRc = SQL_ERROR;
    std::thread canceller([&] { cancelRc = statement.cancel(); });
    while (!statement.cancelRequested())
        std::this_thread::yield();
    connectionLock.leave(connectionHeld);
    caller.join();
    driverLock.leave(driverHeld);
    canceller.join();

    EXPECT_EQ(callRc, SQL_ERROR);
    EXPECT_FALSE(bodyRan.load());
    EXPECT_EQ(cancelRc, SQL_SUCCESS);
    EXPECT_EQ(diagnosticStates(statement.diagnostics()), std::vector<std::string>{"HY008!"});
    EXPECT_EQ(statement.currentApi(), -1);
}

namespace {
class CountingStatement : public FakeStatement {
public:
    using FakeStatement::FakeStatement;
    void cancelRunningCall() override { ++cancelCalls; }
    std::atomic<int> cancelCalls{0};
};
}  // namespace

// The running call notices the cancel itself, as a wait on the server does at its next poll; the
// cancel takes no lock and leaves that call's diagnostics alone.
TEST(StatementCancelThreads, ACancelReachesTheRunningCall)
{
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    CountingStatement statement{connection};
    std::promise<void> running;
    SQLRETURN callRc = SQL_SUCCESS;
    std::thread caller([&] {
        callRc = statement.run(SQL_API_SQLEXECDIRECT, [&] {
            running.set_value();
            while (!statement.cancelRequested())
                std::this_thread::yield();
            postError(kKindCancelled);
            return SQL_ERROR;
        });
    });
    running.get_future().wait();
    EXPECT_EQ(statement.cancel(), SQL_SUCCESS);
    caller.join();
    EXPECT_EQ(callRc, SQL_ERROR);
    EXPECT_EQ(statement.cancelCalls.load(), 1);
    EXPECT_EQ(diagnosticStates(statement.diagnostics()), std::vector<std::string>{"HY008!"});
    EXPECT_FALSE(statement.cancelRequested()) << "the call's exit ends the request";
}

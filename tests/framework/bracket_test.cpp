// The call brackets: return-code rules, locking by threading model, nesting and cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "framework/basedesc.h"
#include "support/fakes.h"

namespace {
using namespace std::chrono_literals;

// Asks from other threads whether a lock can be taken; the probing threads are joined at the
// end of the test, once every bracket has let go.
class LockProbe {
public:
    // Joining waits until here because a probe that finds the lock held stays blocked in enter().
    // Joining it inside freeForOthers would hang a test thread that holds the lock itself.
    ~LockProbe()
    {
        for (std::thread& t : threads_)
            t.join();
    }
    // Starts a thread that takes the lock and lets it go, then waits up to one second for its
    // signal. False means the lock was still held when the second ran out, so an answer of false
    // costs that whole second.
    bool freeForOthers(ZoCriticalSection& lock)
    {
        // The promise is shared because a blocked probe signals long after this function has
        // returned false. The lock is captured by reference, so it has to outlive the probing
        // thread.
        auto done = std::make_shared<std::promise<void>>();
        auto answer = done->get_future();
        threads_.emplace_back([&lock, done] {
            bool taken = lock.enter();
            lock.leave(taken);
            done->set_value();
        });
        return answer.wait_for(1s) == std::future_status::ready;
    }

private:
    std::vector<std::thread> threads_;
};

// The order of the members matters: each handle is built on the one before it, and the probe comes
// last so that it is destroyed first. Its destructor joins threads that may still be using locks
// owned by the handles.
struct BracketFixture : ::testing::Test {
    BaseEnv environment{fakeDriver()};
    FakeConnection connection{environment};
    FakeStatement statement{connection};
    LockProbe probe;
    bool freeForOthers(ZoCriticalSection& lock) { return probe.freeForOthers(lock); }

    void setOdbc2(bool on)
    {
        environment.setEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(on ? SQL_OV_ODBC2 : SQL_OV_ODBC3),
                               0);
    }
};
}  // namespace

TEST_F(BracketFixture, ReturnCodeRules)
{
    struct Case {
        SQLUSMALLINT api;
        SQLRETURN rc;
        bool warning;
        bool error;
        int statementType;  // 3 DELETE, 6 INSERT, 8 SELECT, 9 UPDATE
        SQLLEN rows;
        bool odbc2;
        SQLRETURN expected;
    };
    // Two rules are tried here. A warning turns success into SQL_SUCCESS_WITH_INFO, but not when
    // an error was posted with it. An INSERT, UPDATE or DELETE that ran under ODBC 3 with 0 rows
    // gives SQL_NO_DATA, even with a warning; 2 rows, a SELECT, ODBC 2 or SQLMoreResults keep
    // SQL_SUCCESS. SQL_ERROR is left as it is.
    const Case cases[] = {
        {SQL_API_SQLFETCH, SQL_SUCCESS, true, false, 0, 0, false, SQL_SUCCESS_WITH_INFO},
        {SQL_API_SQLFETCH, SQL_SUCCESS, true, true, 0, 0, false, SQL_SUCCESS},
        {SQL_API_SQLFETCH, SQL_ERROR, true, false, 0, 0, false, SQL_ERROR},
        {SQL_API_SQLEXECDIRECT, SQL_SUCCESS, false, false, 6, 0, false, SQL_NO_DATA},
        {SQL_API_SQLEXECDIRECT, SQL_SUCCESS, false, false, 6, 0, true, SQL_SUCCESS},
        {SQL_API_SQLEXECUTE, SQL_SUCCESS, true, false, 9, 0, false, SQL_NO_DATA},
        {SQL_API_SQLPARAMDATA, SQL_SUCCESS, false, false, 3, 0, false, SQL_NO_DATA},
        {SQL_API_SQLEXECUTE, SQL_SUCCESS, false, false, 9, 2, false, SQL_SUCCESS},
        {SQL_API_SQLEXECDIRECT, SQL_SUCCESS, false, false, 8, 0, false, SQL_SUCCESS},
        {SQL_API_SQLMORERESULTS, SQL_SUCCESS, false, false, 9, 0, false, SQL_SUCCESS},
        {SQL_API_SQLEXECDIRECT, SQL_ERROR, false, true, 6, 0, false, SQL_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "api " << c.api << " type " << c.statementType << " rows " << c.rows
                                          << (c.odbc2 ? " odbc2" : " odbc3"));
        // The environment is shared by all cases, so the version is set anew for each one.
        setOdbc2(c.odbc2);
        SQLRETURN rc = statement.run(c.api, [&] {
            // The type and the row count are set inside the body, as an operation would do it,
            // because the bracket judges them after the body returns and resets the type after an
            // execution.
            statement.statementType = c.statementType;
            statement.rowsAffected = c.rows;
            if (c.warning)
                postWarning(kKindGeneralWarning);
            if (c.error)
                postError(kKindGeneralError);
            return c.rc;
        });
        EXPECT_EQ(rc, c.expected);
    }
}

TEST_F(BracketFixture, ExecutionSetsTheDiagnosticHeaderAndOtherCallsClearIt)
{
    // Type 9 with 4 rows has to appear in the header as row count 4 and "UPDATE WHERE". The
    // bracket fills these in on exit; the body only sets the two statement fields.
    statement.run(SQL_API_SQLEXECDIRECT, [&] {
        statement.statementType = 9;
        statement.rowsAffected = 4;
        return SQL_SUCCESS;
    });
    EXPECT_EQ(statement.diagnostics().rowCount, 4);
    EXPECT_EQ(statement.diagnostics().dynamicFunction, "UPDATE WHERE");
    EXPECT_EQ(statement.diagnostics().dynamicFunctionCode, SQL_DIAG_UPDATE_WHERE);
    EXPECT_EQ(statement.statementType, 0);  // the classification is reset after execution
    statement.run(SQL_API_SQLFETCH, [] { return SQL_SUCCESS; });
    EXPECT_EQ(statement.diagnostics().rowCount, 0);
    EXPECT_TRUE(statement.diagnostics().dynamicFunction.empty());
}

TEST_F(BracketFixture, EntryClearsTheHandlesDiagnosticsAndRecordsTheCall)
{
    // postError names no handle. The record reaches this statement because the bracket makes the
    // statement's list current for the length of the call; the null list at the end shows that it
    // was taken down again.
    statement.run(SQL_API_SQLFETCH, [] {
        postError(kKindGeneralError);
        return SQL_ERROR;
    });
    EXPECT_EQ(statement.diagnostics().size(), 1u);
    statement.run(SQL_API_SQLNUMRESULTCOLS, [] { return SQL_SUCCESS; });
    EXPECT_EQ(statement.diagnostics().size(), 0u);
    EXPECT_EQ(statement.diagnostics().apiFunction, SQL_API_SQLNUMRESULTCOLS);
    EXPECT_EQ(currentErrorList(), nullptr);
}

TEST_F(BracketFixture, ExitReleasesTheLockItsEntryTookWhenTheModelChanges)
{
    connection.setThreadModel(BaseThreadModel::ThreadPerConnection);
    connection.run(SQL_API_SQLCONNECT, [&] {
        // The probe started here stays blocked until the call ends, then takes the lock and
        // releases it.
        EXPECT_FALSE(freeForOthers(connection.callLock()));
        // From here on the model would choose a different lock than the one entry took. Exit has
        // to remember its own lock: choosing again by the model would leave the first one held for
        // good.
        connection.setThreadModel(BaseThreadModel::ThreadPerDriver);
        return SQL_SUCCESS;
    });
    EXPECT_TRUE(freeForOthers(connection.callLock()));
    EXPECT_TRUE(freeForOthers(connection.modelLock()));
}

TEST_F(BracketFixture, ThreadSafeStatementsUseTheirOwnLock)
{
    // The same fetch runs under two models. With ThreadSafe another thread can take the
    // connection's lock during the call; with ThreadPerConnection it cannot.
    connection.setThreadModel(BaseThreadModel::ThreadSafe);
    statement.run(SQL_API_SQLFETCH, [&] {
        EXPECT_TRUE(freeForOthers(connection.callLock()));
        return SQL_SUCCESS;
    });
    connection.setThreadModel(BaseThreadModel::ThreadPerConnection);
    statement.run(SQL_API_SQLFETCH, [&] {
        EXPECT_FALSE(freeForOthers(connection.callLock()));
        return SQL_SUCCESS;
    });
}

TEST_F(BracketFixture, AnOuterCallOnOneThreadDoesNotLetAnotherThreadSkipTheLock)
{
    // One promise reports that the outer call is inside its body, the other keeps it there until
    // the test lets it go.
    std::promise<void> inside, release;
    std::atomic<bool> otherRan{false};
    std::thread outer([&] {
        connection.run(
            SQL_API_SQLGETINFO,
            [&] {
                inside.set_value();
                release.get_future().wait();
                // This is checked while the outer bracket is still open; the second thread may run
                // only after the return.
                EXPECT_FALSE(otherRan.load());
                return SQL_SUCCESS;
            },
            /*outer=*/true);
    });
    inside.get_future().wait();
    std::thread narrow([&] {
        connection.run(SQL_API_SQLGETFUNCTIONS, [&] {
            otherRan = true;
            postWarning(kKindGeneralWarning);
            return SQL_SUCCESS;
        });
    });
    // The pause gives the second thread time to reach the lock. If the outer mark counted for
    // every thread, its call would pass as nested and run at once.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(otherRan.load());
    release.set_value();
    outer.join();
    narrow.join();
    EXPECT_TRUE(otherRan.load());
    EXPECT_EQ(connection.diagnostics().size(), 1u);  // the narrow call kept its own diagnostics
}

TEST_F(BracketFixture, NestedCallOfTheSameThreadRunsInsideTheOuterBracket)
{
    SQLRETURN rc = connection.run(
        SQL_API_SQLGETINFO,
        [&] {
            // The warning is posted before the nested call on purpose: an inner entry that cleared
            // the list would lose it, and the outer call would then return plain SQL_SUCCESS.
            postWarning(kKindGeneralWarning);
            // The narrow operation nested in its Unicode twin neither clears nor pushes.
            SQLRETURN inner = connection.run(SQL_API_SQLGETFUNCTIONS, [] { return SQL_SUCCESS; });
            // The warning is already in the list, yet the inner call returns SQL_SUCCESS: the
            // return-code rule is applied by the outer bracket alone.
            EXPECT_EQ(inner, SQL_SUCCESS);
            EXPECT_EQ(connection.diagnostics().size(), 1u);
            return SQL_SUCCESS;
        },
        /*outer=*/true);
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(connection.diagnostics().apiFunction, SQL_API_SQLGETINFO);
}

TEST_F(BracketFixture, CancelWhileTheCallWaitsForTheLockEndsIt)
{
    connection.setThreadModel(BaseThreadModel::ThreadPerConnection);
    // The test thread holds the connection's lock itself, so the fetch must wait at its entry. The
    // result of enter() is kept because leave() needs it.
    bool taken = connection.callLock().enter();
    std::atomic<bool> started{false};
    std::atomic<bool> bodyRan{false};
    SQLRETURN rc = SQL_SUCCESS;
    std::thread caller([&] {
        started = true;
        rc = statement.run(SQL_API_SQLFETCH, [&] {
            bodyRan = true;
            return SQL_SUCCESS;
        });
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(200ms);  // the caller is now waiting for the connection's lock
    // The cancel gets a thread of its own because it may have to wait for the lock that this
    // thread still holds.
    std::thread canceller([&] { EXPECT_EQ(statement.cancel(), SQL_SUCCESS); });
    // The cancel must be noted before the lock is released; otherwise the fetch could take the
    // lock first and run its body.
    std::this_thread::sleep_for(50ms);
    connection.callLock().leave(taken);
    caller.join();
    canceller.join();
    // The call failed without running, and its HY008 stays whichever of the two got the lock first.
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_FALSE(bodyRan.load());
    // Exactly one record: the cancel neither cleared the list of the call it ended nor added to
    // it.
    EXPECT_EQ(statement.diagnostics().size(), 1u);
}

TEST_F(BracketFixture, CancelOnAnIdleStatement)
{
    EXPECT_EQ(statement.cancel(), SQL_SUCCESS);
    setOdbc2(true);
    EXPECT_EQ(statement.cancel(), SQL_SUCCESS_WITH_INFO);  // ODBC 2: the cancel closes the statement
    EXPECT_EQ(statement.diagnostics().at(0)->effectiveSqlState(), "01S05");
}

TEST_F(BracketFixture, ExceptionLeavingAnOperationStillReleasesEverything)
{
    // The exception passes through run() to the caller, so the cleanup has to happen during
    // unwinding. The lambda names its return type because it has no return statement to deduce one
    // from.
    EXPECT_THROW(statement.run(SQL_API_SQLFETCH, []() -> SQLRETURN { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_EQ(currentErrorList(), nullptr);
    EXPECT_EQ(statement.currentApi(), -1);
    EXPECT_TRUE(freeForOthers(connection.callLock()));
}

// The connection, descriptor and environment brackets share the statement's core: an exception
// leaves no lock held, no list current and no outer mark, and the environment still publishes
// what the call posted.
TEST_F(BracketFixture, ExceptionLeavingAnyBracketReleasesItsLockListAndOuterMark)
{
    BaseAXDWR descriptor(connection, 0);
    // Takes a factory so that the bracket is created inside the guarded block and destroyed by
    // unwinding, without exit() being called. The posted warning gives the environment something
    // to publish.
    auto throwInside = [](auto&& enter) {
        EXPECT_THROW(
            {
                auto bracket = enter();
                postWarning(kKindGeneralWarning);
                throw std::bad_alloc();
            },
            std::bad_alloc);
        EXPECT_EQ(currentErrorList(), nullptr);
    };
    throwInside([&] { return std::make_unique<BaseConnectionCall>(connection, SQL_API_SQLGETINFO, true); });
    EXPECT_TRUE(freeForOthers(connection.modelLock()));
    {
        // Same thread, same connection: if the outer mark had survived, this call would count as
        // nested and apiFunction would still be SQL_API_SQLGETINFO.
        BaseConnectionCall next(connection, SQL_API_SQLGETCONNECTATTR);
        EXPECT_EQ(connection.diagnostics().apiFunction, SQL_API_SQLGETCONNECTATTR) << "not taken for a nested call";
        next.exit(SQL_SUCCESS);
    }

    throwInside([&] { return std::make_unique<BaseDescriptorCall>(descriptor, SQL_API_SQLGETDESCFIELD, true); });
    EXPECT_TRUE(freeForOthers(connection.modelLock()));
    {
        BaseDescriptorCall next(descriptor, SQL_API_SQLSETDESCFIELD);
        EXPECT_EQ(descriptor.diagnostics().apiFunction, SQL_API_SQLSETDESCFIELD) << "not taken for a nested call";
        next.exit(SQL_SUCCESS);
    }

    throwInside([&] { return std::make_unique<BaseEnvCall>(environment, SQL_API_SQLSETENVATTR); });
    EXPECT_TRUE(freeForOthers(environment.callLock()));
    EXPECT_EQ(environment.diagnostics().size(), 1u) << "the posted warning is published";
}

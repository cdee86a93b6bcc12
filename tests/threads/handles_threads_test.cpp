// Connections and statements allocated and freed from eight threads at once, under each
// threading model, through the exported functions (run under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <thread>
#include <vector>

#include "framework/baseconn.h"

namespace {
// Runs as the body of a worker thread. A failing ASSERT returns from this function only, so it
// ends the rounds of its own thread and leaves that round's handles allocated while the other
// threads go on.
void churn(SQLHANDLE env, BaseThreadModel model)
{
    for (int round = 0; round < 50; ++round) {
        SQLHANDLE dbc = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        // The cast holds because the handle is the BaseConnection pointer passed as void*. The
        // model is set while the connection has no statements yet, so all the handles below are
        // allocated and freed under it.
        static_cast<BaseConnection*>(dbc)->setThreadModel(model);
        SQLHANDLE stmts[4] = {};
        for (SQLHANDLE& stmt : stmts)
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        SQLHANDLE desc = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(stmts[0], (SQLCHAR*)"select 1", SQL_NTS), SQL_ERROR);  // no session behind it
        for (SQLHANDLE stmt : stmts)
            ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    }
}
}  // namespace

class HandleThreads : public ::testing::TestWithParam<BaseThreadModel> {};

TEST_P(HandleThreads, EightThreadsAllocateAndFreeOnOneEnvironment)
{
    SQLHANDLE env = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    std::vector<std::thread> threads;
    // GetParam() is evaluated here on the test's thread, and each worker gets a copy of the model.
    // Eight threads of 50 rounds make 400 connections and 1600 statements on the one environment.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(churn, env, GetParam());
    // The workers use env until they end, so they must be joined before it is freed.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST_P(HandleThreads, StatementsOfOneConnectionOnEightThreads)
{
    SQLHANDLE env = nullptr, dbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    static_cast<BaseConnection*>(dbc)->setThreadModel(GetParam());
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([dbc] {
            for (int round = 0; round < 100; ++round) {
                SQLHANDLE stmt = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
                EXPECT_EQ(SQLPrepare(stmt, (SQLCHAR*)"select 1", SQL_NTS), SQL_ERROR);
                // Holds the five characters of an SQLSTATE and the terminating null. Record 1 must
                // exist because the prepare just failed on this statement, which no other thread
                // touches.
                SQLCHAR state[6];
                EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, nullptr, nullptr, 0, nullptr), SQL_SUCCESS);
                ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Read after the joins, so nothing changes the count meanwhile. The threads made 8 * 100 = 800
    // statements, and 0 shows that each free also took its statement off the connection.
    EXPECT_EQ(static_cast<BaseConnection*>(dbc)->statementCount(), 0u);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Models, HandleThreads,
                         ::testing::Values(BaseThreadModel::ThreadSafe, BaseThreadModel::ThreadPerConnection,
                                           BaseThreadModel::ThreadPerDriver));

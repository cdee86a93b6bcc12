// Every allocation of a representative call sequence fails in turn, once and from there on: the
// sequence never crashes, leaks or leaves a lock held, and each step either succeeds or fails
// with HY001 at the head of its list.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "framework/basestmt.h"
#include "support/fault_loop.h"

namespace {
std::string firstState(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, nullptr, 0, &length);
    return reinterpret_cast<char*>(state);
}

// The handles of one run and the three records posted inside a statement's bracket.
void allocatePostAndFree(ZoFaultRun& run)
{
    SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env);
    if (rc != SQL_SUCCESS) {
        run.stop();
        EXPECT_EQ(rc, SQL_ERROR);
        run.expectSuccessOrNoHandle(false, env);
        return;
    }
    rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (rc == SQL_SUCCESS) {
        rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        if (rc == SQL_SUCCESS) {
            auto& statement = *static_cast<BaseStatement*>(stmt);
            {
                BaseStatementCall call(statement, SQL_API_SQLFETCH);
                postError(kKindGeneralError);
                postWarning(kKindGeneralWarning);
                postError(kKindLinkFailure);
                call.exit(SQL_ERROR);
            }
            run.stop();
            // Three records, or the out-of-memory record first when posting failed.
            const std::string state = firstState(SQL_HANDLE_STMT, stmt);
            run.expectSuccessOr(state == "08S01", state);
            SQLSMALLINT count = 0;
            for (SQLSMALLINT i = 1; i <= 4; ++i) {
                SQLCHAR s[6];
                if (SQLGetDiagRec(SQL_HANDLE_STMT, stmt, i, s, nullptr, nullptr, 0, nullptr) == SQL_SUCCESS)
                    ++count;
            }
            EXPECT_TRUE(count == 3 || state == "HY001") << count;
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
        } else {
            run.stop();
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(stmt, nullptr);
            run.expectSuccessOr(false, firstState(SQL_HANDLE_DBC, dbc));
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    } else {
        run.stop();
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(dbc, nullptr);
        run.expectSuccessOr(false, firstState(SQL_HANDLE_ENV, env));
    }
    run.stop();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}
}  // namespace

TEST(AllocationFaults, EveryFailureIsReportedAndLeaksNothing)
{
    // The sequence does allocate; every allocation was failed.
    EXPECT_GT(forEachAllocationFailure(allocatePostAndFree), 3u);
}

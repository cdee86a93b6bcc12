// Every allocation of a representative call sequence fails once, in turn: the sequence never
// crashes or leaks, and each step either succeeds or fails with HY001 at the head of its list.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "foundation/zomemory.h"
#include "framework/basestmt.h"

namespace {
std::string firstState(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, nullptr, 0, &length);
    return reinterpret_cast<char*>(state);
}

// One run with the n-th allocation failing; returns false when the run injected no fault.
bool runWithFault(std::uint64_t n)
{
    zo_fault::failAllocation(n, false);
    SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env);
    if (rc != SQL_SUCCESS) {
        zo_fault::stop();
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(env, nullptr);
        return true;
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
            zo_fault::stop();
            // Three records, or the out-of-memory record first when posting failed.
            std::string state = firstState(SQL_HANDLE_STMT, stmt);
            EXPECT_TRUE(state == "08S01" || state == "HY001") << state;
            SQLSMALLINT count = 0;
            for (SQLSMALLINT i = 1; i <= 4; ++i) {
                SQLCHAR s[6];
                if (SQLGetDiagRec(SQL_HANDLE_STMT, stmt, i, s, nullptr, nullptr, 0, nullptr) == SQL_SUCCESS)
                    ++count;
            }
            EXPECT_TRUE(count == 3 || state == "HY001") << count;
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
        } else {
            zo_fault::stop();
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(stmt, nullptr);
            EXPECT_EQ(firstState(SQL_HANDLE_DBC, dbc), "HY001");
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    } else {
        zo_fault::stop();
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(dbc, nullptr);
        EXPECT_EQ(firstState(SQL_HANDLE_ENV, env), "HY001");
    }
    zo_fault::stop();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    return zo_fault::injectedCount() != 0;
}
}  // namespace

TEST(AllocationFaults, EveryFailureIsReportedAndLeaksNothing)
{
    std::uint64_t n = 1;
    while (runWithFault(n)) {
        ASSERT_LT(n, 10000u) << "the sequence never stopped allocating";
        ++n;
    }
    EXPECT_GT(n, 3u);  // the sequence does allocate; every allocation was failed once
}

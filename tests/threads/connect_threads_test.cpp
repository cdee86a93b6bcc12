// Connects from several threads at once through the exported functions, each thread with a
// connection of its own on one environment, as the driver manager drives them: the process-wide
// connect lock and everything a connect reads or caches stay free of data races, and every
// connect and disconnect succeeds, the locale retry's included.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/ifx_session.h"

TEST(ConnectThreads, EightThreadsConnectAndDisconnectAtOnce)
{
    auto server = ifxsession::startServer({});
    SQLHANDLE env = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    constexpr int kThreads = 8, kRounds = 5;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string text = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(*server) +
                ";SRVR=ol_test;UID=informix;PWD=informix;DB=" + (t % 2 ? "utf8db" : "testdb");
            for (int i = 0; i < kRounds; ++i) {
                SQLHANDLE dbc = nullptr;
                if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS) {
                    failures.fetch_add(1);
                    continue;
                }
                char out[512];
                SQLSMALLINT length = 0;
                SQLRETURN rc =
                    SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                     reinterpret_cast<SQLCHAR*>(out), sizeof out, &length, SQL_DRIVER_NOPROMPT);
                if (rc != SQL_SUCCESS || SQLDisconnect(dbc) != SQL_SUCCESS)
                    failures.fetch_add(1);
                SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

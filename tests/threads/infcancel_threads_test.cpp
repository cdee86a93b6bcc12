// SQLCancel from another thread against an Informix statement that waits on the server (run
// under ThreadSanitizer in CI): the test server's sleep function holds the statement's open,
// CancelDetectInterval lets the waiting request look at the cancel request every second, and
// the statement ends with HY008 long before the sleep would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"

TEST(InformixCancelThreads, ACancelEndsAStatementThatWaitsOnTheServer)
{
    auto server = ifxsession::startServer({});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    const std::string text = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(*server) +
        ";SRVR=ol_test;DB=testdb;UID=informix;PWD=informix;CDI=1";
    char out[1024] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                       reinterpret_cast<SQLCHAR*>(out), sizeof out, &length, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    auto* statement = static_cast<InfStatement*>(connection.allocateStatement().release());
    ASSERT_NE(statement, nullptr);

    std::string slow = "SELECT ifx_test_sleep(30000)::integer FROM informix.systables WHERE tabid = 1";
    std::atomic<SQLRETURN> rc{SQL_SUCCESS};
    const auto start = std::chrono::steady_clock::now();
    std::thread running([&] { rc = statement->execDirect(reinterpret_cast<SQLCHAR*>(slow.data()), SQL_NTS); });
    // Inside the call: its entry has cleared any earlier request, so this cancel is the call's.
    while (statement->currentApi() != SQL_API_SQLEXECDIRECT)
        std::this_thread::yield();
    EXPECT_EQ(statement->cancel(), SQL_SUCCESS);
    running.join();
    EXPECT_EQ(rc.load(), SQL_ERROR);
    const std::vector<std::string> states = diagnosticStates(statement->diagnostics());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), "HY008!");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the sleep was not cut short";

    // The server answered the cancelled request: the connection goes on.
    std::string next = "CREATE TABLE after_cancel (k INTEGER)";
    EXPECT_EQ(statement->execDirect(reinterpret_cast<SQLCHAR*>(next.data()), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
}

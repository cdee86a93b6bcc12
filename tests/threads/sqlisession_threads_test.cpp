// One SQLI session used from several threads: the session lock keeps their requests whole on
// the shared socket, and the cancel byte sent from another thread, without that lock, ends a
// request that waits for a delayed reply.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sqli/SQLIClientAPI.h"
#include "support/ifx_session.h"

TEST(SQLISessionThreads, RequestsFromFourThreadsStayWhole)
{
    auto server = ifxsession::startServer({});
    SQLIClientAPI session;
    ASSERT_EQ(ifxsession::logIn(session, *server, {.database = "ansidb"}), SQLI_OK);
    constexpr int kThreads = 4, kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // An ANSI database always has a transaction open: every commit succeeds.
                SQLIResult rc = (i + t) % 3 == 0 ? session.setIsolation((i & 1) ? 1 : 8) : session.commitWork();
                if (rc != SQLI_OK)
                    failures.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(session.closeSession(), SQLI_OK);
}

TEST(SQLISessionThreads, CancelByteFromAnotherThread)
{
    ifxtest::Script script;
    ifxsession::loginSteps(script)
        .onRequest(ifxtest::RequestMatch::element(19))
        .reply(ifxtest::Reply().transactionStatus().end())
        .delay(3000);
    auto server = ifxsession::startScripted(script);
    SQLIClientAPI session;
    ASSERT_EQ(ifxsession::logIn(session, *server), SQLI_OK);

    SQLIResult sent = SQLI_PROTOCOL_ERROR;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sent = session.sendCancel();
    });
    // No read timeout: only the server's answer to the cancel byte ends the wait.
    EXPECT_EQ(session.commitWork(), -213);
    canceller.join();
    EXPECT_EQ(sent, SQLI_OK);
}

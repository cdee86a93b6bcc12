// Statements of one session used from several threads: each thread's cursor fetches its own
// rows whole while the others prepare, fetch and probe columns on the same socket, and the
// statement's cancel gate, which takes no lock, ends a slow query another thread waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sqli/SQLICMDStatement.h"
#include "support/ifx_session.h"
#include "support/sqli_values.h"

TEST(SQLIStatementThreads, CursorsOfFourThreadsShareTheSession)
{
    auto server = ifxsession::startServer({});
    SQLIClientAPI session;
    ASSERT_EQ(ifxsession::logIn(session, *server), SQLI_OK);
    {
        // The table is filled before a thread starts, and this statement's scope ends here, so the
        // workers find 200 committed-to-order rows with a from 1 to 200 and b derived from a.
        SQLICMDStatement setup;
        ASSERT_EQ(session.executeImmediate(&setup, "create table t (a integer, b varchar(40))", 0), SQLI_OK);
        for (int i = 1; i <= 200; ++i)
            ASSERT_EQ(
                session.executeImmediate(
                    &setup, "insert into t values (" + std::to_string(i) + ", 'value " + std::to_string(i) + "')", 0),
                SQLI_OK);
    }
    constexpr int kThreads = 4, kRounds = 5;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable t is captured by value because it changes while the threads run. The
        // rest is captured by reference and outlives them thanks to the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                SQLICMDStatement select;
                // Each thread starts at a different row, thread 0 at 1 and thread 3 at 31, so a
                // row delivered to the wrong cursor shows up as a mismatch with expected.
                const std::string text = "select a, b from t where a > " + std::to_string(t * 10) + " order by a";
                if (session.prepareStatement(&select, text, 0) != SQLI_OK) {
                    failures.fetch_add(1);
                    continue;
                }
                // Built from the columns of the prepared select, so it has to follow the prepare.
                // The same object is then read after each fetch.
                sqlivalues::Row row(select.resultColumns());
                // The names c0 to c3 keep the cursors of the one session apart. A thread uses its
                // name again in its next round, after closing the cursor and releasing the
                // statement.
                session.setHoldCursorName(&select, "c" + std::to_string(t));
                session.openCursor(&select);
                int expected = t * 10 + 1;
                // Half of the threads measure each row first and decode it through the gate after.
                const bool measureFirst = t % 2 == 1;
                // Threads 0 and 2 have the fetch decode the row. Threads 1 and 3 pass false and
                // must call decodeCurrentRow before they read the values.
                while (session.fetchNextRow(&select, !measureFirst) == SQLI_OK) {
                    if (measureFirst && session.decodeCurrentRow(&select) != SQLI_OK)
                        failures.fetch_add(1);
                    if (row.form<std::int32_t>(0) != expected || row.text(1) != "value " + std::to_string(expected))
                        failures.fetch_add(1);
                    ++expected;
                    std::uint16_t type = 0;
                    std::uint32_t length = 0;
                    // Since expected is already incremented, the probe runs after rows 49, 99, 149
                    // and 199, while this thread's cursor is still open.
                    if (expected % 50 == 0 && session.describeColumn(&select, "t", "b", type, length) != SQLI_OK)
                        failures.fetch_add(1);
                }
                // The loop stops at any result other than SQLI_OK, an error as well as the end of
                // the rows, so the count decides. Thread 3 starts at 31 and reads 170 rows, which
                // gives 201.
                if (expected != 201)
                    failures.fetch_add(1);
                session.closeCursor(&select);
                session.releaseStatement(&select);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(ifxsession::recordIds(session).empty());
}

TEST(SQLIStatementThreads, CancelGateEndsASlowQueryOfAnotherThread)
{
    auto server = ifxsession::startServer({});
    SQLIClientAPI session;
    ASSERT_EQ(ifxsession::logIn(session, *server), SQLI_OK);
    SQLICMDStatement slow;
    ASSERT_EQ(session.prepareStatement(
                  &slow, "select ifx_test_sleep(20000)::integer from informix.systables where tabid = 1", 0),
              SQLI_OK);
    std::atomic<bool> waiting{false};
    // Needs no atomic, as it is read only after the join. It starts as an error so that a cancel
    // that was never sent fails the check.
    SQLIResult cancel = SQLI_PROTOCOL_ERROR;
    std::thread canceller([&] {
        while (!waiting.load())
            std::this_thread::yield();
        // The flag is set just before openCursor is called, so it does not show that the query is
        // out. The pause gives the request time to reach the server.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = session.sendCancel(&slow);
    });
    const auto start = std::chrono::steady_clock::now();
    waiting.store(true);
    const SQLIResult rc = session.openCursor(&slow);
    canceller.join();
    EXPECT_EQ(cancel, SQLI_OK);
    EXPECT_EQ(rc, -213);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The server answered the cancelled request: the session goes on.
    SQLICMDStatement next;
    EXPECT_EQ(session.executeImmediate(&next, "create table u (a integer)", 0), SQLI_OK);
}

// tests/threads/baseenv_threads_test.cpp
//
// unixODBC shares one driver environment among the connections of an application and calls
// into it from several threads at once: connections join and leave its list while other threads
// post and read its diagnostics.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/fakes.h"

namespace {
TEST(EnvironmentThreads, ConnectionsAndDiagnosticsChangeConcurrently)
{
    BaseEnv environment(fakeDriver());
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    constexpr int kRounds = 400;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (t % 3 == 0) {
                    FakeConnection connection(environment);
                } else if (t % 3 == 1) {
                    SQLINTEGER value = 0;
                    if (environment.getEnvAttr(SQL_ATTR_CONNECTION_POOLING, &value, 0, nullptr) != SQL_ERROR)
                        failed = true;
                } else {
                    BaseDiagTarget target = diagTarget(SQL_HANDLE_ENV, &environment);
                    BaseDiagReadGuard guard(target);
                    SQLCHAR state[6];
                    SQLCHAR text[64];
                    SQLRETURN rc = getDiagRec(*target.list, 1, state, nullptr, text, sizeof text, nullptr);
                    if (rc != SQL_NO_DATA && rc != SQL_SUCCESS)
                        failed = true;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(environment.connectionCount(), 0u);
    EXPECT_EQ(environment.diagnostics().size(), 1u) << "the last failing call's record";
}
}  // namespace

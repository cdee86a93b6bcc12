// The driver's recursive lock between threads: a thread that entered it several times holds it
// until its last leave, and threads that enter it in turn never overlap (run under
// ThreadSanitizer in CI, which sees an overlap as a race on the counter).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/zothread.h"
#include "support/lock_probe.h"

TEST(LockThreads, ANestedHolderKeepsTheLockUntilItsLastLeave)
{
    // Static: a probe that could not take the lock takes it later, after this test has returned.
    static ZoCriticalSection lock;
    const std::uint32_t before = locksHeldByThisThread();
    const bool outer = lock.enter();
    const bool inner = lock.enter(*currentThreadInfo());
    EXPECT_EQ(locksHeldByThisThread(), before + 2);
    EXPECT_FALSE(otherThreadCanTake(lock, std::chrono::milliseconds(100)));
    lock.leave(inner, *currentThreadInfo());
    EXPECT_FALSE(otherThreadCanTake(lock, std::chrono::milliseconds(100)));
    // Switched off while held, the lock is still released by the levels that took it.
    lock.setNoLocking(true);
    EXPECT_FALSE(lock.enter());
    lock.setNoLocking(false);
    lock.leave(outer);
    EXPECT_EQ(locksHeldByThisThread(), before);
    EXPECT_TRUE(otherThreadCanTake(lock));
}

TEST(LockThreads, ThreadsEnteringInTurnNeverOverlap)
{
    ZoCriticalSection lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                const bool outer = lock.enter();
                const bool inner = lock.enter();
                ++counter;
                lock.leave(inner);
                lock.leave(outer);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 4 * 20000);
}

// The allocation-failure loop of tests/support itself: it fails each allocation once and from
// there on, and it fails the test of a body that leaves a lock held, gives no result, or fails
// without anything injected.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "foundation/zothread.h"
#include "support/fault_loop.h"

namespace {
// Makes three blocks and tells which of them the hook refused, as "ynn" (y: made).
std::string threeBlocks()
{
    std::string made;
    for (int i = 0; i < 3; ++i) {
        void* block = allocOrReport(8);
        made += block ? 'y' : 'n';
        freeMemory(block);
    }
    return made;
}

ZoCriticalSection& heldLock()
{
    static ZoCriticalSection lock;
    return lock;
}
}  // namespace

TEST(FaultLoop, FailsEachAllocationOnceAndFromThereOn)
{
    std::vector<std::string> runs;
    ZoErrorList list;
    ZoErrorListScope scope(&list);
    const std::uint64_t allocations = forEachAllocationFailure([&](ZoFaultRun& run) {
        const std::string made = threeBlocks();
        run.stop();
        run.expectSuccessOr(made == "yyy", list);
        runs.push_back((run.persistent() ? "p" : "t") + std::to_string(run.nth()) + made);
        list.clear();
    });
    EXPECT_EQ(allocations, 3u);
    EXPECT_EQ(runs, (std::vector<std::string>{"t1nyy", "t2yny", "t3yyn", "t4yyy", "p1nnn", "p2ynn", "p3yyn", "p4yyy"}));
}

TEST(FaultLoop, FailsABodyThatBreaksTheRules)
{
    EXPECT_NONFATAL_FAILURE(forEachAllocationFailure([](ZoFaultRun& run) {
                                threeBlocks();
                                run.expectSuccessOr(true, "");
                                (void)heldLock().enter();
                            }),
                            "a lock is still held");
    heldLock().leave(true);
    EXPECT_NONFATAL_FAILURE(forEachAllocationFailure([](ZoFaultRun&) { threeBlocks(); }),
                            "the run gave no result to check");
    EXPECT_NONFATAL_FAILURE(forEachAllocationFailure([](ZoFaultRun& run) { run.expectSuccessOr(false, "HY001"); }),
                            "failed with nothing injected");
    EXPECT_NONFATAL_FAILURE(forEachAllocationFailure([](ZoFaultRun& run) {
                                threeBlocks();
                                run.expectSuccessOr(false, "HY000");
                            }),
                            "failed without the out-of-memory answer: HY000");
}

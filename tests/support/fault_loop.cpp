// tests/support/fault_loop.cpp
//
// The loop behind forEachAllocationFailure. It stops at the first run that fails the test, so a
// fault shows once with its N and mode instead of once for every allocation after it.
#include "support/fault_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "foundation/zothread.h"

namespace {
// A body that allocates more than this never reaches its end.
constexpr std::uint64_t kRunLimit = 100000;
}  // namespace

bool ZoFaultRun::injected() const { return zo_fault::injectedCount() != 0; }

void ZoFaultRun::stop() { zo_fault::stop(); }

void ZoFaultRun::expectSuccessOr(bool succeeded, ZoErrorList& list)
{
    // The first record is read only when there is one, since an empty list has no element 0 to ask
    // for its state.
    expectOutOfMemory(succeeded, list.inOutOfMemoryState(),
                      list.size() ? list.at(0)->effectiveSqlState() : std::string_view("no record"));
}

void ZoFaultRun::expectSuccessOr(bool succeeded, std::string_view firstState)
{
    expectOutOfMemory(succeeded, firstState == "HY001", firstState);
}

void ZoFaultRun::expectSuccessOrNoHandle(bool succeeded, const void* handle)
{
    expectOutOfMemory(succeeded, handle == nullptr, handle ? "a handle" : "no handle");
}

// The three public checks end here. Success is accepted even when an allocation was failed,
// because the code under test may recover. A failure has to pass two separate tests, so one bad
// run can report both messages.
void ZoFaultRun::expectOutOfMemory(bool succeeded, bool outOfMemory, std::string_view shown)
{
    // Set before the early return, so a success also counts as a checked result for the loop.
    checked_ = true;
    if (succeeded)
        return;
    if (!injected()) {
        ADD_FAILURE() << "failed with nothing injected: " << shown;
        broken_ = true;
    }
    if (!outOfMemory) {
        ADD_FAILURE() << "failed without the out-of-memory answer: " << shown;
        broken_ = true;
    }
}

std::uint64_t forEachAllocationFailure(const std::function<void(ZoFaultRun&)>& body, ZoFaultModes modes)
{
    std::uint64_t allocations = 0;
    for (bool persistent : {false, true}) {
        if (!(persistent ? modes.persistent : modes.transient))
            continue;
        // With a body that makes 3 allocations, runs 1 to 3 each inject a failure, run 4 injects
        // none, and the mode ends with 4 - 1 = 3.
        for (std::uint64_t nth = 1;; ++nth) {
            if (nth > kRunLimit) {
                ADD_FAILURE() << "the body never stopped allocating";
                return allocations;
            }
            SCOPED_TRACE("allocation " + std::to_string(nth) + (persistent ? " and every one after it" : " only") +
                         " failing");
            ZoFaultRun run(nth, persistent);
            const std::uint32_t locksBefore = locksHeldByThisThread();
            // Armed last, after the trace text and the run object exist, so N starts counting at
            // the body's own allocations.
            zo_fault::failAllocation(nth, persistent);
            body(run);
            const bool injected = run.injected();
            // Ends the injection even if the body did not, because the checks below build failure
            // messages that allocate.
            zo_fault::stop();
            bool broken = run.broken();
            if (!run.resultChecked()) {
                ADD_FAILURE() << "the run gave no result to check";
                broken = true;
            }
            if (const std::uint32_t held = locksHeldByThisThread(); held != locksBefore) {
                ADD_FAILURE() << "a lock is still held (" << held << " levels, " << locksBefore << " before the run)";
                broken = true;
            }
            // HasFailure also catches the body's own failed expectations. The value returned here
            // is the count from the mode finished before, or 0 in the first.
            if (broken || ::testing::Test::HasFailure())
                return allocations;
            if (!injected) {
                allocations = nth - 1;
                break;
            }
        }
    }
    return allocations;
}

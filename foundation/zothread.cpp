// foundation/zothread.cpp
#include "foundation/zothread.h"

#include "foundation/zostatic.h"

namespace {
// Trivially destructible, so no per-thread destructor is registered and a thread's record dies
// with the thread.
thread_local ZoThreadInfo threadRecord;
}  // namespace

ZoThreadInfo* currentThreadInfo() noexcept { return &threadRecord; }

void* threadSlot(int n) noexcept { return (n >= 0 && n < ZoThreadInfo::kSlotCount) ? threadRecord.slots[n] : nullptr; }

void** threadSlotAddress(int n) noexcept
{
    return (n >= 0 && n < ZoThreadInfo::kSlotCount) ? &threadRecord.slots[n] : nullptr;
}

void setThreadSlot(int n, void* value) noexcept
{
    if (n >= 0 && n < ZoThreadInfo::kSlotCount)
        threadRecord.slots[n] = value;
}

// Each round marks the lock as waited for before sleeping, so the holder's release wakes a
// waiter; the round that finds it free has taken it (in the waited-for state, which costs at
// most one needless wake).
void ZoCriticalSection::waitForLock() noexcept
{
    while (state_.exchange(2, std::memory_order_acquire) != 0)
        state_.wait(2, std::memory_order_relaxed);
}

bool ZoCriticalSection::enter() { return enter(threadRecord); }

void ZoCriticalSection::leave(bool taken) { leave(taken, threadRecord); }

std::uint32_t locksHeldByThisThread() noexcept { return threadRecord.locksHeld; }

ZoCriticalSection& profileLock() noexcept
{
    static ZoNoDestroy<ZoCriticalSection> lock;
    return lock.get();
}

ZoCriticalSection& threadListLock() noexcept
{
    static ZoNoDestroy<ZoCriticalSection> lock;
    return lock.get();
}

void disableSharedLocks() noexcept { threadListLock().setNoLocking(true); }

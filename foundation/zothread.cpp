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

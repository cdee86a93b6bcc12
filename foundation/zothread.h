// foundation/zothread.h
//
// Per-thread records and the lock class of the driver. Each calling thread has its own
// ZoThreadInfo (thread_local, nothing to free); slot 0 holds the thread's current diagnostics
// list. ZoCriticalSection is a recursive lock that a flag can switch off; enter() tells whether
// it really locked, and leave() must be given that answer, so a lock switched off while a thread
// holds it is still released by that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/zoobject.h"

struct ZoThreadInfo {
    static constexpr int kSlotCount = 6;
    void* slots[kSlotCount] = {};
};

// The calling thread's record; never null.
ZoThreadInfo* currentThreadInfo() noexcept;
void* threadSlot(int n) noexcept;
void** threadSlotAddress(int n) noexcept;
void setThreadSlot(int n, void* value) noexcept;

class ZoCriticalSection : public ZoObject {
public:
    ZoCriticalSection() = default;
    ZoCriticalSection(const ZoCriticalSection&) = delete;
    ZoCriticalSection& operator=(const ZoCriticalSection&) = delete;

    // True when the lock was taken; false while no-locking is set.
    [[nodiscard]] bool enter();
    void leave(bool taken);
    void setNoLocking(bool off) { noLocking_.store(off, std::memory_order_release); }
    bool noLocking() const { return noLocking_.load(std::memory_order_acquire); }

private:
    std::recursive_mutex mutex_;
    std::atomic<bool> noLocking_{false};
};

// Test hook: how many levels of ZoCriticalSection the calling thread holds now (enter() calls
// that took a lock, less their leave() calls), so a path that leaves a lock held shows as a count
// that did not come back.
std::uint32_t locksHeldByThisThread() noexcept;

// Holds a ZoCriticalSection for a scope, releasing exactly what it took.
class ZoLockGuard {
public:
    explicit ZoLockGuard(ZoCriticalSection& lock) : lock_(&lock), taken_(lock.enter()) {}
    ~ZoLockGuard() { release(); }
    ZoLockGuard(const ZoLockGuard&) = delete;
    ZoLockGuard& operator=(const ZoLockGuard&) = delete;
    void release()
    {
        if (lock_)
            lock_->leave(taken_);
        lock_ = nullptr;
    }

private:
    ZoCriticalSection* lock_;
    bool taken_;
};

// The two process-wide locks of the foundation. The thread-list lock guards nothing on this
// platform (records are thread_local) but keeps its switch; the profile lock is never switched off.
ZoCriticalSection& profileLock() noexcept;
ZoCriticalSection& threadListLock() noexcept;
void disableSharedLocks() noexcept;

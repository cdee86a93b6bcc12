// foundation/zothread.h
//
// Per-thread records and the lock class of the driver. Each calling thread has its own
// ZoThreadInfo (thread_local, nothing to free); slot 0 holds the thread's current diagnostics
// list. ZoCriticalSection is a recursive lock that a flag can switch off; enter() tells whether
// it really locked, and leave() must be given that answer, so a lock switched off while a thread
// holds it is still released by that thread. Reaching a thread_local from the shared library
// costs a call into the dynamic linker, so a caller that holds its thread's record already
// passes it to the lock instead of having it looked up again.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/zoobject.h"

struct ZoThreadInfo {
    static constexpr int kSlotCount = 6;
    void* slots[kSlotCount] = {};
    std::uint32_t locksHeld = 0;  // see locksHeldByThisThread()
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
    // The same for a caller that holds the calling thread's record.
    [[nodiscard]] bool enter(ZoThreadInfo& self)
    {
        if (noLocking_.load(std::memory_order_acquire))
            return false;
        // Only this thread ever stores its own record here, so a relaxed read that finds it is
        // this thread's own store: it holds the lock already.
        if (owner_.load(std::memory_order_relaxed) == &self) {
            ++depth_;
        } else {
            std::uint32_t free = 0;
            if (!state_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
                waitForLock();
            owner_.store(&self, std::memory_order_relaxed);
            depth_ = 1;
        }
        ++self.locksHeld;
        return true;
    }
    void leave(bool taken, ZoThreadInfo& self)
    {
        if (!taken)
            return;
        --self.locksHeld;
        if (--depth_ == 0) {
            owner_.store(nullptr, std::memory_order_relaxed);
            if (state_.exchange(0, std::memory_order_release) == 2)
                state_.notify_one();
        }
    }
    void setNoLocking(bool off) { noLocking_.store(off, std::memory_order_release); }
    bool noLocking() const { return noLocking_.load(std::memory_order_acquire); }

private:
    void waitForLock() noexcept;

    // Recursive by an owner and a depth over a lock word: taking and giving back a free lock is
    // one atomic instruction each, where a pthread mutex costs two calls into the C library, and
    // the lock is taken on every ODBC call. 0 is free, 1 held, 2 held with a thread perhaps
    // waiting (the one state in which giving it back wakes a waiter).
    std::atomic<std::uint32_t> state_{0};
    std::atomic<const ZoThreadInfo*> owner_{nullptr};
    std::uint32_t depth_ = 0;  // levels the owner holds; read and written by the owner only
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

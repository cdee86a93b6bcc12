// framework/basecall.h
//
// BaseCall: the core of the four call brackets (environment, connection, statement, descriptor).
// It records the lock the entry took, so the exit releases exactly that lock even when the
// threading model changed in between; it makes the handle's diagnostics the thread's current
// list for the call and records the call's SQL_API id; and a narrow operation called from inside
// its Unicode twin on the same thread finds the twin's bracket open and does nothing. Without an
// exit (an exception left the operation) the destructor takes the diagnostics off the thread and
// releases the lock. Each bracket adds only what its handle does differently. A call that posts
// nothing should cost little: the thread's record is looked up once per call and kept for the
// exit, and an empty list is not cleared again.
#pragma once

#include <atomic>

#include "foundation/zoerror.h"
#include "foundation/zothread.h"
#include "framework/base.h"
#include "framework/baseerr.h"

class BaseCall {
public:
    BaseCall() = default;
    ~BaseCall()
    {
        if (unfinished())
            abandon();
    }
    BaseCall(const BaseCall&) = delete;
    BaseCall& operator=(const BaseCall&) = delete;

    // ---- Entry, in this order
    // True for a nested call: `outerThread` names this thread and the call is not itself an
    // outer one. A nested bracket does nothing, also at its exit.
    bool isNested(const std::atomic<const ZoThreadInfo*>& outerThread, bool outer)
    {
        nested_ = !outer && outerThread.load(std::memory_order_acquire) == &self();
        return nested_;
    }
    void takeLock(ZoCriticalSection& lock)
    {
        lock_ = &lock;
        taken_ = lock.enter(self());
    }
    // Clears `list`, makes it the thread's current list and records `api` in it; an outer call
    // then marks `outerThread` with this thread until its exit.
    void openDiagnostics(BaseErrorList& list, SQLUSMALLINT api, std::atomic<const ZoThreadInfo*>* outerThread);
    // The entry failed (its diagnostics are posted): the operation returns exit(SQL_ERROR).
    void refuse() { entered_ = false; }
    bool entered() const { return entered_; }

    // ---- Exit
    // False when the exit has nothing to do (a nested call, or the exit already ran); otherwise
    // the exit has begun and the outer mark is cleared.
    bool beginExit()
    {
        if (nested_ || done_)
            return false;
        done_ = true;
        if (outerThread_)
            outerThread_->store(nullptr, std::memory_order_release);
        return true;
    }
    // SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO when the call posted only warnings.
    static SQLRETURN withWarnings(SQLRETURN rc, const BaseErrorList& list)
    {
        return rc == SQL_SUCCESS && list.hasOnlyWarnings() ? SQL_SUCCESS_WITH_INFO : rc;
    }
    // Gives the thread its previous list back and puts the records in their reporting order.
    void closeDiagnostics(BaseErrorList& list);
    void releaseLock()
    {
        if (lock_)
            lock_->leave(taken_, self());
        lock_ = nullptr;
    }
    // Whether the bracket is left to its destructor: entered, not nested, and no exit ran.
    bool unfinished() const { return !nested_ && !done_; }

private:
    ZoThreadInfo& self()
    {
        if (!self_)
            self_ = currentThreadInfo();
        return *self_;
    }
    void popList()
    {
        if (listPushed_) {
            self_->slots[kErrorListSlot] = previousList_;
            listPushed_ = false;
        }
    }
    // The exit that did not run: takes the diagnostics off the thread and releases the lock.
    void abandon();

    // The thread slot that holds the current diagnostics list (currentErrorList() reads it).
    static constexpr int kErrorListSlot = 0;

    ZoThreadInfo* self_ = nullptr;  // the calling thread's record, once looked up
    std::atomic<const ZoThreadInfo*>* outerThread_ = nullptr;  // not owned: the handle's mark
    ZoCriticalSection* lock_ = nullptr;  // not owned: the lock the entry took
    void* previousList_ = nullptr;  // the thread's current list before this call's
    bool listPushed_ = false;
    bool taken_ = false;
    bool nested_ = false;
    bool done_ = false;
    bool entered_ = true;
};

// framework/basecall.cpp
//
// The shared core of the call brackets: the nested-call rule, the recorded lock, and the
// diagnostics list of the call. See basecall.h.
#include "framework/basecall.h"

#include "framework/baseerr.h"

bool BaseCall::isNested(const std::atomic<const ZoThreadInfo*>& outerThread, bool outer)
{
    nested_ = !outer && outerThread.load(std::memory_order_acquire) == currentThreadInfo();
    return nested_;
}

void BaseCall::takeLock(ZoCriticalSection& lock)
{
    lock_ = &lock;
    taken_ = lock.enter();
}

// The outer mark is set only once the lock is held: set earlier, a thread still waiting would
// make the running twin's nested calls open brackets of their own and clear its diagnostics.
void BaseCall::openDiagnostics(BaseErrorList& list, SQLUSMALLINT api, std::atomic<const ZoThreadInfo*>* outerThread)
{
    list.clear();
    list.resetEncoding.reset();
    scope_.emplace(&list);
    list.apiFunction = api;
    if (outerThread) {
        outerThread_ = outerThread;
        outerThread->store(currentThreadInfo(), std::memory_order_release);
    }
}

bool BaseCall::beginExit()
{
    if (nested_ || done_)
        return false;
    done_ = true;
    if (outerThread_)
        outerThread_->store(nullptr, std::memory_order_release);
    return true;
}

SQLRETURN BaseCall::withWarnings(SQLRETURN rc, const BaseErrorList& list)
{
    return rc == SQL_SUCCESS && list.hasOnlyWarnings() ? SQL_SUCCESS_WITH_INFO : rc;
}

// Sorting only when some record differs from the first spares the common single-kind list.
void BaseCall::closeDiagnostics(BaseErrorList& list)
{
    if (scope_)
        scope_->pop();
    if (list.size() > 1) {
        ZoError* first = list.at(0);
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (list.at(i)->compare(*first) != 0) {
                list.sort();
                break;
            }
        }
    }
}

void BaseCall::releaseLock()
{
    if (lock_)
        lock_->leave(taken_);
    lock_ = nullptr;
}

BaseCall::~BaseCall()
{
    if (!unfinished())
        return;
    if (outerThread_)
        outerThread_->store(nullptr, std::memory_order_release);
    scope_.reset();
    releaseLock();
}

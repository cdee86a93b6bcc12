// framework/basecall.cpp
//
// The shared core of the call brackets: the nested-call rule, the recorded lock, and the
// diagnostics list of the call. See basecall.h.
#include "framework/basecall.h"

// The outer mark is set only once the lock is held: set earlier, a thread still waiting would
// make the running twin's nested calls open brackets of their own and clear its diagnostics.
// An empty list holds nothing to clear (its counts and its reading position are 0 then).
void BaseCall::openDiagnostics(BaseErrorList& list, SQLUSMALLINT api, std::atomic<const ZoThreadInfo*>* outerThread)
{
    if (list.size() != 0 || list.inOutOfMemoryState())
        list.clear();
    list.resetEncoding.reset();
    ZoThreadInfo& thread = self();
    previousList_ = thread.slots[kErrorListSlot];
    thread.slots[kErrorListSlot] = static_cast<ZoErrorList*>(&list);
    listPushed_ = true;
    list.apiFunction = api;
    if (outerThread) {
        outerThread_ = outerThread;
        outerThread->store(&thread, std::memory_order_release);
    }
}

// Sorting only when some record differs from the first spares the common single-kind list.
void BaseCall::closeDiagnostics(BaseErrorList& list)
{
    popList();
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

void BaseCall::abandon()
{
    if (outerThread_)
        outerThread_->store(nullptr, std::memory_order_release);
    popList();
    releaseLock();
}

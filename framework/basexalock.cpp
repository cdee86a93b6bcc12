// framework/basexalock.cpp
//
// The XA lock: a thread's levels and the coordinator's reservation exclude each other.
#include "framework/basexalock.h"

void BaseXaLock::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(mutex_);
    // The condition is tested again under mutex_ after each wake-up. A thread that already owns
    // the lock passes without waiting.
    changed_.wait(guard, [&] { return freeFor(self); });
    owner_ = self;
    ++depth_;
}

bool BaseXaLock::lockUntil(Clock::time_point deadline)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(mutex_);
    // The condition is tested once more at the deadline, so a lock that is free by then is still
    // taken.
    if (!changed_.wait_until(guard, deadline, [&] { return freeFor(self); }))
        return false;
    owner_ = self;
    ++depth_;
    return true;
}

bool BaseXaLock::unlock()
{
    std::lock_guard guard(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id())
        return false;
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        // Threads in lock and in reserve wait on the same variable for different conditions, so
        // all are woken.
        changed_.notify_all();
    }
    return true;
}

void BaseXaLock::reserve()
{
    std::unique_lock guard(mutex_);
    // The owner gets no exception here: a thread that reserves while holding a level would wait
    // for itself forever.
    changed_.wait(guard, [&] { return !reserved_ && depth_ == 0; });
    reserved_ = true;
}

bool BaseXaLock::releaseReservation()
{
    std::lock_guard guard(mutex_);
    if (!reserved_)
        return false;
    reserved_ = false;
    changed_.notify_all();
    return true;
}

unsigned BaseXaLock::depthHeldByThisThread() const
{
    std::lock_guard guard(mutex_);
    return owner_ == std::this_thread::get_id() ? depth_ : 0;
}

// framework/basexalock.h
//
// The XA lock of a connection in a distributed transaction. The application's calls take it
// recursively on their own thread, as a critical section would; the coordinator's requests
// take it whole as a reservation, on the coordinator's thread, and give it back on the
// thread that carried the request out. A recursive mutex must be released by the thread that
// took it, so the lock is a mutex, a condition variable, an owning thread with its depth, and
// the reservation mark. Order: after the call bracket's lock, before the driver's connect lock
// and the SQLI session lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class BaseXaLock {
public:
    using Clock = std::chrono::steady_clock;

    BaseXaLock() = default;
    BaseXaLock(const BaseXaLock&) = delete;
    BaseXaLock& operator=(const BaseXaLock&) = delete;

    // One more level for the calling thread; waits while another thread or the reservation
    // holds the lock.
    void lock();
    // As lock, giving up at the deadline: false with nothing taken.
    bool lockUntil(Clock::time_point deadline);
    // Gives back one level of the calling thread: false, releasing nothing, when it holds none
    // (a wait that could not take its level back leaves none for the call's exit to release).
    bool unlock();
    // Takes the lock for the reservation once no thread and no reservation holds it.
    void reserve();
    // Ends the reservation, from any thread: false when none was held.
    bool releaseReservation();
    // The levels the calling thread holds (for the tests).
    unsigned depthHeldByThisThread() const;

private:
    bool freeFor(std::thread::id self) const { return !reserved_ && (depth_ == 0 || owner_ == self); }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id owner_;
    unsigned depth_ = 0;
    bool reserved_ = false;
};

// tests/support/lock_probe.h
//
// Whether another thread can take a lock: a detached thread tries, so a lock left held by
// mistake fails the test after a bounded wait instead of hanging it. The probe locks for real
// even while the lock's no-locking switch is on, and leaves the switch as it found it.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "foundation/zothread.h"

inline bool otherThreadCanTake(ZoCriticalSection& lock, std::chrono::milliseconds patience = std::chrono::seconds(2))
{
    const bool wasOff = lock.noLocking();
    lock.setNoLocking(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([&lock, done] {
        const bool taken = lock.enter();
        lock.leave(taken);
        done->store(true);
    }).detach();
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done->load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lock.setNoLocking(wasOff);
    return done->load();
}

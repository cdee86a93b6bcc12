// tests/support/fault_loop.h
//
// Allocation-failure simulation over the fault hook of foundation/zomemory.h: a body runs once
// for each N = 1, 2, 3..., with the Nth allocation from the start of the run failing, first that
// one only (transient) and then every one from it on (persistent), until a run makes its way
// through without a failure injected. Every run must give the result of the code under test to
// the run, which accepts success or the out-of-memory answer (HY001 "Out Of Memory"); after each
// run the loop checks that the calling thread holds no lock it did not hold before. Leaks show
// in the Asan build's leak check when the test process ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

class ZoErrorList;

class ZoFaultRun {
public:
    ZoFaultRun(std::uint64_t nth, bool persistent) : nth_(nth), persistent_(persistent) {}

    std::uint64_t nth() const { return nth_; }
    bool persistent() const { return persistent_; }
    // Whether the hook has failed an allocation in this run so far.
    bool injected() const;
    // Ends the injection for the rest of the run, so the checks and the clean-up that follow the
    // code under test allocate freely.
    void stop();

    // The result of the code under test: success, or a failure whose diagnostics answer HY001
    // first (the list in its out-of-memory state, or the SQLSTATE the application reads first).
    // A failure in a run that injected nothing fails the test.
    void expectSuccessOr(bool succeeded, ZoErrorList& list);
    void expectSuccessOr(bool succeeded, std::string_view firstState);
    // An environment handle has no list to post to before it exists: its allocation succeeds or
    // gives back no handle at all.
    void expectSuccessOrNoHandle(bool succeeded, const void* handle);

    bool resultChecked() const { return checked_; }
    // Whether a result check failed.
    bool broken() const { return broken_; }

private:
    void expectOutOfMemory(bool succeeded, bool outOfMemory, std::string_view shown);

    std::uint64_t nth_;
    bool persistent_;
    bool checked_ = false;
    bool broken_ = false;
};

struct ZoFaultModes {
    bool transient = true;
    bool persistent = true;
};

// Runs `body` under each allocation failure in turn, in each mode asked for. Returns how many
// allocations a run that fails none makes; a body that never stops allocating fails the test.
std::uint64_t forEachAllocationFailure(const std::function<void(ZoFaultRun&)>& body, ZoFaultModes modes = {});

// foundation/zomemory.cpp
//
// Plain C-runtime heap blocks behind the wrappers of zomemory.h. The fault hook lets tests make
// the n-th allocation fail; it costs one relaxed atomic load when off.
#include "foundation/zomemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// Heap wrappers share one path for refusals: each first asks shouldFail(), and a refusal, injected
// or real, calls reportOutOfMemory() before null or 1 is returned. The text copies are built on
// allocOrReport, so they fail the same way. The three atomics are the state of the test hook and
// are shared by all threads.
std::atomic<std::uint64_t> faultCountdown{0};  // 0 = off
std::atomic<bool> faultPersistent{false};
std::atomic<std::uint64_t> faultsInjected{0};
}  // namespace

namespace zo_fault {
void failAllocation(std::uint64_t nth, bool persistent) noexcept
{
    faultPersistent.store(persistent, std::memory_order_relaxed);
    faultsInjected.store(0, std::memory_order_relaxed);
    faultCountdown.store(nth, std::memory_order_relaxed);
}

void stop() noexcept { faultCountdown.store(0, std::memory_order_relaxed); }

std::uint64_t injectedCount() noexcept { return faultsInjected.load(std::memory_order_relaxed); }

bool shouldFail() noexcept
{
    std::uint64_t n = faultCountdown.load(std::memory_order_relaxed);
    if (n == 0)
        return false;
    // 1 marks the request that fails: after failAllocation(3, false) two requests pass, the third
    // fails and the countdown goes to 0. A persistent fault leaves it at 1, so later requests fail
    // too.
    if (n == 1) {
        if (!faultPersistent.load(std::memory_order_relaxed))
            faultCountdown.store(0, std::memory_order_relaxed);
        faultsInjected.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    // If another thread changed the countdown since the load, this decrement is dropped, so a
    // stop() made meanwhile is not overwritten by n - 1.
    faultCountdown.compare_exchange_strong(n, n - 1, std::memory_order_relaxed);
    return false;
}
}  // namespace zo_fault

void* allocOrReport(std::size_t size) noexcept
{
    // malloc(0) may return null, which would be taken for a refusal, so an empty request asks for
    // one byte.
    void* block = zo_fault::shouldFail() ? nullptr : std::malloc(size ? size : 1);
    if (!block)
        reportOutOfMemory();
    return block;
}

void* allocZeroedOrReport(std::size_t size) noexcept
{
    void* block = zo_fault::shouldFail() ? nullptr : std::calloc(size ? size : 1, 1);
    if (!block)
        reportOutOfMemory();
    return block;
}

int reallocOrReport(void** block, std::size_t size) noexcept
{
    // realloc(p, 0) would free the block and look like a failure: never pass 0.
    void* grown = zo_fault::shouldFail() ? nullptr : std::realloc(*block, size ? size : 1);
    // A failed realloc leaves the old block valid, and *block still points at it for the caller to
    // free.
    if (!grown) {
        reportOutOfMemory();
        return 1;
    }
    *block = grown;
    return 0;
}

char* duplicateCountedText(const char* text, std::size_t count) noexcept
{
    // Here count + 1 would wrap to 0 and the copy would run past a one-byte block.
    if (count == SIZE_MAX) {
        reportOutOfMemory();
        return nullptr;
    }
    char* copy = static_cast<char*>(allocOrReport(count + 1));
    if (!copy)
        return nullptr;
    // With count 0 the text is not touched, so it may be null; the result is then an empty string.
    if (count)
        std::memcpy(copy, text, count);
    copy[count] = '\0';
    return copy;
}

char* duplicateText(const char* text) noexcept { return duplicateCountedText(text, std::strlen(text)); }

char* duplicateCountedTextClamped(const char* text, std::int64_t count) noexcept
{
    return duplicateCountedText(text, count < 0 ? 0 : static_cast<std::size_t>(count));
}

char16_t* duplicateWidened(const char* text, std::size_t count) noexcept
{
    // The largest count let through still leaves room for the terminator: at SIZE_MAX / 2, (count
    // + 1) * 2 would already wrap to 0.
    if (count >= SIZE_MAX / sizeof(char16_t)) {
        reportOutOfMemory();
        return nullptr;
    }
    auto* copy = static_cast<char16_t*>(allocOrReport((count + 1) * sizeof(char16_t)));
    if (!copy)
        return nullptr;
    // Going through unsigned char keeps byte 0xE9 as 0x00E9; a signed char would widen to 0xFFE9.
    for (std::size_t i = 0; i < count; ++i)
        copy[i] = static_cast<unsigned char>(text[i]);
    copy[count] = 0;
    return copy;
}

void freeMemory(void* block) noexcept { std::free(block); }

// foundation/zomemory.h
//
// The allocation wrappers. None of them throws: when the heap refuses a request they put the
// calling thread's current diagnostics list into its out-of-memory state and return null (or 1).
// Sizes are size_t; a size that would wrap is treated as a refused request. A block a function
// keeps only until it hands it over is held by a ZoBlock, never by a hand-written freeMemory on
// every exit; objects are made by makeOrReport (zoobject.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

class ZoSubString;

void* allocOrReport(std::size_t size) noexcept;
void* allocZeroedOrReport(std::size_t size) noexcept;
// 0 after storing the resized block through *block; 1 after the report, the old block unchanged.
int reallocOrReport(void** block, std::size_t size) noexcept;
char* duplicateText(const char* text) noexcept;
char* duplicateCountedText(const char* text, std::size_t count) noexcept;
char* duplicateCountedTextClamped(const char* text, std::int64_t count) noexcept;
// Each byte becomes one UTF-16 unit, without code-page conversion.
char16_t* duplicateWidened(const char* text, std::size_t count) noexcept;
void freeMemory(void* block) noexcept;

// Defined with the diagnostics lists: the calling thread's current list enters its
// out-of-memory state. Allocates nothing and cannot fail.
void reportOutOfMemory() noexcept;

// The owner of a block from the wrappers above: freeMemory runs when the owner goes. Blocks hold
// plain data only, since nothing runs a destructor on what they hold.
struct ZoFreeMemory {
    void operator()(void* block) const noexcept { freeMemory(block); }
};
template <class T>
using ZoBlock = std::unique_ptr<T, ZoFreeMemory>;

// An uninitialised (or zeroed) block of `count` elements of T; null after the report.
template <class T>
ZoBlock<T> allocBlockOrReport(std::size_t count = 1, bool zeroed = false) noexcept;

// Test hook: fail the n-th allocation from now (transient) or every allocation from the n-th on
// (persistent); 0 switches injection off. Returns how many failures were injected so far.
namespace zo_fault {
void failAllocation(std::uint64_t nth, bool persistent) noexcept;
void stop() noexcept;
std::uint64_t injectedCount() noexcept;
bool shouldFail() noexcept;
}  // namespace zo_fault

#include "foundation/zomemory_inl.h"

// foundation/zomemory.h
//
// The allocation wrappers. None of them throws: when the heap refuses a request they put the
// calling thread's current diagnostics list into its out-of-memory state and return null (or 1).
// Sizes are size_t; a size that would wrap is treated as a refused request.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Makes `new` of the type return null after the report instead of throwing.
template <class T, class... Args>
T* newOrReport(Args&&... args) noexcept;

// Test hook: fail the n-th allocation from now (transient) or every allocation from the n-th on
// (persistent); 0 switches injection off. Returns how many failures were injected so far.
namespace zo_fault {
void failAllocation(std::uint64_t nth, bool persistent) noexcept;
void stop() noexcept;
std::uint64_t injectedCount() noexcept;
bool shouldFail() noexcept;
}  // namespace zo_fault

#include "foundation/zomemory_inl.h"

// In this test binary only, the standard allocations also honour the allocation fault hook, so
// fault injection reaches the std::string and std::vector growth inside the driver as well.
// (The driver library itself never replaces the global operator new.)
#include <cstdlib>
#include <new>

#include "foundation/zomemory.h"

void* operator new(std::size_t size)
{
    if (zo_fault::shouldFail())
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (zo_fault::shouldFail())
        return nullptr;
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

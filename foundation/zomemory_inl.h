// foundation/zomemory_inl.h: the template part of zomemory.h.
#pragma once

#include <new>
#include <utility>

// Turns an element count into bytes, treating a product that would wrap as a refused request, and
// gives the block to an owner at once.
template <class T>
ZoBlock<T> allocBlockOrReport(std::size_t count, bool zeroed) noexcept
{
    static_assert(std::is_trivially_destructible_v<T>, "a ZoBlock runs no destructor");
    if (count > SIZE_MAX / sizeof(T)) {
        reportOutOfMemory();
        return nullptr;
    }
    void* block = zeroed ? allocZeroedOrReport(count * sizeof(T)) : allocOrReport(count * sizeof(T));
    return ZoBlock<T>(static_cast<T*>(block));
}

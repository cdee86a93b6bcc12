// foundation/zomemory_inl.h: the template part of zomemory.h.
#pragma once

#include <new>
#include <utility>

template <class T, class... Args>
T* newOrReport(Args&&... args) noexcept
{
    void* block = allocOrReport(sizeof(T));
    if (!block)
        return nullptr;
    try {
        return ::new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        freeMemory(block);
        reportOutOfMemory();
        return nullptr;
    }
}

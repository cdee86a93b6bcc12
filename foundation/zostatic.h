// foundation/zostatic.h
//
// Library-wide objects are made on first use and never destroyed: at process exit other threads
// may still be inside the driver while exit handlers run, and a locked mutex must never be
// destroyed under them.
#pragma once

#include <new>
#include <utility>

template <class T>
class ZoNoDestroy {
public:
    template <class... Args>
    explicit ZoNoDestroy(Args&&... args)
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    ZoNoDestroy(const ZoNoDestroy&) = delete;
    ZoNoDestroy& operator=(const ZoNoDestroy&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

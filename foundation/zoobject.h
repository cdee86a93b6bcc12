// foundation/zoobject.h
//
// The root of the foundation's classes, and the one way the driver makes an object on the heap:
// makeOrReport<T>(args...) gives a std::unique_ptr<T>, or null after reportOutOfMemory(). Its
// memory comes from the foundation's wrappers (so the allocation fault hook reaches it) through
// the class-level operator new below, which is private so that a bare `new` of a ZoObject does
// not compile; `delete` stays public, and the unique_ptr's default deleter is its matching release.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/zomemory.h"

template <class T, class... Args>
std::unique_ptr<T> makeOrReport(Args&&... args) noexcept;

class ZoObject {
public:
    ZoObject() = default;
    ZoObject(const ZoObject&) = default;
    ZoObject& operator=(const ZoObject&) = default;
    virtual ~ZoObject() = default;

    // Ordering between two objects of one kind: negative, 0 or positive. The base compares addresses.
    virtual int compare(const ZoObject& other) const;

    static void operator delete(void* block) noexcept;

private:
    template <class T, class... Args>
    friend std::unique_ptr<T> makeOrReport(Args&&... args) noexcept;

    // Returns null after the report; a new-expression then yields null and runs no constructor.
    static void* operator new(std::size_t size) noexcept;
    // Arrays of objects are never made: without these an array new would take the global heap.
    static void* operator new[](std::size_t size) = delete;
    static void operator delete[](void* block) = delete;
};

template <class T, class... Args>
std::unique_ptr<T> makeOrReport(Args&&... args) noexcept
{
    static_assert(std::is_base_of_v<ZoObject, T>, "the driver's heap objects are ZoObjects");
    try {
        return std::unique_ptr<T>(new T(std::forward<Args>(args)...));
    } catch (...) {
        // A constructor's own growth (a standard container) failed; its block is already freed.
        reportOutOfMemory();
        return nullptr;
    }
}

// A ZoObject that can sit in a ZoList: the list links its nodes through these two fields.
class ZoNode : public ZoObject {
public:
    ZoNode() = default;
    ZoNode(const ZoNode&) : ZoObject() {}
    ZoNode& operator=(const ZoNode&) { return *this; }

    ZoNode* nodeNext() const { return next_; }
    ZoNode* nodePrevious() const { return previous_; }

private:
    friend class ZoList;
    ZoNode* next_ = nullptr;
    ZoNode* previous_ = nullptr;
};

// foundation/zoobject.h
//
// The root of the foundation's classes. Objects of the driver are made through one nothrow path:
// the class-level operator new below returns null after reporting out of memory, so a failed
// new-expression yields a null pointer and never runs the constructor.
#pragma once

#include <cstddef>
#include <new>

class ZoObject {
public:
    ZoObject() = default;
    ZoObject(const ZoObject&) = default;
    ZoObject& operator=(const ZoObject&) = default;
    virtual ~ZoObject() = default;

    // Ordering between two objects of one kind: negative, 0 or positive. The base compares addresses.
    virtual int compare(const ZoObject& other) const;

    static void* operator new(std::size_t size) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
};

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

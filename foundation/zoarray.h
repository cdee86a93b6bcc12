// foundation/zoarray.h
//
// Arrays of object pointers and the record sorter. ZoArray may own its elements (destroyed
// through their virtual destructor); ZoSortedArray keeps or makes the order of its elements'
// compare operation. Nothing here throws: a failed growth reports out of memory and answers 1.
// Sorting is stable and cannot fail for lack of stack, whatever the compare answers, as long
// as it answers the same for the same two elements. The list is in zolist.h, the dictionary
// and bit set in zodict.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/zoobject.h"

class ZoArray : public ZoObject {
public:
    explicit ZoArray(bool ownsElements = false) : owns_(ownsElements) {}
    ~ZoArray() override;
    ZoArray(const ZoArray&) = delete;
    ZoArray& operator=(const ZoArray&) = delete;

    void setOwnsElements(bool owns) { owns_ = owns; }
    bool ownsElements() const { return owns_; }

    // Status results: 0 success, 1 after the out-of-memory report (the array unchanged).
    int reserve(std::size_t capacity);
    int insertAt(ZoObject* element, std::size_t index);  // an index past the end appends
    int append(ZoObject* element) { return insertAt(element, elements_.size()); }
    // Takes the element out without destroying it; null for an index past the end.
    ZoObject* removeAt(std::size_t index);
    // Destroys the element (when the slot holds one) and closes the gap.
    void deleteAt(std::size_t index);
    // Destroys every element and empties the array.
    void deleteAll();
    // Forgets every element without destroying any.
    void clear() { elements_.clear(); }

    std::size_t count() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }
    ZoObject* at(std::size_t index) const { return index < elements_.size() ? elements_[index] : nullptr; }
    template <class T>
    T* as(std::size_t index) const
    {
        return static_cast<T*>(at(index));
    }
    ZoObject* const* begin() const { return elements_.data(); }
    ZoObject* const* end() const { return elements_.data() + elements_.size(); }

protected:
    std::vector<ZoObject*> elements_;

private:
    bool owns_;
};

// Plain memory blocks, released with freeMemory when the array owns them.
class ZoArrayPVoid {
public:
    explicit ZoArrayPVoid(bool ownsBlocks = false) : owns_(ownsBlocks) {}
    ~ZoArrayPVoid();
    ZoArrayPVoid(const ZoArrayPVoid&) = delete;
    ZoArrayPVoid& operator=(const ZoArrayPVoid&) = delete;

    int append(void* block);
    void* removeAt(std::size_t index);
    void freeAll();
    std::size_t count() const { return blocks_.size(); }
    void* at(std::size_t index) const { return index < blocks_.size() ? blocks_[index] : nullptr; }

private:
    std::vector<void*> blocks_;
    bool owns_;
};

// Size values (offsets, positions): nothing to release.
using ZoArrayZOSIZE_T = std::vector<std::size_t>;

class ZoSortedArray : public ZoArray {
public:
    explicit ZoSortedArray(bool ownsElements = false, bool appendMode = false)
        : ZoArray(ownsElements), appendMode_(appendMode)
    {
    }

    // In append mode insertion adds at the end and the order is made by sort().
    void setAppendMode(bool on) { appendMode_ = on; }
    bool appendMode() const { return appendMode_; }
    // Leaves append mode and sorts when more than one element is held.
    int enableSorting();

    // Outside append mode: after the last element that compares equal, else where the search
    // ends. 0, or 1 after the out-of-memory report.
    int insert(ZoObject* element);
    // Binary search: true when an element compares equal; `position` is where it was found,
    // or where it would go.
    bool find(const ZoObject& element, std::size_t& position) const;
    // The index of the last element, from `index` on, that compares equal to the element.
    std::size_t lastEqual(const ZoObject& element, std::size_t index) const;
    // Stable sort by the elements' compare operation; 0, or 1 after a diagnostic.
    int sort();
    // Destroys (or, for an array that does not own them, drops) every element that compares
    // equal to the one before it.
    void deleteDuplicates();

private:
    bool appendMode_;
};

// Sorts fixed-size records in place by up to 64 keys. Key kind 8 is the object comparison: the
// record holds a ZoObject pointer at the key's offset and records compare by that object's
// compare operation. The first key with a non-zero answer decides.
class ZoSort : public ZoObject {
public:
    static constexpr std::uint16_t kObjectKey = 8;
    static constexpr std::size_t kMaxKeys = 64;

    explicit ZoSort(std::size_t recordSize) : recordSize_(recordSize) {}

    // 0, or 1: kMsgSortTooManyKeys for a 65th key; a key that is not an object pointer inside the
    // record is refused as well.
    int addKey(std::uint16_t kind, std::size_t offset, std::size_t length);
    void setRecords(std::size_t count, void* records);
    // Sorts once; later calls do nothing. 0, or 1 after the out-of-memory report.
    int sort();
    bool sorted() const { return sorted_; }

private:
    struct Key {
        std::uint16_t kind;
        std::size_t offset;
    };
    int compareRecords(const unsigned char* a, const unsigned char* b) const;

    std::size_t recordSize_;
    std::size_t count_ = 0;
    unsigned char* records_ = nullptr;
    Key keys_[kMaxKeys] = {};
    std::size_t keyCount_ = 0;
    bool sorted_ = false;
};

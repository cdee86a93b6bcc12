// foundation/zoarray.cpp
//
// Arrays and sorting on the standard library. Growth goes through std::vector, whose failures
// become the out-of-memory report; sorting is std::stable_sort, which needs no stack of pending
// ranges and falls back to an in-place merge when it cannot get a buffer, so it neither fails
// on unlucky input nor reorders elements that compare equal.
#include "foundation/zoarray.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "resources/tzmessageids.h"

namespace {
bool objectLess(const ZoObject* a, const ZoObject* b) { return a->compare(*b) < 0; }

template <class Vector, class Value>
int insertChecked(Vector& vector, std::size_t index, Value value) noexcept
{
    try {
        vector.insert(vector.begin() + static_cast<std::ptrdiff_t>(std::min(index, vector.size())), value);
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}
}  // namespace

// ---- ZoArray

ZoArray::~ZoArray()
{
    if (owns_)
        deleteAll();
}

int ZoArray::reserve(std::size_t capacity)
{
    try {
        elements_.reserve(capacity);
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    } catch (const std::length_error&) {
        reportOutOfMemory();
        return 1;
    }
}

int ZoArray::insertAt(ZoObject* element, std::size_t index) { return insertChecked(elements_, index, element); }

ZoObject* ZoArray::removeAt(std::size_t index)
{
    if (index >= elements_.size())
        return nullptr;
    ZoObject* element = elements_[index];
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(index));
    return element;
}

void ZoArray::deleteAt(std::size_t index) { delete removeAt(index); }

void ZoArray::deleteAll()
{
    // Taken out first, so a destructor that looks at the array sees it empty.
    std::vector<ZoObject*> doomed;
    doomed.swap(elements_);
    for (ZoObject* element : doomed)
        delete element;
}

// ---- ZoArrayPVoid

ZoArrayPVoid::~ZoArrayPVoid()
{
    if (owns_)
        freeAll();
}

int ZoArrayPVoid::append(void* block) { return insertChecked(blocks_, blocks_.size(), block); }

void* ZoArrayPVoid::removeAt(std::size_t index)
{
    if (index >= blocks_.size())
        return nullptr;
    void* block = blocks_[index];
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(index));
    return block;
}

void ZoArrayPVoid::freeAll()
{
    for (void* block : blocks_)
        freeMemory(block);
    blocks_.clear();
}

// ---- ZoSortedArray

bool ZoSortedArray::find(const ZoObject& element, std::size_t& position) const
{
    position = 0;
    if (elements_.empty() || element.compare(*elements_.front()) < 0)
        return false;
    std::size_t low = 0;
    std::size_t high = elements_.size();  // one past the last candidate
    while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        int answer = element.compare(*elements_[middle]);
        if (answer == 0) {
            position = middle;
            return true;
        }
        if (answer > 0)
            low = middle + 1;
        else
            high = middle;
    }
    position = low;
    return false;
}

std::size_t ZoSortedArray::lastEqual(const ZoObject& element, std::size_t index) const
{
    while (index + 1 < elements_.size() && element.compare(*elements_[index + 1]) == 0)
        ++index;
    return index;
}

int ZoSortedArray::insert(ZoObject* element)
{
    if (appendMode_ || elements_.empty())
        return append(element);
    std::size_t position = 0;
    if (find(*element, position))
        position = lastEqual(*element, position) + 1;
    return insertAt(element, position);
}

int ZoSortedArray::sort()
{
    ZoSort sorter(sizeof(ZoObject*));
    sorter.addKey(ZoSort::kObjectKey, 0, sizeof(ZoObject*));
    sorter.setRecords(elements_.size(), elements_.data());
    return sorter.sort();
}

int ZoSortedArray::enableSorting()
{
    appendMode_ = false;
    return elements_.size() > 1 ? sort() : 0;
}

void ZoSortedArray::deleteDuplicates()
{
    if (elements_.size() < 2)
        return;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < elements_.size(); ++i) {
        if (elements_[i]->compare(*elements_[kept]) == 0) {
            if (ownsElements())
                delete elements_[i];
        } else {
            elements_[++kept] = elements_[i];
        }
    }
    elements_.resize(kept + 1);
}

// ---- ZoSort

int ZoSort::addKey(std::uint16_t kind, std::size_t offset, std::size_t length)
{
    if (keyCount_ >= kMaxKeys) {
        raiseError(kMsgSortTooManyKeys);
        return 1;
    }
    // Only the object comparison exists; a key that does not hold a whole pointer inside the
    // record would read past it.
    if (kind != kObjectKey || length != sizeof(ZoObject*) || offset > recordSize_ ||
        recordSize_ - offset < sizeof(ZoObject*))
        return 1;
    keys_[keyCount_++] = Key{kind, offset};
    return 0;
}

void ZoSort::setRecords(std::size_t count, void* records)
{
    count_ = count;
    records_ = static_cast<unsigned char*>(records);
    sorted_ = false;
}

int ZoSort::compareRecords(const unsigned char* a, const unsigned char* b) const
{
    for (std::size_t k = 0; k < keyCount_; ++k) {
        const ZoObject* objectA = nullptr;
        const ZoObject* objectB = nullptr;
        std::memcpy(&objectA, a + keys_[k].offset, sizeof objectA);
        std::memcpy(&objectB, b + keys_[k].offset, sizeof objectB);
        if (int answer = objectA->compare(*objectB))
            return answer;
    }
    return 0;
}

int ZoSort::sort()
{
    if (sorted_)
        return 0;
    if (count_ < 2 || keyCount_ == 0 || !records_) {
        sorted_ = true;
        return 0;
    }
    // An array of object pointers sorted by its one object key: sorted directly.
    if (recordSize_ == sizeof(ZoObject*) && keyCount_ == 1 && keys_[0].offset == 0) {
        auto** first = reinterpret_cast<ZoObject**>(records_);
        std::stable_sort(first, first + count_, objectLess);
        sorted_ = true;
        return 0;
    }
    // Other records: sort their addresses, then lay the records out in that order.
    try {
        std::vector<const unsigned char*> order(count_);
        for (std::size_t i = 0; i < count_; ++i)
            order[i] = records_ + i * recordSize_;
        std::stable_sort(order.begin(), order.end(),
                         [this](const unsigned char* a, const unsigned char* b) { return compareRecords(a, b) < 0; });
        std::vector<unsigned char> laidOut(count_ * recordSize_);
        for (std::size_t i = 0; i < count_; ++i)
            std::memcpy(laidOut.data() + i * recordSize_, order[i], recordSize_);
        std::memcpy(records_, laidOut.data(), laidOut.size());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
    sorted_ = true;
    return 0;
}

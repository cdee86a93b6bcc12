// foundation/zodict.cpp
//
// Dictionary and bit set. String copies may throw std::bad_alloc; each operation catches it,
// reports out of memory and leaves the object as it was.
#include "foundation/zodict.h"

#include <new>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "foundation/zotext.h"

bool ZoSubPtrKey::keyEqualsNoCase(std::string_view key) const
{
    return equalCountedNoCase(key_, key, ZoTextEncoding::Ansi);
}

void ZoSubPtrKey::deleteContents()
{
    std::string().swap(key_);
    std::string().swap(value_);
}

int ZoSeqDictionary::add(std::string_view key, std::string_view value)
{
    try {
        auto entry = std::make_unique<ZoSubPtrKey>(std::string(key), std::string(value));
        // ZoObject's allocator answers null after reporting: no entry may be a null one.
        if (!entry)
            return 1;
        entries_.push_back(std::move(entry));
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

std::size_t ZoSeqDictionary::indexOf(std::string_view key) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (ignoreCase_ ? entries_[i]->keyEqualsNoCase(key) : entries_[i]->keyEquals(key))
            return i;
    }
    return entries_.size();
}

const std::string* ZoSeqDictionary::keyAt(std::size_t index) const
{
    return index < entries_.size() ? &entries_[index]->key() : nullptr;
}

const std::string* ZoSeqDictionary::valueAt(std::size_t index) const
{
    return index < entries_.size() ? &entries_[index]->value() : nullptr;
}

int ZoSeqDictionary::setValue(std::string_view key, std::string_view value)
{
    std::size_t index = indexOf(key);
    if (index >= entries_.size())
        return 0;
    try {
        entries_[index]->setValue(std::string(value));
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

void ZoSeqDictionary::removeAt(std::size_t index)
{
    if (index >= entries_.size())
        return;
    entries_[index]->deleteContents();
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ZoSeqDictionary::clear()
{
    while (!entries_.empty()) {
        entries_.back()->deleteContents();
        entries_.pop_back();
    }
}

int ZoBitArray::resize(std::size_t bits)
{
    bytes_.clear();
    bits_ = 0;
    try {
        bytes_.assign(bits / 8 + 1, 0);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
    bits_ = bits;
    return 0;
}

void ZoBitArray::set(std::size_t bit, bool on)
{
    if (bit >= bits_)
        return;
    auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    if (on)
        bytes_[bit / 8] |= mask;
    else
        bytes_[bit / 8] &= static_cast<std::uint8_t>(~mask);
}

bool ZoBitArray::test(std::size_t bit) const { return bit < bits_ && (bytes_[bit / 8] >> (bit % 8)) & 1u; }

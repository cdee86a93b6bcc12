// foundation/zodict.cpp
//
// Dictionary and bit set. String copies may throw std::bad_alloc; each operation catches it,
// reports out of memory and leaves the object as it was.
#include "foundation/zodict.h"

#include <cstring>
#include <new>

#include "foundation/zoerror.h"
#include "foundation/zomemory.h"
#include "foundation/zotext.h"

namespace {
// Overwrites every byte the string holds, its unused capacity included: a shorter value
// assigned before may have left the end of a longer secret there.
void wipe(std::string& text) noexcept
{
    explicit_bzero(text.data(), text.capacity());
    text.clear();
}
}  // namespace

bool ZoSubPtrKey::keyEqualsNoCase(std::string_view key) const
{
    return equalCountedNoCase(key_, key, ZoTextEncoding::Ansi);
}

void ZoSubPtrKey::setValue(std::string_view value)
{
    // A copy made first keeps the old value when the copy fails.
    std::string copy(value);
    wipe(value_);
    value_.swap(copy);
}

void ZoSubPtrKey::deleteContents()
{
    wipe(key_);
    wipe(value_);
}

std::size_t ZoSeqDictionary::hashOf(std::string_view key) const noexcept
{
    // Case folding keeps bytes below 0x80 among themselves and never maps one onto a byte above:
    // ASCII folded to lower case and every other byte as one and the same value give keys that
    // compare equal the same hash in every code page.
    std::size_t hash = 14695981039346656037ull;
    for (const char c : key) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            byte = 0x80;
        else if (ignoreCase_ && byte >= 'A' && byte <= 'Z')
            byte = static_cast<unsigned char>(byte + ('a' - 'A'));
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

int ZoSeqDictionary::rebuildIndex()
{
    index_.clear();
    indexed_ = false;
    try {
        index_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            index_.emplace(hashOf(entries_[i]->key()), i);
    } catch (const std::bad_alloc&) {
        index_.clear();
        reportOutOfMemory();
        return 1;
    }
    indexed_ = true;
    return 0;
}

int ZoSeqDictionary::add(std::string_view key, std::string_view value)
{
    try {
        // Room first, so the push below cannot fail once the index holds the entry.
        if (entries_.size() == entries_.capacity())
            entries_.reserve(2 * entries_.size() + 1);
        std::unique_ptr<ZoSubPtrKey> entry = makeOrReport<ZoSubPtrKey>(key, value);
        if (!entry)
            return 1;
        if (indexed_)
            index_.emplace(hashOf(key), entries_.size());
        entries_.push_back(std::move(entry));
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    }
}

std::size_t ZoSeqDictionary::indexOf(std::string_view key) const
{
    auto matches = [&](std::size_t i) {
        return ignoreCase_ ? entries_[i]->keyEqualsNoCase(key) : entries_[i]->keyEquals(key);
    };
    if (!indexed_) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (matches(i))
                return i;
        return entries_.size();
    }
    std::size_t first = entries_.size();
    const auto [from, to] = index_.equal_range(hashOf(key));
    for (auto it = from; it != to; ++it)
        if (it->second < first && matches(it->second))
            first = it->second;
    return first;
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
    const std::size_t index = indexOf(key);
    return index < entries_.size() ? setValueAt(index, value) : 0;
}

int ZoSeqDictionary::setValueAt(std::size_t index, std::string_view value)
{
    if (index >= entries_.size())
        return 0;
    try {
        entries_[index]->setValue(value);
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
    // The indexes after it moved down by one.
    rebuildIndex();
}

void ZoSeqDictionary::clear()
{
    while (!entries_.empty()) {
        entries_.back()->deleteContents();
        entries_.pop_back();
    }
    index_.clear();
    indexed_ = true;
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

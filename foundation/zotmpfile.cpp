// foundation/zotmpfile.cpp
//
// The store's page cache is two-way set-associative: page p can only live in slot
// p mod slots, in one of the slot's two places, and a miss replaces the place used less
// recently, writing it to the file first when it was modified. A write that covers a whole page
// never reads the page from the file, and a page the file never received is not read at all.
#include "foundation/zotmpfile.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

namespace {
constexpr std::uint32_t kModifiedA = 1;
constexpr std::uint32_t kModifiedB = 2;
constexpr std::uint32_t kBUsedLast = 4;
constexpr std::size_t kSlotBytes = 2 * ZoTmpFile::kPageSize;
// A place that holds no page: page numbers stay below 2^64 / 2048.
constexpr std::uint64_t kNoPage = ~std::uint64_t{0};
}  // namespace

ZoTmpFile::ZoTmpFile(std::uint16_t cacheSize, bool noLocking)
    : cacheSize_(cacheSize), slotCount_(static_cast<std::uint32_t>(cacheSize / kSlotBytes))
{
    assert(slotCount_ != 0 && (slotCount_ & (slotCount_ - 1)) == 0);
    lock_.setNoLocking(noLocking);
}

ZoTmpFile::~ZoTmpFile() { reset(false); }

bool ZoTmpFile::makeCache()
{
    if (!pages_) {
        pages_ = allocBlockOrReport<char>(cacheSize_);
        if (!pages_)
            return false;
    }
    if (!slots_) {
        slots_ = allocBlockOrReport<Slot>(slotCount_);
        if (!slots_)
            return false;
        std::fill_n(slots_.get(), slotCount_, Slot{kNoPage, kNoPage, 0});
    }
    return true;
}

int ZoTmpFile::write(std::uint64_t offset, const void* data, std::size_t length)
{
    ZoLockGuard guard(lock_);
    if (!makeCache())
        return 1;
    const char* from = static_cast<const char*>(data);
    std::uint64_t at = offset;
    for (std::size_t left = length; left != 0;) {
        const std::size_t inPage = static_cast<std::size_t>(at % kPageSize);
        const std::size_t n = std::min(kPageSize - inPage, left);
        char* page = findPage(at / kPageSize, true, n == kPageSize);
        if (!page)
            return 1;
        std::memcpy(page + inPage, from, n);
        from += n;
        at += n;
        left -= n;
    }
    size_ = std::max(size_, offset + length);
    return 0;
}

int ZoTmpFile::read(std::uint64_t offset, void* buffer, std::size_t length)
{
    ZoLockGuard guard(lock_);
    if (!makeCache())
        return 1;
    char* to = static_cast<char*>(buffer);
    std::uint64_t at = offset;
    for (std::size_t left = length; left != 0;) {
        const std::size_t inPage = static_cast<std::size_t>(at % kPageSize);
        const std::size_t n = std::min(kPageSize - inPage, left);
        const char* page = findPage(at / kPageSize, false, false);
        if (!page)
            return 1;
        std::memcpy(to, page + inPage, n);
        to += n;
        at += n;
        left -= n;
    }
    return 0;
}

void ZoTmpFile::reset(bool keepBuffer)
{
    ZoLockGuard guard(lock_);
    slots_.reset();
    if (!keepBuffer)
        pages_.reset();
    // The file was unlinked when it was made: closing it is what frees its disk space.
    bosFileClose(file_);
    file_ = 0;
    size_ = 1;
    filePages_ = 0;
}

char* ZoTmpFile::findPage(std::uint64_t page, bool writing, bool wholePage)
{
    const std::uint32_t index = static_cast<std::uint32_t>(page & (slotCount_ - 1));
    Slot& slot = slots_.get()[index];
    char* placeA = pages_.get() + index * kSlotBytes;
    char* placeB = placeA + kPageSize;
    if (slot.pageA == page) {
        slot.flags &= ~kBUsedLast;
        slot.flags |= writing ? kModifiedA : 0;
        return placeA;
    }
    if (slot.pageB == page) {
        slot.flags |= kBUsedLast | (writing ? kModifiedB : 0);
        return placeB;
    }
    const bool replaceA = slot.flags & kBUsedLast;
    char* place = replaceA ? placeA : placeB;
    std::uint64_t& held = replaceA ? slot.pageA : slot.pageB;
    const std::uint32_t modified = replaceA ? kModifiedA : kModifiedB;
    if (slot.flags & modified) {
        if (spillPage(held, place) != 0)
            return nullptr;
        slot.flags &= ~modified;
    }
    if (!(writing && wholePage) && loadPage(page, place) != 0) {
        // The place's bytes may be half overwritten: it must not answer for its old page.
        held = kNoPage;
        return nullptr;
    }
    held = page;
    slot.flags = replaceA ? (slot.flags & ~kBUsedLast) : (slot.flags | kBUsedLast);
    slot.flags |= writing ? modified : 0;
    return place;
}

int ZoTmpFile::spillPage(std::uint64_t page, const char* bytes)
{
    if (file_ == 0) {
        std::string name;
        if (bosFileOpen(name, kBosFileTemporary | kBosFileReadWrite | kBosFileDeleteOnClose, &file_) != 0)
            return 1;
    }
    if (bosFileWrite(file_, page * kPageSize, bytes, kPageSize) != 0)
        return 1;
    filePages_ = std::max(filePages_, page + 1);
    return 0;
}

int ZoTmpFile::loadPage(std::uint64_t page, char* bytes)
{
    if (page >= filePages_)
        return 0;
    std::size_t got = 0;
    return bosFileRead(file_, page * kPageSize, bytes, kPageSize, &got);
}

// foundation/zotmpfile.h
//
// A byte-addressed store for data of unknown size (parameter pieces, cached rows, result sets on
// their way to a file). Recent 2048-byte pages stay in a small page cache; a modified page goes
// to a temporary file only when the cache needs its place, so a store that stays within the
// cache never touches the disk. The file is made at the first spill, unlinked at once (nothing
// is left behind after a crash, and it has mode 0600), and released by reset or destruction.
// Offsets, sizes and page numbers are 64-bit: a store may grow past 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/bos.h"
#include "foundation/zomemory.h"
#include "foundation/zoobject.h"
#include "foundation/zothread.h"

class ZoTmpFile : public ZoObject {
public:
    static constexpr std::size_t kPageSize = 2048;
    // What every user of the store keeps in memory.
    static constexpr std::uint16_t kDefaultCacheSize = 32768;

    // The cache holds cacheSize / 4096 slots of two pages each; that count must be a power of
    // two. Every user works from one call at a time and asks for no locking.
    explicit ZoTmpFile(std::uint16_t cacheSize = kDefaultCacheSize, bool noLocking = true);
    ~ZoTmpFile() override;
    ZoTmpFile(const ZoTmpFile&) = delete;
    ZoTmpFile& operator=(const ZoTmpFile&) = delete;

    // Both answer 0, or 1 after a diagnostic (out of memory, or the file failed); the bytes
    // copied before a failure stay. Bytes never written read back with no defined value.
    int write(std::uint64_t offset, const void* data, std::size_t length);
    int read(std::uint64_t offset, void* buffer, std::size_t length);
    // Forgets all data and releases the file; keepBuffer keeps the page memory for reuse.
    void reset(bool keepBuffer = false);

    // The largest end offset of any write; 1 while nothing has been written.
    std::uint64_t size() const { return size_; }

private:
    struct Slot {
        std::uint64_t pageA;
        std::uint64_t pageB;
        std::uint32_t flags;
    };
    // The page's bytes in the cache, read from the file when needed; null after a diagnostic.
    char* findPage(std::uint64_t page, bool writing, bool wholePage);
    int spillPage(std::uint64_t page, const char* bytes);
    int loadPage(std::uint64_t page, char* bytes);
    bool makeCache();

    std::uint16_t cacheSize_;
    std::uint32_t slotCount_;
    std::uint64_t size_ = 1;
    // Pages the file holds room for (the highest page spilled + 1); a page at or beyond it has
    // never been spilled, so nothing needs reading for it.
    std::uint64_t filePages_ = 0;
    ZoFileHandle file_ = 0;
    ZoBlock<Slot> slots_;
    ZoBlock<char> pages_;
    ZoCriticalSection lock_;
};

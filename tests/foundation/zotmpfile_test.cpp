// The temporary store: data that fits the page cache never makes a file; more spills to one
// private, already unlinked file and reads back byte for byte; offsets past 4 GiB keep their
// own file places; reset and destruction release the file; a failing file loses no cached page.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/bos.h"
#include "foundation/zotmpfile.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "scratch_tmpdir.h"

namespace {
std::vector<char> pattern(std::size_t n, unsigned seed)
{
    std::vector<char> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed) ^ (i >> 11));
    return bytes;
}

std::vector<char> readBack(ZoTmpFile& store, std::uint64_t offset, std::size_t n)
{
    std::vector<char> bytes(n);
    EXPECT_EQ(store.read(offset, bytes.data(), n), 0);
    return bytes;
}

std::atomic<int> gReads{0};
long countingRead(int fd, void* buffer, std::size_t size, std::uint64_t position)
{
    ++gReads;
    return zo_file_test::systemRead(fd, buffer, size, position);
}

// Restores the system's calls when a test ends, also after a failed expectation.
struct FileHooks {
    ~FileHooks()
    {
        zo_file_test::setReadCall(nullptr);
        zo_file_test::setWriteCall(nullptr);
    }
};
}  // namespace

TEST(ZoTmpFile, DataWithinTheCacheMakesNoFile)
{
    ScratchTmpDir tmp;
    DiagnosticsCapture diagnostics;
    ZoTmpFile store;
    const std::vector<char> data = pattern(10000, 1);
    ASSERT_EQ(store.write(0, data.data(), data.size()), 0);
    EXPECT_EQ(store.size(), 10000u);
    EXPECT_EQ(readBack(store, 0, data.size()), data);
    // Pages that were never written or spilled read without error (their bytes are undefined).
    std::vector<char> unwritten(5000);
    EXPECT_EQ(store.read(1000000, unwritten.data(), unwritten.size()), 0);
    EXPECT_TRUE(tmp.openFiles().empty());
    EXPECT_EQ(tmp.entryCount(), 0u);
    EXPECT_EQ(diagnostics.count(), 0u);
}

TEST(ZoTmpFile, SpillsToAPrivateUnlinkedFileAndReadsEveryByteBack)
{
    ScratchTmpDir tmp;
    FileHooks hooks;
    DiagnosticsCapture diagnostics;
    ZoTmpFile store;
    gReads = 0;
    zo_file_test::setReadCall(countingRead);
    const std::vector<char> data = pattern(40000, 2);
    ASSERT_EQ(store.write(0, data.data(), data.size()), 0);
    EXPECT_EQ(gReads, 0) << "a write that covers whole pages reads nothing from the file";

    const auto files = tmp.openFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].target.rfind(tmp.path() + "/zo", 0), 0u) << files[0].target;
    EXPECT_NE(files[0].target.find(" (deleted)"), std::string::npos) << "unlinked at once";
    EXPECT_EQ(tmp.entryCount(), 0u);
    struct stat info {};
    ASSERT_EQ(::fstat(files[0].fd, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(::fcntl(files[0].fd, F_GETFD) & FD_CLOEXEC);

    // One byte at 100000 (page 48, slot 0) replaces the place of slot 0 used less recently.
    const char one = 'x';
    ASSERT_EQ(store.write(100000, &one, 1), 0);
    EXPECT_EQ(store.size(), 100001u);
    EXPECT_EQ(readBack(store, 0, data.size()), data);
    EXPECT_EQ(readBack(store, 100000, 1), std::vector<char>{one});
    // Reading at odd offsets across page ends.
    EXPECT_EQ(readBack(store, 2047, 4099), std::vector<char>(data.begin() + 2047, data.begin() + 2047 + 4099));
    EXPECT_GT(gReads, 0);
    EXPECT_EQ(diagnostics.count(), 0u);
}

TEST(ZoTmpFile, OffsetsPastFourGibibytesKeepTheirOwnPlaces)
{
    ScratchTmpDir tmp;
    ZoTmpFile store;
    const std::uint64_t high = (std::uint64_t{5} << 30) + 100;
    const std::uint64_t low = high - (std::uint64_t{1} << 32);  // same 32-bit offset, same slot
    const std::uint64_t nextInSlot = 8 * ZoTmpFile::kPageSize;
    ASSERT_EQ(store.write(high, "H", 1), 0);
    ASSERT_EQ(store.write(low, "L", 1), 0);
    // Two more pages of the slot push both out to the file.
    ASSERT_EQ(store.write(high + nextInSlot, "1", 1), 0);
    ASSERT_EQ(store.write(high + 2 * nextInSlot, "2", 1), 0);
    ASSERT_EQ(tmp.openFiles().size(), 1u);
    EXPECT_EQ(store.size(), high + 2 * nextInSlot + 1);
    for (auto [offset, expected] :
         {std::pair{high, 'H'}, {low, 'L'}, {high + nextInSlot, '1'}, {high + 2 * nextInSlot, '2'}, {high, 'H'}}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(readBack(store, offset, 1), std::vector<char>{expected});
    }
}

TEST(ZoTmpFile, ResetAndDestructionReleaseTheFile)
{
    ScratchTmpDir tmp;
    const std::vector<char> data = pattern(40000, 3);
    for (bool keepBuffer : {false, true}) {
        SCOPED_TRACE(keepBuffer);
        ZoTmpFile store;
        ASSERT_EQ(store.write(0, data.data(), data.size()), 0);
        ASSERT_EQ(tmp.openFiles().size(), 1u);
        store.reset(keepBuffer);
        EXPECT_TRUE(tmp.openFiles().empty());
        EXPECT_EQ(store.size(), 1u);
        // The store works again after the reset, with a file of its own.
        const std::vector<char> other = pattern(40000, 4);
        ASSERT_EQ(store.write(0, other.data(), other.size()), 0);
        EXPECT_EQ(readBack(store, 0, other.size()), other);
        EXPECT_EQ(tmp.openFiles().size(), 1u);
    }
    EXPECT_TRUE(tmp.openFiles().empty()) << "destruction closes the file";
}

namespace {
std::atomic<bool> gFailWrites{false};
long failingWrite(int fd, const void* data, std::size_t size, std::uint64_t position)
{
    if (gFailWrites) {
        errno = ENOSPC;
        return -1;
    }
    return zo_file_test::systemWrite(fd, data, size, position);
}
long scribblingFailedRead(int, void* buffer, std::size_t size, std::uint64_t)
{
    std::memset(buffer, '?', size);
    errno = EIO;
    return -1;
}
}  // namespace

TEST(ZoTmpFile, AFailingFileLosesNoCachedPage)
{
    ScratchTmpDir tmp;
    FileHooks hooks;
    DiagnosticsCapture diagnostics;
    ZoTmpFile store;
    const std::vector<char> data = pattern(32768, 5);  // every place of the cache, all modified
    ASSERT_EQ(store.write(0, data.data(), data.size()), 0);

    // A spill that fails leaves the page it should have written in the cache, still modified.
    gFailWrites = true;
    zo_file_test::setWriteCall(failingWrite);
    const std::vector<char> more = pattern(ZoTmpFile::kPageSize, 6);
    EXPECT_EQ(store.write(data.size(), more.data(), more.size()), 1);
    EXPECT_EQ(diagnostics.lastId(), kMsgFileSystemError);
    gFailWrites = false;
    ASSERT_EQ(store.write(data.size(), more.data(), more.size()), 0);

    // Reading page 0 again evicts page 8 (spilled first) into a read that fails and scribbles
    // over the place: the place must then answer for no page, not for page 8.
    zo_file_test::setReadCall(scribblingFailedRead);
    std::vector<char> page(ZoTmpFile::kPageSize);
    EXPECT_EQ(store.read(0, page.data(), page.size()), 1);
    zo_file_test::setReadCall(nullptr);
    const std::size_t page8 = 8 * ZoTmpFile::kPageSize;
    EXPECT_EQ(readBack(store, page8, page.size()),
              std::vector<char>(data.begin() + page8, data.begin() + page8 + page.size()));
    EXPECT_EQ(readBack(store, 0, data.size()), data);
    EXPECT_EQ(readBack(store, data.size(), more.size()), more);
}

// Files and system services: the errno table by name, the pieces a long write goes out in and
// what a short piece reports, opening, deleting and renaming with the names in their messages,
// temporary files, and a file's size and date.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/bos.h"
#include "resources/tzmessageids.h"
#include "scratch_tmpdir.h"
#include "support/diagnostics_capture.h"

// Feeds bosMapError one errno at a time and checks that exactly one message comes out, with the
// expected id. An errno with no message of its own, such as ENOSPC, falls to kMsgFileSystemError,
// whose text must carry the number.
TEST(BosMapError, MapsErrnoByName)
{
    struct Case {
        int error;
        std::uint32_t id;
        const char* shown;  // a text the message carries, or null
    };
    const Case cases[] = {
        {ENOENT, kMsgFileNotFound, "data.xml"},
        {EBADF, kMsgFileBadHandle, nullptr},
        {ENOMEM, kMsgFileOutOfMemory, nullptr},
        {EACCES, kMsgFileAccessDenied, "data.xml"},
        {EMFILE, kMsgFileTooManyOpen, nullptr},
        {EDEADLK, kMsgFileWouldDeadlock, nullptr},
        // 36 is a deadlock elsewhere but a name too long here: only the name decides.
        {ENAMETOOLONG, kMsgFileSystemError, "36"},
        {ENOSPC, kMsgFileSystemError, "28"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A fresh capture for each case keeps the count at one and lastId free of the case before.
        DiagnosticsCapture diagnostics;
        bosMapError(c.error, "data.xml");
        ASSERT_EQ(diagnostics.count(), 1u);
        EXPECT_EQ(diagnostics.lastId(), c.id);
        if (c.shown) {
            EXPECT_NE(diagnostics.lastText().find(c.shown), std::string::npos) << diagnostics.lastText();
        }
    }
}

namespace {
// One call as recordingWrite saw it. The defaulted comparison lets EXPECT_EQ compare whole
// vectors, so number, order, size and position of the pieces are checked together.
struct Piece {
    std::size_t size;
    std::uint64_t position;
    bool operator==(const Piece&) const = default;
};
std::vector<Piece> gPieces;
// How each call answers: -1 the whole piece, else at most that many bytes (0 and short pieces).
long gAnswer = -1;
int gErrno = 0;

// Stands in for the system write: it notes size and position and ignores handle and data, so no
// file is touched. The piece is recorded before the answer is chosen, so a failed call counts too.
// gErrno goes first: with it set, an answer of -1 means failure, not the whole piece.
long recordingWrite(int, const void*, std::size_t size, std::uint64_t position)
{
    gPieces.push_back({size, position});
    if (gErrno) {
        errno = gErrno;
        return -1;
    }
    return gAnswer < 0 ? static_cast<long>(size) : std::min(gAnswer, static_cast<long>(size));
}

// Installs recordingWrite for one scope and resets the three globals, so each block starts with no
// pieces. The destructor takes the hook out again; otherwise later tests that write real files
// would end up in recordingWrite.
struct WriteHook {
    WriteHook(long answer, int error)
    {
        gPieces.clear();
        gAnswer = answer;
        gErrno = error;
        zo_file_test::setWriteCall(recordingWrite);
    }
    ~WriteHook() { zo_file_test::setWriteCall(nullptr); }
};
}  // namespace

TEST(BosFileWrite, GoesOutInPiecesAndReportsShortOnes)
{
    const std::vector<char> data(70000, 'w');
    {
        WriteHook hook(-1, 0);
        DiagnosticsCapture diagnostics;
        EXPECT_EQ(bosFileWrite(1, 1000, data.data(), data.size()), 0);
        // 70000 bytes split into 65534 and the remaining 4466; the second piece starts at 1000 +
        // 65534 = 66534.
        EXPECT_EQ(gPieces, (std::vector<Piece>{{65534, 1000}, {4466, 66534}}));
        // The hook clears the list only when constructed, so a second write under the same hook
        // needs this.
        gPieces.clear();
        EXPECT_EQ(bosFileWrite(1, kBosCurrentPosition, data.data(), data.size()), 0);
        // kBosCurrentPosition is a marker and not an offset: it must reach every piece unchanged,
        // with no size added to it.
        EXPECT_EQ(gPieces, (std::vector<Piece>{{65534, kBosCurrentPosition}, {4466, kBosCurrentPosition}}));
        EXPECT_EQ(diagnostics.count(), 0u);
    }
    {
        // After a short piece the rest of it goes out, and the next piece starts where it ends.
        WriteHook hook(60000, 0);
        DiagnosticsCapture diagnostics;
        EXPECT_EQ(bosFileWrite(1, 0, data.data(), data.size()), 0);
        // The first call asks for 65534 bytes and gets 60000, so 70000 - 60000 = 10000 bytes
        // remain. They fit in one piece at 60000; the 5534 bytes left over are not sent
        // separately.
        EXPECT_EQ(gPieces, (std::vector<Piece>{{65534, 0}, {10000, 60000}}));
        EXPECT_EQ(diagnostics.count(), 0u);
    }
    struct Case {
        long answer;
        int error;
        std::uint32_t id;
    };
    // A write of 0 bytes without an errno has its own message and ends the loop, while -1 goes by
    // errno. Each failure returns 1 and leaves exactly one message.
    for (const Case& c : {Case{0, 0, kMsgFileWroteNothing}, Case{-1, EBADF, kMsgFileBadHandle},
                          Case{-1, ENOSPC, kMsgFileSystemError}}) {
        SCOPED_TRACE(c.id);
        WriteHook hook(c.answer, c.error);
        DiagnosticsCapture diagnostics;
        EXPECT_EQ(bosFileWrite(1, 0, data.data(), data.size()), 1);
        EXPECT_EQ(gPieces.size(), 1u) << "no piece after the failed one";
        EXPECT_EQ(diagnostics.messageIds(), std::vector<std::uint32_t>{c.id});
    }
}

TEST(BosFile, OpensReadsWritesDeletesAndRenamesWithTheNameInEachMessage)
{
    ScratchTmpDir dir;
    const std::string missing = dir.path() + "/missing.dat";
    std::string name = missing;
    // Starts nonzero so that the check below proves a failed open sets the handle to 0.
    ZoFileHandle handle = 7;
    {
        DiagnosticsCapture diagnostics(DiagnosticsCapture::Texts::FirstParameter);
        EXPECT_EQ(bosFileOpen(name, kBosFileReadWrite, &handle), 1);
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(diagnostics.lastId(), kMsgFileCannotOpen);
        EXPECT_EQ(diagnostics.lastText(), missing);
        name = dir.path() + "/no/such/dir.dat";
        EXPECT_EQ(bosFileOpen(name, kBosFileCreate | kBosFileReadWrite, &handle), 1);
        EXPECT_EQ(diagnostics.lastId(), kMsgFileCannotCreate);
        EXPECT_EQ(diagnostics.lastText(), name);
    }

    DiagnosticsCapture diagnostics(DiagnosticsCapture::Texts::FirstParameter);
    name = dir.path() + "/Data.XML";  // kept as written: nothing changes a name's case
    ASSERT_EQ(bosFileOpen(name, kBosFileCreate | kBosFileReadWrite, &handle), 0);
    ASSERT_NE(handle, 0);
    // A handle is the descriptor plus one, which keeps 0 free to mean no file even though
    // descriptor 0 is valid.
    EXPECT_TRUE(::fcntl(handle - 1, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(bosFileWrite(handle, kBosCurrentPosition, "hello", 5), 0);
    // Writing at 10 after five bytes at the start leaves a gap from 5 to 9, so the file's size is
    // 10 + 5 = 15, as checked below.
    EXPECT_EQ(bosFileWrite(handle, 10, "world", 5), 0);
    char buffer[32] = {};
    std::size_t got = 0;
    EXPECT_EQ(bosFileRead(handle, 10, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(std::string(buffer, got), "world") << "a read stops at the end of the file";
    EXPECT_EQ(bosFileClose(handle), 0);
    // Closing handle 0 succeeds, so cleanup needs no check for a file that was never opened.
    EXPECT_EQ(bosFileClose(0), 0);
    EXPECT_EQ(bosFileOpen(name, kBosFileCreate | kBosFileExclusive, &handle), 1);
    EXPECT_EQ(diagnostics.lastId(), kMsgFileCannotCreate);

    EXPECT_TRUE(bosFileExists(name.c_str()));
    // Only the file counts as existing; a directory does not.
    EXPECT_FALSE(bosFileExists(dir.path().c_str()));
    EXPECT_FALSE(bosFileExists(missing.c_str()));
    // Ten characters of month, day and year plus the terminating null; the date is compared in
    // UTC.
    char date[11] = {};
    std::uint64_t size = 0;
    ASSERT_EQ(bosFileSizeAndDate(name.c_str(), date, &size), 0);
    EXPECT_EQ(size, 15u);
    std::time_t now = std::time(nullptr);
    std::tm today{};
    ::gmtime_r(&now, &today);
    char expected[11];
    std::strftime(expected, sizeof expected, "%m/%d/%Y", &today);
    EXPECT_STREQ(date, expected);
    EXPECT_EQ(bosFileSizeAndDate(missing.c_str(), date, &size), 1);

    // A rename replaces the file of the new name; a failed one names both files.
    const std::string target = dir.path() + "/target.xml";
    std::ofstream(target) << "old";
    EXPECT_EQ(bosRenameFile(name.c_str(), target.c_str()), 0);
    EXPECT_FALSE(bosFileExists(name.c_str()));
    std::ifstream in(target);
    // 15 bytes, not the 3 of "old", show that the content moved along with the name.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).size(), 15u);
    diagnostics.list().clear();
    EXPECT_EQ(bosRenameFile(missing.c_str(), target.c_str()), 1);
    EXPECT_EQ(diagnostics.lastId(), kMsgFileCannotRename);

    // Drops the rename's message so that the zero count below speaks for the two deletes alone.
    diagnostics.list().clear();
    EXPECT_EQ(bosFileDelete(target.c_str()), 0);
    EXPECT_FALSE(bosFileExists(target.c_str()));
    EXPECT_EQ(bosFileDelete(missing.c_str()), 0) << "a file that is not there is deleted";
    EXPECT_EQ(diagnostics.count(), 0u);
    EXPECT_EQ(bosFileDelete(dir.path().c_str()), 1);
    EXPECT_EQ(diagnostics.lastId(), kMsgFileCannotDelete);
    EXPECT_EQ(diagnostics.lastText(), dir.path());
}

TEST(BosFile, TemporaryFilesArePrivateAndCanBeGoneAtOnce)
{
    ScratchTmpDir dir;
    DiagnosticsCapture diagnostics;
    for (bool deleteOnClose : {false, true}) {
        SCOPED_TRACE(deleteOnClose);
        // Left empty: for a temporary file the open chooses the name and hands it back here.
        std::string name;
        ZoFileHandle handle = 0;
        const std::uint32_t flags =
            kBosFileTemporary | kBosFileReadWrite | (deleteOnClose ? kBosFileDeleteOnClose : 0u);
        ASSERT_EQ(bosFileOpen(name, flags, &handle), 0);
        EXPECT_EQ(name.rfind(dir.path() + "/zo", 0), 0u) << name;
        struct stat info {};
        ASSERT_EQ(::fstat(handle - 1, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // With kBosFileDeleteOnClose the name is already gone while the handle is open, yet the
        // write and close below still succeed.
        EXPECT_EQ(bosFileExists(name.c_str()), !deleteOnClose);
        EXPECT_EQ(bosFileWrite(handle, 0, "abc", 3), 0);
        EXPECT_EQ(bosFileClose(handle), 0);
        // Succeeds in both rounds, since deleting a missing file is no error, and leaves the
        // directory empty for the count at the end.
        EXPECT_EQ(bosFileDelete(name.c_str()), 0);
    }
    EXPECT_EQ(dir.entryCount(), 0u);
    EXPECT_EQ(diagnostics.count(), 0u);
}

// foundation/bos.h
//
// Files and system services over POSIX. A file handle is the descriptor plus 1, so 0 means no
// file; every failure is posted to the calling thread's diagnostics list with the file's name
// and answered with 1. Positions and sizes are 64-bit. errno values are mapped by their names,
// never by number, and a path is used exactly as given: nothing upper-cases or rewrites it.
// Descriptors are always close-on-exec, so a child of the host process never inherits one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using ZoFileHandle = std::int32_t;

// Flags of bosFileOpen. The sharing modes of other platforms have no equivalent here.
enum ZoFileOpenFlag : std::uint32_t {
    kBosFileCreate = 0x1,  // create, truncating an existing file
    kBosFileReadWrite = 0x2,  // else read only
    kBosFileCreateIfMissing = 0x4,
    kBosFileExclusive = 0x20,  // with kBosFileCreate: fail when the file exists
    kBosFileTemporary = 0x40,  // a new file "zoXXXXXX" in $TMPDIR (else /tmp), mode 0600
    kBosFileAppend = 0x4000,
    // The name is unlinked as soon as the file is open: the file lives until its descriptor is
    // closed, and a crash leaves nothing behind that another user could read.
    kBosFileDeleteOnClose = 0x40000000,
};

// The position argument of bosFileRead and bosFileWrite that means the current position.
inline constexpr std::uint64_t kBosCurrentPosition = ~std::uint64_t{0};
// The largest piece bosFileWrite hands to one write call.
inline constexpr std::size_t kBosWritePiece = 65534;

// Opens `name`, or with kBosFileTemporary makes a new temporary file and stores its path in
// `name`. 0 with the handle; 1 with handle 0 after message 1501 (creating) or 30040 (opening, or
// no temporary file could be made) with the name.
int bosFileOpen(std::string& name, std::uint32_t flags, ZoFileHandle* handle) noexcept;
// 0 for handle 0 or success; 1 after the errno message.
int bosFileClose(ZoFileHandle handle) noexcept;
// Reads up to `size` bytes (fewer only at the end of the file). 0 with the count, or 1 after the
// errno message.
int bosFileRead(ZoFileHandle handle, std::uint64_t position, void* buffer, std::size_t size,
                std::size_t* bytesRead) noexcept;
// Writes all bytes in pieces of at most kBosWritePiece; after a short piece the rest follows. 0, or
// 1 after the errno message, or message 1506 when a piece wrote nothing.
int bosFileWrite(ZoFileHandle handle, std::uint64_t position, const void* data, std::size_t size) noexcept;
// 0 when the file is gone afterwards or never existed; 1 after message 1502 with the name.
int bosFileDelete(const char* name) noexcept;
// Replaces an existing file of the new name. 0, or 1 after message 30042 with both names.
int bosRenameFile(const char* oldName, const char* newName) noexcept;
// True for a regular file, false for a directory or nothing.
bool bosFileExists(const char* path) noexcept;
// The file's size and its last-write date as "MM/DD/YYYY" (in UTC, as the file system keeps it);
// 1 when the file cannot be found.
int bosFileSizeAndDate(const char* path, char (&date)[11], std::uint64_t* size) noexcept;
// Posts the message of an errno value: the name goes with "not found" and "access denied".
void bosMapError(int error, const char* name) noexcept;

// The value of an environment variable, cut to size - 1 bytes and NUL-terminated in `buffer`;
// null when it is unset or empty.
const char* bosGetEnv(const char* name, char* buffer, std::size_t size) noexcept;

struct ZoDateTime {
    std::uint16_t day = 0;
    std::uint16_t month = 0;
    std::uint16_t year = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
};
// The local date and time.
void bosGetDateTime(ZoDateTime& now) noexcept;
// Sleeps (0 does not sleep); a signal does not cut the sleep short.
void bosSleep(std::uint16_t milliseconds) noexcept;
// dlopen of the name (RTLD_NOW, RTLD_LOCAL); null when it cannot be loaded. dlclose releases it.
void* bosLoadLibrary(const char* fileName) noexcept;

// Test hooks: replace the calls that move bytes to and from a descriptor (a position of
// kBosCurrentPosition means the current one); null restores the system's pread and pwrite.
namespace zo_file_test {
using ReadCall = long (*)(int fd, void* buffer, std::size_t size, std::uint64_t position);
using WriteCall = long (*)(int fd, const void* data, std::size_t size, std::uint64_t position);
void setReadCall(ReadCall call) noexcept;
void setWriteCall(WriteCall call) noexcept;
// The system's calls, for a hook that counts and passes on.
long systemRead(int fd, void* buffer, std::size_t size, std::uint64_t position) noexcept;
long systemWrite(int fd, const void* data, std::size_t size, std::uint64_t position) noexcept;
}  // namespace zo_file_test

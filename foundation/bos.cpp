// foundation/bos.cpp
//
// Files and system services over POSIX calls. Reads and writes go through pread and pwrite (or
// read and write at the current position) and carry on after EINTR, so a signal never shows as
// a failure or a short transfer. Temporary files come from mkostemp, which picks an
// unpredictable name, creates it exclusively with mode 0600 and never follows a planted link.
#include "foundation/bos.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

#include "foundation/zoerror.h"
#include "resources/tzmessageids.h"

namespace {
std::atomic<zo_file_test::ReadCall> gReadCall{nullptr};
std::atomic<zo_file_test::WriteCall> gWriteCall{nullptr};

long readCall(int fd, void* buffer, std::size_t size, std::uint64_t position)
{
    zo_file_test::ReadCall hook = gReadCall.load(std::memory_order_acquire);
    return hook ? hook(fd, buffer, size, position) : zo_file_test::systemRead(fd, buffer, size, position);
}

long writeCall(int fd, const void* data, std::size_t size, std::uint64_t position)
{
    zo_file_test::WriteCall hook = gWriteCall.load(std::memory_order_acquire);
    return hook ? hook(fd, data, size, position) : zo_file_test::systemWrite(fd, data, size, position);
}

int descriptorOf(ZoFileHandle handle) { return handle - 1; }

// The directory of temporary files: $TMPDIR when it is set and not empty, else /tmp.
std::string temporaryDirectory()
{
    char buffer[4096];
    const char* dir = bosGetEnv("TMPDIR", buffer, sizeof buffer);
    std::string path = dir ? dir : "/tmp";
    if (path.back() != '/')
        path += '/';
    return path;
}

int openFailed(const std::string& name, std::uint32_t flags, ZoFileHandle* handle)
{
    *handle = 0;
    raiseError((flags & kBosFileCreate) ? kMsgFileCannotCreate : kMsgFileCannotOpen)->addTextParam(name);
    return 1;
}
}  // namespace

int bosFileOpen(std::string& name, std::uint32_t flags, ZoFileHandle* handle) noexcept
{
    int fd = -1;
    try {
        if (flags & kBosFileTemporary) {
            name = temporaryDirectory() + "zoXXXXXX";
            fd = ::mkostemp(name.data(), O_CLOEXEC);
        } else {
            int mode = (flags & kBosFileReadWrite) ? O_RDWR : O_RDONLY;
            mode |= O_CLOEXEC;
            if (flags & kBosFileCreate)
                mode |= O_CREAT | ((flags & kBosFileExclusive) ? O_EXCL : O_TRUNC);
            if (flags & kBosFileCreateIfMissing)
                mode |= O_CREAT;
            if (flags & kBosFileAppend)
                mode |= O_APPEND;
            do {
                fd = ::open(name.c_str(), mode, 0666);
            } while (fd < 0 && errno == EINTR);
        }
        if (fd < 0)
            return openFailed(name, flags, handle);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        *handle = 0;
        return 1;
    }
    if (flags & kBosFileDeleteOnClose)
        ::unlink(name.c_str());
    *handle = fd + 1;
    return 0;
}

int bosFileClose(ZoFileHandle handle) noexcept
{
    if (handle == 0)
        return 0;
    // Linux releases the descriptor even when close reports EINTR: retrying could close a
    // descriptor another thread has just been given.
    if (::close(descriptorOf(handle)) != 0 && errno != EINTR) {
        bosMapError(errno, nullptr);
        return 1;
    }
    return 0;
}

int bosFileRead(ZoFileHandle handle, std::uint64_t position, void* buffer, std::size_t size,
                std::size_t* bytesRead) noexcept
{
    std::size_t done = 0;
    while (done < size) {
        std::uint64_t at = position == kBosCurrentPosition ? position : position + done;
        long n = readCall(descriptorOf(handle), static_cast<char*>(buffer) + done, size - done, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *bytesRead = done;
            bosMapError(errno, nullptr);
            return 1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    *bytesRead = done;
    return 0;
}

int bosFileWrite(ZoFileHandle handle, std::uint64_t position, const void* data, std::size_t size) noexcept
{
    std::size_t done = 0;
    while (done < size) {
        const std::size_t piece = std::min(size - done, kBosWritePiece);
        std::uint64_t at = position == kBosCurrentPosition ? position : position + done;
        long n = writeCall(descriptorOf(handle), static_cast<const char*>(data) + done, piece, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            bosMapError(errno, nullptr);
            return 1;
        }
        if (n == 0) {
            raiseError(kMsgFileWroteNothing);
            return 1;
        }
        // A short piece is no failure here (a signal, or the disk filling up): the rest goes in
        // the next call, which then reports the errno that stopped it.
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int bosFileDelete(const char* name) noexcept
{
    if (::unlink(name) == 0 || errno == ENOENT)
        return 0;
    raiseError(kMsgFileCannotDelete)->addTextParam(name);
    return 1;
}

int bosRenameFile(const char* oldName, const char* newName) noexcept
{
    if (::rename(oldName, newName) == 0)
        return 0;
    raiseError(kMsgFileCannotRename)->addTextParam(oldName)->addTextParam(newName);
    return 1;
}

bool bosFileExists(const char* path) noexcept
{
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

int bosFileSizeAndDate(const char* path, char (&date)[11], std::uint64_t* size) noexcept
{
    struct stat info {};
    struct tm written {};
    if (::stat(path, &info) != 0 || !::gmtime_r(&info.st_mtime, &written))
        return 1;
    // "%02i/%02i/%04i" of month, day and year, digit by digit.
    auto digits = [](char* at, unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            at[i] = static_cast<char>('0' + value % 10);
    };
    digits(date, static_cast<unsigned>(written.tm_mon + 1), 2);
    date[2] = '/';
    digits(date + 3, static_cast<unsigned>(written.tm_mday), 2);
    date[5] = '/';
    digits(date + 6, static_cast<unsigned>(written.tm_year + 1900), 4);
    date[10] = '\0';
    *size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

void bosMapError(int error, const char* name) noexcept
{
    const char* shown = name ? name : "";
    switch (error) {
    case ENOENT: raiseError(kMsgFileNotFound)->addTextParam(shown); break;
    case EBADF: raiseError(kMsgFileBadHandle); break;
    case ENOMEM: raiseError(kMsgFileOutOfMemory); break;
    case EACCES: raiseError(kMsgFileAccessDenied)->addTextParam(shown); break;
    case EMFILE: raiseError(kMsgFileTooManyOpen); break;
    case EDEADLK: raiseError(kMsgFileWouldDeadlock); break;
    default: raiseError(kMsgFileSystemError)->addIntParam(error); break;
    }
}

const char* bosGetEnv(const char* name, char* buffer, std::size_t size) noexcept
{
    const char* value = std::getenv(name);
    if (!value || !*value || size == 0)
        return nullptr;
    std::size_t n = std::min(std::strlen(value), size - 1);
    std::memcpy(buffer, value, n);
    buffer[n] = '\0';
    return buffer;
}

void bosGetDateTime(ZoDateTime& now) noexcept
{
    struct timespec clock {};
    struct tm local {};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    ::localtime_r(&clock.tv_sec, &local);
    now.day = static_cast<std::uint16_t>(local.tm_mday);
    now.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    now.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    now.hour = static_cast<std::uint16_t>(local.tm_hour);
    now.minute = static_cast<std::uint16_t>(local.tm_min);
    now.second = static_cast<std::uint16_t>(local.tm_sec);
    now.millisecond = static_cast<std::uint16_t>(clock.tv_nsec / 1000000);
}

void bosSleep(std::uint16_t milliseconds) noexcept
{
    if (milliseconds != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void* bosLoadLibrary(const char* fileName) noexcept { return ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL); }

namespace zo_file_test {
void setReadCall(ReadCall call) noexcept { gReadCall.store(call, std::memory_order_release); }
void setWriteCall(WriteCall call) noexcept { gWriteCall.store(call, std::memory_order_release); }

long systemRead(int fd, void* buffer, std::size_t size, std::uint64_t position) noexcept
{
    if (position == kBosCurrentPosition)
        return ::read(fd, buffer, size);
    return ::pread(fd, buffer, size, static_cast<off_t>(position));
}

long systemWrite(int fd, const void* data, std::size_t size, std::uint64_t position) noexcept
{
    if (position == kBosCurrentPosition)
        return ::write(fd, data, size);
    return ::pwrite(fd, data, size, static_cast<off_t>(position));
}
}  // namespace zo_file_test

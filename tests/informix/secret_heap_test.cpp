// tests/informix/secret_heap_test.cpp
//
// No copy of a password outlives its memory: a connect, a disconnect and the end of both handles
// leave no block freed with the password still in it. This binary's free and realloc look into
// every block the test's own thread gives back while a password is watched (the test server runs
// on threads of its own and keeps its copies). The sanitizer runtimes own free themselves, so
// the check runs in the plain build only.
#include <gtest/gtest.h>

#include <execinfo.h>
#include <malloc.h>

#include <cstring>
#include <string>

#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "support/ifx_session.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TZ_WATCH_FREES 0
#else
#define TZ_WATCH_FREES 1
#endif

namespace {
constexpr int kTraces = 8;
constexpr int kFrames = 24;

thread_local const char* watched = nullptr;
thread_local std::size_t watchedLength = 0;
thread_local int found = 0;
thread_local void* traces[kTraces][kFrames];
thread_local int traceDepth[kTraces];

#if TZ_WATCH_FREES
bool holdsWatched(void* block)
{
    return watched && block && memmem(block, malloc_usable_size(block), watched, watchedLength) != nullptr;
}

void noteFreedCopy()
{
    if (found < kTraces)
        traceDepth[found] = backtrace(traces[found], kFrames);
    ++found;
}
#endif

void watch(const char* secret)
{
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder now, not inside free
    found = 0;
    watchedLength = std::strlen(secret);
    watched = secret;
}

void printTraces()
{
    for (int i = 0; i < found && i < kTraces; ++i) {
        std::fprintf(stderr, "-- freed copy %d:\n", i + 1);
        backtrace_symbols_fd(traces[i], traceDepth[i], 2);
    }
}
}  // namespace

#if TZ_WATCH_FREES
extern "C" void __libc_free(void*);
extern "C" void* __libc_realloc(void*, std::size_t);

extern "C" void free(void* block)
{
    if (holdsWatched(block))
        noteFreedCopy();
    __libc_free(block);
}

extern "C" void* realloc(void* block, std::size_t size)
{
    const bool held = holdsWatched(block);
    void* moved = __libc_realloc(block, size);
    // The old block went back to the heap with the text in it only when the data moved.
    if (held && moved && moved != block)
        noteFreedCopy();
    return moved;
}
#endif

TEST(InformixSecrets, NoFreedBlockKeepsThePassword)
{
#if !TZ_WATCH_FREES
    GTEST_SKIP() << "the sanitizer runtime owns free";
#endif
    // One password fits into a string's own bytes, the other needs a block of its own.
    for (const std::string password : {"Pq7-zW", "a-pass-phrase-too-long-for-any-inline-buffer-9"}) {
        SCOPED_TRACE(password);
        auto server = ifxsession::startServer({.users = {{"keeper", password}}});
        const std::string text = "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(*server) +
            ";SRVR=ol_test;DB=testdb;UID=keeper;PWD=" + password;
        auto* in = reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
        for (const bool browse : {false, true}) {
            SCOPED_TRACE(browse ? "SQLBrowseConnect" : "SQLDriverConnect");
            watch(password.c_str());
            {
                BaseEnv environment{installedDriver()};
                auto connection = makeOrReport<InfConnection>(environment);
                char out[1024] = {};
                SQLSMALLINT length = 0;
                auto* completed = reinterpret_cast<SQLCHAR*>(out);
                EXPECT_EQ(browse ? connection->browseConnect(in, SQL_NTS, completed, sizeof out, &length)
                                 : connection->driverConnect(nullptr, in, SQL_NTS, completed, sizeof out, &length,
                                                             SQL_DRIVER_NOPROMPT),
                          SQL_SUCCESS);
                EXPECT_EQ(connection->disconnect(), SQL_SUCCESS);
                connection.reset();
                explicit_bzero(out, sizeof out);
            }
            watched = nullptr;
            EXPECT_EQ(found, 0) << "blocks freed with the password in them";
            if (found != 0)
                printTraces();
        }
    }
}

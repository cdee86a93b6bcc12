// framework/baseconncall.h
//
// The call bracket of a connection's operations, a scoped object: construct it, check
// entered(), and return exit(rc). It records the lock its entry took, so the exit releases
// exactly that lock even when a connect changed the threading model in between; without an
// exit (an exception) the destructor releases the lock and takes the diagnostics off the thread.
#pragma once

#include <optional>

#include "foundation/zoerror.h"
#include "foundation/zothread.h"
#include "framework/base.h"

// Entry takes the lock of the threading model and makes the connection's cleared diagnostics
// current; exit orders them, releases the lock and gives the ODBC return code.
class BaseConnectionCall {
public:
    BaseConnectionCall(BaseConnection& connection, SQLUSMALLINT api, bool outer = false);
    ~BaseConnectionCall();
    BaseConnectionCall(const BaseConnectionCall&) = delete;
    BaseConnectionCall& operator=(const BaseConnectionCall&) = delete;

    bool entered() const { return entered_; }
    SQLRETURN exit(SQLRETURN rc);
    // Releases the entry's lock now, so that exit releases nothing (locking switched off during
    // a connect).
    void releaseLockEarly();

private:
    BaseConnection& connection_;
    bool nested_ = false;
    bool outer_ = false;
    bool done_ = false;
    bool entered_ = true;
    ZoCriticalSection* lock_ = nullptr;
    bool taken_ = false;
    std::optional<ZoErrorListScope> scope_;
};

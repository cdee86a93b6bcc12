// framework/baseconncall.h
//
// The call bracket of a connection's operations, a scoped object: construct it, check
// entered(), and return exit(rc). The shared core (basecall.h) records the lock and the
// diagnostics list; this bracket adds the connection's hooks and the XA lock of an enlisted
// connection.
#pragma once

#include "framework/basecall.h"

// Entry takes the lock of the threading model and makes the connection's cleared diagnostics
// current; exit orders them, releases the lock and gives the ODBC return code.
class BaseConnectionCall {
public:
    BaseConnectionCall(BaseConnection& connection, SQLUSMALLINT api, bool outer = false);
    BaseConnectionCall(const BaseConnectionCall&) = delete;
    BaseConnectionCall& operator=(const BaseConnectionCall&) = delete;

    bool entered() const { return call_.entered(); }
    SQLRETURN exit(SQLRETURN rc);
    // Releases the entry's lock now, so that exit releases nothing (locking switched off during
    // a connect).
    void releaseLockEarly() { call_.releaseLock(); }

private:
    BaseConnection& connection_;
    BaseCall call_;
};

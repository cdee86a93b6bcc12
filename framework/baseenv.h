// framework/baseenv.h
//
// BaseEnv: the object behind an environment handle. It keeps the ODBC version the application
// declared and lists (without owning) the connections allocated on it. unixODBC allocates
// connections of one environment from several threads at once, so the environment's calls are
// serialised by its own lock, the list has a leaf lock of its own, and a call's diagnostics are
// made on a private list and published under a leaf lock that the diagnostics readers take too.
#pragma once

#include <mutex>
#include <vector>

#include "framework/base.h"
#include "framework/baseapigen.h"
#include "framework/basecall.h"
#include "framework/baseerr.h"

class BaseEnv : public ZoObject {
public:
    explicit BaseEnv(const BaseDriver& driver);
    ~BaseEnv() override;

    // ODBC functions of an environment: the operations of the table (baseapi.h), and SQLEndTran's.
    BASE_API_ENVIRONMENT(BASE_API_DECLARE)
    virtual SQLRETURN endTran(SQLSMALLINT completionType);
    // 0 on success, 1 after posting the failure.
    virtual int initialize() { return 0; }

    void addConnection(BaseConnection* connection);
    void removeConnection(BaseConnection* connection);
    std::size_t connectionCount() const;

    const BaseDriver& driver() const { return driver_; }
    int driverIndex() const { return driver_.driverIndex(); }
    bool isOdbc2() const { return odbc2_.load(std::memory_order_relaxed); }

    // The environment's diagnostics, read by SQLGetDiagRec / SQLGetDiagField under
    // diagnosticsLock(). A call that may post makes its records on a list of its own and hands
    // them over with publishDiagnostics when it ends.
    BaseErrorList& diagnostics() { return errors_; }
    std::mutex& diagnosticsLock() { return errorsLock_; }
    // Replaces the diagnostics by those of `posted` (left empty), sorted, for the call `api`.
    void publishDiagnostics(BaseErrorList& posted, SQLUSMALLINT api);
    // Publishes the diagnostic of an exception that ended the call `api` (HY001 or HY000).
    void reportException(SQLUSMALLINT api, bool outOfMemory) noexcept;
    ZoCriticalSection& callLock() { return callLock_; }

private:
    const BaseDriver& driver_;
    BaseErrorList errors_;
    ZoCriticalSection callLock_;  // held by every call bracket of the environment
    std::mutex errorsLock_;  // a leaf: held only while the list is replaced or read
    mutable std::mutex connectionsLock_;
    std::vector<BaseConnection*> connections_;
    std::atomic<bool> odbc2_{false};
};

// The environment's call bracket: takes the environment's lock; the call posts to a list of its
// own, and exit turns warnings-only into SQL_SUCCESS_WITH_INFO and publishes the list on the
// environment, replacing what the previous call left there.
class BaseEnvCall {
public:
    BaseEnvCall(BaseEnv& environment, SQLUSMALLINT api);
    ~BaseEnvCall();
    BaseEnvCall(const BaseEnvCall&) = delete;
    BaseEnvCall& operator=(const BaseEnvCall&) = delete;

    SQLRETURN exit(SQLRETURN rc);

private:
    BaseEnv& environment_;
    SQLUSMALLINT api_;
    BaseErrorList posted_;
    BaseCall call_;  // after posted_: the call's scope ends before its list does
};

// Runs an environment operation so that no C++ exception leaves the library; the exception's
// diagnostic is published on the environment like any other (guardedCall for the other handles).
template <class Body>
SQLRETURN guardedEnvironmentCall(BaseEnv& environment, SQLUSMALLINT api, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        environment.reportException(api, true);
    } catch (...) {
        environment.reportException(api, false);
    }
    return SQL_ERROR;
}

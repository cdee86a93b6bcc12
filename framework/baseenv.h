// framework/baseenv.h
//
// BaseEnv: the object behind an environment handle. It keeps the ODBC version the application
// declared and lists (without owning) the connections allocated on it. unixODBC allocates
// connections of one environment from several threads at once, so the environment's calls are
// serialised by its own lock (they share its diagnostics), and the list has a leaf lock of its own.
#pragma once

#include <mutex>
#include <vector>

#include "framework/base.h"
#include "framework/baseerr.h"

class BaseEnv : public ZoObject {
public:
    explicit BaseEnv(const BaseDriver& driver);
    ~BaseEnv() override;

    virtual SQLRETURN getEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                 SQLINTEGER* stringLength);
    virtual SQLRETURN setEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
    virtual SQLRETURN endTran(SQLSMALLINT completionType);
    // 0 on success, 1 after posting the failure.
    virtual int initialize() { return 0; }

    void addConnection(BaseConnection* connection);
    void removeConnection(BaseConnection* connection);
    std::size_t connectionCount() const;

    const BaseDriver& driver() const { return driver_; }
    int driverIndex() const { return driver_.driverIndex(); }
    bool isOdbc2() const { return odbc2_.load(std::memory_order_relaxed); }
    BaseErrorList& diagnostics() { return errors_; }
    ZoCriticalSection& callLock() { return callLock_; }

private:
    const BaseDriver& driver_;
    BaseErrorList errors_;
    ZoCriticalSection callLock_;
    mutable std::mutex connectionsLock_;
    std::vector<BaseConnection*> connections_;
    std::atomic<bool> odbc2_{false};
};

// The environment's call bracket: takes the environment's lock, clears and pushes the list on
// entry, turns warnings-only into SQL_SUCCESS_WITH_INFO, pops and sorts on exit.
class BaseEnvCall {
public:
    BaseEnvCall(BaseEnv& environment, SQLUSMALLINT api);
    SQLRETURN exit(SQLRETURN rc);

private:
    BaseEnv& environment_;
    ZoLockGuard lock_;
    ZoErrorListScope scope_;
};

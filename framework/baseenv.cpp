// framework/baseenv.cpp
#include "framework/baseenv.h"

#include <algorithm>

#include "foundation/zomessages.h"
#include "framework/baseconn.h"

// The first environment takes the resource library and the last one releases it. The framework's
// static records are never changed, so no environment has anything of theirs to clean up.
BaseEnv::BaseEnv(const BaseDriver& driver) : driver_(driver)
{
    BaseLibrary& library = baseLibrary();
    ZoLockGuard guard(library.environmentLock);
    if (library.environmentCount++ == 0) {
        ++library.environmentGeneration;
        loadTaskResources();
    }
}

BaseEnv::~BaseEnv()
{
    BaseLibrary& library = baseLibrary();
    ZoLockGuard guard(library.environmentLock);
    if (--library.environmentCount == 0)
        freeTaskResources();
}

void BaseEnv::publishDiagnostics(BaseErrorList& posted, SQLUSMALLINT api)
{
    std::lock_guard guard(errorsLock_);
    errors_.takeRecordsFrom(posted);
    errors_.apiFunction = api;
    if (errors_.size() > 1)
        errors_.sort();
}

void BaseEnv::addConnection(BaseConnection* connection)
{
    std::lock_guard guard(connectionsLock_);
    connections_.push_back(connection);
}

void BaseEnv::removeConnection(BaseConnection* connection)
{
    std::lock_guard guard(connectionsLock_);
    auto it = std::find(connections_.begin(), connections_.end(), connection);
    if (it != connections_.end())
        connections_.erase(it);
}

std::size_t BaseEnv::connectionCount() const
{
    std::lock_guard guard(connectionsLock_);
    return connections_.size();
}

void BaseEnv::reportException(SQLUSMALLINT api, bool outOfMemory) noexcept
{
    BaseErrorList posted;
    reportExceptionTo(&posted, outOfMemory);
    publishDiagnostics(posted, api);
}

SQLRETURN BaseEnv::getEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER*)
{
    BaseEnvCall call(*this, SQL_API_SQLGETENVATTR);
    SQLINTEGER answer = 0;
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION: answer = isOdbc2() ? SQL_OV_ODBC2 : SQL_OV_ODBC3; break;
    case 1065:
    case SQL_ATTR_OUTPUT_NTS: answer = 1; break;
    // The pooling attributes are ODBC's own, taken without effect: not offered. Any other
    // attribute is none ODBC defines for an environment.
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_CP_MATCH: postError(kKindNotImplemented); return call.exit(SQL_ERROR);
    default: postError(kKindInvalidAttribute); return call.exit(SQL_ERROR);
    }
    if (value)
        *static_cast<SQLINTEGER*>(value) = answer;
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseEnv::setEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    BaseEnvCall call(*this, SQL_API_SQLSETENVATTR);
    // Every other attribute (connection pooling included) is accepted without effect.
    if (attribute == SQL_ATTR_ODBC_VERSION)
        odbc2_.store(reinterpret_cast<SQLLEN>(value) == SQL_OV_ODBC2, std::memory_order_relaxed);
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseEnv::endTran(SQLSMALLINT completionType)
{
    BaseEnvCall call(*this, SQL_API_SQLENDTRAN);
    std::vector<BaseConnection*> connections;
    {
        std::lock_guard guard(connectionsLock_);
        connections = connections_;
    }
    bool failed = false;
    for (BaseConnection* connection : connections)
        if (connection->endTransaction(completionType) != 0)
            failed = true;
    return call.exit(failed ? SQL_ERROR : SQL_SUCCESS);
}

BaseEnvCall::BaseEnvCall(BaseEnv& environment, SQLUSMALLINT api) : environment_(environment), api_(api)
{
    call_.takeLock(environment.callLock());
    call_.openDiagnostics(posted_, api, nullptr);
}

SQLRETURN BaseEnvCall::exit(SQLRETURN rc)
{
    if (!call_.beginExit())
        return rc;
    rc = BaseCall::withWarnings(rc, posted_);
    call_.closeDiagnostics(posted_);
    environment_.publishDiagnostics(posted_, api_);
    call_.releaseLock();
    return rc;
}

// Only reached without exit() when an exception left the operation: keep what was posted. The
// core's destructor then releases the lock.
BaseEnvCall::~BaseEnvCall()
{
    if (call_.unfinished()) {
        call_.closeDiagnostics(posted_);
        environment_.publishDiagnostics(posted_, api_);
    }
}

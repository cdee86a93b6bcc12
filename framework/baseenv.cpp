// framework/baseenv.cpp
#include "framework/baseenv.h"

#include <algorithm>

#include "framework/baseconn.h"

BaseEnv::BaseEnv(const BaseDriver& driver) : driver_(driver)
{
    BaseLibrary& library = baseLibrary();
    ZoLockGuard guard(library.environmentLock);
    if (library.environmentCount++ == 0)
        ++library.environmentGeneration;
}

BaseEnv::~BaseEnv()
{
    BaseLibrary& library = baseLibrary();
    ZoLockGuard guard(library.environmentLock);
    --library.environmentCount;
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

SQLRETURN BaseEnv::getEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER*)
{
    BaseEnvCall call(*this, SQL_API_SQLGETENVATTR);
    SQLINTEGER answer = 0;
    switch (attribute) {
    case SQL_ATTR_ODBC_VERSION: answer = isOdbc2() ? SQL_OV_ODBC2 : SQL_OV_ODBC3; break;
    case 1065:
    case SQL_ATTR_OUTPUT_NTS: answer = 1; break;
    default:
        postError(kKindNotImplemented);
        return call.exit(SQL_ERROR);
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

BaseEnvCall::BaseEnvCall(BaseEnv& environment, SQLUSMALLINT api)
    : environment_(environment), lock_(environment.callLock()),
      scope_((environment.diagnostics().clear(), &environment.diagnostics()))
{
    environment.diagnostics().apiFunction = api;
}

SQLRETURN BaseEnvCall::exit(SQLRETURN rc)
{
    BaseErrorList& errors = environment_.diagnostics();
    if (rc == SQL_SUCCESS && errors.hasOnlyWarnings())
        rc = SQL_SUCCESS_WITH_INFO;
    scope_.pop();
    if (errors.size() > 1)
        errors.sort();
    return rc;
}

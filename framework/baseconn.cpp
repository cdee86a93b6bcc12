// framework/baseconn.cpp
//
// The connection object, its lists and its call bracket.
#include "framework/baseconn.h"

#include <algorithm>

#include "foundation/zomessages.h"
#include "foundation/zotextconv.h"
#include "framework/baseenv.h"
#include "framework/basestmt.h"

BaseConnection::BaseConnection(BaseEnv& environment)
    : narrowEncoding_(std::string_view(ansiCodePageName()) == "UTF-8" ? ZoTextEncoding::Utf8 : ZoTextEncoding::Ansi),
      environment_(environment), errors_(this)
{
    environment_.addConnection(this);
}

BaseConnection::~BaseConnection()
{
    BaseLibrary& library = baseLibrary();
    {
        // A share registration never outlives the connection it names.
        ZoLockGuard guard(library.environmentLock);
        if (library.sharedConnection == this)
            library.sharedConnection = nullptr;
    }
    environment_.removeConnection(this);
}

ZoCriticalSection& BaseConnection::modelLock()
{
    if (threadModel() == BaseThreadModel::ThreadPerDriver)
        return baseLibrary().driverLock(environment_.driverIndex());
    return callLock_;
}

std::u16string BaseConnection::getMessageText(std::uint32_t id) { return loadMessageText(id); }

int BaseConnection::endTransaction(SQLSMALLINT)
{
    postError(kKindNotImplemented);
    return 1;
}

void BaseConnection::addStatement(BaseStatement* statement)
{
    std::lock_guard guard(listsLock_);
    statements_.push_back(statement);
}

void BaseConnection::removeStatement(BaseStatement* statement)
{
    std::lock_guard guard(listsLock_);
    auto it = std::find(statements_.begin(), statements_.end(), statement);
    if (it != statements_.end())
        statements_.erase(it);
}

void BaseConnection::addDescriptor(BaseDescriptor* descriptor)
{
    std::lock_guard guard(listsLock_);
    descriptors_.push_back(descriptor);
}

void BaseConnection::removeDescriptor(BaseDescriptor* descriptor)
{
    std::lock_guard guard(listsLock_);
    auto it = std::find(descriptors_.begin(), descriptors_.end(), descriptor);
    if (it != descriptors_.end())
        descriptors_.erase(it);
}

std::size_t BaseConnection::statementCount() const
{
    std::lock_guard guard(listsLock_);
    return statements_.size();
}

std::vector<BaseStatement*> BaseConnection::statementsSnapshot() const
{
    std::lock_guard guard(listsLock_);
    return statements_;
}

std::size_t BaseConnection::descriptorCount() const
{
    std::lock_guard guard(listsLock_);
    return descriptors_.size();
}

SQLRETURN BaseConnection::notImplemented(SQLUSMALLINT api)
{
    BaseConnectionCall call(*this, api);
    if (call.entered())
        postError(kKindNotImplemented);
    return call.exit(SQL_ERROR);
}

// ---- The call bracket

BaseConnectionCall::BaseConnectionCall(BaseConnection& connection, SQLUSMALLINT api, bool outer)
    : connection_(connection), outer_(outer)
{
    const ZoThreadInfo* self = currentThreadInfo();
    if (!outer && connection.outerCallThread_.load(std::memory_order_acquire) == self) {
        nested_ = true;
        return;
    }
    // Even the thread-safe model serialises connection calls: they share the connection's
    // diagnostics and its lists.
    lock_ = &connection.modelLock();
    taken_ = lock_->enter();
    BaseErrorList& errors = connection.diagnostics();
    errors.clear();
    scope_.emplace(&errors);
    errors.apiFunction = api;
    if (outer)
        connection.outerCallThread_.store(self, std::memory_order_release);
    if (connection.beforeApiCall() != 0) {
        entered_ = false;
        return;
    }
    if (connection.enlistState() != 0 && connection.lockXa() != 0)
        entered_ = false;
}

SQLRETURN BaseConnectionCall::exit(SQLRETURN rc)
{
    if (nested_ || done_)
        return rc;
    done_ = true;
    if (outer_)
        connection_.outerCallThread_.store(nullptr, std::memory_order_release);
    BaseErrorList& errors = connection_.diagnostics();
    if (rc == SQL_SUCCESS && errors.hasOnlyWarnings())
        rc = SQL_SUCCESS_WITH_INFO;
    scope_->pop();
    if (errors.size() > 1)
        errors.sort();
    releaseLockEarly();
    if (connection_.afterApiCall() != 0)
        return SQL_ERROR;
    if (connection_.enlistState() != 0 && connection_.unlockXa() != 0)
        return SQL_ERROR;
    return rc;
}

void BaseConnectionCall::releaseLockEarly()
{
    if (lock_)
        lock_->leave(taken_);
    lock_ = nullptr;
}

BaseConnectionCall::~BaseConnectionCall()
{
    // Only reached without exit() when an exception left the operation.
    if (nested_ || done_)
        return;
    if (outer_)
        connection_.outerCallThread_.store(nullptr, std::memory_order_release);
    scope_.reset();
    releaseLockEarly();
}

// ---- SQLDisconnect

SQLRETURN BaseConnection::disconnect()
{
    return notImplemented(SQL_API_SQLDISCONNECT);
}

SQLRETURN BaseConnection::endTran(SQLSMALLINT completionType)
{
    return notImplemented(SQL_API_SQLENDTRAN);
}

// ---- Operations built by later parts of the framework

SQLRETURN BaseConnection::browseConnect(SQLCHAR* inConnectionString, SQLSMALLINT inLength, SQLCHAR* outConnectionString, SQLSMALLINT bufferLength, SQLSMALLINT* outLength)
{
    return notImplemented(SQL_API_SQLBROWSECONNECT);
}

SQLRETURN BaseConnection::browseConnectW(SQLWCHAR* inConnectionString, SQLSMALLINT inLength, SQLWCHAR* outConnectionString, SQLSMALLINT bufferLength, SQLSMALLINT* outLength)
{
    return notImplemented(SQL_API_SQLBROWSECONNECT);
}

SQLRETURN BaseConnection::connect(SQLCHAR* serverName, SQLSMALLINT serverNameLength, SQLCHAR* userName, SQLSMALLINT userNameLength, SQLCHAR* authentication, SQLSMALLINT authenticationLength)
{
    return notImplemented(SQL_API_SQLCONNECT);
}

SQLRETURN BaseConnection::connectW(SQLWCHAR* serverName, SQLSMALLINT serverNameLength, SQLWCHAR* userName, SQLSMALLINT userNameLength, SQLWCHAR* authentication, SQLSMALLINT authenticationLength)
{
    return notImplemented(SQL_API_SQLCONNECT);
}

SQLRETURN BaseConnection::driverConnect(SQLHWND window, SQLCHAR* inConnectionString, SQLSMALLINT inLength, SQLCHAR* outConnectionString, SQLSMALLINT bufferLength, SQLSMALLINT* outLength, SQLUSMALLINT driverCompletion)
{
    return notImplemented(SQL_API_SQLDRIVERCONNECT);
}

SQLRETURN BaseConnection::driverConnectW(SQLHWND window, SQLWCHAR* inConnectionString, SQLSMALLINT inLength, SQLWCHAR* outConnectionString, SQLSMALLINT bufferLength, SQLSMALLINT* outLength, SQLUSMALLINT driverCompletion)
{
    return notImplemented(SQL_API_SQLDRIVERCONNECT);
}

SQLRETURN BaseConnection::nativeSql(SQLCHAR* inStatementText, SQLINTEGER inTextLength, SQLCHAR* outStatementText, SQLINTEGER bufferLength, SQLINTEGER* outTextLength)
{
    return notImplemented(SQL_API_SQLNATIVESQL);
}

SQLRETURN BaseConnection::nativeSqlW(SQLWCHAR* inStatementText, SQLINTEGER inTextLength, SQLWCHAR* outStatementText, SQLINTEGER bufferLength, SQLINTEGER* outTextLength)
{
    return notImplemented(SQL_API_SQLNATIVESQL);
}

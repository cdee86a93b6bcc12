// framework/baseconn.cpp
//
// The connection object, its lists and its call bracket, SQLDisconnect with the reset that
// every disconnect and every failed connect ends in, and SQLNativeSql. A connection whose
// session was lost can still be disconnected: ending the session cannot fail any worse.
#include "framework/baseconn.h"

#include <algorithm>

#include "foundation/ucnvapp.h"
#include "foundation/ucnvconv.h"
#include "foundation/zomemory.h"
#include "foundation/zomessages.h"
#include "foundation/zotextconv.h"
#include "foundation/zovalueparser.h"
#include "framework/basedesc.h"
#include "framework/basesql.h"
#include "framework/baseenv.h"
#include "framework/basestmt.h"
#include "framework/basewide.h"

namespace {
// The narrow encoding a connection starts with: UTF-8 while the ANSI code page is UTF-8.
ZoTextEncoding initialNarrowEncoding()
{
    return std::string_view(ansiCodePageName()) == "UTF-8" ? ZoTextEncoding::Utf8 : ZoTextEncoding::Ansi;
}
}  // namespace

BaseConnection::BaseConnection(BaseEnv& environment)
    : narrowEncoding_(initialNarrowEncoding()), environment_(environment), errors_(this)
{
    options_.applicationCodePage = ansiCodePageMib();
    environment_.addConnection(this);
}

BaseConnection::~BaseConnection()
{
    // Request threads of the coordinator are joined before anything they use goes.
    dtc_.resource.reset();
    // A share registration never outlives the connection it names.
    withdrawSharing();
    wipeSecret(password_);
    options_.security.wipe();
    unloadTranslationDll();
    environment_.removeConnection(this);
}

void BaseConnection::withdrawSharing()
{
    BaseLibrary& library = baseLibrary();
    ZoLockGuard guard(library.environmentLock);
    if (library.sharedConnection == this)
        library.sharedConnection = nullptr;
}

CharConverterSet* BaseConnection::converter()
{
    if (!converter_)
        converter_ = makeOrReport<CharConverterSet>();
    return converter_.get();
}

ZoCriticalSection& BaseConnection::modelLock()
{
    if (threadModel() == BaseThreadModel::ThreadPerDriver)
        return baseLibrary().driverLock(environment_.driverIndex());
    return callLock_;
}

std::u16string BaseConnection::getMessageText(std::uint32_t id) { return loadMessageText(id); }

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

int BaseConnection::forEachStatementLocked(bool stopAtFailure, const std::function<int(BaseStatement&)>& step)
{
    ZoLockGuard life(statementLifeLock_);
    int failed = 0;
    for (BaseStatement* statement : statementsSnapshot()) {
        ZoLockGuard guard(statement->bracketLock());
        if (step(*statement) != 0) {
            failed = 1;
            if (stopAtFailure)
                break;
        }
    }
    return failed;
}

void BaseConnection::visitStatements(const std::function<void(BaseStatement&)>& visit) const
{
    std::lock_guard guard(listsLock_);
    for (BaseStatement* statement : statements_)
        visit(*statement);
}

void BaseConnection::visitDescriptors(const std::function<void(BaseDescriptor&)>& visit) const
{
    std::lock_guard guard(listsLock_);
    for (BaseDescriptor* descriptor : descriptors_)
        visit(*descriptor);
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
    : connection_(connection)
{
    if (call_.isNested(connection.outerCallThread_, outer))
        return;
    // Even the thread-safe model serialises connection calls: they share the connection's
    // diagnostics and its lists.
    call_.takeLock(connection.modelLock());
    call_.openDiagnostics(connection.diagnostics(), api, outer ? &connection.outerCallThread_ : nullptr);
    if (connection.beforeApiCall() != 0 || (connection.enlistState() != 0 && connection.lockXa() != 0))
        call_.refuse();
}

SQLRETURN BaseConnectionCall::exit(SQLRETURN rc)
{
    if (!call_.beginExit())
        return rc;
    BaseErrorList& errors = connection_.diagnostics();
    rc = BaseCall::withWarnings(rc, errors);
    call_.closeDiagnostics(errors);
    call_.releaseLock();
    if (connection_.afterApiCall() != 0)
        return SQL_ERROR;
    if (connection_.enlistState() != 0 && connection_.unlockXa() != 0)
        return SQL_ERROR;
    return rc;
}

// ---- SQLDisconnect and the reset

SQLRETURN BaseConnection::disconnect()
{
    {
        // Another handle still shares the session: it stays open.
        ZoLockGuard guard(baseLibrary().environmentLock);
        if (shareCount != 0)
            return SQL_SUCCESS;
    }
    BaseConnectionCall call(*this, SQL_API_SQLDISCONNECT);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    // A handle that never connected has nothing to close; one in the middle of SQLBrowseConnect
    // goes on below, which ends the browse and leaves the handle unconnected, as ODBC asks.
    if (!isConnected() && (flags() & kConnNoBrowseInProgress)) {
        postError(kKindNotConnected);
        return call.exit(SQL_ERROR);
    }
    // An open transaction is the application's to end, unless the session is gone with it.
    // A distributed transaction holds the connection until the coordinator finished it.
    const bool enlisted = (enlistState_ == 1 && !dtc_.finished.load(std::memory_order_acquire)) || enlistState_ == 2;
    if (((flags() & kConnTransactionOpen) || enlisted) && sessionAlive()) {
        postError(kKindInvalidTransactionState);
        return call.exit(SQL_ERROR);
    }
    return call.exit(resetConnection() == 0 ? SQL_SUCCESS : SQL_ERROR);
}

int BaseConnection::resetConnection()
{
    ZoErrorList* list = currentErrorList();
    const std::size_t before = list ? list->size() : 0;
    // A statement the server could not release keeps the connection while the session answers;
    // once it is lost, nothing is left to release and the disconnect goes on.
    bool lost = false;
    for (BaseStatement* statement : statementsSnapshot()) {
        if (statement->resetStatement(true, false) == 0)
            continue;
        if (sessionAlive())
            return 1;
        lost = true;
    }
    // The distributed transaction is left and its resource manager torn down, through the
    // coordinator when the connection is still enlisted.
    if (hasDtcResources()) {
        dtc_.closing = true;
        if (enlistInDtc(nullptr) != 0 && sessionAlive())
            return 1;
    }
    if (releaseSession() != 0) {
        if (sessionAlive())
            return 1;
        lost = true;
    }
    if (lost) {
        // The session is lost: there is nothing left to end, so the disconnect completes with
        // the disconnect warning (01002), and what ending it reported stays as warnings.
        postWarning(kKindDisconnectError);
        for (std::size_t i = before; list && i < list->size(); ++i)
            list->at(i)->makeWarning();
    }
    clearFlags(kConnConnected);
    {
        ZoLockGuard life(statementLifeLock_);
        for (BaseStatement* statement : statementsSnapshot())
            delete statement;
    }
    std::vector<BaseDescriptor*> descriptors;
    {
        std::lock_guard guard(listsLock_);
        descriptors = descriptors_;
    }
    for (BaseDescriptor* descriptor : descriptors)
        delete descriptor;
    // What a failed connect or a disconnect reported is read in the encoding the application named.
    errors_.resetEncoding = narrowEncoding_;
    restoreDefaults();
    // A later allocation must not be handed this connection without a session.
    withdrawSharing();
    return 0;
}

void BaseConnection::restoreDefaults()
{
    unloadTranslationDll();
    dataSourceName_.clear();
    logonId_.clear();
    wipeSecret(password_);
    databaseName_.clear();
    dbmsName_.clear();
    options_.security.wipe();
    options_ = BaseConnectionOptions{};
    options_.applicationCodePage = ansiCodePageMib();
    // A transaction of a lost session ended with it; left marked, it would refuse the next
    // disconnect.
    clearFlags(kConnAnsiApplication | kConnTransactionOpen | kConnQuietMode | kConnSessionLost);
    setFlags(kConnNoBrowseInProgress);
    browseList_.reset();
    browseLevel_ = 0;
    typeInfo_.clear();
    flags2_ &= ~kConn2StaticToKeyset;
    attributes_.loginTimeout = 15;
    attributes_.connectionTimeout = 0;
    attributes_.accessMode = SQL_MODE_READ_WRITE;
    attributes_.autocommit = SQL_AUTOCOMMIT_ON;
    attributes_.quietWindow = nullptr;
    BaseStatementOptions& defaults = attributes_.statementDefaults;
    defaults.concurrency = SQL_CONCUR_READ_ONLY;
    defaults.cursorType = SQL_CURSOR_FORWARD_ONLY;
    defaults.rowsetSize = 1;
    defaults.optionFlags =
        (defaults.optionFlags & ~BaseStatementOptions::kMetadataId) | BaseStatementOptions::kRetrieveData;
    narrowEncoding_ = initialNarrowEncoding();
    converter_.reset();
}

// ---- SQLNativeSql

namespace {
// The argument checks of both forms: true after posting why the call fails. A NUL within a
// wide text is refused by the narrow call the wide form makes with the converted text.
bool refusedNativeSql(const void* text, SQLINTEGER textLength, SQLINTEGER bufferLength, bool wide = false)
{
    const bool validLength =
        wide ? textLength >= 0 || textLength == SQL_NTS : BaseInString::isValidLength(text, textLength);
    const std::uint16_t kind = !text       ? kKindNullPointer
        : !validLength || bufferLength < 0 ? kKindInvalidLength
                                           : kKindNone;
    if (kind != kKindNone)
        postError(kind);
    return kind != kKindNone;
}
}  // namespace

SQLRETURN BaseConnection::nativeSql(SQLCHAR* inStatementText, SQLINTEGER inTextLength, SQLCHAR* outStatementText,
                                    SQLINTEGER bufferLength, SQLINTEGER* outTextLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLNATIVESQL);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if (!isConnected()) {
        postError(kKindNotConnected);
        return call.exit(SQL_ERROR);
    }
    if (refusedNativeSql(inStatementText, inTextLength, bufferLength))
        return call.exit(SQL_ERROR);
    BaseInString text(inStatementText, inTextLength, narrowEncoding_);
    BaseSqlString sql(narrowEncoding_);
    if (sql.assign(text.view(), narrowEncoding_) || translateEscapes(sql, true))
        return call.exit(SQL_ERROR);
    BaseOutString(outStatementText, bufferLength, outTextLength).setString(sql);
    return call.exit(SQL_SUCCESS);
}

SQLRETURN BaseConnection::nativeSqlW(SQLWCHAR* inStatementText, SQLINTEGER inTextLength, SQLWCHAR* outStatementText,
                                     SQLINTEGER bufferLength, SQLINTEGER* outTextLength)
{
    BaseConnectionCall call(*this, SQL_API_SQLNATIVESQL, true);
    if (!call.entered() || refusedNativeSql(inStatementText, inTextLength, bufferLength, true))
        return call.exit(SQL_ERROR);
    // Lengths of the wide form count UTF-16 units.
    const auto* units = reinterpret_cast<const char16_t*>(inStatementText);
    std::u16string_view wide = inTextLength == SQL_NTS
        ? std::u16string_view(units)
        : std::u16string_view(units, static_cast<std::size_t>(inTextLength));
    std::string narrow;
    if (convertFromUtf16(wide, narrowEncoding_, narrow) != 0)
        return call.exit(SQL_ERROR);
    if (narrow.size() > static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max())) {
        postError(kKindInvalidLength);
        return call.exit(SQL_ERROR);
    }
    std::u16string result;
    SQLRETURN rc =
        fetchWholeTextW<SQLINTEGER>(result, narrowEncoding_, [&](char* buffer, SQLINTEGER size, SQLINTEGER* full) {
            return nativeSql(reinterpret_cast<SQLCHAR*>(narrow.data()), static_cast<SQLINTEGER>(narrow.size()),
                             reinterpret_cast<SQLCHAR*>(buffer), size, full);
        });
    if (!succeeded(rc))
        return call.exit(rc);
    BaseOutString(outStatementText, bufferLength, outTextLength).setTextW(result, true);
    return call.exit(rc);
}

// framework/basestmt.cpp
//
// The statement object, SQLFreeStmt, SQLCancel and the statement call bracket.
#include "framework/basestmt.h"

#include "framework/basecatalog.h"

#include "foundation/ucnvconv.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/basesql.h"

namespace {
// A part that could not be made was reported already; the statement is not made.
template <class T>
T* made(std::unique_ptr<T>& member, std::unique_ptr<T> object)
{
    if (!object)
        throw std::bad_alloc();
    member = std::move(object);
    return member.get();
}
}  // namespace

BaseStatement::BaseStatement(BaseConnection& connection)
    : options(connection.attributes().statementDefaults), connection_(connection), errors_(&connection)
{
    ard_ = made(implicitArd_, std::unique_ptr<BaseAXD>(makeOrReport<BaseAXDWR>(connection, kDescAutomatic)));
    apd_ = made(implicitApd_,
                std::unique_ptr<BaseAXD>(makeOrReport<BaseAXDWR>(connection, kDescAutomatic | kDescImplicitApd)));
    made(ird_, std::unique_ptr<BaseIRD>(makeOrReport<BaseIRDWR>(*this)));
    made(ipd_, std::unique_ptr<BaseIPD>(makeOrReport<BaseIPDWR>(*this)));
    connection_.addStatement(this);
}

BaseStatement::~BaseStatement()
{
    connection_.removeStatement(this);
    // A positioned statement never reaches for a cursor statement that is gone.
    connection_.visitStatements([this](BaseStatement& other) {
        if (other.positionedCursorStatement == this)
            other.positionedCursorStatement = nullptr;
    });
    connection_.visitDescriptors([this](BaseDescriptor& descriptor) { descriptor.forgetStatement(*this); });
}

void BaseStatement::useArd(BaseAXD* descriptor)
{
    ard_ = descriptor ? descriptor : implicitArd_.get();
    flags2 |= kStmt2BindingsChanged;
}

void BaseStatement::useApd(BaseAXD* descriptor) { apd_ = descriptor ? descriptor : implicitApd_.get(); }

int BaseStatement::getDriverColumnAttribute(SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER, SQLINTEGER*)
{
    postError(kKindInvalidDescriptorField);
    return 1;
}

int BaseStatement::getColumnData(SQLUSMALLINT, SQLSMALLINT, BaseOutString&)
{
    postError(kKindSequenceError);
    return 1;
}

// A server step of a close or reset failed. When the session is lost, the server's cursor and
// statement went with it: nothing is left to fail, so the step's diagnostics are dropped and the
// local steps go on. Else SQLFreeStmt's close would fail for good, the cursor would stay open and
// every later execution meet 24000.
bool BaseStatement::goneWithSession(std::size_t recordsBefore)
{
    if (connection_.sessionAlive())
        return false;
    ZoErrorList* list = currentErrorList();
    while (list && list->size() > recordsBefore)
        discardLastError();
    return true;
}

// A final reset goes on past a failing driver step and reports it at the end: the statement is
// freed whatever its server said, or a lost session would keep it and its connection for good.
int BaseStatement::resetStatement(bool final, bool resettingParameters)
{
    dropHelperStatement();  // a row operation waiting for data at execution ends with its cursor
    int failed = freeParameterBuffers(resettingParameters);
    if (failed && !final)
        return 1;
    statementType = objectType = 0;
    positionedStatement = callStatement = false;
    const ZoErrorList* list = currentErrorList();
    const std::size_t before = list ? list->size() : 0;
    if (releaseServerStatement(final) != 0) {
        if (final)
            failed = 1;
        else if (!goneWithSession(before))
            return 1;
    }
    persistOption = 1;
    catalogInfo.reset();
    ird().setRecordCount(0);
    resultColumnCount = 0;
    kind_ = BaseStatementKind::None;
    cursorState_ = BaseCursorState::Allocated;
    cachedRowCount = -1;
    rowsetPosition = 0;
    resultDescribed = false;
    hiddenColumnCount = 0;
    rowsAffected = 0;
    errors_.cursorRowCount = 0;
    forgetPreparation();
    if (options.savedConcurrency != 0) {
        options.concurrency = options.savedConcurrency;
        options.savedConcurrency = 0;
    }
    return failed;
}

int BaseStatement::unprepare()
{
    if (freeParameterBuffers(false) != 0 || releaseServerStatement(false) != 0)
        return 1;
    ird().setRecordCount(0);
    resultColumnCount = 0;
    cursorState_ = BaseCursorState::Allocated;
    cachedRowCount = -1;
    return 0;
}

int BaseStatement::closeCursorKeepPrepared()
{
    dropHelperStatement();
    const ZoErrorList* list = currentErrorList();
    const std::size_t before = list ? list->size() : 0;
    if (closeServerCursor() != 0 && !goneWithSession(before))
        return 1;
    persistOption = 1;
    cursorState_ = BaseCursorState::Prepared;
    cachedRowCount = -1;
    rowsetPosition = 0;
    return 0;
}

SQLRETURN BaseStatement::notImplemented(SQLUSMALLINT api)
{
    BaseStatementCall call(*this, api);
    if (call.entered())
        postError(kKindNotImplemented);
    return call.exit(SQL_ERROR);
}

SQLRETURN BaseStatement::freeStmt(SQLUSMALLINT option)
{
    BaseStatementCall call(*this, SQL_API_SQLFREESTMT);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    int failed = 0;
    switch (option) {
    case SQL_CLOSE:
        failed = kind_ == BaseStatementKind::Prepared ? closeCursorKeepPrepared() : resetStatement(false, false);
        if (!failed && (connection_.workArounds() & kWorkAroundUnbindAtClose))
            failed = unbindColumns();
        break;
    case SQL_UNBIND: failed = unbindColumns(); break;
    case SQL_DROP:
        // A session that answers keeps a statement it could not release; a lost one has nothing
        // left to release, and the statement goes (SQL_SUCCESS: its diagnostics go with it).
        if (resetStatement(true, false) != 0 && connection_.sessionAlive())
            return call.exit(SQL_ERROR);
        call.exit(SQL_SUCCESS);
        {
            // Not while a walk over the connection's statements (a commit) may reach this one.
            ZoLockGuard life(connection_.statementLifeLock());
            delete this;
        }
        return SQL_SUCCESS;
    case SQL_RESET_PARAMS: failed = resetParameters(); break;
    default: break;  // an unknown option succeeds without effect
    }
    return call.exit(failed ? SQL_ERROR : SQL_SUCCESS);
}

// The application's parameter bindings go; the IPD keeps its records and what describes them.
int BaseStatement::resetParameters()
{
    if (connection_.options().workArounds2 & kWorkAround2KeepParameters)
        return 0;
    if (freeParameterBuffers(true) != 0)
        return 1;
    for (SQLSMALLINT n = 0; n <= apd().count(); ++n) {
        if (BaseRecord* record = apd().record(n)) {
            record->dataPtr = nullptr;
            record->octetLengthPtr = nullptr;
            record->indicatorPtr = nullptr;
        }
    }
    if (apd().setRecordCount(0) != 0)
        return 1;
    for (SQLSMALLINT n = 1; n <= ipd().count(); ++n)
        if (BaseIPDRecord* record = ipd().ipdRecord(n))
            record->parameterTypeBound = 0;
    return 0;
}

SQLRETURN BaseStatement::closeCursor()
{
    BaseStatementCall call(*this, SQL_API_SQLCLOSECURSOR);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    if ((cursorState_ != BaseCursorState::Executed && cursorState_ != BaseCursorState::CursorOpen) ||
        resultColumnCount == 0) {
        postError(kKindInvalidCursorState);
        return call.exit(SQL_ERROR);
    }
    const int failed = kind_ == BaseStatementKind::Prepared ? closeCursorKeepPrepared() : resetStatement(false, false);
    return call.exit(failed ? SQL_ERROR : SQL_SUCCESS);
}

ZoCriticalSection& BaseStatement::bracketLock()
{
    return connection_.threadModel() == BaseThreadModel::ThreadSafe ? callLock_ : connection_.modelLock();
}

SQLRETURN BaseStatement::cancel()
{
    const bool odbc2 = connection_.environment().isOdbc2();
    ZoCriticalSection& lock = bracketLock();
    // ODBC 2 applications wait for a running call to end, then close the statement.
    bool held = odbc2;
    bool taken = held ? lock.enter() : false;
    {
        std::unique_lock cancelGuard(cancelLock_);
        cancelRequested_.store(true, std::memory_order_release);
        if (currentApi_.load(std::memory_order_acquire) != -1) {
            cancelRunningCall();
            cancelGuard.unlock();
            if (held)
                lock.leave(taken);
            return SQL_SUCCESS;
        }
    }
    if (!held)
        taken = lock.enter();
    // A call that waited for the lock meanwhile took this cancel (its HY008 is in the diagnostics,
    // which are its own now), or a call that started after it ran: either way the cancel is spent.
    if (!cancelRequested_.load(std::memory_order_acquire)) {
        lock.leave(taken);
        return SQL_SUCCESS;
    }
    currentApi_.store(SQL_API_SQLCANCEL, std::memory_order_release);
    errors_.clear();
    ZoErrorListScope scope(&errors_);
    SQLRETURN rc = SQL_SUCCESS;
    if (odbc2 || cursorState_ == BaseCursorState::ParamData || cursorState_ == BaseCursorState::PutData) {
        int failed = kind_ == BaseStatementKind::Prepared ? closeCursorKeepPrepared() : resetStatement(false, false);
        if (failed) {
            rc = SQL_ERROR;
        } else {
            postWarning(kKindCancelClosed);  // the cancel closed the statement
            rc = SQL_SUCCESS_WITH_INFO;
        }
    }
    scope.pop();
    // Idle again before the lock goes: set after it, -1 could overwrite the id of the next call.
    currentApi_.store(-1, std::memory_order_release);
    lock.leave(taken);
    return rc;
}

// ---- The call bracket

BaseStatementCall::BaseStatementCall(BaseStatement& statement, SQLUSMALLINT api, bool outer) : statement_(statement)
{
    if (call_.isNested(statement.outerCallThread_, outer))
        return;
    // The lock is chosen before the cancel request is cleared: a cancel that sees the request
    // cleared meets a call whose lock is fixed, whatever the model does afterwards.
    ZoCriticalSection& lock = statement.bracketLock();
    statement.cancelRequested_.store(false, std::memory_order_release);
    call_.takeLock(lock);
    statement.currentApi_.store(static_cast<std::int16_t>(api), std::memory_order_release);
    call_.openDiagnostics(statement.diagnostics(), api, outer ? &statement.outerCallThread_ : nullptr);
    // A cancel that arrived while this call waited for the lock ends it at once.
    if (statement.cancelRequested_.load(std::memory_order_acquire)) {
        postError(kKindCancelled);
        call_.refuse();
        return;
    }
    if (statement.beforeApiCall() != 0)
        call_.refuse();
}

namespace {
bool isExecution(int api) { return api == SQL_API_SQLEXECDIRECT || api == SQL_API_SQLEXECUTE; }

bool keepsRowCount(int api)
{
    return api == SQL_API_SQLBULKOPERATIONS || api == SQL_API_SQLPARAMDATA || api == SQL_API_SQLMORERESULTS ||
        api == SQL_API_SQLSETPOS;
}

bool isSearchedChange(int statementType) { return statementType == 3 || statementType == 6 || statementType == 9; }
}  // namespace

SQLRETURN BaseStatementCall::exit(SQLRETURN rc)
{
    if (!call_.beginExit())
        return rc;
    BaseErrorList& errors = statement_.diagnostics();
    rc = BaseCall::withWarnings(rc, errors);
    const int api = statement_.currentApi();
    {
        // A cancel this call may have seen is waited for and spent here, so it reached this call
        // and no later one. Without a request there is nothing to wait for: a cancel that comes
        // now either reaches this call as it ends or finds the statement idle, and the next
        // call's entry clears what it left.
        std::unique_lock cancelGuard(statement_.cancelLock_, std::defer_lock);
        if (statement_.cancelRequested_.load(std::memory_order_acquire)) {
            cancelGuard.lock();
            statement_.cancelRequested_.store(false, std::memory_order_release);
        }
        if (isExecution(api)) {
            errors.rowCount = statement_.rowsAffected;
            errors.setDynamicFunction(statement_.statementType, statement_.objectType, statement_.positionedStatement,
                                      statement_.callStatement);
        } else if (keepsRowCount(api)) {
            errors.rowCount = statement_.rowsAffected;
            errors.clearDynamicFunction();
        } else {
            errors.rowCount = 0;
            errors.clearDynamicFunction();
        }
        // The cursor row count is reported once the open cursor knows it, 0 before.
        errors.cursorRowCount =
            statement_.cursorState() == BaseCursorState::CursorOpen && statement_.cachedRowCount >= 0
            ? statement_.cachedRowCount
            : 0;
        // ODBC 3: a searched DELETE, INSERT or UPDATE that touched no row answers SQL_NO_DATA.
        if ((isExecution(api) || api == SQL_API_SQLPARAMDATA) && isSearchedChange(statement_.statementType) &&
            errors.rowCount == 0 && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) &&
            !statement_.connection().environment().isOdbc2())
            rc = SQL_NO_DATA;
        statement_.currentApi_.store(-1, std::memory_order_release);
    }
    errors.currentRow = nullptr;
    errors.currentColumn = nullptr;
    call_.closeDiagnostics(errors);
    call_.releaseLock();
    if (isExecution(api))
        statement_.statementType = statement_.objectType = 0;
    if (statement_.afterApiCall() != 0)
        return SQL_ERROR;
    return rc;
}

// The core's destructor does the rest.
BaseStatementCall::~BaseStatementCall()
{
    if (call_.unfinished())
        statement_.currentApi_.store(-1, std::memory_order_release);
}

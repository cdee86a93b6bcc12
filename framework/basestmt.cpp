// framework/basestmt.cpp
//
// The statement object, SQLFreeStmt, SQLCancel and the statement call bracket.
#include "framework/basestmt.h"

#include "framework/baseconn.h"
#include "framework/baseenv.h"

BaseStatement::BaseStatement(BaseConnection& connection) : connection_(connection), errors_(&connection)
{
    connection_.addStatement(this);
}

BaseStatement::~BaseStatement() { connection_.removeStatement(this); }

int BaseStatement::resetStatement(bool, bool)
{
    kind_ = BaseStatementKind::None;
    cursorState_ = BaseCursorState::Allocated;
    statementType = objectType = 0;
    positionedStatement = callStatement = false;
    rowsAffected = 0;
    errors_.cursorRowCount = 0;
    return 0;
}

int BaseStatement::closeCursorKeepPrepared()
{
    cursorState_ = BaseCursorState::Prepared;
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
        break;
    case SQL_DROP:
        if (resetStatement(true, false) != 0)
            return call.exit(SQL_ERROR);
        call.exit(SQL_SUCCESS);
        delete this;
        return SQL_SUCCESS;
    default:
        // Unbinding and parameter resets have nothing to release until binding exists; an
        // unknown option succeeds without effect.
        break;
    }
    return call.exit(failed ? SQL_ERROR : SQL_SUCCESS);
}

SQLRETURN BaseStatement::cancel()
{
    const bool odbc2 = connection_.environment().isOdbc2();
    ZoCriticalSection& lock =
        connection_.threadModel() == BaseThreadModel::ThreadSafe ? callLock_ : connection_.modelLock();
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
    currentApi_.store(SQL_API_SQLCANCEL, std::memory_order_release);
    errors_.clear();
    ZoErrorListScope scope(&errors_);
    SQLRETURN rc = SQL_SUCCESS;
    if (odbc2 || cursorState_ == BaseCursorState::ParamData || cursorState_ == BaseCursorState::PutData) {
        int failed = kind_ == BaseStatementKind::Prepared ? closeCursorKeepPrepared() : resetStatement(false, false);
        if (failed) {
            rc = SQL_ERROR;
        } else {
            postWarning(12);  // 01S05: the cancel closed the statement
            rc = SQL_SUCCESS_WITH_INFO;
        }
    }
    scope.pop();
    lock.leave(taken);
    currentApi_.store(-1, std::memory_order_release);
    return rc;
}

// ---- The call bracket

BaseStatementCall::BaseStatementCall(BaseStatement& statement, SQLUSMALLINT api, bool outer)
    : statement_(statement), outer_(outer)
{
    const ZoThreadInfo* self = currentThreadInfo();
    if (!outer && statement.outerCallThread_.load(std::memory_order_acquire) == self) {
        nested_ = true;
        return;
    }
    statement.cancelRequested_.store(false, std::memory_order_release);
    BaseConnection& connection = statement.connection();
    lock_ = connection.threadModel() == BaseThreadModel::ThreadSafe ? &statement.callLock_ : &connection.modelLock();
    taken_ = lock_->enter();
    statement.currentApi_.store(static_cast<std::int16_t>(api), std::memory_order_release);
    BaseErrorList& errors = statement.diagnostics();
    errors.clear();
    scope_.emplace(&errors);
    errors.apiFunction = api;
    if (outer)
        statement.outerCallThread_.store(self, std::memory_order_release);
    // A cancel that arrived while this call waited for the lock ends it at once.
    if (statement.cancelRequested_.load(std::memory_order_acquire)) {
        postError(kKindCancelled);
        entered_ = false;
        return;
    }
    if (statement.beforeApiCall() != 0)
        entered_ = false;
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
    if (nested_ || done_)
        return rc;
    done_ = true;
    if (outer_)
        statement_.outerCallThread_.store(nullptr, std::memory_order_release);
    BaseErrorList& errors = statement_.diagnostics();
    if (rc == SQL_SUCCESS && errors.hasOnlyWarnings())
        rc = SQL_SUCCESS_WITH_INFO;
    const int api = statement_.currentApi();
    {
        std::lock_guard cancelGuard(statement_.cancelLock_);
        statement_.cancelRequested_.store(false, std::memory_order_release);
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
        // The cursor row count is reported only where the driver can count rows.
        errors.cursorRowCount = 0;
        // ODBC 3: a searched DELETE, INSERT or UPDATE that touched no row answers SQL_NO_DATA.
        if (!statement_.connection().environment().isOdbc2() && (isExecution(api) || api == SQL_API_SQLPARAMDATA) &&
            isSearchedChange(statement_.statementType) && errors.rowCount == 0 &&
            (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO))
            rc = SQL_NO_DATA;
        statement_.currentApi_.store(-1, std::memory_order_release);
    }
    scope_->pop();
    errors.currentRow = nullptr;
    errors.currentColumn = nullptr;
    if (errors.size() > 1) {
        ZoError* first = errors.at(0);
        for (std::size_t i = 1; i < errors.size(); ++i) {
            if (errors.at(i)->compare(*first) != 0) {
                errors.sort();
                break;
            }
        }
    }
    if (lock_)
        lock_->leave(taken_);
    lock_ = nullptr;
    if (isExecution(api))
        statement_.statementType = statement_.objectType = 0;
    if (statement_.afterApiCall() != 0)
        return SQL_ERROR;
    return rc;
}

BaseStatementCall::~BaseStatementCall()
{
    if (nested_ || done_)
        return;
    if (outer_)
        statement_.outerCallThread_.store(nullptr, std::memory_order_release);
    statement_.currentApi_.store(-1, std::memory_order_release);
    scope_.reset();
    if (lock_)
        lock_->leave(taken_);
}

// ---- Operations built by later parts of the framework

SQLRETURN BaseStatement::bindCol(SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
                                 SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    return notImplemented(SQL_API_SQLBINDCOL);
}

SQLRETURN BaseStatement::bindParameter(SQLUSMALLINT parameterNumber, SQLSMALLINT inputOutputType, SQLSMALLINT valueType,
                                       SQLSMALLINT parameterType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                       SQLPOINTER parameterValue, SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    return notImplemented(SQL_API_SQLBINDPARAMETER);
}

SQLRETURN BaseStatement::bulkOperations(SQLSMALLINT operation) { return notImplemented(SQL_API_SQLBULKOPERATIONS); }

SQLRETURN BaseStatement::closeCursor() { return notImplemented(SQL_API_SQLCLOSECURSOR); }

SQLRETURN BaseStatement::colAttribute(SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier,
                                      SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* stringLength, SQLLEN* numericAttribute)
{
    return notImplemented(SQL_API_SQLCOLATTRIBUTE);
}

SQLRETURN BaseStatement::colAttributeW(SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier,
                                       SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                       SQLSMALLINT* stringLength, SQLLEN* numericAttribute)
{
    return notImplemented(SQL_API_SQLCOLATTRIBUTE);
}

SQLRETURN BaseStatement::columnPrivileges(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                          SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                          SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return notImplemented(SQL_API_SQLCOLUMNPRIVILEGES);
}

SQLRETURN BaseStatement::columnPrivilegesW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                           SQLSMALLINT schemaNameLength, SQLWCHAR* tableName,
                                           SQLSMALLINT tableNameLength, SQLWCHAR* columnName,
                                           SQLSMALLINT columnNameLength)
{
    return notImplemented(SQL_API_SQLCOLUMNPRIVILEGES);
}

SQLRETURN BaseStatement::columns(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                 SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                 SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return notImplemented(SQL_API_SQLCOLUMNS);
}

SQLRETURN BaseStatement::columnsW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                  SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                  SQLWCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return notImplemented(SQL_API_SQLCOLUMNS);
}

SQLRETURN BaseStatement::describeCol(SQLUSMALLINT columnNumber, SQLCHAR* columnName, SQLSMALLINT bufferLength,
                                     SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                     SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable)
{
    return notImplemented(SQL_API_SQLDESCRIBECOL);
}

SQLRETURN BaseStatement::describeColW(SQLUSMALLINT columnNumber, SQLWCHAR* columnName, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                      SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable)
{
    return notImplemented(SQL_API_SQLDESCRIBECOL);
}

SQLRETURN BaseStatement::execDirect(SQLCHAR* statementText, SQLINTEGER textLength)
{
    return notImplemented(SQL_API_SQLEXECDIRECT);
}

SQLRETURN BaseStatement::execDirectW(SQLWCHAR* statementText, SQLINTEGER textLength)
{
    return notImplemented(SQL_API_SQLEXECDIRECT);
}

SQLRETURN BaseStatement::execute() { return notImplemented(SQL_API_SQLEXECUTE); }

SQLRETURN BaseStatement::extendedFetch(SQLUSMALLINT fetchOrientation, SQLLEN rowNumber, SQLULEN* rowCountPtr,
                                       SQLUSMALLINT* rowStatusArray)
{
    return notImplemented(SQL_API_SQLEXTENDEDFETCH);
}

SQLRETURN BaseStatement::fetch() { return notImplemented(SQL_API_SQLFETCH); }

SQLRETURN BaseStatement::fetchScroll(SQLSMALLINT fetchOrientation, SQLLEN fetchOffset)
{
    return notImplemented(SQL_API_SQLFETCHSCROLL);
}

SQLRETURN BaseStatement::foreignKeys(SQLCHAR* pkCatalogName, SQLSMALLINT pkCatalogNameLength, SQLCHAR* pkSchemaName,
                                     SQLSMALLINT pkSchemaNameLength, SQLCHAR* pkTableName,
                                     SQLSMALLINT pkTableNameLength, SQLCHAR* fkCatalogName,
                                     SQLSMALLINT fkCatalogNameLength, SQLCHAR* fkSchemaName,
                                     SQLSMALLINT fkSchemaNameLength, SQLCHAR* fkTableName,
                                     SQLSMALLINT fkTableNameLength)
{
    return notImplemented(SQL_API_SQLFOREIGNKEYS);
}

SQLRETURN BaseStatement::foreignKeysW(SQLWCHAR* pkCatalogName, SQLSMALLINT pkCatalogNameLength, SQLWCHAR* pkSchemaName,
                                      SQLSMALLINT pkSchemaNameLength, SQLWCHAR* pkTableName,
                                      SQLSMALLINT pkTableNameLength, SQLWCHAR* fkCatalogName,
                                      SQLSMALLINT fkCatalogNameLength, SQLWCHAR* fkSchemaName,
                                      SQLSMALLINT fkSchemaNameLength, SQLWCHAR* fkTableName,
                                      SQLSMALLINT fkTableNameLength)
{
    return notImplemented(SQL_API_SQLFOREIGNKEYS);
}

SQLRETURN BaseStatement::getCursorName(SQLCHAR* cursorName, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength)
{
    return notImplemented(SQL_API_SQLGETCURSORNAME);
}

SQLRETURN BaseStatement::getCursorNameW(SQLWCHAR* cursorName, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength)
{
    return notImplemented(SQL_API_SQLGETCURSORNAME);
}

SQLRETURN BaseStatement::getData(SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
                                 SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    return notImplemented(SQL_API_SQLGETDATA);
}

SQLRETURN BaseStatement::getStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                     SQLINTEGER* stringLength)
{
    return notImplemented(SQL_API_SQLGETSTMTATTR);
}

SQLRETURN BaseStatement::getStmtAttrW(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                      SQLINTEGER* stringLength)
{
    return notImplemented(SQL_API_SQLGETSTMTATTR);
}

SQLRETURN BaseStatement::getTypeInfo(SQLSMALLINT dataType) { return notImplemented(SQL_API_SQLGETTYPEINFO); }

SQLRETURN BaseStatement::moreResults() { return notImplemented(SQL_API_SQLMORERESULTS); }

SQLRETURN BaseStatement::numParams(SQLSMALLINT* parameterCountPtr) { return notImplemented(SQL_API_SQLNUMPARAMS); }

SQLRETURN BaseStatement::numResultCols(SQLSMALLINT* columnCount) { return notImplemented(SQL_API_SQLNUMRESULTCOLS); }

SQLRETURN BaseStatement::paramData(SQLPOINTER* value) { return notImplemented(SQL_API_SQLPARAMDATA); }

SQLRETURN BaseStatement::prepare(SQLCHAR* statementText, SQLINTEGER textLength)
{
    return notImplemented(SQL_API_SQLPREPARE);
}

SQLRETURN BaseStatement::prepareW(SQLWCHAR* statementText, SQLINTEGER textLength)
{
    return notImplemented(SQL_API_SQLPREPARE);
}

SQLRETURN BaseStatement::primaryKeys(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                     SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength)
{
    return notImplemented(SQL_API_SQLPRIMARYKEYS);
}

SQLRETURN BaseStatement::primaryKeysW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                      SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength)
{
    return notImplemented(SQL_API_SQLPRIMARYKEYS);
}

SQLRETURN BaseStatement::procedureColumns(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                          SQLSMALLINT schemaNameLength, SQLCHAR* procName, SQLSMALLINT procNameLength,
                                          SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return notImplemented(SQL_API_SQLPROCEDURECOLUMNS);
}

SQLRETURN BaseStatement::procedureColumnsW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                           SQLSMALLINT schemaNameLength, SQLWCHAR* procName, SQLSMALLINT procNameLength,
                                           SQLWCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return notImplemented(SQL_API_SQLPROCEDURECOLUMNS);
}

SQLRETURN BaseStatement::procedures(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                    SQLSMALLINT schemaNameLength, SQLCHAR* procName, SQLSMALLINT procNameLength)
{
    return notImplemented(SQL_API_SQLPROCEDURES);
}

SQLRETURN BaseStatement::proceduresW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                     SQLSMALLINT schemaNameLength, SQLWCHAR* procName, SQLSMALLINT procNameLength)
{
    return notImplemented(SQL_API_SQLPROCEDURES);
}

SQLRETURN BaseStatement::putData(SQLPOINTER data, SQLLEN strLenOrInd) { return notImplemented(SQL_API_SQLPUTDATA); }

SQLRETURN BaseStatement::rowCount(SQLLEN* rowCount) { return notImplemented(SQL_API_SQLROWCOUNT); }

SQLRETURN BaseStatement::setCursorName(SQLCHAR* cursorName, SQLSMALLINT nameLength)
{
    return notImplemented(SQL_API_SQLSETCURSORNAME);
}

SQLRETURN BaseStatement::setCursorNameW(SQLWCHAR* cursorName, SQLSMALLINT nameLength)
{
    return notImplemented(SQL_API_SQLSETCURSORNAME);
}

SQLRETURN BaseStatement::setPos(SQLSETPOSIROW rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType)
{
    return notImplemented(SQL_API_SQLSETPOS);
}

SQLRETURN BaseStatement::setScrollOptions(SQLUSMALLINT concurrency, SQLLEN keysetSize, SQLUSMALLINT rowsetSize)
{
    return notImplemented(SQL_API_SQLSETSCROLLOPTIONS);
}

SQLRETURN BaseStatement::setStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength)
{
    return notImplemented(SQL_API_SQLSETSTMTATTR);
}

SQLRETURN BaseStatement::setStmtAttrW(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength)
{
    return notImplemented(SQL_API_SQLSETSTMTATTR);
}

SQLRETURN BaseStatement::specialColumns(SQLUSMALLINT identifierType, SQLCHAR* catalogName,
                                        SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                        SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                        SQLUSMALLINT scope, SQLUSMALLINT nullable)
{
    return notImplemented(SQL_API_SQLSPECIALCOLUMNS);
}

SQLRETURN BaseStatement::specialColumnsW(SQLUSMALLINT identifierType, SQLWCHAR* catalogName,
                                         SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                         SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                         SQLUSMALLINT scope, SQLUSMALLINT nullable)
{
    return notImplemented(SQL_API_SQLSPECIALCOLUMNS);
}

SQLRETURN BaseStatement::statistics(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                    SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                    SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    return notImplemented(SQL_API_SQLSTATISTICS);
}

SQLRETURN BaseStatement::statisticsW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                     SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                     SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    return notImplemented(SQL_API_SQLSTATISTICS);
}

SQLRETURN BaseStatement::tablePrivileges(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                         SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength)
{
    return notImplemented(SQL_API_SQLTABLEPRIVILEGES);
}

SQLRETURN BaseStatement::tablePrivilegesW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                          SQLSMALLINT schemaNameLength, SQLWCHAR* tableName,
                                          SQLSMALLINT tableNameLength)
{
    return notImplemented(SQL_API_SQLTABLEPRIVILEGES);
}

SQLRETURN BaseStatement::tables(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                SQLCHAR* tableType, SQLSMALLINT tableTypeLength)
{
    return notImplemented(SQL_API_SQLTABLES);
}

SQLRETURN BaseStatement::tablesW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                 SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                 SQLWCHAR* tableType, SQLSMALLINT tableTypeLength)
{
    return notImplemented(SQL_API_SQLTABLES);
}

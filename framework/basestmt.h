// framework/basestmt.h
//
// BaseStatement: the object behind a statement handle. Its ODBC functions are virtual
// operations (each text-taking one followed by its Unicode twin); the statement pipeline and the
// database-specific statement fill them in. Every operation runs inside a BaseStatementCall.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "framework/base.h"
#include "framework/baseerr.h"

enum class BaseStatementKind : std::int32_t {
    None = 0,
    Prepared = 1,
    ExecutedDirect = 2,
    CatalogResult = 3
};

enum class BaseCursorState : std::int32_t {
    Allocated = 0,
    Prepared = 1,
    NeedData = 2,
    ParamData = 3,
    PutData = 4,
    Executed = 5,
    CursorOpen = 6,
};

class BaseStatement : public ZoNode {
public:
    explicit BaseStatement(BaseConnection& connection);
    ~BaseStatement() override;

    // ---- ODBC functions of a statement
    virtual SQLRETURN bindCol(SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
                              SQLLEN bufferLength, SQLLEN* strLenOrInd);
    virtual SQLRETURN bindParameter(SQLUSMALLINT parameterNumber, SQLSMALLINT inputOutputType, SQLSMALLINT valueType,
                                    SQLSMALLINT parameterType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                    SQLPOINTER parameterValue, SQLLEN bufferLength, SQLLEN* strLenOrInd);
    virtual SQLRETURN bulkOperations(SQLSMALLINT operation);
    virtual SQLRETURN cancel();
    virtual SQLRETURN closeCursor();
    virtual SQLRETURN colAttribute(SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier,
                                   SQLPOINTER characterAttribute, SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                   SQLLEN* numericAttribute);
    virtual SQLRETURN colAttributeW(SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier,
                                    SQLPOINTER characterAttribute, SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                    SQLLEN* numericAttribute);
    virtual SQLRETURN columnPrivileges(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                       SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                       SQLCHAR* columnName, SQLSMALLINT columnNameLength);
    virtual SQLRETURN columnPrivilegesW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                        SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                        SQLWCHAR* columnName, SQLSMALLINT columnNameLength);
    virtual SQLRETURN columns(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                              SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                              SQLCHAR* columnName, SQLSMALLINT columnNameLength);
    virtual SQLRETURN columnsW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                               SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                               SQLWCHAR* columnName, SQLSMALLINT columnNameLength);
    virtual SQLRETURN describeCol(SQLUSMALLINT columnNumber, SQLCHAR* columnName, SQLSMALLINT bufferLength,
                                  SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                  SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);
    virtual SQLRETURN describeColW(SQLUSMALLINT columnNumber, SQLWCHAR* columnName, SQLSMALLINT bufferLength,
                                   SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                   SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);
    virtual SQLRETURN execDirect(SQLCHAR* statementText, SQLINTEGER textLength);
    virtual SQLRETURN execDirectW(SQLWCHAR* statementText, SQLINTEGER textLength);
    virtual SQLRETURN execute();
    virtual SQLRETURN extendedFetch(SQLUSMALLINT fetchOrientation, SQLLEN rowNumber, SQLULEN* rowCountPtr,
                                    SQLUSMALLINT* rowStatusArray);
    virtual SQLRETURN fetch();
    virtual SQLRETURN fetchScroll(SQLSMALLINT fetchOrientation, SQLLEN fetchOffset);
    virtual SQLRETURN foreignKeys(SQLCHAR* pkCatalogName, SQLSMALLINT pkCatalogNameLength, SQLCHAR* pkSchemaName,
                                  SQLSMALLINT pkSchemaNameLength, SQLCHAR* pkTableName, SQLSMALLINT pkTableNameLength,
                                  SQLCHAR* fkCatalogName, SQLSMALLINT fkCatalogNameLength, SQLCHAR* fkSchemaName,
                                  SQLSMALLINT fkSchemaNameLength, SQLCHAR* fkTableName, SQLSMALLINT fkTableNameLength);
    virtual SQLRETURN foreignKeysW(SQLWCHAR* pkCatalogName, SQLSMALLINT pkCatalogNameLength, SQLWCHAR* pkSchemaName,
                                   SQLSMALLINT pkSchemaNameLength, SQLWCHAR* pkTableName, SQLSMALLINT pkTableNameLength,
                                   SQLWCHAR* fkCatalogName, SQLSMALLINT fkCatalogNameLength, SQLWCHAR* fkSchemaName,
                                   SQLSMALLINT fkSchemaNameLength, SQLWCHAR* fkTableName,
                                   SQLSMALLINT fkTableNameLength);
    virtual SQLRETURN freeStmt(SQLUSMALLINT option);
    virtual SQLRETURN getCursorName(SQLCHAR* cursorName, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength);
    virtual SQLRETURN getCursorNameW(SQLWCHAR* cursorName, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength);
    virtual SQLRETURN getData(SQLUSMALLINT columnNumber, SQLSMALLINT targetType, SQLPOINTER targetValue,
                              SQLLEN bufferLength, SQLLEN* strLenOrInd);
    virtual SQLRETURN getStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                  SQLINTEGER* stringLength);
    virtual SQLRETURN getStmtAttrW(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                   SQLINTEGER* stringLength);
    virtual SQLRETURN getTypeInfo(SQLSMALLINT dataType);
    virtual SQLRETURN moreResults();
    virtual SQLRETURN numParams(SQLSMALLINT* parameterCountPtr);
    virtual SQLRETURN numResultCols(SQLSMALLINT* columnCount);
    virtual SQLRETURN paramData(SQLPOINTER* value);
    virtual SQLRETURN prepare(SQLCHAR* statementText, SQLINTEGER textLength);
    virtual SQLRETURN prepareW(SQLWCHAR* statementText, SQLINTEGER textLength);
    virtual SQLRETURN primaryKeys(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                  SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength);
    virtual SQLRETURN primaryKeysW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                   SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength);
    virtual SQLRETURN procedureColumns(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                       SQLSMALLINT schemaNameLength, SQLCHAR* procName, SQLSMALLINT procNameLength,
                                       SQLCHAR* columnName, SQLSMALLINT columnNameLength);
    virtual SQLRETURN procedureColumnsW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                        SQLSMALLINT schemaNameLength, SQLWCHAR* procName, SQLSMALLINT procNameLength,
                                        SQLWCHAR* columnName, SQLSMALLINT columnNameLength);
    virtual SQLRETURN procedures(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                 SQLSMALLINT schemaNameLength, SQLCHAR* procName, SQLSMALLINT procNameLength);
    virtual SQLRETURN proceduresW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                  SQLSMALLINT schemaNameLength, SQLWCHAR* procName, SQLSMALLINT procNameLength);
    virtual SQLRETURN putData(SQLPOINTER data, SQLLEN strLenOrInd);
    virtual SQLRETURN rowCount(SQLLEN* rowCount);
    virtual SQLRETURN setCursorName(SQLCHAR* cursorName, SQLSMALLINT nameLength);
    virtual SQLRETURN setCursorNameW(SQLWCHAR* cursorName, SQLSMALLINT nameLength);
    virtual SQLRETURN setPos(SQLSETPOSIROW rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType);
    virtual SQLRETURN setScrollOptions(SQLUSMALLINT concurrency, SQLLEN keysetSize, SQLUSMALLINT rowsetSize);
    virtual SQLRETURN setStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
    virtual SQLRETURN setStmtAttrW(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
    virtual SQLRETURN specialColumns(SQLUSMALLINT identifierType, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                     SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                                     SQLSMALLINT tableNameLength, SQLUSMALLINT scope, SQLUSMALLINT nullable);
    virtual SQLRETURN specialColumnsW(SQLUSMALLINT identifierType, SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                      SQLWCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLWCHAR* tableName,
                                      SQLSMALLINT tableNameLength, SQLUSMALLINT scope, SQLUSMALLINT nullable);
    virtual SQLRETURN statistics(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                 SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                                 SQLUSMALLINT unique, SQLUSMALLINT reserved);
    virtual SQLRETURN statisticsW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                  SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                                  SQLUSMALLINT unique, SQLUSMALLINT reserved);
    virtual SQLRETURN tablePrivileges(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                                      SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength);
    virtual SQLRETURN tablePrivilegesW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                                       SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength);
    virtual SQLRETURN tables(SQLCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLCHAR* schemaName,
                             SQLSMALLINT schemaNameLength, SQLCHAR* tableName, SQLSMALLINT tableNameLength,
                             SQLCHAR* tableType, SQLSMALLINT tableTypeLength);
    virtual SQLRETURN tablesW(SQLWCHAR* catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR* schemaName,
                              SQLSMALLINT schemaNameLength, SQLWCHAR* tableName, SQLSMALLINT tableNameLength,
                              SQLWCHAR* tableType, SQLSMALLINT tableTypeLength);

    // ---- Hooks
    // 0 after building the statement's descriptors and converters, 1 after posting a failure.
    virtual int initStatement() { return 0; }
    // Returns the statement to the allocated state: 0 or 1.
    virtual int resetStatement(bool final, bool resettingParameters);
    virtual int closeCursorKeepPrepared();
    // Takes a statement option that SQLSetConnectAttr set on the connection: 0, or 1 after
    // posting a failure. The value is the connection's, already clamped and checked.
    virtual int setStmtAttrCore(SQLINTEGER, SQLPOINTER, SQLINTEGER) { return 0; }
    virtual void cancelRunningCall() {}
    virtual int beforeApiCall() { return 0; }
    virtual int afterApiCall() { return 0; }

    // ---- State shared with the bracket and the pipeline
    BaseConnection& connection() const { return connection_; }
    BaseErrorList& diagnostics() { return errors_; }
    BaseCursorState cursorState() const { return cursorState_; }
    void setCursorState(BaseCursorState state) { cursorState_ = state; }
    BaseStatementKind kind() const { return kind_; }
    bool cancelRequested() const { return cancelRequested_.load(std::memory_order_acquire); }
    std::int16_t currentApi() const { return currentApi_.load(std::memory_order_acquire); }

    // The classification and row count the exit step reads.
    int statementType = 0;
    int objectType = 0;
    bool positionedStatement = false;
    bool callStatement = false;
    SQLLEN rowsAffected = 0;

    SQLRETURN notImplemented(SQLUSMALLINT api);

protected:
    BaseStatementKind kind_ = BaseStatementKind::None;
    BaseCursorState cursorState_ = BaseCursorState::Allocated;

private:
    friend class BaseStatementCall;
    BaseConnection& connection_;
    BaseErrorList errors_;
    ZoCriticalSection callLock_;
    std::mutex cancelLock_;
    std::atomic<bool> cancelRequested_{false};
    std::atomic<std::int16_t> currentApi_{-1};
    std::atomic<const ZoThreadInfo*> outerCallThread_{nullptr};
};

// The statement's call bracket: the lock of the connection's threading model (the statement's
// own lock under the thread-safe model), the cancellation check, and on exit the diagnostic
// header fields and the return-code rules.
class BaseStatementCall {
public:
    BaseStatementCall(BaseStatement& statement, SQLUSMALLINT api, bool outer = false);
    ~BaseStatementCall();
    BaseStatementCall(const BaseStatementCall&) = delete;
    BaseStatementCall& operator=(const BaseStatementCall&) = delete;

    bool entered() const { return entered_; }
    SQLRETURN exit(SQLRETURN rc);

private:
    BaseStatement& statement_;
    bool nested_ = false;
    bool outer_ = false;
    bool done_ = false;
    bool entered_ = true;
    ZoCriticalSection* lock_ = nullptr;
    bool taken_ = false;
    std::optional<ZoErrorListScope> scope_;
};

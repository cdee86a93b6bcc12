// framework/baseexports.cpp
//
// Every function the driver library exports. An export checks no handle and takes no lock: the
// handle is the address of the object behind it, and the export passes its arguments unchanged
// to one operation of that object. Only the handle allocation and release, SQLEndTran, the two
// connects and the diagnostics readers carry logic of their own. No C++ exception leaves here.
//
// Compiled only into the shared library; the declarations of the ODBC headers get default
// visibility here so that the version script can export exactly the names of the export list.
#pragma GCC visibility push(default)
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#pragma GCC visibility pop

#include <optional>
#include <utility>

#include "framework/base.h"
#include "framework/baseconn.h"
#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "framework/baseinstaller.h"
#include "framework/basestmt.h"
#include "statement/baseinterval.h"

#define TZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The profile store reads the data sources through the installer from the first call on, ConfigDSN
// and the other calls without an environment included.
[[maybe_unused]] const bool installerSet = (useOdbcInstaller(), true);

BaseEnv& asEnvironment(SQLHANDLE handle) { return *static_cast<BaseEnv*>(handle); }
BaseConnection& asConnection(SQLHANDLE handle) { return *static_cast<BaseConnection*>(handle); }
BaseStatement& asStatement(SQLHANDLE handle) { return *static_cast<BaseStatement*>(handle); }
BaseDescriptor& asDescriptor(SQLHANDLE handle) { return *static_cast<BaseDescriptor*>(handle); }

SQLRETURN allocEnvironment(SQLHANDLE* output)
{
    // Diagnostics of a failed environment allocation have nowhere to live: a temporary list.
    BaseErrorList temporary;
    ZoErrorListScope scope(&temporary);
    try {
        auto* environment = new BaseEnv(installedDriver());
        if (!environment)
            return SQL_ERROR;
        if (environment->initialize() != 0) {
            delete environment;
            return SQL_ERROR;
        }
        *output = environment;
        return SQL_SUCCESS;
    } catch (const std::bad_alloc&) {
        return SQL_ERROR;
    }
}

// The environment's bracket serialises allocations on one environment and publishes their
// diagnostics, which replace what the previous call left there.
SQLRETURN allocConnection(BaseEnv& environment, SQLHANDLE* output)
{
    BaseEnvCall call(environment, SQL_API_SQLALLOCHANDLE);
    BaseLibrary& library = baseLibrary();
    {
        ZoLockGuard guard(library.environmentLock);
        BaseConnection* shared = library.sharedConnection;
        if (shared && library.sharedGeneration == library.environmentGeneration) {
            ++shared->shareCount;
            *output = shared;
            return call.exit(SQL_SUCCESS);
        }
    }
    BaseConnection* connection = environment.driver().newConnection(environment);
    if (!connection)
        return call.exit(SQL_ERROR);
    if (connection->initialize() != 0) {
        delete connection;
        return call.exit(SQL_ERROR);
    }
    *output = connection;
    return call.exit(SQL_SUCCESS);
}

SQLRETURN allocStatement(BaseConnection& connection, SQLHANDLE* output)
{
    BaseConnectionCall call(connection, SQL_API_SQLALLOCHANDLE);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    BaseStatement* statement = connection.allocateStatement();
    if (!statement)
        return call.exit(SQL_ERROR);
    *output = statement;
    return call.exit(SQL_SUCCESS);
}

SQLRETURN allocDescriptor(BaseConnection& connection, SQLHANDLE* output)
{
    BaseConnectionCall call(connection, SQL_API_SQLALLOCHANDLE);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    auto* descriptor = new BaseAXDWR(connection, 0);
    if (!descriptor)
        return call.exit(SQL_ERROR);
    *output = descriptor;
    return call.exit(SQL_SUCCESS);
}

// Still-listed connections would be left pointing at a freed environment.
SQLRETURN freeEnvironment(BaseEnv* environment)
{
    if (!environment)
        return SQL_SUCCESS;
    if (environment->connectionCount() != 0) {
        BaseEnvCall call(*environment, SQL_API_SQLFREEHANDLE);
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    delete environment;
    return SQL_SUCCESS;
}

// A connected connection must be disconnected first: freeing it would strand its session and
// leave its statements pointing at freed memory.
SQLRETURN freeConnection(BaseConnection& connection)
{
    {
        BaseLibrary& library = baseLibrary();
        ZoLockGuard guard(library.environmentLock);
        if (connection.shareCount > 0) {
            --connection.shareCount;
            return SQL_SUCCESS;
        }
    }
    if (connection.isConnected()) {
        BaseConnectionCall call(connection, SQL_API_SQLFREEHANDLE);
        postError(kKindSequenceError);
        return call.exit(SQL_ERROR);
    }
    delete &connection;
    return SQL_SUCCESS;
}

// After a successful connect, a connection whose work-arounds ask for it is offered for sharing.
void registerForSharing(BaseConnection& connection)
{
    if (!(connection.workArounds() & 0x4))
        return;
    SQLUINTEGER maxConnections = 0;
    if (connection.getInfoValue(SQL_MAX_DRIVER_CONNECTIONS, maxConnections) != 0 || maxConnections != 1)
        return;
    BaseLibrary& library = baseLibrary();
    ZoLockGuard guard(library.environmentLock);
    library.sharedConnection = &connection;
    library.sharedGeneration = library.environmentGeneration;
}

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The diagnostics readers: select the list by handle type, read it under its read guard, and give
// ODBC 2 applications the ODBC 2 form of an SQLSTATE the read wrote whole. `read` answers the
// return code and whether `state` now holds an SQLSTATE. A field identifier that needs a statement
// is refused on other handles.
template <class Unit, class Read>
SQLRETURN readDiagnostics(SQLSMALLINT type, SQLHANDLE handle, Unit* state, Read&& read,
                          std::optional<SQLSMALLINT> identifier = std::nullopt)
{
    BaseDiagTarget target = diagTarget(type, handle);
    if (!target.list || (identifier && diagFieldRefused(target, *identifier)))
        return SQL_ERROR;
    return guardedCall(nullptr, [&] {
        BaseDiagReadGuard guard(target);
        auto [rc, wroteState] = read(*target.list);
        if (wroteState && target.odbc2())
            mapSqlStateToOdbc2(*target.list, state);
        return rc;
    });
}
}  // namespace

// ---- The exports with logic of their own

TZ_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output)
{
    if (!output)
        return SQL_ERROR;
    *output = SQL_NULL_HANDLE;
    switch (type) {
    case SQL_HANDLE_ENV: return allocEnvironment(output);
    case SQL_HANDLE_DBC:
        return guardedEnvironmentCall(asEnvironment(input), SQL_API_SQLALLOCHANDLE,
                                      [&] { return allocConnection(asEnvironment(input), output); });
    case SQL_HANDLE_STMT:
        return guardedCall(&asConnection(input).diagnostics(),
                           [&] { return allocStatement(asConnection(input), output); });
    case SQL_HANDLE_DESC:
        return guardedCall(&asConnection(input).diagnostics(),
                           [&] { return allocDescriptor(asConnection(input), output); });
    default: return SQL_ERROR;
    }
}

TZ_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    switch (type) {
    case SQL_HANDLE_ENV:
        if (!handle)
            return SQL_SUCCESS;
        return guardedEnvironmentCall(asEnvironment(handle), SQL_API_SQLFREEHANDLE,
                                      [&] { return freeEnvironment(static_cast<BaseEnv*>(handle)); });
    case SQL_HANDLE_DBC:
        return guardedCall(&asConnection(handle).diagnostics(), [&] { return freeConnection(asConnection(handle)); });
    case SQL_HANDLE_STMT:
        return guardedCall(&asStatement(handle).diagnostics(), [&] { return asStatement(handle).freeStmt(SQL_DROP); });
    case SQL_HANDLE_DESC:
        return guardedCall(&asDescriptor(handle).diagnostics(), [&] {
            SQLRETURN rc = asDescriptor(handle).freeHandle();
            if (rc == SQL_SUCCESS)
                delete &asDescriptor(handle);
            return rc;
        });
    default: return SQL_ERROR;
    }
}

TZ_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completionType)
{
    switch (type) {
    case SQL_HANDLE_DBC:
        return guardedCall(&asConnection(handle).diagnostics(),
                           [&] { return asConnection(handle).endTran(completionType); });
    case SQL_HANDLE_ENV:
        return guardedEnvironmentCall(asEnvironment(handle), SQL_API_SQLENDTRAN,
                                      [&] { return asEnvironment(handle).endTran(completionType); });
    default: return SQL_SUCCESS;
    }
}

TZ_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC connection, SQLCHAR* serverName, SQLSMALLINT serverNameLength,
                                       SQLCHAR* userName, SQLSMALLINT userNameLength, SQLCHAR* authentication,
                                       SQLSMALLINT authenticationLength)
{
    return guardedCall(&asConnection(connection).diagnostics(), [&] {
        SQLRETURN rc =
            asConnection(connection)
                .connect(serverName, serverNameLength, userName, userNameLength, authentication, authenticationLength);
        if (succeeded(rc))
            registerForSharing(asConnection(connection));
        return rc;
    });
}

TZ_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND window, SQLCHAR* inConnectionString,
                                             SQLSMALLINT inLength, SQLCHAR* outConnectionString,
                                             SQLSMALLINT bufferLength, SQLSMALLINT* outLength,
                                             SQLUSMALLINT driverCompletion)
{
    return guardedCall(&asConnection(connection).diagnostics(), [&] {
        SQLRETURN rc = asConnection(connection)
                           .driverConnect(window, inConnectionString, inLength, outConnectionString, bufferLength,
                                          outLength, driverCompletion);
        if (succeeded(rc))
            registerForSharing(asConnection(connection));
        return rc;
    });
}

TZ_EXPORT SQLRETURN SQL_API SQLCopyDesc(SQLHDESC source, SQLHDESC target)
{
    return guardedCall(&asDescriptor(target).diagnostics(),
                       [&] { return asDescriptor(target).copyDesc(asDescriptor(source)); });
}

TZ_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* sqlState,
                                          SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                                          SQLSMALLINT* textLength)
{
    return readDiagnostics(type, handle, reinterpret_cast<char*>(sqlState), [&](BaseErrorList& list) {
        SQLRETURN rc = getDiagRec(list, record, sqlState, nativeError, messageText, bufferLength, textLength);
        return std::pair{rc, succeeded(rc)};
    });
}

TZ_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* sqlState,
                                           SQLINTEGER* nativeError, SQLWCHAR* messageText, SQLSMALLINT bufferLength,
                                           SQLSMALLINT* textLength)
{
    return readDiagnostics(type, handle, reinterpret_cast<char16_t*>(sqlState), [&](BaseErrorList& list) {
        SQLRETURN rc = getDiagRecW(list, record, sqlState, nativeError, messageText, bufferLength, textLength);
        return std::pair{rc, succeeded(rc)};
    });
}

// The SQLSTATE field is mapped only when it was written whole (SQL_SUCCESS): a cut one is no
// state, and its buffer may be shorter than one.
TZ_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                            SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                                            SQLSMALLINT* stringLength)
{
    return readDiagnostics(
        type, handle, static_cast<char*>(value),
        [&](BaseErrorList& list) {
            SQLRETURN rc = getDiagField(list, record, identifier, value, bufferLength, stringLength);
            return std::pair{rc, rc == SQL_SUCCESS && identifier == SQL_DIAG_SQLSTATE};
        },
        identifier);
}

TZ_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                                             SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                                             SQLSMALLINT* stringLength)
{
    return readDiagnostics(
        type, handle, static_cast<char16_t*>(value),
        [&](BaseErrorList& list) {
            SQLRETURN rc = getDiagFieldW(list, record, identifier, value, bufferLength, stringLength);
            return std::pair{rc, rc == SQL_SUCCESS && identifier == SQL_DIAG_SQLSTATE};
        },
        identifier);
}

TZ_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT statement, SQLSMALLINT dataType)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).getTypeInfo(dataType); });
}

// ---- The library's own exports

TZ_EXPORT BOOL ConfigDSN(HWND, WORD, LPCSTR, LPCSTR) { return 0; }

TZ_EXPORT int GetXaSwitch(unsigned long, void** xaSwitch)
{
    if (xaSwitch)
        *xaSwitch = nullptr;
    return 1;
}

TZ_EXPORT const char* getFileVersionString() { return installedDriver().fileVersionString(); }

TZ_EXPORT void getMeaningfulIntervalFields(int kind, int* intervalClass, int* mask)
{
    meaningfulIntervalFields(kind, intervalClass, mask);
}

// ---- The forwarding exports

extern "C" {
SQLRETURN SQL_API SQLBindCol(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLSMALLINT targetType,
                             SQLPOINTER targetValue, SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).bindCol(columnNumber, targetType, targetValue, bufferLength, strLenOrInd);
    });
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT statement, SQLUSMALLINT parameterNumber, SQLSMALLINT inputOutputType,
                                   SQLSMALLINT valueType, SQLSMALLINT parameterType, SQLULEN columnSize,
                                   SQLSMALLINT decimalDigits, SQLPOINTER parameterValue, SQLLEN bufferLength,
                                   SQLLEN* strLenOrInd)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).bindParameter(parameterNumber, inputOutputType, valueType, parameterType,
                                                    columnSize, decimalDigits, parameterValue, bufferLength,
                                                    strLenOrInd);
    });
}

SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC connection, SQLCHAR* inConnectionString, SQLSMALLINT inLength,
                                   SQLCHAR* outConnectionString, SQLSMALLINT bufferLength, SQLSMALLINT* outLength)
{
    return guardedCall(&asConnection(connection).diagnostics(), [&] {
        return asConnection(connection)
            .browseConnect(inConnectionString, inLength, outConnectionString, bufferLength, outLength);
    });
}

SQLRETURN SQL_API SQLBulkOperations(SQLHSTMT statement, SQLSMALLINT operation)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).bulkOperations(operation); });
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT statement)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] { return asStatement(statement).cancel(); });
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT statement)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] { return asStatement(statement).closeCursor(); });
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier,
                                  SQLPOINTER characterAttribute, SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                  SQLLEN* numericAttribute)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).colAttribute(columnNumber, fieldIdentifier, characterAttribute, bufferLength,
                                                   stringLength, numericAttribute);
    });
}

SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT statement, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                      SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                                      SQLSMALLINT tableNameLength, SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).columnPrivileges(catalogName, catalogNameLength, schemaName, schemaNameLength,
                                                       tableName, tableNameLength, columnName, columnNameLength);
    });
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT statement, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                             SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                             SQLSMALLINT tableNameLength, SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).columns(catalogName, catalogNameLength, schemaName, schemaNameLength, tableName,
                                              tableNameLength, columnName, columnNameLength);
    });
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLCHAR* columnName,
                                 SQLSMALLINT bufferLength, SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                                 SQLULEN* columnSize, SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).describeCol(columnNumber, columnName, bufferLength, nameLength, dataType,
                                                  columnSize, decimalDigits, nullable);
    });
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC connection)
{
    return guardedCall(&asConnection(connection).diagnostics(), [&] { return asConnection(connection).disconnect(); });
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* statementText, SQLINTEGER textLength)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).execDirect(statementText, textLength); });
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT statement)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] { return asStatement(statement).execute(); });
}

SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT statement, SQLUSMALLINT fetchOrientation, SQLLEN rowNumber,
                                   SQLULEN* rowCountPtr, SQLUSMALLINT* rowStatusArray)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).extendedFetch(fetchOrientation, rowNumber, rowCountPtr, rowStatusArray);
    });
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT statement)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] { return asStatement(statement).fetch(); });
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT statement, SQLSMALLINT fetchOrientation, SQLLEN fetchOffset)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).fetchScroll(fetchOrientation, fetchOffset); });
}

SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT statement, SQLCHAR* pkCatalogName, SQLSMALLINT pkCatalogNameLength,
                                 SQLCHAR* pkSchemaName, SQLSMALLINT pkSchemaNameLength, SQLCHAR* pkTableName,
                                 SQLSMALLINT pkTableNameLength, SQLCHAR* fkCatalogName, SQLSMALLINT fkCatalogNameLength,
                                 SQLCHAR* fkSchemaName, SQLSMALLINT fkSchemaNameLength, SQLCHAR* fkTableName,
                                 SQLSMALLINT fkTableNameLength)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).foreignKeys(pkCatalogName, pkCatalogNameLength, pkSchemaName, pkSchemaNameLength,
                                                  pkTableName, pkTableNameLength, fkCatalogName, fkCatalogNameLength,
                                                  fkSchemaName, fkSchemaNameLength, fkTableName, fkTableNameLength);
    });
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] { return asStatement(statement).freeStmt(option); });
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                    SQLINTEGER* stringLength)
{
    return guardedCall(&asConnection(connection).diagnostics(), [&] {
        return asConnection(connection).getConnectAttr(attribute, value, bufferLength, stringLength);
    });
}

SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT statement, SQLCHAR* cursorName, SQLSMALLINT bufferLength,
                                   SQLSMALLINT* nameLength)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).getCursorName(cursorName, bufferLength, nameLength); });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLSMALLINT targetType,
                             SQLPOINTER targetValue, SQLLEN bufferLength, SQLLEN* strLenOrInd)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).getData(columnNumber, targetType, targetValue, bufferLength, strLenOrInd);
    });
}

SQLRETURN SQL_API SQLGetDescField(SQLHDESC descriptor, SQLSMALLINT recNumber, SQLSMALLINT fieldIdentifier,
                                  SQLPOINTER value, SQLINTEGER bufferLength, SQLINTEGER* stringLength)
{
    return guardedCall(&asDescriptor(descriptor).diagnostics(), [&] {
        return asDescriptor(descriptor).getDescField(recNumber, fieldIdentifier, value, bufferLength, stringLength);
    });
}

SQLRETURN SQL_API SQLGetDescRec(SQLHDESC descriptor, SQLSMALLINT recNumber, SQLCHAR* name, SQLSMALLINT bufferLength,
                                SQLSMALLINT* stringLength, SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                                SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable)
{
    return guardedCall(&asDescriptor(descriptor).diagnostics(), [&] {
        return asDescriptor(descriptor)
            .getDescRec(recNumber, name, bufferLength, stringLength, type, subType, length, precision, scale, nullable);
    });
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                SQLINTEGER* stringLength)
{
    return guardedEnvironmentCall(asEnvironment(environment), SQL_API_SQLGETENVATTR, [&] {
        return asEnvironment(environment).getEnvAttr(attribute, value, bufferLength, stringLength);
    });
}

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC connection, SQLUSMALLINT functionId, SQLUSMALLINT* supported)
{
    return guardedCall(&asConnection(connection).diagnostics(),
                       [&] { return asConnection(connection).getFunctions(functionId, supported); });
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC connection, SQLUSMALLINT infoType, SQLPOINTER infoValue, SQLSMALLINT bufferLength,
                             SQLSMALLINT* stringLength)
{
    return guardedCall(&asConnection(connection).diagnostics(), [&] {
        return asConnection(connection).getInfo(infoType, infoValue, bufferLength, stringLength);
    });
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                 SQLINTEGER* stringLength)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).getStmtAttr(attribute, value, bufferLength, stringLength);
    });
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT statement, SQLSMALLINT dataType)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).getTypeInfo(dataType); });
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT statement)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] { return asStatement(statement).moreResults(); });
}

SQLRETURN SQL_API SQLNativeSql(SQLHDBC connection, SQLCHAR* inStatementText, SQLINTEGER inTextLength,
                               SQLCHAR* outStatementText, SQLINTEGER bufferLength, SQLINTEGER* outTextLength)
{
    return guardedCall(&asConnection(connection).diagnostics(), [&] {
        return asConnection(connection)
            .nativeSql(inStatementText, inTextLength, outStatementText, bufferLength, outTextLength);
    });
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT statement, SQLSMALLINT* parameterCountPtr)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).numParams(parameterCountPtr); });
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT statement, SQLSMALLINT* columnCount)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).numResultCols(columnCount); });
}

SQLRETURN SQL_API SQLParamData(SQLHSTMT statement, SQLPOINTER* value)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] { return asStatement(statement).paramData(value); });
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* statementText, SQLINTEGER textLength)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).prepare(statementText, textLength); });
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT statement, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                 SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                                 SQLSMALLINT tableNameLength)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).primaryKeys(catalogName, catalogNameLength, schemaName, schemaNameLength,
                                                  tableName, tableNameLength);
    });
}

SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT statement, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                      SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* procName,
                                      SQLSMALLINT procNameLength, SQLCHAR* columnName, SQLSMALLINT columnNameLength)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).procedureColumns(catalogName, catalogNameLength, schemaName, schemaNameLength,
                                                       procName, procNameLength, columnName, columnNameLength);
    });
}

SQLRETURN SQL_API SQLProcedures(SQLHSTMT statement, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* procName,
                                SQLSMALLINT procNameLength)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).procedures(catalogName, catalogNameLength, schemaName, schemaNameLength, procName,
                                                 procNameLength);
    });
}

SQLRETURN SQL_API SQLPutData(SQLHSTMT statement, SQLPOINTER data, SQLLEN strLenOrInd)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).putData(data, strLenOrInd); });
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT statement, SQLLEN* rowCount)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).rowCount(rowCount); });
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength)
{
    return guardedCall(&asConnection(connection).diagnostics(),
                       [&] { return asConnection(connection).setConnectAttr(attribute, value, stringLength); });
}

SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT statement, SQLCHAR* cursorName, SQLSMALLINT nameLength)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).setCursorName(cursorName, nameLength); });
}

SQLRETURN SQL_API SQLSetDescField(SQLHDESC descriptor, SQLSMALLINT recNumber, SQLSMALLINT fieldIdentifier,
                                  SQLPOINTER value, SQLINTEGER bufferLength)
{
    return guardedCall(&asDescriptor(descriptor).diagnostics(), [&] {
        return asDescriptor(descriptor).setDescField(recNumber, fieldIdentifier, value, bufferLength);
    });
}

SQLRETURN SQL_API SQLSetDescRec(SQLHDESC descriptor, SQLSMALLINT recNumber, SQLSMALLINT type, SQLSMALLINT subType,
                                SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data,
                                SQLLEN* stringLength, SQLLEN* indicator)
{
    return guardedCall(&asDescriptor(descriptor).diagnostics(), [&] {
        return asDescriptor(descriptor)
            .setDescRec(recNumber, type, subType, length, precision, scale, data, stringLength, indicator);
    });
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength)
{
    return guardedEnvironmentCall(asEnvironment(environment), SQL_API_SQLSETENVATTR, [&] {
        return asEnvironment(environment).setEnvAttr(attribute, value, stringLength);
    });
}

SQLRETURN SQL_API SQLSetPos(SQLHSTMT statement, SQLSETPOSIROW rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).setPos(rowNumber, operation, lockType); });
}

SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT statement, SQLUSMALLINT concurrency, SQLLEN keysetSize,
                                      SQLUSMALLINT rowsetSize)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).setScrollOptions(concurrency, keysetSize, rowsetSize); });
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength)
{
    return guardedCall(&asStatement(statement).diagnostics(),
                       [&] { return asStatement(statement).setStmtAttr(attribute, value, stringLength); });
}

SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT statement, SQLUSMALLINT identifierType, SQLCHAR* catalogName,
                                    SQLSMALLINT catalogNameLength, SQLCHAR* schemaName, SQLSMALLINT schemaNameLength,
                                    SQLCHAR* tableName, SQLSMALLINT tableNameLength, SQLUSMALLINT scope,
                                    SQLUSMALLINT nullable)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).specialColumns(identifierType, catalogName, catalogNameLength, schemaName,
                                                     schemaNameLength, tableName, tableNameLength, scope, nullable);
    });
}

SQLRETURN SQL_API SQLStatistics(SQLHSTMT statement, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                                SQLSMALLINT tableNameLength, SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).statistics(catalogName, catalogNameLength, schemaName, schemaNameLength,
                                                 tableName, tableNameLength, unique, reserved);
    });
}

SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT statement, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                                     SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                                     SQLSMALLINT tableNameLength)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).tablePrivileges(catalogName, catalogNameLength, schemaName, schemaNameLength,
                                                      tableName, tableNameLength);
    });
}

SQLRETURN SQL_API SQLTables(SQLHSTMT statement, SQLCHAR* catalogName, SQLSMALLINT catalogNameLength,
                            SQLCHAR* schemaName, SQLSMALLINT schemaNameLength, SQLCHAR* tableName,
                            SQLSMALLINT tableNameLength, SQLCHAR* tableType, SQLSMALLINT tableTypeLength)
{
    return guardedCall(&asStatement(statement).diagnostics(), [&] {
        return asStatement(statement).tables(catalogName, catalogNameLength, schemaName, schemaNameLength, tableName,
                                             tableNameLength, tableType, tableTypeLength);
    });
}
}  // extern "C"

// The Unicode twins: one row each, the same three-line shell for all of them.
#define TZ_WIDE_EXPORTS(X)                                                                                             \
    X(SQLBrowseConnectW, asConnection, connection, browseConnectW,                                                     \
      (SQLHDBC connection, SQLWCHAR * inConnectionString, SQLSMALLINT inLength, SQLWCHAR * outConnectionString,        \
       SQLSMALLINT bufferLength, SQLSMALLINT * outLength),                                                             \
      (inConnectionString, inLength, outConnectionString, bufferLength, outLength))                                    \
    X(SQLColAttributeW, asStatement, statement, colAttributeW,                                                         \
      (SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLUSMALLINT fieldIdentifier, SQLPOINTER characterAttribute,     \
       SQLSMALLINT bufferLength, SQLSMALLINT * stringLength, SQLLEN * numericAttribute),                               \
      (columnNumber, fieldIdentifier, characterAttribute, bufferLength, stringLength, numericAttribute))               \
    X(SQLColumnPrivilegesW, asStatement, statement, columnPrivilegesW,                                                 \
      (SQLHSTMT statement, SQLWCHAR * catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR * schemaName,               \
       SQLSMALLINT schemaNameLength, SQLWCHAR * tableName, SQLSMALLINT tableNameLength, SQLWCHAR * columnName,         \
       SQLSMALLINT columnNameLength),                                                                                  \
      (catalogName, catalogNameLength, schemaName, schemaNameLength, tableName, tableNameLength, columnName,           \
       columnNameLength))                                                                                              \
    X(SQLColumnsW, asStatement, statement, columnsW,                                                                   \
      (SQLHSTMT statement, SQLWCHAR * catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR * schemaName,               \
       SQLSMALLINT schemaNameLength, SQLWCHAR * tableName, SQLSMALLINT tableNameLength, SQLWCHAR * columnName,         \
       SQLSMALLINT columnNameLength),                                                                                  \
      (catalogName, catalogNameLength, schemaName, schemaNameLength, tableName, tableNameLength, columnName,           \
       columnNameLength))                                                                                              \
    X(SQLConnectW, asConnection, connection, connectW,                                                                 \
      (SQLHDBC connection, SQLWCHAR * serverName, SQLSMALLINT serverNameLength, SQLWCHAR * userName,                   \
       SQLSMALLINT userNameLength, SQLWCHAR * authentication, SQLSMALLINT authenticationLength),                       \
      (serverName, serverNameLength, userName, userNameLength, authentication, authenticationLength))                  \
    X(SQLDescribeColW, asStatement, statement, describeColW,                                                           \
      (SQLHSTMT statement, SQLUSMALLINT columnNumber, SQLWCHAR * columnName, SQLSMALLINT bufferLength,                 \
       SQLSMALLINT * nameLength, SQLSMALLINT * dataType, SQLULEN * columnSize, SQLSMALLINT * decimalDigits,            \
       SQLSMALLINT * nullable),                                                                                        \
      (columnNumber, columnName, bufferLength, nameLength, dataType, columnSize, decimalDigits, nullable))             \
    X(SQLDriverConnectW, asConnection, connection, driverConnectW,                                                     \
      (SQLHDBC connection, SQLHWND window, SQLWCHAR * inConnectionString, SQLSMALLINT inLength,                        \
       SQLWCHAR * outConnectionString, SQLSMALLINT bufferLength, SQLSMALLINT * outLength,                              \
       SQLUSMALLINT driverCompletion),                                                                                 \
      (window, inConnectionString, inLength, outConnectionString, bufferLength, outLength, driverCompletion))          \
    X(SQLExecDirectW, asStatement, statement, execDirectW,                                                             \
      (SQLHSTMT statement, SQLWCHAR * statementText, SQLINTEGER textLength), (statementText, textLength))              \
    X(SQLForeignKeysW, asStatement, statement, foreignKeysW,                                                           \
      (SQLHSTMT statement, SQLWCHAR * pkCatalogName, SQLSMALLINT pkCatalogNameLength, SQLWCHAR * pkSchemaName,         \
       SQLSMALLINT pkSchemaNameLength, SQLWCHAR * pkTableName, SQLSMALLINT pkTableNameLength,                          \
       SQLWCHAR * fkCatalogName, SQLSMALLINT fkCatalogNameLength, SQLWCHAR * fkSchemaName,                             \
       SQLSMALLINT fkSchemaNameLength, SQLWCHAR * fkTableName, SQLSMALLINT fkTableNameLength),                         \
      (pkCatalogName, pkCatalogNameLength, pkSchemaName, pkSchemaNameLength, pkTableName, pkTableNameLength,           \
       fkCatalogName, fkCatalogNameLength, fkSchemaName, fkSchemaNameLength, fkTableName, fkTableNameLength))          \
    X(SQLGetConnectAttrW, asConnection, connection, getConnectAttrW,                                                   \
      (SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,                            \
       SQLINTEGER * stringLength),                                                                                     \
      (attribute, value, bufferLength, stringLength))                                                                  \
    X(SQLGetCursorNameW, asStatement, statement, getCursorNameW,                                                       \
      (SQLHSTMT statement, SQLWCHAR * cursorName, SQLSMALLINT bufferLength, SQLSMALLINT * nameLength),                 \
      (cursorName, bufferLength, nameLength))                                                                          \
    X(SQLGetDescFieldW, asDescriptor, descriptor, getDescFieldW,                                                       \
      (SQLHDESC descriptor, SQLSMALLINT recNumber, SQLSMALLINT fieldIdentifier, SQLPOINTER value,                      \
       SQLINTEGER bufferLength, SQLINTEGER * stringLength),                                                            \
      (recNumber, fieldIdentifier, value, bufferLength, stringLength))                                                 \
    X(SQLGetDescRecW, asDescriptor, descriptor, getDescRecW,                                                           \
      (SQLHDESC descriptor, SQLSMALLINT recNumber, SQLWCHAR * name, SQLSMALLINT bufferLength,                          \
       SQLSMALLINT * stringLength, SQLSMALLINT * type, SQLSMALLINT * subType, SQLLEN * length,                         \
       SQLSMALLINT * precision, SQLSMALLINT * scale, SQLSMALLINT * nullable),                                          \
      (recNumber, name, bufferLength, stringLength, type, subType, length, precision, scale, nullable))                \
    X(SQLGetInfoW, asConnection, connection, getInfoW,                                                                 \
      (SQLHDBC connection, SQLUSMALLINT infoType, SQLPOINTER infoValue, SQLSMALLINT bufferLength,                      \
       SQLSMALLINT * stringLength),                                                                                    \
      (infoType, infoValue, bufferLength, stringLength))                                                               \
    X(SQLGetStmtAttrW, asStatement, statement, getStmtAttrW,                                                           \
      (SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,                            \
       SQLINTEGER * stringLength),                                                                                     \
      (attribute, value, bufferLength, stringLength))                                                                  \
    X(SQLNativeSqlW, asConnection, connection, nativeSqlW,                                                             \
      (SQLHDBC connection, SQLWCHAR * inStatementText, SQLINTEGER inTextLength, SQLWCHAR * outStatementText,           \
       SQLINTEGER bufferLength, SQLINTEGER * outTextLength),                                                           \
      (inStatementText, inTextLength, outStatementText, bufferLength, outTextLength))                                  \
    X(SQLPrepareW, asStatement, statement, prepareW,                                                                   \
      (SQLHSTMT statement, SQLWCHAR * statementText, SQLINTEGER textLength), (statementText, textLength))              \
    X(SQLPrimaryKeysW, asStatement, statement, primaryKeysW,                                                           \
      (SQLHSTMT statement, SQLWCHAR * catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR * schemaName,               \
       SQLSMALLINT schemaNameLength, SQLWCHAR * tableName, SQLSMALLINT tableNameLength),                               \
      (catalogName, catalogNameLength, schemaName, schemaNameLength, tableName, tableNameLength))                      \
    X(SQLProcedureColumnsW, asStatement, statement, procedureColumnsW,                                                 \
      (SQLHSTMT statement, SQLWCHAR * catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR * schemaName,               \
       SQLSMALLINT schemaNameLength, SQLWCHAR * procName, SQLSMALLINT procNameLength, SQLWCHAR * columnName,           \
       SQLSMALLINT columnNameLength),                                                                                  \
      (catalogName, catalogNameLength, schemaName, schemaNameLength, procName, procNameLength, columnName,             \
       columnNameLength))                                                                                              \
    X(SQLProceduresW, asStatement, statement, proceduresW,                                                             \
      (SQLHSTMT statement, SQLWCHAR * catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR * schemaName,               \
       SQLSMALLINT schemaNameLength, SQLWCHAR * procName, SQLSMALLINT procNameLength),                                 \
      (catalogName, catalogNameLength, schemaName, schemaNameLength, procName, procNameLength))                        \
    X(SQLSetConnectAttrW, asConnection, connection, setConnectAttrW,                                                   \
      (SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength),                           \
      (attribute, value, stringLength))                                                                                \
    X(SQLSetCursorNameW, asStatement, statement, setCursorNameW,                                                       \
      (SQLHSTMT statement, SQLWCHAR * cursorName, SQLSMALLINT nameLength), (cursorName, nameLength))                   \
    X(SQLSetDescFieldW, asDescriptor, descriptor, setDescFieldW,                                                       \
      (SQLHDESC descriptor, SQLSMALLINT recNumber, SQLSMALLINT fieldIdentifier, SQLPOINTER value,                      \
       SQLINTEGER bufferLength),                                                                                       \
      (recNumber, fieldIdentifier, value, bufferLength))                                                               \
    X(SQLSetStmtAttrW, asStatement, statement, setStmtAttrW,                                                           \
      (SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength),                           \
      (attribute, value, stringLength))                                                                                \
    X(SQLSpecialColumnsW, asStatement, statement, specialColumnsW,                                                     \
      (SQLHSTMT statement, SQLUSMALLINT identifierType, SQLWCHAR * catalogName, SQLSMALLINT catalogNameLength,         \
       SQLWCHAR * schemaName, SQLSMALLINT schemaNameLength, SQLWCHAR * tableName, SQLSMALLINT tableNameLength,         \
       SQLUSMALLINT scope, SQLUSMALLINT nullable),                                                                     \
      (identifierType, catalogName, catalogNameLength, schemaName, schemaNameLength, tableName, tableNameLength,       \
       scope, nullable))                                                                                               \
    X(SQLStatisticsW, asStatement, statement, statisticsW,                                                             \
      (SQLHSTMT statement, SQLWCHAR * catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR * schemaName,               \
       SQLSMALLINT schemaNameLength, SQLWCHAR * tableName, SQLSMALLINT tableNameLength, SQLUSMALLINT unique,           \
       SQLUSMALLINT reserved),                                                                                         \
      (catalogName, catalogNameLength, schemaName, schemaNameLength, tableName, tableNameLength, unique, reserved))    \
    X(SQLTablePrivilegesW, asStatement, statement, tablePrivilegesW,                                                   \
      (SQLHSTMT statement, SQLWCHAR * catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR * schemaName,               \
       SQLSMALLINT schemaNameLength, SQLWCHAR * tableName, SQLSMALLINT tableNameLength),                               \
      (catalogName, catalogNameLength, schemaName, schemaNameLength, tableName, tableNameLength))                      \
    X(SQLTablesW, asStatement, statement, tablesW,                                                                     \
      (SQLHSTMT statement, SQLWCHAR * catalogName, SQLSMALLINT catalogNameLength, SQLWCHAR * schemaName,               \
       SQLSMALLINT schemaNameLength, SQLWCHAR * tableName, SQLSMALLINT tableNameLength, SQLWCHAR * tableType,          \
       SQLSMALLINT tableTypeLength),                                                                                   \
      (catalogName, catalogNameLength, schemaName, schemaNameLength, tableName, tableNameLength, tableType,            \
       tableTypeLength))

#define TZ_DEFINE_WIDE_EXPORT(name, asHandle, handle, operation, parameters, arguments)                                \
    TZ_EXPORT SQLRETURN SQL_API name parameters                                                                        \
    {                                                                                                                  \
        return guardedCall(&asHandle(handle).diagnostics(), [&] { return asHandle(handle).operation arguments; });     \
    }
TZ_WIDE_EXPORTS(TZ_DEFINE_WIDE_EXPORT)

// framework/baseexports.cpp
//
// Every function the driver library exports. An export checks no handle and takes no lock: the
// handle is the address of the object behind it, and the export passes its arguments unchanged
// to one operation of that object. Those exports are expanded from the function table
// (baseapi.h); only the handle allocation and release, SQLEndTran, the two connects in both forms, SQLCopyDesc
// and the diagnostics readers carry logic of their own and are written here. No C++ exception
// leaves here. Compiled only into the shared library; the declarations of the ODBC headers get
// default visibility so that the version script can export exactly the names of the table.
#pragma GCC visibility push(default)
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#pragma GCC visibility pop

#include <optional>
#include <type_traits>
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
        std::unique_ptr<BaseEnv> environment = makeOrReport<BaseEnv>(installedDriver());
        if (!environment || environment->initialize() != 0)
            return SQL_ERROR;
        *output = environment.release();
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
    std::unique_ptr<BaseConnection> connection = environment.driver().newConnection(environment);
    if (!connection || connection->initialize() != 0)
        return call.exit(SQL_ERROR);
    *output = connection.release();
    return call.exit(SQL_SUCCESS);
}

SQLRETURN allocStatement(BaseConnection& connection, SQLHANDLE* output)
{
    BaseConnectionCall call(connection, SQL_API_SQLALLOCHANDLE);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    std::unique_ptr<BaseStatement> statement = connection.allocateStatement();
    if (!statement)
        return call.exit(SQL_ERROR);
    *output = statement.release();
    return call.exit(SQL_SUCCESS);
}

SQLRETURN allocDescriptor(BaseConnection& connection, SQLHANDLE* output)
{
    BaseConnectionCall call(connection, SQL_API_SQLALLOCHANDLE);
    if (!call.entered())
        return call.exit(SQL_ERROR);
    std::unique_ptr<BaseAXDWR> descriptor = makeOrReport<BaseAXDWR>(connection, 0);
    if (!descriptor)
        return call.exit(SQL_ERROR);
    *output = descriptor.release();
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

// A connect in either form; the connection is offered for sharing once it stands.
template <class Connect>
SQLRETURN connectCall(BaseConnection& connection, Connect&& connect)
{
    return guardedCall(&connection.diagnostics(), [&] {
        SQLRETURN rc = connect(connection);
        if (succeeded(rc))
            registerForSharing(connection);
        return rc;
    });
}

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
    return connectCall(asConnection(connection), [&](BaseConnection& c) {
        return c.connect(serverName, serverNameLength, userName, userNameLength, authentication, authenticationLength);
    });
}

TZ_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC connection, SQLWCHAR* serverName, SQLSMALLINT serverNameLength,
                                        SQLWCHAR* userName, SQLSMALLINT userNameLength, SQLWCHAR* authentication,
                                        SQLSMALLINT authenticationLength)
{
    return connectCall(asConnection(connection), [&](BaseConnection& c) {
        return c.connectW(serverName, serverNameLength, userName, userNameLength, authentication, authenticationLength);
    });
}

TZ_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND window, SQLCHAR* inConnectionString,
                                             SQLSMALLINT inLength, SQLCHAR* outConnectionString,
                                             SQLSMALLINT bufferLength, SQLSMALLINT* outLength,
                                             SQLUSMALLINT driverCompletion)
{
    return connectCall(asConnection(connection), [&](BaseConnection& c) {
        return c.driverConnect(window, inConnectionString, inLength, outConnectionString, bufferLength, outLength,
                               driverCompletion);
    });
}

TZ_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR* inConnectionString,
                                              SQLSMALLINT inLength, SQLWCHAR* outConnectionString,
                                              SQLSMALLINT bufferLength, SQLSMALLINT* outLength,
                                              SQLUSMALLINT driverCompletion)
{
    return connectCall(asConnection(connection), [&](BaseConnection& c) {
        return c.driverConnectW(window, inConnectionString, inLength, outConnectionString, bufferLength, outLength,
                                driverCompletion);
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

// The exported form never hands out a SAVEFILE connection string: no attribute names an address.
TZ_EXPORT BOOL ConfigDSN(HWND window, WORD request, LPCSTR driver, LPCSTR attributes)
{
    try {
        return configDataSource(window, request, driver, attributes, nullptr);
    } catch (...) {
        return 0;
    }
}

TZ_EXPORT int ODBCINSTGetProperties(tODBCINSTPROPERTY* property)
{
    try {
        return listSetupProperties(property);
    } catch (...) {
        return 2;  // ODBCINST_ERROR
    }
}

// A transaction manager's way to the driver's XA switch: 0 with the switch, 1 without one.
TZ_EXPORT int GetXaSwitch(unsigned long, void** xaSwitch)
{
    if (!xaSwitch)
        return 1;
    const ZoXaSwitch* found = installedDriver().xaSwitch();
    *xaSwitch = const_cast<ZoXaSwitch*>(found);
    return found ? 0 : 1;
}

TZ_EXPORT const char* getFileVersionString() { return installedDriver().fileVersionString(); }

TZ_EXPORT void getMeaningfulIntervalFields(int kind, int* intervalClass, int* mask)
{
    meaningfulIntervalFields(kind, intervalClass, mask);
}

// ---- The forwarding exports: one per form of the table (baseapi.h) whose export is not written above

namespace {
// The call of one operation on the object behind a handle, inside the exception boundary of its
// handle kind.
template <class Object, class Body>
SQLRETURN forwardCall(SQLHANDLE handle, SQLUSMALLINT api, Body&& body)
{
    Object& object = *static_cast<Object*>(handle);
    if constexpr (std::is_same_v<Object, BaseEnv>)
        return guardedEnvironmentCall(object, api, [&] { return body(object); });
    else
        return guardedCall(&object.diagnostics(), [&] { return body(object); });
}
}  // namespace

// Each form expands by its state: Built and Stub forward, Own and OwnStub are written above.
#define TZ_FORWARD(Object, Handle, function, id, operation, narrow, wide, parameters)                                  \
    TZ_FORWARD_##narrow(Object, Handle, function, SQL_API_SQL##id, operation, BASE_API_NARROW_TAIL, parameters)        \
        TZ_FORWARD_##wide(Object, Handle, function##W, SQL_API_SQL##id, operation##W, BASE_API_WIDE_TAIL, parameters)
#define TZ_FORWARD_Built(Object, Handle, function, api, operation, form, parameters)                                   \
    TZ_EXPORT SQLRETURN SQL_API function(Handle handle form(parameters))                                               \
    {                                                                                                                  \
        return forwardCall<Object>(handle, api,                                                                        \
                                   [&](Object& object) { return object.operation(BASE_API_ARGS(parameters)); });       \
    }
#define TZ_FORWARD_Stub(...) TZ_FORWARD_Built(__VA_ARGS__)
#define TZ_FORWARD_Own(...)
#define TZ_FORWARD_OwnStub(...)
#define TZ_FORWARD_OwnTwin(...)
#define TZ_FORWARD_None(...)

#define TZ_FORWARD_ENVIRONMENT(...) TZ_FORWARD(BaseEnv, SQLHENV, __VA_ARGS__)
#define TZ_FORWARD_CONNECTION(...) TZ_FORWARD(BaseConnection, SQLHDBC, __VA_ARGS__)
#define TZ_FORWARD_STATEMENT(...) TZ_FORWARD(BaseStatement, SQLHSTMT, __VA_ARGS__)
#define TZ_FORWARD_DESCRIPTOR(...) TZ_FORWARD(BaseDescriptor, SQLHDESC, __VA_ARGS__)

BASE_API_ENVIRONMENT(TZ_FORWARD_ENVIRONMENT)
BASE_API_CONNECTION(TZ_FORWARD_CONNECTION)
BASE_API_STATEMENT(TZ_FORWARD_STATEMENT)
BASE_API_DESCRIPTOR(TZ_FORWARD_DESCRIPTOR)

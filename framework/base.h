// framework/base.h
//
// The ODBC handle framework's chief header. Map of the folder:
//   base        library-wide state, the driver's hooks, the exception boundary
//   baseapi     the table of the exported ODBC functions; baseapigen: what its entries expand into
//   basecall    BaseCall, the core of the four call brackets
//   baseenv     BaseEnv, the environment behind SQL_HANDLE_ENV
//   baseconn    BaseConnection, its life cycle and SQLNativeSql; baseconncall: its call bracket
//   baseoptions the connection options read at connect, their table and sources
//   baseinfo    SQLGetInfo tables and answers, SQLGetFunctions (baseinfotable: the base table)
//   baseattr    connection attribute values; baseconnattr: SQLSet/GetConnectAttr and the replay
//   basestring  BaseInString and BaseOutString, the rules of every text argument
//   basewide    what the Unicode twins share: conversions, whole-text calls of the narrow form
//   basestmt    BaseStatement and its call bracket
//   basedesc    the descriptor classes and their call bracket
//   baseerr     BaseError / BaseErrorList, posting by error kind, SQLGetDiagRec/Field
//   baseexports every exported ODBC function (built only into the shared library)
//
// The framework reaches the database-specific driver only through virtual operations and the
// one BaseDriver the library installs; it never includes the driver's headers.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "foundation/zothread.h"
#include "foundation/zoxa.h"

class BaseEnv;
class BaseConnection;
class BaseStatement;
class BaseDescriptor;
class BaseErrorList;

enum class BaseThreadModel : std::int32_t {
    ThreadSafe = 0,
    ThreadPerConnection = 1,
    ThreadPerDriver = 2,
};

// What the database-specific driver plugs into the framework.
class BaseDriver {
public:
    virtual ~BaseDriver() = default;
    // Selects the driver's entry of the driver lock table.
    virtual int driverIndex() const = 0;
    // A new connection object on the environment, or null after the failure was posted.
    virtual std::unique_ptr<BaseConnection> newConnection(BaseEnv& environment) const = 0;
    // The driver's version text, as the exported getFileVersionString gives it.
    virtual const char* fileVersionString() const { return ""; }
    // The driver's X/Open XA switch, as the exported GetXaSwitch hands it out; null for none.
    virtual const ZoXaSwitch* xaSwitch() const { return nullptr; }
};

// The driver this library was built with (defined by the driver folder).
const BaseDriver& installedDriver() noexcept;

// Library-wide state, made on first use and never destroyed.
struct BaseLibrary {
    static constexpr int kDriverLockCount = 33;

    ZoCriticalSection environmentLock;
    int environmentCount = 0;  // guarded by environmentLock
    std::uint64_t environmentGeneration = 0;  // counts 0 -> 1 transitions of environmentCount
    BaseConnection* sharedConnection = nullptr;  // guarded by environmentLock
    std::uint64_t sharedGeneration = 0;
    ZoCriticalSection driverLocks[kDriverLockCount];

    ZoCriticalSection& driverLock(int index);
};

BaseLibrary& baseLibrary() noexcept;

// The directory and file name of the driver library itself, found with dladdr.
std::string driverModulePath();

// Runs an ODBC operation so that no C++ exception leaves the library: std::bad_alloc puts the
// handle's diagnostics into the out-of-memory state (HY001), anything else posts HY000.
template <class Body>
SQLRETURN guardedCall(BaseErrorList* errors, Body&& body) noexcept;

void reportExceptionTo(BaseErrorList* errors, bool outOfMemory) noexcept;

template <class Body>
SQLRETURN guardedCall(BaseErrorList* errors, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        reportExceptionTo(errors, true);
    } catch (...) {
        reportExceptionTo(errors, false);
    }
    return SQL_ERROR;
}

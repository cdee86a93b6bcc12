// setup/testconn.cpp
//
// The test connection runs the sequence an application would (an ODBC 3 environment, a
// connection, SQLDriverConnect with SQL_DRIVER_COMPLETE, SQLDisconnect), each step through the
// operation behind the exported function, inside the same call brackets. Calling the exported
// names would reach the driver manager's functions of those names whenever libodbc is loaded in
// the process, and hand its handles to the driver.
#include "setup/testconn.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "foundation/zomessages.h"
#include "foundation/zoprofile.h"
#include "foundation/zoscramble.h"
#include "foundation/zostring.h"
#include "foundation/zotext.h"
#include "foundation/zotextconv.h"
#include "foundation/zovalueparser.h"
#include "framework/baseconn.h"
#include "framework/baseenv.h"
#include "framework/baseerr.h"
#include "resources/tzmessageids.h"

namespace {
std::atomic<bool> testInProgress{false};

constexpr char kErrorCaption[] = "Test Connect Error";

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

bool equalNoCase(std::string_view a, std::string_view b) { return equalCountedNoCase(a, b, ZoTextEncoding::Ansi); }

// The test connects to the primary server alone, once.
bool isFailoverKeyword(std::string_view keyword)
{
    for (std::string_view failover :
         {"AlternateServers", "LoadBalancing", "ConnectionRetryCount", "ConnectionRetryDelay"})
        if (equalNoCase(keyword, failover))
            return true;
    return false;
}

int append(ZoString& text, std::string_view keyword, std::string_view value)
{
    return text.append(keyword) || text.appendChar('=') || appendConnectValue(text, value, ';', ZoTextEncoding::Ansi) ||
        text.appendChar(';');
}

// One message per record of the list, in order, as SQLGetDiagRec reads them.
void showRecords(SQLSMALLINT handleType, SQLHANDLE handle, BaseErrorList& list, SetupMessageSink& sink)
{
    BaseDiagTarget target{.list = &list};
    if (handle)
        target = diagTarget(handleType, handle);
    BaseDiagReadGuard guard(target);
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[256] = {};
        SQLSMALLINT length = 0;
        if (!succeeded(getDiagRec(*target.list, record, state, &native, message, sizeof message, &length)))
            break;
        sink.show(reinterpret_cast<const char*>(message), kErrorCaption, SetupMessageIcon::Warning);
    }
}

std::string displayText(std::uint32_t id)
{
    std::string text;
    utf16ToNarrow(loadMessageText(id), ZoTextEncoding::Ansi, text);
    return text;
}
}  // namespace

std::string buildTestConnectString(const SetupContext& context)
{
    ZoString text;
    if (text.assign("DRIVER={") || text.append(context.driver) || text.append("};"))
        throw std::bad_alloc();
    for (std::size_t i = 0; i < context.rows.size(); ++i) {
        const BaseKeywordDescriptor& row = context.rows[i];
        if (!context.values[i] || context.values[i]->empty() || isFailoverKeyword(row.longKeyword))
            continue;
        // The connection reads a combo row's number, as the data source stores it ("0 - None" is 0).
        std::string value = *context.values[i];
        if (row.controlKind == BaseKeywordControlKind::Combo || row.controlKind == BaseKeywordControlKind::ComboList)
            value = comboNumber(value);
        if (row.controlKind == BaseKeywordControlKind::ScrambledEdit && isScrambledValue(value)) {
            std::string clear;
            if (decodeScrambledValue(value, clear) == 0)
                value = std::move(clear);
        }
        if (append(text, row.longKeyword, value))
            throw std::bad_alloc();
    }
    // No logon dialog can ask for the password here: the one the data source keeps stands in.
    if (!context.passedName.empty() && !context.rowOf("Password") && !context.rowOf("PWD")) {
        char stored[kInstallerLineLimit + 1] = {};
        getProfileString(context.passedName.c_str(), "Password", "", stored, sizeof stored, kOdbcIni);
        std::string password = stored;
        if (isScrambledValue(password)) {
            std::string clear;
            password = decodeScrambledValue(password, clear) == 0 ? clear : std::string();
        }
        if (!password.empty() && append(text, "Password", password))
            throw std::bad_alloc();
    }
    return std::string(text.view());
}

int runTestConnect(const SetupContext& context, void* window, SetupMessageSink& sink)
{
    const std::string text = buildTestConnectString(context);

    // What fails before the environment stands has no handle to be read from.
    BaseErrorList early;
    std::unique_ptr<BaseEnv> environment;
    {
        ZoErrorListScope scope(&early);
        environment = makeOrReport<BaseEnv>(installedDriver());
        if (!environment || environment->initialize() != 0) {
            showRecords(SQL_HANDLE_ENV, nullptr, early, sink);
            return 0;
        }
    }
    BaseEnv& env = *environment;
    if (!succeeded(guardedEnvironmentCall(env, SQL_API_SQLSETENVATTR, [&] {
            return env.setEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER);
        }))) {
        showRecords(SQL_HANDLE_ENV, &env, env.diagnostics(), sink);
        return 0;
    }
    std::unique_ptr<BaseConnection> connection;
    const SQLRETURN allocated = guardedEnvironmentCall(env, SQL_API_SQLALLOCHANDLE, [&] {
        BaseEnvCall call(env, SQL_API_SQLALLOCHANDLE);
        connection = env.driver().newConnection(env);
        return call.exit(connection && connection->initialize() == 0 ? SQL_SUCCESS : SQL_ERROR);
    });
    if (!succeeded(allocated)) {
        showRecords(SQL_HANDLE_ENV, &env, env.diagnostics(), sink);
        return 0;
    }

    BaseConnection& dbc = *connection;
    char out[1024] = {};
    const SQLRETURN rc = guardedCall(&dbc.diagnostics(), [&] {
        return dbc.driverConnect(static_cast<SQLHWND>(window),
                                 reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                 reinterpret_cast<SQLCHAR*>(out), sizeof out, nullptr, SQL_DRIVER_COMPLETE);
    });
    int connected = 0;
    if (succeeded(rc)) {
        if (succeeded(guardedCall(&dbc.diagnostics(), [&] { return dbc.disconnect(); })))
            connected = 1;
        else
            showRecords(SQL_HANDLE_DBC, &dbc, dbc.diagnostics(), sink);
    } else if (rc == SQL_ERROR) {
        showRecords(SQL_HANDLE_DBC, &dbc, dbc.diagnostics(), sink);
    }
    // A session that would not end is dropped: the test never keeps a connection.
    if (dbc.isConnected())
        dbc.resetConnection();
    connection.reset();
    environment.reset();
    return connected;
}

int testConnect(const SetupContext& context, void* window, SetupMessageSink& sink)
{
    const std::string success = displayText(kMsgSetupTestConnectSucceeded);
    const std::string caption = displayText(kMsgSetupTestConnectTitle);
    if (runTestConnect(context, window, sink) == 0)
        return 0;
    sink.show(success, caption, SetupMessageIcon::Information);
    return 1;
}

TestConnectMark::TestConnectMark() { testInProgress.store(true); }
TestConnectMark::~TestConnectMark() { testInProgress.store(false); }
bool testConnectInProgress() { return testInProgress.load(); }

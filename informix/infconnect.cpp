// informix/infconnect.cpp
//
// The Informix side of a connect and a disconnect: the login (again with the database's own
// locale when the server refuses the client's), the server version check, the database's
// transaction mode, the type table and the cancel detection; then ending the session, also one
// that a failed connect left half open. Logins share nothing: no lock of the process is held
// while a login waits on the network, or one silent server would stall every other connect.
// Nothing here removes a diagnostic it did not post.
#include <algorithm>

#include "foundation/zomemory.h"
#include "foundation/zovalueparser.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"

namespace {
constexpr SQLIResult kLocaleRefused = -23197;
constexpr SQLIResult kSessionEndWarnings[] = {-54, -1803};
constexpr char kLocaleDatabase[] = "sysmaster";
}  // namespace

// ---- Logging in

int InfConnection::logIn(SQLIClientAPI& session, const std::string& database)
{
    const std::uint16_t packetLog = options_.packetLogging ? 1 : 0;
    auto login = [&](const char* name, const char* locale) {
        return session.login(hostName_.c_str(), portNumber_.c_str(), serverName_.c_str(), name, userName_.c_str(),
                             password_.c_str(), locale, packetLog);
    };
    session.setLoginTimeout(attributes_.loginTimeout);
    session.setRequestTimeout(attributes_.connectionTimeout);
    ZoErrorList* list = currentErrorList();
    const std::size_t before = list ? list->size() : 0;
    SQLIResult rc = login(database.c_str(), nullptr);
    if (rc == kLocaleRefused) {
        // The refusal is the session's record; what the attempt posted goes with it, and
        // nothing that was there before.
        while (list && list->size() > before)
            discardLastError();
        errorHandler_->removeLatest();
        // The database's own locale, asked on a session of the catalog database.
        if (rc = login(kLocaleDatabase, nullptr); rc != SQLI_OK)
            return failLogin(rc);
        SQLIKeptText locale;
        const int lookup = session.lookupDatabaseLocale(database, locale);
        const SQLIResult closed = session.closeSession();
        if (lookup != 0 || locale.empty() || closed < 0) {
            postServerErrors(kKindGeneralError);
            if (lookup != 0 || locale.empty())
                postErrorMessage(kKindGeneralError, kMsgDatabaseLocaleMissing)->addTextParam(database);
            return 1;
        }
        rc = login(database.c_str(), locale.c_str());
    }
    return rc == SQLI_OK ? 0 : failLogin(rc);
}

// A login that ran out of time names the server and the limit; any other failure is the session's.
// A connection lost during the login is the socket's record (08S01) alone: the session's protocol
// record says less, and the driver manager hands out a failed connect's records last first, so
// an application would read that general error first.
int InfConnection::failLogin(std::int32_t rc)
{
    if (rc == SQLI_TIMEOUT) {
        postErrorMessage(kKindTimeout, kMsgLoginTimedOut)
            ->addTextParam(hostName_ + ":" + portNumber_)
            ->addUnsignedParam(attributes_.loginTimeout);
        return 1;
    }
    bool linkLost = false;
    if (ZoErrorList* list = currentErrorList())
        for (std::size_t i = 0; i < list->size(); ++i)
            linkLost = linkLost || list->at(i)->stateIndex() == kKindLinkFailure;
    const SQLIErrorRecord* latest = errorHandler_ ? errorHandler_->latestRecord() : nullptr;
    if (linkLost && latest && latest->messageId() == kMsgSqliProtocol)
        errorHandler_->removeLatest();
    postServerErrors(kKindGeneralError);
    return 1;
}

// A request of the session that ran out of time names the server and the limit (HYT01); what
// else went wrong is the session's records.
void InfConnection::postRequestFailure(std::int32_t rc, std::uint16_t defaultKind)
{
    if (rc == SQLI_TIMEOUT)
        postErrorMessage(kKindConnectionTimeout, kMsgRequestTimedOut)
            ->addTextParam(hostName_ + ":" + portNumber_)
            ->addUnsignedParam(session_ ? session_->requestTimeout() : attributes_.connectionTimeout);
    postServerErrors(defaultKind);
}

// The version that follows " Version" in the banner; a banner without one is taken as 9.00.
// The session read the banner once at login; the driver's rules use the same reading, so no
// banner can give the driver one server and the wire another.
int InfConnection::readServerVersion()
{
    const SQLIServerVersion& version = session_->serverVersion();
    if (!version.named()) {
        // 9.00 comes before every version rule, as the session's unknown version does.
        setServerVersion(SQLIServerVersion(9, 0));
        return 0;
    }
    if (!version.known() || version.majorVersion() < 9) {
        postErrorMessage(kKindGeneralError, kMsgServerTooOld);
        return 1;
    }
    setServerVersion(version);
    return 0;
}

void InfConnection::setUpCancelDetection(SQLIClientAPI& session) const
{
    if (cancelDetectInterval_ == 0)
        return;
    session.setCancelCallback(cancelDetectCallback, nullptr);
    // Older servers do not end a request on the cancel byte: waiting on is all that is left.
    session.setReadTimeout(serverVersion_.atLeast(9, 30) ? cancelDetectInterval_ : 0);
}

int InfConnection::connectToServer()
{
    if (databaseName_.empty()) {
        postErrorMessage(kKindGeneralError, kMsgNoDatabaseName);
        return 1;
    }
    if (!session_) {
        session_ = makeOrReport<SQLIClientAPI>();
        if (!session_)
            return 1;
    }
    std::unique_ptr<SQLIErrorHandler> handler = makeOrReport<SQLIErrorHandler>();
    if (!handler)
        return 1;
    session_->setErrorHandler(handler.get());
    errorHandler_ = std::move(handler);
    if (logIn(*session_, databaseName_) != 0 || readServerVersion() != 0)
        return 1;
    // The isolation in force follows from the database's mode, known only now.
    setDatabaseMode(session_->implicitTransactions());
    // The login's own read (the float probe) opened a transaction on such a database; left
    // open, its locks would hold other sessions' writers off until the first commit.
    if ((driverFlags_ & kInfImplicitTransactions)) {
        if (const SQLIResult rc = session_->commitWork(); rc < 0) {
            postRequestFailure(rc, kKindGeneralError);
            return 1;
        }
    }
    if (buildTypeInfoTable() != 0)
        return 1;
    setUpCancelDetection(*session_);
    return 0;
}

std::int32_t InfConnection::cancelDetectCallback(void* argument)
{
    // The waiting buffer sends the byte itself: it knows where its request begins, so the byte
    // goes out once however many read timeouts the cancel flag stays set for.
    const auto* statement = static_cast<InfStatement*>(argument);
    return statement && statement->cancelRequested() ? SQLI_CANCEL_SEND : SQLI_CANCEL_WAIT;
}

// ---- SQLDriverConnect's attempt

int InfConnection::completeConnectString(SQLHWND window, SQLUSMALLINT completion, ZoValueParser& output)
{
    // The window only says the application allows a dialog. With one, PROMPT always asks and the
    // completing modes ask for what is missing; without one they complete as NOPROMPT does, and
    // PROMPT (which the driver manager refuses without a window) fails where it would have to ask.
    const bool missing = databaseName_.empty() || logonId_.empty();
    const bool wanted = missing || password_.empty();
    const bool ask = completion == SQL_DRIVER_PROMPT ? (window != nullptr || wanted)
        : completion == SQL_DRIVER_COMPLETE || completion == SQL_DRIVER_COMPLETE_REQUIRED ? window && wanted
                                                                                          : false;
    if (ask) {
        if (!canPrompt(window, completion)) {
            postError(kKindDialogFailed);
            return 1;
        }
        if (showLogonDialog() != 0)
            return 1;
        // The user cancelled: no output, and SQLDriverConnect answers SQL_NO_DATA.
        if (!isConnected())
            return 0;
    } else if (missing) {
        // The user must learn which keyword to add, in the words of the keyword table.
        const char* keywords = databaseName_.empty() && logonId_.empty() ? "Database (DB) and LogonID (UID)"
            : databaseName_.empty()                                      ? "Database (DB)"
                                                                         : "LogonID (UID)";
        postErrorMessage(kKindGeneralError, kMsgConnectValuesMissing)->addTextParam(keywords);
        return 1;
    } else if (establishConnection() != 0) {
        return 1;
    }
    const struct {
        const char* key;
        const char* altKey;
        const std::string& value;
    } kUsed[] = {{"DB", "Database", databaseName_},
                 {"HOST", "HostName", hostName_},
                 {"Port", "PortNumber", portNumber_},
                 {"SRVR", "ServerName", serverName_}};
    for (const auto& used : kUsed)
        if (!used.value.empty() && output.setValue(used.key, used.value, used.altKey) != 0)
            return 1;
    return 0;
}

// ---- Ending the session

int InfConnection::disconnectFromServer(SQLIClientAPI& session)
{
    // A database that starts its transactions itself keeps the work of the last one otherwise.
    if ((driverFlags_ & kInfImplicitTransactions)) {
        if (const SQLIResult rc = session.commitWork(); rc < 0) {
            postRequestFailure(rc, kKindGeneralError);
            return 1;
        }
    }
    const SQLIResult rc = session.closeSession();
    for (SQLIResult warning : kSessionEndWarnings)
        if (rc == warning) {
            postServerWarnings(kKindDisconnectError);
            return 0;
        }
    if (rc < 0) {
        // A connection that is gone has no transaction to protect: the disconnect ends it with
        // 01002, and a 25000 would stand in front of that.
        if (rc == SQLI_TIMEOUT)
            postRequestFailure(rc, kKindGeneralError);
        else if (session.isConnected())
            postServerErrors(kKindInvalidTransactionState);
        return 1;
    }
    return 0;
}

int InfConnection::releaseSession()
{
    int failed = 0;
    if (session_ && session_->isConnected()) {
        failed = disconnectFromServer(*session_);
        // A session that still answers stays for another disconnect; a lost one is over.
        if (failed && session_->isConnected())
            return 1;
    }
    session_.reset();
    errorHandler_.reset();
    typeInfo_.clear();
    databaseList_.clear();
    serverVersion_ = SQLIServerVersion();
    for (std::string* text : {&userName_, &hostName_, &portNumber_, &serverName_, &showAllTables_, &emulateCofC_})
        text->clear();
    return failed;
}

// The socket is asked, not only the state the last request left: a pool must not hand out an
// idle connection whose server went away. A session once found gone stays dead.
bool InfConnection::sessionAlive()
{
    if (flags() & kConnSessionLost)
        return false;
    if (session_ && session_->isAlive())
        return true;
    if (isConnected())
        markSessionLost();
    return false;
}

// ---- Requests of a live session

int InfConnection::setServerIsolation(InfIsolation level)
{
    if (!session_) {
        postError(kKindNotConnected);
        return 1;
    }
    std::int32_t code = SQLIClientAPI::kIsolationReadCommitted;
    switch (level) {
    case InfIsolation::DirtyRead: code = SQLIClientAPI::kIsolationDirtyRead; break;
    case InfIsolation::CommittedRead: code = SQLIClientAPI::kIsolationReadCommitted; break;
    case InfIsolation::CursorStability: code = SQLIClientAPI::kIsolationCursorStability; break;
    case InfIsolation::RepeatableRead: code = SQLIClientAPI::kIsolationRepeatableRead; break;
    }
    if (const SQLIResult rc = session_->setIsolation(code); rc < 0) {
        postRequestFailure(rc, kKindGeneralError);
        return 1;
    }
    return 0;
}

int InfConnection::beginTransactionStep()
{
    if (driverFlags_ & kInfImplicitTransactions)
        return 0;
    if (!session_) {
        postError(kKindNotConnected);
        return 1;
    }
    if (const SQLIResult rc = session_->beginWork(); rc < 0) {
        postRequestFailure(rc, kKindGeneralError);
        return 1;
    }
    return 0;
}

namespace {
bool hasOpenWork(const BaseStatement& statement)
{
    switch (statement.cursorState()) {
    case BaseCursorState::CursorOpen:
    case BaseCursorState::NeedData:
    case BaseCursorState::ParamData:
    case BaseCursorState::PutData: return true;
    default: return false;
    }
}
}  // namespace

// Idle statement handles do not count: an application that keeps a few allocated would never
// see its work committed. Hold cursors survive the commit, but a commit in the middle of data at
// execution, or while another cursor reads, would end work its statement has not finished.
int InfConnection::commitAfterStatement(const BaseStatement& finished)
{
    if (!(driverFlags_ & kInfImplicitTransactions) || attributes_.autocommit == SQL_AUTOCOMMIT_OFF || !session_)
        return 0;
    bool otherWork = false;
    visitStatements([&](BaseStatement& statement) { otherWork |= &statement != &finished && hasOpenWork(statement); });
    if (otherWork)
        return 0;
    if (const SQLIResult rc = session_->commitWork(); rc < 0) {
        postRequestFailure(rc, kKindGeneralError);
        return 1;
    }
    return 0;
}

int InfConnection::commitOrRollback(SQLSMALLINT completionType)
{
    if (!session_) {
        postError(kKindNotConnected);
        return 1;
    }
    const SQLIResult rc = completionType == SQL_COMMIT ? session_->commitWork() : session_->rollbackWork();
    if (rc < 0) {
        postRequestFailure(rc, kKindGeneralError);
        return 1;
    }
    return 0;
}

// informix/infconn.h
//
// InfConnection: the Informix form of BaseConnection. It reads the driver's keywords, owns the
// SQLI session and its error records while connected, and holds what the connect learns of the
// server (its version, the database's transaction mode, the isolation in force, the SQL types)
// for the information answers, the attributes and the statements.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/baseconn.h"
#include "sqli/SQLIServerVersion.h"

class SQLIClientAPI;
class SQLIErrorHandler;
struct SQLIXaResourceManager;

enum InfDriverFlag : std::uint32_t {
    kInfServer9 = 0x2,  // logged in to a server of version 9 or later
    kInfImplicitTransactions = 0x4,  // the database starts its transactions itself (ANSI mode)
    kInfIntervalsSupported = 0x80,
};

// The Informix isolation levels, in the server's own numbering.
enum class InfIsolation : std::int32_t {
    DirtyRead = 0,
    CommittedRead = 1,
    CursorStability = 2,
    RepeatableRead = 3
};

// The driver's private connection attribute: 1 switches committed read to cursor stability,
// 0 back (infattr.cpp).
inline constexpr SQLINTEGER kInfAttrCursorStability = 1040;

// The driver's SQLGetInfo table and its version text (SQL_DRIVER_VER, getFileVersionString).
const InfoTable& infInfoTable();
extern const char kInfFileVersion[];
// SQL_DBMS_VER: the version text, its major version made two digits by a leading 0, then
// ".0000", at most 31 characters ("09.40.UC1.0000", "14.10.FC3.0000"); empty when unknown.
std::string infDbmsVersionText(const SQLIServerVersion& version);
// The driver's data-source keywords (infkeywords.cpp).
std::span<const BaseKeywordDescriptor> infKeywordTable();
// Posts every record of the handler, oldest first, as an error or a warning and takes it off;
// the kind comes from the sqlcode, else stays that of the record before (inferrors.cpp). The
// texts are made in `encoding`, the connection's, in which the server echoes the names it got.
void infPostServerRecords(SQLIErrorHandler& handler, std::uint16_t defaultKind, bool warnings, ZoTextEncoding encoding);
// The function bits of a SQLGetInfo family (1 string, 2 numeric, 3 time and date) that the
// escape translation has an Informix form for (infescape.cpp).
std::uint32_t infOfferedFunctions(int family);
// Every SQL type the driver knows, whatever the server; the row of a local type name id, or
// null (inftypeinfo.cpp).
const BaseTypeInfoEntry* infTypeInfoOf(std::uint16_t localTypeNameId);

class InfConnection : public BaseConnection {
public:
    // The scalar functions the escape translation writes for each {fn} family.
    static constexpr std::uint32_t kStringFunctions = 0x419;
    static constexpr std::uint32_t kNumericFunctions = 0xD8EFDF;
    static constexpr std::uint32_t kTimeDateFunctions = 0x612F;

    explicit InfConnection(BaseEnv& environment);
    ~InfConnection() override;

    std::unique_ptr<BaseStatement> allocateStatement() override;
    std::string loadDriverString(std::uint32_t id) override;

    // ---- The connect (infoptions.cpp, infconnect.cpp)
    // Reads the driver's keywords and makes the session of the attempt.
    int readConnectOptions(ZoValueParser* parser) override;
    // Logs in (with the database's own locale when the server refuses the client's), checks the
    // server version, builds the type table and sets the cancel detection up.
    int connectToServer() override;
    // Prompts with the logon dialog where the completion mode and the window allow it (PROMPT
    // always, COMPLETE and COMPLETE_REQUIRED when a value is missing or the password is empty);
    // a window without a dialog to show fails with IM008, and no window completes as NOPROMPT.
    int completeConnectString(SQLHWND window, SQLUSMALLINT completion, ZoValueParser& output) override;
    // The dialog program is there and a display is named (framework/baseprompt.h).
    bool hasPromptUi() const override;
    std::span<const BaseFailoverAttribute> failoverAttributes() const override;
    // Commits an implicit transaction and ends the session, also a half-open one; then forgets
    // what the connect learnt.
    int releaseSession() override;
    bool sessionAlive() override;
    int commitOrRollback(SQLSMALLINT completionType) override;
    // BEGIN WORK, except on a database that starts its transactions itself.
    int beginTransactionStep() override;
    // Under autocommit on a database that starts its transactions itself, after `finished`
    // released its cursor or ran without a result set: commits unless another statement still
    // has work open on the server (an open cursor, or data at execution unfinished). 0, or 1
    // after posting.
    int commitAfterStatement(const BaseStatement& finished);
    // ---- The XA switch's view of the connection (infxa.cpp)
    // "DB=", ";RM=", ";USER=", ";PASSWD=", ";HOST=", ";PORT=" and ";DBLOCALE=" with the values
    // that are set, then one blank. The switch reads a value up to ";" or a blank and a key
    // anywhere, so a value holding ";", "=", a blank or a control character is refused (a
    // password "x;HOST=other" would steer the login), and so is a string over 511 characters.
    int buildXaOpenString(std::string& openString, std::string& modulePath) override;
    // Replaces the record registered before, which leaves the process-wide list with it.
    int registerXaResourceManager() override;
    // Releases every statement's server side (its next execution prepares again); no lock is
    // taken, as the application's calls wait at the XA lock meanwhile.
    int resetAllStatements() override;
    const SQLIXaResourceManager* xaResourceManager() const { return xaResourceManager_.get(); }

    // Polled by the session while it waits for a reply: once the statement's SQLCancel flag is
    // set it asks for the cancel byte (SQLI_CANCEL_SEND), else the wait goes on (SQLI_CANCEL_WAIT).
    static std::int32_t cancelDetectCallback(void* statement);

    // The databases offered as catalogs (SQLTables, the logon dialog): the data source's
    // "Databases" list, else the connection's own database; read once per session (infconn.cpp).
    int loadDatabaseList();
    const std::vector<std::string>& databaseList() const { return databaseList_; }
    // What the catalog queries read: the LogonID, ShowAllTables and UseDelimitedIdentifier.
    const std::string& userName() const { return userName_; }
    const std::string& showAllTables() const { return showAllTables_; }
    bool delimitedIdentifiers() const { return delimitedIdentifiers_; }
    // TrimBlankFromIndexName: an index name the server made loses its leading blank.
    std::uint16_t trimBlankFromIndexName() const { return trimBlankFromIndexName_; }

    // The session of the connection, null while not connected; its statements reach the
    // server through its gates.
    SQLIClientAPI* session() const { return session_.get(); }

    // ---- Server errors (inferrors.cpp): every record of the session's handler, oldest first,
    // becomes one diagnostic; the handler is empty afterwards.
    void postServerErrors(std::uint16_t defaultKind);
    void postServerWarnings(std::uint16_t defaultKind);
    // A failed request of the session (a negative rc): HYT01 naming the server and the limit
    // when the connection timeout ended it, then the session's records.
    void postRequestFailure(std::int32_t rc, std::uint16_t defaultKind);

    // ---- Types (inftypeinfo.cpp): the row of a local type name id, the server's own when the
    // connection's table holds it; null for an id that names no type.
    const BaseTypeInfoEntry* findTypeInfo(std::uint16_t localTypeNameId) const;

    // ---- Escape clauses in Informix SQL (infescape.cpp)
    int translateEscape(ZoReplaceString& cursor, std::size_t& length, BaseEscapeKind kind,
                        BaseScalarFunction function) override;

    // ---- Information and attributes (infinfo.cpp, infattr.cpp)
    int getDriverInfo(SQLUSMALLINT infoType, InfoAnswer& answer) override;
    int isFunctionSupported(SQLUSMALLINT functionId, bool& supported) override;
    bool isRawBinaryType(SQLSMALLINT sqlType) override;
    int getConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                            SQLINTEGER* stringLength) override;
    int setConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override;
    // Sends "set isolation" to the session: 0, or 1 after posting the server's errors.
    virtual int setServerIsolation(InfIsolation level);
    // SQL_ATTR_CURRENT_CATALOG on a live connection: a session on the new database replaces
    // the old one, which stays when the new login fails (infchangedb.cpp).
    virtual int changeDatabase(std::string_view name);

    // What the connect records once the login succeeded. The version sets kInfServer9 for every
    // server of version 9 or later; the database mode decides the isolation in force (repeatable
    // read in a database that starts its transactions itself, committed read otherwise).
    void setServerVersion(const SQLIServerVersion& version);
    void setDatabaseMode(bool implicitTransactions);
    const SQLIServerVersion& serverVersion() const { return serverVersion_; }
    std::uint32_t driverFlags() const { return driverFlags_; }
    InfIsolation isolationLevel() const { return isolationLevel_; }

protected:
    // The session's version, or 9.00 for a banner that names none; unknown while not connected.
    SQLIServerVersion serverVersion_;
    std::uint32_t driverFlags_ = 0;
    InfIsolation isolationLevel_ = InfIsolation::DirtyRead;
    bool delimitedIdentifiers_ = false;  // UseDelimitedIdentifier: names quoted with '"'
    std::string serverName_;  // ServerName
    std::string userName_;  // the LogonID the connect used
    std::string hostName_;  // HostName
    std::string portNumber_;  // PortNumber, as text
    std::uint16_t cancelDetectInterval_ = 0;  // seconds; 0 never cancels a waiting request
    std::string showAllTables_;
    std::uint16_t trimBlankFromIndexName_ = 1;
    std::string emulateCofC_;
    std::vector<std::string> databaseList_;

private:
    friend class InfConnectionLogon;  // the logon dialog's view of the connection (inflogon.cpp)
    // Shows the logon dialog, which connects itself: 0 when it ended, connected or cancelled; 1
    // after posting why it could not be shown.
    int showLogonDialog();
    // A fresh session for a login the dialog starts, the one before ended.
    int renewSession();
    int translateFunction(ZoReplaceString& cursor, std::size_t& length, BaseScalarFunction function);
    int translateInterval(ZoReplaceString& cursor, std::size_t& length, BaseEscapeKind kind);
    int buildTypeInfoTable();
    int disconnectFromServer(SQLIClientAPI& session);
    int logIn(SQLIClientAPI& session, const std::string& database);
    int failLogin(std::int32_t rc);
    int readServerVersion();
    void setUpCancelDetection(SQLIClientAPI& session) const;

    // The session borrows the handler, so it is declared after it and destroyed first.
    std::unique_ptr<SQLIErrorHandler> errorHandler_;
    std::unique_ptr<SQLIClientAPI> session_;
    // Outlives the session's release (the switch may still log it in again); goes with the
    // connection, out of the process-wide list first.
    std::unique_ptr<SQLIXaResourceManager> xaResourceManager_;
};

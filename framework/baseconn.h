// framework/baseconn.h
//
// BaseConnection: the object behind a connection handle and the hub of the framework. The ODBC
// functions of a connection are its virtual operations (each text-taking one followed by its
// Unicode twin); the hooks after them are what the database-specific connection fills in.
//
// Lock order, outermost first: the call bracket's lock (callLock_ or the driver lock table
// entry), the XA lock (dtc_), the driver's connect lock, the SQLI session lock. listsLock_ is a leaf lock
// that guards only the statement and descriptor lists.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base.h"
#include "framework/baseapigen.h"
#include "framework/baseattr.h"
#include "framework/baseconncall.h"
#include "framework/baseconnect.h"
#include "framework/basedtc.h"
#include "framework/baseescape.h"
#include "framework/baseerr.h"
#include "framework/baseinfo.h"
#include "framework/baseoptions.h"

class BaseSqlString;
class CharConverterSet;
class ZoReplaceString;
class ZoValueParser;

// The entry points of an ODBC translation library, SQLDataSourceToDriver and SQLDriverToDataSource:
// option, SQL type, input, its length, output, its room, the output's length, the message buffer,
// its size and the message's length; TRUE when translated.
using BaseTranslateFunction = BOOL (*)(UDWORD option, SWORD sqlType, PTR in, SDWORD inLength, PTR out, SDWORD outSize,
                                       SDWORD* outLength, UCHAR* message, SWORD messageSize, SWORD* messageLength);
struct AppEncoding;
struct ReencodeBuffer;
struct ReencodeSides;

class BaseConnection : public ZoNode {
public:
    explicit BaseConnection(BaseEnv& environment);
    ~BaseConnection() override;

    // ---- ODBC functions of a connection: the operations of the table (baseapi.h), and SQLEndTran's
    BASE_API_CONNECTION(BASE_API_DECLARE)
    virtual SQLRETURN endTran(SQLSMALLINT completionType);

    // ---- Hooks of the database-specific connection
    // A new statement on this connection, initialised; null after the failure was posted.
    virtual std::unique_ptr<BaseStatement> allocateStatement() = 0;
    // The narrow text of one of the driver's display strings.
    virtual std::string loadDriverString(std::uint32_t id) = 0;
    // The text of a driver message id (the resource library's by default).
    virtual std::u16string getMessageText(std::uint32_t id);
    // Ends a manual-commit transaction without a call bracket (SQLEndTran on the connection
    // and on the environment, autocommit switched on) and applies the cursor behaviour to the
    // statements: 0 or 1. Nothing is sent while no transaction is open.
    virtual int endTransaction(SQLSMALLINT completionType);
    virtual int initialize() { return 0; }
    virtual int beforeApiCall() { return 0; }
    virtual int afterApiCall() { return 0; }
    // In single-pipe mode, one level of the XA lock (framework/basexalock.h) for a call of an
    // enlisted connection; otherwise nothing. Both answer 0.
    virtual int lockXa();
    virtual int unlockXa();
    // Ends the server session, also a half-open one, and does nothing without one: 0, or 1
    // after posting why it failed.
    virtual int releaseSession() = 0;
    // Attributes the driver supplies when neither the connection string nor the data source
    // gives an option; null for none.
    virtual ZoValueParser* fallbackAttributes() { return nullptr; }

    // ---- Hooks of the connect sequence (baseconnect.cpp, basebrowse.cpp, basefailover.cpp)
    // Reads the driver's keywords for one connect attempt (null parser: SQLConnect): 0 or 1.
    virtual int readConnectOptions(ZoValueParser*) { return 0; }
    // Logs in to the server with the options read: 0, or 1 after posting why it failed.
    virtual int connectToServer();
    // SQLDriverConnect's attempt: prompts where the completion mode asks for it, connects
    // (establishConnection) and writes the values it used into `output`: 0 or 1.
    virtual int completeConnectString(SQLHWND window, SQLUSMALLINT completion, ZoValueParser& output);
    // The attributes that describe one server of a failover list; none by default.
    virtual std::span<const BaseFailoverAttribute> failoverAttributes() const { return {}; }
    // Whether the driver can show its logon dialog here; none exists yet on this platform.
    virtual bool hasPromptUi() const { return false; }
    // Commits (SQL_COMMIT) or rolls back the server's transaction: 0, or 1 after posting.
    virtual int commitOrRollback(SQLSMALLINT completionType);
    // Opens a transaction on the server for manual commit: 0 (also when the server opens its
    // own), or 1 after posting.
    virtual int beginTransactionStep() { return 0; }
    // Called before a statement sends work to the server: under manual commit, outside a
    // distributed transaction, the first piece of work begins a transaction. 0, or 1 after posting.
    int beginTransactionIfNeeded();

    // ---- Distributed transactions through the XA switch (basexa.cpp)
    // The XA open string that describes this connection to the switch, and the path of the
    // library that holds the switch: 0, or 1 after posting why the connection cannot be
    // described. The string holds the password: it is never logged and is wiped after use.
    virtual int buildXaOpenString(std::string& openString, std::string& modulePath);
    // Registers the connection's own session as the resource manager of the current id, so
    // that opening that id logs this session in again: 0, or 1 after posting.
    virtual int registerXaResourceManager() { return 0; }
    // The process-wide resource-manager id: the current one, and the next one made current.
    static int xaResourceManagerId();
    static int advanceXaResourceManagerId();
    // SQL_ATTR_ENLIST_IN_DTC (basedtc.cpp): a transaction object enlists the connection through
    // the coordinator library, null leaves the transaction (with the closing mark set, the
    // resource manager is torn down too): 0, or 1 after posting.
    int enlistInDtc(void* transaction);
    // Ends every statement's server side before a distributed transaction is rolled back; runs
    // on the coordinator's request thread, while the application's calls wait: 0.
    virtual int resetAllStatements() { return 0; }
    BaseDtcEnlistment& dtcState() { return dtc_; }
    // Enlisted, or holding a resource manager the disconnect must tear down.
    bool hasDtcResources() const;

    // ---- Escape clauses (baseescape.cpp, baseouterjoin.cpp)
    // Translates every escape clause of the text in place: 0, or 1 after posting why not, the
    // text then partly rewritten. `markerCount` receives the "?" of the translated text,
    // `callReturnFlag` is set when a {?=call} became ESC_CALL (alwaysReturnKind false) and
    // `callKind` is 1 for {call}, 3 for {?=call}, else 0.
    int translateEscapes(BaseSqlString& text, bool alwaysReturnKind, std::size_t* markerCount = nullptr,
                         bool* callReturnFlag = nullptr, int* callKind = nullptr);
    // The database's form of one clause. The cursor's unread input starts with the `length`
    // bytes of the clause body (for {fn}, the argument list after the name); the translation
    // is written at the output, and `length` left as the body bytes it did not consume, which
    // go with the closing brace. 0, or 1 after posting; by default no clause is supported.
    virtual int translateEscape(ZoReplaceString& cursor, std::size_t& length, BaseEscapeKind kind,
                                BaseScalarFunction function);
    // Moves argument n (from 1) of the function call at the cursor, within `remaining` bytes,
    // to the output with the decorations of BaseArgumentFlags; `remaining` drops by what was
    // taken. 0, or 1 after 6040 (no such argument) or 6041 (an argument was left).
    int copyFunctionArgument(ZoReplaceString& cursor, std::size_t& remaining, int n, std::uint32_t flags);
    // Rewrites the outer joins of an {oj} body into the old Informix form (dialect 2): "a,
    // OUTER (b)", each join condition moved, in parentheses, into the statement's WHERE.
    int translateOuterJoins(ZoReplaceString& cursor, std::size_t& length, int dialect);
    const BaseEscapeClasses& escapeClasses() const { return escapeClasses_; }
    // The driver's identifier and literal quote characters (0: none), by which a text is analysed.
    const char* quoteChars() const { return quoteChars_; }

    // ---- Hooks of the information and attribute functions
    // The driver library's file name, without its directory (SQL_DRIVER_NAME).
    virtual std::string getDriverFileName();
    // The answer of a driver table row of kind AskDriver: 0 with the answer (kind NotFound when
    // the driver has none), 1 after posting a failure.
    virtual int getDriverInfo(SQLUSMALLINT infoType, InfoAnswer& answer);
    // Whether the driver offers an ODBC function: 0 with the flag, 1 after posting a failure.
    virtual int isFunctionSupported(SQLUSMALLINT functionId, bool& supported);
    // SQL types whose binary form the conversion engine hands over as it stands.
    virtual bool isRawBinaryType(SQLSMALLINT) { return false; }
    // Reads and stores one attribute on a live connection: 0, or 1 after posting a failure.
    virtual int getConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                    SQLINTEGER* stringLength);
    virtual int setConnectionOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
    // Whether a buffered attribute is replayed before the login (connected false) or after it.
    virtual bool shouldApplyBufferedAttribute(bool connected, SQLINTEGER attribute);
    // Whether the server session still answers (SQL_ATTR_CONNECTION_DEAD); the session fills it.
    // Once a request found the session lost (markSessionLost) the answer stays false.
    virtual bool sessionAlive() { return isConnected() && !(flags() & kConnSessionLost); }
    void markSessionLost() { setFlags(kConnSessionLost); }

    // ---- Options and the life cycle (baseoptions.cpp, baseconn.cpp)
    // Reads the framework's options of a connect, in table order, from the parsed connection
    // string (null for SQLConnect) and the data source's section; `connectionText` is the
    // string as given (SQLConnect: "DSN=" and the name). Without `credentials` the logon id and
    // password the connection holds stay, and only an empty one is read from the data source.
    // ApplicationUsingThreads=0 releases the lock `call` took. 0, or 1 after posting why the
    // connect must fail.
    int readCommonOptions(BaseConnectionCall& call, std::string_view connectionText, ZoValueParser* parser,
                          bool credentials);
    // One option: the string (by the short or the long keyword, never both), else, unless the
    // string has DRIVER, the data source's section by the long keyword (a scrambled value is
    // read back when `scrambled` allows it), else the driver's fallback attributes, else the
    // default. Absent with no default is no failure. 0, or 1 after posting.
    int getAttributeValue(ZoValueParser* parser, const char* shortKey, const char* longKey, const char* fallback,
                          BaseOptionValue& value, bool scrambled = false);
    // The application's code page (an IANA MIB) and the narrow encoding that follows from it:
    // 0, or 1 after posting that the code page cannot be used.
    int useApplicationCodePage(std::int32_t mib);
    // The code page a UTF-16 connection string names, else (unless `namedOnly`) its data
    // source's (none for a DRIVER string), taken before the string is converted
    // (baseconnectw.cpp): 0, or 1 after posting. A connected handle keeps its own.
    int takeCodePageOf(const SQLWCHAR* text, SQLSMALLINT length, bool namedOnly);
    // The disconnect clean-up, also after a failed connect: 0, or 1 with the connection still
    // connected when its session could not be ended.
    int resetConnection();

    // ---- The connect sequence
    // Keeps the name when odbc.ini gives its section a Driver, else the connection uses the
    // section "Default".
    void setDataSourceName(std::string_view name);
    // The before-login replay, connectToServer, then finishConnect: 0 or 1.
    int establishConnection();
    // What the framework does once the driver is logged in: marks the connection connected,
    // keeps the information answers, replays the attributes of the after-login phase and builds
    // the escape scanner's character classes. 0 or 1.
    int finishConnect();
    // AlternateServers, ConnectionRetryCount, ConnectionRetryDelay and LoadBalancing: 0 or 1.
    int readFailoverOptions(ZoValueParser* parser, BaseFailoverOptions& failover);
    // The connect attempts over the primary and the alternate servers, in passes: each through
    // completeConnectString with a parser (SQLDriverConnect), else establishConnection
    // (SQLConnect). 0 connected (after a failed attempt with the 01000 naming the server that
    // answered first in the list), 1 failed with the last attempt's diagnostics posted. With
    // alternate servers the parser ends up naming the primary server as configured.
    int connectWithFailover(BaseConnectionCall& call, const BaseFailoverOptions& failover,
                            std::string_view connectionText, SQLHWND window, SQLUSMALLINT completion,
                            ZoValueParser* parser);
    // A dialog could be shown: a prompting completion mode, a window and the driver's UI.
    bool canPrompt(SQLHWND window, SQLUSMALLINT completion) const
    {
        return completion != SQL_DRIVER_NOPROMPT && window != nullptr && hasPromptUi();
    }
    const BaseConnectionOptions& options() const { return options_; }
    // The connection's converters, made on first use; null after the out-of-memory report.
    CharConverterSet* converter();
    // The encodings of the connection's text and of the application's wide text, and text
    // re-encoding between them through the connection's converters and code page
    // (framework/basereencode.h): 0, or 1 after the diagnostic.
    void getAppEncoding(AppEncoding& record) const;
    int reencodeText(const ReencodeSides& sides, const void* text, SQLLEN length, std::size_t sourceOffset,
                     ReencodeBuffer& out);
    int reencodeTextOut(const ReencodeSides& sides, const void* text, SQLLEN length, ReencodeBuffer& out);

    // ---- The translation library (basetranslate.cpp)
    // Loads the library (an empty name switches translation off): 0, or 1 after IM009 naming
    // the library and the loader's reason, with no library left loaded.
    int loadTranslationDll(const std::string& name);
    void unloadTranslationDll();
    bool translates() const { return translationModule_ != nullptr; }
    // Character data in place, keeping its length: what the server sent (fetched values, column
    // names) and what goes to it (SQL text and parameter text, as SQL_CHAR). Without a library
    // nothing changes. 0, or 1 after posting the translator's message (6024) or the changed
    // length (6025).
    int translateToDriver(SQLSMALLINT sqlType, void* buffer, SQLINTEGER length);
    int translateToDataSource(SQLSMALLINT sqlType, void* buffer, SQLINTEGER length);

    // ---- Information and attributes for the rest of the driver
    // The one place that resolves an information type: 0 with the answer, 1 after posting.
    int getInfoValue(SQLUSMALLINT infoType, InfoAnswer& answer);
    // A numeric answer: 1 when the type fails or answers text.
    int getInfoValue(SQLUSMALLINT infoType, SQLUINTEGER& value);
    // The first byte of a text answer, 0 for an empty text.
    int getInfoChar(SQLUSMALLINT infoType, char& character);
    // The answers the connect keeps once the driver is logged in: the current isolation, the
    // DBMS name, the cursor capability words and the need-long-data-length switch. 0 or 1.
    int cacheInfoAnswers();
    // Replays the buffered attributes of the current phase: before the login while the
    // connection is not marked connected, after it once it is. A refused attribute leaves an
    // IM006 warning with its own diagnostics as warnings, and is forgotten.
    void applyBufferedAttributes();
    // The checks an attribute needs on a live connection, then setConnectionOption.
    int checkAndSetOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
    // Whether a statement option may be set on this connection, and its upper limit (0: none).
    bool isStatementOptionSupported(SQLINTEGER option, std::uint32_t& upperLimit) const;
    std::uint32_t cursorCapabilities(BaseCursorWord word) const { return cursorCapabilities_[static_cast<int>(word)]; }
    const BaseConnectionAttributes& attributes() const { return attributes_; }
    const std::vector<BaseBufferedAttr>& bufferedAttributes() const { return bufferedAttributes_; }
    // The encoding of the SQLCHAR text this connection takes and gives.
    ZoTextEncoding narrowEncoding() const { return narrowEncoding_; }
    std::uint32_t flags2() const { return flags2_; }
    const std::string& databaseName() const { return databaseName_; }
    // The SQL types of the server the connection is logged in to; empty before the login.
    std::span<const BaseTypeInfoEntry> typeInfoTable() const { return typeInfo_; }
    // The escape scanner's class of a byte, built at connect: 1 a quote character of the
    // driver, 2 "?", 3 "{", 4 "}", 0 any other.
    std::uint8_t escapeClass(unsigned char c) const { return escapeClasses_[c]; }

    // ---- State shared with the brackets, the exports and the statements
    BaseEnv& environment() const { return environment_; }
    BaseErrorList& diagnostics() { return errors_; }
    BaseThreadModel threadModel() const { return threadModel_.load(std::memory_order_acquire); }
    void setThreadModel(BaseThreadModel model) { threadModel_.store(model, std::memory_order_release); }
    // The lock a bracket of this connection, or of one of its statements under the per-connection
    // and per-driver models, takes.
    ZoCriticalSection& modelLock();
    ZoCriticalSection& callLock() { return callLock_; }

    std::uint32_t flags() const { return flags_.load(std::memory_order_acquire); }
    void setFlags(std::uint32_t bits) { flags_.fetch_or(bits, std::memory_order_acq_rel); }
    void clearFlags(std::uint32_t bits) { flags_.fetch_and(~bits, std::memory_order_acq_rel); }
    bool isConnected() const { return flags() & kConnConnected; }
    std::uint32_t workArounds() const { return options_.workArounds; }
    // The data source of the connection (empty without one) and the SQL_DBMS_NAME answer cached
    // at connect (empty until then); the diagnostics read both.
    const std::string& dataSourceName() const { return dataSourceName_; }
    const std::string& dbmsName() const { return dbmsName_; }
    const std::string& logonId() const { return logonId_; }
    int enlistState() const { return enlistState_; }

    // Extra hand-outs of a shared connection; kept apart from the WorkArounds word.
    int shareCount = 0;  // guarded by the library's environmentLock

    void addStatement(BaseStatement* statement);
    void removeStatement(BaseStatement* statement);
    void addDescriptor(BaseDescriptor* descriptor);
    void removeDescriptor(BaseDescriptor* descriptor);
    std::size_t statementCount() const;
    // The statements as they are now, for a walk that calls into them outside the list lock.
    std::vector<BaseStatement*> statementsSnapshot() const;
    std::size_t descriptorCount() const;
    // Cursor names (basecursor.cpp). Gives `statement` the name, with `checkDuplicate` unless
    // another statement of the connection has it, ignoring case as the lookup does: 0, or 1 after
    // 3C000.
    int giveCursorName(BaseStatement& statement, std::string name, bool checkDuplicate);
    std::string cursorNameOf(const BaseStatement& statement) const;
    // The first statement, in list order, whose cursor name equals `name` ignoring case; null for
    // none. The caller must keep that statement from being freed while it uses it.
    BaseStatement* findStatementByCursorName(std::string_view name) const;
    // Runs `step` on each statement, in list order, holding the lock the statement's own calls
    // take, so no call of another thread runs on it meanwhile and none is freed: 0, or 1 when a
    // step failed (with `stopAtFailure`, the first failure ends the walk).
    int forEachStatementLocked(bool stopAtFailure, const std::function<int(BaseStatement&)>& step);
    // Held while a statement is freed and for a whole forEachStatementLocked walk. Order: after
    // the call bracket's lock, before the statements' own locks.
    ZoCriticalSection& statementLifeLock() { return statementLifeLock_; }
    // Runs `visit` on each listed statement or explicit descriptor with the list lock held, so
    // none is freed meanwhile: the visit takes no lock but a leaf one and frees nothing.
    void visitStatements(const std::function<void(BaseStatement&)>& visit) const;
    void visitDescriptors(const std::function<void(BaseDescriptor&)>& visit) const;

    // Runs an operation that this build does not provide yet: HYC00 inside the bracket.
    SQLRETURN notImplemented(SQLUSMALLINT api);

protected:
    // The escape scanner's classes from the quote characters; finishConnect builds them.
    void buildEscapeClasses();

    BaseConnectionOptions options_;
    int enlistState_ = 0;
    std::string dataSourceName_;
    std::string dbmsName_;
    std::string databaseName_;
    std::string logonId_;
    std::string password_;
    // The head of the driver's chain of information tables, set by its constructor.
    const InfoTable* infoTables_ = nullptr;
    std::uint32_t flags2_ = kConn2Initial;
    ZoTextEncoding narrowEncoding_;
    BaseConnectionAttributes attributes_;
    std::uint32_t cursorCapabilities_[4] = {};  // indexed by BaseCursorWord
    std::vector<BaseBufferedAttr> bufferedAttributes_;
    // Installed by the driver's constructor: its data-source keywords, how the password is
    // browsed, and its identifier and literal quote characters.
    std::span<const BaseKeywordDescriptor> keywords_;
    BasePasswordBrowse passwordBrowse_;
    char quoteChars_[3] = {};
    std::vector<BaseTypeInfoEntry> typeInfo_;

private:
    friend class BaseConnectionCall;
    friend class BaseDtcProcedure;
    friend class BaseOptionReader;
    int derivedInfoValue(SQLUSMALLINT infoType, InfoAnswer& answer, bool& answered);
    int lookupInfoValue(SQLUSMALLINT infoType, InfoAnswer& answer);
    void adjustInfoValue(SQLUSMALLINT infoType, InfoAnswer& answer);
    int answerGetInfo(SQLUSMALLINT infoType, InfoAnswer& answer);
    int setConnectAttrBody(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
    int setEnlistInDtc(SQLPOINTER transaction);
    SQLRETURN getAttributeBeforeConnect(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                        SQLINTEGER* stringLength);
    int setStatementDefault(SQLINTEGER option, SQLPOINTER value, SQLINTEGER length);
    void restoreDefaults();
    void withdrawSharing();
    int writeOutputString(ZoValueParser& parser, SQLCHAR* out, SQLSMALLINT bufferLength, SQLSMALLINT* outLength);
    int browseStep(BaseConnectionCall& call, ZoValueParser& input, std::string& request);
    // The failover attributes of the connect as given (the primary server's entry).
    int readPrimaryServer(ZoValueParser* parser, BaseServerEntry& entry);
    int prepareFailoverAttempt(BaseConnectionCall& call, const BaseServerEntry& server, std::string_view connectionText,
                               bool callerParsed);
    int translate(BaseTranslateFunction function, SQLSMALLINT sqlType, void* buffer, SQLINTEGER length);

    BaseEnv& environment_;
    BaseErrorList errors_;
    ZoCriticalSection callLock_;
    // The distributed transaction: the XA lock, the resource manager, the branch.
    BaseDtcEnlistment dtc_;
    std::atomic<BaseThreadModel> threadModel_{BaseThreadModel::ThreadSafe};
    std::atomic<std::uint32_t> flags_{kConnNoBrowseInProgress};
    // The thread whose outer (Unicode twin) call is running; only that thread's nested calls
    // skip the bracket.
    std::atomic<const ZoThreadInfo*> outerCallThread_{nullptr};
    mutable std::mutex listsLock_;
    ZoCriticalSection statementLifeLock_;
    // Guards the open-transaction mark from the begin to its setting and from a commit or
    // rollback to its clearing; taken inside a statement's or the connection's lock, before
    // the session lock.
    std::mutex transactionLock_;
    std::vector<BaseStatement*> statements_;
    std::vector<BaseDescriptor*> descriptors_;
    std::unique_ptr<CharConverterSet> converter_;
    std::array<std::uint8_t, 256> escapeClasses_{};
    // The translation library and its entry points; null without one.
    void* translationModule_ = nullptr;
    BaseTranslateFunction toDriver_ = nullptr;
    BaseTranslateFunction toDataSource_ = nullptr;
    // SQLBrowseConnect between its calls: the level reached and the attributes gathered.
    std::uint16_t browseLevel_ = 0;
    std::unique_ptr<ZoValueParser> browseList_;
};

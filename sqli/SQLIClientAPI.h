// sqli/SQLIClientAPI.h
//
// One session with an Informix server: it owns the socket and the session's request buffer,
// logs in (from login values or an XA open string), keeps what the login reply told about the
// server (banner, version, capability, float byte order), runs transaction control and
// isolation, and ends the session. Every request runs under the session's own lock, so one
// session carries one request at a time; only sendCancel runs unlocked, so another thread (or
// the cancel callback of the waiting one) can interrupt a request that waits for its reply.
// Lock order, outermost first: the caller's locks (call bracket, XA, connect), then this one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/zothread.h"
#include "foundation/zotcpip.h"
#include "sqli/SQLICommunication.h"
#include "sqli/SQLIKeptText.h"
#include "sqli/SQLIServerVersion.h"
#include "sqli/SQLIValue.h"

class SQLICMDStatement;
class SQLILobSink;
struct SQLISmartLobRead;

class SQLIClientAPI : public ZoObject {
public:
    // Levels of setIsolation: the ODBC levels 1, 2 and 8, and cursor stability, which has none.
    static constexpr std::int32_t kIsolationDirtyRead = 1;
    static constexpr std::int32_t kIsolationReadCommitted = 2;
    static constexpr std::int32_t kIsolationRepeatableRead = 8;
    static constexpr std::int32_t kIsolationCursorStability = 0x1000;
    static constexpr std::size_t kBannerLimit = 255;
    // Longest database name a login sends; a longer one is refused, never cut.
    static constexpr std::size_t kDatabaseNameLimit = 128;

    SQLIClientAPI();  // out of line, where the owned handler's type is complete
    // Frees the kept values and a handler the session made itself; an open socket is closed.
    ~SQLIClientAPI() override;
    SQLIClientAPI(const SQLIClientAPI&) = delete;
    SQLIClientAPI& operator=(const SQLIClientAPI&) = delete;

    // ---- Set up by the owner
    // The handler is lent, not owned; a handler the session made itself is freed first.
    void setErrorHandler(SQLIErrorHandler* handler);
    // The handler in use; null until one is set or the first error made one.
    SQLIErrorHandler* errorHandler() const { return handler_; }
    // Asks the server for delimited identifiers (DELIMIDENT) at the next login.
    void setDelimitedIdentifiers(bool on) { delimitedIdentifiers_ = on; }
    // Asked each time the read timeout expires while a reply is awaited (SQLICommunication.h).
    void setCancelCallback(SQLICancelCallback callback, void* argument);
    // 0 waits for replies without a limit.
    void setReadTimeout(std::int32_t seconds) { socket_.setReadTimeout(seconds, 0); }
    // The connect and the whole login (reply and float probe) end after this many seconds with
    // SQLI_TIMEOUT; 0 leaves them without a limit.
    void setLoginTimeout(std::uint32_t seconds) { loginTimeout_ = seconds; }
    // Every later request of the session itself (transactions, isolation, the end of the session)
    // ends after this many seconds with SQLI_TIMEOUT and no record, and the connection with it: its
    // reply may still be on its way. 0 waits without a limit. Statement requests (the gates) are
    // never bound by it: the deadline is set and cleared inside the session's own requests, under
    // the session lock, so no gate finds it set; their waits are the statement's to bound.
    void setRequestTimeout(std::uint32_t seconds) { requestTimeout_.store(seconds, std::memory_order_relaxed); }
    std::uint32_t requestTimeout() const { return requestTimeout_.load(std::memory_order_relaxed); }
    ZoTCPIP& socket() { return socket_; }

    // ---- Session
    // Connects to "host,port" and logs in; null server, user, password or locale count as empty.
    // 0, or: kMsgSqliConnect (no host or port), -1 (connect failed), -354 (database name too long),
    // kMsgSqliTextTooLong (the packet would not fit its 16-bit length), the server's refusal status, or the
    // failure of the exchange; every failure is filed, except -2 (out of memory already posted), SQLI_TIMEOUT
    // (the caller names it) and a failed connect, which the socket posts itself (08001, naming the address).
    SQLIResult login(const char* host, const char* port, const char* server, const char* database, const char* user,
                     const char* password, const char* locale, std::uint16_t packetLogLevel);
    // Logs in without a database from an XA open string (SQLIOpenString.h); values the string
    // does not name keep what an earlier call left. -2 when host, port, server, user or database
    // is still missing; -1 for a string that names a key twice.
    SQLIResult openSession(const char* openString);
    // SESSION_END, then EXIT; the socket is closed and the login values forgotten once EXIT went
    // out. A server that closes the connection after EXIT has ended the session: 0. A session
    // whose connection is already lost forgets its login and answers -4.
    SQLIResult closeSession();

    SQLIResult beginWork();
    SQLIResult commitWork();
    SQLIResult rollbackWork();
    // One of the kIsolation levels; -1 for another value, with nothing sent. Nothing is sent
    // either when the level is the one set last; after a login no level is known.
    SQLIResult setIsolation(std::int32_t level);
    // Asks the server for a SMALLFLOAT 1.0 and sets the float-swap flag from its bytes: 0 (also
    // when the server refuses it), or -1 with no record when the reply is garbled or the connection
    // broke; the login then fails.
    SQLIResult probeFloatOrder();
    // The out-of-band cancel byte, without the lock and without a record: safe from any thread
    // while a request of this session waits. The request then ends with the server's -213.
    SQLIResult sendCancel() { return comm_.sendCancelByte(); }

    // ---- What the login reply told
    // Copies the banner cut to size - 1 bytes and NUL-terminated; a null buffer does nothing.
    void getServerBanner(char* buffer, std::size_t size) const;
    std::string_view serverBanner() const { return {banner_, bannerLength_}; }
    const SQLIServerVersion& serverVersion() const { return version_; }
    bool isVersion92OrLater() const { return version_.atLeast(9, 20); }
    bool isVersion94OrLater() const { return version_.atLeast(9, 40); }
    bool isVersion951() const { return version_.is(9, 51); }
    // Bit 0x2 of the capability word: the database starts transactions by itself.
    bool implicitTransactions() const { return capability_; }
    // The server's floats arrive in the other byte order than this machine's.
    bool floatSwap() const { return floatSwap_; }
    bool isConnected() const { return socket_.isConnected(); }
    // Asks the system whether the server is still there (a peek that neither waits nor takes a
    // byte); safe while a request of the session waits on another thread.
    bool isAlive() const { return socket_.peerStillThere(); }

    // The kept login values ("" when none).
    std::string_view host() const { return host_.view(); }
    std::string_view port() const { return port_.view(); }
    std::string_view server() const { return server_.view(); }
    std::string_view database() const { return database_.view(); }
    std::string_view user() const { return user_.view(); }
    std::string_view password() const { return password_.view(); }
    std::string_view locale() const { return locale_.view(); }

    // Files a client error on the session's handler, making the handler on first use; when it
    // cannot be made, the session's fallback record (not filed) comes back. Never null.
    SQLIErrorRecord* addError(std::uint32_t messageId, std::uint16_t errorPosition = 0, int list = 0);
    SQLIErrorRecord* addServerError(std::int32_t sqlcode, std::uint16_t errorPosition, std::string_view text);

    // For the statement gates: the lock every request of the session and its statements takes,
    // and the session's buffer (its socket is the session's socket while logged in).
    ZoCriticalSection& sessionLock() { return lock_; }
    SQLICommunication& communication() { return comm_; }
    SQLIServerTraits serverTraits() const;
    // A reply given up while it was still on its way would be read as the answer to the next
    // request: the connection ends instead.
    void abandonConnection();

    // ---- Statement gates (SQLICMDStatement.h). Each takes the session lock, lends the
    // statement the session, its error handler and its socket, and runs the statement's
    // operation. A null statement files kMsgSqliNoStatement and answers -1. Prepare and execute-immediate turn
    // a client message id above 10600 into the sqlcode it stands for (kMsgSqliTextTooLong becomes -460).
    SQLIResult prepareStatement(SQLICMDStatement* statement, std::string_view text, std::uint16_t markerCount);
    SQLIResult executeImmediate(SQLICMDStatement* statement, std::string_view text, std::uint16_t markerCount);
    SQLIResult getResultColumns(SQLICMDStatement* statement, SQLIValueSet*& columns);
    SQLIResult setCursorName(SQLICMDStatement* statement, std::string_view name);
    SQLIResult setScrollCursorName(SQLICMDStatement* statement, std::string_view name);
    // Hold cursors are named in lower case.
    SQLIResult setHoldCursorName(SQLICMDStatement* statement, std::string_view name);
    SQLIResult setScrollHoldCursorName(SQLICMDStatement* statement, std::string_view name);
    SQLIResult openCursor(SQLICMDStatement* statement);
    SQLIResult openCursorWithValues(SQLICMDStatement* statement, const SQLIValueSet& values);
    // A row already in the statement's block is served without the lock: it touches only the
    // statement's own state. Without `decode` the row is measured only (decodeCurrentRow stores it).
    SQLIResult fetchNextRow(SQLICMDStatement* statement, bool decode = true);
    SQLIResult decodeCurrentRow(SQLICMDStatement* statement);
    SQLIResult scrollFetch(SQLICMDStatement* statement, std::uint32_t position);
    SQLIResult fetchByKey(SQLICMDStatement* statement, std::int32_t key);
    SQLIResult executePrepared(SQLICMDStatement* statement, bool closeAfterwards);
    SQLIResult executePreparedWithValues(SQLICMDStatement* statement, const SQLIValueSet& values);
    SQLIResult closeCursor(SQLICMDStatement* statement);
    SQLIResult releaseStatement(SQLICMDStatement* statement);
    SQLIResult describeColumn(SQLICMDStatement* statement, std::string_view table, std::string_view column,
                              std::uint16_t& type, std::uint32_t& length);
    // Large objects (SQLICMDStatement.h, SQLIBlob.h).
    SQLIResult readByteOrText(SQLICMDStatement* statement, const std::uint8_t* descriptor, SQLILobSink& sink,
                              std::size_t& copied);
    SQLIResult openSmartLob(SQLICMDStatement* statement, const std::uint8_t* handle, std::int32_t& descriptor);
    SQLIResult readSmartLob(SQLICMDStatement* statement, SQLISmartLobRead& record, std::uint64_t offset,
                            std::uint32_t size, SQLILobSink& sink, std::size_t& copied, std::uint32_t& total);
    SQLIResult closeSmartLob(SQLICMDStatement* statement, std::int32_t descriptor);
    // The cancel byte for a request of the statement, without the lock (the waiting request
    // holds it) and therefore without a record, a null statement included (-1).
    SQLIResult sendCancel(SQLICMDStatement* statement);
    // The locale of a database (its dbs_collate in sysdbslocale, cut at the first blank), asked
    // on a statement of its own through the gates: 0, or 1 on any failure (records filed).
    int lookupDatabaseLocale(std::string_view database, SQLIKeptText& locale);

private:
    // A packet-log level below 0 leaves the socket's log as it is.
    SQLIResult connectAndLogIn(bool withDatabase, std::int32_t packetLogLevel);
    std::size_t loginPacketLength(bool withDatabase) const;
    void writeLoginPacket(bool withDatabase);
    SQLIResult readLoginReply();
    SQLIResult failLogin(SQLIResult rc, bool record);
    SQLIResult runTransactionRequest(SQLIMessageCode code);
    SQLIResult sendRequest();
    SQLIResult requestFailed(SQLIResult rc);
    bool ensureHandler();
    template <class Operation>
    SQLIResult runGate(SQLICMDStatement* statement, Operation operation);
    void forgetLogin();
    void forgetServer();

    ZoCriticalSection lock_;
    ZoTCPIP socket_;
    SQLICommunication comm_;
    SQLIErrorHandler* handler_ = nullptr;  // lent by the owner, or ownHandler_
    std::unique_ptr<SQLIErrorHandler> ownHandler_;  // the handler the session made itself
    SQLIKeptText host_, port_, server_, user_, password_, database_, locale_;
    bool delimitedIdentifiers_ = false;
    std::uint32_t loginTimeout_ = 0;
    // Set by the connection's thread while a statement of another thread may run a request.
    std::atomic<std::uint32_t> requestTimeout_{0};
    std::int32_t isolation_ = 0;  // the level set last; 0 while unknown
    char banner_[kBannerLimit + 1] = {};
    std::size_t bannerLength_ = 0;
    SQLIServerVersion version_;
    bool capability_ = false;
    bool floatSwap_ = false;
};

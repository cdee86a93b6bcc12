// sqli/SQLIClientAPI.cpp
//
// The session's requests after login: transaction control, isolation, the float probe and the
// end of the session, plus its error filing. Each request takes the session lock, builds its
// elements from position 0, sends them in one flush that reads the reply's first code, and walks
// the reply accepting only the elements it expects; the buffer keeps the first failure, so each
// is checked once at the flush and once per element of the walk. Every failure leaves one record
// in the session's handler: the server's error, kMsgSqliProtocol for what went wrong on the wire, or -213
// for a wait the cancel callback gave up. The login exchange itself is in SQLILogin.cpp.
#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/zomemory.h"
#include "sqli/SQLIErrorRecord.h"
#include "sqli/SQLIRequest.h"

namespace {
constexpr std::string_view kProbeText = "select 1::smallfloat from informix.systables where tabid = 1";
constexpr std::string_view kProbeCursor = "floatcursor";
constexpr std::uint16_t kProbeFetchSize = 128;

struct IsolationText {
    std::int32_t level;
    std::string_view text;
};
constexpr IsolationText kIsolationTexts[] = {
    {SQLIClientAPI::kIsolationDirtyRead, "set isolation to dirty read"},
    {SQLIClientAPI::kIsolationReadCommitted, "set isolation to read committed"},
    {SQLIClientAPI::kIsolationCursorStability, "set isolation to cursor stability"},
    {SQLIClientAPI::kIsolationRepeatableRead, "set isolation to repeatable read"},
};

// Bounds one request of the session by its request timeout; the deadline is gone when the
// request ends, so no statement request under the same lock finds it.
class RequestDeadline {
public:
    RequestDeadline(ZoSock& socket, std::uint32_t seconds) : socket_(socket)
    {
        if (seconds != 0)
            socket_.setReceiveDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
        else
            socket_.clearReceiveDeadline();
    }
    ~RequestDeadline() { socket_.clearReceiveDeadline(); }
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

private:
    ZoSock& socket_;
};
}  // namespace

SQLIClientAPI::SQLIClientAPI() = default;

SQLIClientAPI::~SQLIClientAPI() { setErrorHandler(nullptr); }

// ---- Owner settings and error filing

void SQLIClientAPI::setErrorHandler(SQLIErrorHandler* handler)
{
    if (handler == handler_)
        return;
    ownHandler_.reset();
    handler_ = handler;
}

void SQLIClientAPI::setCancelCallback(SQLICancelCallback callback, void* argument)
{
    comm_.setCancelCallback(callback, argument);
}

bool SQLIClientAPI::ensureHandler()
{
    if (handler_)
        return true;
    ownHandler_ = makeOrReport<SQLIErrorHandler>();
    handler_ = ownHandler_.get();
    return handler_ != nullptr;
}

SQLIErrorRecord* SQLIClientAPI::addError(std::uint32_t messageId, std::uint16_t errorPosition, int list)
{
    if (!ensureHandler())
        return &SQLIErrorRecord::sessionFallback();
    return handler_->addError(messageId, errorPosition, list);
}

SQLIErrorRecord* SQLIClientAPI::addServerError(std::int32_t sqlcode, std::uint16_t errorPosition, std::string_view text)
{
    if (!ensureHandler())
        return &SQLIErrorRecord::sessionFallback();
    return handler_->addServerError(sqlcode, errorPosition, text);
}

// ---- The request pattern

SQLIResult SQLIClientAPI::sendRequest()
{
    const SQLIResult rc = comm_.flushRequest(true);
    return rc != SQLI_OK ? requestFailed(rc) : SQLI_OK;
}

SQLIResult SQLIClientAPI::requestFailed(SQLIResult rc)
{
    if (rc < 0 && rc == comm_.lastErrorSqlcode()) {
        addServerError(rc, comm_.lastErrorPosition(), comm_.lastErrorText());
    } else if (rc == SQLI_CANCELLED || rc == SQLI_TIMEOUT) {
        // The abandoned reply is still on its way and would be read as the answer to the next
        // request: the conversation cannot go on, so the connection ends here. A timeout is
        // the caller's to name (it knows the limit), so it files nothing.
        if (rc == SQLI_CANCELLED)
            addError(kMsgSqlInterrupted);
        abandonConnection();
    } else {
        addError(kMsgSqliProtocol);
    }
    comm_.discardReply();
    return rc;
}

void SQLIClientAPI::abandonConnection()
{
    socket_.setRaiseErrors(false);
    socket_.close();
    socket_.setRaiseErrors(true);
}

SQLIServerTraits SQLIClientAPI::serverTraits() const
{
    return SQLIServerTraits{.floatSwap = floatSwap_,
                            .version92 = isVersion92OrLater(),
                            .version94 = isVersion94OrLater(),
                            .version951 = isVersion951()};
}

// ---- Transactions and isolation

SQLIResult SQLIClientAPI::runTransactionRequest(SQLIMessageCode code)
{
    ZoLockGuard guard(lock_);
    const RequestDeadline deadline(socket_, requestTimeout());
    comm_.startRequest();
    putCodes(comm_, {code});
    if (code == SQLI_MSG_ROLLBACK)
        comm_.putU16(0);
    putCodes(comm_, {SQLI_MSG_END});
    if (SQLIResult rc = sendRequest(); rc != SQLI_OK)
        return rc;

    // BEGIN and ROLLBACK are answered with the transaction status; COMMIT may leave it out.
    const std::uint16_t element = comm_.getU16();
    if (element == sqliCode(SQLI_MSG_TRANSACTION_STATUS)) {
        comm_.skip(6);
        expectElement(comm_, SQLI_MSG_END);
    } else if (code != SQLI_MSG_COMMIT || element != sqliCode(SQLI_MSG_END)) {
        comm_.fail(SQLI_PROTOCOL_ERROR);
    }
    return comm_.ok() ? SQLI_OK : requestFailed(comm_.status());
}

SQLIResult SQLIClientAPI::beginWork() { return runTransactionRequest(SQLI_MSG_BEGIN); }
SQLIResult SQLIClientAPI::commitWork() { return runTransactionRequest(SQLI_MSG_COMMIT); }
SQLIResult SQLIClientAPI::rollbackWork() { return runTransactionRequest(SQLI_MSG_ROLLBACK); }

SQLIResult SQLIClientAPI::setIsolation(std::int32_t level)
{
    const auto* entry = std::find_if(std::begin(kIsolationTexts), std::end(kIsolationTexts),
                                     [level](const IsolationText& t) { return t.level == level; });
    if (entry == std::end(kIsolationTexts))
        return SQLI_PROTOCOL_ERROR;
    ZoLockGuard guard(lock_);
    if (level == isolation_)
        return SQLI_OK;
    const RequestDeadline deadline(socket_, requestTimeout());
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_COMMAND});
    comm_.putU16(0);
    comm_.putString(entry->text);
    putCodes(comm_, {SQLI_MSG_DESCRIBE_REQUEST, SQLI_MSG_EXECUTE, SQLI_MSG_RELEASE, SQLI_MSG_END});
    if (SQLIResult rc = sendRequest(); rc != SQLI_OK)
        return rc;

    // Exactly: a description without columns, DONE, DONE_EXTRA and END.
    constexpr struct {
        SQLIMessageCode code;
        std::size_t fields;
    } kReply[] = {{SQLI_MSG_DESCRIBE, 14}, {SQLI_MSG_DONE, 14}, {SQLI_MSG_DONE_EXTRA, 8}, {SQLI_MSG_END, 0}};
    for (const auto& element : kReply) {
        expectElement(comm_, element.code);
        comm_.skip(element.fields);
    }
    if (!comm_.ok())
        return requestFailed(comm_.status());
    isolation_ = level;
    return SQLI_OK;
}

// ---- The float probe

SQLIResult SQLIClientAPI::probeFloatOrder()
{
    ZoLockGuard guard(lock_);
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_COMMAND});
    comm_.putU16(0);
    comm_.putString(kProbeText);
    putCodes(comm_, {SQLI_MSG_PROBE_DESCRIBE_REQUEST, SQLI_MSG_DONE_REQUEST, SQLI_MSG_CURSOR_NAME});
    comm_.putString(kProbeCursor);
    putCodes(comm_, {SQLI_MSG_OPEN, SQLI_MSG_FETCH});
    comm_.putU16(kProbeFetchSize);
    comm_.putU16(0);
    putCodes(comm_, {SQLI_MSG_RELEASE, SQLI_MSG_END});
    // The server's refusal (an error element) is an answer: the session works, the float order
    // stays as it was, no record. A send or receive that failed means it does not.
    if (comm_.flushRequest(true) != SQLI_OK) {
        const bool refused = comm_.ok();
        comm_.discardReply();
        return refused ? SQLI_OK : SQLI_PROTOCOL_ERROR;
    }

    // The description of the one column: its fixed fields, then the name table after it.
    expectElement(comm_, SQLI_MSG_DESCRIBE);
    comm_.skip(12);
    const std::uint16_t names = comm_.getU16();
    comm_.skip(std::size_t{names} + 28 + (names & 1));

    // The rest up to END, so that no part of this reply is left to be read as the next one.
    bool gotValue = false;
    while (comm_.ok()) {
        switch (static_cast<SQLIMessageCode>(comm_.getU16())) {
        case SQLI_MSG_DONE: comm_.skip(14); break;
        case SQLI_MSG_DONE_EXTRA: comm_.skip(8); break;
        case SQLI_MSG_TRANSACTION_STATUS: comm_.skip(6); break;
        case SQLI_MSG_TUPLE: {
            std::uint8_t bytes[4];
            comm_.skip(2);
            if (comm_.getU32() != sizeof bytes)
                comm_.fail(SQLI_PROTOCOL_ERROR);
            comm_.getBytes(bytes, sizeof bytes);
            if (comm_.ok()) {
                float value = 0;
                std::memcpy(&value, bytes, sizeof value);
                floatSwap_ = value != 1.0f;
                gotValue = true;
            }
            break;
        }
        case SQLI_MSG_END: comm_.discardReply(); return gotValue ? SQLI_OK : SQLI_PROTOCOL_ERROR;
        default: comm_.fail(SQLI_PROTOCOL_ERROR); break;
        }
    }
    comm_.discardReply();
    return SQLI_PROTOCOL_ERROR;
}

// ---- The end of the session

SQLIResult SQLIClientAPI::closeSession()
{
    ZoLockGuard guard(lock_);
    // A connection already lost cannot carry the requests: the session is over all the same.
    if (!socket_.isConnected()) {
        addError(kMsgSqliProtocol);
        forgetLogin();
        comm_.releaseBuffer();
        return SQLI_NO_SOCKET;
    }
    // One limit for both requests: the end of a session is one wait for the application.
    const RequestDeadline deadline(socket_, requestTimeout());
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_SESSION_END, SQLI_MSG_END});
    if (SQLIResult rc = sendRequest(); rc != SQLI_OK)
        return rc;
    // The reply's code and two values, none of them checked.
    comm_.skip(6);
    if (!comm_.ok())
        return requestFailed(comm_.status());

    // EXIT goes alone; the server answers one u16 or simply closes: the session is over either
    // way, so a lost connection here is the expected end and posts nothing.
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_EXIT});
    socket_.setRaiseErrors(false);
    comm_.flushRequest(false);
    comm_.skip(2);
    SQLIResult rc = comm_.status();
    socket_.close();
    socket_.setRaiseErrors(true);
    if (rc == SQLI_NO_SOCKET)
        rc = SQLI_OK;
    if (rc != SQLI_OK && rc != SQLI_TIMEOUT)
        addError(kMsgSqliProtocol);
    forgetLogin();
    comm_.releaseBuffer();
    return rc;
}

void SQLIClientAPI::forgetLogin()
{
    for (SQLIKeptText* text : {&host_, &port_, &server_, &user_, &password_, &database_, &locale_})
        text->clear();
    forgetServer();
}

void SQLIClientAPI::forgetServer()
{
    capability_ = false;
    floatSwap_ = false;
    version_ = {};
    bannerLength_ = 0;
    banner_[0] = '\0';
    isolation_ = 0;
}

void SQLIClientAPI::getServerBanner(char* buffer, std::size_t size) const
{
    if (!buffer || size == 0)
        return;
    const std::size_t n = std::min(bannerLength_, size - 1);
    std::memcpy(buffer, banner_, n);
    buffer[n] = '\0';
}

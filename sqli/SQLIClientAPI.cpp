// sqli/SQLIClientAPI.cpp
//
// The session's requests after login: transaction control, isolation, the float probe and the
// end of the session, plus its error filing. Each request takes the session lock, builds its
// elements from position 0, sends them in one flush that reads the reply's first code, and walks
// the reply accepting only the elements it expects. Every failure leaves one record in the
// session's handler: the server's error, 10695 for what went wrong on the wire, or -213 for a
// wait the cancel callback gave up. The login exchange itself is in SQLILogin.cpp.
#include "sqli/SQLIClientAPI.h"

#include <algorithm>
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

}  // namespace

SQLIClientAPI::~SQLIClientAPI() { setErrorHandler(nullptr); }

// ---- Owner settings and error filing

void SQLIClientAPI::setErrorHandler(SQLIErrorHandler* handler)
{
    if (handler == handler_)
        return;
    if (ownsHandler_) {
        handler_->~SQLIErrorHandler();
        freeMemory(handler_);
    }
    handler_ = handler;
    ownsHandler_ = false;
}

void SQLIClientAPI::setCancelCallback(SQLICancelCallback callback, void* argument)
{
    comm_.setCancelCallback(callback, argument);
}

bool SQLIClientAPI::ensureHandler()
{
    if (handler_)
        return true;
    handler_ = newOrReport<SQLIErrorHandler>();
    ownsHandler_ = handler_ != nullptr;
    return ownsHandler_;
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
    comm_.clearLastError();
    SQLIResult rc = comm_.flushRequest(true);
    return rc == SQLI_OK ? rc : requestFailed(rc);
}

SQLIResult SQLIClientAPI::requestFailed(SQLIResult rc)
{
    if (rc < 0 && rc == comm_.lastErrorSqlcode()) {
        addServerError(rc, comm_.lastErrorPosition(), comm_.lastErrorText());
    } else if (rc == SQLI_CANCELLED) {
        // The abandoned reply is still on its way and would be read as the answer to the next
        // request: the conversation cannot go on, so the connection ends here.
        addError(kSQLIErrorInterrupted);
        abandonConnection();
    } else {
        addError(kSQLIErrorProtocol);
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
    comm_.startRequest();
    SQLIResult rc = comm_.putU16(sqliCode(code));
    if (rc == SQLI_OK && code == SQLI_MSG_ROLLBACK)
        rc = comm_.putU16(0);
    if (rc == SQLI_OK)
        rc = comm_.putU16(sqliCode(SQLI_MSG_END));
    if (rc != SQLI_OK)
        return requestFailed(rc);
    if (rc = sendRequest(); rc != SQLI_OK)
        return rc;

    // BEGIN and ROLLBACK are answered with the transaction status; COMMIT may leave it out.
    std::uint16_t element = 0;
    if (rc = comm_.getU16(element); rc != SQLI_OK)
        return requestFailed(rc);
    if (element == sqliCode(SQLI_MSG_TRANSACTION_STATUS)) {
        if (rc = comm_.skip(6); rc == SQLI_OK)
            rc = expectElement(comm_, SQLI_MSG_END);
    } else {
        rc = (code == SQLI_MSG_COMMIT && element == sqliCode(SQLI_MSG_END)) ? SQLI_OK : SQLI_PROTOCOL_ERROR;
    }
    return rc == SQLI_OK ? rc : requestFailed(rc);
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
    comm_.startRequest();
    SQLIResult rc = putCodes(comm_, {SQLI_MSG_COMMAND});
    if (rc == SQLI_OK)
        rc = comm_.putU16(0);
    if (rc == SQLI_OK)
        rc = comm_.putString(entry->text);
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_DESCRIBE_REQUEST, SQLI_MSG_EXECUTE, SQLI_MSG_RELEASE, SQLI_MSG_END});
    if (rc != SQLI_OK)
        return requestFailed(rc);
    if (rc = sendRequest(); rc != SQLI_OK)
        return rc;

    // Exactly: a description without columns, DONE, DONE_EXTRA and END.
    constexpr struct {
        SQLIMessageCode code;
        std::size_t fields;
    } kReply[] = {{SQLI_MSG_DESCRIBE, 14}, {SQLI_MSG_DONE, 14}, {SQLI_MSG_DONE_EXTRA, 8}, {SQLI_MSG_END, 0}};
    for (const auto& element : kReply) {
        if (rc = expectElement(comm_, element.code); rc == SQLI_OK)
            rc = comm_.skip(element.fields);
        if (rc != SQLI_OK)
            return requestFailed(rc);
    }
    isolation_ = level;
    return SQLI_OK;
}

// ---- The float probe

SQLIResult SQLIClientAPI::probeFloatOrder()
{
    ZoLockGuard guard(lock_);
    comm_.startRequest();
    SQLIResult rc = putCodes(comm_, {SQLI_MSG_COMMAND});
    if (rc == SQLI_OK)
        rc = comm_.putU16(0);
    if (rc == SQLI_OK)
        rc = comm_.putString(kProbeText);
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_PROBE_DESCRIBE_REQUEST, SQLI_MSG_DONE_REQUEST, SQLI_MSG_CURSOR_NAME});
    if (rc == SQLI_OK)
        rc = comm_.putString(kProbeCursor);
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_OPEN, SQLI_MSG_FETCH});
    if (rc == SQLI_OK)
        rc = comm_.putU16(kProbeFetchSize);
    if (rc == SQLI_OK)
        rc = comm_.putU16(0);
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_RELEASE, SQLI_MSG_END});
    if (rc == SQLI_OK)
        rc = comm_.flushRequest(true);

    // The description of the one column: its fixed fields, then the name table after it.
    std::uint16_t names = 0;
    if (rc == SQLI_OK)
        rc = expectElement(comm_, SQLI_MSG_DESCRIBE);
    if (rc == SQLI_OK)
        rc = comm_.skip(12);
    if (rc == SQLI_OK)
        rc = comm_.getU16(names);
    if (rc == SQLI_OK)
        rc = comm_.skip(std::size_t{names} + 28 + (names & 1));

    // The rest up to END, so that no part of this reply is left to be read as the next one.
    bool gotValue = false;
    while (rc == SQLI_OK) {
        std::uint16_t element = 0, unused = 0;
        std::uint32_t length = 0;
        if (rc = comm_.getU16(element); rc != SQLI_OK)
            break;
        switch (static_cast<SQLIMessageCode>(element)) {
        case SQLI_MSG_DONE: rc = comm_.skip(14); break;
        case SQLI_MSG_DONE_EXTRA: rc = comm_.skip(8); break;
        case SQLI_MSG_TRANSACTION_STATUS: rc = comm_.skip(6); break;
        case SQLI_MSG_TUPLE: {
            std::uint8_t bytes[4];
            if (rc = comm_.getU16(unused); rc == SQLI_OK)
                rc = comm_.getU32(length);
            if (rc == SQLI_OK && length != sizeof bytes)
                rc = SQLI_PROTOCOL_ERROR;
            if (rc == SQLI_OK)
                rc = comm_.getBytes(bytes, sizeof bytes);
            if (rc == SQLI_OK) {
                float value = 0;
                std::memcpy(&value, bytes, sizeof value);
                floatSwap_ = value != 1.0f;
                gotValue = true;
            }
            break;
        }
        case SQLI_MSG_END: comm_.discardReply(); return gotValue ? SQLI_OK : SQLI_PROTOCOL_ERROR;
        default: rc = SQLI_PROTOCOL_ERROR; break;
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
        addError(kSQLIErrorProtocol);
        forgetLogin();
        comm_.releaseBuffer();
        return SQLI_NO_SOCKET;
    }
    comm_.startRequest();
    if (SQLIResult rc = putCodes(comm_, {SQLI_MSG_SESSION_END, SQLI_MSG_END}); rc != SQLI_OK)
        return requestFailed(rc);
    if (SQLIResult rc = sendRequest(); rc != SQLI_OK)
        return rc;
    // The reply's code and two values, none of them checked.
    for (int i = 0; i < 3; ++i) {
        std::uint16_t unused = 0;
        if (SQLIResult rc = comm_.getU16(unused); rc != SQLI_OK)
            return requestFailed(rc);
    }

    // EXIT goes alone; the server answers one u16 or simply closes: the session is over either
    // way, so a lost connection here is the expected end and posts nothing.
    comm_.startRequest();
    SQLIResult rc = putCodes(comm_, {SQLI_MSG_EXIT});
    socket_.setRaiseErrors(false);
    if (rc == SQLI_OK)
        rc = comm_.flushRequest(false);
    if (rc == SQLI_OK) {
        std::uint16_t unused = 0;
        rc = comm_.getU16(unused);
    }
    socket_.close();
    socket_.setRaiseErrors(true);
    if (rc == SQLI_NO_SOCKET)
        rc = SQLI_OK;
    if (rc != SQLI_OK)
        addError(kSQLIErrorProtocol);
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

// sqli/SQLICMDStatement.cpp
//
// The statement's requests other than fetching (SQLICMDFetch.cpp): prepare, execute at once,
// cursor names, open, execute with and without values, close, release, the column probe and
// reset. Every operation starts by checking what the gate lent it, sends one request built from
// position 0, and walks the reply accepting only what it expects. The buffer keeps the first
// failure (SQLICommunication.h), so a request is checked once where it is flushed and a walk
// once per element. Every failure leaves one record in the lent handler (the server's error,
// kMsgSqliProtocol for the wire, kMsgSqliNoMemory for memory, kMsgSqliTextTooLong for a text
// over its length field, kMsgSqlInterrupted for a wait given up, after which the connection is
// ended).
#include "sqli/SQLICMDStatement.h"

#include <algorithm>
#include <cstring>

#include "foundation/zomemory.h"
#include "foundation/zotcpip.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "sqli/SQLIRequest.h"
#include "sqli/SQLIValueBind.h"

namespace {
constexpr std::size_t kTransactionStatusSize = 6;
constexpr std::size_t kInt8ExtraSize = 10;
constexpr std::size_t kDoneExtraSize = 8;
constexpr std::size_t kTextLimit = 65535;
constexpr std::uint16_t kInsertStatement = 6;
constexpr std::string_view kProbeHead = "select ";
constexpr std::string_view kProbeFrom = " from ";
constexpr std::string_view kProbeTail = " where 0=1";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// The start of every operation: what the gate lent is checked, the buffer made on first use,
// and the session's cancel callback set up with this statement's argument.
SQLIResult SQLICMDStatement::startOperation()
{
    if (!session_) {
        addError(kMsgSqliNoSession);
        return SQLI_PROTOCOL_ERROR;
    }
    if (!handler_)
        return SQLI_PROTOCOL_ERROR;
    if (!comm_.hasBuffer() && comm_.allocateBuffer() != SQLI_OK) {
        addError(kMsgSqliNoMemory);
        return SQLI_NO_MEMORY;
    }
    const SQLICommunication& sessionComm = session_->communication();
    comm_.setCancelCallback(sessionComm.cancelCallback(),
                            callbackArgument_ ? callbackArgument_ : sessionComm.cancelArgument());
    traits_ = session_->serverTraits();
    return SQLI_OK;
}

SQLICMDStatement::~SQLICMDStatement() = default;

void SQLICMDStatement::lend(SQLIClientAPI* session, SQLIErrorHandler* handler, ZoSock* socket)
{
    session_ = session;
    handler_ = handler;
    comm_.setSocket(socket);
}

std::uint32_t SQLICMDStatement::rowsPerFetch() const
{
    const std::uint32_t size = description_.tupleSize();
    return size == 0 || size >= 4096 ? 1 : 4096 / size;
}

// ---- Records

SQLIErrorRecord* SQLICMDStatement::addError(std::uint32_t messageId)
{
    return handler_ ? handler_->addError(messageId) : &SQLIErrorRecord::statementFallback();
}

SQLIResult SQLICMDStatement::serverFailed(SQLIResult rc, std::uint16_t position)
{
    if (handler_)
        handler_->addServerError(rc, position, comm_.lastErrorText());
    else
        SQLIErrorRecord::statementFallback().setParameterText(comm_.lastErrorText());
    return rc;
}

SQLIResult SQLICMDStatement::failed(SQLIResult rc)
{
    if (rc == SQLI_NO_DATA && comm_.lastErrorSqlcode() == SQLI_NO_DATA) {
        // NOTFOUND sent as an error element is an answer, not a failure.
    } else if (rc < 0 && rc == comm_.lastErrorSqlcode()) {
        serverFailed(rc, comm_.lastErrorPosition());
    } else if (rc == static_cast<SQLIResult>(kMsgSqliTextTooLong)) {
        // A value's text over its 16-bit length: the request was never sent.
        addError(kMsgSqliTextTooLong);
        rc = SQLIErrorRecord::sqlcodeOfMessageId(kMsgSqliTextTooLong);
    } else if (rc == SQLI_CANCELLED) {
        addError(kMsgSqlInterrupted);
        if (session_)
            session_->abandonConnection();
    } else if (rc == SQLI_NO_MEMORY) {
        addError(kMsgSqliNoMemory);
    } else {
        addError(kMsgSqliProtocol);
    }
    comm_.discardReply();
    return rc;
}

// ---- Request pieces

void SQLICMDStatement::startStatementRequest(std::uint16_t id)
{
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_STATEMENT_ID});
    comm_.putU16(id);
}

SQLIResult SQLICMDStatement::flush()
{
    const SQLIResult rc = comm_.flushRequest(true);
    return rc != SQLI_OK ? failed(rc) : SQLI_OK;
}

SQLIResult SQLICMDStatement::sendForEnd(bool allowStatus)
{
    const SQLIResult rc = flush();
    return rc != SQLI_OK ? rc : readEndOnly(allowStatus);
}

SQLIResult SQLICMDStatement::endOnlyRequest(std::uint16_t id, std::initializer_list<SQLIMessageCode> codes,
                                            bool allowStatus)
{
    startStatementRequest(id);
    putCodes(comm_, codes);
    putCodes(comm_, {SQLI_MSG_END});
    return sendForEnd(allowStatus);
}

SQLIResult SQLICMDStatement::readEndOnly(bool allowStatus)
{
    for (;;) {
        const std::uint16_t code = comm_.getU16();
        if (code == sqliCode(SQLI_MSG_END))
            return SQLI_OK;
        if (allowStatus && code == sqliCode(SQLI_MSG_TRANSACTION_STATUS))
            comm_.skip(kTransactionStatusSize);
        else
            comm_.fail(SQLI_PROTOCOL_ERROR);
        if (!comm_.ok())
            return failed(comm_.status());
    }
}

void SQLICMDStatement::readDone(bool keepExtras)
{
    comm_.skip(2);
    const std::uint32_t rows = comm_.getU32();
    const std::uint32_t first = comm_.getU32();
    const std::uint32_t second = comm_.getU32();
    // A DONE not read whole tells nothing.
    if (!comm_.ok())
        return;
    rowCount_ = rows;
    if (keepExtras) {
        doneValue1_ = first;
        doneValue2_ = second;
    }
}

// The execution failed after the description: its error, at position 0, ends the reply.
SQLIResult SQLICMDStatement::readErrorAndEnd()
{
    if (comm_.parseErrorReply() != SQLI_OK)
        return failed(comm_.status());
    serverFailed(comm_.lastErrorSqlcode(), 0);
    // The error is what the caller learns: a reply that then ends wrong is dropped, not filed.
    if (expectElement(comm_, SQLI_MSG_END) != SQLI_OK)
        comm_.discardReply();
    return comm_.lastErrorSqlcode();
}

// ---- Prepare and execute at once

SQLIResult SQLICMDStatement::sendText(SQLIMessageCode code, std::string_view text, std::uint16_t markerCount)
{
    if (!text.data()) {
        addError(kMsgSqliNoText);
        return SQLI_PROTOCOL_ERROR;
    }
    if (text.size() > kTextLimit) {
        addError(kMsgSqliTextTooLong);
        return static_cast<SQLIResult>(kMsgSqliTextTooLong);
    }
    if (!text_.assign(text)) {
        addError(kMsgSqliNoMemory);
        return SQLI_PROTOCOL_ERROR;
    }
    markerCount_ = markerCount;
    block_.clear();
    endOfCursor_ = false;
    description_.clear();
    comm_.startRequest();
    putCodes(comm_, {code});
    comm_.putU16(markerCount);
    // The text is counted in 16 bits and padded to an even length.
    comm_.putString(text);
    if (code == SQLI_MSG_PREPARE)
        putCodes(comm_, {SQLI_MSG_DESCRIBE_REQUEST, SQLI_MSG_DONE_REQUEST, SQLI_MSG_END});
    else
        putCodes(comm_, {SQLI_MSG_DESCRIBE_REQUEST, SQLI_MSG_EXECUTE, SQLI_MSG_RELEASE, SQLI_MSG_END});
    const SQLIResult rc = flush();
    return rc != SQLI_OK ? rc : readPrepareReply(code == SQLI_MSG_COMMAND);
}

SQLIResult SQLICMDStatement::readPrepareReply(bool immediate)
{
    bool described = false;
    for (;;) {
        switch (static_cast<SQLIMessageCode>(comm_.getU16())) {
        case SQLI_MSG_TRANSACTION_STATUS: comm_.skip(kTransactionStatusSize); break;
        case SQLI_MSG_DESCRIBE:
            if (described)
                comm_.fail(SQLI_PROTOCOL_ERROR);
            else
                description_.parse(comm_, traits_);
            described = true;
            break;
        case SQLI_MSG_INT8_EXTRA: comm_.skip(kInt8ExtraSize); break;
        case SQLI_MSG_DONE: readDone(immediate); break;
        case SQLI_MSG_DONE_EXTRA: comm_.skip(kDoneExtraSize); break;
        case SQLI_MSG_ERROR:
            if (!immediate || !described)
                return failed(SQLI_PROTOCOL_ERROR);
            return readErrorAndEnd();
        case SQLI_MSG_END: return described ? SQLI_OK : failed(SQLI_PROTOCOL_ERROR);
        default: comm_.fail(SQLI_PROTOCOL_ERROR); break;
        }
        if (!comm_.ok())
            return failed(comm_.status());
    }
}

SQLIResult SQLICMDStatement::prepareStatement(std::string_view text, std::uint16_t markerCount)
{
    Operation op(*this);
    return op.result() != SQLI_OK ? op.result() : sendText(SQLI_MSG_PREPARE, text, markerCount);
}

SQLIResult SQLICMDStatement::executeImmediate(std::string_view text, std::uint16_t markerCount)
{
    Operation op(*this);
    return op.result() != SQLI_OK ? op.result() : sendText(SQLI_MSG_COMMAND, text, markerCount);
}

// ---- Cursors

SQLIResult SQLICMDStatement::setCursorName(std::string_view name, CursorMode mode)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    // Hold cursors go out in lower case.
    const bool hold = mode == CursorMode::Hold || mode == CursorMode::ScrollHold;
    const ZoBlock<char> lower(hold ? duplicateCountedText(name.data(), name.size()) : nullptr);
    if (lower)
        std::transform(lower.get(), lower.get() + name.size(), lower.get(), lowerAscii);
    const bool kept = (!hold || lower) && cursorName_.assign(hold ? std::string_view(lower.get(), name.size()) : name);
    if (!kept) {
        addError(kMsgSqliNoMemory);
        return SQLI_PROTOCOL_ERROR;
    }
    mode_ = mode;
    return SQLI_OK;
}

SQLIResult SQLICMDStatement::open(const SQLIValueSet* values)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    block_.clear();
    endOfCursor_ = false;
    if (!values)
        return sendOpen(nullptr);
    // The description of a cursor is its result columns: values describe themselves. The
    // objects made for BLOB and CLOB values go again whatever the open's outcome.
    SQLIResult rc = prepareLargeObjects(*values, nullptr);
    if (rc == SQLI_OK)
        rc = sendOpen(values);
    const SQLIResult released = lobHandles() ? releaseLobHandles() : SQLI_OK;
    return rc != SQLI_OK ? rc : released;
}

SQLIResult SQLICMDStatement::sendOpen(const SQLIValueSet* values)
{
    startStatementRequest(description_.statementId());
    if (cursorName_.isSet()) {
        putCodes(comm_, {SQLI_MSG_CURSOR_NAME});
        comm_.putString(cursorName_.view());
    }
    if (mode_ == CursorMode::Scroll || mode_ == CursorMode::ScrollHold)
        putCodes(comm_, {SQLI_MSG_SCROLL_CURSOR});
    if (mode_ == CursorMode::Hold || mode_ == CursorMode::ScrollHold)
        putCodes(comm_, {SQLI_MSG_HOLD_CURSOR});
    if (values) {
        const SQLIBindPlan plan{.lobHandles = lobHandles(), .traits = traits_};
        putBindElement(comm_, *values, plan);
        putUploads(comm_, *values, plan);
    }
    putCodes(comm_, {SQLI_MSG_OPEN, SQLI_MSG_END});
    return sendForEnd(true);
}

SQLIResult SQLICMDStatement::closeCursor()
{
    Operation op(*this);
    return op.result() != SQLI_OK ? op.result() : endOnlyRequest(description_.statementId(), {SQLI_MSG_CLOSE}, true);
}

SQLIResult SQLICMDStatement::releaseStatement()
{
    Operation op(*this);
    return op.result() != SQLI_OK ? op.result() : endOnlyRequest(description_.statementId(), {SQLI_MSG_RELEASE}, false);
}

// ---- Execute

SQLIResult SQLICMDStatement::readExecuteReply(bool& keepCursor)
{
    for (bool first = true;; first = false) {
        switch (static_cast<SQLIMessageCode>(comm_.getU16())) {
        case SQLI_MSG_END:
            if (first && description_.statementType() == kInsertStatement)
                rowCount_ = 1;
            return SQLI_OK;
        case SQLI_MSG_TRANSACTION_STATUS:
            comm_.skip(kTransactionStatusSize);
            keepCursor = true;
            break;
        case SQLI_MSG_ERROR: return readErrorAndEnd();
        case SQLI_MSG_TUPLE:
            // A row of a query run by EXECUTE: it replaces the block and is not counted in it.
            readTuple(true);
            block_.clear();
            keepCursor = true;
            break;
        case SQLI_MSG_INT8_EXTRA:
            comm_.skip(kInt8ExtraSize);
            keepCursor = true;
            break;
        case SQLI_MSG_DONE: readDone(true); break;
        case SQLI_MSG_DONE_EXTRA: comm_.skip(kDoneExtraSize); break;
        default: comm_.fail(SQLI_PROTOCOL_ERROR); break;
        }
        if (!comm_.ok())
            return failed(comm_.status());
    }
}

SQLIResult SQLICMDStatement::runExecute(const SQLIValueSet* values, bool closeAfterwards)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    block_.clear();
    if (!values)
        return sendExecute(nullptr, closeAfterwards);
    // The objects made for BLOB and CLOB values go again whatever the execution's outcome: a
    // failed one would otherwise leave them on the server for the rest of the session.
    SQLIResult rc = prepareLargeObjects(*values, &description_.wire());
    if (rc == SQLI_OK)
        rc = sendExecute(values, closeAfterwards);
    const SQLIResult released = lobHandles() ? releaseLobHandles() : SQLI_OK;
    return rc != SQLI_OK ? rc : released;
}

SQLIResult SQLICMDStatement::sendExecute(const SQLIValueSet* values, bool closeAfterwards)
{
    startStatementRequest(description_.statementId());
    if (values) {
        const SQLIBindPlan plan{.describing = &description_.wire(), .lobHandles = lobHandles(), .traits = traits_};
        putBindElement(comm_, *values, plan);
        putUploads(comm_, *values, plan);
    }
    putCodes(comm_, {SQLI_MSG_EXECUTE, SQLI_MSG_END});
    SQLIResult rc = comm_.flushRequest(true);
    if (rc == SQLI_NO_DATA) {
        // NOTFOUND sent as an error element: no row was touched.
        comm_.discardReply();
        rowCount_ = 0;
        return SQLI_NO_DATA;
    }
    if (rc != SQLI_OK)
        return failed(rc);
    const std::uint32_t keptFirst = doneValue1_, keptSecond = doneValue2_;
    bool keepCursor = false;
    if ((rc = readExecuteReply(keepCursor)) != SQLI_OK)
        return rc;
    if (values) {
        doneValue1_ = keptFirst;
        doneValue2_ = keptSecond;
    }
    return closeAfterwards && !keepCursor ? endOnlyRequest(description_.statementId(), {SQLI_MSG_CLOSE}, true)
                                          : SQLI_OK;
}

SQLIResult SQLICMDStatement::executePrepared(bool closeAfterwards) { return runExecute(nullptr, closeAfterwards); }

SQLIResult SQLICMDStatement::executePreparedWithValues(const SQLIValueSet& values)
{
    // A database that starts its transactions itself keeps the statement's cursor open.
    const bool close = !(session_ && session_->implicitTransactions());
    return runExecute(&values, close);
}

// ---- The column probe

SQLIResult SQLICMDStatement::describeColumn(std::string_view table, std::string_view column, std::uint16_t& type,
                                            std::uint32_t& length)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    const std::size_t size = kProbeHead.size() + column.size() + kProbeFrom.size() + table.size() + kProbeTail.size();
    if (size > kTextLimit) {
        addError(kMsgSqliTextTooLong);
        return SQLI_NO_DATA;
    }
    const ZoBlock<char> block = allocBlockOrReport<char>(size);
    char* const text = block.get();
    if (!text) {
        addError(kMsgSqliNoMemory);
        return SQLI_NO_MEMORY;
    }
    char* at = text;
    for (std::string_view part : {kProbeHead, column, kProbeFrom, table, kProbeTail}) {
        if (!part.empty())
            std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    std::uint16_t id = 0;
    bool haveId = false;
    SQLIResult rc = probeColumn(text, size, type, length, id, haveId);
    if (!haveId || (rc != SQLI_OK && rc != SQLI_NO_DATA))
        return rc;

    // The probe's server statement is closed and released, whatever it described.
    if (SQLIResult sent = endOnlyRequest(id, {SQLI_MSG_CLOSE, SQLI_MSG_RELEASE}, false); sent != SQLI_OK)
        return sent;
    if (SQLIResult sent = endOnlyRequest(id, {SQLI_MSG_RELEASE}, false); sent != SQLI_OK)
        return sent;
    return rc;
}

SQLIResult SQLICMDStatement::probeColumn(const char* text, std::size_t size, std::uint16_t& type, std::uint32_t& length,
                                         std::uint16_t& id, bool& haveId)
{
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_PREPARE});
    comm_.putU16(0);
    comm_.putString(std::string_view(text, size));
    putCodes(comm_, {SQLI_MSG_DESCRIBE_REQUEST, SQLI_MSG_DONE_REQUEST, SQLI_MSG_END});
    SQLIResult rc = comm_.flushRequest(true);
    if (rc < 0 && rc == comm_.lastErrorSqlcode()) {
        // No such table or column: the answer is "nothing described", not a failure.
        comm_.discardReply();
        return SQLI_NO_DATA;
    }
    if (rc != SQLI_OK)
        return failed(rc);

    bool described = false;
    for (;;) {
        switch (static_cast<SQLIMessageCode>(comm_.getU16())) {
        case SQLI_MSG_TRANSACTION_STATUS: comm_.skip(kTransactionStatusSize); break;
        case SQLI_MSG_DESCRIBE: {
            comm_.skip(2);
            id = comm_.getU16();
            haveId = comm_.ok();
            comm_.skip(6);
            const std::uint16_t columns = comm_.getU16();
            const std::uint16_t names = comm_.getU16();
            for (std::uint16_t i = 0; i < columns && comm_.ok(); ++i) {
                comm_.skip(6);
                const std::uint16_t word = comm_.getU16();
                comm_.skip(4);
                comm_.getString(nullptr, 0);
                comm_.getString(nullptr, 0);
                comm_.skip(8);
                const std::uint32_t qualifier = comm_.getU32();
                // The last column read whole is the one described.
                if (comm_.ok()) {
                    type = word;
                    length = qualifier;
                    described = true;
                }
            }
            if (columns > 0)
                comm_.skip(std::size_t{names} + (names & 1));
            break;
        }
        case SQLI_MSG_INT8_EXTRA: comm_.skip(kInt8ExtraSize); break;
        case SQLI_MSG_DONE: comm_.skip(14); break;
        case SQLI_MSG_DONE_EXTRA: comm_.skip(kDoneExtraSize); break;
        case SQLI_MSG_END: return described ? SQLI_OK : SQLI_NO_DATA;
        default: comm_.fail(SQLI_PROTOCOL_ERROR); break;
        }
        if (!comm_.ok()) {
            rc = comm_.status();
            failed(rc);
            return described || rc != SQLI_PROTOCOL_ERROR ? rc : SQLI_NO_DATA;
        }
    }
}

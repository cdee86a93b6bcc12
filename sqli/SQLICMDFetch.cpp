// sqli/SQLICMDFetch.cpp
//
// Fetching: a FETCH asks for a block of rows sized to about 4096 bytes of tuples, whose rows
// are stored in the row block as they come and decoded one at a time by the fetches that
// follow, straight from the block into the driver's buffers. Scroll fetches and fetches by key
// bring one row; all three build their request in putFetchRequest. Every tuple length is
// bounded before anything is stored, and a 9.51 server's BOOLEAN rows are completed with the
// bytes it sends after them. Serving a row from the block allocates nothing.
#include <algorithm>

#include "foundation/zotcpip.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "sqli/SQLIRequest.h"
#include "sqli/SQLIValueBind.h"
#include "sqli/SQLIValueNumeric.h"
#include "sqli/SQLIValueTuple.h"

namespace {
constexpr std::uint32_t kTupleSlack = 16;
constexpr std::uint32_t kRequestSizeLimit = 65535;
constexpr std::uint16_t kScrollAbsolute = 6;
constexpr std::uint32_t kBooleanRoom = 4;
constexpr std::size_t kFetchExtraSize = 4;
constexpr std::size_t kDoneExtraSize = 8;
constexpr std::uint16_t kIntegerType = 2;
constexpr std::uint16_t kIntegerPrecision = 0x0A00;

std::uint16_t clampSize(std::uint64_t size)
{
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(size, kRequestSizeLimit));
}
}  // namespace

// The next row of the block, measured and, with `decode`, stored; nothing is filed.
SQLIResult SQLICMDStatement::takeRow(bool decode)
{
    const std::uint8_t* row = nullptr;
    std::size_t length = 0;
    block_.takeNext(row, length);
    SQLIValueSet& columns = description_.result();
    SQLIColumnSpan* spans = block_.columnSpans(columns.count());
    spans_ = nullptr;
    if (!spans)
        return SQLI_NO_MEMORY;
    const SQLIResult rc =
        decode ? decodeTuple(columns, row, length, traits_, spans) : measureTuple(columns, row, length, traits_, spans);
    if (rc != SQLI_OK)
        return SQLI_PROTOCOL_ERROR;
    spans_ = spans;
    return SQLI_OK;
}

SQLIResult SQLICMDStatement::fileRowFailure(SQLIResult rc)
{
    addError(rc == SQLI_NO_MEMORY ? kMsgSqliNoMemory : kMsgSqliProtocol);
    return rc;
}

SQLIResult SQLICMDStatement::decodeNext(bool decode)
{
    const SQLIResult rc = takeRow(decode);
    return rc == SQLI_OK ? rc : fileRowFailure(rc);
}

SQLIResult SQLICMDStatement::serveBufferedRow(bool decode) { return takeRow(decode); }

SQLIResult SQLICMDStatement::decodeCurrentRow()
{
    if (!block_.servedRow() || !spans_ ||
        storeTuple(description_.result(), block_.servedRow(), spans_, traits_) != SQLI_OK)
        return fileRowFailure(SQLI_PROTOCOL_ERROR);
    return SQLI_OK;
}

// A tuple element after its code: u16, u32 length, the row's bytes and a pad byte for an odd
// length; on a 9.51 server one more byte for each NULL BOOLEAN of the row. The length is
// bounded by the row block before any room is made for it.
void SQLICMDStatement::readTuple(bool atStart)
{
    // The u16 and the length in one read.
    std::uint8_t head[6];
    comm_.getBytes(head, sizeof head);
    std::uint32_t length = loadU32(head + 2);
    const bool shortBooleans = traits_.version951 && description_.booleanCount() > 0;
    const std::uint32_t room = shortBooleans ? kBooleanRoom * description_.booleanCount() : 0;
    if (length < room)
        comm_.fail(SQLI_PROTOCOL_ERROR);
    if (!comm_.ok())
        return;
    length -= room;
    block_.beginRow(atStart);
    appendRowBytes(length, true);
    if (shortBooleans && comm_.ok()) {
        const std::int32_t owed =
            countNullBooleans(description_.result(), block_.pendingRow(), block_.pendingLength(), traits_);
        if (owed < 0)
            comm_.fail(SQLI_PROTOCOL_ERROR);
        else
            appendRowBytes(static_cast<std::size_t>(owed), false);
    }
    if (!comm_.ok())
        return;
    if (SQLIResult rc = block_.endRow(); rc != SQLI_OK)
        comm_.fail(rc);
}

void SQLICMDStatement::appendRowBytes(std::size_t count, bool padded)
{
    std::uint8_t* at = nullptr;
    if (SQLIResult rc = block_.append(count, at); rc != SQLI_OK) {
        comm_.fail(rc);
        return;
    }
    if (padded)
        comm_.getBytesPadded(at, count);
    else
        comm_.getBytes(at, count);
}

SQLIResult SQLICMDStatement::readFetchReply(FetchKind kind)
{
    bool anyRow = false;
    for (;;) {
        switch (static_cast<SQLIMessageCode>(comm_.getU16())) {
        case SQLI_MSG_TUPLE:
            // A scroll fetch keeps only the last row of its reply.
            readTuple(kind == FetchKind::Scroll);
            anyRow = true;
            break;
        case SQLI_MSG_FETCH_EXTRA:
            if (kind == FetchKind::Next)
                comm_.fail(SQLI_PROTOCOL_ERROR);
            else
                comm_.skip(kFetchExtraSize);
            break;
        case SQLI_MSG_END: return anyRow ? SQLI_OK : SQLI_NO_DATA;
        case SQLI_MSG_DONE: return readFetchDone(kind, anyRow);
        default: comm_.fail(SQLI_PROTOCOL_ERROR); break;
        }
        if (!comm_.ok())
            return failed(comm_.status());
    }
}

// DONE after its code ends a fetch reply, with a DONE_EXTRA or not before END. A fetch of the
// next block reaches the end of the cursor here; the rows a fetch by key found are counted in it.
SQLIResult SQLICMDStatement::readFetchDone(FetchKind kind, bool anyRow)
{
    readDone(false);
    std::uint16_t code = comm_.getU16();
    if (code == sqliCode(SQLI_MSG_DONE_EXTRA)) {
        comm_.skip(kDoneExtraSize);
        code = comm_.getU16();
    }
    if (code != sqliCode(SQLI_MSG_END))
        comm_.fail(SQLI_PROTOCOL_ERROR);
    if (!comm_.ok())
        return failed(comm_.status());
    const std::int64_t rows = rowCount_;
    if (kind == FetchKind::Next)
        endOfCursor_ = true;
    else if (kind == FetchKind::Scroll)
        rowCount_ = anyRow ? 1 : 0;
    else
        anyRow = rows != 0;
    if (kind == FetchKind::Next && rows == 0)
        return SQLI_NO_DATA;
    return anyRow ? SQLI_OK : SQLI_NO_DATA;
}

// The one fetch request: the statement id; the result types a statement with extended-type
// columns wants (the scroll form for a scroll fetch and a fetch by key); then for the next
// block or a key's row [9][u16 buffer size] and the u16 0 that servers of 9.2 and later
// expect, for a scroll fetch [23][u16 6, absolute][u32 position][u16 buffer size]; and END.
void SQLICMDStatement::putFetchRequest(FetchKind kind, std::uint32_t position)
{
    startStatementRequest(description_.statementId());
    if (description_.hasExtendedTypes())
        putResultTypes(comm_, description_.wire(), kind != FetchKind::Next, traits_);
    const std::uint32_t size = description_.tupleSize();
    const std::uint32_t rows = rowsPerFetch();
    if (kind == FetchKind::Scroll) {
        putCodes(comm_, {SQLI_MSG_SCROLL_FETCH});
        comm_.putU16(kScrollAbsolute);
        comm_.putU32(position);
        comm_.putU16(clampSize(std::uint64_t{rows} * size));
    } else {
        const std::uint64_t room = size > kTupleSlack ? std::uint64_t{size - kTupleSlack} * rows : 0;
        putCodes(comm_, {SQLI_MSG_FETCH});
        comm_.putU16(clampSize(room));
        if (traits_.version92)
            comm_.putU16(0);
    }
    putCodes(comm_, {SQLI_MSG_END});
}

SQLIResult SQLICMDStatement::fetchBlock(FetchKind kind, std::uint32_t position)
{
    putFetchRequest(kind, position);
    const SQLIResult rc = flush();
    return rc != SQLI_OK ? rc : readFetchReply(kind);
}

SQLIResult SQLICMDStatement::fetchNextRow(bool decode)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    if (block_.hasNext())
        return decodeNext(decode);
    if (endOfCursor_)
        return SQLI_NO_DATA;
    block_.clear();
    SQLIResult rc = fetchBlock(FetchKind::Next, 0);
    // Rows that came with the end of the cursor are still served; rows of a reply that failed
    // are not.
    if (rc == SQLI_NO_DATA && block_.hasNext())
        rc = SQLI_OK;
    if (rc != SQLI_OK && rc != SQLI_NO_DATA)
        block_.clear();
    return rc != SQLI_OK ? rc : decodeNext(decode);
}

SQLIResult SQLICMDStatement::scrollFetch(std::uint32_t position)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    block_.clear();
    const SQLIResult rc = fetchBlock(FetchKind::Scroll, position);
    if (rc != SQLI_OK)
        block_.clear();
    return rc != SQLI_OK || !block_.hasNext() ? rc : decodeNext(true);
}

SQLIResult SQLICMDStatement::fetchByKey(std::int32_t key)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    block_.clear();
    // Reopen with the key bound to the one marker, as an INTEGER.
    startStatementRequest(description_.statementId());
    putCodes(comm_, {SQLI_MSG_BIND});
    for (std::uint16_t word : {std::uint16_t{1}, kIntegerType, std::uint16_t{0}, kIntegerPrecision})
        comm_.putU16(word);
    comm_.putU32(static_cast<std::uint32_t>(key));
    if (description_.hasExtendedTypes())
        putResultTypes(comm_, description_.wire(), true, traits_);
    putCodes(comm_, {SQLI_MSG_OPEN, SQLI_MSG_END});
    if (SQLIResult rc = sendForEnd(true); rc != SQLI_OK)
        return rc;

    const SQLIResult fetched = fetchBlock(FetchKind::Key, 0);
    if (fetched != SQLI_OK && fetched != SQLI_NO_DATA) {
        block_.clear();
        return fetched;
    }
    if (SQLIResult rc = endOnlyRequest(description_.statementId(), {SQLI_MSG_CLOSE}, true); rc != SQLI_OK)
        return rc;
    return fetched == SQLI_OK && block_.hasNext() ? decodeNext(true) : SQLI_NO_DATA;
}

SQLIResult SQLICMDStatement::sendCancel(ZoSock& socket)
{
    static constexpr std::uint8_t kCancel = 0;
    const std::int32_t rc = socket.send(&kCancel, 1, true);
    if (rc == ZoSock::kOk)
        return SQLI_OK;
    return rc == ZoSock::kLost ? SQLI_NO_SOCKET : SQLI_SOCKET_ERROR;
}

void SQLICMDStatement::reset()
{
    text_.clear();
    cursorName_.clear();
    mode_ = CursorMode::Plain;
    markerCount_ = 0;
    description_.clear();
    block_.release();
    spans_ = nullptr;
    endOfCursor_ = false;
    rowCount_ = -1;
    doneValue1_ = doneValue2_ = 0;
    handler_ = nullptr;
    session_ = nullptr;
    comm_.setSocket(nullptr);
    comm_.releaseBuffer();
}

// sqli/SQLICMDFetch.cpp
//
// Fetching: a FETCH asks for a block of rows sized to about 4096 bytes of tuples, whose rows
// are stored in the row block as they come and decoded one at a time by the fetches that
// follow, straight from the block into the driver's buffers. Scroll fetches and fetches by key
// bring one row. Every tuple length is bounded before anything is stored, and a 9.51 server's
// BOOLEAN rows are completed with the bytes it sends after them.
#include <algorithm>

#include "foundation/zotcpip.h"
#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "sqli/SQLIRequest.h"
#include "sqli/SQLIValueBind.h"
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

SQLIResult SQLICMDStatement::decodeNext()
{
    const std::uint8_t* row = nullptr;
    std::size_t length = 0;
    block_.takeNext(row, length);
    if (decodeTuple(description_.result(), row, length, traits_) != SQLI_OK) {
        addError(kSQLIErrorProtocol);
        return SQLI_PROTOCOL_ERROR;
    }
    return SQLI_OK;
}

// A tuple element after its code: u16, u32 length, the row's bytes and a pad byte for an odd
// length; on a 9.51 server one more byte for each NULL BOOLEAN of the row.
SQLIResult SQLICMDStatement::readTuple(bool atStart)
{
    std::uint16_t unused = 0;
    std::uint32_t length = 0;
    SQLIResult rc = comm_.getU16(unused);
    if (rc == SQLI_OK)
        rc = comm_.getU32(length);
    if (rc != SQLI_OK)
        return rc;
    const bool shortBooleans = traits_.version951 && description_.booleanCount() > 0;
    if (shortBooleans) {
        const std::uint32_t room = kBooleanRoom * description_.booleanCount();
        if (length < room)
            return SQLI_PROTOCOL_ERROR;
        length -= room;
    }
    block_.beginRow(atStart);
    std::uint8_t* at = nullptr;
    if ((rc = block_.append(length, at)) != SQLI_OK || (rc = comm_.getBytesPadded(at, length)) != SQLI_OK)
        return rc;
    if (shortBooleans) {
        const std::int32_t owed =
            countNullBooleans(description_.result(), block_.pendingRow(), block_.pendingLength(), traits_);
        if (owed < 0)
            return SQLI_PROTOCOL_ERROR;
        if ((rc = block_.append(static_cast<std::size_t>(owed), at)) != SQLI_OK ||
            (rc = comm_.getBytes(at, static_cast<std::size_t>(owed))) != SQLI_OK)
            return rc;
    }
    return block_.endRow();
}

SQLIResult SQLICMDStatement::readFetchReply(FetchKind kind, bool& anyRow)
{
    anyRow = false;
    for (;;) {
        std::uint16_t code = 0;
        SQLIResult rc = comm_.getU16(code);
        if (rc != SQLI_OK)
            return failed(rc);
        switch (static_cast<SQLIMessageCode>(code)) {
        case SQLI_MSG_TUPLE:
            // A scroll fetch keeps only the last row of its reply.
            rc = readTuple(kind == FetchKind::Scroll);
            anyRow = true;
            break;
        case SQLI_MSG_FETCH_EXTRA:
            rc = kind == FetchKind::Next ? SQLI_PROTOCOL_ERROR : comm_.skip(kFetchExtraSize);
            break;
        case SQLI_MSG_END: return anyRow ? SQLI_OK : SQLI_NO_DATA;
        case SQLI_MSG_DONE: {
            if ((rc = readDone(false)) != SQLI_OK)
                return failed(rc);
            const std::int64_t rows = rowCount_;
            if (kind == FetchKind::Next)
                endOfCursor_ = true;
            else if (kind == FetchKind::Scroll)
                rowCount_ = anyRow ? 1 : 0;
            else
                anyRow = rows != 0;
            if ((rc = comm_.getU16(code)) == SQLI_OK && code == sqliCode(SQLI_MSG_DONE_EXTRA)) {
                if ((rc = comm_.skip(kDoneExtraSize)) == SQLI_OK)
                    rc = comm_.getU16(code);
            }
            if (rc == SQLI_OK && code != sqliCode(SQLI_MSG_END))
                rc = SQLI_PROTOCOL_ERROR;
            if (rc != SQLI_OK)
                return failed(rc);
            if (kind == FetchKind::Next && rows == 0)
                return SQLI_NO_DATA;
            return anyRow ? SQLI_OK : SQLI_NO_DATA;
        }
        default: rc = SQLI_PROTOCOL_ERROR; break;
        }
        if (rc != SQLI_OK)
            return failed(rc);
    }
}

// [9][u16 buffer size], the u16 0 that servers of 9.2 and later expect, and END.
SQLIResult SQLICMDStatement::putFetch(std::uint32_t rows)
{
    const std::uint32_t size = description_.tupleSize();
    const std::uint64_t room = size > kTupleSlack ? std::uint64_t{size - kTupleSlack} * rows : 0;
    SQLIResult rc = putCodes(comm_, {SQLI_MSG_FETCH});
    if (rc == SQLI_OK)
        rc = comm_.putU16(clampSize(room));
    if (rc == SQLI_OK && traits_.version92)
        rc = comm_.putU16(0);
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_END});
    return rc;
}

SQLIResult SQLICMDStatement::fetchNextRow()
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    if (block_.hasNext())
        return decodeNext();
    if (endOfCursor_)
        return SQLI_NO_DATA;
    block_.clear();
    SQLIResult rc = putStatementId();
    if (rc == SQLI_OK && description_.hasExtendedTypes())
        rc = putResultTypes(comm_, description_.wire(), false, traits_);
    if (rc == SQLI_OK)
        rc = putFetch(rowsPerFetch());
    if (rc == SQLI_OK)
        rc = comm_.flushRequest(true);
    if (rc != SQLI_OK)
        return failed(rc);
    bool anyRow = false;
    rc = readFetchReply(FetchKind::Next, anyRow);
    // Rows that came with the end of the cursor are still served; rows of a reply that failed
    // are not.
    if (rc == SQLI_NO_DATA && block_.hasNext())
        rc = SQLI_OK;
    if (rc != SQLI_OK && rc != SQLI_NO_DATA)
        block_.clear();
    return rc == SQLI_OK ? decodeNext() : rc;
}

SQLIResult SQLICMDStatement::scrollFetch(std::uint32_t position)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    block_.clear();
    SQLIResult rc = putStatementId();
    if (rc == SQLI_OK && description_.hasExtendedTypes())
        rc = putResultTypes(comm_, description_.wire(), true, traits_);
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_SCROLL_FETCH});
    if (rc == SQLI_OK)
        rc = comm_.putU16(kScrollAbsolute);
    if (rc == SQLI_OK)
        rc = comm_.putU32(position);
    if (rc == SQLI_OK)
        rc = comm_.putU16(clampSize(std::uint64_t{rowsPerFetch()} * description_.tupleSize()));
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_END});
    if (rc == SQLI_OK)
        rc = comm_.flushRequest(true);
    if (rc != SQLI_OK)
        return failed(rc);
    bool anyRow = false;
    rc = readFetchReply(FetchKind::Scroll, anyRow);
    if (rc != SQLI_OK)
        block_.clear();
    return rc == SQLI_OK && block_.hasNext() ? decodeNext() : rc;
}

SQLIResult SQLICMDStatement::fetchByKey(std::int32_t key)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    block_.clear();
    // Reopen with the key bound to the one marker, as an INTEGER.
    SQLIResult rc = putStatementId();
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_BIND});
    for (std::uint16_t word : {std::uint16_t{1}, kIntegerType, std::uint16_t{0}, kIntegerPrecision})
        if (rc == SQLI_OK)
            rc = comm_.putU16(word);
    if (rc == SQLI_OK)
        rc = comm_.putU32(static_cast<std::uint32_t>(key));
    if (rc == SQLI_OK && description_.hasExtendedTypes())
        rc = putResultTypes(comm_, description_.wire(), true, traits_);
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_OPEN, SQLI_MSG_END});
    if (rc == SQLI_OK)
        rc = comm_.flushRequest(true);
    if ((rc = rc == SQLI_OK ? readEndOnly(true) : failed(rc)) != SQLI_OK)
        return rc;

    rc = putStatementId();
    if (rc == SQLI_OK && description_.hasExtendedTypes())
        rc = putResultTypes(comm_, description_.wire(), true, traits_);
    if (rc == SQLI_OK)
        rc = putFetch(rowsPerFetch());
    if (rc == SQLI_OK)
        rc = comm_.flushRequest(true);
    if (rc != SQLI_OK)
        return failed(rc);
    bool anyRow = false;
    SQLIResult fetched = readFetchReply(FetchKind::Key, anyRow);
    if (fetched != SQLI_OK && fetched != SQLI_NO_DATA) {
        block_.clear();
        return fetched;
    }

    rc = putStatementId();
    if (rc == SQLI_OK)
        rc = putCodes(comm_, {SQLI_MSG_CLOSE, SQLI_MSG_END});
    if (rc == SQLI_OK)
        rc = comm_.flushRequest(true);
    if ((rc = rc == SQLI_OK ? readEndOnly(true) : failed(rc)) != SQLI_OK)
        return rc;
    return fetched == SQLI_OK && block_.hasNext() ? decodeNext() : SQLI_NO_DATA;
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
    endOfCursor_ = false;
    rowCount_ = -1;
    doneValue1_ = doneValue2_ = 0;
    handler_ = nullptr;
    session_ = nullptr;
    comm_.setSocket(nullptr);
    comm_.releaseBuffer();
}

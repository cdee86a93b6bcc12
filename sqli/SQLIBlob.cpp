// sqli/SQLIBlob.cpp
//
// The statement's large-object exchanges: the BYTE/TEXT piece read, the smart-large-object
// routines (a lookup [101] answered with a routine handle, then a call [102] answered with its
// results [103]), LOB_DATA reads at an offset and writes in pieces, and the upload of BLOB and
// CLOB parameters with the release of their handles after the execution. Every reply is walked
// as strictly as the other statement replies: an element out of place is a protocol failure
// (kMsgSqliProtocol), a server error is filed with its text.
#include "sqli/SQLIBlob.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "resources/tzmessageids.h"
#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "sqli/SQLIRequest.h"
#include "sqli/SQLIValueBind.h"

namespace {
constexpr std::size_t kTransactionStatusSize = 6;
constexpr std::uint16_t kIntegerArgument = 2;
constexpr std::uint16_t kExtendedArgument = 44;
constexpr std::uint16_t kIntegerPrecision = 0x0A00;
constexpr std::uint16_t kBindCode = 5;
constexpr std::uint16_t kReadBufferSize = 1024;
constexpr std::uint16_t kOffsetMark = 0x1300;
constexpr std::uint16_t kWithFields = 2;
constexpr std::size_t kWritePieceSize = 32000;
constexpr std::int32_t kOpenMode = 4;  // read
constexpr std::int32_t kCreateFlags = 8;
constexpr std::string_view kOpenRoutine = "function informix.ifx_lo_open(blob,integer)";
constexpr std::string_view kCloseRoutine = "function informix.ifx_lo_close(integer)";
constexpr std::string_view kCreateRoutine = "function informix.ifx_lo_create(ifx_lo_spec,integer,blob)";
constexpr std::string_view kReleaseRoutine = "function informix.ifx_lo_release(blob)";

struct SpecBlock {
    std::uint8_t bytes[kSQLISmartLobSpecSize] = {};
    SpecBlock()
    {
        const std::uint8_t head[] = {0xED, 0xFE, 0xDA, 0xDA};
        std::memcpy(bytes, head, sizeof head);
        bytes[10] = bytes[12] = bytes[24] = 0x01;
        bytes[20] = bytes[21] = bytes[32] = bytes[33] = 0xFF;
        std::memset(bytes + 36, 0xFF, 4);
        std::memset(bytes + 572, 0xFF, 8);
    }
};

constexpr std::uint8_t kZeroHandle[kSQLISmartLobHandleSize] = {};
}  // namespace

const std::uint8_t* sqliSmartLobSpec()
{
    static const SpecBlock spec;
    return spec.bytes;
}

std::size_t SQLIFixedSink::room(std::size_t n, std::uint8_t*& at)
{
    const std::size_t keep = std::min(n, size_ - copied_);
    at = buffer_ + copied_;
    copied_ += keep;
    return keep;
}

std::size_t SQLIGrowingSink::room(std::size_t n, std::uint8_t*& at)
{
    if (failed_)
        return 0;
    const std::size_t was = target_.size();
    try {
        target_.resize(was + n);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        return 0;
    }
    at = reinterpret_cast<std::uint8_t*>(target_.data()) + was;
    return n;
}

// ---- Pieces

// n bytes of a piece (padded to an even count when `padded`): what the sink keeps is read into
// it, the rest skipped.
void SQLICMDStatement::readPiece(std::size_t n, bool padded, SQLILobSink& sink, std::size_t& copied)
{
    std::uint8_t* at = nullptr;
    const std::size_t keep = n > 0 ? sink.room(n, at) : 0;
    if (keep > 0)
        comm_.getBytes(at, keep);
    comm_.skip(n - keep + (padded && (n & 1) ? 1 : 0));
    if (comm_.ok())
        copied += keep;
}

SQLIResult SQLICMDStatement::lobFailed(SQLIResult rc, bool internal)
{
    // The internal exchanges name no position of the application's text.
    if (internal && rc < 0 && rc == comm_.lastErrorSqlcode()) {
        serverFailed(rc, 0);
        comm_.discardReply();
        return rc;
    }
    return failed(rc);
}

// ---- BYTE and TEXT

SQLIResult SQLICMDStatement::readByteOrText(const std::uint8_t* descriptor, SQLILobSink& sink, std::size_t& copied)
{
    copied = 0;
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    startStatementRequest(description_.statementId());
    putCodes(comm_, {SQLI_MSG_BYTE_TEXT_FETCH});
    comm_.putBytes(descriptor, kSQLIByteTextDescriptorSize);
    putCodes(comm_, {SQLI_MSG_END});
    if (SQLIResult rc = flush(); rc != SQLI_OK)
        return rc;
    for (;;) {
        if (expectElement(comm_, SQLI_MSG_BYTE_TEXT_CHUNK) != SQLI_OK)
            return failed(comm_.status());
        const std::uint16_t n = comm_.getU16();
        if (n == 0)
            break;
        readPiece(n, true, sink, copied);
        if (!comm_.ok())
            return failed(comm_.status());
    }
    if (expectElement(comm_, SQLI_MSG_END) != SQLI_OK)
        return failed(comm_.status());
    return SQLI_OK;
}

// ---- Routines

void SQLICMDStatement::putIntegerArgument(std::int32_t value)
{
    comm_.putU16(kIntegerArgument);
    comm_.putU16(0);
    comm_.putU16(kIntegerPrecision);
    comm_.putU32(static_cast<std::uint32_t>(value));
}

void SQLICMDStatement::putExtendedArgument(std::string_view typeName, const std::uint8_t* bytes, std::uint32_t length)
{
    comm_.putU16(kExtendedArgument);
    comm_.putString({});  // an empty owner
    comm_.putString(typeName);
    comm_.putU16(0);
    comm_.putU16(0);
    comm_.putU32(length);
    comm_.putBytes(bytes, length);
    if (length & 1)
        comm_.putByte(0);
}

// The routine's handle, then the call's head: the caller puts `arguments` arguments and
// sends the call with sendRoutineCall.
SQLIResult SQLICMDStatement::startRoutineCall(std::string_view routine, std::uint16_t arguments, bool internal)
{
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_FIND_ROUTINE});
    comm_.putString(routine);
    comm_.putU16(0);
    putCodes(comm_, {SQLI_MSG_END});
    if (SQLIResult rc = comm_.flushRequest(true); rc != SQLI_OK)
        return lobFailed(rc, internal);
    expectElement(comm_, SQLI_MSG_FIND_ROUTINE);
    const std::uint32_t handle = comm_.getU32();
    // The lookup's reply ends with END: left unread, it would open the call's reply.
    expectElement(comm_, SQLI_MSG_END);
    if (!comm_.ok())
        return failed(comm_.status());
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_EXECUTE_ROUTINE});
    comm_.putU32(handle);
    comm_.putU16(arguments);
    comm_.putU16(0);
    comm_.putU16(kBindCode);
    comm_.putU16(arguments);
    return SQLI_OK;
}

// Sends the call and reads up to its results element (transaction status first when
// `allowStatus`): the caller reads the results and then finishRoutineCall.
SQLIResult SQLICMDStatement::sendRoutineCall(bool allowStatus, bool internal)
{
    putCodes(comm_, {SQLI_MSG_END});
    if (SQLIResult rc = comm_.flushRequest(true); rc != SQLI_OK)
        return lobFailed(rc, internal);
    for (;;) {
        const std::uint16_t code = comm_.getU16();
        if (code == sqliCode(SQLI_MSG_ROUTINE_RESULT))
            return comm_.ok() ? SQLI_OK : failed(comm_.status());
        if (code == sqliCode(SQLI_MSG_ERROR)) {
            if (comm_.parseErrorReply() != SQLI_OK)
                return failed(comm_.status());
            return lobFailed(comm_.lastErrorSqlcode(), internal);
        }
        if (allowStatus && code == sqliCode(SQLI_MSG_TRANSACTION_STATUS))
            comm_.skip(kTransactionStatusSize);
        else
            comm_.fail(SQLI_PROTOCOL_ERROR);
        if (!comm_.ok())
            return failed(comm_.status());
    }
}

SQLIResult SQLICMDStatement::finishRoutineCall()
{
    if (expectElement(comm_, SQLI_MSG_END) != SQLI_OK)
        return failed(comm_.status());
    return SQLI_OK;
}

// A result of one integer: [u16 1][u16 2][u16 0][u16][u32 value], then END.
SQLIResult SQLICMDStatement::readIntegerResult(std::int32_t& value)
{
    if (comm_.getU16() != 1 || comm_.getU16() != kIntegerArgument)
        comm_.fail(SQLI_PROTOCOL_ERROR);
    comm_.skip(4);
    value = static_cast<std::int32_t>(comm_.getU32());
    if (!comm_.ok())
        return failed(comm_.status());
    return finishRoutineCall();
}

// ---- Smart large objects

SQLIResult SQLICMDStatement::openSmartLob(const std::uint8_t* handle, std::int32_t& descriptor)
{
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    if (SQLIResult rc = startRoutineCall(kOpenRoutine, 2, false); rc != SQLI_OK)
        return rc;
    putExtendedArgument("blob", handle, kSQLISmartLobHandleSize);
    putIntegerArgument(kOpenMode);
    if (SQLIResult rc = sendRoutineCall(false, false); rc != SQLI_OK)
        return rc;
    return readIntegerResult(descriptor);
}

SQLIResult SQLICMDStatement::readSmartLob(SQLISmartLobRead& record, std::uint64_t offset, std::uint32_t size,
                                          SQLILobSink& sink, std::size_t& copied, std::uint32_t& total)
{
    copied = 0;
    total = 0;
    Operation op(*this);
    if (op.result() != SQLI_OK)
        return op.result();
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_LOB_DATA});
    comm_.putU16(offset > 0 ? kWithFields : 0);
    comm_.putU16(static_cast<std::uint16_t>(record.descriptor));
    comm_.putU32(size);
    comm_.putU16(kReadBufferSize);
    if (offset > 0) {
        comm_.putU16(kOffsetMark);
        comm_.putInt8(static_cast<std::int64_t>(offset));
    }
    putCodes(comm_, {SQLI_MSG_END});
    if (SQLIResult rc = flush(); rc != SQLI_OK)
        return rc;
    expectElement(comm_, SQLI_MSG_LOB_DATA);
    comm_.skip(2);
    record.total = total = comm_.getU32();
    record.readSoFar = 0;
    if (!comm_.ok())
        return failed(comm_.status());
    while (record.readSoFar < record.total) {
        const std::uint16_t n = comm_.getU16();
        if (!comm_.ok())
            return failed(comm_.status());
        if (n == 0)
            break;
        // More than the total announced: the walk has lost its place in the stream.
        if (n > record.total - record.readSoFar) {
            comm_.fail(SQLI_PROTOCOL_ERROR);
            return failed(comm_.status());
        }
        readPiece(n, true, sink, copied);
        if (!comm_.ok())
            return failed(comm_.status());
        record.readSoFar += n;
    }
    return finishRoutineCall();
}

SQLIResult SQLICMDStatement::closeSmartLob(std::int32_t descriptor)
{
    Operation op(*this);
    return op.result() != SQLI_OK ? op.result() : closeLobDescriptor(descriptor, false);
}

SQLIResult SQLICMDStatement::closeLobDescriptor(std::int32_t descriptor, bool internal)
{
    if (SQLIResult rc = startRoutineCall(kCloseRoutine, 1, internal); rc != SQLI_OK)
        return rc;
    putIntegerArgument(descriptor);
    if (SQLIResult rc = sendRoutineCall(internal, internal); rc != SQLI_OK)
        return rc;
    std::int32_t result = 0;
    return readIntegerResult(result);
}

SQLIResult SQLICMDStatement::createSmartLob(std::uint8_t* handle, std::int32_t& descriptor)
{
    if (SQLIResult rc = startRoutineCall(kCreateRoutine, 3, true); rc != SQLI_OK)
        return rc;
    putExtendedArgument("ifx_lo_spec", sqliSmartLobSpec(), kSQLISmartLobSpecSize);
    putIntegerArgument(kCreateFlags);
    putExtendedArgument("blob", kZeroHandle, kSQLISmartLobHandleSize);
    if (SQLIResult rc = sendRoutineCall(true, true); rc != SQLI_OK)
        return rc;
    // [u16 2], the handle [u16][u16 0][u16 0][u16 0][u16][u32 72][72 bytes], the descriptor
    // [u16][u16 0][u16][u32].
    if (comm_.getU16() != 2)
        comm_.fail(SQLI_PROTOCOL_ERROR);
    comm_.skip(10);
    if (comm_.getU32() != kSQLISmartLobHandleSize)
        comm_.fail(SQLI_PROTOCOL_ERROR);
    comm_.getBytesPadded(handle, kSQLISmartLobHandleSize);
    comm_.skip(6);
    descriptor = static_cast<std::int32_t>(comm_.getU32());
    if (!comm_.ok())
        return failed(comm_.status());
    return finishRoutineCall();
}

SQLIResult SQLICMDStatement::uploadSmartLob(std::size_t index, const SQLIValue& value)
{
    std::uint8_t* handle = lobHandles_.data() + index * kSQLISmartLobHandleSize;
    std::int32_t descriptor = 0;
    if (SQLIResult rc = createSmartLob(handle, descriptor); rc != SQLI_OK)
        return rc;
    lobCreated_[index] = true;
    const auto* bytes = static_cast<const std::uint8_t*>(value.lobData);
    const std::uint32_t size = value.lobLength;
    comm_.startRequest();
    putCodes(comm_, {SQLI_MSG_LOB_DATA});
    comm_.putU16(kWithFields);
    comm_.putU16(static_cast<std::uint16_t>(descriptor));
    comm_.putU32(size);
    comm_.putU16(static_cast<std::uint16_t>(kWritePieceSize));
    for (std::size_t at = 0; at < size && comm_.ok(); at += kWritePieceSize) {
        const std::size_t n = std::min<std::size_t>(kWritePieceSize, size - at);
        // A large value leaves in parts, never whole in the buffer.
        if (comm_.end() >= kWritePieceSize)
            comm_.flushRequest(false);
        comm_.putU16(static_cast<std::uint16_t>(n));
        comm_.putBytes(bytes + at, n);
        if (n & 1)
            comm_.putByte(0);
    }
    putCodes(comm_, {SQLI_MSG_END});
    SQLIResult rc = comm_.flushRequest(true);
    if (rc != SQLI_OK)
        return lobFailed(rc, true);
    expectElement(comm_, SQLI_MSG_LOB_DATA);
    comm_.skip(6);
    expectElement(comm_, SQLI_MSG_END);
    if (!comm_.ok())
        return failed(comm_.status());
    return closeLobDescriptor(descriptor, true);
}

SQLIResult SQLICMDStatement::releaseSmartLob(const std::uint8_t* handle)
{
    if (SQLIResult rc = startRoutineCall(kReleaseRoutine, 1, true); rc != SQLI_OK)
        return rc;
    putExtendedArgument("blob", handle, kSQLISmartLobHandleSize);
    if (SQLIResult rc = sendRoutineCall(true, true); rc != SQLI_OK)
        return rc;
    std::int32_t result = 0;
    return readIntegerResult(result);
}

SQLIResult SQLICMDStatement::prepareLargeObjects(const SQLIValueSet& values, const SQLIValueSet* describing)
{
    const SQLIBindPlan plan{.describing = describing};
    lobHandles_.clear();
    lobCreated_.clear();
    for (std::size_t i = 0; i < values.count(); ++i) {
        const SQLIValue& v = values[i];
        if (v.isNull() || !describingEntry(values, i, plan).isSmartLob())
            continue;
        // A BLOB or CLOB column given a value that is not long data, or long data without its
        // bytes (an empty value has them, none of them), has nothing to store.
        const bool longData = v.type() == SQLI_TYPE_BYTE || v.type() == SQLI_TYPE_TEXT;
        if (!longData || !v.lobData) {
            addError(SQLIErrorRecord::messageIdOfSqlcode(-937));
            return -937;
        }
        if (lobHandles_.empty()) {
            try {
                lobHandles_.assign(values.count() * kSQLISmartLobHandleSize, 0);
                lobCreated_.assign(values.count(), false);
            } catch (const std::bad_alloc&) {
                addError(kMsgSqliNoMemory);
                return SQLI_NO_MEMORY;
            }
        }
        if (SQLIResult rc = uploadSmartLob(i, v); rc != SQLI_OK)
            return rc;
    }
    return SQLI_OK;
}

SQLIResult SQLICMDStatement::releaseLobHandles()
{
    SQLIResult result = SQLI_OK;
    for (std::size_t i = 0; i < lobCreated_.size(); ++i) {
        if (!lobCreated_[i])
            continue;
        // One release failing leaves the others to be released all the same.
        if (releaseSmartLob(lobHandles_.data() + i * kSQLISmartLobHandleSize) != SQLI_OK)
            result = SQLI_PROTOCOL_ERROR;
    }
    lobHandles_.clear();
    lobCreated_.clear();
    return result;
}

// sqli/SQLICommunication.cpp
//
// The request and reply buffer of one SQLI conversation. Requests are built element by
// element and leave in a single send; replies are read back through the same buffer, one
// received block at a time, copied across block boundaries in runs.
//
// Readers never move past the received end: when a block is used up they receive the next one,
// and a read timeout asks the cancel callback whether to go on waiting. Every count comes from
// the caller, and every length read from the wire is a u16, so no read can be asked to cover
// more than 65535 bytes of a text. The first failure is kept (failure_) and stops every later
// writer and reader, so callers check it once per request and once per reply element.
#include "resources/tzmessageids.h"
#include "sqli/SQLICommunication.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "foundation/zomemory.h"
#include "foundation/zotcpip.h"

SQLICommunication::~SQLICommunication() { freeMemory(buffer_); }

// ---- Buffer management

SQLIResult SQLICommunication::allocateBuffer()
{
    auto* block = static_cast<std::uint8_t*>(allocZeroedOrReport(kInitialSize));
    if (!block)
        return SQLI_NO_MEMORY;
    freeMemory(buffer_);
    buffer_ = block;
    capacity_ = kInitialSize;
    position_ = end_ = 0;
    failure_ = SQLI_OK;
    freshReply_ = true;
    pushbackCount_ = 0;
    secretCount_ = 0;
    return SQLI_OK;
}

void SQLICommunication::releaseBuffer()
{
    freeMemory(buffer_);
    buffer_ = nullptr;
    capacity_ = position_ = end_ = 0;
    failure_ = SQLI_OK;
    freshReply_ = true;
    pushbackCount_ = 0;
    secretCount_ = 0;
    clearLastError();
}

// Room for `count` more bytes at the position; false with SQLI_NO_MEMORY kept.
bool SQLICommunication::ensureRoom(std::size_t count)
{
    if (!buffer_ && allocateBuffer() != SQLI_OK)
        return fail(SQLI_NO_MEMORY), false;
    if (count <= capacity_ - position_)
        return true;
    if (count > SIZE_MAX - position_ - kGrowthStep) {
        reportOutOfMemory();
        return fail(SQLI_NO_MEMORY), false;
    }
    std::size_t missing = position_ + count - capacity_;
    std::size_t grown = capacity_ + (missing + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    void* block = buffer_;
    if (reallocOrReport(&block, grown) != 0)
        return fail(SQLI_NO_MEMORY), false;
    buffer_ = static_cast<std::uint8_t*>(block);
    std::memset(buffer_ + capacity_, 0, grown - capacity_);
    capacity_ = grown;
    return true;
}

void SQLICommunication::startRequest()
{
    position_ = end_ = 0;
    secretCount_ = 0;
    failure_ = SQLI_OK;
    readingReply_ = false;
    clearLastError();
}

SQLIResult SQLICommunication::fail(SQLIResult rc)
{
    if (failure_ != SQLI_OK)
        return failure_;
    failure_ = rc;
    if (rc == SQLI_PROTOCOL_ERROR && readingReply_ && socket_)
        socket_->close();
    return failure_;
}

void SQLICommunication::clearLastError()
{
    lastSqlcode_ = 0;
    lastText_[0] = '\0';
    lastPosition_ = 0;
}

// ---- Writers

void SQLICommunication::putBytesGrowing(const void* data, std::size_t count)
{
    if (failure_ != SQLI_OK || ((!buffer_ || count > capacity_ - position_) && !ensureRoom(count)))
        return;
    if (count)
        std::memcpy(buffer_ + position_, data, count);
    position_ += count;
    advanceEnd();
}

void SQLICommunication::putInt8(std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    putBytes(bytes, sizeof bytes);
}

void SQLICommunication::markSecret(std::size_t offset, std::size_t length)
{
    if (length == 0)
        return;
    if (secretCount_ < kSecretRangeLimit) {
        secrets_[secretCount_++] = ZoByteRange{offset, length};
        return;
    }
    // No slot left: the last range grows to cover this one too. Masking more is always safe.
    ZoByteRange& last = secrets_[kSecretRangeLimit - 1];
    std::size_t from = std::min(last.offset, offset);
    std::size_t to = std::max(last.offset + last.length, offset + length);
    last = ZoByteRange{from, to - from};
}

void SQLICommunication::putText(std::string_view text, std::size_t lengthField, bool pad, bool nul, bool secret)
{
    // The length field is 16 bits: a longer text is refused whole, never wrapped.
    if (lengthField > kFormLimit) {
        fail(static_cast<SQLIResult>(kMsgSqliTextTooLong));
        return;
    }
    const std::size_t tail = (pad && (text.size() & 1)) || nul ? 1 : 0;
    // Room for the whole form first, so a text is written whole or not at all.
    if (failure_ != SQLI_OK || !ensureRoom(2 + text.size() + tail))
        return;
    putU16(static_cast<std::uint16_t>(lengthField));
    if (secret)
        markSecret(position_, text.size());
    putBytes(text.data(), text.size());
    if (tail)
        putByte(0);
}

void SQLICommunication::putString(std::string_view text) { putText(text, text.size(), true, false, false); }

void SQLICommunication::putStringNoPad(std::string_view text) { putText(text, text.size(), false, false, false); }

void SQLICommunication::putStringNul(std::string_view text) { putText(text, text.size() + 1, false, true, false); }

void SQLICommunication::putSecretStringNul(std::string_view text) { putText(text, text.size() + 1, false, true, true); }

void SQLICommunication::putStringWithSecret(std::string_view text, std::size_t secretOffset, std::size_t secretLength)
{
    const std::size_t start = position_ + 2;
    putText(text, text.size(), true, false, false);
    if (failure_ == SQLI_OK && secretOffset < text.size())
        markSecret(start + secretOffset, std::min(secretLength, text.size() - secretOffset));
}

// ---- Receiving

// Receives a block at the start of the buffer: after it, position 0 and end the count received.
SQLIResult SQLICommunication::receiveBlock()
{
    if (!buffer_ && allocateBuffer() != SQLI_OK)
        return SQLI_NO_MEMORY;
    position_ = end_ = 0;
    if (!socket_) {
        freshReply_ = true;
        return SQLI_NO_SOCKET;
    }
    for (;;) {
        std::size_t received = 0;
        std::int32_t rc = socket_->receive(buffer_, capacity_, received);
        if (rc == ZoSock::kOk && received > 0 && received <= capacity_) {
            end_ = received;
            freshReply_ = false;
            return SQLI_OK;
        }
        if (rc == ZoSock::kTimeout) {
            // A deadline (the login's, the request's) is not a wait the cancel callback can extend.
            if (socket_->receiveDeadlinePassed()) {
                freshReply_ = true;
                return SQLI_TIMEOUT;
            }
            const std::int32_t answer = cancelCallback_ ? cancelCallback_(cancelArgument_) : SQLI_CANCEL_WAIT;
            if (answer == SQLI_CANCEL_WAIT || (answer == SQLI_CANCEL_SEND && sendCancelByte() == SQLI_OK))
                continue;
            freshReply_ = true;
            return SQLI_CANCELLED;
        }
        freshReply_ = true;
        // A socket that reports success without bytes has nothing more to give.
        return rc == ZoSock::kSocketError ? SQLI_SOCKET_ERROR : SQLI_NO_SOCKET;
    }
}

// Every received byte has been read: a block that filled the buffer first makes it grow, so
// long replies come in fewer receives.
SQLIResult SQLICommunication::nextBlock()
{
    if (end_ == capacity_ && capacity_ + kGrowthStep <= kReceiveGrowthLimit) {
        auto* grown = static_cast<std::uint8_t*>(allocZeroedOrReport(capacity_ + kGrowthStep));
        if (!grown)
            return SQLI_NO_MEMORY;
        // The consumed bytes are gone: the next block starts at 0 of the larger buffer.
        freeMemory(buffer_);
        buffer_ = grown;
        capacity_ += kGrowthStep;
    }
    return receiveBlock();
}

void SQLICommunication::readAcross(std::uint8_t* out, std::size_t count)
{
    std::uint8_t* const start = out;
    const std::size_t total = count;
    while (count > 0 && failure_ == SQLI_OK) {
        if (pushbackCount_ > 0) {
            if (out)
                *out++ = pushback_[2 - pushbackCount_];
            --pushbackCount_;
            --count;
            continue;
        }
        if (freshReply_) {
            if (SQLIResult rc = receiveBlock(); rc != SQLI_OK)
                fail(rc);
            continue;
        }
        if (position_ > end_) {
            fail(SQLI_PROTOCOL_ERROR);
            continue;
        }
        if (position_ == end_) {
            if (SQLIResult rc = nextBlock(); rc != SQLI_OK)
                fail(rc);
            continue;
        }
        std::size_t n = std::min(count, end_ - position_);
        if (out) {
            std::memcpy(out, buffer_ + position_, n);
            out += n;
        }
        position_ += n;
        count -= n;
    }
    // A read that failed, now or before, yields zeros only: no part of a value is half read.
    if (failure_ != SQLI_OK && start && total)
        std::memset(start, 0, total);
}

// ---- Readers

std::int64_t SQLICommunication::getInt8()
{
    std::uint8_t bytes[8];
    read(bytes, sizeof bytes);
    std::uint64_t bits = 0;
    for (std::uint8_t b : bytes)
        bits = bits << 8 | b;
    return static_cast<std::int64_t>(bits);
}

void SQLICommunication::getBytes(void* out, std::size_t count) { read(static_cast<std::uint8_t*>(out), count); }

void SQLICommunication::getBytesPadded(void* out, std::size_t count)
{
    read(static_cast<std::uint8_t*>(out), count);
    if (count & 1)
        read(nullptr, 1);
}

std::size_t SQLICommunication::readText(char* out, std::size_t capacity, bool pad)
{
    const std::uint16_t n = getU16();
    const std::size_t keep = (out && capacity) ? std::min<std::size_t>(n, capacity - 1) : 0;
    read(reinterpret_cast<std::uint8_t*>(out), keep);
    // The pad byte follows an odd length n, whatever part of the text was kept.
    skip(n - keep + (pad ? (n & 1) : 0));
    const std::size_t kept = failure_ == SQLI_OK ? keep : 0;
    if (out && capacity)
        out[kept] = '\0';
    return kept;
}

std::size_t SQLICommunication::getStringNoPad(char* out, std::size_t capacity)
{
    return readText(out, capacity, false);
}

std::size_t SQLICommunication::getString(char* out, std::size_t capacity) { return readText(out, capacity, true); }

// ---- Requests and the start of replies

SQLIResult SQLICommunication::flushRequest(bool readFirstCode)
{
    // A request whose building failed never leaves: the server would read it as something else.
    if (failure_ != SQLI_OK)
        return failure_;
    if (!socket_)
        return fail(SQLI_NO_SOCKET);
    freshReply_ = true;
    pushbackCount_ = 0;
    if (end_ > 0) {
        cancelSent_.store(false, std::memory_order_release);
        std::int32_t rc = socket_->send(buffer_, end_, false, std::span<const ZoByteRange>(secrets_, secretCount_));
        position_ = end_ = 0;
        secretCount_ = 0;
        if (rc != ZoSock::kOk)
            return fail(rc == ZoSock::kLost ? SQLI_NO_SOCKET : SQLI_SOCKET_ERROR);
        readingReply_ = true;
    }
    if (!readFirstCode)
        return SQLI_OK;
    const std::uint16_t code = getU16();
    if (failure_ != SQLI_OK)
        return failure_;
    if (code == sqliCode(SQLI_MSG_ERROR))
        return parseErrorReply() != SQLI_OK ? failure_ : lastSqlcode_;
    // The caller's walk reads the code again. When it straddled two blocks its first byte is
    // gone from the buffer, so it is handed back from the side instead.
    if (position_ >= 2) {
        position_ -= 2;
    } else {
        pushback_[0] = static_cast<std::uint8_t>(code >> 8);
        pushback_[1] = static_cast<std::uint8_t>(code);
        pushbackCount_ = 2;
    }
    return SQLI_OK;
}

SQLIResult SQLICommunication::parseErrorReply()
{
    clearLastError();
    const auto code = static_cast<std::int16_t>(getU16());
    skip(2);
    const std::uint16_t position = getU16();
    std::uint16_t length = getU16();
    // After sqlcode 0 or -937 a zero word means six dropped bytes and then the text's length;
    // a nonzero word already is that length. The word is kept, never re-read, so it may
    // straddle two received blocks.
    if ((code == 0 || code == -937) && length == 0) {
        skip(6);
        length = getU16();
    }
    const std::size_t keep = std::min<std::size_t>(length, kErrorTextLimit);
    read(reinterpret_cast<std::uint8_t*>(lastText_), keep);
    skip(length - keep + (length & 1));
    if (failure_ != SQLI_OK) {
        clearLastError();
        return failure_;
    }
    lastText_[keep] = '\0';
    lastSqlcode_ = code;
    lastPosition_ = position;
    return SQLI_OK;
}

SQLIResult SQLICommunication::sendCancelByte()
{
    ZoSock* socket = socket_;
    if (!socket)
        return SQLI_NO_SOCKET;
    if (cancelSent_.exchange(true, std::memory_order_acq_rel))
        return SQLI_OK;
    const std::uint8_t cancel = 0;
    std::int32_t rc = socket->send(&cancel, 1, true);
    if (rc == ZoSock::kOk)
        return SQLI_OK;
    return rc == ZoSock::kLost ? SQLI_NO_SOCKET : SQLI_SOCKET_ERROR;
}

void SQLICommunication::discardReply()
{
    freshReply_ = true;
    pushbackCount_ = 0;
    position_ = end_ = 0;
}

// sqli/SQLICommunication.h
//
// The request and reply buffer of one SQLI conversation. Requests are built element by element
// (big-endian numbers, three text forms) and leave in a single send; replies are read back
// through the same buffer, one received block at a time.
//
// Convention of every writer and reader: the first failure is kept until the next startRequest,
// and status() answers it (SQLI_PROTOCOL_ERROR, SQLI_CANCELLED, SQLI_NO_SOCKET, SQLI_SOCKET_ERROR,
// SQLI_NO_MEMORY, or kMsgSqliTextTooLong for a text over its form's limit). Once a failure is
// kept, writers write nothing and readers yield 0 and empty texts without touching the socket,
// so no length read after it drives an allocation or a loop. A request is therefore built
// without checks and checked once where it is flushed (flushRequest sends nothing after a
// failure and answers it), and a reply walk checks once per element. Readers never move the
// position past the received end. Nothing here posts ODBC diagnostics or files error records:
// the session and statements that walk the replies do.
//
// A protocol error while a reply is read leaves the stream at an unknown place: what is left of
// that reply may still be on its way, and would be read as the next reply. The socket is closed
// there, so the session ends and every later request fails as a lost connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/zoobject.h"
#include "foundation/zopacketlog.h"
#include "resources/tzmessageids.h"
#include "sqli/UxSQLI.h"

class ZoSock;

// Asked each time the socket's read timeout expires while a reply is awaited. It answers one of
// the two values below; any other gives the wait up (SQLI_CANCELLED).
using SQLICancelCallback = std::int32_t (*)(void* argument);
// Wait on.
inline constexpr std::int32_t SQLI_CANCEL_WAIT = 0;
// Send the cancel byte and wait on for the server's answer (-213). The byte goes out once per
// request however often this is answered: TCP keeps one urgent byte, so a second one sent before
// the server read the first would enter the request stream as an ordinary byte.
inline constexpr std::int32_t SQLI_CANCEL_SEND = 2;

class SQLICommunication : public ZoObject {
public:
    static constexpr std::size_t kInitialSize = 32768;
    static constexpr std::size_t kGrowthStep = 16384;
    // Full receives grow the buffer up to this size; larger replies simply take more receives.
    static constexpr std::size_t kReceiveGrowthLimit = 1u << 20;
    static constexpr std::size_t kErrorTextLimit = 4095;
    static constexpr std::size_t kFormLimit = 65535;
    static constexpr std::size_t kSecretRangeLimit = 4;

    SQLICommunication() = default;
    ~SQLICommunication() override;
    SQLICommunication(const SQLICommunication&) = delete;
    SQLICommunication& operator=(const SQLICommunication&) = delete;

    void setSocket(ZoSock* socket) { socket_ = socket; }
    ZoSock* socket() const { return socket_; }
    void setCancelCallback(SQLICancelCallback callback, void* argument)
    {
        cancelCallback_ = callback;
        cancelArgument_ = argument;
    }
    void setCancelArgument(void* argument) { cancelArgument_ = argument; }
    SQLICancelCallback cancelCallback() const { return cancelCallback_; }
    void* cancelArgument() const { return cancelArgument_; }

    // Buffer management. The buffer is zeroed when made or grown.
    SQLIResult allocateBuffer();
    void releaseBuffer();
    bool hasBuffer() const { return buffer_ != nullptr; }
    std::size_t capacity() const { return capacity_; }
    const std::uint8_t* data() const { return buffer_; }

    // Every request begins here: position and end 0, no secret ranges, no kept failure and no
    // last error. Without it the writers append to whatever the buffer holds, the last reply
    // included.
    void startRequest();
    std::size_t position() const { return position_; }
    std::size_t end() const { return end_; }
    // Moves within the current block; a position past the end becomes the end.
    void setPosition(std::size_t position) { position_ = position < end_ ? position : end_; }

    // The failure kept since the request began, or SQLI_OK.
    SQLIResult status() const { return failure_; }
    bool ok() const { return failure_ == SQLI_OK; }
    // Keeps `rc` unless a failure is kept already (the first one is the cause); answers the
    // failure kept. For what a builder or walk finds wrong itself: an unexpected element, a
    // length out of bounds, a value the wire cannot carry, memory a row or a description needs.
    // A protocol error kept while a reply is read closes the socket.
    SQLIResult fail(SQLIResult rc);

    // Writers. A buffer that cannot grow keeps SQLI_NO_MEMORY; a text over its form's limit
    // keeps kMsgSqliTextTooLong and writes nothing.
    // The words and bytes of a request go straight into a buffer that has room for them; only
    // a buffer to be made or grown, or a kept failure, takes the call.
    void putByte(std::uint8_t value)
    {
        if (failure_ == SQLI_OK && buffer_ && capacity_ - position_ >= 1) {
            buffer_[position_++] = value;
            advanceEnd();
            return;
        }
        putBytesGrowing(&value, 1);
    }
    void putU16(std::uint16_t value)
    {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        putBytes(bytes, sizeof bytes);
    }
    void putU32(std::uint32_t value)
    {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                       static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        putBytes(bytes, sizeof bytes);
    }
    void putInt8(std::int64_t value);
    void putBytes(const void* data, std::size_t count)
    {
        if (failure_ == SQLI_OK && buffer_ && count <= capacity_ - position_) {
            if (count)
                std::memcpy(buffer_ + position_, data, count);
            position_ += count;
            advanceEnd();
            return;
        }
        putBytesGrowing(data, count);
    }
    void putString(std::string_view text);  // form 1: u16 n, n bytes, a 0 byte when n is odd
    void putStringNoPad(std::string_view text);  // form 2: u16 n, n bytes
    void putStringNul(std::string_view text);  // form 3: u16 n + 1, n bytes, a 0 byte
    // Form 3 whose text bytes the packet log masks (a password).
    void putSecretStringNul(std::string_view text);
    // Form 1 whose bytes from `secretOffset`, `secretLength` of them, the packet log masks (the
    // password inside an XA close text).
    void putStringWithSecret(std::string_view text, std::size_t secretOffset, std::size_t secretLength);

    // Readers: the value read, or 0 (zero bytes in `out`) once a failure is kept.
    std::uint8_t getByte()
    {
        std::uint8_t value = 0;
        read(&value, 1);
        return value;
    }
    std::uint16_t getU16()
    {
        std::uint8_t bytes[2];
        read(bytes, sizeof bytes);
        return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    }
    std::uint32_t getU32()
    {
        std::uint8_t bytes[4];
        read(bytes, sizeof bytes);
        return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
    }
    std::int64_t getInt8();
    void getBytes(void* out, std::size_t count);
    // count bytes, and the pad byte when count is odd.
    void getBytesPadded(void* out, std::size_t count);
    void skip(std::size_t count) { read(nullptr, count); }
    // u16 n and n bytes, NUL-terminated in `out` and cut to capacity - 1 (the rest is read and
    // dropped); answers the count kept, 0 once a failure is kept. getString also reads the pad
    // byte of odd n.
    std::size_t getStringNoPad(char* out, std::size_t capacity);
    std::size_t getString(char* out, std::size_t capacity);

    // Sends the request (bytes 0 to the end) in one send and starts a new reply: SQLI_OK, the
    // failure kept while the request was built (nothing is sent then), or the send's failure.
    // With readFirstCode the reply's first code is read: an error element is parsed and its
    // sqlcode returned (an answer, not a kept failure); any other code is left to be read again
    // by the caller's walk.
    SQLIResult flushRequest(bool readFirstCode);
    // Reads an error element after its code into the last-error fields; answers status().
    SQLIResult parseErrorReply();
    // The cancel byte: one 0 byte out-of-band, from a buffer of its own, so a reply being waited
    // for in this buffer is left as it is. At most one goes out per request (each flushRequest
    // that sends begins a new one); a second call answers SQLI_OK and sends nothing. Safe from
    // another thread while this buffer waits for a reply.
    SQLIResult sendCancelByte();
    // The rest of the current reply is not wanted: the next read starts a new one.
    void discardReply();

    std::int32_t lastErrorSqlcode() const { return lastSqlcode_; }
    const char* lastErrorText() const { return lastText_; }
    std::uint16_t lastErrorPosition() const { return lastPosition_; }
    void clearLastError();

private:
    bool ensureRoom(std::size_t count);
    void putBytesGrowing(const void* data, std::size_t count);
    // Most reads lie inside the block already received and are done inline; the others (a new
    // reply, the end of a block, a code handed back, a kept failure) take readAcross.
    void read(std::uint8_t* out, std::size_t count)
    {
        if (pushbackCount_ == 0 && !freshReply_ && failure_ == SQLI_OK && position_ <= end_ &&
            count <= end_ - position_) {
            if (out && count)
                std::memcpy(out, buffer_ + position_, count);
            position_ += count;
            return;
        }
        readAcross(out, count);
    }
    void readAcross(std::uint8_t* out, std::size_t count);
    std::size_t readText(char* out, std::size_t capacity, bool pad);
    SQLIResult receiveBlock();
    SQLIResult nextBlock();
    void putText(std::string_view text, std::size_t lengthField, bool pad, bool nul, bool secret);
    void markSecret(std::size_t offset, std::size_t length);
    void advanceEnd() { end_ = position_ > end_ ? position_ : end_; }

    ZoSock* socket_ = nullptr;  // not owned: the session's socket
    std::uint8_t* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    SQLIResult failure_ = SQLI_OK;  // the first failure since startRequest
    SQLICancelCallback cancelCallback_ = nullptr;
    void* cancelArgument_ = nullptr;
    std::int32_t lastSqlcode_ = 0;
    char lastText_[kErrorTextLimit + 1] = {};
    std::uint16_t lastPosition_ = 0;
    bool freshReply_ = true;
    bool readingReply_ = false;  // a request was sent since startRequest
    std::atomic<bool> cancelSent_{false};  // the cancel byte of the current request went out
    // A code that straddled two received blocks, handed back to the next read.
    std::uint8_t pushback_[2] = {};
    std::size_t pushbackCount_ = 0;
    ZoByteRange secrets_[kSecretRangeLimit] = {};
    std::size_t secretCount_ = 0;
};

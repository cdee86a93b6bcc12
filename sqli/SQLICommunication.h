// sqli/SQLICommunication.h
//
// The request and reply buffer of one SQLI conversation. Requests are built element by element
// (big-endian numbers, three text forms) and leave in a single send; replies are read back
// through the same buffer, one received block at a time.
//
// Convention of every reader: it returns SQLI_OK or the first failure (SQLI_PROTOCOL_ERROR,
// SQLI_CANCELLED, SQLI_NO_SOCKET, SQLI_SOCKET_ERROR, SQLI_NO_MEMORY) and never moves the position
// past the received end. Nothing here posts ODBC diagnostics or files error records: the session
// and statements that walk the replies do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/zoobject.h"
#include "foundation/zopacketlog.h"
#include "sqli/UxSQLI.h"

class ZoSock;

// Asked each time the socket's read timeout expires while a reply is awaited; nonzero gives the
// wait up (SQLI_CANCELLED), zero waits on (after sending the cancel byte, for instance).
using SQLICancelCallback = std::int32_t (*)(void* argument);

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
    SQLIResult ensureRoom(std::size_t count);
    bool hasBuffer() const { return buffer_ != nullptr; }
    std::size_t capacity() const { return capacity_; }
    const std::uint8_t* data() const { return buffer_; }

    // Every request begins here: position and end 0, no secret ranges. Without it the writers
    // append to whatever the buffer holds, the last reply included.
    void startRequest();
    std::size_t position() const { return position_; }
    std::size_t end() const { return end_; }
    // Moves within the current block; a position past the end becomes the end.
    void setPosition(std::size_t position) { position_ = position < end_ ? position : end_; }

    // Writers: 0, SQLI_NO_MEMORY when the buffer cannot grow, or kSQLIErrorTextTooLong for a
    // text over the form's limit (then nothing is written).
    SQLIResult putByte(std::uint8_t value);
    SQLIResult putU16(std::uint16_t value);
    SQLIResult putU32(std::uint32_t value);
    SQLIResult putInt8(std::int64_t value);
    SQLIResult putBytes(const void* data, std::size_t count);
    SQLIResult putString(std::string_view text);  // form 1: u16 n, n bytes, a 0 byte when n is odd
    SQLIResult putStringNoPad(std::string_view text);  // form 2: u16 n, n bytes
    SQLIResult putStringNul(std::string_view text);  // form 3: u16 n + 1, n bytes, a 0 byte
    // Form 3 whose text bytes the packet log masks (a password).
    SQLIResult putSecretStringNul(std::string_view text);

    // Readers.
    SQLIResult getByte(std::uint8_t& value);
    SQLIResult getU16(std::uint16_t& value);
    SQLIResult getU32(std::uint32_t& value);
    SQLIResult getInt8(std::int64_t& value);
    SQLIResult getBytes(void* out, std::size_t count);
    // count bytes, and the pad byte when count is odd.
    SQLIResult getBytesPadded(void* out, std::size_t count);
    SQLIResult skip(std::size_t count);
    // u16 n and n bytes, NUL-terminated in `out` and cut to capacity - 1 (the rest is read and
    // dropped); `length` receives the count kept. getString also reads the pad byte of odd n.
    SQLIResult getStringNoPad(char* out, std::size_t capacity, std::size_t* length = nullptr);
    SQLIResult getString(char* out, std::size_t capacity, std::size_t* length = nullptr);

    // Sends the request (bytes 0 to the end) in one send and starts a new reply. With
    // readFirstCode the reply's first code is read: an error element is parsed and its sqlcode
    // returned; any other code is left to be read again by the caller's walk.
    SQLIResult flushRequest(bool readFirstCode);
    // Reads an error element after its code into the last-error fields.
    SQLIResult parseErrorReply();
    // The cancel byte: one 0 byte out-of-band, from a buffer of its own, so a reply being waited
    // for in this buffer is left as it is.
    SQLIResult sendCancelByte();
    // The rest of the current reply is not wanted: the next read starts a new one.
    void discardReply();

    std::int32_t lastErrorSqlcode() const { return lastSqlcode_; }
    const char* lastErrorText() const { return lastText_; }
    std::uint16_t lastErrorPosition() const { return lastPosition_; }
    void clearLastError();

private:
    SQLIResult read(std::uint8_t* out, std::size_t count);
    SQLIResult readText(char* out, std::size_t capacity, std::size_t* length, bool pad);
    SQLIResult receiveBlock();
    SQLIResult nextBlock();
    SQLIResult putText(std::string_view text, std::size_t lengthField, bool pad, bool nul, bool secret);
    void markSecret(std::size_t offset, std::size_t length);
    void advanceEnd() { end_ = position_ > end_ ? position_ : end_; }

    ZoSock* socket_ = nullptr;  // not owned: the session's socket
    std::uint8_t* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    SQLICancelCallback cancelCallback_ = nullptr;
    void* cancelArgument_ = nullptr;
    std::int32_t lastSqlcode_ = 0;
    char lastText_[kErrorTextLimit + 1] = {};
    std::uint16_t lastPosition_ = 0;
    bool freshReply_ = true;
    // A code that straddled two received blocks, handed back to the next read.
    std::uint8_t pushback_[2] = {};
    std::size_t pushbackCount_ = 0;
    ZoByteRange secrets_[kSecretRangeLimit] = {};
    std::size_t secretCount_ = 0;
};

// testserver/tswire.h
//
// Byte primitives of the server: a big-endian writer that builds whole replies in memory, and a
// buffered reader over the connection's socket that requests are parsed from element by element.
// Texts come in three forms: padded (u16 n, n bytes, a 0 byte when n is odd), unpadded (u16 n,
// n bytes) and terminated (u16 n + 1, n bytes, a 0 byte).
//
// The reader never trusts the peer: every read is bounded by what arrived, and a short read
// means the conversation is over. The out-of-band cancel byte is taken off the socket here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ifxtest {

class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v);
    void s16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v);
    void bytes(const void* data, std::size_t n);
    void bytes(std::string_view s) { bytes(s.data(), s.size()); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void padIfOdd(std::size_t n)
    {
        if (n & 1)
            u8(0);
    }
    void padded(std::string_view s);  // u16 n, n bytes, pad when n is odd
    void unpadded(std::string_view s);  // u16 n, n bytes
    void patchU16(std::size_t at, std::uint16_t v);

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& data() const { return bytes_; }
    std::vector<std::uint8_t>& data() { return bytes_; }
    void clear() { bytes_.clear(); }
    void reserve(std::size_t n) { bytes_.reserve(n); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Big-endian loads from a byte run the caller has checked to be long enough.
inline std::uint16_t loadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t loadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
        static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Why a read could not complete.
enum class ReadStatus {
    Ok,
    Closed,
    TimedOut,
    Stopped,
    TooLarge
};

class SocketReader {
public:
    SocketReader(int fd, int timeoutMs) : fd_(fd), timeoutMs_(timeoutMs) {}

    // Waits for the first byte of the next request. Cancel bytes that come in between requests
    // are read and dropped.
    ReadStatus waitForRequest();

    // Reads within a request; every consumed byte is also appended to the request's raw copy.
    ReadStatus read(void* out, std::size_t n);
    ReadStatus u16(std::uint16_t& v);
    ReadStatus u32(std::uint32_t& v);
    ReadStatus skip(std::size_t n);
    ReadStatus padded(std::string& out);  // u16 n, n bytes, pad when n is odd
    ReadStatus peekU16(std::uint16_t& v);

    // The raw bytes consumed since the last call.
    std::vector<std::uint8_t> takeRaw();
    std::size_t rawSize() const { return raw_.size(); }

    // True when the out-of-band cancel byte arrived since the last call (it is consumed here).
    bool takeCancel();
    // Looks at the socket for an out-of-band byte without waiting.
    void pollCancel();
    bool cancelPending() const { return cancel_; }

private:
    ReadStatus fill(std::size_t need);

    int fd_;
    int timeoutMs_;
    std::vector<std::uint8_t> buf_ = std::vector<std::uint8_t>(65536);
    std::size_t pos_ = 0, end_ = 0;
    std::vector<std::uint8_t> raw_;
    bool cancel_ = false;
};

// Sends all bytes; false when the peer is gone. Never raises SIGPIPE.
bool sendAll(int fd, const std::uint8_t* data, std::size_t n);

std::string toHex(const std::vector<std::uint8_t>& bytes);
// Parses hex digits, ignoring blanks; false on anything else or an odd digit count.
bool fromHex(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace ifxtest

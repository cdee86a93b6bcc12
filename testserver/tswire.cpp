// testserver/tswire.cpp
//
// The byte writer, the socket reader and the hex helpers of the conversation trace. The reader
// keeps SO_OOBINLINE off, so the client's cancel byte never enters the request stream: poll()
// reports it as urgent data and it is fetched with MSG_OOB.
#include "testserver/tswire.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace ifxtest {

void ByteWriter::u16(std::uint16_t v)
{
    // High byte first whatever the host's order: 0x1234 is appended as 12 34.
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    bytes_.insert(bytes_.end(), b, b + 2);
}

void ByteWriter::u32(std::uint32_t v)
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    bytes_.insert(bytes_.end(), b, b + 4);
}

void ByteWriter::bytes(const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
}

void ByteWriter::padded(std::string_view s)
{
    unpadded(s);
    padIfOdd(s.size());
}

void ByteWriter::unpadded(std::string_view s)
{
    // Callers keep texts under 65536 bytes; a longer one is cut rather than wrapped.
    std::size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    u16(static_cast<std::uint16_t>(n));
    bytes(s.data(), n);
}

// Overwrites two bytes already written, for a value known only after what follows it. Both at and
// at + 1 must lie below size(), since nothing here checks them.
void ByteWriter::patchU16(std::size_t at, std::uint16_t v)
{
    bytes_[at] = static_cast<std::uint8_t>(v >> 8);
    bytes_[at + 1] = static_cast<std::uint8_t>(v);
}

namespace {
// Zero or a negative timeout becomes -1, which makes poll() wait without limit.
int waitTimeout(int timeoutMs) { return timeoutMs > 0 ? timeoutMs : -1; }
}  // namespace

void SocketReader::pollCancel()
{
    pollfd p{fd_, POLLPRI, 0};
    // The zero timeout makes poll() return at once, and asking for POLLPRI alone leaves ordinary
    // request bytes unread.
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLPRI)) {
        std::uint8_t b = 0;
        if (::recv(fd_, &b, 1, MSG_OOB) == 1)
            cancel_ = true;
    }
}

bool SocketReader::takeCancel()
{
    // Look at the socket first: a cancel that came while nothing was being read has not set the
    // flag yet.
    pollCancel();
    bool c = cancel_;
    cancel_ = false;
    return c;
}

// Makes at least `need` unread bytes contiguous from pos_ without consuming them. `need` must not
// exceed the buffer size; the callers ask for 1 or 2.
ReadStatus SocketReader::fill(std::size_t need)
{
    if (end_ - pos_ >= need)
        return ReadStatus::Ok;
    // Moving the unread bytes to the front frees the room behind them. With pos_ 65535, end_ 65536
    // and need 2, one byte moves to index 0 and 65535 become free.
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < need) {
        pollfd p{fd_, POLLIN | POLLPRI, 0};
        // The timeout starts anew on each pass, so it limits the silence between arrivals, not the
        // whole wait.
        int r = ::poll(&p, 1, waitTimeout(timeoutMs_));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return ReadStatus::Closed;
        }
        if (r == 0)
            return ReadStatus::TimedOut;
        if (p.revents & POLLPRI) {
            std::uint8_t b = 0;
            if (::recv(fd_, &b, 1, MSG_OOB) == 1)
                cancel_ = true;
            // With only the urgent byte there, a plain recv() could block past the timeout. A
            // hangup or error goes on to recv(), which reports it.
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
        }
        // This may take in more than `need`; the surplus stays buffered for later reads.
        ssize_t got = ::recv(fd_, buf_.data() + end_, buf_.size() - end_, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return ReadStatus::Closed;
        end_ += static_cast<std::size_t>(got);
    }
    return ReadStatus::Ok;
}

ReadStatus SocketReader::waitForRequest()
{
    raw_.clear();
    // The first byte is only buffered here, so it enters the raw copy when read() consumes it.
    ReadStatus s = fill(1);
    cancel_ = false;  // a cancel between requests belongs to no request
    return s;
}

ReadStatus SocketReader::read(void* out, std::size_t n)
{
    auto* dst = static_cast<std::uint8_t*>(out);
    while (n > 0) {
        // Refilling one byte at a time when empty lets n exceed the buffer: 100000 bytes are
        // copied in several pieces. A failure midway leaves the earlier pieces consumed and in the
        // raw copy.
        if (pos_ == end_) {
            if (ReadStatus s = fill(1); s != ReadStatus::Ok)
                return s;
        }
        std::size_t take = end_ - pos_ < n ? end_ - pos_ : n;
        // skip() passes null: the bytes are not stored for the caller but still reach the raw
        // copy.
        if (dst) {
            std::memcpy(dst, buf_.data() + pos_, take);
            dst += take;
        }
        raw_.insert(raw_.end(), buf_.data() + pos_, buf_.data() + pos_ + take);
        pos_ += take;
        n -= take;
    }
    return ReadStatus::Ok;
}

ReadStatus SocketReader::u16(std::uint16_t& v)
{
    std::uint8_t b[2];
    ReadStatus s = read(b, 2);
    // On failure b may be unset or half filled, so v becomes 0 instead.
    v = s == ReadStatus::Ok ? loadU16(b) : 0;
    return s;
}

ReadStatus SocketReader::u32(std::uint32_t& v)
{
    std::uint8_t b[4];
    ReadStatus s = read(b, 4);
    v = s == ReadStatus::Ok ? loadU32(b) : 0;
    return s;
}

ReadStatus SocketReader::skip(std::size_t n) { return read(nullptr, n); }

ReadStatus SocketReader::padded(std::string& out)
{
    std::uint16_t n = 0;
    if (ReadStatus s = u16(n); s != ReadStatus::Ok)
        return s;
    out.resize(n);
    if (ReadStatus s = read(out.data(), n); s != ReadStatus::Ok)
        return s;
    // The pad byte is consumed whatever its value, so the next read starts at the next element.
    return (n & 1) ? skip(1) : ReadStatus::Ok;
}

ReadStatus SocketReader::peekU16(std::uint16_t& v)
{
    // pos_ stays put, so the next read returns the same two bytes, and only then do they join the
    // raw copy.
    if (ReadStatus s = fill(2); s != ReadStatus::Ok)
        return s;
    v = loadU16(buf_.data() + pos_);
    return ReadStatus::Ok;
}

std::vector<std::uint8_t> SocketReader::takeRaw()
{
    std::vector<std::uint8_t> out;
    out.swap(raw_);
    return out;
}

bool sendAll(int fd, const std::uint8_t* data, std::size_t n)
{
    while (n > 0) {
        // send() may accept only part of the data, so the loop goes on from the first unsent byte.
        ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string toHex(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

bool fromHex(std::string_view text, std::vector<std::uint8_t>& out)
{
    // -1 means no digit is waiting for its partner. Blanks may split a pair: "4 1" gives 0x41.
    // Bytes are appended to out, and those before a bad character stay there.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        int v = hexValue(c);
        if (v < 0)
            return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return high < 0;
}

}  // namespace ifxtest

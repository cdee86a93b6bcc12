// tests/support/scripted_sock.h
//
// A ZoSock without a network for tests of the SQLI buffer: each receive hands out the next
// scripted event (a block of bytes, a read timeout, a lost connection or a socket error), and
// every send is recorded with its out-of-band flag and secret ranges. A block larger than the
// receiver's capacity is handed out in pieces; when the script is used up the connection is lost.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "foundation/zotcpip.h"

class ScriptedSock : public ZoSock {
public:
    struct Event {
        std::int32_t result = kOk;
        std::vector<std::uint8_t> bytes;
    };
    struct Sent {
        std::vector<std::uint8_t> bytes;
        bool outOfBand = false;
        std::vector<ZoByteRange> secrets;
    };

    ScriptedSock& data(std::vector<std::uint8_t> bytes);
    // The bytes split into blocks of `piece` bytes.
    ScriptedSock& dataInPieces(const std::vector<std::uint8_t>& bytes, std::size_t piece);
    ScriptedSock& timeout() { return event(kTimeout); }
    ScriptedSock& lost() { return event(kLost); }
    ScriptedSock& error() { return event(kSocketError); }
    ScriptedSock& event(std::int32_t result);
    void failSendsWith(std::int32_t result) { sendResult_ = result; }

    std::int32_t connect(const char*) override { return kOk; }
    std::int32_t close() override { return kOk; }
    using ZoSock::send;
    std::int32_t send(const void* data, std::size_t length, bool outOfBand,
                      std::span<const ZoByteRange> secrets) override;
    std::int32_t receive(void* buffer, std::size_t capacity, std::size_t& received) override;
    void releaseHandle() override {}

    const std::vector<Sent>& sent() const { return sent_; }
    std::size_t receives() const { return receives_; }
    std::size_t pending() const { return events_.size(); }
    std::vector<std::size_t> capacities() const { return capacities_; }

private:
    std::deque<Event> events_;
    std::vector<Sent> sent_;
    std::vector<std::size_t> capacities_;
    std::size_t receives_ = 0;
    std::int32_t sendResult_ = kOk;
};

// Big-endian wire bytes for test replies.
class WireBytes {
public:
    WireBytes& u8(std::uint8_t v);
    WireBytes& u16(std::uint16_t v);
    WireBytes& u32(std::uint32_t v);
    WireBytes& text(const std::string& s, bool pad);  // u16 n, n bytes, a pad byte for odd n when asked
    WireBytes& raw(const std::string& s);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    operator std::vector<std::uint8_t>() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// tests/support/scripted_sock.cpp
#include "support/scripted_sock.h"

#include <algorithm>
#include <cstring>

// An empty vector still queues an event: receive then answers kOk with zero bytes, which is
// different from a lost connection.
ScriptedSock& ScriptedSock::data(std::vector<std::uint8_t> bytes)
{
    events_.push_back(Event{kOk, std::move(bytes)});
    return *this;
}

ScriptedSock& ScriptedSock::dataInPieces(const std::vector<std::uint8_t>& bytes, std::size_t piece)
{
    // Ten bytes with a piece of 4 become blocks of 4, 4 and 2. The piece has to be above zero, or
    // the loop would not advance.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        data(
            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + piece))));
    return *this;
}

ScriptedSock& ScriptedSock::event(std::int32_t result)
{
    events_.push_back(Event{result, {}});
    return *this;
}

std::int32_t ScriptedSock::send(const void* data, std::size_t length, bool outOfBand,
                                std::span<const ZoByteRange> secrets)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Bytes and ranges are copied, so the caller may reuse its buffer. The send is recorded even
    // when failSendsWith has set a failing result.
    sent_.push_back(Sent{std::vector<std::uint8_t>(p, p + length), outOfBand,
                         std::vector<ZoByteRange>(secrets.begin(), secrets.end())});
    return sendResult_;
}

std::int32_t ScriptedSock::receive(void* buffer, std::size_t capacity, std::size_t& received)
{
    received = 0;
    ++receives_;
    // Noted before the script is consulted, so a call that finds it empty counts too.
    capacities_.push_back(capacity);
    if (events_.empty())
        return kLost;
    Event& next = events_.front();
    if (next.result != kOk) {
        // The result is copied out first because pop_front destroys the event that next refers to.
        std::int32_t rc = next.result;
        events_.pop_front();
        return rc;
    }
    std::size_t n = std::min(capacity, next.bytes.size());
    std::memcpy(buffer, next.bytes.data(), n);
    received = n;
    // A block stays at the front until its last byte is taken. Ten bytes read with capacity 4
    // arrive as 4, 4 and 2, and pending() counts the block until the third call.
    if (n == next.bytes.size())
        events_.pop_front();
    else
        next.bytes.erase(next.bytes.begin(), next.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return kOk;
}

WireBytes& WireBytes::u8(std::uint8_t v)
{
    bytes_.push_back(v);
    return *this;
}

WireBytes& WireBytes::u16(std::uint16_t v)
{
    return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v));
}

WireBytes& WireBytes::u32(std::uint32_t v)
{
    return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v));
}

WireBytes& WireBytes::text(const std::string& s, bool pad)
{
    // The length word leaves out the pad byte: "abc" with pad gives 00 03 61 62 63 00.
    u16(static_cast<std::uint16_t>(s.size()));
    raw(s);
    if (pad && (s.size() & 1))
        u8(0);
    return *this;
}

WireBytes& WireBytes::raw(const std::string& s)
{
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

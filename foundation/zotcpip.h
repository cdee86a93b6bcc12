// foundation/zotcpip.h
//
// The byte-stream socket of the driver: ZoSock is the abstract face the SQLI client talks to,
// ZoTCPIP its TCP/IP form over POSIX sockets. The socket connects to "host,port", sends whole
// buffers (the cancel byte out-of-band), receives in blocks with an optional read timeout and
// can log every transfer (zopacketlog.h). Failures post the socket messages (kMsgSocketError,
// kMsgConnectionLost, kMsgCannotConnect, kMsgNoServerAddress) to the calling thread's
// diagnostics, unless the owner switched that off; a failed connect names "host:port" and the
// system's reason; a read timeout posts nothing.
// There is no lock: the owner serialises requests; only the cancel byte may be sent from another
// thread while a receive waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/zoobject.h"
#include "foundation/zopacketlog.h"

class ZoSock : public ZoObject {
public:
    // Results of the operations.
    static constexpr std::int32_t kOk = 0;
    static constexpr std::int32_t kSocketError = -1;
    static constexpr std::int32_t kTimeout = -2;  // receive, or a bounded connect; nothing posted
    static constexpr std::int32_t kLost = -13;  // connection lost, or no socket

    // Log level bits: any nonzero level logs; this bit leaves the dumps out.
    static constexpr std::uint16_t kLogHeadersOnly = 2;

    ZoSock() = default;
    ~ZoSock() override = default;
    ZoSock(const ZoSock&) = delete;
    ZoSock& operator=(const ZoSock&) = delete;

    // 0 when connected to the "host,port" address, else -1 (diagnostic posted).
    virtual std::int32_t connect(const char* address) = 0;
    virtual std::int32_t close() = 0;
    // Sends all `length` bytes. The secret ranges are masked in the packet log; the wire gets them.
    virtual std::int32_t send(const void* data, std::size_t length, bool outOfBand,
                              std::span<const ZoByteRange> secrets) = 0;
    std::int32_t send(const void* data, std::size_t length, bool outOfBand = false)
    {
        return send(data, length, outOfBand, {});
    }
    // At most `capacity` bytes; `received` is set to the count (0 on every failure).
    virtual std::int32_t receive(void* buffer, std::size_t capacity, std::size_t& received) = 0;
    // Forgets the handle without closing it.
    virtual void releaseHandle() = 0;
    // Looks at the connection without waiting and without taking a byte: false once the peer has
    // closed it or it failed. isConnected() is only what the last transfer found; an idle
    // connection whose server went away reads as connected until this asks the system.
    virtual bool peerStillThere() const { return isConnected(); }

    // Level 0 closes the log; another level opens one when none is open.
    void setPacketLog(std::uint16_t level);
    std::uint16_t logLevel() const { return logLevel_; }
    bool packetLogOpen() const { return log_.isOpen(); }

    // 0/0 waits without limit.
    void setReadTimeout(std::int32_t seconds, std::int32_t microseconds);
    std::int32_t readTimeoutSeconds() const { return timeoutSeconds_; }
    std::int32_t readTimeoutMicroseconds() const { return timeoutMicroseconds_; }
    // Connect attempts end after this many seconds together (then kTimeout); 0 leaves them to the system.
    void setConnectTimeout(std::uint32_t seconds) { connectTimeoutSeconds_ = seconds; }
    std::uint32_t connectTimeout() const { return connectTimeoutSeconds_; }
    // Receives end with kTimeout at this point too, whatever the read timeout says; it bounds a
    // whole exchange (a login, a request) where the read timeout bounds one wait.
    void setReceiveDeadline(std::chrono::steady_clock::time_point at)
    {
        receiveDeadline_ = at;
        hasReceiveDeadline_ = true;
    }
    void clearReceiveDeadline() { hasReceiveDeadline_ = false; }
    bool receiveDeadlinePassed() const
    {
        return hasReceiveDeadline_ && std::chrono::steady_clock::now() >= receiveDeadline_;
    }

    void setRaiseErrors(bool on) { raiseErrors_.store(on, std::memory_order_relaxed); }
    bool raiseErrors() const { return raiseErrors_.load(std::memory_order_relaxed); }
    bool isConnected() const { return connected_.load(std::memory_order_acquire); }

protected:
    void setConnected(bool on) { connected_.store(on, std::memory_order_release); }
    bool hasReceiveDeadline() const { return hasReceiveDeadline_; }
    std::chrono::steady_clock::time_point receiveDeadline() const { return receiveDeadline_; }
    bool logging() const { return logLevel_ != 0; }
    bool dumping() const { return logLevel_ != 0 && !(logLevel_ & kLogHeadersOnly); }

    ZoPacketLog log_;

private:
    std::uint16_t logLevel_ = 0;
    std::int32_t timeoutSeconds_ = 0;
    std::int32_t timeoutMicroseconds_ = 0;
    std::uint32_t connectTimeoutSeconds_ = 0;
    bool hasReceiveDeadline_ = false;
    std::chrono::steady_clock::time_point receiveDeadline_{};
    std::atomic<bool> raiseErrors_{true};
    std::atomic<bool> connected_{false};
};

class ZoTCPIP : public ZoSock {
public:
    // Linger modes: what closing does with data not yet sent.
    enum class Linger : std::uint8_t {
        Off = 0,
        Reset = 1,
        ThreeSeconds = 2
    };
    // Texts of the host and of the port are limited to this many characters.
    static constexpr std::size_t kAddressPartLimit = 1023;

    ZoTCPIP() = default;
    // Closes a socket that is still open (without diagnostics) and the packet log.
    ~ZoTCPIP() override;

    std::int32_t connect(const char* address) override;
    std::int32_t close() override;
    using ZoSock::send;
    std::int32_t send(const void* data, std::size_t length, bool outOfBand,
                      std::span<const ZoByteRange> secrets) override;
    std::int32_t receive(void* buffer, std::size_t capacity, std::size_t& received) override;
    void releaseHandle() override;
    bool peerStillThere() const override;

    void setLinger(Linger mode) { linger_ = mode; }
    // Wanted buffer sizes (0 keeps the system's); buffers are only ever raised.
    void setWantedBufferSizes(std::uint32_t receive, std::uint32_t send)
    {
        wantedReceive_ = receive;
        wantedSend_ = send;
    }
    std::uint32_t actualReceiveBuffer() const { return actualReceive_; }
    std::uint32_t actualSendBuffer() const { return actualSend_; }
    int handle() const { return fd_.load(std::memory_order_acquire); }

private:
    void configure(int fd);
    void raiseBuffer(int fd, int option, std::uint32_t wanted, std::uint32_t& actual);
    std::int32_t failure(std::int32_t result, int error);

    // Read by a thread that sends the cancel byte while the owner receives.
    std::atomic<int> fd_{-1};
    Linger linger_ = Linger::Reset;
    std::uint32_t wantedReceive_ = 0;
    std::uint32_t wantedSend_ = 0;
    std::uint32_t actualReceive_ = 0;
    std::uint32_t actualSend_ = 0;
};

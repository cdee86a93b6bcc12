// tests/support/loopback_peer.h
//
// A TCP peer on the loopback interface for socket tests: it listens on port 0 of 127.0.0.1 or
// ::1 and runs a script on each accepted connection, on a thread of its own. Every wait of the
// peer is bounded, so a test that goes wrong fails instead of hanging; the destructor stops and
// joins the thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class LoopbackPeer {
public:
    using Script = std::function<void(int fd)>;
    static constexpr int kWaitMs = 5000;

    // family is AF_INET or AF_INET6; ok() is false when the address cannot be bound.
    explicit LoopbackPeer(Script script, int family = 2 /* AF_INET */);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool ok() const { return listener_ >= 0; }
    std::uint16_t port() const { return port_; }
    // "127.0.0.1,<port>" or "::1,<port>".
    std::string address() const;
    // Waits until the scripts of `count` connections have finished.
    bool waitForConnections(int count, int timeoutMs = kWaitMs) const;

    // Script helpers; each waits at most timeoutMs.
    static bool readExactly(int fd, void* out, std::size_t count, int timeoutMs = kWaitMs);
    static std::vector<std::uint8_t> readAvailable(int fd, std::size_t atLeast, int timeoutMs = kWaitMs);
    static bool writeAll(int fd, const void* data, std::size_t count);
    // Waits for urgent data and reads the byte out-of-band.
    static bool readUrgentByte(int fd, std::uint8_t& byte, int timeoutMs = kWaitMs);
    // The close after the script ends the connection with a reset instead of an orderly end.
    static void resetOnClose(int fd);

private:
    void run();

    Script script_;
    int family_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> finished_{0};
    std::thread thread_;
};

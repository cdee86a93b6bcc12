// tests/support/loopback_peer.cpp
#include "support/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {
// Runs a small TCP server for tests: the constructor binds, listens and starts a thread, and that
// thread accepts connections and gives each one to the script in turn. The static helpers are
// meant to be called from the script with the descriptor it receives, and they wait through poll
// before reading. The test's thread and the peer's thread share two atomics, a stop flag and a
// count of finished connections. Destruction sets the flag and joins the thread before closing the
// listener.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{.fd = fd, .events = events, .revents = 0};
    for (;;) {
        int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        // True can also mean a hang-up or an error, which poll reports unasked; the recv that
        // follows tells them apart.
        return n > 0;
    }
}
}  // namespace

LoopbackPeer::LoopbackPeer(Script script, int family) : script_(std::move(script)), family_(family)
{
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Zeroed, so the port stays 0 and the system picks a free one, which getsockname reads back
    // below.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    // Set only once every step has succeeded, which is what ok() relies on, and before the thread
    // starts, because run() polls it.
    listener_ = fd;
    thread_ = std::thread([this] { run(); });
}

LoopbackPeer::~LoopbackPeer()
{
    // The thread sees the flag within about 20 ms when idle, but a script in progress has to
    // return first.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

std::string LoopbackPeer::address() const
{
    return (family_ == AF_INET6 ? std::string("::1,") : std::string("127.0.0.1,")) + std::to_string(port_);
}

void LoopbackPeer::run()
{
    // The peer stops by itself after a minute even if the test never ends it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop_ && std::chrono::steady_clock::now() < giveUp) {
        if (!waitFor(listener_, POLLIN, 20))
            continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Scripts run one after another, and the descriptor is closed here, so a script must not
        // close it itself.
        script_(fd);
        ::close(fd);
        // Counted after the close, so a test that waited for the connection knows its end has
        // already been closed.
        ++finished_;
    }
}

bool LoopbackPeer::waitForConnections(int count, int timeoutMs) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (finished_ < count) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool LoopbackPeer::readExactly(int fd, void* out, std::size_t count, int timeoutMs)
{
    auto* p = static_cast<std::uint8_t*>(out);
    while (count > 0) {
        if (!waitFor(fd, POLLIN, timeoutMs))
            return false;
        ssize_t n = ::recv(fd, p, count, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the other side closed early; the bytes read so far stay in the buffer.
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// May return more than asked, since each read takes up to 4096 bytes, or fewer after a timeout or
// a close.
std::vector<std::uint8_t> LoopbackPeer::readAvailable(int fd, std::size_t atLeast, int timeoutMs)
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    while (bytes.size() < atLeast && waitFor(fd, POLLIN, timeoutMs)) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

bool LoopbackPeer::writeAll(int fd, const void* data, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process.
        ssize_t n = ::send(fd, p, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool LoopbackPeer::readUrgentByte(int fd, std::uint8_t& byte, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        // Short waits let the loop recheck its deadline; ordinary data does not count as POLLPRI.
        if (!waitFor(fd, POLLPRI, 20))
            continue;
        ssize_t n = ::recv(fd, &byte, 1, MSG_OOB);
        if (n == 1)
            return true;
    }
    return false;
}

void LoopbackPeer::resetOnClose(int fd)
{
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    linger reset{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

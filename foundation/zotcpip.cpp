// foundation/zotcpip.cpp
//
// TCP/IP over POSIX sockets. Connect resolves the host with getaddrinfo (IPv4 and IPv6) and
// tries each address with a non-blocking connect, bounded by the connect timeout when one is
// set. Sends never raise SIGPIPE (MSG_NOSIGNAL) and go on after short writes and EINTR, so a
// request leaves whole or reports a failure. Waits use poll, which has no descriptor limit.
// errno values are classified by their names only; the packet log sees every transfer.
#include "foundation/zotcpip.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>

#include "foundation/zoerror.h"
#include "foundation/zoerrorkind.h"
#include "foundation/zomemory.h"
#include "resources/tzmessageids.h"

namespace {
// errno values that mean the connection is gone (or the handle names no socket), by name.
constexpr int kLostErrors[] = {ENOTSOCK, ECONNABORTED, ECONNRESET, ESHUTDOWN, ENOTCONN, EPIPE, EBADF};

bool isLostError(int error)
{
    return std::find(std::begin(kLostErrors), std::end(kLostErrors), error) != std::end(kLostErrors);
}

using Clock = std::chrono::steady_clock;

std::uint64_t ticksSince(Clock::time_point start)
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Milliseconds left until the deadline for poll: -1 without a deadline, 0 once it has passed.
int millisecondsLeft(bool bounded, Clock::time_point deadline)
{
    if (!bounded)
        return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// A socket message with the SQLSTATE and kind of its situation.
ZoError* postSocketMessage(std::uint32_t messageId, std::uint16_t kind)
{
    ZoError* record = raiseError(messageId);
    // A record that could not be kept is shared by the whole process: never change it.
    if (!record->isStatic()) {
        record->setStateIndex(kind);
        record->setSqlState(sqlStateOfKind(kind));
    }
    return record;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool endsPart(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == ','; }

// "host,port" with blanks, tabs and commas around both parts. Answers null when both are
// usable, else why not: the host is missing, a part is longer than the limit, or the port is not
// a number from 1 to 65535. Both texts are kept for the message either way.
const char* parseAddress(const char* address, std::string& host, std::string& portText, std::uint16_t& port)
{
    const char* p = address;
    while (isSeparator(*p))
        ++p;
    const char* hostStart = p;
    while (!endsPart(*p))
        ++p;
    std::size_t hostLength = static_cast<std::size_t>(p - hostStart);
    while (isSeparator(*p))
        ++p;
    const char* portStart = p;
    while (!endsPart(*p))
        ++p;
    std::size_t portLength = static_cast<std::size_t>(p - portStart);
    host.assign(hostStart, std::min(hostLength, ZoTCPIP::kAddressPartLimit));
    portText.assign(portStart, std::min(portLength, ZoTCPIP::kAddressPartLimit));
    if (hostLength == 0)
        return "no host name was given";
    if (hostLength > ZoTCPIP::kAddressPartLimit)
        return "the host name is too long";
    if (portLength > ZoTCPIP::kAddressPartLimit)
        return "the port number is not valid";
    // The port is its leading digits; a value past 65535 is refused rather than wrapped.
    std::uint32_t value = 0;
    for (const char* d = portStart; d < p && *d >= '0' && *d <= '9'; ++d) {
        value = value * 10 + static_cast<std::uint32_t>(*d - '0');
        if (value > 65535)
            return "the port number is not valid";
    }
    if (value == 0)
        return "the port number is not valid";
    port = static_cast<std::uint16_t>(value);
    return nullptr;
}

// The system's words, starting in lower case to read inside a sentence (an acronym stays).
std::string inSentence(const char* text)
{
    std::string reason = text ? text : "the connection failed";
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' && (reason.size() < 2 || reason[1] > 'Z'))
        reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
}

std::string systemReason(int error) { return inSentence(error != 0 ? ::strerrordesc_np(error) : nullptr); }

bool setOption(int fd, int level, int option, const void* value, socklen_t size)
{
    return ::setsockopt(fd, level, option, value, size) == 0;
}

bool setFlag(int fd, int level, int option)
{
    int on = 1;
    return setOption(fd, level, option, &on, sizeof on);
}

// Connects one socket, waiting at most until the deadline: 0 when connected, else the errno
// value of the failure (ETIMEDOUT when the deadline came first).
int connectWithin(int fd, const sockaddr* address, socklen_t length, bool bounded, Clock::time_point deadline)
{
    if (::connect(fd, address, length) == 0)
        return 0;
    if (errno != EINPROGRESS && errno != EINTR)
        return errno;
    pollfd waiter{.fd = fd, .events = POLLOUT, .revents = 0};
    for (;;) {
        int ready = ::poll(&waiter, 1, millisecondsLeft(bounded, deadline));
        if (ready > 0)
            break;
        if (ready == 0)
            return ETIMEDOUT;
        if (errno != EINTR)
            return errno;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

bool setBlocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}
}  // namespace

// ---- ZoSock

void ZoSock::setPacketLog(std::uint16_t level)
{
    logLevel_ = level;
    if (level == 0)
        log_.close();
    else
        log_.open();
}

void ZoSock::setReadTimeout(std::int32_t seconds, std::int32_t microseconds)
{
    timeoutSeconds_ = std::max(seconds, 0);
    timeoutMicroseconds_ = std::max(microseconds, 0);
}

// ---- ZoTCPIP

ZoTCPIP::~ZoTCPIP()
{
    // Forgetting an open descriptor would leak it for the life of the host process.
    int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

std::int32_t ZoTCPIP::failure(std::int32_t result, int error)
{
    if (result == kLost)
        setConnected(false);
    if (raiseErrors()) {
        if (result == kLost)
            postSocketMessage(kMsgConnectionLost, kKindLinkFailure);
        else
            postSocketMessage(kMsgSocketError, kKindLinkFailure)->addIntParam(error);
    }
    return result;
}

void ZoTCPIP::raiseBuffer(int fd, int option, std::uint32_t wanted, std::uint32_t& actual)
{
    const char* name = option == SO_RCVBUF ? "SO_RCVBUF" : "SO_SNDBUF";
    int current = 0;
    socklen_t size = sizeof current;
    bool readable = ::getsockopt(fd, SOL_SOCKET, option, &current, &size) == 0;
    auto number = [](int value) {
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        return std::string(digits, end);
    };
    try {
        if (wanted != 0 && readable && static_cast<std::uint32_t>(current) < wanted) {
            int value = static_cast<int>(std::min<std::uint32_t>(wanted, INT32_MAX));
            bool changed = setOption(fd, SOL_SOCKET, option, &value, sizeof value);
            if (logging())
                log_.writeLine(std::string(changed ? "Changed " : "Failed to change ") + name + " from " +
                               number(current) + " to " + number(value) + "\r\n");
        } else if (wanted == 0 && readable && logging()) {
            log_.writeLine(std::string(name) + " is " + number(current) + "\r\n");
        }
    } catch (const std::bad_alloc&) {
    }
    int now = 0;
    size = sizeof now;
    actual = ::getsockopt(fd, SOL_SOCKET, option, &now, &size) == 0 && now > 0 ? static_cast<std::uint32_t>(now) : 0;
}

void ZoTCPIP::configure(int fd)
{
    linger mode{};
    if (linger_ != Linger::Off) {
        mode.l_onoff = 1;
        mode.l_linger = linger_ == Linger::ThreeSeconds ? 3 : 0;
    }
    setOption(fd, SOL_SOCKET, SO_LINGER, &mode, sizeof mode);
    setFlag(fd, SOL_SOCKET, SO_KEEPALIVE);
    setFlag(fd, SOL_SOCKET, SO_REUSEADDR);
    setFlag(fd, IPPROTO_TCP, TCP_NODELAY);
    raiseBuffer(fd, SO_RCVBUF, wantedReceive_, actualReceive_);
    raiseBuffer(fd, SO_SNDBUF, wantedSend_, actualSend_);
}

std::int32_t ZoTCPIP::connect(const char* address)
{
    if (!address) {
        if (raiseErrors())
            postSocketMessage(kMsgNoServerAddress, kKindUnableToConnect);
        return kSocketError;
    }
    std::string host;
    std::string portText;
    std::uint16_t port = 0;
    // The message names the address as given and the reason: a user who mistyped the host or
    // the port must see which one, and the system's words for what went wrong.
    auto cannotConnect = [&](std::string_view reason) {
        if (raiseErrors()) {
            try {
                const std::string where = host + ":" + portText;
                postSocketMessage(kMsgCannotConnect, kKindUnableToConnect)->addTextParam(where)->addTextParam(reason);
            } catch (const std::bad_alloc&) {
                reportOutOfMemory();
            }
        }
        return kSocketError;
    };
    try {
        if (const char* reason = parseAddress(address, host, portText, port))
            return cannotConnect(reason);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return kSocketError;
    }
    // A socket connected before is closed first, so its descriptor is not lost.
    if (int old = fd_.exchange(-1); old >= 0)
        ::close(old);
    setConnected(false);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || !found) {
        const int error = errno;
        if (found)
            ::freeaddrinfo(found);
        if (status == EAI_SYSTEM)
            return cannotConnect(systemReason(error));
        return cannotConnect(inSentence(status != 0 ? ::gai_strerror(status) : "the host name has no address"));
    }

    const bool bounded = connectTimeout() != 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(connectTimeout());
    int connected = -1;
    int lastError = 0;
    for (addrinfo* a = found; a && connected < 0; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
            continue;
        if (bounded && millisecondsLeft(true, deadline) == 0)
            break;
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        configure(fd);
        sockaddr_storage target{};
        std::memcpy(&target, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof target));
        if (a->ai_family == AF_INET)
            reinterpret_cast<sockaddr_in*>(&target)->sin_port = htons(port);
        else
            reinterpret_cast<sockaddr_in6*>(&target)->sin6_port = htons(port);
        lastError = connectWithin(fd, reinterpret_cast<sockaddr*>(&target), a->ai_addrlen, bounded, deadline);
        if (lastError == 0 && !setBlocking(fd))
            lastError = errno;
        if (lastError == 0)
            connected = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(found);
    // The caller names the timeout with what it knows of the attempt (the login's own state).
    if (connected < 0 && bounded && millisecondsLeft(true, deadline) == 0)
        return kTimeout;
    if (connected < 0)
        return cannotConnect(systemReason(lastError));
    fd_.store(connected, std::memory_order_release);
    setConnected(true);
    return kOk;
}

std::int32_t ZoTCPIP::close()
{
    int fd = fd_.exchange(-1);
    setConnected(false);
    if (fd < 0)
        return kOk;
    // The descriptor is released even when close reports an error; closing it again could
    // close a descriptor that another thread has opened meanwhile.
    if (::close(fd) != 0 && errno != EINTR) {
        int error = errno;
        if (raiseErrors())
            postSocketMessage(kMsgSocketError, kKindLinkFailure)->addIntParam(error);
        return kSocketError;
    }
    return kOk;
}

void ZoTCPIP::releaseHandle()
{
    fd_.store(-1, std::memory_order_release);
    setConnected(false);
}

bool ZoTCPIP::peerStillThere() const
{
    const int fd = handle();
    if (fd < 0 || !isConnected())
        return false;
    // A peek leaves any byte for the reply walk; urgent data is not looked at (MSG_OOB unset).
    for (;;) {
        std::uint8_t byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

std::int32_t ZoTCPIP::send(const void* data, std::size_t length, bool outOfBand, std::span<const ZoByteRange> secrets)
{
    int fd = handle();
    if (fd < 0)
        return failure(kLost, 0);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const int flags = MSG_NOSIGNAL | (outOfBand ? MSG_OOB : 0);
    const Clock::time_point start = Clock::now();
    std::size_t sent = 0;
    int error = 0;
    while (sent < length) {
        ssize_t n = ::send(fd, bytes + sent, length - sent, flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    if (logging())
        log_.writeSend(bytes, length, ticksSince(start), dumping(), secrets);
    if (sent == length)
        return kOk;
    if (isLostError(error))
        return failure(kLost, error);
    return failure(kSocketError, error ? error : -1);
}

std::int32_t ZoTCPIP::receive(void* buffer, std::size_t capacity, std::size_t& received)
{
    received = 0;
    int fd = handle();
    if (fd < 0)
        return failure(kLost, 0);
    // A zero-byte receive would read as the peer's close.
    if (capacity == 0)
        return kOk;
    const bool timed = readTimeoutSeconds() != 0 || readTimeoutMicroseconds() != 0;
    const bool bounded = timed || hasReceiveDeadline();
    Clock::time_point deadline = timed ? Clock::now() + std::chrono::seconds(readTimeoutSeconds()) +
            std::chrono::microseconds(readTimeoutMicroseconds())
                                       : receiveDeadline();
    if (timed && hasReceiveDeadline())
        deadline = std::min(deadline, receiveDeadline());
    const Clock::time_point start = Clock::now();
    ssize_t n = 0;
    for (;;) {
        if (bounded) {
            // Readable data, an error or the peer's close end the wait. Urgent data is not
            // waited for: the server sends none, and an unread urgent byte would keep poll
            // answering at once.
            pollfd waiter{.fd = fd, .events = POLLIN, .revents = 0};
            int ready = ::poll(&waiter, 1, millisecondsLeft(true, deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return kTimeout;
            if (ready < 0 || (waiter.revents & POLLNVAL))
                return failure(kLost, errno);
        }
        // After a bounded wait the receive must not block past the deadline.
        n = ::recv(fd, buffer, capacity, bounded ? MSG_DONTWAIT : 0);
        if (n < 0 && (errno == EINTR || (bounded && (errno == EAGAIN || errno == EWOULDBLOCK))))
            continue;
        break;
    }
    if (n > 0) {
        received = static_cast<std::size_t>(n);
        if (logging())
            log_.writeReceive(static_cast<const std::uint8_t*>(buffer), received, capacity, ticksSince(start),
                              dumping());
        return kOk;
    }
    if (n == 0)
        return failure(kLost, 0);
    int error = errno;
    return failure(isLostError(error) ? kLost : kSocketError, error);
}

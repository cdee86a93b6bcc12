// testserver/ifxtestserver.cpp
//
// The listener and the connection threads. One accepting thread polls the listening socket and a
// wake-up pipe; every accepted connection gets its own thread. Stopping ends the waits inside
// requests (delays, slow queries), shuts every connection's socket down (its blocked reads then
// see the end) and joins every thread.
//
// A connection's socket is closed only under the server's mutex and only by its own thread, after
// which nobody touches that descriptor again: the stopper never shuts down a reused number.
#include "testserver/ifxtestserver.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testserver/tsconversation.h"
#include "testserver/tsscriptrun.h"
#include "testserver/tssession.h"

namespace ifxtest {

// Shared by the thread that calls start() and stop(), the accepting thread and the connection
// threads. The mutex covers the list, stopped, lastActivity and the clearing of a connection's fd
// and done. What start() sets up is written before the accepting thread exists; from then on
// listenFd belongs to that thread.
struct IfxTestServer::Impl {
    explicit Impl(Options options) : context(std::move(options)) {}

    struct Connection {
        int fd = -1;
        bool done = false;
        std::thread thread;
    };

    void acceptLoop();
    void serve(Connection* connection, unsigned number);
    void shutdownAll();

    ServerContext context;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::uint16_t port = 0;
    std::string error;
    std::thread acceptor;
    bool started = false;

    std::mutex mutex;
    std::condition_variable stoppedSignal;
    bool stopped = false;
    // A list keeps its elements' addresses through emplace_back, splice and swap, so the
    // Connection pointer held by a running thread stays valid until that thread is joined.
    std::list<Connection> connections;  // guarded by mutex
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
};

void IfxTestServer::Impl::serve(Connection* connection, unsigned number)
{
    {
        // The inner block ends the Conversation before the descriptor it was given is closed.
        Conversation talk(context, connection->fd, number);
        if (context.scripted())
            runScripted(talk);
        else
            runEngine(talk);
    }
    std::lock_guard<std::mutex> lock(mutex);
    ::close(connection->fd);
    connection->fd = -1;
    // The accepting thread joins a connection once it sees this flag; by then the thread has only
    // to return.
    connection->done = true;
    // Idle time counts from the end of a connection as well as from its start.
    lastActivity = std::chrono::steady_clock::now();
}

// Runs on the accepting thread after its loop, so no connection can be added meanwhile. The joins
// happen outside the lock because serve() needs the mutex to finish; joining under it would
// deadlock.
void IfxTestServer::Impl::shutdownAll()
{
    context.beginStop();
    std::list<Connection> finished;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Connection& c : connections)
            if (c.fd >= 0)
                ::shutdown(c.fd, SHUT_RDWR);
        finished.swap(connections);
    }
    for (Connection& c : finished)
        if (c.thread.joinable())
            c.thread.join();
}

void IfxTestServer::Impl::acceptLoop()
{
    using namespace std::chrono;
    const int idleSeconds = context.options().idleTimeoutSeconds;
    unsigned number = 0;
    for (;;) {
        std::list<Connection> finished;
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The post-increment moves the iterator on before splice takes its node into the other
            // list.
            for (auto it = connections.begin(); it != connections.end();)
                if (it->done)
                    finished.splice(finished.end(), connections, it++);
                else
                    ++it;
            // Zero turns the idle stop off. With 300, the server ends once the list is empty and
            // more than 300 seconds have passed since the last accept or close.
            idle = idleSeconds > 0 && connections.empty() && steady_clock::now() - lastActivity > seconds(idleSeconds);
        }
        for (Connection& c : finished)
            c.thread.join();
        if (idle || context.overBound())
            break;
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // The timeout of 100 ms lets the loop collect finished threads and test the idle time and
        // request bound without any network event.
        int r = ::poll(fds, 2, 100);
        // An interrupted poll is no failure; it falls through to the next test and is tried again.
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        // A stop request wins over a client waiting in the same poll result.
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> lock(mutex);
        lastActivity = steady_clock::now();
        Connection& c = connections.emplace_back();
        c.fd = fd;
        // The descriptor is stored before the thread starts, since serve() reads it without the
        // lock. Numbers begin at 1.
        c.thread = std::thread(&Impl::serve, this, &c, ++number);
    }
    ::close(listenFd);
    // The listener goes first, so no new client gets in while the open connections wind down.
    listenFd = -1;
    shutdownAll();
    std::lock_guard<std::mutex> lock(mutex);
    // Set after the connection threads are joined, so a caller released by wait() finds none of
    // them running.
    stopped = true;
    stoppedSignal.notify_all();
}

IfxTestServer::IfxTestServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

IfxTestServer::~IfxTestServer()
{
    // The accepting thread polls the pipe, so it must be joined before the pipe's ends are closed.
    stop();
    for (int fd : impl_->wake)
        if (fd >= 0)
            ::close(fd);
}

IfxTestServer::Options IfxTestServer::scripted(Script script)
{
    Options options;
    options.mode = Mode::Scripted;
    options.script = std::move(script);
    return options;
}

bool IfxTestServer::start()
{
    Impl& s = *impl_;
    // This flag is never cleared, so an object serves one run, even after stop().
    if (s.started) {
        s.error = "the server was started already";
        return false;
    }
    if (!s.context.prepare(s.error))
        return false;
    if (::pipe2(s.wake, O_CLOEXEC) != 0) {
        s.error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listenFd < 0) {
        s.error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int on = 1;
    ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(s.context.options().port);
    socklen_t length = sizeof address;
    if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.listenFd, 64) != 0 ||
        ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The message is built before close(), which could change errno.
        s.error =
            "cannot listen on 127.0.0.1:" + std::to_string(s.context.options().port) + ": " + std::strerror(errno);
        ::close(s.listenFd);
        s.listenFd = -1;
        return false;
    }
    // getsockname() has replaced the requested port with the bound one: with 0 requested, this is
    // the number the system chose.
    s.port = ntohs(address.sin_port);
    s.started = true;
    s.acceptor = std::thread(&Impl::acceptLoop, &s);
    return true;
}

std::uint16_t IfxTestServer::port() const { return impl_->port; }

const std::string& IfxTestServer::lastError() const { return impl_->error; }

void IfxTestServer::stop()
{
    Impl& s = *impl_;
    if (!s.started)
        return;
    if (s.wake[1] >= 0) {
        // The byte is never read; a readable pipe is enough to end the poll at once.
        char b = 1;
        [[maybe_unused]] ssize_t n = ::write(s.wake[1], &b, 1);
    }
    // After the first join the thread is no longer joinable, so a second stop() does nothing more.
    // A server that stopped by itself is still joined here.
    if (s.acceptor.joinable())
        s.acceptor.join();
}

void IfxTestServer::wait()
{
    Impl& s = *impl_;
    if (!s.started)
        return;
    std::unique_lock<std::mutex> lock(s.mutex);
    // The predicate covers a stop that came before this call as well as spurious wake-ups.
    s.stoppedSignal.wait(lock, [&] { return s.stopped; });
}

bool IfxTestServer::stopped() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->stopped;
}

std::uint64_t IfxTestServer::requestCount() const { return impl_->context.requestCount(); }

std::vector<std::string> IfxTestServer::scriptFailures() const { return impl_->context.scriptFailures(); }

}  // namespace ifxtest

// Tests of the TCP/IP socket against loopback peers written here: address forms, IPv6, partial
// reads and writes, a peer that closes or resets, a reply that never comes, the out-of-band
// byte, and the diagnostics each failure posts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/zotcpip.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/loopback_peer.h"

namespace {
using Clock = std::chrono::steady_clock;

// The last record posted must be the message with the SQLSTATE and kind of its situation.
void expectLastPosted(DiagnosticsCapture& diag, std::uint32_t id, const char* state, std::uint16_t kind)
{
    ZoError* record = diag.list().last();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->messageId(), id);
    EXPECT_STREQ(record->sqlState(), state);
    EXPECT_EQ(record->stateIndex(), kind);
}

std::string withPort(std::string form, std::uint16_t port)
{
    std::size_t at = form.find("PORT");
    if (at != std::string::npos)
        form.replace(at, 4, std::to_string(port));
    return form;
}

// A peer that ends the connection must wait for the client's first byte: a reset that comes
// before the client looked at its connect makes the connect itself fail (ECONNRESET), which on a
// loaded machine is what the client sees.
constexpr std::uint8_t kHello = 0x48;

bool awaitClient(int fd)
{
    std::uint8_t b = 0;
    return LoopbackPeer::readExactly(fd, &b, 1) && b == kHello;
}

LoopbackPeer::Script echoOnce()
{
    return [](int fd) {
        std::uint8_t b;
        if (LoopbackPeer::readExactly(fd, &b, 1))
            LoopbackPeer::writeAll(fd, &b, 1);
    };
}
}  // namespace

TEST(ZoTCPIPConnect, AddressForms)
{
    LoopbackPeer peer(echoOnce());
    ASSERT_TRUE(peer.ok());
    struct Case {
        std::string address;
        bool connects;
    };
    const Case cases[] = {
        {"127.0.0.1,PORT", true},
        {"  127.0.0.1 , PORT  ", true},
        {"\t,,127.0.0.1,\t,PORT", true},
        {"127.0.0.1,PORTxyz", true},  // the port is its leading digits
        {"localhost,PORT", true},  // every address of the name is tried in turn
        {"127.0.0.1", false},  // no port
        {"127.0.0.1,abc", false},  // no digits: port 0
        {"127.0.0.1,65536", false},  // refused, not wrapped to port 0
        {"127.0.0.1,4294967297", false},
        {"", false},
        {" , ,", false},
        {std::string(1024, 'h') + ",PORT", false},  // host text over the limit
        {"bad..name,PORT", false},  // refused by the resolver without a query
    };
    for (const Case& c : cases) {
        std::string address = withPort(c.address, peer.port());
        SCOPED_TRACE(address.substr(0, 60));
        DiagnosticsCapture diag;
        ZoTCPIP socket;
        std::int32_t rc = socket.connect(address.c_str());
        if (c.connects) {
            EXPECT_EQ(rc, ZoSock::kOk);
            EXPECT_TRUE(socket.isConnected());
            EXPECT_EQ(diag.list().size(), 0u);
            std::uint8_t b = 7;
            std::size_t n = 0;
            EXPECT_EQ(socket.send(&b, 1), ZoSock::kOk);
            EXPECT_EQ(socket.receive(&b, 1, n), ZoSock::kOk);
            EXPECT_EQ(socket.close(), ZoSock::kOk);
        } else {
            EXPECT_EQ(rc, ZoSock::kSocketError);
            EXPECT_FALSE(socket.isConnected());
            expectLastPosted(diag, kMsgCannotConnect, "08001", 21);
        }
    }
}

// A user who mistyped the host or the port must see which one and why: one 08001 naming the
// address as given and the system's reason.
TEST(ZoTCPIPConnect, AFailedConnectNamesTheAddressAndTheReason)
{
    std::uint16_t closed;
    {
        LoopbackPeer gone([](int) {});
        closed = gone.port();
    }
    const std::string refused = "127.0.0.1," + std::to_string(closed);
    const struct {
        const char* address;
        std::string text;
    } kCases[] = {
        {refused.c_str(),
         "The database server at 127.0.0.1:" + std::to_string(closed) + " cannot be reached: connection refused."},
        {"bad..name,1234", "The database server at bad..name:1234 cannot be reached: name or service not known."},
        {"127.0.0.1,65536", "The database server at 127.0.0.1:65536 cannot be reached: the port number is not valid."},
        {" , ", "The database server at : cannot be reached: no host name was given."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        DiagnosticsCapture diag;
        ZoTCPIP socket;
        EXPECT_EQ(socket.connect(c.address), ZoSock::kSocketError);
        ASSERT_EQ(diag.messageIds(), (std::vector<std::uint32_t>{kMsgCannotConnect}));
        EXPECT_STREQ(diag.list().at(0)->sqlState(), "08001");
        EXPECT_EQ(std::string(diag.list().at(0)->messageText()), c.text);
    }
    DiagnosticsCapture diag;
    ZoTCPIP socket;
    EXPECT_EQ(socket.connect(nullptr), ZoSock::kSocketError);
    expectLastPosted(diag, kMsgNoServerAddress, "08001", 21);
}

TEST(ZoTCPIPConnect, IPv6Literal)
{
    LoopbackPeer peer(echoOnce(), AF_INET6);
    if (!peer.ok())
        GTEST_SKIP() << "no IPv6 loopback here";
    ZoTCPIP socket;
    ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
    std::uint8_t b = 42;
    std::size_t n = 0;
    ASSERT_EQ(socket.send(&b, 1), ZoSock::kOk);
    ASSERT_EQ(socket.receive(&b, 1, n), ZoSock::kOk);
    EXPECT_EQ(b, 42);
}

TEST(ZoTCPIPConnect, ConnectTimeoutBoundsAnUnansweredConnect)
{
    // A listener whose queue is full and never accepts: further connects get no answer.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), length);
        fillers.push_back(fd);
    }
    ::usleep(100000);
    DiagnosticsCapture diag;
    ZoTCPIP socket;
    socket.setConnectTimeout(1);
    auto start = Clock::now();
    std::int32_t rc = socket.connect(("127.0.0.1," + std::to_string(ntohs(address.sin_port))).c_str());
    auto waited = Clock::now() - start;
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
    if (rc == ZoSock::kOk)
        GTEST_SKIP() << "this kernel answered the connect despite the full queue";
    // The caller names the timeout (a login posts HYT00 with the address): nothing is posted here.
    EXPECT_EQ(rc, ZoSock::kTimeout);
    EXPECT_TRUE(diag.messageIds().empty());
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(ZoTCPIPTransfer, PartialReadsAndWritesCarryEveryByte)
{
    // The peer answers a large request in small, spaced pieces.
    constexpr std::size_t kRequest = 8u << 20;
    constexpr std::size_t kReply = 20000;
    std::vector<std::uint8_t> received;
    LoopbackPeer peer([&](int fd) {
        received = LoopbackPeer::readAvailable(fd, kRequest, 10000);
        std::vector<std::uint8_t> reply(kReply);
        std::iota(reply.begin(), reply.end(), std::uint8_t{0});
        for (std::size_t at = 0; at < reply.size(); at += 997) {
            LoopbackPeer::writeAll(fd, reply.data() + at, std::min<std::size_t>(997, reply.size() - at));
            if (at % 8 == 0)
                ::usleep(1000);
        }
    });
    ZoTCPIP socket;
    ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
    std::vector<std::uint8_t> request(kRequest);
    for (std::size_t i = 0; i < request.size(); ++i)
        request[i] = static_cast<std::uint8_t>(i * 31 + 7);
    ASSERT_EQ(socket.send(request.data(), request.size()), ZoSock::kOk);

    std::vector<std::uint8_t> reply;
    int receives = 0;
    while (reply.size() < kReply) {
        std::uint8_t block[4096];
        std::size_t n = 0;
        ASSERT_EQ(socket.receive(block, sizeof block, n), ZoSock::kOk);
        ASSERT_GT(n, 0u);
        reply.insert(reply.end(), block, block + n);
        ++receives;
    }
    EXPECT_GT(receives, 1);
    ASSERT_EQ(reply.size(), kReply);
    for (std::size_t i = 0; i < kReply; ++i)
        ASSERT_EQ(reply[i], static_cast<std::uint8_t>(i)) << i;
    ASSERT_TRUE(peer.waitForConnections(1));
    EXPECT_EQ(received, request);
}

TEST(ZoTCPIPTransfer, PeerThatClosesMakesTheReceiveReportTheLostConnection)
{
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        LoopbackPeer peer([reset](int fd) {
            if (!awaitClient(fd))
                return;
            LoopbackPeer::writeAll(fd, "ab", 2);
            if (reset)
                LoopbackPeer::resetOnClose(fd);
        });
        DiagnosticsCapture diag;
        ZoTCPIP socket;
        ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
        ASSERT_EQ(socket.send(&kHello, 1), ZoSock::kOk);
        ASSERT_TRUE(peer.waitForConnections(1));
        char buffer[8];
        std::size_t n = 0;
        std::int32_t rc = socket.receive(buffer, sizeof buffer, n);
        if (rc == ZoSock::kOk) {  // the two bytes may come before the end, unless reset discarded them
            EXPECT_EQ(n, 2u);
            rc = socket.receive(buffer, sizeof buffer, n);
        }
        EXPECT_EQ(rc, ZoSock::kLost);
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(socket.isConnected());
        expectLastPosted(diag, kMsgConnectionLost, "08S01", 27);
    }
}

TEST(ZoTCPIPTransfer, SendToAVanishedPeerFailsWithoutASignal)
{
    LoopbackPeer peer([](int fd) {
        if (awaitClient(fd))
            LoopbackPeer::resetOnClose(fd);
    });
    DiagnosticsCapture diag;
    ZoTCPIP socket;
    ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
    ASSERT_EQ(socket.send(&kHello, 1), ZoSock::kOk);
    ASSERT_TRUE(peer.waitForConnections(1));
    std::vector<std::uint8_t> data(65536, 1);
    std::int32_t rc = ZoSock::kOk;
    // The first sends may still be taken by the system; a later one must fail, and the process
    // must not be killed by SIGPIPE on the way. The peer resets when its thread gets to run,
    // which on a loaded machine can take a while.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (rc == ZoSock::kOk && Clock::now() < deadline) {
        rc = socket.send(data.data(), data.size());
        ::usleep(2000);
    }
    EXPECT_EQ(rc, ZoSock::kLost);
    EXPECT_FALSE(socket.isConnected());
    expectLastPosted(diag, kMsgConnectionLost, "08S01", 27);
}

TEST(ZoTCPIPTransfer, ReplyThatNeverComesTimesOutAndPostsNothing)
{
    LoopbackPeer peer([](int fd) {
        std::uint8_t b;
        LoopbackPeer::readExactly(fd, &b, 1, 3000);  // holds the connection without answering
    });
    DiagnosticsCapture diag;
    ZoTCPIP socket;
    ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
    socket.setReadTimeout(0, 300000);
    char buffer[8];
    std::size_t n = 99;
    auto start = Clock::now();
    EXPECT_EQ(socket.receive(buffer, sizeof buffer, n), ZoSock::kTimeout);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(socket.isConnected());
    EXPECT_EQ(diag.list().size(), 0u);
    std::uint8_t done = 0;
    socket.send(&done, 1);
}

TEST(ZoTCPIPTransfer, OutOfBandByteReachesThePeerAsUrgentData)
{
    std::uint8_t urgent = 0xFF;
    std::vector<std::uint8_t> inline_;
    LoopbackPeer peer([&](int fd) {
        LoopbackPeer::readUrgentByte(fd, urgent);
        inline_ = LoopbackPeer::readAvailable(fd, 3);
    });
    ZoTCPIP socket;
    ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
    const std::uint8_t cancel = 0;
    ASSERT_EQ(socket.send(&cancel, 1, true), ZoSock::kOk);
    ASSERT_EQ(socket.send("abc", 3), ZoSock::kOk);
    ASSERT_TRUE(peer.waitForConnections(1));
    EXPECT_EQ(urgent, 0);
    // The urgent byte left the ordinary stream: the peer reads only what was sent in-band.
    EXPECT_EQ(inline_, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST(ZoTCPIPLifecycle, CloseNoSocketAndSilentMode)
{
    LoopbackPeer peer(echoOnce());
    DiagnosticsCapture diag;
    ZoTCPIP socket;
    ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
    EXPECT_GE(socket.handle(), 0);
    EXPECT_EQ(socket.close(), ZoSock::kOk);
    EXPECT_EQ(socket.handle(), -1);
    EXPECT_EQ(socket.close(), ZoSock::kOk);  // nothing open: still success
    EXPECT_EQ(diag.list().size(), 0u);

    std::size_t n = 0;
    char b;
    EXPECT_EQ(socket.send("x", 1), ZoSock::kLost);
    expectLastPosted(diag, kMsgConnectionLost, "08S01", 27);
    EXPECT_EQ(socket.receive(&b, 1, n), ZoSock::kLost);

    // With raising off, failures return their codes and post nothing.
    diag.list().clear();
    socket.setRaiseErrors(false);
    EXPECT_EQ(socket.send("x", 1), ZoSock::kLost);
    EXPECT_EQ(socket.connect("127.0.0.1"), ZoSock::kSocketError);
    EXPECT_EQ(socket.connect(nullptr), ZoSock::kSocketError);
    EXPECT_EQ(diag.list().size(), 0u);

    // The object connects again after a close.
    socket.setRaiseErrors(true);
    ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
    EXPECT_TRUE(socket.isConnected());
}

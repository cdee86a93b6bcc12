// The SQLI buffer over a real TCP socket, against loopback peers written here: a request and a
// reply that travel in pieces, a peer that closes mid-reply, a reply that never comes, the
// cancel byte sent from the timeout path, and the login secret kept out of the packet log.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "foundation/zotcpip.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLICommunication.h"
#include "support/diagnostics_capture.h"
#include "support/loopback_peer.h"
#include "support/scripted_sock.h"
#include "support/temp_cwd.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

struct Session {
    ZoTCPIP socket;
    SQLICommunication comm;
    explicit Session(const LoopbackPeer& peer)
    {
        EXPECT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
        comm.setSocket(&socket);
        comm.allocateBuffer();
    }
};
}  // namespace

TEST(SQLIOverTCP, RequestAndReplyInPieces)
{
    constexpr std::size_t kPayload = 200000;
    Bytes request;
    LoopbackPeer peer([&](int fd) {
        request = LoopbackPeer::readAvailable(fd, kPayload + 4, 10000);
        const Bytes reply = WireBytes().u16(99).u16(1).u16(2).u16(3).u16(14).u16(0).u32(5).text("row42", true).u16(12);
        for (std::size_t at = 0; at < reply.size(); at += 3) {
            LoopbackPeer::writeAll(fd, reply.data() + at, std::min<std::size_t>(3, reply.size() - at));
            ::usleep(2000);
        }
    });
    Session s(peer);
    s.comm.startRequest();
    s.comm.putU16(sqliCode(SQLI_MSG_BIND));
    const std::string payload(kPayload, 'p');
    s.comm.putBytes(payload.data(), payload.size());
    s.comm.putU16(sqliCode(SQLI_MSG_END));
    ASSERT_EQ(s.comm.flushRequest(true), SQLI_OK);

    char row[8];
    ASSERT_EQ(s.comm.getU16(), sqliCode(SQLI_MSG_TRANSACTION_STATUS));
    EXPECT_EQ(s.comm.getU16() + s.comm.getU16() + s.comm.getU16(), 6);
    ASSERT_EQ(s.comm.getU16(), sqliCode(SQLI_MSG_TUPLE));
    s.comm.skip(2);
    EXPECT_EQ(s.comm.getU32(), 5u);
    EXPECT_EQ(s.comm.getString(row, sizeof row), 5u);
    EXPECT_STREQ(row, "row42");
    EXPECT_EQ(s.comm.getU16(), sqliCode(SQLI_MSG_END));
    EXPECT_EQ(s.comm.status(), SQLI_OK);

    ASSERT_TRUE(peer.waitForConnections(1));
    ASSERT_EQ(request.size(), kPayload + 4);
    EXPECT_EQ(request.front(), 0);
    EXPECT_EQ(request[1], 5);
    EXPECT_EQ(request.back(), 12);
}

TEST(SQLIOverTCP, PeerThatClosesMidReply)
{
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::readAvailable(fd, 2);
        const Bytes half = WireBytes().u16(15).u16(0).u8(0);
        LoopbackPeer::writeAll(fd, half.data(), half.size());
    });
    DiagnosticsCapture diag;
    Session s(peer);
    s.comm.putU16(12);
    ASSERT_EQ(s.comm.flushRequest(true), SQLI_OK);
    EXPECT_EQ(s.comm.getU16(), 15);
    s.comm.skip(2);
    EXPECT_EQ(s.comm.getU32(), 0u);
    EXPECT_EQ(s.comm.status(), SQLI_NO_SOCKET);
    EXPECT_FALSE(s.socket.isConnected());
    // The socket layer reports the lost connection itself; the client only returns its code.
    EXPECT_EQ(diag.messageIds(), (std::vector<std::uint32_t>{kMsgConnectionLost}));
}

TEST(SQLIOverTCP, ReplyThatNeverComesEndsWhenTheCallbackGivesUp)
{
    LoopbackPeer peer([](int fd) { LoopbackPeer::readAvailable(fd, 1u << 20, 2000); });
    DiagnosticsCapture diag;
    Session s(peer);
    s.socket.setReadTimeout(0, 100000);
    int calls = 0;
    s.comm.setCancelCallback([](void* argument) -> std::int32_t { return ++*static_cast<int*>(argument) == 3; },
                             &calls);
    s.comm.putU16(12);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s.comm.flushRequest(true), SQLI_CANCELLED);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(diag.list().size(), 0u);
    EXPECT_TRUE(s.socket.isConnected());
}

TEST(SQLIOverTCP, CancelByteFromTheTimeoutPathThenTheServersAnswer)
{
    std::uint8_t urgent = 0xFF;
    LoopbackPeer peer([&](int fd) {
        LoopbackPeer::readAvailable(fd, 4);
        // A long-running request: the peer answers only once the cancel byte arrived.
        if (!LoopbackPeer::readUrgentByte(fd, urgent))
            return;
        const Bytes reply =
            WireBytes().u16(13).u16(static_cast<std::uint16_t>(-213)).u16(0).u16(0).text("", true).u16(12);
        LoopbackPeer::writeAll(fd, reply.data(), reply.size());
    });
    Session s(peer);
    s.socket.setReadTimeout(0, 50000);
    struct Waiter {
        SQLICommunication* comm;
        int timeouts = 0;
        SQLIResult cancel = 1;
    } waiter{&s.comm};
    // Like the driver's callback: send the cancel byte once, then keep waiting for the answer.
    s.comm.setCancelCallback(
        [](void* argument) -> std::int32_t {
            auto* w = static_cast<Waiter*>(argument);
            if (w->timeouts++ == 0)
                w->cancel = w->comm->sendCancelByte();
            return w->cancel == SQLI_OK ? 0 : 1;
        },
        &waiter);
    s.comm.startRequest();
    s.comm.putU16(sqliCode(SQLI_MSG_EXECUTE));
    s.comm.putU16(sqliCode(SQLI_MSG_END));
    EXPECT_EQ(s.comm.flushRequest(true), -213);
    EXPECT_EQ(waiter.cancel, SQLI_OK);
    EXPECT_GE(waiter.timeouts, 1);
    ASSERT_TRUE(peer.waitForConnections(1));
    EXPECT_EQ(urgent, 0);
    EXPECT_EQ(s.comm.getU16(), sqliCode(SQLI_MSG_END));
    EXPECT_EQ(s.comm.status(), SQLI_OK);
}

// A callback that asks for the cancel at every read timeout, as the driver's does while the
// cancel flag stays set: the server gets one cancel byte per request. The peer reads urgent data
// inline, so every cancel byte that reached it is counted, a second one included (TCP keeps only
// one urgent byte; an earlier one would otherwise have entered the request stream).
TEST(SQLIOverTCP, TheCancelByteReachesTheServerOncePerRequest)
{
    constexpr int kRequests = 2;
    std::vector<std::size_t> cancelBytes;
    LoopbackPeer peer([&](int fd) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
        for (int request = 0; request < kRequests; ++request) {
            Bytes got = LoopbackPeer::readAvailable(fd, 4);
            if (got.size() < 4)
                return;
            // Everything that arrives within many of the client's read timeouts after the request.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
            for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
                const int left =
                    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count());
                const Bytes more = LoopbackPeer::readAvailable(fd, 1, std::max(left, 1));
                got.insert(got.end(), more.begin(), more.end());
            }
            cancelBytes.push_back(got.size() - 4);
            const Bytes reply =
                WireBytes().u16(13).u16(static_cast<std::uint16_t>(-213)).u16(0).u16(0).text("", true).u16(12);
            LoopbackPeer::writeAll(fd, reply.data(), reply.size());
        }
    });
    Session s(peer);
    s.socket.setReadTimeout(0, 20000);
    s.comm.setCancelCallback([](void*) -> std::int32_t { return SQLI_CANCEL_SEND; }, nullptr);
    for (int request = 0; request < kRequests; ++request) {
        SCOPED_TRACE(request);
        s.comm.startRequest();
        s.comm.putU16(sqliCode(SQLI_MSG_EXECUTE));
        s.comm.putU16(sqliCode(SQLI_MSG_END));
        EXPECT_EQ(s.comm.flushRequest(true), -213);
        EXPECT_EQ(s.comm.getU16(), sqliCode(SQLI_MSG_END));
    }
    ASSERT_TRUE(peer.waitForConnections(1));
    EXPECT_EQ(cancelBytes, std::vector<std::size_t>(kRequests, 1));
}

TEST(SQLIOverTCP, SecretTextIsMaskedInThePacketLog)
{
    LoopbackPeer peer([](int fd) { LoopbackPeer::readAvailable(fd, 1u << 16, 500); });
    TempWorkingDirectory dir;
    {
        Session s(peer);
        s.socket.setPacketLog(1);
        s.comm.startRequest();
        s.comm.putStringNul("informix");
        s.comm.putSecretStringNul("Zq9#secret");
        s.comm.putU16(sqliCode(SQLI_MSG_LOGIN_END));
        ASSERT_EQ(s.comm.flushRequest(false), SQLI_OK);
        s.socket.close();
    }
    const std::string text = dir.read("0.out");
    ASSERT_NE(text.find("Sending 26 bytes"), std::string::npos) << text;
    // The hex cells of the dump, in order: every byte of the request except the ten secret ones.
    std::vector<std::string> cells;
    std::size_t at = text.find("EBCDIC\r\n") + 8;
    for (std::size_t eol; (eol = text.find("\r\n", at)) != std::string::npos && eol > at; at = eol + 2) {
        std::string hex = text.substr(at, text.find('\t', at) - at);
        for (std::size_t i = 0; i + 2 <= hex.size(); i += 3)
            if (hex[i] != ' ')
                cells.push_back(hex.substr(i, 2));
    }
    ASSERT_EQ(cells.size(), 26u);
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(cells[i] == "**", i >= 13 && i < 23) << i;
    EXPECT_EQ(cells[2], "69");  // "informix" is not secret
    EXPECT_EQ(text.find("s e c r e t"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

// The login packet as it leaves the session: its length field against the packet's bytes, the
// environment pairs the options add, and the packet log of a login against the test server,
// which must hold the password neither as text nor as hex and must be private to its owner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "sqli/SQLIClientAPI.h"
#include "support/ifx_session.h"
#include "support/loopback_peer.h"
#include "support/scripted_sock.h"
#include "support/temp_cwd.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

std::uint16_t u16At(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }

// A peer that keeps the login packet and refuses the login, so no probe follows.
struct PacketCatcher {
    Bytes packet;
    LoopbackPeer peer{[this](int fd) {
        std::uint8_t length[2];
        if (!LoopbackPeer::readExactly(fd, length, 2))
            return;
        packet.assign(length, length + 2);
        packet.resize(std::size_t{length[0]} << 8 | length[1]);
        if (packet.size() < 2 || !LoopbackPeer::readExactly(fd, packet.data() + 2, packet.size() - 2))
            return;
        const Bytes reply = WireBytes()
                                .u16(0)
                                .raw(std::string(34, '\0'))
                                .text("Peer Server Version 9.40.T1", false)
                                .text("h", false)
                                .text("t", false)
                                .raw(std::string(50, '\0'))
                                .u16(static_cast<std::uint16_t>(-951));
        LoopbackPeer::writeAll(fd, reply.data(), reply.size());
    }};
};
}  // namespace

TEST(SQLILoginPacket, LengthFieldAndEnvironmentPairs)
{
    struct Case {
        bool delimident;
        const char* locale;
        std::size_t extra;
        std::uint16_t pairs;
    };
    constexpr Case kCases[] = {
        {false, nullptr, 0, 10}, {false, "", 0, 10},          {false, "de_DE.819", 24, 11},
        {true, nullptr, 19, 11}, {true, "de_DE.819", 43, 12},
    };
    const std::string user = "usr", password = "secret", server = "ol_srv", database = "stores7";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.extra);
        PacketCatcher catcher;
        ASSERT_TRUE(catcher.peer.ok());
        SQLIClientAPI session;
        session.setDelimitedIdentifiers(c.delimident);
        const std::string port = std::to_string(catcher.peer.port());
        EXPECT_EQ(session.login("127.0.0.1", port.c_str(), server.c_str(), database.c_str(), user.c_str(),
                                password.c_str(), c.locale, 0),
                  -951);
        ASSERT_TRUE(catcher.peer.waitForConnections(1));
        const Bytes& p = catcher.packet;
        const std::size_t expected = user.size() + password.size() + server.size() + database.size() + 294 + c.extra;
        ASSERT_EQ(p.size(), expected);
        EXPECT_EQ(u16At(p, 0), expected);
        EXPECT_EQ(std::string(p.begin() + 16, p.begin() + 21), "IEEEI");
        // The user right after the fixed block, in the terminated form.
        EXPECT_EQ(u16At(p, 79), user.size() + 1);
        EXPECT_EQ(std::string(p.begin() + 81, p.begin() + 81 + user.size()), user);
        EXPECT_EQ(p[81 + user.size()], 0);
        const std::size_t environment =
            79 + (user.size() + 3) + (password.size() + 3) + 32 + (server.size() + 3) + (database.size() + 3) + 8;
        EXPECT_EQ(u16At(p, environment), 106);
        EXPECT_EQ(u16At(p, environment + 2), c.pairs);
        EXPECT_EQ(u16At(p, p.size() - 2), 127);
    }
}

namespace {
// The bytes and the text of every dump row of a packet log, in order; masked cells become '*'.
struct DumpStreams {
    std::string bytes, text;
    std::size_t masked = 0;
};

DumpStreams readDump(const std::string& log)
{
    DumpStreams out;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t stop = log.find('\n', start);
        if (stop == std::string::npos)
            stop = log.size();
        std::string line = log.substr(start, stop - start);
        start = stop + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos || tab2 == tab1 + 1 ||
            line.find('\t', tab2 + 1) != std::string::npos)
            continue;
        const std::string hex = line.substr(0, tab1), text = line.substr(tab1 + 1, tab2 - tab1 - 1);
        for (std::size_t i = 0; i + 2 <= hex.size(); i += 3) {
            if (hex.compare(i, 2, "**") == 0) {
                out.bytes += '*';
                ++out.masked;
            } else if (hex[i] != ' ') {
                out.bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
        }
        for (std::size_t i = 0; i < text.size(); i += 2)
            out.text += text[i];
    }
    return out;
}
}  // namespace

TEST(SQLILoginPacket, PacketLogHoldsNoPasswordAndIsPrivate)
{
    const std::string password = "Pw-4711-secret";
    auto server = ifxsession::startServer({.users = {{"alice", password}}});
    TempWorkingDirectory dir;
    {
        SQLIClientAPI session;
        ASSERT_EQ(ifxsession::logIn(session, *server, {.user = "alice", .password = password.c_str(), .packetLog = 1}),
                  SQLI_OK);
        EXPECT_EQ(session.closeSession(), SQLI_OK);
    }
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() + "/0.out").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string log = dir.read("0.out");
    const DumpStreams dump = readDump(log);
    // The dump was read: the user name is there as bytes and as text, the password masked.
    EXPECT_NE(dump.bytes.find("alice"), std::string::npos);
    EXPECT_NE(dump.text.find("alice"), std::string::npos);
    EXPECT_EQ(dump.masked, password.size());
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(dump.bytes.find(password.substr(0, 4)), std::string::npos);
    EXPECT_EQ(dump.text.find(password.substr(0, 4)), std::string::npos);
}

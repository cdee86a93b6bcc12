// Tests of the packet log: the dump layout, the header-only level, masking of secret bytes,
// the file's mode and name, and that an existing file or link is never overwritten.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "foundation/zopacketlog.h"
#include "foundation/zotcpip.h"
#include "support/loopback_peer.h"
#include "support/temp_cwd.h"

namespace {
// A peer script that takes in what the socket sends and answers nothing. The tests above the
// socket level write to a ZoPacketLog directly; the others go through ZoTCPIP connected to this
// peer and then read the numbered .out file from a temporary working directory. The log has to be
// closed, or its socket gone or closed, before the file is compared.
LoopbackPeer::Script drain()
{
    return [](int fd) { LoopbackPeer::readAvailable(fd, 1u << 20, 500); };
}

void writeFile(const std::string& name, const std::string& content)
{
    std::ofstream(name, std::ios::binary) << content;
}
}  // namespace

TEST(ZoPacketLog, TwentyByteDumpHasThreeRowsAndAClosingEmptyLine)
{
    TempWorkingDirectory dir;
    ZoPacketLog log;
    ASSERT_TRUE(log.open());
    // Twenty bytes make rows of 8, 8 and 4. The values are chosen so that the two text columns
    // disagree: 0xC1 is a dot in ASCII but A in EBCDIC, 0x5C is a backslash in one and an asterisk
    // in the other.
    const std::uint8_t data[20] = {0x41, 0x00, 0xC1, 0x7F, 0x80, 0x20, 0xF0, 0x5C, 'h',  'e',
                                   'l',  'l',  'o',  ' ',  'w',  'o',  0x81, 0xE9, 0x4B, 0xFF};
    // 1234 is the number shown in brackets, true asks for the dump, and the empty list means no
    // bytes are masked.
    log.writeSend(data, sizeof data, 1234, true, {});
    log.close();
    // ASCII cells print every byte from 0x20 to 0x7F as it is; the last row has four blank cells.
    const std::string expected = "Sending 20 bytes [1234]\r\n"
                                 "HEX\t\t\t\tASCII\t\t\tEBCDIC\r\n"
                                 "41 00 C1 7F 80 20 F0 5C \tA . . \x7f .   . \\ \t. . A \" . . 0 * \r\n"
                                 "68 65 6C 6C 6F 20 77 6F \th e l l o   w o \t. . % % ? . . ? \r\n"
                                 "81 E9 4B FF             \t. . K .         \ta Z . .         \r\n"
                                 "\r\n";
    EXPECT_EQ(dir.read("0.out"), expected);
}

TEST(ZoPacketLog, ReceiveLineAndEmptyDump)
{
    TempWorkingDirectory dir;
    ZoPacketLog log;
    ASSERT_TRUE(log.open());
    // A null pointer is allowed with length 0: the dump then has its column heading and closing
    // empty line but no rows. The second call passes false and leaves just the one line.
    log.writeReceive(nullptr, 0, 32768, 5, true);
    log.writeReceive(reinterpret_cast<const std::uint8_t*>("ok"), 2, 32768, 6, false);
    log.close();
    EXPECT_EQ(dir.read("0.out"),
              "Reading 0 bytes (requested 32768) [5]\r\nHEX\t\t\t\tASCII\t\t\tEBCDIC\r\n\r\n"
              "Reading 2 bytes (requested 32768) [6]\r\n");
}

TEST(ZoPacketLog, EbcdicTable)
{
    // EBCDIC letters come in separate runs, so the table probes their ends: 0x89 is i, 0x8A is
    // nothing printable and 0x91 continues with j. 0xF9 and 0xFA do the same for the digits, 0x40
    // and 0x41 for the blank.
    const std::pair<std::uint8_t, char> cases[] = {
        {0x40, ' '}, {0x4C, '<'}, {0x7C, '@'}, {0x7D, '\''}, {0x7F, '"'}, {0xB9, '`'}, {0x81, 'a'},
        {0x89, 'i'}, {0x8A, '.'}, {0x91, 'j'}, {0xA2, 's'},  {0xA9, 'z'}, {0xC1, 'A'}, {0xD9, 'R'},
        {0xE2, 'S'}, {0xF0, '0'}, {0xF9, '9'}, {0xFA, '.'},  {0x00, '.'}, {0x41, '.'},
    };
    // The cast makes a failure print the byte as a number instead of a character.
    for (auto [byte, c] : cases)
        EXPECT_EQ(ebcdicToAscii(byte), c) << int(byte);
}

TEST(ZoPacketLogSocket, LevelsAndBufferLines)
{
    LoopbackPeer peer(drain());
    // Level 1 logs the headings with dumps, level 3 the headings alone. Each turn has a fresh
    // directory, so the file is 0.out both times.
    for (std::uint16_t level : {1, 3}) {
        SCOPED_TRACE(level);
        TempWorkingDirectory dir;
        {
            ZoTCPIP socket;
            socket.setPacketLog(level);
            // The receive buffer is asked to be 1 MiB, the 1048576 in the log line below; 0
            // requests no send size, so that buffer is merely reported.
            socket.setWantedBufferSizes(1u << 20, 0);
            ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
            ASSERT_EQ(socket.send("01234567890123456789", 20), ZoSock::kOk);
            // At least, not equal: Linux doubles the size it is asked for and reports the doubled
            // value.
            EXPECT_GE(socket.actualReceiveBuffer(), 1u << 20);
            socket.close();
        }
        std::string text = dir.read("0.out");
        EXPECT_THAT(text, testing::ContainsRegex("(Changed|Failed to change) SO_RCVBUF from [0-9]+ to 1048576\r\n"));
        EXPECT_THAT(text, testing::ContainsRegex("SO_SNDBUF is [0-9]+\r\n"));
        EXPECT_THAT(text, testing::ContainsRegex("Sending 20 bytes \\[[0-9]+\\]\r\n"));
        // Compares two truth values, so the test fails both when level 1 lacks a dump and when
        // level 3 has one.
        EXPECT_EQ(text.find("HEX") != std::string::npos, level == 1);
    }
}

TEST(ZoPacketLogSocket, SecretBytesNeverReachTheLog)
{
    LoopbackPeer peer(drain());
    TempWorkingDirectory dir;
    const std::string secret = "Pa55w0rd!";
    const std::string packet = "\x01\x02user\x00" + secret + std::string("\x00tail", 5);
    const ZoByteRange ranges[] = {{7, secret.size()}};
    {
        ZoTCPIP socket;
        socket.setPacketLog(1);
        ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
        ASSERT_EQ(socket.send(packet.data(), packet.size(), false, ranges), ZoSock::kOk);
        socket.close();
    }
    const std::string text = dir.read("0.out");
    // An empty log would pass every "not found" check below, so it has to be ruled out first.
    ASSERT_FALSE(text.empty());
    // Neither the hex run, nor the dump's spaced text, nor the plain text of the secret.
    EXPECT_EQ(text.find("50 61 35 35"), std::string::npos) << text;
    EXPECT_EQ(text.find("P a 5 5"), std::string::npos) << text;
    EXPECT_EQ(text.find("Pa55"), std::string::npos) << text;
    std::size_t masked = 0;
    // A masked byte appears as "** " in the hex column. Moving on by 3 steps over one whole cell,
    // so each is counted once.
    for (std::size_t at = text.find("** "); at != std::string::npos; at = text.find("** ", at + 3))
        ++masked;
    EXPECT_EQ(masked, secret.size());
    // The rest of the packet is still logged.
    EXPECT_NE(text.find("75 73 65 72"), std::string::npos);
    EXPECT_NE(text.find("t a i l"), std::string::npos);
}

TEST(ZoPacketLogFile, PrivateModeAndNeverOverwritten)
{
    TempWorkingDirectory dir;
    ::umask(022);
    writeFile("0.out", "an older log");
    writeFile("victim", "must stay");
    // Opening 1.out for writing in the ordinary way would follow the link and change victim.
    ASSERT_EQ(::symlink("victim", "1.out"), 0);

    ZoPacketLog first, second;
    // 0.out is a file and 1.out a link, so both names count as taken and the first log gets 2.out.
    // The second finds that one in use as well and gets 3.out.
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());  // two logs at once in one directory
    first.writeLine("first\r\n");
    second.writeLine("second\r\n");
    first.close();
    second.close();

    EXPECT_EQ(dir.read("0.out"), "an older log");
    EXPECT_EQ(dir.read("victim"), "must stay");
    EXPECT_EQ(dir.read("2.out"), "first\r\n");
    EXPECT_EQ(dir.read("3.out"), "second\r\n");
    for (const char* name : {"2.out", "3.out"}) {
        struct stat info {};
        ASSERT_EQ(::stat(name, &info), 0);
        // Under the umask set above, a file created with the usual 0666 would end up as 0644; 0600
        // therefore has to be requested by the log itself.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST(ZoPacketLogFile, OneLogSpansReconnectsAndLevelZeroClosesIt)
{
    LoopbackPeer peer(drain());
    TempWorkingDirectory dir;
    ZoTCPIP socket;
    // The log belongs to the socket object, not to a connection: closing and connecting again
    // continues 0.out, and a new log for the second connection would show up as 1.out.
    socket.setPacketLog(3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
        socket.send("x", 1);
        socket.close();
    }
    EXPECT_TRUE(socket.packetLogOpen());
    socket.setPacketLog(0);
    EXPECT_FALSE(socket.packetLogOpen());
    EXPECT_FALSE(dir.exists("1.out"));
    const std::string text = dir.read("0.out");
    std::size_t lines = 0;
    for (std::size_t at = text.find("Sending 1 bytes"); at != std::string::npos;
         at = text.find("Sending 1 bytes", at + 1))
        ++lines;
    // Level 3 writes one line per send, and both connections sent one byte.
    EXPECT_EQ(lines, 2u);
}

TEST(ZoPacketLogFile, UnwritableDirectoryLeavesTheSocketWorking)
{
    // Root is not held back by directory permissions, so the failure could not be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any directory";
    TempWorkingDirectory dir;
    // 0500 lets the process enter and list the directory but not create files in it. Write
    // permission is given back at the end so that the directory can be cleaned up.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    LoopbackPeer peer(drain());
    ZoTCPIP socket;
    socket.setPacketLog(1);
    EXPECT_FALSE(socket.packetLogOpen());
    ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
    EXPECT_EQ(socket.send("x", 1), ZoSock::kOk);
    ::chmod(dir.path().c_str(), 0700);
}

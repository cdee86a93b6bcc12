// The cancel byte sent by another thread while the owner waits for a reply on the same socket
// and buffer, with the packet log on: the waiting reply is read whole and both threads log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "foundation/zotcpip.h"
#include "sqli/SQLICommunication.h"
#include "support/loopback_peer.h"
#include "support/scripted_sock.h"
#include "support/temp_cwd.h"

TEST(SQLICancelThreads, CancelFromAnotherThreadWhileAReceiveWaits)
{
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::readAvailable(fd, 4);
        std::uint8_t urgent = 0xFF;
        if (!LoopbackPeer::readUrgentByte(fd, urgent) || urgent != 0)
            return;
        const std::vector<std::uint8_t> reply =
            WireBytes().u16(13).u16(static_cast<std::uint16_t>(-213)).u16(0).u16(0).text("", true).u16(12);
        LoopbackPeer::writeAll(fd, reply.data(), reply.size());
    });
    TempWorkingDirectory dir;
    ZoTCPIP socket;
    socket.setPacketLog(1);
    ASSERT_EQ(socket.connect(peer.address().c_str()), ZoSock::kOk);
    SQLICommunication comm;
    comm.setSocket(&socket);
    ASSERT_EQ(comm.allocateBuffer(), SQLI_OK);
    comm.putU16(sqliCode(SQLI_MSG_EXECUTE));
    comm.putU16(sqliCode(SQLI_MSG_END));

    SQLIResult cancel = SQLI_PROTOCOL_ERROR;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = comm.sendCancelByte();
    });
    SQLIResult rc = comm.flushRequest(true);  // waits without a read timeout
    canceller.join();
    EXPECT_EQ(cancel, SQLI_OK);
    EXPECT_EQ(rc, -213);
    socket.close();
    const std::string log = dir.read("0.out");
    EXPECT_NE(log.find("Sending 4 bytes"), std::string::npos);
    EXPECT_NE(log.find("Sending 1 bytes"), std::string::npos);
    EXPECT_NE(log.find("Reading 12 bytes"), std::string::npos);
}

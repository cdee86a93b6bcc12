// Arbitrary bytes as a server reply: the first bytes choose how the reply is cut into received
// blocks, the rest is walked element by element with every reader of the SQLI buffer. No read
// may leave the received bytes, no text may overrun its buffer, and every walk must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/zotcpip.h"
#include "sqli/SQLICommunication.h"

namespace {
// Hands the reply out in blocks whose sizes cycle through the given list; then the connection
// is lost. A zero size stands for a read timeout.
class FuzzSock : public ZoSock {
public:
    FuzzSock(const std::uint8_t* data, std::size_t size, const std::uint8_t* pieces, std::size_t pieceCount)
        : data_(data), size_(size), pieces_(pieces), pieceCount_(pieceCount)
    {
    }
    std::int32_t connect(const char*) override { return kOk; }
    std::int32_t close() override { return kOk; }
    using ZoSock::send;
    std::int32_t send(const void*, std::size_t, bool, std::span<const ZoByteRange>) override { return kOk; }
    std::int32_t receive(void* buffer, std::size_t capacity, std::size_t& received) override
    {
        received = 0;
        if (at_ >= size_ || ++receives_ > 100000)
            return kLost;
        std::size_t piece = pieceCount_ ? pieces_[next_++ % pieceCount_] : size_;
        if (piece == 0)
            return kTimeout;
        std::size_t n = piece * 97 % (size_ - at_ + 1);
        if (n == 0)
            n = 1;
        n = n < capacity ? n : capacity;
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        received = n;
        return kOk;
    }
    void releaseHandle() override {}

private:
    const std::uint8_t* data_;
    std::size_t size_;
    const std::uint8_t* pieces_;
    std::size_t pieceCount_;
    std::size_t at_ = 0;
    std::size_t next_ = 0;
    std::size_t receives_ = 0;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

int timeouts = 0;
std::int32_t giveUpAfterThree(void*) { return ++timeouts % 3 == 0; }

// One element: its code picks the readers, its own bytes their counts.
SQLIResult walkElement(SQLICommunication& comm, std::uint16_t code)
{
    char small[5];
    char large[300];
    std::size_t length = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::int64_t int8 = 0;
    std::uint8_t bytes[64];
    SQLIResult rc = SQLI_OK;
    switch (code == sqliCode(SQLI_MSG_ERROR) ? 0 : 1 + code % 8) {
    case 0: rc = comm.parseErrorReply(); break;
    case 1:
        rc = comm.getString(small, sizeof small, &length);
        check(rc != SQLI_OK || (length < sizeof small && small[length] == '\0'));
        break;
    case 2:
        rc = comm.getStringNoPad(large, sizeof large, &length);
        check(rc != SQLI_OK || (length < sizeof large && large[length] == '\0'));
        break;
    case 3:
        if ((rc = comm.getU16(u16)) == SQLI_OK)
            rc = comm.skip(u16);
        break;
    case 4:
        if ((rc = comm.getByte(bytes[0])) == SQLI_OK)
            rc = comm.getBytesPadded(bytes, bytes[0] % sizeof bytes);
        break;
    case 5: rc = comm.getInt8(int8); break;
    case 6:
        // A tuple: u16, u32 length bounded before use, the row bytes padded.
        if ((rc = comm.getU16(u16)) == SQLI_OK && (rc = comm.getU32(u32)) == SQLI_OK) {
            if (u32 > (1u << 20))
                return SQLI_PROTOCOL_ERROR;
            rc = comm.skip(u32 + (u32 & 1));
        }
        break;
    case 7:
        // Going back inside the block, never past its end.
        comm.setPosition(comm.position() > 2 ? comm.position() - 2 : 0);
        rc = comm.getU16(u16);
        break;
    default: rc = comm.getString(nullptr, 0, &length); break;
    }
    check(comm.position() <= comm.end() && comm.end() <= comm.capacity());
    return rc;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t pieceCount = data[0] % 8;
    if (size < 1 + pieceCount)
        return 0;
    const std::uint8_t* pieces = data + 1;
    FuzzSock sock(data + 1 + pieceCount, size - 1 - pieceCount, pieces, pieceCount);
    SQLICommunication comm;
    comm.setSocket(&sock);
    comm.setCancelCallback(giveUpAfterThree, nullptr);
    if (comm.allocateBuffer() != SQLI_OK)
        return 0;
    comm.putU16(sqliCode(SQLI_MSG_END));
    SQLIResult rc = comm.flushRequest(true);
    if (rc != SQLI_OK)
        check(comm.lastErrorText()[SQLICommunication::kErrorTextLimit] == '\0');
    for (int elements = 0; rc >= 0 && elements < 10000; ++elements) {
        std::uint16_t code = 0;
        if ((rc = comm.getU16(code)) != SQLI_OK || code == sqliCode(SQLI_MSG_END))
            break;
        rc = walkElement(comm, code);
    }
    comm.sendCancelByte();
    return 0;
}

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

// One element: its code picks the readers, its own bytes their counts. After the first failure
// every reader must yield zeros and empty texts.
SQLIResult walkElement(SQLICommunication& comm, std::uint16_t code)
{
    char small[5];
    char large[300];
    std::size_t length = 0;
    std::uint8_t bytes[64];
    switch (code == sqliCode(SQLI_MSG_ERROR) ? 0 : 1 + code % 8) {
    case 0: comm.parseErrorReply(); break;
    case 1:
        length = comm.getString(small, sizeof small);
        check(length < sizeof small && small[length] == '\0' && (comm.ok() || length == 0));
        break;
    case 2:
        length = comm.getStringNoPad(large, sizeof large);
        check(length < sizeof large && large[length] == '\0' && (comm.ok() || length == 0));
        break;
    case 3: comm.skip(comm.getU16()); break;
    case 4: comm.getBytesPadded(bytes, comm.getByte() % sizeof bytes); break;
    case 5: check(comm.getInt8() == 0 || comm.ok()); break;
    case 6: {
        // A tuple: u16, u32 length bounded before use, the row bytes padded.
        comm.skip(2);
        const std::uint32_t rowLength = comm.getU32();
        if (rowLength > (1u << 20))
            return comm.fail(SQLI_PROTOCOL_ERROR);
        comm.skip(rowLength + (rowLength & 1));
        break;
    }
    case 7:
        // Going back inside the block, never past its end.
        comm.setPosition(comm.position() > 2 ? comm.position() - 2 : 0);
        check(comm.getU16() == 0 || comm.ok());
        break;
    default: comm.getString(nullptr, 0); break;
    }
    check(comm.position() <= comm.end() && comm.end() <= comm.capacity());
    return comm.status();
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
        const std::uint16_t code = comm.getU16();
        if (!comm.ok() || code == sqliCode(SQLI_MSG_END))
            break;
        rc = walkElement(comm, code);
    }
    // Once failed, the buffer stays failed and reads nothing more.
    if (!comm.ok()) {
        const SQLIResult kept = comm.status();
        check(comm.getU32() == 0 && comm.getString(nullptr, 0) == 0 && comm.status() == kept);
    }
    comm.sendCancelByte();
    return 0;
}

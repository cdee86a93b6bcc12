// Large-object exchanges against scripted replies built from their byte layouts: a BYTE/TEXT
// value read into a buffer too small for it (and the reply still read to its end), smart-object
// reads with and without an offset, the open routine's two requests, BLOB and CLOB parameters
// written in 32000-byte pieces, and the release of every object made, a failed execution
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/tzmessageids.h"
#include "sqli/SQLIBlob.h"
#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "support/scripted_sock.h"
#include "support/sqli_values.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t n, unsigned seed = 7)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 8));
    return b;
}

WireBytes& piece(WireBytes& w, const Bytes& value, std::size_t at, std::size_t n)
{
    w.u16(static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        w.u8(value[at + i]);
    if (n & 1)
        w.u8(0);
    return w;
}

// The value as a BYTE/TEXT reply: pieces [39][n] of `size` bytes, the end piece and END.
Bytes byteTextReply(const Bytes& value, std::size_t size)
{
    WireBytes w;
    for (std::size_t at = 0; at < value.size(); at += size) {
        w.u16(39);
        piece(w, value, at, std::min(size, value.size() - at));
    }
    return w.u16(39).u16(0).u16(12);
}

// A LOB_DATA read reply announcing `total` and carrying it in pieces of `size`.
Bytes readReply(const Bytes& value, std::size_t size)
{
    WireBytes w;
    w.u16(97).u16(0).u32(static_cast<std::uint32_t>(value.size()));
    for (std::size_t at = 0; at < value.size(); at += size)
        piece(w, value, at, std::min(size, value.size() - at));
    return w.u16(12);
}

Bytes routineHandle(std::uint32_t handle) { return WireBytes().u16(101).u32(handle).u16(12); }
Bytes integerResult(std::uint32_t value)
{
    return WireBytes().u16(103).u16(1).u16(2).u16(0).u16(0x0A00).u32(value).u16(12);
}
Bytes createResult(std::uint8_t tag, std::uint32_t descriptor)
{
    WireBytes w;
    w.u16(103).u16(2).u16(44).u16(0).u16(0).u16(0).u16(0).u32(72);
    for (int i = 0; i < 72; ++i)
        w.u8(i == 0 ? tag : 0);
    return w.u16(2).u16(0).u16(0x0A00).u32(descriptor).u16(12);
}
Bytes serverError(std::int16_t sqlcode)
{
    return WireBytes().u16(13).u16(static_cast<std::uint16_t>(sqlcode)).u16(0).u16(0).u16(0).u16(12);
}

bool contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

std::size_t countOf(const Bytes& haystack, const std::string& text)
{
    std::size_t n = 0;
    for (auto it = haystack.begin(); (it = std::search(it, haystack.end(), text.begin(), text.end())) != haystack.end();
         ++it)
        ++n;
    return n;
}

// A statement lent a scripted socket: every reply is queued before the operation runs.
class SQLIBlobTest : public ::testing::Test {
protected:
    void SetUp() override { statement_.lend(&session_, &handler_, &sock_); }
    Bytes sentBytes() const
    {
        Bytes all;
        for (const auto& s : sock_.sent())
            all.insert(all.end(), s.bytes.begin(), s.bytes.end());
        return all;
    }
    std::uint32_t latestMessage() const
    {
        const SQLIErrorRecord* r = handler_.latestRecord();
        return r ? r->messageId() : 0;
    }

    SQLIClientAPI session_;
    SQLIErrorHandler handler_;
    ScriptedSock sock_;
    SQLICMDStatement statement_;
};
}  // namespace

TEST_F(SQLIBlobTest, ByteOrTextPiecesIntoAFixedOrAGrowingBuffer)
{
    const Bytes value = pattern(3001);
    Bytes descriptor(56, 0);
    descriptor[0] = 'T';
    sock_.data(byteTextReply(value, 1024)).data(byteTextReply(value, 1023)).data(WireBytes().u16(39).u16(0).u16(12));

    // A 3000-byte value into 1000 bytes: what fits is copied and the rest of the reply read.
    Bytes small(1000, 0xEE);
    SQLIFixedSink fixed(small.data(), small.size());
    std::size_t copied = 0;
    ASSERT_EQ(statement_.readByteOrText(descriptor.data(), fixed, copied), SQLI_OK);
    EXPECT_EQ(copied, 1000u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), value.begin()));

    // Odd pieces carry a pad byte the reader must skip: the next reply is read in step.
    std::string whole;
    SQLIGrowingSink growing(whole);
    ASSERT_EQ(statement_.readByteOrText(descriptor.data(), growing, copied), SQLI_OK);
    EXPECT_EQ(copied, value.size());
    EXPECT_EQ(Bytes(whole.begin(), whole.end()), value);

    // An empty value is the end piece alone.
    SQLIGrowingSink again(whole);
    ASSERT_EQ(statement_.readByteOrText(descriptor.data(), again, copied), SQLI_OK);
    EXPECT_EQ(copied, 0u);
    EXPECT_TRUE(whole.empty());

    WireBytes request;
    request.u16(4).u16(0).u16(38);
    for (std::uint8_t b : descriptor)
        request.u8(b);
    request.u16(12);
    ASSERT_EQ(sock_.sent().size(), 3u);
    EXPECT_EQ(sock_.sent()[0].bytes, request.bytes());
}

TEST_F(SQLIBlobTest, SmartObjectReadsWithAndWithoutAnOffset)
{
    struct Case {
        std::uint64_t offset;
        std::size_t valueSize, pieceSize, bufferSize;
        Bytes request;
    };
    const std::vector<Case> cases = {
        {0, 12, 12, 100, WireBytes().u16(97).u16(0).u16(3).u32(100).u16(1024).u16(12)},
        {70000, 3000, 1024, 1000,
         WireBytes().u16(97).u16(2).u16(3).u32(1000).u16(1024).u16(0x1300).u32(0).u32(70000).u16(12)},
        {0, 0, 1, 10, WireBytes().u16(97).u16(0).u16(3).u32(10).u16(1024).u16(12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ScriptedSock sock;
        statement_.lend(&session_, &handler_, &sock);
        const Bytes value = pattern(c.valueSize, static_cast<unsigned>(c.offset));
        sock.data(readReply(value, c.pieceSize));
        Bytes buffer(c.bufferSize, 0);
        SQLIFixedSink sink(buffer.data(), buffer.size());
        SQLISmartLobRead record{.descriptor = 3};
        std::size_t copied = 0;
        std::uint32_t total = 0;
        ASSERT_EQ(
            statement_.readSmartLob(record, c.offset, static_cast<std::uint32_t>(c.bufferSize), sink, copied, total),
            SQLI_OK);
        const std::size_t expected = std::min(c.valueSize, c.bufferSize);
        EXPECT_EQ(copied, expected);
        EXPECT_EQ(total, c.valueSize);
        EXPECT_EQ(record.readSoFar, c.valueSize);
        EXPECT_TRUE(std::equal(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(expected), buffer.begin()));
        ASSERT_EQ(sock.sent().size(), 1u);
        EXPECT_EQ(sock.sent()[0].bytes, c.request);
        EXPECT_EQ(sock.pending(), 0u);
    }
}

TEST_F(SQLIBlobTest, OpenAndCloseThroughTheirRoutines)
{
    sock_.data(routineHandle(0x11)).data(integerResult(5)).data(routineHandle(0x12)).data(integerResult(0));
    const Bytes handle = pattern(72);
    std::int32_t descriptor = 0;
    ASSERT_EQ(statement_.openSmartLob(handle.data(), descriptor), SQLI_OK);
    EXPECT_EQ(descriptor, 5);
    ASSERT_EQ(statement_.closeSmartLob(descriptor), SQLI_OK);

    ASSERT_EQ(sock_.sent().size(), 4u);
    EXPECT_EQ(sock_.sent()[0].bytes,
              WireBytes().u16(101).text("function informix.ifx_lo_open(blob,integer)", true).u16(0).u16(12).bytes());
    WireBytes call;
    call.u16(102).u32(0x11).u16(2).u16(0).u16(5).u16(2);
    call.u16(44).u16(0).text("blob", true).u16(0).u16(0).u32(72);
    for (std::uint8_t b : handle)
        call.u8(b);
    call.u16(2).u16(0).u16(0x0A00).u32(4).u16(12);
    EXPECT_EQ(sock_.sent()[1].bytes, call.bytes());
    EXPECT_EQ(
        sock_.sent()[3].bytes,
        WireBytes().u16(102).u32(0x12).u16(1).u16(0).u16(5).u16(1).u16(2).u16(0).u16(0x0A00).u32(5).u16(12).bytes());

    // A server error in the call is filed with its sqlcode.
    sock_.data(routineHandle(0x11)).data(serverError(-9810));
    EXPECT_EQ(statement_.openSmartLob(handle.data(), descriptor), -9810);
    EXPECT_EQ(latestMessage(), 10600u + 9810u);
    // An element out of place is a protocol failure.
    sock_.data(WireBytes().u16(103).u32(1).u16(12));
    EXPECT_EQ(statement_.openSmartLob(handle.data(), descriptor), SQLI_PROTOCOL_ERROR);
    EXPECT_EQ(latestMessage(), kMsgSqliProtocol);
}

// Each BLOB or CLOB value: create, write, close; then the EXECUTE with the handles; then a
// release for every object made.
TEST_F(SQLIBlobTest, ParametersAreWrittenInWholePiecesAndReleasedAfterwards)
{
    const Bytes clob = pattern(64000), blob = pattern(1);
    sqlivalues::Params p(4);
    p.large(0, SQLI_TYPE_TEXT, clob);
    p.set[0].extendedId = kSQLIExtendedClob;
    p.large(1, SQLI_TYPE_BYTE, {});
    p.set[1].extendedId = kSQLIExtendedBlob;
    p.set[1].lobData = "";  // empty, not missing
    p.large(2, SQLI_TYPE_BYTE, blob);
    p.set[2].extendedId = kSQLIExtendedBlob;
    p.null(3, SQLI_TYPE_TEXT);
    p.set[3].extendedId = kSQLIExtendedClob;
    for (std::uint8_t tag = 1; tag <= 3; ++tag) {
        sock_.data(routineHandle(0x21)).data(createResult(tag, 40 + tag));
        sock_.data(WireBytes().u16(97).u16(0).u32(0).u16(12));
        sock_.data(routineHandle(0x22)).data(integerResult(0));
    }
    sock_.data(WireBytes().u16(15).u16(0).u32(1).u32(0).u32(0).u16(12)).data(WireBytes().u16(12));
    for (int i = 0; i < 3; ++i)
        sock_.data(routineHandle(0x23)).data(integerResult(0));
    ASSERT_EQ(statement_.executePreparedWithValues(p.set), SQLI_OK) << latestMessage();
    EXPECT_EQ(sock_.pending(), 0u);

    const Bytes sent = sentBytes();
    // 64000 bytes: two full pieces and no empty one; an empty value: no piece at all.
    WireBytes write;
    write.u16(97).u16(2).u16(41).u32(64000).u16(32000);
    piece(write, clob, 0, 32000);
    piece(write, clob, 32000, 32000);
    write.u16(12);
    EXPECT_TRUE(contains(sent, write.bytes()));
    EXPECT_TRUE(contains(sent, WireBytes().u16(97).u16(2).u16(42).u32(0).u16(32000).u16(12).bytes()));
    EXPECT_TRUE(
        contains(sent, WireBytes().u16(97).u16(2).u16(43).u32(1).u16(32000).u16(1).u8(blob[0]).u8(0).u16(12).bytes()));
    // The create sends the specification block as its first argument.
    WireBytes spec;
    spec.u16(44).u16(0).text("ifx_lo_spec", true).u16(0).u16(0).u32(596);
    for (std::size_t i = 0; i < kSQLISmartLobSpecSize; ++i)
        spec.u8(sqliSmartLobSpec()[i]);
    EXPECT_TRUE(contains(sent, spec.bytes()));
    // The bind carries each object's handle under its type's name; the NULL one none.
    WireBytes bound;
    bound.u16(44).text("informix", true).text("clob", true).u16(0).u16(0).u32(72).u8(1);
    EXPECT_TRUE(contains(sent, bound.bytes()));
    EXPECT_EQ(countOf(sent, "ifx_lo_create"), 3u);
    EXPECT_EQ(countOf(sent, "ifx_lo_release"), 3u);
    EXPECT_EQ(sent[sent.size() - 2], 0);
    EXPECT_EQ(sent.back(), 12);
}

TEST_F(SQLIBlobTest, ObjectsMadeAreReleasedWhenTheExecutionFails)
{
    const Bytes value = pattern(10);
    sqlivalues::Params p(1);
    p.large(0, SQLI_TYPE_BYTE, value);
    p.set[0].extendedId = kSQLIExtendedBlob;
    sock_.data(routineHandle(0x21)).data(createResult(9, 50));
    sock_.data(WireBytes().u16(97).u16(0).u32(10).u16(12));
    sock_.data(routineHandle(0x22)).data(integerResult(0));
    sock_.data(serverError(-391));
    sock_.data(routineHandle(0x23)).data(integerResult(0));
    EXPECT_EQ(statement_.executePreparedWithValues(p.set), -391);
    EXPECT_EQ(sock_.pending(), 0u);
    const Bytes sent = sentBytes();
    EXPECT_EQ(countOf(sent, "ifx_lo_release"), 1u);
    // The release names the handle the create returned.
    WireBytes release;
    release.u16(44).u16(0).text("blob", true).u16(0).u16(0).u32(72).u8(9);
    EXPECT_TRUE(contains(sent, release.bytes()));

    // A write the server refuses: the object was made, so it is released all the same.
    sock_.data(routineHandle(0x21)).data(createResult(8, 51));
    sock_.data(serverError(-9810));
    sock_.data(routineHandle(0x23)).data(integerResult(0));
    EXPECT_EQ(statement_.executePreparedWithValues(p.set), -9810);
    EXPECT_EQ(sock_.pending(), 0u);
    EXPECT_EQ(countOf(sentBytes(), "ifx_lo_release"), 2u);
}

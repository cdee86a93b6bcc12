// Tests of the SQLI buffer over a scripted socket: the writers and the three text forms, the
// readers across received blocks, the first failure kept by writers and readers alike, error
// elements in every form, the first-code rule of the flush, buffer growth, read timeouts and the
// cancel callback, and the cancel byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/tzmessageids.h"
#include "sqli/SQLICommunication.h"
#include "support/scripted_sock.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// Copies up to the end of the data, not up to the position, so moving the position back does not
// shorten what a test sees.
Bytes written(const SQLICommunication& comm) { return Bytes(comm.data(), comm.data() + comm.end()); }

// Takes ints so that characters and numbers can stand in one list. Each is cut to its low eight
// bits.
Bytes bytesOf(std::initializer_list<int> list)
{
    Bytes b;
    for (int v : list)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// A plain struct and not a gtest fixture, so a test can make a new one for every case or split.
// The socket is declared first and so outlives the buffer object that was given its address.
struct Fixture {
    ScriptedSock sock;
    SQLICommunication comm;
    Fixture()
    {
        comm.allocateBuffer();
        comm.setSocket(&sock);
    }
};
}  // namespace

// Each writer starts on an empty buffer, so the expected bytes are the whole output, and the
// position must have moved by exactly that many.
TEST(SQLIWriters, NumbersAndTextForms)
{
    struct Case {
        const char* name;
        void (*write)(SQLICommunication&);
        Bytes expected;
    };
    // In form 1 the length leaves out the pad byte: "curs1" gives 5, five characters and a zero.
    // In form 3 the length counts the closing NUL: "abc" gives 4. Mixing the two up would shift
    // everything that follows in a request.
    const Case cases[] = {
        {"byte", [](SQLICommunication& c) { c.putByte(0xAB); }, bytesOf({0xAB})},
        {"u16", [](SQLICommunication& c) { c.putU16(0x1234); }, bytesOf({0x12, 0x34})},
        {"s16", [](SQLICommunication& c) { c.putU16(static_cast<std::uint16_t>(-2)); }, bytesOf({0xFF, 0xFE})},
        {"u32", [](SQLICommunication& c) { c.putU32(0x01020304); }, bytesOf({1, 2, 3, 4})},
        {"int8", [](SQLICommunication& c) { c.putInt8(-2); },
         bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})},
        {"int8 order", [](SQLICommunication& c) { c.putInt8(0x0102030405060708); }, bytesOf({1, 2, 3, 4, 5, 6, 7, 8})},
        {"form 1 odd", [](SQLICommunication& c) { c.putString("curs1"); }, bytesOf({0, 5, 'c', 'u', 'r', 's', '1', 0})},
        {"form 1 even", [](SQLICommunication& c) { c.putString("curs"); }, bytesOf({0, 4, 'c', 'u', 'r', 's'})},
        {"form 1 empty", [](SQLICommunication& c) { c.putString(""); }, bytesOf({0, 0})},
        {"form 2 odd", [](SQLICommunication& c) { c.putStringNoPad("abc"); }, bytesOf({0, 3, 'a', 'b', 'c'})},
        {"form 3", [](SQLICommunication& c) { c.putStringNul("abc"); }, bytesOf({0, 4, 'a', 'b', 'c', 0})},
        {"form 3 empty", [](SQLICommunication& c) { c.putStringNul(""); }, bytesOf({0, 1, 0})},
        {"secret form 3", [](SQLICommunication& c) { c.putSecretStringNul("pw"); }, bytesOf({0, 3, 'p', 'w', 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SQLICommunication comm;  // no buffer yet: the first writer makes one
        c.write(comm);
        EXPECT_EQ(comm.status(), SQLI_OK);
        EXPECT_EQ(written(comm), c.expected);
        EXPECT_EQ(comm.position(), c.expected.size());
    }
}

// The length field has 16 bits, so 65535 is the most it can hold. Form 3 counts its NUL in the
// length and therefore accepts one character less.
TEST(SQLIWriters, TextsOverTheLengthFieldAreRefusedAndWriteNothing)
{
    struct Case {
        const char* name;
        void (SQLICommunication::*write)(std::string_view);
        std::size_t longestAccepted;
    };
    const Case cases[] = {
        {"form 1", &SQLICommunication::putString, 65535},
        {"form 2", &SQLICommunication::putStringNoPad, 65535},
        {"form 3", &SQLICommunication::putStringNul, 65534},
        {"secret form 3", &SQLICommunication::putSecretStringNul, 65534},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SQLICommunication comm;
        // One over the limit tests the boundary. 70000 tests wrapping: cut to 16 bits it would
        // become 4464, a believable length in front of far more text.
        for (std::size_t size : {c.longestAccepted + 1, std::size_t{70000}}) {
            // Clears the failure kept from the previous size. Without it the writers would do
            // nothing and the check would pass on the old status.
            comm.startRequest();
            comm.putU16(7);
            (comm.*c.write)(std::string(size, 'x'));
            EXPECT_EQ(comm.status(), static_cast<SQLIResult>(kMsgSqliTextTooLong));
            // Only the leading number is in the buffer, so the text was refused before its length
            // field was written.
            EXPECT_EQ(comm.position(), 2u);
            EXPECT_EQ(comm.end(), 2u);
        }
        comm.startRequest();
        comm.putU16(7);
        (comm.*c.write)(std::string(c.longestAccepted, 'x'));
        EXPECT_EQ(comm.status(), SQLI_OK);
        // Both length bytes are 0xFF at the limit of every form: 65535 characters, or 65534 and
        // the NUL.
        EXPECT_EQ(comm.data()[2], 0xFF);
        EXPECT_EQ(comm.data()[3], 0xFF);
    }
}

TEST(SQLIWriters, BufferGrowsByWholeStepsAndPositionRewrites)
{
    SQLICommunication comm;
    ASSERT_EQ(comm.allocateBuffer(), SQLI_OK);
    EXPECT_EQ(comm.capacity(), 32768u);
    comm.putBytes(std::string(40000, 'a').data(), 40000);
    ASSERT_EQ(comm.status(), SQLI_OK);
    // 40000 bytes do not fit in 32768, and one step of 16384 gives 49152, which is enough.
    EXPECT_EQ(comm.capacity(), 32768u + 16384u);
    EXPECT_EQ(comm.data()[40000], 0);  // grown bytes are zeroed
    // Going back rewrites without moving the end; a position past the end stops at the end.
    comm.setPosition(2);
    // Overwrites bytes 2 and 3 and leaves the position at 4, while the end stays behind the 40000
    // bytes written before.
    comm.putU16(0x0102);
    EXPECT_EQ(comm.end(), 40000u);
    // Far outside even the grown buffer. Stopping at the end keeps the next write or read inside
    // the data.
    comm.setPosition(1u << 30);
    EXPECT_EQ(comm.position(), 40000u);
    comm.startRequest();
    EXPECT_EQ(comm.end(), 0u);
}

// The reply is 39 bytes long and is sent once for each piece size from 1 to 39, so block borders
// fall inside numbers, lengths, texts and pad bytes.
TEST(SQLIReaders, EveryReaderAcrossEveryBlockSplit)
{
    const Bytes reply = WireBytes()
                            .u16(14)
                            .u32(0x89ABCDEF)
                            .raw(std::string("\x80\x01\x02\x03\x04\x05\x06\x07", 8))
                            .text("odd", true)
                            .text("even", true)
                            .text("nopad", false)
                            .raw("xyz")
                            .u8(0)  // pad of the 3 bytes read by getBytesPadded
                            .u16(12);
    for (std::size_t piece = 1; piece <= reply.size(); ++piece) {
        SCOPED_TRACE(piece);
        Fixture f;
        f.sock.dataInPieces(reply, piece);
        ASSERT_EQ(f.comm.flushRequest(false), SQLI_OK);
        char text[16];
        char raw[3];
        EXPECT_EQ(f.comm.getU16(), 14);
        EXPECT_EQ(f.comm.getU32(), 0x89ABCDEFu);
        // The top bit is set, so the eight bytes must come back as a negative number, put together
        // with the first byte highest.
        EXPECT_EQ(f.comm.getInt8(), static_cast<std::int64_t>(0x8001020304050607ull));
        // "odd" has three characters and is followed by a pad byte that must be skipped, while
        // "even" has four and no pad. A mistake in either shows in the next read.
        EXPECT_EQ(f.comm.getString(text, sizeof text), 3u);
        EXPECT_STREQ(text, "odd");
        EXPECT_EQ(f.comm.getString(text, sizeof text), 4u);
        EXPECT_STREQ(text, "even");
        // Five characters and no pad byte. A reader that skipped one here would swallow the "x" of
        // the next item.
        EXPECT_EQ(f.comm.getStringNoPad(text, sizeof text), 5u);
        EXPECT_STREQ(text, "nopad");
        f.comm.getBytesPadded(raw, 3);
        EXPECT_EQ(std::string(raw, 3), "xyz");
        // Reading the closing 12 correctly shows that the readers before it used up exactly their
        // own bytes, pads included.
        EXPECT_EQ(f.comm.getU16(), 12);
        ASSERT_EQ(f.comm.status(), SQLI_OK);
        EXPECT_LE(f.comm.position(), f.comm.end());
        // Nothing left: the script is used up, which reads as a lost connection.
        EXPECT_EQ(f.comm.getU16(), 0);
        EXPECT_EQ(f.comm.status(), SQLI_NO_SOCKET);
    }
}

TEST(SQLIReaders, TextCutToTheCallersBufferDropsTheRest)
{
    Fixture f;
    f.sock.data(WireBytes().text("abcdefghi", true).text("0123456789", false).u16(12));
    ASSERT_EQ(f.comm.flushRequest(false), SQLI_OK);
    char small[4];
    // Four bytes hold three characters and the NUL. The other six characters and the pad byte
    // after the nine must still be read away, or the next text would begin in the middle of this
    // one.
    EXPECT_EQ(f.comm.getString(small, sizeof small), 3u);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(f.comm.getStringNoPad(nullptr, 0), 0u);  // read and dropped whole
    EXPECT_EQ(f.comm.getU16(), 12);
    EXPECT_EQ(f.comm.status(), SQLI_OK);
}

// Writers can be called one after another without checking each, because the first failure stays
// and the flush reports it.
TEST(SQLIFailure, TheFirstFailureIsKeptAndTheRequestNeverLeaves)
{
    Fixture f;
    f.comm.startRequest();
    f.comm.putU16(sqliCode(SQLI_MSG_PREPARE));
    f.comm.putString(std::string(70000, 'x'));
    // Later writers write nothing, and a later failure does not replace the cause.
    f.comm.putU16(sqliCode(SQLI_MSG_END));
    // fail() gives back the failure that is kept, not the one passed in, so a caller returning its
    // result reports the first cause.
    EXPECT_EQ(f.comm.fail(SQLI_PROTOCOL_ERROR), static_cast<SQLIResult>(kMsgSqliTextTooLong));
    EXPECT_EQ(f.comm.end(), 2u);
    EXPECT_EQ(f.comm.flushRequest(true), static_cast<SQLIResult>(kMsgSqliTextTooLong));
    EXPECT_TRUE(f.sock.sent().empty());
    // With nothing sent no answer will come, so the flush must not wait for one even though it was
    // asked to read the reply.
    EXPECT_EQ(f.sock.receives(), 0u);

    // The next request starts clean.
    f.sock.data(WireBytes().u16(12));
    // This is what clears the failure. After it the same object writes and sends as usual.
    f.comm.startRequest();
    EXPECT_EQ(f.comm.status(), SQLI_OK);
    f.comm.putU16(sqliCode(SQLI_MSG_END));
    EXPECT_EQ(f.comm.flushRequest(true), SQLI_OK);
    EXPECT_EQ(f.sock.sent().size(), 1u);
    EXPECT_EQ(f.comm.getU16(), 12);
}

TEST(SQLIFailure, ReadersAfterAFailureYieldZerosAndEmptyTextsWithoutReceiving)
{
    Fixture f;
    // A text length of 9 that is cut off after two bytes, then bytes that must never be read.
    f.sock.data(bytesOf({0, 9, 'a', 'b'})).error().data(WireBytes().u16(0x7777).u32(0x01020304).text("later", true));
    ASSERT_EQ(f.comm.flushRequest(false), SQLI_OK);
    char text[16] = "unchanged";
    // The length says 9 but only "ab" arrives before the error. The result is an empty text, not
    // the two characters that came.
    EXPECT_EQ(f.comm.getString(text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(f.comm.status(), SQLI_SOCKET_ERROR);
    // Compared again after the other readers to show that none of them went back to the socket,
    // where more data is waiting.
    const std::size_t receives = f.sock.receives();

    // Filled with nines, so the zeros checked below must have been written by the reader.
    std::uint8_t bytes[4] = {9, 9, 9, 9};
    std::strcpy(text, "unchanged");
    EXPECT_EQ(f.comm.getU16(), 0);
    EXPECT_EQ(f.comm.getU32(), 0u);
    EXPECT_EQ(f.comm.getInt8(), 0);
    EXPECT_EQ(f.comm.getByte(), 0);
    f.comm.getBytesPadded(bytes, sizeof bytes);
    EXPECT_EQ(Bytes(bytes, bytes + 4), Bytes(4, 0));
    EXPECT_EQ(f.comm.getStringNoPad(text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    // After a failure a huge skip has to return at once. Trying to receive that many bytes would
    // change the receive count.
    f.comm.skip(1u << 30);
    EXPECT_EQ(f.comm.parseErrorReply(), SQLI_SOCKET_ERROR);
    // The failure is the socket's and no error element was read, so there is no server code to
    // report.
    EXPECT_EQ(f.comm.lastErrorSqlcode(), 0);
    EXPECT_EQ(f.sock.receives(), receives);
    EXPECT_EQ(f.comm.status(), SQLI_SOCKET_ERROR);
}

TEST(SQLIErrorElement, EveryFormSplitAnywhere)
{
    struct Case {
        const char* name;
        Bytes element;  // after the code
        std::int32_t sqlcode;
        std::uint16_t position;
        std::string text;
    };
    const std::string longText(5000, 't');
    // A zero word after the position means two things. With sqlcode 0 or -937 six more bytes
    // follow it and then the text with its own length. With -29000 it is simply the length of an
    // empty text. A word that is not zero is the length itself, as the 5 for "abcde" under -937.
    const Case cases[] = {
        {"plain", WireBytes().u16(static_cast<std::uint16_t>(-206)).u16(0).u16(15).text("customer", true), -206, 15,
         "customer"},
        {"odd text pad", WireBytes().u16(static_cast<std::uint16_t>(-217)).u16(9).u16(3).text("col", true), -217, 3,
         "col"},
        {"-937 length word", WireBytes().u16(static_cast<std::uint16_t>(-937)).u16(0).u16(0).text("abcde", true), -937,
         0, "abcde"},
        {"sqlcode 0, zero word", WireBytes().u16(0).u16(0).u16(0).u16(0).raw("123456").text("param", true), 0, 0,
         "param"},
        {"-937, zero word",
         WireBytes().u16(static_cast<std::uint16_t>(-937)).u16(0).u16(0).u16(0).raw("......").text("", true), -937, 0,
         ""},
        {"far below the client ids", WireBytes().u16(static_cast<std::uint16_t>(-29000)).u16(0).u16(0).text("", true),
         -29000, 0, ""},
        {"text over the limit", WireBytes().u16(static_cast<std::uint16_t>(-201)).u16(0).u16(1).text(longText, true),
         -201, 1, longText.substr(0, 4095)},
    };
    for (const Case& c : cases) {
        const Bytes reply = WireBytes().u16(13).raw(std::string(c.element.begin(), c.element.end())).u16(12);
        // Small odd pieces put block borders inside the two-byte words, and the last size delivers
        // the reply in one block.
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{5}, reply.size()}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            Fixture f;
            f.sock.dataInPieces(reply, piece);
            // The flush reads the first code, finds 13, takes in the whole element and returns its
            // sqlcode.
            EXPECT_EQ(f.comm.flushRequest(true), c.sqlcode);
            EXPECT_EQ(f.comm.lastErrorSqlcode(), c.sqlcode);
            EXPECT_EQ(f.comm.lastErrorPosition(), c.position);
            EXPECT_EQ(f.comm.lastErrorText(), c.text);
            // An error element is an answer: nothing is kept as a failure.
            EXPECT_EQ(f.comm.status(), SQLI_OK);
            // The element must be read to its end. For the 5000-character text that means dropping
            // the 905 characters beyond the 4095 kept.
            EXPECT_EQ(f.comm.getU16(), 12);
        }
    }
}

// The flush looks at the first code to find errors. Any other code has to be readable again
// afterwards, because the caller decides by it how to read the reply.
TEST(SQLIFlush, SendsTheRequestOnceAndLeavesAnyOtherFirstCodeToTheWalk)
{
    for (std::size_t firstPiece : {std::size_t{1}, std::size_t{2}, std::size_t{6}}) {
        SCOPED_TRACE(firstPiece);  // 1: the code straddles two received blocks
        Fixture f;
        const Bytes reply = WireBytes().u16(99).u16(1).u16(2).u16(12);
        f.sock.data(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(firstPiece)))
            .data(Bytes(reply.begin() + static_cast<std::ptrdiff_t>(firstPiece), reply.end()));
        f.comm.startRequest();
        f.comm.putU16(sqliCode(SQLI_MSG_COMMIT));
        f.comm.putU16(sqliCode(SQLI_MSG_END));
        ASSERT_EQ(f.comm.flushRequest(true), SQLI_OK);
        ASSERT_EQ(f.sock.sent().size(), 1u);
        // Commit is 19 and the end code 12, each as two bytes with the high one first.
        EXPECT_EQ(f.sock.sent()[0].bytes, bytesOf({0, 19, 0, 12}));
        EXPECT_FALSE(f.sock.sent()[0].outOfBand);
        std::uint16_t values[4] = {};
        for (std::uint16_t& v : values)
            v = f.comm.getU16();
        ASSERT_EQ(f.comm.status(), SQLI_OK);
        // The first value read is still 99, so the flush did not use up the code it looked at.
        EXPECT_EQ(values[0], 99);
        EXPECT_EQ(values[3], 12);
    }
}

TEST(SQLIFlush, SocketFailuresAndSecretRanges)
{
    {
        SQLICommunication comm;
        comm.putU16(12);
        EXPECT_EQ(comm.flushRequest(false), SQLI_NO_SOCKET);
    }
    for (auto [sendResult, expected] :
         {std::pair{ZoSock::kSocketError, SQLI_SOCKET_ERROR}, std::pair{ZoSock::kLost, SQLI_NO_SOCKET}}) {
        Fixture f;
        f.sock.failSendsWith(sendResult);
        f.comm.putU16(12);
        EXPECT_EQ(f.comm.flushRequest(true), expected);
        // A request that could not be sent is dropped, so its bytes cannot end up in front of the
        // next one.
        EXPECT_EQ(f.comm.end(), 0u);
    }
    Fixture f;
    f.comm.putU16(1);
    f.comm.putStringNul("user");
    f.comm.putSecretStringNul("secret");
    f.comm.putU16(127);
    // No reply is scripted here, and the flush still succeeds: with false it sends and does not
    // wait for an answer.
    ASSERT_EQ(f.comm.flushRequest(false), SQLI_OK);
    ASSERT_EQ(f.sock.sent().size(), 1u);
    ASSERT_EQ(f.sock.sent()[0].secrets.size(), 1u);
    // The number takes 2 bytes, "user" takes 2 for its length, 4 characters and a NUL, and the
    // secret's own length takes 2, so the secret starts at 11. The 6 marked bytes leave out its
    // NUL.
    EXPECT_EQ(f.sock.sent()[0].secrets[0].offset, 2u + 7u + 2u);
    EXPECT_EQ(f.sock.sent()[0].secrets[0].length, 6u);
    // The marks belong to that request only.
    f.comm.putU16(12);
    ASSERT_EQ(f.comm.flushRequest(false), SQLI_OK);
    EXPECT_TRUE(f.sock.sent()[1].secrets.empty());
    // A secret inside a form-1 text: only its own bytes are marked.
    f.comm.putU16(66);
    // "USER=u;" and "PASSWD=" are seven characters each, so the password starts at 14 within the
    // text.
    f.comm.putStringWithSecret("USER=u;PASSWD=pw", 14, 2);
    ASSERT_EQ(f.comm.flushRequest(false), SQLI_OK);
    ASSERT_EQ(f.sock.sent()[2].secrets.size(), 1u);
    // Counted from the start of the request: 2 for the number, 2 for the text's length and 14
    // inside the text make 18.
    EXPECT_EQ(f.sock.sent()[2].secrets[0].offset, 2u + 2u + 14u);
    EXPECT_EQ(f.sock.sent()[2].secrets[0].length, 2u);
}

// A receive that fills the buffer is taken as a sign that more is coming, so the next one gets a
// larger buffer.
TEST(SQLIReceive, FullBlocksGrowTheBufferForTheNextReceive)
{
    Fixture f;
    f.sock.data(Bytes(32768, 1)).data(Bytes(49152, 2)).data(Bytes(10, 3));
    ASSERT_EQ(f.comm.flushRequest(false), SQLI_OK);
    // Skips 81920 bytes, more than the buffer ever holds at once here, so the skip must carry on
    // over several receives.
    f.comm.skip(32768 + 49152);
    EXPECT_EQ(f.comm.getByte(), 3);
    EXPECT_EQ(f.comm.status(), SQLI_OK);
    // One step of 16384 is added after each full block: 32768, then 49152, then 65536.
    EXPECT_EQ(f.sock.capacities(), (std::vector<std::size_t>{32768, 49152, 65536}));
}

TEST(SQLIReceive, TimeoutsAskTheCancelCallback)
{
    struct Asked {
        int calls = 0;
        int giveUpAt = 0;
    };
    // The lambda captures nothing, so it can be passed as a plain function pointer, and its state
    // comes through the argument. The count is raised before the comparison, so a giveUpAt of 0
    // never matches and the wait is never ended.
    auto callback = [](void* argument) -> std::int32_t {
        auto* asked = static_cast<Asked*>(argument);
        return ++asked->calls == asked->giveUpAt ? 1 : 0;
    };
    {
        // Answers 0: the wait goes on, and the reply that comes later is read whole.
        Fixture f;
        Asked asked{.calls = 0, .giveUpAt = 0};
        f.comm.setCancelCallback(callback, &asked);
        f.sock.timeout().timeout().data(WireBytes().u16(12));
        ASSERT_EQ(f.comm.flushRequest(true), SQLI_OK);
        EXPECT_EQ(asked.calls, 2);
    }
    {
        // 0 at the first timeout, 1 at the second: the operation ends cancelled and reads
        // nothing more; the next request's reply is read whole.
        Fixture f;
        Asked asked{.calls = 0, .giveUpAt = 2};
        f.comm.setCancelCallback(callback, &asked);
        f.sock.timeout().timeout().data(WireBytes().u16(12));
        EXPECT_EQ(f.comm.flushRequest(true), SQLI_CANCELLED);
        EXPECT_EQ(asked.calls, 2);
        EXPECT_EQ(f.comm.getU16(), 0);
        // The two timeouts are used up and the reply is still in the script, so nothing was
        // received after the callback gave up.
        EXPECT_EQ(f.sock.pending(), 1u);
        // Being cancelled is kept like any other failure until a new request starts.
        f.comm.startRequest();
        EXPECT_EQ(f.comm.flushRequest(true), SQLI_OK);
        EXPECT_EQ(f.comm.getU16(), 12);
    }
    {
        // Without a callback a timeout just waits again.
        Fixture f;
        f.sock.timeout().timeout().timeout().data(WireBytes().u16(12));
        EXPECT_EQ(f.comm.flushRequest(true), SQLI_OK);
    }
}

TEST(SQLIReceive, LostAndFailedReceivesMidReply)
{
    for (auto [event, expected] :
         {std::pair{ZoSock::kLost, SQLI_NO_SOCKET}, std::pair{ZoSock::kSocketError, SQLI_SOCKET_ERROR}}) {
        Fixture f;
        // A whole first code and then half of the next value, so the failure strikes inside a
        // number.
        f.sock.data(bytesOf({0, 14, 0})).event(event);
        // The flush needs only the first code, which arrived complete. The loss shows when the
        // next value is read.
        ASSERT_EQ(f.comm.flushRequest(true), SQLI_OK);
        EXPECT_EQ(f.comm.getU16(), 14);
        // The half that came yields 0 with the rest: no value is half read.
        EXPECT_EQ(f.comm.getU16(), 0);
        EXPECT_EQ(f.comm.status(), expected);
        EXPECT_LE(f.comm.position(), f.comm.end());
    }
    // An object with neither buffer nor socket must report the missing connection on a read
    // instead of touching memory.
    SQLICommunication noSocket;
    EXPECT_EQ(noSocket.getByte(), 0);
    EXPECT_EQ(noSocket.status(), SQLI_NO_SOCKET);
}

TEST(SQLICancel, TheCancelByteLeavesTheWaitingReplyAlone)
{
    Fixture f;
    f.sock.data(WireBytes().u16(99).u16(12));
    // Nothing was written, so this flush sends nothing and only receives. That is why the cancel
    // byte is the first entry in the sent list.
    ASSERT_EQ(f.comm.flushRequest(true), SQLI_OK);
    // Both are kept because the cancel may be sent while a reply is half read. It must not pass
    // through the buffer that holds that reply.
    const std::size_t position = f.comm.position(), end = f.comm.end();
    ASSERT_EQ(f.comm.sendCancelByte(), SQLI_OK);
    ASSERT_EQ(f.sock.sent().size(), 1u);
    EXPECT_EQ(f.sock.sent()[0].bytes, bytesOf({0}));
    // The byte goes out of band, apart from the normal stream, so it cannot be mistaken for part
    // of a request.
    EXPECT_TRUE(f.sock.sent()[0].outOfBand);
    EXPECT_EQ(f.comm.position(), position);
    EXPECT_EQ(f.comm.end(), end);
    EXPECT_EQ(f.comm.getU16(), 99);
    // One cancel byte per request: the second of the same request stays here.
    EXPECT_EQ(f.comm.sendCancelByte(), SQLI_OK);
    EXPECT_EQ(f.sock.sent().size(), 1u);

    Fixture failing;
    failing.sock.failSendsWith(ZoSock::kSocketError);
    EXPECT_EQ(failing.comm.sendCancelByte(), SQLI_SOCKET_ERROR);
    SQLICommunication unconnected;
    EXPECT_EQ(unconnected.sendCancelByte(), SQLI_NO_SOCKET);
}

TEST(SQLIBuffer, ReleaseForgetsTheLastErrorAndAllowsAnotherAllocation)
{
    Fixture f;
    f.sock.data(WireBytes().u16(13).u16(static_cast<std::uint16_t>(-100)).u16(0).u16(0).text("t", true));
    ASSERT_EQ(f.comm.flushRequest(true), -100);
    // Gives up the memory and the details of the last error together, so a later user of the
    // object does not see an old sqlcode.
    f.comm.releaseBuffer();
    EXPECT_FALSE(f.comm.hasBuffer());
    EXPECT_EQ(f.comm.capacity(), 0u);
    EXPECT_EQ(f.comm.lastErrorSqlcode(), 0);
    // The text is empty and not null, so it can be read without a check even when there is no
    // buffer.
    EXPECT_STREQ(f.comm.lastErrorText(), "");
    EXPECT_EQ(f.comm.allocateBuffer(), SQLI_OK);
    EXPECT_EQ(f.comm.capacity(), 32768u);
}

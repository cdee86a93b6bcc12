// testserver/tests/lob_test.cpp
//
// Large objects from the test client: BYTE and TEXT uploaded in pieces and read back through
// their descriptors, smart large objects created, written, bound, fetched, opened and read at an
// offset, for values of 0 bytes to 3 MiB; NULL apart from empty; how long a fetched reference
// stays readable; the errors of the exchanges, and -9634 for BYTE data bound to a BLOB column.
#include <gtest/gtest.h>

#include <optional>

#include "tsfixture.h"

using namespace tstest;
using ifxtest::IfxTestServer;

namespace {

// The sizes sit around the 32000-byte piece that LobClient::write sends. 0 sends no piece at all,
// 31999 is one odd piece that needs a pad byte, 32000 fills one piece exactly, and 32001 spills a
// single byte into a second piece. 3u << 20 is 3145728 bytes, which makes 98 full pieces and one
// of 9728.
const std::size_t kSizes[] = {0, 1, 31999, 32000, 32001, 3u << 20};

// Bytes that differ from one offset to the next, so a piece out of place shows; letters for text.
Bytes pattern(std::size_t n, bool text, std::uint32_t seed = 1)
{
    // The same size, kind and seed give the same bytes again, so a test can recompute the expected
    // contents instead of keeping them.
    Bytes b(n);
    std::uint32_t x = seed;
    for (std::uint8_t& v : b) {
        // A linear congruential step, wrapping modulo 2^32 in unsigned arithmetic. The value is
        // taken from bit 16 upward because the low bits of such a generator repeat after short
        // periods.
        x = x * 1103515245u + 12345u;
        v = text ? static_cast<std::uint8_t>('a' + (x >> 16) % 26) : static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

Bytes slice(const Bytes& b, std::size_t at, std::size_t n)
{
    // The start is clamped before the count, so the subtraction below cannot wrap. With 10 bytes,
    // at 12 and n 5 become at 10 and n 0, giving an empty result. Callers rely on this to ask for
    // "the rest" with a count that is too large.
    at = std::min(at, b.size());
    n = std::min(n, b.size() - at);
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// The creation specification the client sends to ifx_lo_create.
Bytes specification()
{
    Bytes s(596, 0);
    // These four bytes open the block. The refusal test clears the first of them and expects -9811
    // from the create routine.
    s[0] = 0xED, s[1] = 0xFE, s[2] = 0xDA, s[3] = 0xDA;
    s[10] = 1, s[12] = 1, s[20] = s[21] = 0xFF, s[24] = 1, s[32] = s[33] = 0xFF;
    for (int i = 36; i < 40; ++i)
        s[static_cast<std::size_t>(i)] = 0xFF;
    for (int i = 572; i < 580; ++i)
        s[static_cast<std::size_t>(i)] = 0xFF;
    return s;
}

// Routine arguments in their two forms.
Bytes integerArgument(std::uint32_t v) { return Msg().u16(2).u16(0).u16(0x0A00).u32(v).bytes(); }
// The same layout as handleValue, except that a zero word stands where that one has the owner
// text. The size is taken from the value, so this serves both the 596-byte specification and the
// 72-byte handles.
Bytes extendedArgument(const std::string& typeName, const Bytes& value)
{
    return Msg()
        .u16(44)
        .u16(0)
        .text(typeName)
        .u16(0)
        .u16(0)
        .u32(static_cast<std::uint32_t>(value.size()))
        .raw(value)
        .bytes();
}
// A handle as a bound parameter of an INSERT, not as a routine argument. The length is fixed at
// 72, so the handle passed in must have exactly that many bytes or the rest of the message shifts.
Bytes handleValue(const std::string& typeName, const Bytes& handle)
{
    return Msg().u16(44).text("informix").text(typeName).u16(0).u16(0).u32(72).raw(handle).bytes();
}

// What a routine call, a read or a write answered.
struct Answer {
    // 0 on success, the server's negative code on a refusal, and 1 when the reply could not be
    // parsed.
    std::int64_t sqlcode = 0;
    bool status = false;  // a transaction status came before the result
    // The INTEGER results in the order they came. For create and open the first one is the
    // descriptor that read, write and close take.
    std::vector<std::uint32_t> integers;
    Bytes handle;
    Bytes bytes;  // contents read
    std::uint32_t total = 0;  // a read's or write's stated count
    // Counts non-empty pieces only, and sizes are taken without the pad byte.
    std::size_t pieces = 0, largestPiece = 0;
};

// Speaks the large-object messages over the connection that the SqlClient also uses. Each method
// sends one request and reads a well-formed reply through its closing [12], so the two clients can
// take turns; leaving any part unread would make the next reply start in the wrong place.
class LobClient {
public:
    // Only a reference to the connection is kept, so the SqlClient must outlive this object.
    explicit LobClient(SqlClient& c) : t_(c.raw()) {}

    // [4][id][38][descriptor][12], answered by pieces [39][n][bytes] up to an empty one, then [12].
    Answer byteText(std::uint16_t id, const Bytes& descriptor)
    {
        Answer a;
        if (!send(Msg().u16(4).u16(id).u16(38).raw(descriptor).u16(12)))
            return failed();
        for (;;) {
            std::uint16_t code = 0, n = 0;
            if (!u16(code))
                return failed();
            // A refusal may arrive in place of any piece, including the first. Whatever was
            // collected before it stays in the answer.
            if (code == 13)
                return error(a);
            Bytes piece;
            // Pieces of odd length are followed by a pad byte that the length does not count: for
            // n = 5, six bytes are read and the resize below cuts them back to 5. The order of the
            // conditions matters, since n must be received before it is used.
            if (code != 39 || !u16(n) || !bytes(n + (n & 1u), piece))
                return failed();
            // The empty piece ends the contents, not the message; end() still has to take the [12]
            // behind it. A value of 0 bytes arrives as this piece alone, so pieces stays 0.
            if (n == 0)
                return end(a);
            piece.resize(n);
            a.bytes.insert(a.bytes.end(), piece.begin(), piece.end());
            ++a.pieces;
            a.largestPiece = std::max<std::size_t>(a.largestPiece, n);
        }
    }

    // [101][text][0][12], answered by [101][u32 routine handle][12].
    std::optional<std::uint32_t> findRoutine(const std::string& text, std::int64_t* sqlcode = nullptr)
    {
        Answer a;
        std::uint16_t code = 0;
        std::uint32_t handle = 0;
        if (!send(Msg().u16(101).text(text).u16(0).u16(12)) || !u16(code))
            return std::nullopt;
        // A refused lookup returns nullopt, and the caller learns the reason only through sqlcode,
        // which is left untouched when the lookup succeeds.
        if (code == 13) {
            error(a);
            if (sqlcode)
                *sqlcode = a.sqlcode;
            return std::nullopt;
        }
        if (code != 101 || !u32(handle) || !u16(code) || code != 12)
            return std::nullopt;
        return handle;
    }

    // [102][handle][count][0][5][count][arguments][12], answered by [103] results and [12].
    Answer call(std::uint32_t routine, const std::vector<Bytes>& arguments)
    {
        Answer a;
        auto count = static_cast<std::uint16_t>(arguments.size());
        Msg m;
        // The argument count goes out twice, before and after the fixed words, and both must match
        // the number of arguments appended below.
        m.u16(102).u32(routine).u16(count).u16(0).u16(5).u16(count);
        for (const Bytes& b : arguments)
            m.raw(b);
        std::uint16_t code = 0, values = 0;
        if (!send(m.u16(12)) || !u16(code))
            return failed();
        // The optional transaction status carries three words that are read only to get past them.
        // The code of the actual result or error is then read into the same variable, so the
        // checks below work with or without a status.
        if (code == 99) {
            std::uint16_t x = 0;
            a.status = true;
            if (!u16(x) || !u16(x) || !u16(x) || !u16(code))
                return failed();
        }
        if (code == 13)
            return error(a);
        if (code != 103 || !u16(values))
            return failed();
        // Results describe themselves by type word, so one loop covers create (a handle and an
        // integer), open and close (an integer). A type other than 44 or 2 has an unknown length
        // here and cannot be skipped, so it counts as malformed.
        for (int i = 0; i < values; ++i) {
            std::uint16_t typeWord = 0, indicator = 0, lead = 0;
            std::uint32_t value = 0;
            if (!u16(typeWord))
                return failed();
            if (typeWord == 44) {
                std::string owner, name;
                // The owner and type name are read only to reach the length. The handle bytes
                // follow, padded to an even count, and the resize afterwards drops the pad.
                if (!text(owner) || !text(name) || !u16(indicator) || !u16(lead) || !u32(value) ||
                    !bytes(value + (value & 1u), a.handle))
                    return failed();
                a.handle.resize(value);
            } else if (typeWord != 2 || !u16(indicator) || !u16(lead) || !u32(value)) {
                return failed();
            } else {
                a.integers.push_back(value);
            }
        }
        return end(a);
    }

    // [97][0 or 2][descriptor][size][1024]([0x1300][offset])[12], answered by [97][u16][total],
    // pieces [n][bytes] adding up to the total, [12].
    Answer read(std::uint16_t descriptor, std::uint32_t size, std::optional<std::uint64_t> offset = std::nullopt)
    {
        Answer a;
        Msg m;
        // The optional is tested for presence, not value, so an explicit offset of 0 still sends
        // the form with an offset. Without one, the server goes on from its current position.
        m.u16(97).u16(offset ? 2 : 0).u16(descriptor).u32(size).u16(1024);
        // The 64-bit offset travels as two 32-bit halves, the high one first.
        if (offset)
            m.u16(0x1300).u32(static_cast<std::uint32_t>(*offset >> 32)).u32(static_cast<std::uint32_t>(*offset));
        std::uint16_t code = 0, unused = 0;
        if (!send(m.u16(12)) || !u16(code))
            return failed();
        if (code == 13)
            return error(a);
        if (code != 97 || !u16(unused) || !u32(a.total))
            return failed();
        // The loop is driven by the stated total and not by looking for the closing code, because
        // a piece of 12 bytes begins with the same word as [12]. A total of 0 skips the loop and
        // goes straight to the end.
        while (a.bytes.size() < a.total) {
            std::uint16_t n = 0;
            Bytes piece;
            // An empty piece would add nothing and leave the loop waiting for bytes, so it is
            // treated as malformed.
            if (!u16(n) || !bytes(n + (n & 1u), piece) || n == 0)
                return failed();
            piece.resize(n);
            a.bytes.insert(a.bytes.end(), piece.begin(), piece.end());
            ++a.pieces;
            a.largestPiece = std::max<std::size_t>(a.largestPiece, n);
        }
        return end(a);
    }

    // [97][2][descriptor][size][32000] and the bytes in pieces of 32000, [12]; answered by
    // [97][u16][u32][12].
    Answer write(std::uint16_t descriptor, const Bytes& value)
    {
        Answer a;
        Msg m;
        m.u16(97).u16(2).u16(descriptor).u32(static_cast<std::uint32_t>(value.size())).u16(32000);
        // An empty value sends no piece: the stated size of 0 is followed directly by [12].
        for (std::size_t at = 0; at < value.size(); at += 32000) {
            Bytes piece = slice(value, at, 32000);
            m.u16(static_cast<std::uint16_t>(piece.size())).raw(piece);
            // An odd piece gets one zero byte so that the next word starts at an even offset; the
            // piece's length word does not include it. For 32001 bytes this applies to the second
            // piece, which holds a single byte.
            if (piece.size() % 2)
                m.raw({0});
        }
        std::uint16_t code = 0, unused = 0;
        if (!send(m.u16(12)) || !u16(code))
            return failed();
        if (code == 13)
            return error(a);
        // Here total is the count the server says it wrote, which the caller compares with what it
        // sent.
        if (code != 97 || !u16(unused) || !u32(a.total))
            return failed();
        return end(a);
    }

private:
    bool send(const Msg& m) { return t_.send(m.bytes()); }
    bool u16(std::uint16_t& v)
    {
        Bytes b;
        if (!t_.receive(2, b))
            return false;
        // Words arrive with the high byte first: the bytes 0x7D 0x01 give 32001.
        v = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        std::uint16_t hi = 0, lo = 0;
        // The high half must be read first, which the left-to-right evaluation of || guarantees.
        if (!u16(hi) || !u16(lo))
            return false;
        v = static_cast<std::uint32_t>(hi) << 16 | lo;
        return true;
    }
    bool bytes(std::size_t n, Bytes& out) { return t_.receive(n, out); }
    bool text(std::string& s)
    {
        std::uint16_t n = 0;
        Bytes b;
        if (!u16(n) || !bytes(n + (n & 1u), b))
            return false;
        // Only n characters are kept, so the pad byte of an odd-length text does not end up in the
        // string.
        s.assign(b.begin(), b.begin() + n);
        return true;
    }
    // ADD_FAILURE marks the test as failed without leaving it. The fresh answer has a sqlcode of 1
    // and no results, so a following ASSERT on the code or on the number of integers stops the
    // test before it indexes into nothing.
    static Answer failed()
    {
        ADD_FAILURE() << "malformed reply";
        return Answer{.sqlcode = 1};
    }
    // After [13]: sqlcode, ISAM code, position, parameter text, then [12].
    Answer error(Answer& a)
    {
        std::uint16_t sqlcode = 0, isam = 0, position = 0;
        std::string param;
        // The ISAM code, the position and the parameter text are not checked by the tests, but
        // they must be consumed to reach the closing [12].
        if (!u16(sqlcode) || !u16(isam) || !u16(position) || !text(param))
            return failed();
        // The code travels as an unsigned word and has to be narrowed to 16 signed bits before it
        // is widened: 55726 becomes -9810. Widening it directly would leave it positive.
        a.sqlcode = static_cast<std::int16_t>(sqlcode);
        return end(a);
    }
    Answer end(Answer& a)
    {
        std::uint16_t code = 0;
        if (!u16(code) || code != 12)
            return failed();
        return a;
    }

    TestClient& t_;
};

// Routine handles, found once per session.
struct Routines {
    // A routine that is not found is stored as 0, which the check in the constructor reports. The
    // handles belong to the session of the LobClient they were looked up with.
    std::uint32_t open = 0, close = 0, create = 0, release = 0;
    explicit Routines(LobClient& lob)
    {
        open = lob.findRoutine("function informix.ifx_lo_open(blob,integer)").value_or(0);
        close = lob.findRoutine("function informix.ifx_lo_close(integer)").value_or(0);
        create = lob.findRoutine("function informix.ifx_lo_create(ifx_lo_spec,integer,blob)").value_or(0);
        release = lob.findRoutine("function informix.ifx_lo_release(blob)").value_or(0);
        EXPECT_TRUE(open && close && create && release);
    }
};

// Every tuple of a query, its statement left prepared so that the references in it stay valid.
std::vector<Bytes> fetchAll(SqlClient& c, std::uint16_t id)
{
    std::vector<Bytes> out;
    EXPECT_EQ(sqlcodeOf(c.open(id, "lobs", false)), 0);
    // Fetches until a reply starts with something other than a tuple or contains kDone. Tuples
    // ahead of a kDone in the same reply are still kept. The cursor is not closed here; closing
    // and releasing are left to the caller.
    for (bool more = true; more;) {
        std::vector<Element> r = c.fetch(id);
        more = !r.empty() && r[0].code == kTuple;
        for (const Element& e : r) {
            if (e.code == kTuple)
                out.push_back(e.data);
            if (e.code == kDone)
                more = false;
        }
    }
    return out;
}

std::uint32_t sizeOf(const Bytes& descriptor)
{
    // The size is a 32-bit number, high byte first, at offset 16 of the descriptor. For 32001
    // bytes the four bytes are 0, 0, 125, 1. The descriptor must have at least 20 bytes, so
    // callers check its length beforehand.
    return static_cast<std::uint32_t>(descriptor[16] << 24 | descriptor[17] << 16 | descriptor[18] << 8 |
                                      descriptor[19]);
}

}  // namespace

TEST(LargeObjects, ByteAndTextContentsComeBackWholeInPieces)
{
    ServerFixture f;
    SqlClient& c = *f.client;
    LobClient lob(c);
    // The type words of BYTE and TEXT; the same word is used to bind the value and to bind the
    // NULL.
    for (std::uint16_t word : {11, 12}) {
        SCOPED_TRACE(word);
        bool text = word == 12;
        std::string table = text ? "tt" : "tb";
        ASSERT_EQ(f.run("create table " + table + " (id integer, c " + (text ? "text" : "byte") + ")"), 0);
        Described insert = c.prepare("insert into " + table + " values (?, ?)");
        std::vector<Bytes> values;
        for (std::size_t n : kSizes) {
            values.push_back(pattern(n, text, static_cast<std::uint32_t>(n)));
            // The bound value only announces long data of this type; the contents go in the
            // separate list. The ids count from 1 in the order of kSizes.
            ASSERT_EQ(rowsOf(c.execute(insert.id,
                                       {bind::integer(static_cast<std::int32_t>(values.size())), bind::longData(word)},
                                       {values.back()})),
                      1);
        }
        // Id 99 sorts behind all the sized values, so the NULL row is the last one fetched.
        ASSERT_EQ(rowsOf(c.execute(insert.id, {bind::integer(99), bind::null(word)})), 1);
        c.release(insert.id);

        Described select = c.prepare("select c from " + table + " order by id");
        std::vector<Bytes> rows = fetchAll(c, select.id);
        ASSERT_EQ(rows.size(), values.size() + 1);
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(values[i].size());
            ASSERT_EQ(rows[i].size(), 56u);
            EXPECT_EQ(sizeOf(rows[i]), values[i].size());
            EXPECT_EQ(rows[i][39] & 1, 0);
            // The tuple holds only a descriptor. The contents are asked for through the statement
            // that fetched it, which is why the release waits until the end of the loop body.
            Answer a = lob.byteText(select.id, rows[i]);
            ASSERT_EQ(a.sqlcode, 0);
            EXPECT_TRUE(a.bytes == values[i]);
            EXPECT_LE(a.largestPiece, 1024u);
        }
        // NULL: the flag, and contents that are the end piece alone; the empty value has no flag.
        const Bytes& null = rows.back();
        EXPECT_EQ(null[39] & 1, 1);
        Answer a = lob.byteText(select.id, null);
        EXPECT_EQ(a.sqlcode, 0);
        EXPECT_EQ(a.pieces, 0u);
        c.release(select.id);
    }
}

TEST(LargeObjects, FetchedContentsOutliveCloseRollbackAndReopenButNotRelease)
{
    ServerFixture f;
    SqlClient& c = *f.client;
    LobClient lob(c);
    ASSERT_EQ(f.run("create table t (c text)"), 0);
    ASSERT_EQ(sqlcodeOf(c.begin()), 0);
    Described insert = c.prepare("insert into t values (?)");
    // Inserted inside the transaction, so that the rollback below can take the row away while its
    // fetched reference is still held.
    ASSERT_EQ(rowsOf(c.execute(insert.id, {bind::longData(12)}, {pattern(5000, true)})), 1);
    Described select = c.prepare("select c from t");
    std::vector<Bytes> rows = fetchAll(c, select.id);
    ASSERT_EQ(rows.size(), 1u);
    // This closes the cursor but leaves the statement prepared; the contents hang on the
    // statement.
    c.close(select.id);
    ASSERT_EQ(sqlcodeOf(c.request(Msg().u16(20).u16(0).u16(12).bytes())), 0);  // the row is gone again
    EXPECT_TRUE(lob.byteText(select.id, rows[0]).bytes == pattern(5000, true));

    // Opened again, the cursor keeps its earlier contents; released, it drops them all.
    ASSERT_EQ(rowsOf(c.execute(insert.id, {bind::longData(12)}, {pattern(10, true)})), 1);
    std::vector<Bytes> again = fetchAll(c, select.id);
    // A single row shows that the rollback removed the 5000-byte value from the table, although
    // its contents can still be read through the old reference.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(lob.byteText(select.id, rows[0]).bytes == pattern(5000, true));
    EXPECT_TRUE(lob.byteText(select.id, again[0]).bytes == pattern(10, true));
    c.release(select.id);
    // Fetched anew, the contents get new numbers: the released references stay refused.
    Described another = c.prepare("select c from t");
    // The fetch matters: it creates new contents under a live statement. If numbers were used
    // again, the old references would now reach these contents instead of being refused.
    ASSERT_EQ(fetchAll(c, another.id).size(), 1u);
    EXPECT_EQ(lob.byteText(another.id, rows[0]).sqlcode, -9810);
    EXPECT_EQ(lob.byteText(another.id, again[0]).sqlcode, -9810);
    // A descriptor the server never made.
    EXPECT_EQ(lob.byteText(select.id, Bytes(56, 7)).sqlcode, -9810);
}

TEST(LargeObjects, SmartLargeObjectsAreCreatedWrittenBoundFetchedAndRead)
{
    ServerFixture f;
    SqlClient& c = *f.client;
    LobClient lob(c);
    Routines r(lob);
    for (const std::string kind : {"blob", "clob"}) {
        SCOPED_TRACE(kind);
        bool text = kind == "clob";
        std::string table = "s" + kind;
        ASSERT_EQ(f.run("create table " + table + " (id integer, c " + kind + ")"), 0);
        Described insert = c.prepare("insert into " + table + " values (?, ?)");
        std::vector<Bytes> values;
        for (std::size_t n : kSizes) {
            SCOPED_TRACE(n);
            values.push_back(pattern(n, text, static_cast<std::uint32_t>(n) + 7));
            // Create takes the specification, an integer and a handle-sized block of zeros, and
            // answers with the real handle and an already open descriptor, so the write needs no
            // separate open.
            Answer created = lob.call(r.create,
                                      {extendedArgument("ifx_lo_spec", specification()), integerArgument(8),
                                       extendedArgument("blob", Bytes(72, 0))});
            ASSERT_EQ(created.sqlcode, 0);
            ASSERT_EQ(created.handle.size(), 72u);
            ASSERT_EQ(created.integers.size(), 1u);
            auto descriptor = static_cast<std::uint16_t>(created.integers[0]);
            Answer written = lob.write(descriptor, values.back());
            ASSERT_EQ(written.sqlcode, 0);
            EXPECT_EQ(written.total, n);
            EXPECT_EQ(lob.call(r.close, {integerArgument(descriptor)}).integers, std::vector<std::uint32_t>{0});
            // The handle is bound under the column's own type name, blob or clob, whereas the
            // routine arguments name blob for both kinds.
            ASSERT_EQ(rowsOf(c.execute(insert.id,
                                       {bind::integer(static_cast<std::int32_t>(values.size())),
                                        handleValue(kind, created.handle)})),
                      1);
            // The release comes after the row is stored, and the contents are still read back
            // through the row further down, so the stored value must not depend on the created
            // object.
            EXPECT_EQ(lob.call(r.release, {extendedArgument("blob", created.handle)}).sqlcode, 0);
            // Released, the object is gone: its handle binds no more.
            EXPECT_EQ(sqlcodeOf(c.execute(insert.id, {bind::integer(0), handleValue(kind, created.handle)})), -9810);
        }
        ASSERT_EQ(rowsOf(c.execute(insert.id, {bind::integer(99), bind::null(44)})), 1);
        c.release(insert.id);

        Described select = c.prepare("select c from " + table + " order by id");
        ASSERT_EQ(select.columns.size(), 1u);
        // Only the low byte of the type word is compared, so higher bits do not matter here. Both
        // kinds share type 41, and the extended id on the next line tells them apart.
        EXPECT_EQ(select.columns[0].typeWord & 0xFF, 41);
        EXPECT_EQ(select.columns[0].extendedId, text ? 11 : 10);
        std::vector<Bytes> rows = fetchAll(c, select.id);
        // One row for each size plus the NULL. This also shows that the refused inserts with id 0
        // stored nothing.
        ASSERT_EQ(rows.size(), values.size() + 1);
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(values[i].size());
            // 77 bytes are a zero byte, a 4-byte length of 72 and the 72-byte handle, which is why
            // the handle is cut out from offset 5.
            ASSERT_EQ(rows[i].size(), 77u);
            EXPECT_EQ(slice(rows[i], 0, 5), (Bytes{0, 0, 0, 0, 72}));
            Answer opened = lob.call(r.open, {extendedArgument("blob", slice(rows[i], 5, 72)), integerArgument(4)});
            ASSERT_EQ(opened.integers.size(), 1u);
            auto descriptor = static_cast<std::uint16_t>(opened.integers[0]);
            // Asks for 100 bytes more than there are, so the total has to come from the object's
            // real size and not from the request. For the empty value that means 100 asked and 0
            // answered.
            Answer a = lob.read(descriptor, static_cast<std::uint32_t>(values[i].size()) + 100);
            ASSERT_EQ(a.sqlcode, 0);
            EXPECT_EQ(a.total, values[i].size());
            EXPECT_TRUE(a.bytes == values[i]);
            EXPECT_LE(a.largestPiece, 1024u);
            EXPECT_EQ(lob.call(r.close, {integerArgument(descriptor)}).sqlcode, 0);
        }
        // NULL is the 5-byte form; the empty value a handle whose object holds no bytes.
        EXPECT_EQ(rows.back(), (Bytes{1, 0, 0, 0, 0}));
        c.release(select.id);
    }
}

TEST(LargeObjects, SmartLargeObjectReadsStartAtTheOffsetOrWhereTheLastOneEnded)
{
    ServerFixture f;
    SqlClient& c = *f.client;
    LobClient lob(c);
    Routines r(lob);
    const Bytes value = pattern(3u << 20, false);
    Answer created = lob.call(
        r.create,
        {extendedArgument("ifx_lo_spec", specification()), integerArgument(8), extendedArgument("blob", Bytes(72, 0))});
    ASSERT_EQ(created.integers.size(), 1u);
    auto descriptor = static_cast<std::uint16_t>(created.integers[0]);
    // Written in two requests: each continues where the last one ended.
    ASSERT_EQ(lob.write(descriptor, slice(value, 0, 100000)).sqlcode, 0);
    // The count is larger than what remains and slice cuts it to the last 3045728 bytes. Because
    // both writes go through one open descriptor, the later reads at 2000001 and at the end check
    // that the second one was placed behind the first.
    ASSERT_EQ(lob.write(descriptor, slice(value, 100000, value.size())).sqlcode, 0);
    struct Step {
        std::optional<std::uint64_t> offset;
        std::uint32_t size;
        std::size_t expectedAt, expectedCount;
    };
    // The order of the steps is part of the test: those without an offset depend on where the step
    // before them stopped. The second starts at 12 because the first read 12 bytes, and the fifth
    // finds nothing because the fourth ended at the last byte.
    const Step steps[] = {
        {0, 12, 0, 12},  // a piece of 12 bytes, the code of END
        {std::nullopt, 1000, 12, 1000},  // no offset: on from the last read
        {2000001, 70000, 2000001, 70000},
        {value.size() - 5, 64, value.size() - 5, 5},  // cut at the end
        {std::nullopt, 64, value.size(), 0},  // nothing left
        {value.size() + 100, 10, value.size(), 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.expectedAt);
        Answer a = lob.read(descriptor, s.size, s.offset);
        ASSERT_EQ(a.sqlcode, 0);
        EXPECT_EQ(a.total, s.expectedCount);
        // For the steps that expect nothing, the slice at the value's end is empty, so the same
        // comparison covers them.
        EXPECT_TRUE(a.bytes == slice(value, s.expectedAt, s.expectedCount));
    }
    EXPECT_EQ(lob.call(r.close, {integerArgument(descriptor)}).sqlcode, 0);
    EXPECT_EQ(lob.read(descriptor, 10).sqlcode, -9810);  // closed
    EXPECT_EQ(lob.call(r.release, {extendedArgument("blob", created.handle)}).sqlcode, 0);
    Answer reopened = lob.call(r.open, {extendedArgument("blob", created.handle), integerArgument(4)});
    EXPECT_EQ(reopened.sqlcode, -9810);  // released
}

TEST(LargeObjects, RefusesWhatNamesNoObjectOrRoutine)
{
    IfxTestServer::Options chatty;
    // Makes the server send the [99] status that call() accepts and records. This test starts its
    // own server because the option has to be set before the start.
    chatty.transactionStatusEverywhere = true;
    IfxTestServer server(chatty);
    ASSERT_TRUE(server.start()) << server.lastError();
    SqlClient c(server.port());
    ASSERT_TRUE(c.ok());
    LobClient lob(c);
    Routines r(lob);
    std::int64_t sqlcode = 0;
    // The text differs from the one Routines looks up only in clob for blob, so the argument types
    // must take part in the lookup.
    EXPECT_FALSE(lob.findRoutine("function informix.ifx_lo_open(clob,integer)", &sqlcode));
    EXPECT_EQ(sqlcode, -674);

    struct Case {
        const char* what;
        std::uint32_t routine;
        std::vector<Bytes> arguments;
        std::int64_t sqlcode;
    };
    Bytes badSpecification = specification();
    badSpecification[0] = 0;
    // The first three cases are refused over the routine or its arguments, the others over what a
    // well-formed call refers to. A malformed reply yields 1 and so matches none of the expected
    // codes.
    const Case cases[] = {
        {"unknown routine handle", 77, {integerArgument(1)}, -674},
        {"too few arguments", r.open, {extendedArgument("blob", Bytes(72, 0))}, -674},
        {"an integer where a handle belongs", r.release, {integerArgument(1)}, -674},
        {"no creation specification",
         r.create,
         {extendedArgument("ifx_lo_spec", badSpecification), integerArgument(8),
          extendedArgument("blob", Bytes(72, 0))},
         -9811},
        {"a handle of no object", r.open, {extendedArgument("blob", Bytes(72, 0)), integerArgument(4)}, -9810},
        {"an unknown descriptor", r.close, {integerArgument(4711)}, -9810},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(lob.call(k.routine, k.arguments).sqlcode, k.sqlcode);
    }

    // The transaction status comes where the client accepts it: before the result of a create
    // and of the close of a created object, not of an opened one.
    Answer created = lob.call(
        r.create,
        {extendedArgument("ifx_lo_spec", specification()), integerArgument(8), extendedArgument("blob", Bytes(72, 0))});
    EXPECT_TRUE(created.status);
    ASSERT_EQ(created.integers.size(), 1u);
    EXPECT_TRUE(lob.call(r.close, {integerArgument(created.integers[0])}).status);
    // The object is still there after its first descriptor was closed, since only release removes
    // it, so the same handle can be opened again here and once more below.
    Answer opened = lob.call(r.open, {extendedArgument("blob", created.handle), integerArgument(4)});
    ASSERT_EQ(opened.integers.size(), 1u);
    EXPECT_FALSE(opened.status);
    EXPECT_FALSE(lob.call(r.close, {integerArgument(opened.integers[0])}).status);
    // A closed descriptor's number comes again: requests carry it in 16 bits.
    EXPECT_EQ(lob.call(r.open, {extendedArgument("blob", created.handle), integerArgument(4)}).integers,
              opened.integers);
}

// BYTE or TEXT data bound to a BLOB or CLOB column is -9634, which sends the client to its
// long-data retry; the retry's handle is then stored.
TEST(LargeObjects, ByteDataForASmartLargeObjectColumnIsRefused)
{
    ServerFixture f;
    SqlClient& c = *f.client;
    ASSERT_EQ(f.run("create table t (id integer, b blob, k clob)"), 0);
    // The CLOB column is given a literal NULL, so the BLOB column alone can cause the refusal.
    Described insert = c.prepare("insert into t values (1, ?, NULL)");
    EXPECT_EQ(sqlcodeOf(c.execute(insert.id, {bind::longData(11)}, {pattern(10, false)})), -9634);
    // The first insert was refused, so this row gives the UPDATE something to match. It covers the
    // other pairing, TEXT data for a CLOB column, through a different kind of statement.
    ASSERT_EQ(f.run("insert into t values (2, NULL, NULL)"), 0);
    Described update = c.prepare("update t set k = ? where id = 2");
    EXPECT_EQ(sqlcodeOf(c.execute(update.id, {bind::longData(12)}, {pattern(10, true)})), -9634);
}

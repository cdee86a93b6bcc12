// Statements against scripted replies, for what the engine never sends: replies cut into small
// receive blocks across tuples, the exact bytes of cursor options and fetch sizes, a 9.51
// server's BOOLEAN rows, LVARCHAR rows far past 16-bit sizes, a last column after a NULL BLOB,
// tuples longer than any row may be, elements where they do not belong, errors after a
// description, and a wait given up or cancelled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/tzmessageids.h"
#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIErrorRecord.h"
#include "support/ifx_session.h"
#include "support/scripted_sock.h"
#include "support/sqli_values.h"

using ifxsession::logIn;
using ifxsession::loginSteps;
using ifxsession::recordIds;
using ifxsession::startScripted;
using ifxtest::ColumnDesc;
using ifxtest::Reply;
using ifxtest::RequestMatch;
using ifxtest::Script;
using sqlivalues::Row;

namespace {
using Bytes = std::vector<std::uint8_t>;
namespace stmttype = ifxtest::stmttype;
// Element codes, sent as 16-bit big-endian values, so kFetch appears in a request as 0, 9. The
// scripts match on these codes alone where the exact bytes of a request do not matter.
constexpr std::uint16_t kPrepare = 2, kCommand = 1, kOpen = 6, kFetch = 9, kClose = 10, kRelease = 11;

// slot is the room the column takes in a row, which is not always its length: the type 13 column
// of length 20 has slot 21, since a length byte precedes the text. In the first two tests the
// tuple size is the sum of the slots plus 16.
ColumnDesc column(std::uint16_t type, std::uint32_t length, std::uint32_t slot, std::string name = "c")
{
    return ColumnDesc{.name = std::move(name), .typeWord = type, .length = length, .slot = slot};
}
// For types that the type word alone does not tell apart: 41 serves both for boolean, with id 5,
// and for blob, with id 10. The type name doubles as the column name.
ColumnDesc extended(std::uint16_t type, std::uint32_t id, const char* typeName, std::uint32_t length,
                    std::uint32_t slot)
{
    return ColumnDesc{.name = typeName,
                      .typeWord = type,
                      .length = length,
                      .extendedId = id,
                      .owner = "informix",
                      .typeName = typeName,
                      .slot = slot};
}

Reply prepared(std::uint16_t type, const std::vector<ColumnDesc>& columns)
{
    // The description gives statement number 1, the number that onStatement writes into the
    // requests expected afterwards.
    return Reply().describe(type, 1, columns).done(0).doneExtra().end();
}

Bytes bytesOf(std::initializer_list<int> list)
{
    Bytes b;
    for (int v : list)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// A statement prepared against a scripted server, with buffers on its columns.
struct Scripted {
    // Members are destroyed from the bottom up: the buffers, the statement, the session and last
    // the server, so each goes before what it works with.
    std::unique_ptr<ifxtest::IfxTestServer> server;
    SQLIClientAPI session;
    SQLICMDStatement statement;
    std::unique_ptr<Row> row;

    explicit Scripted(Script& script) : server(startScripted(script)) {}
    SQLIResult prepare(const char* text = "select c from t")
    {
        // Every script used with this method must begin with loginSteps. Tests that skip the
        // prepare call logIn on the members themselves.
        if (SQLIResult rc = logIn(session, *server); rc != SQLI_OK)
            return rc;
        SQLIResult rc = session.prepareStatement(&statement, text, 0);
        if (rc == SQLI_OK)
            row = std::make_unique<Row>(statement.resultColumns());
        return rc;
    }
    // Runs before any member is destroyed, so the failures are read while server and session still
    // exist. The message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    ~Scripted() { EXPECT_TRUE(server->scriptFailures().empty()) << server->scriptFailures().front(); }
};

// [4][1] and the rest of a request on statement 1.
Bytes onStatement(std::initializer_list<int> rest)
{
    Bytes b = bytesOf({0, 4, 0, 1});
    for (int v : rest)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}
}  // namespace

TEST(SQLIStatementScript, TuplesSplitAcrossReceiveBlocks)
{
    // The slots add up to 4 + 21 + 4 = 29 bytes. The decimal's length word 0x0502 holds its 5
    // digits in the high byte and its 2 decimal places in the low byte.
    const std::vector<ColumnDesc> columns = {column(2, 4, 4, "a"), column(13, 20, 21, "b"), column(5, 0x0502, 4, "d")};
    Reply rows;
    for (int i = 1; i <= 5; ++i) {
        const std::string text = "row" + std::string(static_cast<std::size_t>(i), '*');
        // A tuple carries the integer, the text behind its length byte, then the decimal. For i =
        // 1 that is 4 + 1 + 4 + 4 = 13 bytes, and each later tuple is one byte longer.
        Bytes tuple = bytesOf({0, 0, 0, i, static_cast<int>(text.size())});
        tuple.insert(tuple.end(), text.begin(), text.end());
        // A packed decimal: in 0xC2 the top bit marks a positive number, and the rest, 0x42 - 64 =
        // 2, is the exponent in powers of 100. The other bytes are base-100 digits, so 1, 23, 45
        // means 123.45.
        for (int b : {0xC2, i, 23, 45})
            tuple.push_back(static_cast<std::uint8_t>(b));
        rows.tuple(tuple);
    }
    rows.done(5).doneExtra().end();
    // The fetch asks for rows times bytes: 4096 / 45 = 91, and 91 * 29 = 2639 = 0x0A4F. The reply
    // arrives in pieces of 7 bytes, shorter than any of these tuples, so each one has to be put
    // together from several receives.
    Script script;
    // The tuple size is 25 + 4 + 16 = 45: 91 rows a fetch, 29 bytes each asked.
    loginSteps(script)
        .onRequest(RequestMatch::element(kPrepare))
        .reply(prepared(stmttype::Select, columns))
        .onRequest(RequestMatch::element(kOpen))
        .reply(Reply().end())
        .onRequest(RequestMatch::exactly(onStatement({0, 9, 0x0A, 0x4F, 0, 0, 0, 12})))
        .reply(rows)
        .split(7);
    Scripted s(script);
    ASSERT_EQ(s.prepare(), SQLI_OK);
    EXPECT_EQ(s.statement.tupleSize(), 45u);
    ASSERT_EQ(s.session.openCursor(&s.statement), SQLI_OK);
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(s.session.fetchNextRow(&s.statement), SQLI_OK);
        EXPECT_EQ(s.row->form<std::int32_t>(0), i);
        EXPECT_EQ(s.row->text(1), "row" + std::string(static_cast<std::size_t>(i), '*'));
        const auto d = s.row->form<SQLIDecimal>(2);
        EXPECT_EQ(d.exponent, 2);
        EXPECT_EQ(d.digits[0], i);
    }
    EXPECT_EQ(s.session.fetchNextRow(&s.statement), SQLI_NO_DATA);
    EXPECT_TRUE(recordIds(s.session).empty());
}

TEST(SQLIStatementScript, CursorOptionsAndFetchSizes)
{
    struct Case {
        const char* name;
        std::vector<ColumnDesc> columns;
        Bytes fetch;
    };
    // The size asked for is the rows per fetch times the tuple size less 16. 4096 / 16 = 256 rows
    // of 0 bytes make 0; 4096 / 5000 gives 0, is raised to one row, and makes 4984 = 0x1378.
    const Case cases[] = {
        // A tuple size of 16: 256 rows a fetch, 0 bytes asked.
        {"tuple size 16", {column(0, 0, 0)}, onStatement({0, 9, 0, 0, 0, 0, 0, 12})},
        // A tuple size of 5000: one row, 4984 bytes.
        {"tuple size 5000", {column(2, 4, 4), column(0, 4980, 4980)}, onStatement({0, 9, 0x13, 0x78, 0, 0, 0, 12})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The open request begins with the cursor name as element 3: the length 5, the name in
        // lower case and a zero that pads the odd length to an even one. The option elements 24
        // and 43 must follow before the open, 6, and 12 ends the request.
        Script script;
        loginSteps(script)
            .onRequest(RequestMatch::element(kPrepare))
            .reply(prepared(stmttype::Select, c.columns))
            .onRequest(
                RequestMatch::exactly(onStatement({0, 3, 0, 5, 'c', 'u', 'r', 's', '1', 0, 0, 24, 0, 43, 0, 6, 0, 12})))
            .reply(Reply().transactionStatus().end())
            .onRequest(RequestMatch::exactly(c.fetch))
            .reply(Reply().done(0).doneExtra().end());
        Scripted s(script);
        ASSERT_EQ(s.prepare(), SQLI_OK);
        ASSERT_EQ(s.session.setScrollHoldCursorName(&s.statement, "CURS1"), SQLI_OK);
        ASSERT_EQ(s.session.openCursor(&s.statement), SQLI_OK);
        EXPECT_EQ(s.session.fetchNextRow(&s.statement), SQLI_NO_DATA);
        // The first fetch already brought the end, so this one has to be answered without a
        // request: the script holds only one fetch.
        EXPECT_EQ(s.session.fetchNextRow(&s.statement), SQLI_NO_DATA);
    }
}

TEST(SQLIStatementScript, BooleansOfA951Server)
{
    // A row carries 4 + 2 + 2 = 8 bytes but states 16, four more for each of the two BOOLEANs. Of
    // a BOOLEAN's two bytes the first is the null mark and the second the value: 0 1 is true, 0 0
    // is false, 1 0 is NULL.
    const std::vector<ColumnDesc> columns = {column(2, 4, 4), extended(41, 5, "boolean", 1, 2),
                                             extended(41, 5, "boolean", 1, 2)};
    // Each row's length counts 4 more bytes per BOOLEAN than it carries; a NULL BOOLEAN owes one
    // byte after the row.
    const Reply rows = Reply()
                           .u16(14)
                           .u16(0)
                           .u32(8 + 8)
                           .bytes(bytesOf({0, 0, 0, 1, 0, 1, 0, 0}))
                           .u16(14)
                           .u16(0)
                           .u32(8 + 8)
                           .bytes(bytesOf({0, 0, 0, 2, 1, 0, 0, 1}))
                           .bytes(bytesOf({0x55}))
                           .done(2)
                           .doneExtra()
                           .end();
    Script script;
    loginSteps(script, "9.51")
        .onRequest(RequestMatch::element(kPrepare))
        .reply(prepared(stmttype::Select, columns))
        .onRequest(RequestMatch::element(kOpen))
        .reply(Reply().end())
        .onRequest(RequestMatch::element(kFetch))
        .reply(rows);
    Scripted s(script);
    ASSERT_EQ(s.prepare(), SQLI_OK);
    EXPECT_EQ(s.statement.description().booleanCount(), 2);
    EXPECT_EQ(s.statement.resultColumns()[1].type(), SQLI_TYPE_BOOLEAN);
    ASSERT_EQ(s.session.openCursor(&s.statement), SQLI_OK);
    ASSERT_EQ(s.session.fetchNextRow(&s.statement), SQLI_OK);
    EXPECT_EQ(s.row->form<std::int32_t>(0), 1);
    EXPECT_EQ(s.row->form<std::uint8_t>(1), 1);
    EXPECT_EQ(s.row->form<std::uint8_t>(2), 0);
    ASSERT_EQ(s.session.fetchNextRow(&s.statement), SQLI_OK);
    EXPECT_EQ(s.row->form<std::int32_t>(0), 2);
    // The byte 0x55 behind the second row is owed by this NULL. Left in the stream, it would shift
    // the DONE element after it by one byte, and the next fetch could not find the end.
    EXPECT_TRUE(s.row->isNull(1));
    EXPECT_EQ(s.row->form<std::uint8_t>(2), 1);
    EXPECT_EQ(s.session.fetchNextRow(&s.statement), SQLI_NO_DATA);
    EXPECT_TRUE(recordIds(s.session).empty());
}

TEST(SQLIStatementScript, LongLvarcharRowsAndLargeObjectColumns)
{
    // An LVARCHAR or BLOB value starts with a null mark and a four-byte length, then has as many
    // bytes as the length says: 0x7530 = 30000 for the first text.
    const std::vector<ColumnDesc> columns = {extended(40, 1, "lvarchar", 32739, 5),
                                             extended(40, 1, "lvarchar", 32739, 5), extended(41, 10, "blob", 72, 76),
                                             column(2, 4, 4)};
    Bytes wide = bytesOf({0, 0, 0, 0x75, 0x30});
    wide.insert(wide.end(), 30000, 'x');
    // After abc comes a NULL BLOB, the mark 1 and a zero length with no handle behind it. The
    // integer 7 follows directly, so a reader that skipped the BLOB's full slot would run past it.
    for (std::uint8_t b : bytesOf({0, 0, 0, 0, 3, 'a', 'b', 'c', 1, 0, 0, 0, 0, 0, 0, 0, 7}))
        wide.push_back(b);
    // Two NULL texts of five bytes each, then a BLOB that is present: the mark 0 and the length
    // 0x48 = 72 for the handle bytes added next.
    Bytes handle = bytesOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x48});
    handle.resize(handle.size() + 72, 0x33);
    for (int b : {0, 0, 0, 8})
        handle.push_back(static_cast<std::uint8_t>(b));
    Script script;
    loginSteps(script, "9.40")
        .onRequest(RequestMatch::element(kPrepare))
        .reply(prepared(stmttype::Select, columns))
        .onRequest(RequestMatch::element(kOpen))
        .reply(Reply().end())
        .onRequest(RequestMatch::element(kFetch))
        .reply(Reply().tuple(wide).tuple(handle).done(2).doneExtra().end())
        .split(1000);
    Scripted s(script);
    ASSERT_EQ(s.prepare(), SQLI_OK);
    // Two LVARCHAR columns with their room: far past 16 bits.
    EXPECT_GT(s.statement.tupleSize(), 65535u);
    // A tuple size cut to 16 bits would come out small and ask for many rows at once; the full
    // size exceeds 4096, so the floor of one row applies.
    EXPECT_EQ(s.statement.rowsPerFetch(), 1u);
    ASSERT_EQ(s.session.openCursor(&s.statement), SQLI_OK);
    ASSERT_EQ(s.session.fetchNextRow(&s.statement), SQLI_OK);
    EXPECT_EQ(s.row->text(0), std::string(30000, 'x'));
    EXPECT_EQ(s.row->text(1), "abc");
    EXPECT_TRUE(s.row->isNull(2));
    EXPECT_EQ(s.row->form<std::int32_t>(3), 7);
    ASSERT_EQ(s.session.fetchNextRow(&s.statement), SQLI_OK);
    EXPECT_TRUE(s.row->isNull(0));
    EXPECT_TRUE(s.row->isNull(1));
    EXPECT_EQ(s.row->indicator(2), 0);
    EXPECT_EQ(Bytes(s.row->bytes(2).begin(), s.row->bytes(2).begin() + 72), Bytes(72, 0x33));
    EXPECT_EQ(s.row->form<std::int32_t>(3), 8);
    EXPECT_TRUE(recordIds(s.session).empty());
}

TEST(SQLIStatementScript, RepliesThatDoNotFit)
{
    struct Case {
        const char* name;
        Reply fetchReply;
        bool midReply;  // the walk stopped inside the reply
    };
    // 0x01000001 is 2^24 + 1 bytes, refused on the stated length alone. The short tuple has 2
    // bytes where the integer needs 4, but its stated length is true, so the rest of the reply can
    // still be read. The other two elements have no place in a fetch reply and stop the reading
    // where they stand.
    const Case cases[] = {
        {"a tuple longer than any row", Reply().u16(14).u16(0).u32(0x01000001).end(), true},
        {"FETCH_EXTRA after a fetch", Reply().fetchExtra(1).end(), true},
        {"a tuple shorter than its columns", Reply().tuple(bytesOf({0, 0})).end(), false},
        {"a description in a fetch reply", Reply().describe(2, 1, {column(2, 4, 4)}).end(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        loginSteps(script)
            .onRequest(RequestMatch::element(kPrepare))
            .reply(prepared(stmttype::Select, {column(2, 4, 4)}))
            .onRequest(RequestMatch::element(kOpen))
            .reply(Reply().end())
            .onRequest(RequestMatch::element(kFetch))
            .reply(c.fetchReply);
        // A close can only travel on a connection that survived, so the script expects one for
        // that case alone.
        if (!c.midReply)
            script.onRequest(RequestMatch::element(kClose)).reply(Reply().end());
        Scripted s(script);
        ASSERT_EQ(s.prepare(), SQLI_OK);
        ASSERT_EQ(s.session.openCursor(&s.statement), SQLI_OK);
        EXPECT_EQ(s.session.fetchNextRow(&s.statement), SQLI_PROTOCOL_ERROR);
        EXPECT_EQ(recordIds(s.session), std::vector<std::uint32_t>{kMsgSqliProtocol});
        // A reply read to its end leaves the stream in place for the next request; one left in
        // the middle has lost its place, and the connection is closed rather than reused.
        EXPECT_EQ(s.session.isConnected(), !c.midReply);
        EXPECT_EQ(s.session.closeCursor(&s.statement), c.midReply ? SQLI_NO_SOCKET : SQLI_OK);
    }
}

TEST(SQLIStatementScript, ExecuteReplies)
{
    struct Case {
        const char* name;
        Reply reply;
        SQLIResult rc;
        std::int64_t rows;
        bool closes;
    };
    const Case cases[] = {
        // An INSERT answered by a bare END counts one row.
        {"bare end", Reply().end(), SQLI_OK, 1, true},
        {"done", Reply().done(3, 11, 12).doneExtra().end(), SQLI_OK, 3, true},
        // A transaction status or a row keeps the cursor open.
        {"status", Reply().transactionStatus(1).done(1).doneExtra().end(), SQLI_OK, 1, false},
        {"tuple", Reply().tuple(bytesOf({1, 2, 3, 4})).done(1).doneExtra().end(), SQLI_OK, 1, false},
        {"error after done", Reply().done(0).error(-239, 5, "t").end(), -239, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        loginSteps(script)
            .onRequest(RequestMatch::element(kPrepare))
            .reply(prepared(stmttype::Insert, {}))
            .onRequest(RequestMatch::exactly(onStatement({0, 7, 0, 12})))
            .reply(c.reply);
        // The close is a separate request that executePrepared sends once the reply has been read.
        // The script lists it before the release, so the cursor must be closed first and the
        // statement released afterwards.
        if (c.closes)
            script.onRequest(RequestMatch::exactly(onStatement({0, 10, 0, 12}))).reply(Reply().end());
        script.onRequest(RequestMatch::element(kRelease)).reply(Reply().end());
        Scripted s(script);
        ASSERT_EQ(s.prepare("insert into t values (1)"), SQLI_OK);
        EXPECT_EQ(s.session.executePrepared(&s.statement, true), c.rc);
        EXPECT_EQ(s.statement.rowCount(), c.rows);
        // The reply names position 5, but an error that arrives during execution is filed with
        // position 0.
        if (c.rc < 0) {
            ASSERT_NE(s.session.errorHandler()->latestRecord(), nullptr);
            EXPECT_EQ(s.session.errorHandler()->latestRecord()->errorPosition(), 0);
        } else if (std::string(c.name) == "done") {
            EXPECT_EQ(s.statement.doneValue1(), 11u);
            EXPECT_EQ(s.statement.doneValue2(), 12u);
        }
        EXPECT_EQ(s.session.releaseStatement(&s.statement), SQLI_OK);
    }
}

TEST(SQLIStatementScript, PrepareAndProbeReplies)
{
    {
        SCOPED_TRACE("a description whose names lie outside the name table");
        Script script;
        // A valid reply is built first and then damaged in a copy of its bytes: 0x7F in the first
        // byte of the offset points far beyond a table that holds the single name c.
        std::vector<std::uint8_t> bad = Reply().describe(2, 1, {column(2, 4, 4)}).done(0).doneExtra().end().bytes();
        // The name offset of the one column: 2 + 2 + 2 + 4 + 2 + 2 + 2 bytes into the reply.
        bad[16] = 0x7F;
        loginSteps(script).onRequest(RequestMatch::element(kPrepare)).reply(bad);
        Scripted s(script);
        EXPECT_EQ(s.prepare(), SQLI_PROTOCOL_ERROR);
        EXPECT_EQ(recordIds(s.session), std::vector<std::uint32_t>{kMsgSqliProtocol});
        EXPECT_EQ(s.statement.resultColumns().count(), 0u);
    }
    {
        SCOPED_TRACE("execution at once failing after its description");
        Script script;
        loginSteps(script)
            .onRequest(RequestMatch::element(kCommand, "insert"))
            .reply(Reply().describe(stmttype::Insert, 3, {}).error(-239, 9, "pk").end());
        Scripted s(script);
        ASSERT_EQ(logIn(s.session, *s.server), SQLI_OK);
        EXPECT_EQ(s.session.executeImmediate(&s.statement, "insert into t values (1)", 0), -239);
        SQLIErrorRecord* record = s.session.errorHandler()->latestRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->sqlcode(), -239);
        EXPECT_EQ(record->errorPosition(), 0);
        EXPECT_STREQ(record->parameterText(), "pk");
    }
    {
        SCOPED_TRACE("a probe answered by an unexpected element");
        Script script;
        // The probe is recognised by its condition 0=1, which no row can meet, so it yields a
        // description without rows.
        loginSteps(script).onRequest(RequestMatch::element(kPrepare, "where 0=1")).reply(Reply().fetchExtra(0).end());
        Scripted s(script);
        ASSERT_EQ(logIn(s.session, *s.server), SQLI_OK);
        std::uint16_t type = 0;
        std::uint32_t length = 0;
        // By its result alone, a probe that went wrong looks like a missing column; the filed
        // record is what tells the two apart.
        EXPECT_EQ(s.session.describeColumn(&s.statement, "t", "a", type, length), SQLI_NO_DATA);
        EXPECT_EQ(recordIds(s.session), std::vector<std::uint32_t>{kMsgSqliProtocol});
    }
    {
        SCOPED_TRACE("a probe that describes, then closes and releases its own statement");
        Script script;
        // The text is 25 bytes long, so a zero pads it to an even length before 22, 49 and 12. The
        // reply gives the probe statement number 9, and the later requests name that number: first
        // a close and release together, then a release alone.
        loginSteps(script)
            .onRequest(RequestMatch::exactly(bytesOf({0,   2,   0,   0,   0,   25,  's', 'e', 'l', 'e', 'c', 't', ' ',
                                                      'a', ' ', 'f', 'r', 'o', 'm', ' ', 't', ' ', 'w', 'h', 'e', 'r',
                                                      'e', ' ', '0', '=', '1', 0,   0,   22,  0,   49,  0,   12})))
            .reply(Reply().describe(2, 9, {column(0x102, 4, 4, "a")}).done(0).doneExtra().end())
            .onRequest(RequestMatch::exactly(bytesOf({0, 4, 0, 9, 0, 10, 0, 11, 0, 12})))
            .reply(Reply().end())
            .onRequest(RequestMatch::exactly(bytesOf({0, 4, 0, 9, 0, 11, 0, 12})))
            .reply(Reply().end());
        Scripted s(script);
        ASSERT_EQ(logIn(s.session, *s.server), SQLI_OK);
        std::uint16_t type = 0;
        std::uint32_t length = 0;
        EXPECT_EQ(s.session.describeColumn(&s.statement, "t", "a", type, length), SQLI_OK);
        // The type word is handed back whole, with the bit 0x100 included; a caller that wants
        // only the type takes the low byte, here 2.
        EXPECT_EQ(type, 0x102);
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(s.statement.statementId(), 0);
    }
}

namespace {
struct CancelState {
    SQLIClientAPI* session = nullptr;
    SQLICMDStatement* statement = nullptr;
    bool sendCancel = false;
    int calls = 0;
};

// Returning 0 goes on waiting, 1 gives up. Without sendCancel the first call gives up. With it,
// the first call sends the cancel and waits on if that worked; later calls only wait, so the
// cancel goes out once.
std::int32_t onTimeout(void* argument)
{
    auto* state = static_cast<CancelState*>(argument);
    if (++state->calls > 1 || !state->sendCancel)
        return state->sendCancel ? 0 : 1;
    return state->session->sendCancel(state->statement) == SQLI_OK ? 0 : 1;
}
}  // namespace

TEST(SQLIStatementScript, WaitsGivenUpOrCancelled)
{
    for (bool sendCancel : {false, true}) {
        SCOPED_TRACE(sendCancel ? "cancel byte" : "given up");
        Script script;
        // The reply to the open is held back past the read timeout, so the callback runs while
        // that request is still waiting.
        loginSteps(script)
            .onRequest(RequestMatch::element(kPrepare))
            .reply(prepared(stmttype::Select, {column(2, 4, 4)}))
            .onRequest(RequestMatch::element(kOpen))
            .reply(Reply().end())
            .delay(3000);
        if (sendCancel)
            script.onRequest(RequestMatch::element(kOpen)).reply(Reply().end());
        Scripted s(script);
        ASSERT_EQ(s.prepare(), SQLI_OK);
        CancelState state{.session = &s.session, .statement = &s.statement, .sendCancel = sendCancel};
        // The callback is set on the session but works on the argument set on the statement, which
        // must therefore point at the state before a wait can time out. Both are set after the
        // prepare, so login and prepare run without them.
        s.session.setCancelCallback(onTimeout, nullptr);
        s.statement.setCallbackArgument(&state);
        s.session.setReadTimeout(1);
        // A cancelled request ends with the server's answer, -213. A wait given up has no answer
        // to report and returns the client's own SQLI_CANCELLED. Both file the same record.
        EXPECT_EQ(s.session.openCursor(&s.statement), sendCancel ? -213 : SQLI_CANCELLED);
        EXPECT_EQ(state.calls, 1);
        EXPECT_EQ(recordIds(s.session), std::vector<std::uint32_t>{kMsgSqlInterrupted});
        // Given up, the connection ends; cancelled, the server answered and it goes on.
        EXPECT_EQ(s.session.isConnected(), sendCancel);
        if (sendCancel) {
            EXPECT_EQ(s.session.openCursor(&s.statement), SQLI_OK);
        } else {
            EXPECT_EQ(s.session.openCursor(&s.statement), SQLI_NO_SOCKET);
        }
    }
}

// Statements and cursors against the test server's engine: fetch blocks sized by the tuple,
// scroll fetches inside and outside the result, fetches by key, the column probe, server errors
// and their records, the gates' refusals (no statement, a text too long, no text), the values
// DONE reports, the database-locale lookup, and statements that share one session.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "resources/tzmessageids.h"
#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIErrorRecord.h"
#include "support/ifx_session.h"
#include "support/sqli_values.h"

using ifxsession::logIn;
using ifxsession::recordIds;
using sqlivalues::Params;
using sqlivalues::Row;

namespace {
// Each test gets a new fixture object, and with it its own server and a freshly logged-in session.
// That is why several tests can create a table t without dropping it. If the login in SetUp fails,
// the fatal assertion keeps the test body from running.
class SQLIStatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = ifxsession::startServer(ifxtest::IfxTestServer::Options{});
        ASSERT_EQ(logIn(session_, *server_), SQLI_OK);
    }
    // Runs one statement at once on a throwaway statement object, so a test's own statements keep
    // their cursor and description. The assertion ends only this helper, not its caller: after a
    // failure the test body carries on.
    void run(const std::string& sql)
    {
        SQLICMDStatement statement;
        ASSERT_EQ(session_.executeImmediate(&statement, sql, 0), SQLI_OK) << sql;
    }
    // n rows (a = 1..n, b = "row<a>") in table t.
    void fillTable(int n, const std::string& bType = "char(8)")
    {
        run("create table t (a integer, b " + bType + ")");
        SQLICMDStatement insert;
        ASSERT_EQ(session_.prepareStatement(&insert, "insert into t values (?, ?)", 2), SQLI_OK);
        for (int i = 1; i <= n; ++i) {
            Params p(2);
            p.form(0, SQLI_TYPE_INTEGER, std::int32_t{i});
            p.text(1, SQLI_TYPE_CHAR, "row" + std::to_string(i));
            ASSERT_EQ(session_.executePreparedWithValues(&insert, p.set), SQLI_OK);
        }
        ASSERT_EQ(session_.releaseStatement(&insert), SQLI_OK);
    }
    void clearRecords()
    {
        // Cases clear the records between them because recordIds is compared as a whole list, and
        // an entry left from one case would break the next comparison.
        if (session_.errorHandler())
            session_.errorHandler()->clearAll();
    }

    // Declared before session_ and so destroyed after it: the session goes away while its server
    // still exists.
    std::unique_ptr<ifxtest::IfxTestServer> server_;
    SQLIClientAPI session_;
};

std::int32_t intAt(const Row& row, std::size_t i) { return row.form<std::int32_t>(i); }
}  // namespace

TEST_F(SQLIStatementTest, FetchBlocksFollowTheTupleSize)
{
    // rowsPerFetch is 4096 divided by the tuple size, which is the columns plus 16: 4096 / 28 =
    // 146 rows for char(8). For char(4996) the tuple size is 5016 and the division gives 0, so the
    // floor of one row applies. Its limit of 301 requests is one for each row plus one that finds
    // the end.
    struct Case {
        const char* bType;
        std::uint32_t rowsPerFetch;
        std::uint64_t maxRequests;
    };
    // Rows of 8 bytes come about 150 to a reply; rows of 5000 bytes one to a reply.
    const Case cases[] = {{"char(8)", 4096 / (4 + 8 + 16), 10}, {"char(4996)", 1, 301}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bType);
        fillTable(300, c.bType);
        SQLICMDStatement select;
        ASSERT_EQ(session_.prepareStatement(&select, "select a, b from t order by a", 0), SQLI_OK);
        EXPECT_EQ(select.rowsPerFetch(), c.rowsPerFetch);
        SQLIValueSet* columns = nullptr;
        ASSERT_EQ(session_.getResultColumns(&select, columns), SQLI_OK);
        // The row puts its buffers on the statement's own result columns, so it has to exist
        // before the first fetch. Each fetch refills the same buffers.
        Row row(*columns);
        ASSERT_EQ(session_.setHoldCursorName(&select, "blocks"), SQLI_OK);
        ASSERT_EQ(session_.openCursor(&select), SQLI_OK);
        // Taken after the open, so the difference counts fetch requests alone.
        const std::uint64_t before = server_->requestCount();
        for (int i = 1; i <= 300; ++i) {
            ASSERT_EQ(session_.fetchNextRow(&select), SQLI_OK) << i;
            ASSERT_EQ(intAt(row, 0), i);
            // A char column comes back padded with blanks to its declared length, so only the
            // front is compared: for i = 42 that is 3 + 2 = 5 characters, row42.
            ASSERT_EQ(row.text(1).substr(0, 3 + std::to_string(i).size()), "row" + std::to_string(i));
        }
        EXPECT_EQ(session_.fetchNextRow(&select), SQLI_NO_DATA);
        const std::uint64_t requests = server_->requestCount() - before;
        // The last reply ends the cursor; a fetch after it sends nothing.
        EXPECT_EQ(session_.fetchNextRow(&select), SQLI_NO_DATA);
        EXPECT_EQ(server_->requestCount() - before, requests);
        EXPECT_LE(requests, c.maxRequests);
        // The lower bound shows that the rows come in blocks of limited size: 300 / 292 = 1
        // request for the short rows, 300 / 2 = 150 for the long ones. The factor 2 leaves room
        // for replies that carry more rows than the computed share.
        EXPECT_GE(requests, 300 / (c.rowsPerFetch * 2));
        EXPECT_TRUE(select.endOfCursor());
        EXPECT_EQ(select.rowCount(), 300);
        EXPECT_EQ(session_.closeCursor(&select), SQLI_OK);
        EXPECT_EQ(session_.releaseStatement(&select), SQLI_OK);
        run("drop table t");
    }
    EXPECT_TRUE(recordIds(session_).empty());
}

TEST_F(SQLIStatementTest, ScrollFetchAndFetchByKey)
{
    fillTable(100);
    SQLICMDStatement scroll;
    ASSERT_EQ(session_.prepareStatement(&scroll, "select a, b from t order by a", 0), SQLI_OK);
    SQLIValueSet* columns = nullptr;
    session_.getResultColumns(&scroll, columns);
    Row row(*columns);
    ASSERT_EQ(session_.setScrollHoldCursorName(&scroll, "Scroller"), SQLI_OK);
    EXPECT_EQ(scroll.cursorName(), "scroller");
    EXPECT_EQ(scroll.cursorMode(), SQLICMDStatement::CursorMode::ScrollHold);
    ASSERT_EQ(session_.openCursor(&scroll), SQLI_OK);
    struct Case {
        std::uint32_t position;
        SQLIResult rc;
    };
    // Positions count from 1. 100 and 101 are the two sides of the table's end, 0 lies before the
    // first row, 65536 no longer fits in 16 bits and 2147483647 is the largest signed 32-bit
    // value. The closing 7 shows that a run of misses leaves the cursor able to deliver rows.
    for (const Case& c :
         {Case{50, SQLI_OK}, Case{1, SQLI_OK}, Case{100, SQLI_OK}, Case{101, SQLI_NO_DATA}, Case{0, SQLI_NO_DATA},
          Case{65536, SQLI_NO_DATA}, Case{2147483647, SQLI_NO_DATA}, Case{7, SQLI_OK}}) {
        SCOPED_TRACE(c.position);
        ASSERT_EQ(session_.scrollFetch(&scroll, c.position), c.rc);
        if (c.rc == SQLI_OK) {
            EXPECT_EQ(intAt(row, 0), static_cast<std::int32_t>(c.position));
        }
    }
    // Forward from a scroll position.
    ASSERT_EQ(session_.fetchNextRow(&scroll), SQLI_OK);
    EXPECT_GE(intAt(row, 0), 1);
    EXPECT_EQ(session_.closeCursor(&scroll), SQLI_OK);
    EXPECT_EQ(session_.releaseStatement(&scroll), SQLI_OK);

    // The row id of row 42, then that row by key; a key no row has gives no data.
    SQLICMDStatement ids;
    ASSERT_EQ(session_.prepareStatement(&ids, "select rowid from t where a = 42", 0), SQLI_OK);
    // The pointer now refers to another statement's columns, which need buffers of their own; the
    // first row object is not read again.
    session_.getResultColumns(&ids, columns);
    Row idRow(*columns);
    ASSERT_EQ(session_.openCursor(&ids), SQLI_OK);
    ASSERT_EQ(session_.fetchNextRow(&ids), SQLI_OK);
    const std::int32_t rowid = intAt(idRow, 0);
    session_.closeCursor(&ids);
    session_.releaseStatement(&ids);

    SQLICMDStatement keyed;
    ASSERT_EQ(session_.prepareStatement(&keyed, "select a, b, rowid from t where rowid = ?", 1), SQLI_OK);
    session_.getResultColumns(&keyed, columns);
    Row keyedRow(*columns);
    // The key fills the one placeholder, and the caller opens no cursor. The miss between the two
    // hits shows that a key without a row does not spoil the prepared statement for the next key.
    ASSERT_EQ(session_.fetchByKey(&keyed, rowid), SQLI_OK);
    EXPECT_EQ(intAt(keyedRow, 0), 42);
    EXPECT_EQ(intAt(keyedRow, 2), rowid);
    EXPECT_EQ(session_.fetchByKey(&keyed, 999999), SQLI_NO_DATA);
    ASSERT_EQ(session_.fetchByKey(&keyed, rowid), SQLI_OK);
    EXPECT_EQ(intAt(keyedRow, 0), 42);
    EXPECT_EQ(session_.releaseStatement(&keyed), SQLI_OK);
    EXPECT_TRUE(recordIds(session_).empty());
}

TEST_F(SQLIStatementTest, ColumnProbeLeavesTheStatementAsItWas)
{
    fillTable(3);
    SQLICMDStatement select;
    ASSERT_EQ(session_.prepareStatement(&select, "select a from t order by a", 0), SQLI_OK);
    SQLIValueSet* columns = nullptr;
    session_.getResultColumns(&select, columns);
    Row row(*columns);
    ASSERT_EQ(session_.openCursor(&select), SQLI_OK);
    // One row is read before the probes, so the cursor stands in the middle of its three rows when
    // describeColumn works through the same statement object.
    ASSERT_EQ(session_.fetchNextRow(&select), SQLI_OK);

    struct Case {
        const char* table;
        const char* column;
        SQLIResult rc;
        std::uint16_t type;
        std::uint32_t length;
    };
    // The low byte of the type is 2 for INTEGER and 0 for CHAR. An unknown column and an unknown
    // table give the same answer, no data, and neither files a record, unlike a prepare that names
    // an unknown table.
    const Case cases[] = {{"t", "a", SQLI_OK, 2, 4},
                          {"t", "b", SQLI_OK, 0, 8},
                          {"t", "nosuch", SQLI_NO_DATA, 0, 0},
                          {"nosuch", "a", SQLI_NO_DATA, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // The start values match no expected answer: 0xFFFF has the low byte 255, and the length 0
        // is neither 4 nor 8. A probe that returned SQLI_OK without writing its outputs would fail
        // the checks.
        std::uint16_t type = 0xFFFF;
        std::uint32_t length = 0;
        EXPECT_EQ(session_.describeColumn(&select, c.table, c.column, type, length), c.rc);
        if (c.rc == SQLI_OK) {
            EXPECT_EQ(type & 0xFF, c.type);
            EXPECT_EQ(length, c.length);
        }
    }
    EXPECT_TRUE(recordIds(session_).empty());
    // The cursor of the statement goes on where it was.
    ASSERT_EQ(session_.fetchNextRow(&select), SQLI_OK);
    EXPECT_EQ(intAt(row, 0), 2);
    EXPECT_EQ(select.resultColumns().count(), 1u);
}

TEST_F(SQLIStatementTest, ServerErrorsAreFiledWithTheirPosition)
{
    run("create table t (a integer not null, b char(4))");
    SQLICMDStatement statement;
    // Refused at prepare: the error element comes first and carries its position.
    EXPECT_EQ(session_.prepareStatement(&statement, "select a from nosuch", 0), -206);
    SQLIErrorRecord* record = session_.errorHandler()->latestRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->messageId(), kMsgSqlTableNotInDatabase);
    // Positions count from 1: "select a from " takes characters 1 to 14, so nosuch starts at 15.
    EXPECT_EQ(record->errorPosition(), 15);
    EXPECT_STREQ(record->parameterText(), "nosuch");
    clearRecords();
    // Refused after the description of an execution at once: position 0.
    EXPECT_EQ(session_.executeImmediate(&statement, "insert into t values (null, 'x')", 0), -391);
    record = session_.errorHandler()->latestRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->sqlcode(), -391);
    EXPECT_EQ(record->errorPosition(), 0);
    clearRecords();
    // The session goes on.
    run("insert into t values (1, 'y')");
    EXPECT_TRUE(recordIds(session_).empty());
}

TEST_F(SQLIStatementTest, GatesRefuseWhatTheyCannotSend)
{
    using Gate = std::function<SQLIResult(SQLIClientAPI&, SQLICMDStatement*)>;
    // The gates that need these capture them by reference. Every gate is called with a null
    // statement, so what they hold does not matter.
    SQLIValueSet values;
    std::uint16_t type = 0;
    std::uint32_t length = 0;
    SQLIValueSet* columns = nullptr;
    const Gate gates[] = {
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.prepareStatement(st, "select 1", 0); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.executeImmediate(st, "select 1", 0); },
        [&](SQLIClientAPI& s, SQLICMDStatement* st) { return s.getResultColumns(st, columns); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.setCursorName(st, "c"); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.setScrollCursorName(st, "c"); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.setHoldCursorName(st, "c"); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.setScrollHoldCursorName(st, "c"); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.openCursor(st); },
        [&](SQLIClientAPI& s, SQLICMDStatement* st) { return s.openCursorWithValues(st, values); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.fetchNextRow(st); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.scrollFetch(st, 1); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.fetchByKey(st, 1); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.executePrepared(st, true); },
        [&](SQLIClientAPI& s, SQLICMDStatement* st) { return s.executePreparedWithValues(st, values); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.closeCursor(st); },
        [](SQLIClientAPI& s, SQLICMDStatement* st) { return s.releaseStatement(st); },
        [&](SQLIClientAPI& s, SQLICMDStatement* st) { return s.describeColumn(st, "t", "a", type, length); },
    };
    // Each gate must answer a null statement with a protocol error and exactly one record. The
    // lambdas have no names, so the index in the trace is what identifies a failing gate by its
    // place in the list.
    for (std::size_t i = 0; i < std::size(gates); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gates[i](session_, nullptr), SQLI_PROTOCOL_ERROR);
        EXPECT_EQ(recordIds(session_), std::vector<std::uint32_t>{kMsgSqliNoStatement});
        clearRecords();
    }
    // The cancel gate files nothing: the request it would interrupt holds the lock.
    EXPECT_EQ(session_.sendCancel(nullptr), SQLI_PROTOCOL_ERROR);
    EXPECT_TRUE(recordIds(session_).empty());

    // A text too long goes nowhere and comes back as its sqlcode; a missing text as -1.
    SQLICMDStatement statement;
    // 65536 is the first length an unsigned 16-bit count cannot hold. A default std::string_view
    // has a null data pointer, which stands for no text and gets its own record. The three records
    // are left to pile up, so that one comparison checks both their number and their order.
    const std::uint64_t before = server_->requestCount();
    EXPECT_EQ(session_.prepareStatement(&statement, std::string(70000, 'x'), 0), -460);
    EXPECT_EQ(session_.executeImmediate(&statement, std::string(65536, 'x'), 0), -460);
    EXPECT_EQ(session_.prepareStatement(&statement, std::string_view(), 0), SQLI_PROTOCOL_ERROR);
    EXPECT_EQ(server_->requestCount(), before);
    EXPECT_EQ(recordIds(session_),
              (std::vector<std::uint32_t>{kMsgSqliTextTooLong, kMsgSqliTextTooLong, kMsgSqliNoText}));
}

TEST_F(SQLIStatementTest, StatementOwnsNoHandlerAndNeedsASession)
{
    SQLIErrorHandler own;
    SQLICMDStatement statement;
    // Without a session nothing is sent; the record goes to the handler it holds.
    statement.setErrorHandler(&own);
    EXPECT_EQ(statement.prepareStatement("select 1", 0), SQLI_PROTOCOL_ERROR);
    ASSERT_NE(own.latestRecord(), nullptr);
    EXPECT_EQ(own.latestRecord()->messageId(), kMsgSqliNoSession);
    // A gate lends the session's handler in its place; the one held before is left alone.
    EXPECT_EQ(session_.prepareStatement(&statement, "select a from nosuch", 0), -206);
    // A count still at 1 shows that the server's error went to the session's handler alone.
    EXPECT_EQ(own.count(), 1u);
    EXPECT_EQ(recordIds(session_), std::vector<std::uint32_t>{kMsgSqlTableNotInDatabase});
    // After reset the statement has neither a session nor the earlier handler: the call is refused
    // as before, but own receives no second record.
    statement.reset();
    EXPECT_EQ(statement.prepareStatement("select 1", 0), SQLI_PROTOCOL_ERROR);
    EXPECT_EQ(own.count(), 1u);
}

TEST_F(SQLIStatementTest, DoneValuesAndRowCounts)
{
    // The serial column numbers the rows itself, and after an insert doneValue1 reports the number
    // given: 1 for the first row, 2 for the second.
    run("create table s (k serial, v integer)");
    SQLICMDStatement statement;
    ASSERT_EQ(session_.executeImmediate(&statement, "insert into s (v) values (7)", 0), SQLI_OK);
    EXPECT_EQ(statement.rowCount(), 1);
    EXPECT_EQ(statement.doneValue1(), 1u);
    ASSERT_EQ(session_.prepareStatement(&statement, "insert into s (v) values (8)", 0), SQLI_OK);
    EXPECT_EQ(statement.statementType(), 6);
    ASSERT_EQ(session_.executePrepared(&statement, true), SQLI_OK);
    EXPECT_EQ(statement.rowCount(), 1);
    EXPECT_EQ(statement.doneValue1(), 2u);
    ASSERT_EQ(session_.releaseStatement(&statement), SQLI_OK);
    ASSERT_EQ(session_.prepareStatement(&statement, "update s set v = v + 1 where v > ?", 1), SQLI_OK);
    Params p(1);
    p.form(0, SQLI_TYPE_INTEGER, std::int32_t{0});
    ASSERT_EQ(session_.executePreparedWithValues(&statement, p.set), SQLI_OK);
    EXPECT_EQ(statement.rowCount(), 2);
    ASSERT_EQ(session_.releaseStatement(&statement), SQLI_OK);
    EXPECT_TRUE(recordIds(session_).empty());
}

TEST_F(SQLIStatementTest, NotFoundInAnAnsiDatabase)
{
    SQLIClientAPI ansi;
    ASSERT_EQ(logIn(ansi, *server_, {.database = "ansidb"}), SQLI_OK);
    ASSERT_TRUE(ansi.implicitTransactions());
    SQLICMDStatement statement;
    ASSERT_EQ(ansi.executeImmediate(&statement, "create table u (v integer)", 0), SQLI_OK);
    ASSERT_EQ(ansi.prepareStatement(&statement, "delete from u where v = 1", 0), SQLI_OK);
    // The table was just created, so the delete matches nothing. In this database that comes back
    // as no data with a row count of 0, and it is not filed as an error.
    EXPECT_EQ(ansi.executePrepared(&statement, true), SQLI_NO_DATA);
    EXPECT_EQ(statement.rowCount(), 0);
    EXPECT_TRUE(recordIds(ansi).empty());
}

TEST_F(SQLIStatementTest, BlobColumnGivenNoLargeObject)
{
    run("create table b (v blob)");
    SQLICMDStatement statement;
    ASSERT_EQ(session_.prepareStatement(&statement, "insert into b (v) values (?)", 1), SQLI_OK);
    // A BYTE value with no bytes to store for a BLOB column.
    Params p(1);
    p.form(0, SQLI_TYPE_BYTE, std::array<std::uint8_t, 56>{});
    // Counted after the prepare, so an unchanged count shows that the values are refused on the
    // client, although the result is a negative code like a server's. The record id is 10600 plus
    // that code without its sign: 11537.
    const std::uint64_t before = server_->requestCount();
    EXPECT_EQ(session_.executePreparedWithValues(&statement, p.set), -937);
    EXPECT_EQ(recordIds(session_), std::vector<std::uint32_t>{10600 + 937});
    EXPECT_EQ(server_->requestCount(), before);
}

TEST_F(SQLIStatementTest, ValuesThatCannotGoOutSendNothing)
{
    run("create table v (a varchar(255), b byte)");
    SQLICMDStatement statement;
    ASSERT_EQ(session_.prepareStatement(&statement, "insert into v values (?, ?)", 2), SQLI_OK);
    struct Case {
        const char* name;
        std::function<void(Params&)> fill;
        SQLIResult rc;
        std::uint32_t record;
    };
    // Both failures lie in the values, not in the statement. The first text is longer than a
    // 16-bit length allows, whatever the column's own limit of 255. The second value is built for
    // 5000 bytes and then loses the pointer to them.
    const Case cases[] = {
        {"a text over 65535 bytes",
         [](Params& p) {
             p.text(0, SQLI_TYPE_VARCHAR, std::string(70000, 't'));
             p.null(1, SQLI_TYPE_BYTE, 56);
         },
         -460, kMsgSqliTextTooLong},
        {"BYTE bytes missing",
         [](Params& p) {
             p.text(0, SQLI_TYPE_VARCHAR, "a");
             p.large(1, SQLI_TYPE_BYTE, std::vector<std::uint8_t>(5000, 1));
             p.set[1].lobData = nullptr;
         },
         SQLI_PROTOCOL_ERROR, kMsgSqliProtocol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params p(2);
        c.fill(p);
        const std::uint64_t before = server_->requestCount();
        EXPECT_EQ(session_.executePreparedWithValues(&statement, p.set), c.rc);
        EXPECT_EQ(recordIds(session_), std::vector<std::uint32_t>{c.record});
        EXPECT_EQ(server_->requestCount(), before);
        clearRecords();
    }
    // The statement is still usable.
    Params p(2);
    p.text(0, SQLI_TYPE_VARCHAR, "fine");
    // The same 5000 bytes as in the failed case, with the pointer left in place, are now accepted.
    p.large(1, SQLI_TYPE_BYTE, std::vector<std::uint8_t>(5000, 1));
    EXPECT_EQ(session_.executePreparedWithValues(&statement, p.set), SQLI_OK);
    EXPECT_TRUE(recordIds(session_).empty());
}

TEST_F(SQLIStatementTest, StatementsShareTheSession)
{
    fillTable(10);
    SQLICMDStatement reader, writer;
    ASSERT_EQ(session_.prepareStatement(&reader, "select a from t order by a", 0), SQLI_OK);
    SQLIValueSet* columns = nullptr;
    session_.getResultColumns(&reader, columns);
    Row row(*columns);
    // The loop commits between fetches, and an Informix cursor without hold is closed when its
    // transaction ends, so the reader has to be a hold cursor.
    ASSERT_EQ(session_.setHoldCursorName(&reader, "reader"), SQLI_OK);
    ASSERT_EQ(session_.openCursor(&reader), SQLI_OK);
    ASSERT_EQ(session_.prepareStatement(&writer, "insert into t values (?, 'w')", 1), SQLI_OK);
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(session_.fetchNextRow(&reader), SQLI_OK);
        EXPECT_EQ(intAt(row, 0), i);
        Params p(1);
        // The new keys, 101 to 110, sort after 10, so a cursor that read the table live would
        // return 101 on the eleventh fetch instead of the end.
        p.form(0, SQLI_TYPE_INTEGER, std::int32_t{100 + i});
        ASSERT_EQ(session_.executePreparedWithValues(&writer, p.set), SQLI_OK);
        ASSERT_EQ(session_.beginWork(), SQLI_OK);
        ASSERT_EQ(session_.commitWork(), SQLI_OK);
    }
    // The cursor was materialised at open: the rows inserted since are not in it.
    EXPECT_EQ(session_.fetchNextRow(&reader), SQLI_NO_DATA);
    EXPECT_TRUE(recordIds(session_).empty());
}

TEST_F(SQLIStatementTest, DatabaseLocaleLookup)
{
    SQLIClientAPI master;
    ASSERT_EQ(logIn(master, *server_, {.database = "sysmaster"}), SQLI_OK);
    struct Case {
        const char* database;
        int result;
        const char* locale;
    };
    // A result of 0 means the database was found, 1 that it was not, with the locale left empty.
    // The last name contains quotes and must be matched as one plain name: if it changed the
    // query's condition, rows would match and the result would be 0.
    const Case cases[] = {
        {"utf8db", 0, "en_US.utf8"}, {"testdb", 0, "en_US.819"}, {"nosuch", 1, ""}, {"x' or '1'='1", 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        SQLIKeptText locale;
        EXPECT_EQ(master.lookupDatabaseLocale(c.database, locale), c.result);
        EXPECT_EQ(locale.view(), c.locale);
    }
    EXPECT_TRUE(recordIds(master).empty());
    EXPECT_EQ(master.beginWork(), SQLI_OK);
}

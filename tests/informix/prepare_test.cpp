// tests/informix/prepare_test.cpp
//
// The prepare pipeline on an Informix connection without a server: a recording statement
// stands in for the server's prepare, so each case shows the exact text that would reach the
// server, the markers counted and the flags the pipeline leaves. Covers the FOR UPDATE rules,
// the quote workarounds (string literals and comments untouched), escape translation and its
// markers, the identical-text shortcut and what makes it stand down, and WHERE CURRENT OF,
// resolved into the server's cursor name or into a condition on the cursor's current row.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "framework/basesql.h"
#include "informix/infstmt.h"
#include "support/diagnostics_capture.h"
#include "support/inftestconn.h"

namespace {
// Sets autocommit and the workaround options by plain assignment, so a case can change them
// between two prepares without an attribute call that might fail or post a diagnostic.
class PipelineConnection : public TestInfConnection {
public:
    using TestInfConnection::TestInfConnection;
    void setAutocommit(bool on) { attributes_.autocommit = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF; }
    // Replaces both words and merges nothing, so a call with two zeros switches off whatever an
    // earlier case had set.
    void setWorkArounds(std::uint32_t first, std::uint32_t second)
    {
        options_.workArounds = first;
        options_.workArounds2 = second;
    }
};

// Records the text the pipeline hands to the server, describes the columns it is given and
// refuses as many prepares as asked.
class RecordingStatement : public InfStatement {
public:
    using InfStatement::InfStatement;

    // A column of the result as the pretended server describes it. The comparable member ends up
    // as kIrdComparable and decides whether the column may help to identify the cursor's current
    // row.
    struct Column {
        const char* name;
        SQLSMALLINT type;
        SQLULEN length;
        bool comparable;
    };
    std::vector<Column> columns;
    std::vector<std::string> prepared;
    // Offsets from the latest prepare; they are overwritten each time, while the texts in prepared
    // pile up.
    std::vector<std::size_t> markers;
    // Prepares still to be refused. Each refusal takes one off, so a value of 1 fails the first
    // attempt and lets a second one through.
    int refusals = 0;
    SQLLEN rowsPerExecution = 1;

    // Reports success without doing anything, so an execute that fails in these tests was stopped
    // by the checks around this call.
    int executeOnServer() override { return 0; }
    SQLLEN getRowsAffected() override { return rowsPerExecution; }
    // A cursor of this statement is always on a row after a fetch.
    int fetchNext(bool& end) override
    {
        end = false;
        return 0;
    }
    // Stands where the server's prepare would be: a result of 1 with a posted diagnostic is a
    // refusal, 0 leaves the result columns described as a real prepare would.
    int prepareOnServer(BaseSqlString& text) override
    {
        // Recorded ahead of the refusal, so that refused attempts appear in the list and count
        // towards its size.
        prepared.emplace_back(text.view());
        markers = text.markerOffsets();
        if (refusals > 0) {
            --refusals;
            // A driver may have rewritten the text before the server refused it.
            text.replaceSubstring({0, 6}, "EDITED");
            // The pipeline has to deal with this diagnostic: drop it when a second attempt
            // succeeds, or leave it to the application when the prepare fails.
            postError(kKindSyntaxError);
            return 1;
        }
        // The records must exist before the loop can fill them, and a new count also fits the
        // descriptor to a statement that is prepared again with other columns.
        if (ird().setRecordCount(static_cast<SQLSMALLINT>(columns.size())) != 0)
            return 1;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Descriptor records of columns count from 1, as in ODBC, while the vector counts from
            // 0.
            BaseIRDRecord& record = *ird().irdRecord(static_cast<SQLSMALLINT>(i + 1));
            record.name = columns[i].name;
            record.setType(columns[i].type);
            record.length = columns[i].length;
            record.driverFlags = columns[i].comparable ? kIrdComparable : 0;
        }
        resultColumnCount = static_cast<SQLSMALLINT>(columns.size());
        resultDescribed = true;
        return 0;
    }
};

// Gives each test a fresh connection and one statement. The cursor member stays null until a test
// calls makeCursor, and then holds the second statement that WHERE CURRENT OF refers to.
struct Pipeline : ::testing::Test {
    BaseEnv environment{installedDriver()};
    PipelineConnection connection{environment};
    std::unique_ptr<RecordingStatement> statement;

    void SetUp() override
    {
        connection.logIn(SQLIServerVersion(9, 40));
        statement = newStatement();
    }
    // The statement goes first because it may still point to the cursor statement through
    // positionedCursorStatement. Both go before the connection they were made on.
    void TearDown() override
    {
        statement.reset();
        cursor.reset();
    }
    std::unique_ptr<RecordingStatement> newStatement()
    {
        std::unique_ptr<RecordingStatement> made = makeOrReport<RecordingStatement>(connection);
        // An expectation and not an assertion, since a gtest assertion returns without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(made->initStatement(), 0);
        return made;
    }
    // The cast is needed because prepare takes a pointer to non-const characters, like the ODBC
    // function. SQL_NTS lets it find the end of the text by the terminating zero.
    static SQLRETURN prepare(BaseStatement& s, const std::string& text)
    {
        return s.prepare(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    }
    std::vector<std::string> states() { return diagnosticStates(statement->diagnostics()); }
    // Reads the first record without asking whether there is one, so it belongs after a check that
    // the call did post a diagnostic.
    std::uint32_t lastMessage() { return statement->diagnostics().at(0)->messageId(); }

    // A statement named c1 over x CHAR(4) and y INTEGER, prepared FOR UPDATE.
    std::unique_ptr<RecordingStatement> cursor;
    // The order matters. The assignment frees an earlier cursor before the name c1 is given again,
    // and the columns are in place before the prepare that describes them. A failed assertion here
    // leaves this helper, not the test that called it.
    void makeCursor(std::vector<RecordingStatement::Column> columns, const char* text = "SELECT x, y FROM t FOR UPDATE")
    {
        cursor = newStatement();
        cursor->columns = std::move(columns);
        ASSERT_EQ(cursor->setCursorName(reinterpret_cast<SQLCHAR*>(const_cast<char*>("c1")), SQL_NTS), SQL_SUCCESS);
        ASSERT_EQ(prepare(*cursor, text), SQL_SUCCESS);
    }
};
}  // namespace

TEST_F(Pipeline, TheServerGetsTheTranslatedTextWithItsRewrites)
{
    // The bits show by their effect: 0x80000000 appends FOR UPDATE, 0x20000 turns double quotes
    // into backquotes, 0x1 of the second word removes backquotes, and 0x40000000 rewrites ORDER
    // BY. In that last case b is missing from the select list, so it is added as the second column
    // and the sort goes by position: "SELECT a ,b FROM t ORDER BY 2 DESC ".
    const struct {
        const char* text;
        std::uint32_t workArounds, workArounds2;
        bool autocommit;
        SQLULEN concurrency;
        const char* sent;
        std::uint16_t parameters;
        bool forUpdate;
    } cases[] = {
        // Under autocommit the server keeps no update cursor: the clause goes, the flag stays.
        {"SELECT a FROM t FOR UPDATE OF a", 0, 0, true, SQL_CONCUR_READ_ONLY, "SELECT a FROM t ", 0, true},
        {"SELECT a FROM t FOR UPDATE OF a", 0, 0, false, SQL_CONCUR_READ_ONLY, "SELECT a FROM t FOR UPDATE OF a", 0,
         true},
        // FOR UPDATE appended to a query of an updatable cursor, where it is usable.
        {"SELECT a FROM t", 0x80000000, 0, false, SQL_CONCUR_LOCK, "SELECT a FROM t FOR UPDATE", 0, true},
        {"SELECT a FROM t", 0x80000000, 0, true, SQL_CONCUR_LOCK, "SELECT a FROM t", 0, false},
        {"SELECT a FROM t", 0x80000000, 0, false, SQL_CONCUR_READ_ONLY, "SELECT a FROM t", 0, false},
        {"SELECT a FROM t GROUP BY a", 0x80000000, 0, false, SQL_CONCUR_LOCK, "SELECT a FROM t GROUP BY a", 0, false},
        // The quote workarounds leave string literals and comments as they are.
        {"SELECT \"a\" FROM t WHERE b = 'say \"hi\"' -- \"c\"", 0x20000, 0, true, SQL_CONCUR_READ_ONLY,
         "SELECT `a` FROM t WHERE b = 'say \"hi\"' -- \"c\"", 0, false},
        {"SELECT `a` FROM `t` WHERE b = 'it`s' /* `c` */", 0, 0x1, true, SQL_CONCUR_READ_ONLY,
         "SELECT a FROM t WHERE b = 'it`s' /* `c` */", 0, false},
        // Escapes are translated; every "?" outside literals and comments is a parameter, and a
        // {? = call} has one more for its return value.
        {"SELECT {fn LENGTH(a)} FROM t WHERE b = '?' AND c = ?", 0, 0, true, SQL_CONCUR_READ_ONLY,
         "SELECT  LENGTH(a) FROM t WHERE b = '?' AND c = ?", 1, false},
        {"{call p(?, 'a')}", 0, 0, true, SQL_CONCUR_READ_ONLY, " EXECUTE PROCEDURE p(?, 'a')", 1, false},
        {"{? = call p(?)}", 0, 0, true, SQL_CONCUR_READ_ONLY, " EXECUTE PROCEDURE p(?)", 2, false},
        {"/* tag */ INSERT INTO t VALUES (?, ?)", 0, 0, true, SQL_CONCUR_READ_ONLY,
         "/* tag */ INSERT INTO t VALUES (?, ?)", 2, false},
        // The ORDER BY rewrite, only where the select list names its columns.
        {"SELECT a FROM t ORDER BY b DESC", 0x40000000, 0, true, SQL_CONCUR_READ_ONLY,
         "SELECT a ,b FROM t ORDER BY 2 DESC ", 0, false},
        {"SELECT * FROM t ORDER BY b", 0x40000000, 0, true, SQL_CONCUR_READ_ONLY, "SELECT * FROM t ORDER BY b", 0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        connection.setWorkArounds(c.workArounds, c.workArounds2);
        connection.setAutocommit(c.autocommit);
        // A new statement for each row, as the list of prepared texts must hold exactly one entry
        // and no flag of the row before may remain.
        statement = newStatement();
        statement->options.concurrency = c.concurrency;
        ASSERT_EQ(prepare(*statement, c.text), SQL_SUCCESS) << testing::PrintToString(states());
        ASSERT_EQ(statement->prepared.size(), 1u);
        EXPECT_EQ(statement->prepared[0], c.sent);
        EXPECT_EQ(statement->parameterCount, c.parameters);
        // Checked apart from the text, because the first row loses its clause on the way to the
        // server and must still count as a FOR UPDATE query.
        EXPECT_EQ((statement->flags1 & kStmt1ForUpdate) != 0, c.forUpdate);
        EXPECT_EQ(statement->cursorState(), BaseCursorState::Prepared);
        EXPECT_EQ(statement->kind(), BaseStatementKind::Prepared);
        EXPECT_EQ(statement->keptText, c.text) << "the text is kept as the application gave it";
    }
    // NOSCAN hands the escape to the server as it stands, its markers counted all the same.
    statement = newStatement();
    // The workaround and autocommit of the last row are still in force here; they have no effect
    // on this text, which has neither ORDER BY nor FOR UPDATE.
    statement->options.optionFlags |= BaseStatementOptions::kNoScan;
    ASSERT_EQ(prepare(*statement, "SELECT {fn LENGTH(a)} FROM t WHERE c = ?"), SQL_SUCCESS);
    EXPECT_EQ(statement->prepared[0], "SELECT {fn LENGTH(a)} FROM t WHERE c = ?");
    EXPECT_EQ(statement->parameterCount, 1);
}

TEST_F(Pipeline, AnAppendedForUpdateTheServerRefusesIsTriedAgainWithout)
{
    // The workaround, manual commit and a locking cursor together make the pipeline append FOR
    // UPDATE, which gives it a text of its own to fall back from.
    connection.setWorkArounds(0x80000000, 0);
    connection.setAutocommit(false);
    statement->options.concurrency = SQL_CONCUR_LOCK;
    statement->refusals = 1;
    ASSERT_EQ(prepare(*statement, "SELECT a FROM t"), SQL_SUCCESS) << testing::PrintToString(states());
    // The recording statement turns the refused text into "EDITED a FROM t FOR UPDATE". A retry
    // that worked on this buffer would send "EDITED" again, so the pipeline has to keep a copy
    // from before the first attempt.
    EXPECT_EQ(statement->prepared, (std::vector<std::string>{"SELECT a FROM t FOR UPDATE", "SELECT a FROM t"}))
        << "the second attempt starts from the text before the first";
    EXPECT_EQ(states(), std::vector<std::string>{}) << "the refusal of the first attempt is forgotten";
    EXPECT_EQ(statement->flags1 & kStmt1ForUpdate, 0u);

    // A refusal of the application's own text fails and leaves nothing prepared.
    statement->refusals = 1;
    // One refusal is enough here: the clause came from the application, so there is no shorter
    // text to try.
    EXPECT_EQ(prepare(*statement, "SELECT b FROM t FOR UPDATE"), SQL_ERROR);
    EXPECT_EQ(statement->cursorState(), BaseCursorState::Allocated);
    EXPECT_FALSE(statement->hasKeptText);
}

TEST_F(Pipeline, TheSameTextStandsOnItsPreparationOnlyWhileNothingChanged)
{
    const std::string text = "SELECT a FROM t WHERE b = ?";
    ASSERT_EQ(prepare(*statement, text), SQL_SUCCESS);
    ASSERT_EQ(prepare(*statement, text), SQL_SUCCESS);
    EXPECT_EQ(statement->prepared.size(), 1u) << "cursors survive commits: the preparation stands";
    EXPECT_EQ(statement->parameterCount, 1);

    // Each of these prepares the text again.
    const std::function<void()> changes[] = {
        [&] {
            // Changing the cursor type may return SQL_SUCCESS_WITH_INFO, which is as good as
            // success for this test.
            const SQLRETURN rc = statement->setStmtAttr(SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0);
            ASSERT_TRUE(SQL_SUCCEEDED(rc));
        },
        [&] { statement->options.optionFlags |= BaseStatementOptions::kNoScan; },
        [&] { connection.setWorkArounds(0, 0x4000); },
        [&] { ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS); },  // keeps the preparation: no change
    };
    std::size_t expected = 1;
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        ASSERT_EQ(prepare(*statement, text), SQL_SUCCESS) << testing::PrintToString(states());
        // The count goes from 1 to 2, 3 and 4 with the three changes and stays at 4 after the
        // close.
        expected += i < 3 ? 1 : 0;
        EXPECT_EQ(statement->prepared.size(), expected);
        // Option 0x4000 forces a new prepare only while it is set. Taking it back is no change in
        // itself: the close that follows in the last round expects the preparation made under the
        // option to stand.
        connection.setWorkArounds(0, 0);
    }
    // Another text prepares, and a failed preparation leaves nothing to stand on.
    statement->refusals = 1;
    EXPECT_EQ(prepare(*statement, "SELECT c FROM t"), SQL_ERROR);
    // The same text directly after its failure. Had the refused text been kept, this call would
    // return without a prepare and the count would be 5 instead of 6.
    ASSERT_EQ(prepare(*statement, "SELECT c FROM t"), SQL_SUCCESS);
    EXPECT_EQ(statement->prepared.size(), expected + 2);
    EXPECT_EQ(statement->keptText, "SELECT c FROM t");
}

// With manual commit the server has an update cursor to refer to, so the name c1 is replaced by
// the server's name for it and no condition on column values is built.
TEST_F(Pipeline, WhereCurrentOfNamesTheServersCursorOutsideAutocommit)
{
    connection.setAutocommit(false);
    makeCursor({{"x", SQL_CHAR, 4, true}, {"y", SQL_INTEGER, 0, true}});
    ASSERT_EQ(prepare(*statement, "UPDATE t SET a = ? WHERE CURRENT OF c1"), SQL_SUCCESS)
        << testing::PrintToString(states());
    EXPECT_EQ(statement->prepared[0], "UPDATE t SET a = ? WHERE CURRENT OF " + cursor->getServerCursorName());
    EXPECT_EQ(statement->positionedCursorStatement.load(), cursor.get());
    EXPECT_TRUE(statement->positionedStatement);
    EXPECT_EQ(statement->flags2 & kStmt2CurrentRow, 0u);
    ASSERT_EQ(prepare(*statement, "DELETE FROM t WHERE CURRENT OF C1"), SQL_SUCCESS) << "names match ignoring case";
    EXPECT_EQ(statement->prepared[1], "DELETE FROM t WHERE CURRENT OF " + cursor->getServerCursorName());
}

// The fixture leaves autocommit on. As FOR UPDATE is then taken out of the cursor's query, the row
// is found again by comparing the columns that are marked comparable.
TEST_F(Pipeline, UnderAutocommitWhereCurrentOfComparesTheCurrentRow)
{
    // The column that cannot be compared stands in the middle, so that y shows whether a record
    // keeps its place in the result, 3, or its place in the condition, 2.
    makeCursor({{"x", SQL_CHAR, 4, true}, {"f", SQL_DOUBLE, 0, false}, {"y", SQL_INTEGER, 0, true}});
    const std::string text = "UPDATE t SET a = ? WHERE CURRENT OF c1";
    ASSERT_EQ(prepare(*statement, text), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_TRUE(statement->prepared.empty()) << "prepared before each execution, with the values of the moment";
    ASSERT_NE(statement->keptSqlString, nullptr);
    // The operator, five blanks and the marker form a field of seven characters, and
    // operatorOffset points to its "=": 28 for x and 44 for y.
    const std::string condition = "UPDATE t SET a = ? WHERE (x =     ?) AND (y =     ?)";
    EXPECT_EQ(statement->keptSqlString->view(), condition);
    // The offsets are 17, 34 and 50. The search starts at 18 to step over the statement's own
    // marker at 17.
    EXPECT_EQ(statement->keptSqlString->markerOffsets(),
              (std::vector<std::size_t>{17, condition.find('?', 18), condition.rfind('?')}));
    EXPECT_EQ(statement->parameterCount, 1) << "the current-row values follow the statement's own parameters";
    ASSERT_EQ(statement->currentRowParameters.size(), 2u);
    const BaseCofCRecord& x = statement->currentRowParameters[0];
    const BaseCofCRecord& y = statement->currentRowParameters[1];
    EXPECT_EQ(x.column, 1);
    EXPECT_EQ(x.cType, SQL_C_CHAR);
    // Four characters of CHAR(4) and the terminating zero.
    EXPECT_EQ(x.bufferLength, 5);
    EXPECT_EQ(condition.substr(x.operatorOffset, 7), "=     ?");
    EXPECT_EQ(y.column, 3) << "the FLOAT column cannot identify the row";
    EXPECT_EQ(y.cType, SQL_C_LONG);
    EXPECT_EQ(condition.substr(y.operatorOffset, 7), "=     ?");
    EXPECT_NE(statement->flags2 & kStmt2CurrentRow, 0u);

    // With delimited identifiers the names are quoted, their own quotes doubled.
    connection.setDelimitedIdentifiers(true);
    // Delimited identifiers are switched on before this cursor and the DELETE are prepared. The
    // new cursor takes over the name c1, so the statement now resolves to it and no longer to the
    // one above.
    makeCursor({{"we\"ird", SQL_VARCHAR, 8, true}});
    ASSERT_EQ(prepare(*statement, "DELETE FROM t WHERE CURRENT OF c1"), SQL_SUCCESS);
    EXPECT_EQ(statement->keptSqlString->view(), "DELETE FROM t WHERE (\"we\"\"ird\" =     ?)");
}

// The SQLSTATE is 34000 in all three rows, so the message id is what tells the reasons apart: no
// statement of that name, a query without FOR UPDATE, and no column that could identify the row.
TEST_F(Pipeline, WhereCurrentOfFailsForACursorItCannotUse)
{
    const struct {
        const char* cursorText;  // null: no statement named c1
        std::vector<RecordingStatement::Column> columns;
        std::uint32_t message;
    } cases[] = {
        {nullptr, {}, kMsgCurrentOfNoCursor},
        {"SELECT x FROM t", {{"x", SQL_CHAR, 4, true}}, kMsgCurrentOfNotForUpdate},
        {"SELECT f FROM t FOR UPDATE", {{"f", SQL_DOUBLE, 0, false}}, kMsgCurrentOfNoIdentity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Frees the cursor of the row before, so that a row without a cursor text really finds
        // nobody named c1.
        cursor.reset();
        if (c.cursorText)
            makeCursor(c.columns, c.cursorText);
        EXPECT_EQ(prepare(*statement, "UPDATE t SET a = 1 WHERE CURRENT OF c1"), SQL_ERROR);
        EXPECT_EQ(states(), std::vector<std::string>{"34000!"});
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(statement->cursorState(), BaseCursorState::Allocated);
        EXPECT_EQ(statement->positionedCursorStatement.load(), nullptr);
    }
    // The cursor c1 of the last row still exists; what fails is the missing name, which is a
    // syntax error and not an unknown cursor.
    EXPECT_EQ(prepare(*statement, "DELETE FROM t WHERE CURRENT OF"), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"42000!"});
}

TEST_F(Pipeline, AStatementForgetsItsCursorStatementWhenThatGoes)
{
    connection.setAutocommit(false);
    makeCursor({{"x", SQL_CHAR, 4, true}});
    ASSERT_EQ(prepare(*statement, "DELETE FROM t WHERE CURRENT OF c1"), SQL_SUCCESS);
    // Freeing the cursor statement has to clear the pointer in the statement that refers to it, or
    // the next execute would read freed memory.
    cursor.reset();
    EXPECT_EQ(statement->positionedCursorStatement.load(), nullptr);
}

// The position is checked at each execute and not at the prepare, so one preparation fails, works
// and fails again as the cursor moves from closed to open, to a row, and away.
TEST_F(Pipeline, APositionedStatementRunsOnlyWhileItsCursorIsOnARow)
{
    connection.setAutocommit(false);
    makeCursor({{"x", SQL_CHAR, 4, true}});
    ASSERT_EQ(prepare(*statement, "DELETE FROM t WHERE CURRENT OF c1"), SQL_SUCCESS);
    EXPECT_EQ(statement->execute(), SQL_ERROR) << "the cursor was never opened";
    EXPECT_EQ(states(), std::vector<std::string>{"24000!"});
    EXPECT_EQ(lastMessage(), kMsgCurrentOfNotPositioned);
    ASSERT_EQ(cursor->execute(), SQL_SUCCESS);
    EXPECT_EQ(statement->execute(), SQL_ERROR) << "open, but before its first row";
    // The overridden fetchNext reports a row without any data behind it, which is all the position
    // check needs.
    ASSERT_EQ(cursor->fetch(), SQL_SUCCESS);
    EXPECT_EQ(statement->execute(), SQL_SUCCESS) << testing::PrintToString(states());
    cursor.reset();
    EXPECT_EQ(statement->execute(), SQL_ERROR) << "the cursor statement is gone";
}

// ODBC 3 applications: a query whose rows cannot be told apart for an update is read-only.
TEST_F(Pipeline, AQueryThatCannotUpdateFallsBackToReadOnly)
{
    // GROUP BY, UNION and a second table each make the query read-only by its text. The last row
    // has a harmless text and becomes read-only through its column alone.
    const struct {
        const char* text;
        SQLSMALLINT updatable;
        bool readOnly;
    } cases[] = {
        {"SELECT a FROM t", SQL_ATTR_READWRITE_UNKNOWN, false},
        {"SELECT a FROM t GROUP BY a", SQL_ATTR_READWRITE_UNKNOWN, true},
        {"SELECT a FROM t UNION SELECT b FROM u", SQL_ATTR_READWRITE_UNKNOWN, true},
        {"SELECT a FROM t, u", SQL_ATTR_READWRITE_UNKNOWN, true},
        {"SELECT a FROM t", SQL_ATTR_READONLY, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        statement = newStatement();
        statement->columns = {{"a", SQL_INTEGER, 0, true}};
        statement->options.concurrency = SQL_CONCUR_LOCK;
        ASSERT_EQ(prepare(*statement, c.text), SQL_SUCCESS);
        // Set between prepare and execute: the prepare creates the record, and the execute is
        // where the fallback is decided.
        statement->ird().irdRecord(1)->updatable = c.updatable;
        EXPECT_EQ(statement->execute(), c.readOnly ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
        EXPECT_EQ(states(), c.readOnly ? std::vector<std::string>{"01S02"} : std::vector<std::string>{});
        // The option itself changes, so an application that asks for the concurrency afterwards
        // learns what it really got. SQLSTATE 01S02 tells it that the value was replaced.
        EXPECT_EQ(statement->options.concurrency, SQLULEN{c.readOnly ? SQL_CONCUR_READ_ONLY : SQL_CONCUR_LOCK});
        ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
    }
}

TEST_F(Pipeline, RowCountsAddUpAndAnUnknownCountStaysUnknown)
{
    ASSERT_EQ(prepare(*statement, "DELETE FROM t"), SQL_SUCCESS);
    const struct {
        SQLLEN perExecution;
        std::uint32_t workArounds;
        SQLLEN reported;
    } cases[] = {
        {3, 0, 3}, {-1, 0, -1}, {-1, 0x8, 1},  // WorkArounds 0x8 reports an unknown count as 1
    };
    // One preparation is executed three times without a close in between. Each run starts its
    // count anew: after 3 the unknown count gives -1, not 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perExecution);
        connection.setWorkArounds(c.workArounds, 0);
        statement->rowsPerExecution = c.perExecution;
        ASSERT_TRUE(SQL_SUCCEEDED(statement->execute()));
        // A value that no row expects, so a rowCount that succeeds without writing its result is
        // noticed.
        SQLLEN rows = -9;
        ASSERT_EQ(statement->rowCount(&rows), SQL_SUCCESS);
        EXPECT_EQ(rows, c.reported);
    }
    // No further result: SQLMoreResults ends the statement's results and keeps the preparation.
    EXPECT_EQ(statement->moreResults(), SQL_NO_DATA);
    EXPECT_EQ(statement->cursorState(), BaseCursorState::Prepared);
    // A further call finds the same state and gives the same answer, with no sequence error.
    EXPECT_EQ(statement->moreResults(), SQL_NO_DATA);
}

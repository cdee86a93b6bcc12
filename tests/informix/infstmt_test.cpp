// tests/informix/infstmt_test.cpp
//
// The Informix statement against the test server in this process: SQLExecDirect of DDL by
// EXECUTE IMMEDIATE, the rows INSERT, UPDATE and DELETE report through SQLRowCount, a SELECT
// prepared, described into the IRD by the type table and opened on a hold cursor, server
// errors with their SQLSTATE and text, and a statement that releases everything it held so a
// second text can run on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/basedesc.h"
#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"
#include "support/infserverconn.h"

namespace {
// Runs SQL text through one driver statement against an in-process server and checks the return
// code, row count, diagnostics and column descriptions left behind. The fixture starts the server,
// connects and creates the statement before a test body runs, and disconnects afterwards. Within a
// test the same statement is reused for text after text, so each check also depends on the
// previous execution having left it ready. Tables are created first, because later steps read and
// change their rows.
struct InformixStatement : ::testing::Test {
    // Members are destroyed in reverse order, so the server declared first outlives the
    // connection, and the environment outlives the connection built on it.
    std::unique_ptr<ifxtest::IfxTestServer> server = ifxsession::startServer({});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    InfStatement* statement = nullptr;  // freed by the disconnect

    // A fatal assertion here makes GoogleTest skip the test body, so no test runs with a null
    // statement.
    void SetUp() override
    {
        ASSERT_EQ(ifxsession::driverConnect(connection, *server), SQL_SUCCESS);
        statement = ifxsession::newStatement(connection);
        ASSERT_NE(statement, nullptr);
    }
    void TearDown() override { EXPECT_EQ(connection.disconnect(), SQL_SUCCESS); }

    // The ODBC signature takes a non-const SQLCHAR pointer, hence the casts. SQL_NTS tells the
    // driver to find the length from the terminating null.
    SQLRETURN run(const std::string& text)
    {
        return statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    }
    // The count starts at -2, which is neither a real row count nor the -1 expected for an open
    // result set, so a call that succeeds without storing anything shows up in the comparison.
    SQLLEN rows()
    {
        SQLLEN count = -2;
        EXPECT_EQ(statement->rowCount(&count), SQL_SUCCESS);
        return count;
    }
    std::vector<std::string> states() { return diagnosticStates(statement->diagnostics()); }
};
}  // namespace

TEST_F(InformixStatement, DdlRunsAtOnceAndChangesReportTheirRows)
{
    ASSERT_EQ(run("CREATE TABLE t (k INTEGER, v VARCHAR(20))"), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_TRUE(statement->ranImmediately());
    EXPECT_FALSE(statement->isPrepared()) << "nothing is left on the server to release";
    EXPECT_EQ(statement->cursorState(), BaseCursorState::Executed);

    // The cases share one table and depend on their order. Keys 1, 2 and 3 are inserted, so k >= 2
    // touches two rows and k > 9 none; deleting k = 1 then leaves two rows for the last DELETE.
    const struct {
        const char* text;
        SQLRETURN rc;
        SQLLEN rows;
    } cases[] = {
        {"INSERT INTO t VALUES (1, 'one')", SQL_SUCCESS, 1},
        {"INSERT INTO t VALUES (2, 'two')", SQL_SUCCESS, 1},
        {"INSERT INTO t VALUES (3, 'it''s ?')", SQL_SUCCESS, 1},  // a quoted "?" is no marker
        {"UPDATE t SET v = 'many' WHERE k >= 2", SQL_SUCCESS, 2},
        {"UPDATE t SET v = 'none' WHERE k > 9", SQL_NO_DATA, 0},  // ODBC 3: no row touched
        {"DELETE FROM t WHERE k = 1", SQL_SUCCESS, 1},
        {"DELETE FROM t", SQL_SUCCESS, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fatal check, since a text that failed would falsify the row counts of the cases after
        // it. No close is needed between texts because none of them opens a cursor.
        ASSERT_EQ(run(c.text), c.rc) << testing::PrintToString(states());
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(statement->resultColumnCount, 0);
    }
}

TEST_F(InformixStatement, ServerErrorsKeepTheirStateAndTextAndResetTheStatement)
{
    const struct {
        const char* text;
        const char* state;
        std::int32_t native;
    } cases[] = {
        {"DELETE FROM missing", "42S02!", -206},  // by EXECUTE IMMEDIATE
        {"SELECT * FROM missing", "42S02!", -206},  // by PREPARE
        {"SELEKT 1", "42000!", -201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(run(c.text), SQL_ERROR);
        BaseErrorList& list = statement->diagnostics();
        // Guards front() and at(0) below, which need at least one diagnostic.
        ASSERT_GE(list.size(), 1u);
        EXPECT_EQ(states().front(), c.state);
        EXPECT_EQ(list.at(0)->nativeError(), c.native);
        // Only the missing-table error has a table name to look for; the syntax error case names
        // none.
        if (c.native == -206) {
            EXPECT_NE(std::string(list.at(0)->messageText()).find("missing"), std::string::npos)
                << "the server's text names the table: " << list.at(0)->messageText();
        }
        // The failed text must leave nothing prepared, because the next case runs on this same
        // statement without a reset.
        EXPECT_EQ(statement->cursorState(), BaseCursorState::Allocated);
        EXPECT_FALSE(statement->isPrepared());
    }
    // A marker with nothing bound never reaches the server as an execution.
    ASSERT_EQ(run("CREATE TABLE p (k INTEGER)"), SQL_SUCCESS);
    ASSERT_EQ(run("INSERT INTO p VALUES (?)"), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"07002!"});
}

TEST_F(InformixStatement, ASelectIsDescribedIntoTheIrdAndOpened)
{
    ASSERT_EQ(run("CREATE TABLE d (s SERIAL, c CHAR(5) NOT NULL, v VARCHAR(30), n DECIMAL(10,2), f FLOAT, "
                  "dt DATE, ts DATETIME YEAR TO MINUTE, lv LVARCHAR(500))"),
              SQL_SUCCESS)
        << testing::PrintToString(states());
    // Only c is given a value, as it is the one column declared NOT NULL.
    ASSERT_EQ(run("INSERT INTO d (c) VALUES ('x')"), SQL_SUCCESS) << testing::PrintToString(states());
    ASSERT_EQ(run("SELECT s, c, v, n, f, dt, ts, lv, s + 1 FROM d"), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_FALSE(statement->ranImmediately());
    EXPECT_TRUE(statement->isCursorOpen());
    EXPECT_EQ(statement->cursorState(), BaseCursorState::CursorOpen);
    EXPECT_FALSE(statement->cursorName().empty()) << "a result set gets a cursor name";
    EXPECT_EQ(rows(), -1) << "a result set's rows are not known";
    ASSERT_EQ(statement->resultColumnCount, 9);

    // Expected descriptions in select-list order. A length of 0 means the length is not compared,
    // while a scale of 0 is compared like any other.
    const struct {
        const char* name;
        SQLSMALLINT type;
        SQLULEN length;
        SQLSMALLINT scale;
        SQLSMALLINT nullable;
        SQLSMALLINT updatable;
        bool comparable;
    } columns[] = {
        {"s", SQL_INTEGER, 0, 0, SQL_NULLABLE, SQL_ATTR_READONLY, true},
        {"c", SQL_CHAR, 5, 0, SQL_NO_NULLS, SQL_ATTR_READWRITE_UNKNOWN, true},
        {"v", SQL_VARCHAR, 30, 0, SQL_NULLABLE, SQL_ATTR_READWRITE_UNKNOWN, true},
        {"n", SQL_DECIMAL, 10, 2, SQL_NULLABLE, SQL_ATTR_READWRITE_UNKNOWN, true},
        {"f", SQL_DOUBLE, 0, 0, SQL_NULLABLE, SQL_ATTR_READWRITE_UNKNOWN, false},
        {"dt", SQL_TYPE_DATE, 10, 0, SQL_NULLABLE, SQL_ATTR_READWRITE_UNKNOWN, true},
        {"ts", SQL_TYPE_TIMESTAMP, 25, 5, SQL_NULLABLE, SQL_ATTR_READWRITE_UNKNOWN, true},
        // As long as the server's longest LVARCHAR, so the description never cuts a value.
        {"lv", SQL_VARCHAR, statement->lvarcharLimit(), 0, SQL_NULLABLE, SQL_ATTR_READWRITE_UNKNOWN, true},
        {"(expression)", SQL_INTEGER, 0, 0, SQL_NULLABLE, SQL_ATTR_READONLY, true},
    };
    // Descriptor records count from 1 and the array from 0, so record 1 is checked against
    // columns[0].
    for (SQLSMALLINT i = 1; i <= 9; ++i) {
        const auto& c = columns[i - 1];
        SCOPED_TRACE(c.name);
        const BaseIRDRecord& record = *statement->ird().irdRecord(i);
        // The parenthesised name is only a label for the trace; the name reported for s + 1 is
        // left unchecked.
        if (c.name[0] != '(') {
            EXPECT_EQ(record.name, c.name);
        }
        EXPECT_EQ(record.conciseType(), c.type);
        if (c.length) {
            EXPECT_EQ(record.length, c.length);
        }
        EXPECT_EQ(record.scale, c.scale);
        EXPECT_EQ(record.nullable, c.nullable);
        EXPECT_EQ(record.updatable, c.updatable);
        // The mask yields 0 or 0x20, so it is turned into a bool before the comparison. Of the
        // nine columns only the FLOAT is expected without this bit.
        EXPECT_EQ((record.driverFlags & 0x20) != 0, c.comparable);
        EXPECT_NE(record.typeInfo, nullptr);
    }
    // Every buffer the fetch decodes into holds the longest value of its column.
    const SQLIValueSet& fetched = statement->sqliStatement().resultColumns();
    // Must hold before the fixed indexes 7 and 1 are used below.
    ASSERT_EQ(fetched.count(), 9u);
    for (const SQLIValue& column : fetched) {
        EXPECT_NE(column.data, nullptr);
        EXPECT_NE(column.indicator, nullptr);
    }
    // Index 7 is lv, the eighth column. Its buffer is sized by the server's limit and not by the
    // declared 500, with one more byte for the terminator.
    EXPECT_GE(fetched[7].capacity, statement->lvarcharLimit() + 1u);
    EXPECT_EQ(fetched[1].capacity, 6u) << "CHAR(5) and its terminator";

    // An open cursor refuses another text until it is closed; the close keeps nothing behind.
    EXPECT_EQ(run("SELECT c FROM d"), SQL_ERROR);
    EXPECT_EQ(states(), std::vector<std::string>{"24000!"});
    // SQL_CLOSE ends the cursor but keeps the statement, so the text just refused can now run on
    // it.
    ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
    EXPECT_FALSE(statement->isCursorOpen());
    ASSERT_EQ(run("SELECT c FROM d"), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(statement->resultColumnCount, 1);
    // The descriptor must shrink from nine records to one, with none left over from the earlier
    // SELECT.
    EXPECT_EQ(statement->ird().count(), 1);
    ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
    // The second cursor is closed first, since an open one would refuse this text too.
    ASSERT_EQ(run("DROP TABLE d"), SQL_SUCCESS) << testing::PrintToString(states());
    EXPECT_EQ(statement->resultColumnCount, 0);
    EXPECT_EQ(statement->ird().count(), 0) << "a statement without a result keeps no column description";
}

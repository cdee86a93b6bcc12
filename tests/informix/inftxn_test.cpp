// tests/informix/inftxn_test.cpp
//
// Informix transactions against the test server in this process: BEGIN WORK before the first
// statement of a manual-commit transaction, never on a database that starts its transactions
// itself; there the commit after a statement under autocommit, held back while another
// statement still reads; and a server that goes away with a transaction open: SQLEndTran
// fails with 08007, the connection reads dead and SQLDisconnect succeeds.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"
#include "support/infserverconn.h"
#include "support/temp_cwd.h"

namespace {
struct InformixTransactions : ::testing::Test {
    TempWorkingDirectory folder;
    const std::string trace = folder.path() + "/trace.txt";
    std::unique_ptr<ifxtest::IfxTestServer> server = ifxsession::startServer({.tracePath = trace});
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};

    void connect(const char* database)
    {
        ASSERT_EQ(ifxsession::driverConnect(connection, *server, database), SQL_SUCCESS);
    }
    // Freed by the disconnect.
    InfStatement* statement() { return ifxsession::newStatement(connection); }
    static SQLRETURN run(InfStatement* statement, const std::string& text)
    {
        return statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    }
    SQLRETURN autocommit(SQLULEN on)
    {
        return connection.setConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on), 0);
    }
    SQLULEN dead()
    {
        SQLUINTEGER value = 99;
        EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_CONNECTION_DEAD, &value, 0, nullptr), SQL_SUCCESS);
        return value;
    }
    std::vector<std::string> states() { return diagnosticStates(connection.diagnostics()); }
    // The transaction requests the client sent, in order, with the statement texts among them
    // (the login's float probe left out).
    std::vector<std::string> requests()
    {
        std::ifstream file(trace);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            if (line.find("smallfloat") != std::string::npos)
                continue;
            for (const char* element : {" C BEGIN", " C COMMIT", " C ROLLBACK", " C COMMAND", " C PREPARE"})
                if (line.find(element) != std::string::npos)
                    lines.push_back(line.substr(line.find(" C ") + 3));
        }
        return lines;
    }
};
}  // namespace

TEST_F(InformixTransactions, BeginWorkOpensTheManualTransactionOnALoggedDatabase)
{
    connect("testdb");
    InfStatement* s = statement();
    ASSERT_EQ(run(s, "CREATE TABLE t (k INTEGER)"), SQL_SUCCESS);
    ASSERT_EQ(autocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    ASSERT_EQ(run(s, "INSERT INTO t VALUES (1)"), SQL_SUCCESS);
    ASSERT_EQ(run(s, "INSERT INTO t VALUES (2)"), SQL_SUCCESS);
    ASSERT_EQ(connection.endTran(SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(run(s, "DELETE FROM t"), SQL_NO_DATA) << "both rows went with the rollback";
    ASSERT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS);
    // A prepare is work too: the transaction begins before it.
    std::string insert = "INSERT INTO t VALUES (3)";
    ASSERT_EQ(s->prepare(reinterpret_cast<SQLCHAR*>(insert.data()), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(s->execute(), SQL_SUCCESS);
    ASSERT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
    server->stop();
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"COMMAND markers=0 \"CREATE TABLE t (k INTEGER)\"", "BEGIN",
                                        "COMMAND markers=0 \"INSERT INTO t VALUES (1)\"",
                                        "COMMAND markers=0 \"INSERT INTO t VALUES (2)\"", "ROLLBACK", "BEGIN",
                                        "COMMAND markers=0 \"DELETE FROM t\"", "COMMIT", "BEGIN",
                                        "PREPARE markers=0 \"INSERT INTO t VALUES (3)\"", "COMMIT"}));
}

TEST_F(InformixTransactions, ADatabaseThatBeginsItselfGetsCommitsButNoBeginWork)
{
    connect("ansidb");
    InfStatement* reader = statement();
    InfStatement* writer = statement();
    statement();  // an idle handle does not hold the commits back
    ASSERT_EQ(run(writer, "CREATE TABLE a (k INTEGER)"), SQL_SUCCESS);
    ASSERT_EQ(run(writer, "INSERT INTO a VALUES (1)"), SQL_SUCCESS);
    // While a cursor of another statement reads, nothing is committed under it.
    ASSERT_EQ(run(reader, "SELECT k FROM a"), SQL_SUCCESS);
    ASSERT_EQ(run(writer, "INSERT INTO a VALUES (2)"), SQL_SUCCESS);
    ASSERT_EQ(reader->freeStmt(SQL_CLOSE), SQL_SUCCESS);  // its close commits

    ASSERT_EQ(autocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    ASSERT_EQ(run(writer, "INSERT INTO a VALUES (3)"), SQL_SUCCESS);
    ASSERT_EQ(connection.endTran(SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
    server->stop();
    std::vector<std::string> sent = requests();
    // The login's own read is committed first, and the session's last work before it ends.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front(), "COMMIT");
    EXPECT_EQ(sent.back(), "COMMIT");
    sent = std::vector<std::string>(sent.begin() + 1, sent.end() - 1);
    EXPECT_EQ(sent,
              (std::vector<std::string>{"COMMAND markers=0 \"CREATE TABLE a (k INTEGER)\"", "COMMIT",
                                        "COMMAND markers=0 \"INSERT INTO a VALUES (1)\"", "COMMIT",
                                        "PREPARE markers=0 \"SELECT k FROM a\"",
                                        "COMMAND markers=0 \"INSERT INTO a VALUES (2)\"", "COMMIT",
                                        "COMMAND markers=0 \"INSERT INTO a VALUES (3)\"", "COMMIT"}));
}

// The server goes away with a transaction open, before SQLEndTran or under a statement first.
TEST_F(InformixTransactions, AServerGoneWithATransactionOpenLeavesADeadConnectionThatDisconnects)
{
    for (const bool statementFirst : {false, true}) {
        SCOPED_TRACE(statementFirst ? "a statement found it gone" : "the commit found it gone");
        if (statementFirst) {
            server = ifxsession::startServer({});
        }
        connect("testdb");
        InfStatement* s = statement();
        ASSERT_EQ(run(s, "CREATE TABLE g (k INTEGER)"), SQL_SUCCESS);
        ASSERT_EQ(autocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
        ASSERT_EQ(run(s, "INSERT INTO g VALUES (1)"), SQL_SUCCESS);
        EXPECT_EQ(dead(), static_cast<SQLULEN>(SQL_CD_FALSE));
        server->stop();
        if (statementFirst) {
            EXPECT_EQ(run(s, "INSERT INTO g VALUES (2)"), SQL_ERROR);
            EXPECT_EQ(diagnosticStates(s->diagnostics()).front(), "08S01!");
        }
        EXPECT_EQ(dead(), static_cast<SQLULEN>(SQL_CD_TRUE));
        EXPECT_EQ(connection.endTran(SQL_COMMIT), SQL_ERROR);
        EXPECT_EQ(states(), std::vector<std::string>{"08007!"});
        EXPECT_EQ(dead(), static_cast<SQLULEN>(SQL_CD_TRUE));
        const SQLRETURN rc = connection.disconnect();
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << rc;
        EXPECT_FALSE(connection.isConnected());
    }
}

// tests/informix/infrewrite_test.cpp
//
// The Informix statement's rewrites against the test server in this process: a literal the
// server refuses as too long becomes a marker, each marker of the text (the application's and
// the literals') taking its slot by its place in the text; an UPDATE's literal gets the type of
// the column it is assigned to; an error position that leads to no literal ends the retries
// at once; EXECUTE PROCEDURE without the return value's marker and with an argument list; and
// backquoted names rewritten for an ANSI database.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "framework/baseenv.h"
#include "framework/basesql.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "sqli/SQLIClientAPI.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"
#include "support/infserverconn.h"
#include "support/temp_cwd.h"

namespace {
struct InformixRewrite : ::testing::Test {
    std::unique_ptr<ifxtest::IfxTestServer> server;
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    InfStatement* statement = nullptr;  // freed by the disconnect

    void connect(ifxtest::IfxTestServer::Options options = {}, const std::string& database = "testdb")
    {
        server = ifxsession::startServer(std::move(options));
        ASSERT_EQ(ifxsession::driverConnect(connection, *server, database), SQL_SUCCESS);
        statement = ifxsession::newStatement(connection);
        ASSERT_NE(statement, nullptr);
    }
    void TearDown() override
    {
        if (statement) {
            EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
        }
    }
    SQLRETURN run(const std::string& text)
    {
        return statement->execDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    }
    SQLRETURN prepare(const std::string& text)
    {
        return statement->prepare(reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    }
    std::vector<std::string> states() { return diagnosticStates(statement->diagnostics()); }
    std::vector<std::uint16_t> slots()
    {
        std::vector<std::uint16_t> result;
        for (std::uint16_t n = 1; n <= statement->parameterCount; ++n)
            result.push_back(statement->parameterSlot(n));
        return result;
    }
};

const std::string kLongA(300, 'a');
const std::string kLongB = std::string(150, 'b') + "''" + std::string(150, 'b');  // a doubled quote
const std::string kLongBValue = std::string(150, 'b') + "'" + std::string(150, 'b');
}  // namespace

TEST_F(InformixRewrite, LongLiteralsBecomeMarkersInTheirPlacesAmongTheApplications)
{
    connect();
    ASSERT_EQ(run("CREATE TABLE t (k INTEGER, a LVARCHAR(400), b LVARCHAR(400), v VARCHAR(20))"), SQL_SUCCESS);
    const struct {
        std::string text;
        std::string sent;
        std::vector<std::uint16_t> parameterSlots;  // of the application's markers
        std::vector<std::string> literals;  // their values, in the order they were taken out
        std::vector<std::uint16_t> literalSlots;
    } cases[] = {
        // The literal before the marker takes slot 0: the application's value goes to slot 1.
        {"INSERT INTO t (a, k) VALUES ('" + kLongA + "', ?)", "INSERT INTO t (a, k) VALUES (?, ?)", {1}, {kLongA}, {0}},
        {"INSERT INTO t (k, b) VALUES (?, '" + kLongB + "')",
         "INSERT INTO t (k, b) VALUES (?, ?)",
         {0},
         {kLongBValue},
         {1}},
        {"INSERT INTO t (a, k, b, v) VALUES ('" + kLongA + "', ?, '" + kLongB + "', ?)",
         "INSERT INTO t (a, k, b, v) VALUES (?, ?, ?, ?)",
         {1, 3},
         {kLongA, kLongBValue},
         {0, 2}},
        // A short literal and a quoted "?" stay in the text.
        {"INSERT INTO t (v, a) VALUES ('?', '" + kLongA + "')",
         "INSERT INTO t (v, a) VALUES ('?', ?)",
         {},
         {kLongA},
         {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        ASSERT_EQ(prepare(c.text), SQL_SUCCESS) << testing::PrintToString(states());
        EXPECT_EQ(statement->preparedText(), c.sent);
        EXPECT_EQ(slots(), c.parameterSlots);
        std::vector<std::string> values;
        std::vector<std::uint16_t> literalSlots;
        for (const InfLiteralParameter& literal : statement->literalParameters()) {
            values.push_back(literal.text);
            literalSlots.push_back(literal.slot);
            EXPECT_EQ(c.sent.substr(literal.offset, 1), "?");
            EXPECT_EQ(literal.type, 0) << "only an UPDATE's literal is typed";
        }
        EXPECT_EQ(values, c.literals);
        EXPECT_EQ(literalSlots, c.literalSlots);
        EXPECT_EQ(statement->keptText, c.text);
    }
}

// A text of SQLExecDirect without markers runs at once, unless the server refuses a literal of
// it: then it is prepared with the literal as a marker.
TEST_F(InformixRewrite, ALiteralRefusedAtOnceSendsTheTextToPrepare)
{
    connect();
    ASSERT_EQ(run("CREATE TABLE t (k INTEGER, a LVARCHAR(400))"), SQL_SUCCESS);
    struct DirectStatement : InfStatement {
        using InfStatement::InfStatement;
        int prepareDirect(const std::string& text)
        {
            kind_ = BaseStatementKind::ExecutedDirect;
            BaseSqlString sql;
            return sql.assign(text) != 0 ? 1 : prepareStatementText(sql);
        }
    };
    std::unique_ptr<DirectStatement> direct = makeOrReport<DirectStatement>(connection);
    ASSERT_NE(direct, nullptr);
    DiagnosticsCapture capture;
    ASSERT_EQ(direct->prepareDirect("DELETE FROM t WHERE k = 1"), 0);
    EXPECT_TRUE(direct->ranImmediately());
    ASSERT_EQ(direct->resetStatement(false, false), 0);
    ASSERT_EQ(direct->prepareDirect("UPDATE t SET k = 2 WHERE a = '" + kLongA + "'"), 0);
    EXPECT_FALSE(direct->ranImmediately());
    EXPECT_TRUE(direct->isPrepared());
    EXPECT_EQ(direct->preparedText(), "UPDATE t SET k = 2 WHERE a = ?");
    ASSERT_EQ(direct->literalParameters().size(), 1u);
    EXPECT_EQ(direct->literalParameters()[0].text, kLongA);
}

TEST_F(InformixRewrite, AnUpdatesLiteralTakesTheTypeOfItsColumn)
{
    connect();
    ASSERT_EQ(run("CREATE TABLE u (k INTEGER, v VARCHAR(255), c CHAR(10) NOT NULL)"), SQL_SUCCESS);
    ASSERT_EQ(prepare("UPDATE u SET v = '" + kLongA + "', c='" + kLongA + "' WHERE k = ?"), SQL_SUCCESS)
        << testing::PrintToString(states());
    EXPECT_EQ(statement->preparedText(), "UPDATE u SET v = ?, c=? WHERE k = ?");
    ASSERT_EQ(statement->literalParameters().size(), 2u);
    EXPECT_EQ(statement->literalParameters()[0].type, static_cast<std::uint16_t>(SQLI_TYPE_VARCHAR));
    EXPECT_EQ(statement->literalParameters()[1].type, static_cast<std::uint16_t>(SQLI_TYPE_CHAR))
        << "without the NOT NULL mark";
    EXPECT_EQ(slots(), std::vector<std::uint16_t>{2});
}

TEST_F(InformixRewrite, AnErrorPositionThatLeadsToNoLiteralEndsTheRetries)
{
    // The server answers -282 without a position: the text is prepared once and the error posted.
    const ifxtest::Fault refuse{
        .kind = ifxtest::Fault::Kind::Sqlcode,
        .match = ifxtest::RequestMatch::element(static_cast<std::uint16_t>(SQLI_MSG_PREPARE), "from t"),
        .value = -282};
    connect({.faults = {refuse}});
    ASSERT_EQ(run("CREATE TABLE t (v VARCHAR(10))"), SQL_SUCCESS);
    const std::uint64_t before = server->requestCount();
    EXPECT_EQ(prepare("SELECT v FROM t WHERE v = 'x'"), SQL_ERROR);
    EXPECT_EQ(server->requestCount() - before, 1u);
    ASSERT_FALSE(states().empty());
    EXPECT_EQ(statement->diagnostics().at(0)->nativeError(), -282);
    EXPECT_TRUE(statement->literalParameters().empty());
    EXPECT_EQ(statement->cursorState(), BaseCursorState::Allocated);
}

TEST_F(InformixRewrite, ExecuteProcedureLosesTheReturnValuesMarkerAndGetsItsArguments)
{
    connect();
    ASSERT_EQ(run("CREATE PROCEDURE p1(a INTEGER) RETURNING INTEGER; RETURN a + 1; END PROCEDURE"), SQL_SUCCESS)
        << testing::PrintToString(states());
    ASSERT_EQ(run("CREATE PROCEDURE p2() RETURNING INTEGER; RETURN 7; END PROCEDURE"), SQL_SUCCESS);
    const struct {
        const char* text;
        const char* sent;
        std::vector<std::uint16_t> parameterSlots;
    } cases[] = {
        {"EXECUTE PROCEDURE ? = p1(?)", "EXECUTE PROCEDURE  p1(?)", {InfStatement::kNoSlot, 0}},
        {"execute procedure p2", "execute procedure p2()", {}},
        {"EXECUTE PROCEDURE p1(2)", "EXECUTE PROCEDURE p1(2)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(prepare(c.text), SQL_SUCCESS) << testing::PrintToString(states());
        EXPECT_EQ(statement->preparedText(), c.sent);
        EXPECT_EQ(slots(), c.parameterSlots);
        EXPECT_EQ(statement->resultColumnCount, 1);
    }
}

// Read in the server's trace: the test server takes no delimited owner in a column's name.
TEST_F(InformixRewrite, BackquotedNamesTakeTheFormsOfAnAnsiDatabase)
{
    TempWorkingDirectory folder;
    const std::string trace = folder.path() + "/trace.txt";
    connect({.tracePath = trace}, "ansidb");
    ASSERT_EQ(run("CREATE TABLE bq (k INTEGER, v VARCHAR(10))"), SQL_SUCCESS) << testing::PrintToString(states());
    const char* const texts[] = {
        "SELECT `k`, `informix`.`bq`.`v` FROM `informix`.`bq` WHERE `v` = '`x`'",
        "UPDATE `bq` SET `v` = 'y' WHERE `k` = ?",
        "SELECT a.`k` FROM OUTER (`bq` a) WHERE a.`v` = \"`z`\"",
    };
    for (const char* text : texts)
        prepare(text);
    EXPECT_EQ(connection.disconnect(), SQL_SUCCESS);
    statement = nullptr;
    server->stop();
    std::vector<std::string> prepared;
    std::ifstream file(trace);
    for (std::string line; std::getline(file, line);)
        if (const std::size_t at = line.find(" C PREPARE "); at != std::string::npos)
            prepared.push_back(line.substr(at));
    const char* const sent[] = {
        "SELECT k, \\\"informix\\\".bq.v FROM \\\"informix\\\".bq WHERE v = '`x`'",
        "UPDATE bq SET v = 'y' WHERE k = ?",
        "SELECT a.k FROM OUTER (bq a) WHERE a.v = \\\"`z`\\\"",
    };
    for (const char* text : sent) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(std::any_of(prepared.begin(), prepared.end(), [&](const std::string& line) {
            return line.find(text) != line.npos;
        })) << testing::PrintToString(prepared);
    }
}

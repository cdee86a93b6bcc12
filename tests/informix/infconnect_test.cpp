// tests/informix/infconnect_test.cpp
//
// The Informix connection against the test server in this process: which banners and logins
// connect and what the others report, the type table each server gets, the locale retry (which
// must leave the caller's earlier diagnostics alone), the isolation that follows the database's
// mode on the very first connect, the commit before a session on an ANSI database ends, the
// change of database that keeps the old session when the new login fails, and the list of
// databases a data source offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/baseenv.h"
#include "framework/basestmt.h"
#include "informix/infconn.h"
#include "informix/infstmt.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIErrorRecord.h"
#include "support/diagnostics_capture.h"
#include "support/fault_loop.h"
#include "support/ifx_session.h"
#include "support/scratch_profile.h"
#include "support/temp_cwd.h"

namespace {
// What one call returned and every record it left. The four vectors run in parallel, so index i is
// the same record in each. A state ends in "!" when the record was posted as an error and stands
// bare when it is a warning, as in "08001!" and "01S00".
struct Outcome {
    SQLRETURN rc = SQL_ERROR;
    std::vector<std::string> states;
    std::vector<std::uint32_t> ids;
    std::vector<std::int32_t> natives;
    std::vector<std::string> texts;
};

// One application's side of a connection. It is a plain struct and not a fixture, so a test can
// make several clients, or a fresh one for each case. The environment is declared first because
// the connection is built on it and must be destroyed before it.
struct InformixConnect {
    BaseEnv environment{installedDriver()};
    InfConnection connection{environment};
    std::string completed;

    Outcome driverConnect(const std::string& text, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT)
    {
        // The buffer starts zeroed, so completed is an empty string when the driver writes nothing
        // into it.
        char out[1024] = {};
        SQLSMALLINT length = 0;
        Outcome outcome;
        outcome.rc =
            connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                     reinterpret_cast<SQLCHAR*>(out), sizeof out, &length, completion);
        completed = out;
        // The records are read right after the call, before another call on the connection can
        // replace them.
        return read(outcome);
    }
    // Adds the connection's present records to the outcome it is given. Called as read({}) it
    // looks at the records of some other call; rc then keeps its starting SQL_ERROR and says
    // nothing about that call.
    Outcome read(Outcome outcome)
    {
        BaseErrorList& list = connection.diagnostics();
        outcome.states = diagnosticStates(list);
        for (std::size_t i = 0; i < list.size(); ++i) {
            outcome.ids.push_back(list.at(i)->messageId());
            outcome.natives.push_back(list.at(i)->nativeError());
            outcome.texts.emplace_back(list.at(i)->messageText());
        }
        return outcome;
    }
    SQLRETURN disconnect() { return connection.disconnect(); }
    SQLRETURN setInteger(SQLINTEGER attribute, SQLULEN value)
    {
        // ODBC passes an integer attribute in the pointer argument itself, so the value is cast
        // and not pointed to.
        return connection.setConnectAttr(attribute, reinterpret_cast<SQLPOINTER>(value), 0);
    }
    SQLUINTEGER readInteger(SQLINTEGER attribute)
    {
        // The starting value is neither SQL_CD_TRUE nor SQL_CD_FALSE, so an answer that was never
        // written cannot pass for one of them.
        SQLUINTEGER value = 12345;
        EXPECT_EQ(connection.getConnectAttr(attribute, &value, 0, nullptr), SQL_SUCCESS) << attribute;
        return value;
    }
    InfoAnswer info(SQLUSMALLINT type)
    {
        DiagnosticsCapture capture;
        InfoAnswer answer;
        // The check is not fatal, so a failed query still returns the answer as it stands and the
        // caller's own comparison fails too.
        EXPECT_EQ(connection.getInfoValue(type, answer), 0) << type;
        return answer;
    }
};

std::string connectString(const ifxtest::IfxTestServer& server, const std::string& extra = "",
                          const std::string& database = "testdb", const std::string& password = "informix")
{
    // Tests edit this text by searching for "PORT=", "UID=informix", "PWD=informix" and
    // "DB=testdb", so the keywords must keep this spelling. extra follows the password directly
    // and has to bring its own leading ";".
    return "DRIVER={Norvane Informix};HOST=127.0.0.1;PORT=" + ifxsession::portOf(server) +
        ";SRVR=ol_test;DB=" + database + ";UID=informix;PWD=" + password + extra;
}

// The element lines of a trace file (its raw byte lines left out).
std::vector<std::string> traceElements(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    // The first word of each kept line is cut off, so a line then starts with its side and
    // element, such as "C COMMIT". A line without a blank stays whole, because npos + 1 wraps
    // round to 0.
    for (std::string line; std::getline(file, line);)
        if (line.find(" > ") == std::string::npos && line.find(" < ") == std::string::npos)
            lines.push_back(line.substr(line.find(' ') + 1));
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& part)
{
    // The part must lie within a single line, and the order of the lines is not looked at. A test
    // that cares about order has to compare the lines itself.
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}
}  // namespace

TEST(InformixConnect, BannersAndLogins)
{
    // Each row is a banner, extra keywords and a password, then either the first record of a
    // refusal or the properties of the connection made. A banner without a version counts as 9.00
    // and connects, while 8.50 is too old. INTSUP=0 takes 18 of the 43 type rows away, and the
    // last one left is BOOLEAN.
    const struct {
        const char* banner;
        const char* extra;
        const char* password;
        SQLRETURN rc;
        const char* state;  // the first record's, "" for none
        std::uint32_t id;  // its message id (0: the server's text)
        std::int32_t native;  // its native error
        const char* dbmsVersion;
        std::size_t types;
        const char* lastType;
    } cases[] = {
        {"", "", "informix", SQL_SUCCESS, "", 0, 0, "09.40.TC1.0000", 43, "INTERVAL FRACTION TO FRACTION(5)"},
        {"14.10", "", "informix", SQL_SUCCESS, "", 0, 0, "14.10.TC1.0000", 43, "INTERVAL FRACTION TO FRACTION(5)"},
        {"", ";INTSUP=0", "informix", SQL_SUCCESS, "", 0, 0, "09.40.TC1.0000", 25, "BOOLEAN"},
        {"SQLI Test Server", "", "informix", SQL_SUCCESS, "", 0, 0, "09.00.0000", 43,
         "INTERVAL FRACTION TO FRACTION(5)"},
        {"8.50", "", "informix", SQL_ERROR, "HY000!", kMsgServerTooOld, 0, "", 0, ""},
        {"SQLI Test Server Version 9.4 TC1", "", "informix", SQL_ERROR, "HY000!", kMsgServerTooOld, 0, "", 0, ""},
        {"", "", "wrong", SQL_ERROR, "28000!", 0, -951, "", 0, ""},
        {"", ";CDI=70000", "informix", SQL_ERROR, "HY000!", kMsgNumberOutOfRange, 0, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.banner) + c.extra);
        // Every case gets its own server, since the banner is fixed when the server starts.
        auto server = ifxsession::startServer({.banner = c.banner});
        InformixConnect client;
        const Outcome outcome = client.driverConnect(connectString(*server, c.extra, "testdb", c.password));
        EXPECT_EQ(outcome.rc, c.rc);
        // An expected state marks a refused case. It ends with continue, so the checks below run
        // only for cases that connect.
        if (*c.state) {
            ASSERT_FALSE(outcome.states.empty());
            EXPECT_EQ(outcome.states.front(), c.state);
            EXPECT_EQ(outcome.ids.front(), c.id);
            // A refusal by the server carries the server's own code, here -951 for a wrong
            // password. One that the driver decides itself has native error 0 and a message id
            // instead.
            EXPECT_EQ(outcome.natives.front(), c.native);
            EXPECT_FALSE(client.connection.isConnected());
            EXPECT_FALSE(client.connection.sessionAlive()) << "a refused connect leaves no session behind";
            continue;
        }
        EXPECT_TRUE(outcome.states.empty());
        EXPECT_EQ(client.info(SQL_DBMS_VER).text, c.dbmsVersion);
        // This check must be fatal, because back() on an empty table in the next line is
        // undefined.
        ASSERT_EQ(client.connection.typeInfoTable().size(), c.types);
        EXPECT_STREQ(client.connection.typeInfoTable().back().typeName, c.lastType);
        EXPECT_EQ(client.disconnect(), SQL_SUCCESS);
        // The table belongs to one session: the next connect may reach another server version or
        // use another INTSUP.
        EXPECT_TRUE(client.connection.typeInfoTable().empty());
    }
}

// The driver's version rules and the session's wire rules read one version for every banner: one
// that says "Server Version", one with only " Version" (no version for either side: the driver
// takes it for 9.00, before every rule) and one with neither.
TEST(InformixConnect, TheDriverAndTheSessionReadOneServerVersion)
{
    // The three flags stand for 9.20, 9.30 and 9.40. The 9.21 banner separates them: it passes the
    // first rule and fails the other two, so a mix-up of the limits shows.
    const struct {
        const char* banner;
        bool v92, v93, v94;
        const char* dbmsVersion;
    } cases[] = {
        {"IBM Informix Dynamic Server Version 9.40.UC1", true, true, true, "09.40.UC1.0000"},
        {"IBM Informix Dynamic Server Version 9.21.UC4", true, false, false, "09.21.UC4.0000"},
        {"IBM Informix Dynamic Version 9.40.UC1", false, false, false, "09.00.0000"},
        {"IBM Informix Dynamic Server", false, false, false, "09.00.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banner);
        auto server = ifxsession::startServer({.banner = c.banner});
        // A bare session logs in beside the driver's own, so both readings of the same banner can
        // be compared directly.
        SQLIClientAPI session;
        ASSERT_EQ(ifxsession::logIn(session, *server), SQLI_OK);
        InformixConnect client;
        ASSERT_EQ(client.driverConnect(connectString(*server)).rc, SQL_SUCCESS);
        // This is a reference into the connection, so every use of it comes before the disconnect.
        const SQLIServerVersion& driver = client.connection.serverVersion();
        EXPECT_EQ(session.isVersion92OrLater(), c.v92);
        EXPECT_EQ(driver.atLeast(9, 20), c.v92);
        EXPECT_EQ(session.serverVersion().atLeast(9, 30), c.v93);
        EXPECT_EQ(driver.atLeast(9, 30), c.v93);
        EXPECT_EQ(session.isVersion94OrLater(), c.v94);
        EXPECT_EQ(driver.atLeast(9, 40), c.v94);
        EXPECT_EQ(client.info(SQL_DBMS_VER).text, c.dbmsVersion);
        EXPECT_EQ(client.disconnect(), SQL_SUCCESS);
    }
}

TEST(InformixConnect, NothingReachesTheServerWithoutADatabaseOrWithoutAListener)
{
    auto server = ifxsession::startServer({});
    InformixConnect client;
    // The last argument leaves the DB keyword in the string with nothing after it.
    Outcome outcome = client.driverConnect(connectString(*server, "", ""));
    EXPECT_EQ(outcome.rc, SQL_ERROR);
    EXPECT_EQ(outcome.ids, std::vector<std::uint32_t>{kMsgConnectValuesMissing})
        << "no database: nothing to complete the string with";
    // The count shows that the driver refused by itself, before it sent anything to the server
    // that was ready to answer.
    EXPECT_EQ(server->requestCount(), 0u);

    // A port nobody listens on: the socket's own 08001 comes first.
    std::string text = connectString(*server);
    // The length covers the five characters of "PORT=" and the digits of the port, so the old
    // number is replaced whole.
    text.replace(text.find("PORT="), 5 + ifxsession::portOf(*server).size(), "PORT=1");
    outcome = client.driverConnect(text);
    EXPECT_EQ(outcome.rc, SQL_ERROR);
    ASSERT_FALSE(outcome.states.empty());
    EXPECT_EQ(outcome.states.front(), "08001!");
}

// Every failed connect once read "cannot be reached: no host or port was given, or the
// connection failed" with HY000 in front of 08001: the user learns where and why, or which
// keyword is missing.
TEST(InformixConnect, AFailedConnectSaysWhereAndWhy)
{
    auto server = ifxsession::startServer({});
    const std::string port = ifxsession::portOf(*server);
    std::string closed;
    {
        // This server exists only to be given a port. It is destroyed at the end of the block,
        // which leaves a number where nothing listens.
        auto gone = ifxsession::startServer({});
        closed = ifxsession::portOf(*gone);
    }
    // HOST, PORT, DB and UID are left to the cases, since each of them spoils or omits exactly one
    // of these.
    const std::string base = "DRIVER={Norvane Informix};SRVR=ol_test;PWD=informix;";
    // The first two cases fail at the network, one by a refused port and one by a host name that
    // cannot resolve because it has an empty label between its dots. The last two never get that
    // far, as a required value is missing.
    const struct {
        std::string text;
        std::string state;
        std::string message;
    } kCases[] = {
        {base + "HOST=127.0.0.1;PORT=" + closed + ";DB=testdb;UID=informix", "08001!",
         "The database server at 127.0.0.1:" + closed + " cannot be reached: connection refused."},
        {base + "HOST=nosuch..host;PORT=" + port + ";DB=testdb;UID=informix", "08001!",
         "The database server at nosuch..host:" + port + " cannot be reached: name or service not known."},
        {base + "HOST=127.0.0.1;PORT=" + port + ";UID=informix", "HY000!",
         "The connection needs a value for Database (DB), and prompting is not allowed."},
        {base + "HOST=127.0.0.1;PORT=" + port + ";DB=testdb", "HY000!",
         "The connection needs a value for LogonID (UID), and prompting is not allowed."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        InformixConnect client;
        const Outcome outcome = client.driverConnect(c.text);
        EXPECT_EQ(outcome.rc, SQL_ERROR);
        // Exactly one record is allowed, so a general message in front of the specific one fails
        // here.
        ASSERT_EQ(outcome.states.size(), 1u) << outcome.texts.front();
        EXPECT_EQ(outcome.states.front(), c.state);
        EXPECT_EQ(outcome.texts.front(), c.message);
    }
    // Three of the four cases name this server's real port, and still nothing may have been sent
    // to it.
    EXPECT_EQ(server->requestCount(), 0u);
}

// The attribute once gave the state the last request left, so a pool handed out an idle
// connection whose server had gone.
TEST(InformixConnect, AnIdleConnectionWhoseServerWentAwayReadsDead)
{
    auto server = ifxsession::startServer({});
    InformixConnect client;
    ASSERT_EQ(client.driverConnect(connectString(*server)).rc, SQL_SUCCESS);
    // The live reading comes first, so that the later SQL_CD_TRUE can only be due to the stopped
    // server.
    EXPECT_EQ(client.readInteger(SQL_ATTR_CONNECTION_DEAD), SQLUINTEGER{SQL_CD_FALSE});
    server->stop();
    // No request runs between the stop and this read. The attribute has to test the connection
    // itself and cannot rely on how the last request ended.
    EXPECT_EQ(client.readInteger(SQL_ATTR_CONNECTION_DEAD), SQLUINTEGER{SQL_CD_TRUE});
    // The disconnect still ends the connection, but with a warning, because the server is no
    // longer there to end the session with.
    EXPECT_EQ(client.disconnect(), SQL_SUCCESS_WITH_INFO);
}

// A request of the session to a server that stops answering ends after the connection timeout
// with HYT01 naming the server; its reply could still come, so the connection ends with it.
TEST(InformixConnect, TheConnectionTimeoutBoundsTheSessionsRequests)
{
    // The delay matches only the statement that sets repeatable read. A login to testdb uses
    // committed read, so the connect passes undisturbed and the stall meets the request under
    // test.
    const ifxtest::Fault stall{.kind = ifxtest::Fault::Kind::Delay,
                               .match = ifxtest::RequestMatch::element(1, "repeatable read"),
                               .value = 30000};
    auto server = ifxsession::startServer({.faults = {stall}});
    InformixConnect client;
    // Set before the connect, so it also shows that the timeout is carried over into the session.
    ASSERT_EQ(client.setInteger(SQL_ATTR_CONNECTION_TIMEOUT, 1), SQL_SUCCESS);
    ASSERT_EQ(client.driverConnect(connectString(*server)).rc, SQL_SUCCESS);
    const auto start = std::chrono::steady_clock::now();
    // SQL_TXN_SERIALIZABLE is sent as Informix's repeatable read, which is the text the fault
    // waits for.
    EXPECT_EQ(client.setInteger(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_ERROR);
    // Loosely: long before the server's delay would have ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const Outcome outcome = client.read({});
    ASSERT_FALSE(outcome.states.empty());
    EXPECT_EQ(outcome.states.front(), "HYT01!");
    EXPECT_EQ(outcome.texts.front(),
              "The database server at 127.0.0.1:" + ifxsession::portOf(*server) + " did not answer within 1 seconds.");
    // A late reply could be taken for the answer to the next request, so the connection may not be
    // used again after the timeout.
    EXPECT_EQ(client.readInteger(SQL_ATTR_CONNECTION_DEAD), SQLUINTEGER{SQL_CD_TRUE});
    // The driver ended the connection itself: nothing is left to end.
    EXPECT_EQ(client.disconnect(), SQL_SUCCESS);
}

// Three servers and a closed port: a refused primary fails over to the first alternate that
// answers, and load balancing spreads connects over all three servers.
TEST(InformixConnect, FailoverOverTheTestServers)
{
    std::vector<std::unique_ptr<ifxtest::IfxTestServer>> servers;
    for (int i = 0; i < 3; ++i)
        servers.push_back(ifxsession::startServer({}));
    std::string closed;
    {
        // The same way to a closed port as above: start a server, note its port and let it go.
        auto gone = ifxsession::startServer({});
        closed = ifxsession::portOf(*gone);
    }
    // ";ASRV=(...)" naming the ports in turn.
    auto alternatesAt = [](const std::vector<std::string>& ports) {
        // The first port opens the list with ";ASRV=(" and each later one follows ", ". Within an
        // alternate the keywords are parted by ":" because ";" would end the whole attribute.
        std::string list;
        for (const std::string& port : ports)
            list += std::string(list.empty() ? ";ASRV=(" : ", ") + "HOST=127.0.0.1:PORT=" + port +
                ":SRVR=ol_test:DB=testdb";
        return list + ")";
    };
    const std::string second = ifxsession::portOf(*servers[1]), third = ifxsession::portOf(*servers[2]);
    // The first alternate is closed as well, so the driver has to go past a refused alternate and
    // not just past the primary.
    std::string primary = connectString(*servers[0], alternatesAt({closed, second, third}));
    // find() meets the primary's "PORT=" first, because the alternates come at the end of the
    // string. From here on the string no longer names servers[0].
    primary.replace(primary.find("PORT=") + 5, ifxsession::portOf(*servers[0]).size(), closed);

    InformixConnect client;
    const Outcome outcome = client.driverConnect(primary);
    // Failing over is a success, but one the application can notice: the warning names the server
    // that was reached in the end.
    EXPECT_EQ(outcome.rc, SQL_SUCCESS_WITH_INFO);
    ASSERT_FALSE(outcome.states.empty());
    EXPECT_EQ(outcome.states.front(), "01000");
    EXPECT_EQ(outcome.texts.front(),
              "The connection was made to the server HostName=127.0.0.1:PortNumber=" + second +
                  ":ServerName=ol_test:Database=testdb after an earlier attempt failed.");
    EXPECT_EQ(servers[0]->requestCount(), 0u);
    EXPECT_GT(servers[1]->requestCount(), 0u) << "the first alternate that answers";
    // The search stops at the first server that answers, so the last alternate sees nothing.
    EXPECT_EQ(servers[2]->requestCount(), 0u);
    // The completed string names the primary as configured, and its alternates.
    EXPECT_NE(client.completed.find("HostName=127.0.0.1;PortNumber=" + closed + ";ServerName=ol_test;Database=testdb"),
              std::string::npos)
        << client.completed;
    EXPECT_NE(client.completed.find("ASRV="), std::string::npos) << client.completed;
    EXPECT_EQ(client.disconnect(), SQL_SUCCESS);

    // Each connect starts one server further on.
    const std::string balanced = connectString(*servers[0], alternatesAt({second, third}) + ";LB=1");
    // The failover above has already raised one of the counts, so the balanced connects are
    // measured as changes from this snapshot.
    std::vector<std::uint64_t> before;
    for (const auto& server : servers)
        before.push_back(server->requestCount());
    std::vector<int> connects(3, 0);
    for (int i = 0; i < 100; ++i) {
        // A new client is made in every round. The turn therefore has to outlive a single
        // connection, or each connect would start at the same server.
        InformixConnect balancing;
        ASSERT_EQ(balancing.driverConnect(balanced).rc, SQL_SUCCESS) << i;
        ASSERT_EQ(balancing.disconnect(), SQL_SUCCESS);
        for (std::size_t s = 0; s < servers.size(); ++s)
            if (servers[s]->requestCount() != before[s]) {
                // A changed count shows which server took this connect. Storing the new count at
                // once keeps the round from being counted again in the next one.
                ++connects[s];
                before[s] = servers[s]->requestCount();
            }
    }
    // Which server comes first is not fixed, so only the sorted counts are compared: 100 connects
    // over three servers are 33 + 33 + 34.
    std::sort(connects.begin(), connects.end());
    EXPECT_EQ(connects, (std::vector<int>{33, 33, 34}));
}

// The data source's translation library is loaded for the connect, can be read and replaced on
// the live connection, and one that does not load fails the connect with IM009 and the reason.
TEST(InformixConnect, TheTranslationLibraryOfAConnection)
{
    // The small translator libraries are test builds. Without the variable they are looked for
    // below the current folder.
    const char* build = std::getenv("TZ_BUILD_DIR");
    const std::string folder = std::string(build ? build : ".") + "/tests/translators/";
    auto server = ifxsession::startServer({});
    InformixConnect client;
    ASSERT_EQ(client.driverConnect(connectString(*server, ";TranslationDLL=" + folder + "upper.so")).rc, SQL_SUCCESS);
    char name[512] = {};
    SQLINTEGER length = 0;
    ASSERT_EQ(client.connection.getConnectAttr(SQL_ATTR_TRANSLATE_LIB, name, sizeof name, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(name), folder + "upper.so");
    char text[] = "select tabname";
    // The text is changed in place and keeps its length; 14 is the length of "select tabname"
    // without its terminating zero.
    EXPECT_EQ(client.connection.translateToDataSource(SQL_CHAR, text, 14), 0);
    EXPECT_STREQ(text, "SELECT TABNAME");

    std::string half = folder + "half.so";
    // This library fails on a live connection. The expected reason names SQLDataSourceToDriver,
    // one of the two functions an ODBC translator has to export.
    EXPECT_EQ(client.connection.setConnectAttr(SQL_ATTR_TRANSLATE_LIB, half.data(), SQL_NTS), SQL_ERROR);
    Outcome outcome = client.read({});
    EXPECT_EQ(outcome.states, std::vector<std::string>{"IM009!"});
    EXPECT_NE(outcome.texts.front().find("SQLDataSourceToDriver"), std::string::npos) << outcome.texts.front();
    // A failed replacement does not bring the earlier library back: text is no longer translated
    // at all, although upper.so had been working.
    EXPECT_FALSE(client.connection.translates());
    // An empty name is accepted and selects no library.
    EXPECT_EQ(client.connection.setConnectAttr(SQL_ATTR_TRANSLATE_LIB, const_cast<char*>(""), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(client.disconnect(), SQL_SUCCESS);

    // The same client connects again, and this time the missing library is found during the
    // connect and ends it. The reason is the system loader's own text.
    outcome = client.driverConnect(connectString(*server, ";TranslationDLL=" + folder + "none.so"));
    EXPECT_EQ(outcome.rc, SQL_ERROR);
    ASSERT_FALSE(outcome.states.empty());
    EXPECT_EQ(outcome.states.front(), "IM009!");
    EXPECT_NE(outcome.texts.front().find("cannot open shared object file"), std::string::npos) << outcome.texts.front();
}

TEST(InformixConnect, SQLConnectReadsTheDataSource)
{
    // The body runs in a child process, so its outcome has to come back through the returned
    // number, which is checked at the end.
    const int failed = runInChild([] {
        auto server = ifxsession::startServer({});
        const std::string where =
            "Driver=Norvane Informix\nHostName=127.0.0.1\nPortNumber=" + ifxsession::portOf(*server) +
            "\nServerName=ol_test\n";
        std::string closed;
        {
            auto gone = ifxsession::startServer({});
            closed = ifxsession::portOf(*gone);
        }
        // A data source whose own server is gone and whose alternate is the server above.
        const std::string failover = "Driver=Norvane Informix\nHostName=127.0.0.1\nPortNumber=" + closed +
            "\nServerName=ol_test\nDatabase=testdb\nAlternateServers=(HOST=127.0.0.1:PORT=" +
            ifxsession::portOf(*server) + ":SRVR=ol_test:DB=testdb)\n";
        // The three sections differ in one point each: no database, a complete entry, and a closed
        // port with a working alternate.
        const std::string ini =
            "[NoDatabase]\n" + where + "\n[Stores]\n" + where + "Database=testdb\n\n[Failover]\n" + failover;
        // The profile has to be in place before the first connect and stay until the last, so it
        // is declared ahead of the client and destroyed after it.
        ScratchProfile profile(ini.c_str(), "", "[Norvane Informix]\nDriver=/x/tzifcl24.so\n");
        InformixConnect client;
        auto connect = [&](const char* dsn) {
            Outcome outcome;
            outcome.rc = client.connection.connect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn)), SQL_NTS,
                                                   reinterpret_cast<SQLCHAR*>(const_cast<char*>("informix")), SQL_NTS,
                                                   reinterpret_cast<SQLCHAR*>(const_cast<char*>("informix")), SQL_NTS);
            return client.read(outcome);
        };
        Outcome outcome = connect("NoDatabase");
        EXPECT_EQ(outcome.rc, SQL_ERROR);
        // SQLConnect passes only a name, a user and a password, so the database can come from the
        // data source alone, and its absence gets a message of its own.
        EXPECT_EQ(outcome.ids, std::vector<std::uint32_t>{kMsgNoDatabaseName});
        EXPECT_EQ(server->requestCount(), 0u) << "refused before any traffic";
        outcome = connect("Stores");
        EXPECT_EQ(outcome.rc, SQL_SUCCESS);
        EXPECT_EQ(client.info(SQL_DATA_SOURCE_NAME).text, "Stores");
        EXPECT_EQ(client.info(SQL_DATABASE_NAME).text, "testdb");
        EXPECT_EQ(client.disconnect(), SQL_SUCCESS);
        outcome = connect("Failover");
        EXPECT_EQ(outcome.rc, SQL_SUCCESS_WITH_INFO);
        // The alternate from the data source works as one from a connection string does, with the
        // same kind of warning.
        EXPECT_EQ(outcome.ids, std::vector<std::uint32_t>{kMsgConnectedAfterRetry});
        // The data source name stays the one the application asked for, even though another server
        // answered.
        EXPECT_EQ(client.info(SQL_DATA_SOURCE_NAME).text, "Failover");
        EXPECT_EQ(client.disconnect(), SQL_SUCCESS);
    });
    EXPECT_EQ(failed, 0);
}

TEST(InformixConnect, TheDatabaseListIsTheDataSourcesElseTheDatabase)
{
    // The list has to come from the data source where it has one and from the session otherwise;
    // the two sections differ only in the Databases line.
    const int failed = runInChild([] {
        auto server = ifxsession::startServer({});
        const std::string where =
            "Driver=Norvane Informix\nHostName=127.0.0.1\nPortNumber=" + ifxsession::portOf(*server) +
            "\nServerName=ol_test\nDatabase=testdb\n";
        // Quotes keep a comma or a doubled quote in a name; the empty piece ends the list.
        const std::string ini = "[Listed]\n" + where +
            "Databases=  testdb, 'a,b' ,\"x\"\"y\",'it''s',,after\n"
            "[Plain]\n" +
            where;
        ScratchProfile profile(ini.c_str(), "", "[Norvane Informix]\nDriver=/x/tzifcl24.so\n");
        InformixConnect client;
        auto connect = [&](const char* dsn) {
            return client.connection.connect(reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn)), SQL_NTS,
                                             reinterpret_cast<SQLCHAR*>(const_cast<char*>("informix")), SQL_NTS,
                                             reinterpret_cast<SQLCHAR*>(const_cast<char*>("informix")), SQL_NTS);
        };
        // The blanks around a piece are dropped. 'a,b' stays one name, "x""y" becomes x"y and
        // 'it''s' becomes it's. The empty piece between the two commas stops the reading, so
        // "after" is missing here.
        const std::vector<std::string> listed{"testdb", "a,b", "x\"y", "it's"};
        ASSERT_EQ(connect("Listed"), SQL_SUCCESS);
        ASSERT_EQ(client.connection.loadDatabaseList(), 0);
        EXPECT_EQ(client.connection.databaseList(), listed);
        // A second load must leave the list as it was and not append the names again.
        ASSERT_EQ(client.connection.loadDatabaseList(), 0);
        EXPECT_EQ(client.connection.databaseList(), listed) << "read once";
        ASSERT_EQ(client.disconnect(), SQL_SUCCESS);

        ASSERT_EQ(connect("Plain"), SQL_SUCCESS);
        ASSERT_EQ(client.connection.loadDatabaseList(), 0);
        // The same client connected to the other data source before, so a list kept past the
        // disconnect would show up here.
        EXPECT_EQ(client.connection.databaseList(), std::vector<std::string>{"testdb"})
            << "the database the session uses, not the list of the session before";
        EXPECT_EQ(client.disconnect(), SQL_SUCCESS);
    });
    EXPECT_EQ(failed, 0);
}

TEST(InformixConnect, TheVersionDecidesTheLongestLvarchar)
{
    // The older server stops at 2048 and its LVARCHAR takes no length, hence no text for its
    // parameters. The newer one allows 32739 and names a maximum length.
    for (const auto& [banner, size, createParams] :
         {std::tuple{"9.21", 2048, 0u}, std::tuple{"9.40", 32739, kMsgCreateParamsMaxLength}}) {
        SCOPED_TRACE(banner);
        auto server = ifxsession::startServer({.banner = banner});
        InformixConnect client;
        ASSERT_EQ(client.driverConnect(connectString(*server)).rc, SQL_SUCCESS);
        // The pointer may lead into the connection's own table, so it is read before the
        // disconnect.
        const BaseTypeInfoEntry* lvarchar = client.connection.findTypeInfo(kMsgTypeLvarchar);
        ASSERT_NE(lvarchar, nullptr);
        EXPECT_EQ(lvarchar->columnSize, size);
        EXPECT_EQ(lvarchar->createParamsId, createParams);
        client.disconnect();
    }
    // A type left out of the connection's table is still described by its own row.
    auto server = ifxsession::startServer({});
    InformixConnect client;
    ASSERT_EQ(client.driverConnect(connectString(*server, ";INTSUP=0")).rc, SQL_SUCCESS);
    // INTSUP=0 removes this type from what the application is offered, but a lookup by id must
    // still find it, since a table can have such a column.
    const BaseTypeInfoEntry* interval = client.connection.findTypeInfo(kMsgTypeIntervalFractionToFraction);
    ASSERT_NE(interval, nullptr);
    EXPECT_STREQ(interval->typeName, "INTERVAL FRACTION TO FRACTION(5)");
    // An id that belongs to no type gives a null pointer, so callers have to check the result.
    EXPECT_EQ(client.connection.findTypeInfo(20114), nullptr);
    client.disconnect();
}

TEST(InformixConnect, TheLocaleRetryKeepsWhatWasPostedBefore)
{
    TempWorkingDirectory folder;
    const std::string trace = folder.path() + "/trace.txt";
    auto server = ifxsession::startServer({.tracePath = trace});
    InformixConnect client;
    // The unknown keyword posts its warning before the login starts, and utf8db then refuses the
    // first login. Dropping the refusal must not take the older warning with it.
    const Outcome outcome = client.driverConnect(connectString(*server, ";Unknown=1", "utf8db"));
    EXPECT_EQ(outcome.rc, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(outcome.states, std::vector<std::string>{"01S00"}) << "the refusal leaves nothing, the warning stays";
    // The retry passes through sysmaster, and the connection must not be left with that name.
    EXPECT_EQ(client.connection.databaseName(), "utf8db");
    client.disconnect();
    server->stop();
    const std::vector<std::string> lines = traceElements(trace);
    // These three lines show the steps of the retry: the refusal with its status, the login to
    // sysmaster, and the DB_LOCALE that utf8db needs. They are looked for separately, so their
    // order is not checked.
    EXPECT_TRUE(contains(lines, "status=-23197"));
    EXPECT_TRUE(contains(lines, "database=\"sysmaster\""));
    EXPECT_TRUE(contains(lines, "DB_LOCALE=\"en_US.utf8\""));
}

// A lost connection's disconnect once put 25000 first, as if a transaction were left to protect.
TEST(InformixConnect, ALostConnectionDisconnectsWithTheDisconnectWarning)
{
    auto server = ifxsession::startServer({});
    InformixConnect client;
    ASSERT_EQ(client.driverConnect(connectString(*server)).rc, SQL_SUCCESS);
    // The server stops without the driver hearing of it, so the disconnect is the first call to
    // meet the lost connection.
    server->stop();
    EXPECT_EQ(client.disconnect(), SQL_SUCCESS_WITH_INFO);
    const std::vector<std::string> states = diagnosticStates(client.connection.diagnostics());
    EXPECT_EQ(std::count(states.begin(), states.end(), "25000"), 0);
    EXPECT_EQ(std::count(states.begin(), states.end(), "01002"), 1);
    // A disconnect that warns still leaves the connection free for a new connect.
    EXPECT_FALSE(client.connection.isConnected());
}

TEST(InformixConnect, TheDatabaseModeDecidesTheIsolationOnTheFirstConnect)
{
    TempWorkingDirectory folder;
    const std::string trace = folder.path() + "/trace.txt";
    auto server = ifxsession::startServer({.tracePath = trace});
    InformixConnect client;
    // The client is new and this is its first connect, so no setting of an earlier session can
    // supply the expected isolation.
    ASSERT_EQ(client.driverConnect(connectString(*server, "", "ansidb")).rc, SQL_SUCCESS);
    EXPECT_EQ(client.connection.isolationLevel(), InfIsolation::RepeatableRead);
    // Informix's repeatable read is what ODBC calls serializable, and the reported default follows
    // the database just opened.
    EXPECT_EQ(client.info(SQL_DEFAULT_TXN_ISOLATION).number, static_cast<std::uint32_t>(SQL_TXN_SERIALIZABLE));
    EXPECT_EQ(client.disconnect(), SQL_SUCCESS);

    // Using the same client again is deliberate: an isolation left over from ansidb would show
    // here.
    ASSERT_EQ(client.driverConnect(connectString(*server)).rc, SQL_SUCCESS);
    EXPECT_EQ(client.connection.isolationLevel(), InfIsolation::CommittedRead) << "not the previous database's";
    EXPECT_EQ(client.disconnect(), SQL_SUCCESS);
    // Stopping the server first means that no further session can add to the trace while it is
    // read.
    server->stop();

    // The ANSI database's session commits the login's own read and again before it ends; the
    // logged one's does neither.
    const std::vector<std::string> lines = traceElements(trace);
    // Only the client's commits and session ends are kept, in the order they were sent. The first
    // three entries belong to ansidb and the last one to testdb, so a commit on the logged
    // database would add an entry.
    std::vector<std::string> ends;
    for (const std::string& line : lines)
        if (line.starts_with("C COMMIT") || line.starts_with("C SESSION_END"))
            ends.push_back(line);
    EXPECT_EQ(ends, (std::vector<std::string>{"C COMMIT", "C COMMIT", "C SESSION_END", "C SESSION_END"}));
}

TEST(InformixConnect, IsolationSetBeforeTheConnectReachesTheServer)
{
    TempWorkingDirectory folder;
    const std::string trace = folder.path() + "/trace.txt";
    auto server = ifxsession::startServer({.tracePath = trace});
    InformixConnect client;
    // There is no session yet, so the connection has to keep the value and apply it after the
    // login in place of the database's own default.
    ASSERT_EQ(client.connection.setConnectAttr(SQL_ATTR_TXN_ISOLATION,
                                               reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_UNCOMMITTED), 0),
              SQL_SUCCESS);
    ASSERT_EQ(client.driverConnect(connectString(*server)).rc, SQL_SUCCESS);
    EXPECT_EQ(client.connection.isolationLevel(), InfIsolation::DirtyRead);
    client.disconnect();
    server->stop();
    // The level held by the driver is not proof enough; the trace shows that the statement really
    // went out.
    EXPECT_TRUE(contains(traceElements(trace), "\"set isolation to dirty read\""));
}

TEST(InformixConnect, PromptingModesWithoutADialog)
{
    // One server is enough for all cases, because each of them uses a client of its own.
    auto server = ifxsession::startServer({});
    const struct {
        SQLUSMALLINT completion;
        // Only the keyword and its value are cut out, and the ";" beside them stays. The string
        // then has an empty piece, which the driver has to step over.
        const char* drop;  // the attribute left out of the string
        SQLRETURN rc;
        const char* state;
    } cases[] = {
        {SQL_DRIVER_NOPROMPT, "UID=informix", SQL_ERROR, "HY000!"},
        // Without a window the completing modes complete as NOPROMPT does.
        {SQL_DRIVER_COMPLETE, "UID=informix", SQL_ERROR, "HY000!"},
        {SQL_DRIVER_COMPLETE_REQUIRED, "PWD=informix", SQL_ERROR, "28000!"},
        {SQL_DRIVER_PROMPT, "DB=testdb", SQL_ERROR, "IM008!"},
        {SQL_DRIVER_COMPLETE, "", SQL_SUCCESS, ""},
        {SQL_DRIVER_PROMPT, "", SQL_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        // The completion mode is part of the label because several cases leave out the same
        // keyword.
        SCOPED_TRACE(std::to_string(c.completion) + " without " + c.drop);
        InformixConnect client;
        std::string text = connectString(*server);
        if (*c.drop)
            text.erase(text.find(c.drop), std::strlen(c.drop));
        // The window handle passed on is null, so no mode can open a dialog and a missing value
        // must end in an error instead of a wait.
        const Outcome outcome = client.driverConnect(text, c.completion);
        EXPECT_EQ(outcome.rc, c.rc);
        if (*c.state) {
            ASSERT_FALSE(outcome.states.empty());
            EXPECT_EQ(outcome.states.front(), c.state);
            continue;
        }
        // The port is written back under the key the string gave it.
        EXPECT_NE(client.completed.find(";PORT=" + ifxsession::portOf(*server) + ";"), std::string::npos)
            << client.completed;
        client.disconnect();
    }
}

TEST(InformixConnect, ChangingTheDatabaseKeepsTheOldSessionWhenTheNewLoginFails)
{
    auto server = ifxsession::startServer({});
    InformixConnect client;
    ASSERT_EQ(client.driverConnect(connectString(*server)).rc, SQL_SUCCESS);
    // Reads the name back through the public attribute, so the checks see what an application
    // would see.
    auto catalog = [&] {
        char name[64] = {};
        SQLINTEGER length = 0;
        EXPECT_EQ(client.connection.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &length), SQL_SUCCESS);
        return std::string(name);
    };
    auto change = [&](const char* name) {
        return client.connection.setConnectAttr(SQL_ATTR_CURRENT_CATALOG, const_cast<char*>(name), SQL_NTS);
    };
    // A first connect to ansidb would choose repeatable read. A change of database keeps the level
    // already in force, so the isolation stays at committed read.
    EXPECT_EQ(change("ansidb"), SQL_SUCCESS);
    EXPECT_EQ(catalog(), "ansidb");
    EXPECT_EQ(client.connection.isolationLevel(), InfIsolation::CommittedRead) << "the isolation in force stays";

    EXPECT_EQ(change("nosuchdb"), SQL_ERROR);
    // The new login is tried before the old session is given up. After the failure the old
    // database is still open and the session can still be used.
    EXPECT_EQ(catalog(), "ansidb");
    EXPECT_TRUE(client.connection.sessionAlive());

    // With a statement on the connection, the change says that it must be prepared again.
    ASSERT_NE(client.connection.allocateStatement().release(), nullptr) << "the disconnect frees it";
    EXPECT_EQ(change("testdb"), SQL_SUCCESS_WITH_INFO);
    // This warning is the only record, and it depends on the statement: the change to ansidb above
    // had none and returned plain SQL_SUCCESS.
    EXPECT_EQ(client.read({}).ids, std::vector<std::uint32_t>{kMsgPrepareAgain});
    EXPECT_EQ(catalog(), "testdb");
    EXPECT_EQ(client.disconnect(), SQL_SUCCESS);
}

TEST(InformixConnect, TheCancelDetectionAsksForTheCancelByteOnceSQLCancelAsked)
{
    auto server = ifxsession::startServer({});
    InformixConnect client;
    ASSERT_EQ(client.driverConnect(connectString(*server, ";CDI=5")).rc, SQL_SUCCESS);
    // The callback is a plain function called by the session, so it has to cope with a wait for
    // which no statement is set.
    EXPECT_EQ(InfConnection::cancelDetectCallback(nullptr), SQLI_CANCEL_WAIT) << "no statement: wait on";
    // Each statement hands itself to the session as the callback's argument.
    auto* statement = static_cast<InfStatement*>(client.connection.allocateStatement().release());
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(InfConnection::cancelDetectCallback(statement), SQLI_CANCEL_WAIT);
    // No request is running, so the cancel only leaves a mark on the statement for the callback to
    // find.
    ASSERT_EQ(statement->cancel(), SQL_SUCCESS);
    ASSERT_TRUE(statement->cancelRequested());
    // The waiting buffer sends the byte, once per request (SQLIOverTCP counts what arrives).
    EXPECT_EQ(InfConnection::cancelDetectCallback(statement), SQLI_CANCEL_SEND);
    EXPECT_EQ(client.disconnect(), SQL_SUCCESS) << "a cancel between requests leaves the session working";
}

TEST(InformixErrors, EachRecordBecomesOneDiagnosticOldestFirst)
{
    // A state can depend on the record before it: -111 becomes 42S02 right after -206 but HY000
    // when it comes first. The same code can also differ as a warning: -951 is 28000 as an error
    // and 01002 at a disconnect, while -952 keeps 28000 there.
    const struct {
        std::vector<std::int32_t> sqlcodes;  // oldest first
        bool warnings;
        std::vector<std::string> states;
    } cases[] = {
        {{-239}, false, {"23000!"}},
        {{-206, -111}, false, {"42S02!", "42S02!"}},
        {{-111, -206}, false, {"HY000!", "42S02!"}},
        {{-951}, false, {"28000!"}},
        {{-951}, true, {"01002"}},
        {{-952}, true, {"28000"}},
        {{-213}, false, {"HY008!"}},
        {{-213}, true, {"01002"}},
        {{-1226, -1213, -1207}, false, {"22003!", "22018!", "22001!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sqlcodes) + (c.warnings ? " as warnings" : ""));
        SQLIErrorHandler handler;
        // The codes are added oldest first, the order in which the diagnostics are expected.
        for (std::int32_t sqlcode : c.sqlcodes)
            handler.addServerError(sqlcode, 0, "t");
        DiagnosticsCapture capture;
        // The warning cases are posted as a disconnect's records, so the kind and the flag change
        // together.
        infPostServerRecords(handler, c.warnings ? kKindDisconnectError : kKindGeneralError, c.warnings,
                             ZoTextEncoding::Utf8);
        EXPECT_EQ(diagnosticStates(capture.list()), c.states);
        // There is one diagnostic for each code, so the same index fits both lists and shows that
        // no record was merged or moved.
        for (std::size_t i = 0; i < capture.list().size(); ++i)
            EXPECT_EQ(capture.list().at(i)->nativeError(), c.sqlcodes[i]);
        EXPECT_EQ(handler.count(), 0u) << "every record is taken off";
        // The handler was emptied by the first call. Without that, an old error would be reported
        // again with the next one.
        infPostServerRecords(handler, kKindGeneralError, false, ZoTextEncoding::Utf8);
        EXPECT_EQ(capture.list().size(), c.sqlcodes.size()) << "a second call posts nothing";
    }
}

TEST(InformixConnect, EveryAllocationFailureOfAConnectIsReported)
{
    auto server = ifxsession::startServer({});
    // The server and the string are made outside the loop, so their allocations are not among
    // those made to fail.
    const std::string text = connectString(*server, "", "utf8db");  // the locale retry included
    const std::uint64_t allocations = forEachAllocationFailure([&](ZoFaultRun& run) {
        // Each run starts with a new client, so what one failed allocation leaves behind cannot
        // affect the next run.
        InformixConnect client;
        const Outcome outcome = client.driverConnect(text);
        // Injection ends before the checks, since they and the disconnect allocate too and would
        // otherwise be hit themselves.
        run.stop();
        const bool connected = outcome.rc == SQL_SUCCESS || outcome.rc == SQL_SUCCESS_WITH_INFO;
        // A run may connect in spite of the failed allocation. If it does not, the connection's
        // list has to account for the failure.
        run.expectSuccessOr(connected, client.connection.diagnostics());
        // The run without a failure must return plain SQL_SUCCESS, so the refusal that starts the
        // locale retry may not leave even a warning.
        if (!run.injected()) {
            EXPECT_EQ(outcome.rc, SQL_SUCCESS);
        }
        if (connected) {
            EXPECT_EQ(client.disconnect(), SQL_SUCCESS);
        } else {
            // A failure can strike after the server has accepted the login, and the session then
            // has to be ended as well.
            EXPECT_FALSE(client.connection.sessionAlive());
        }
    });
    // Guards the test itself: if the allocations went past the wrappers, the loop would end almost
    // at once and prove nothing.
    EXPECT_GT(allocations, 10u) << "the connect allocates through the wrappers";
}

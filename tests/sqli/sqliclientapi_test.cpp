// The SQLI session against the test server's engine: logins that succeed and logins refused,
// the float probe in both byte orders, the version of several banners, transaction control,
// isolation changes, the end of the session and the XA open string.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "resources/tzmessageids.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"

using ifxsession::logIn;
using ifxsession::recordIds;
using ifxsession::startServer;
using ifxtest::IfxTestServer;

namespace {
// Yields an empty text when the session has no handler, the handler no record or the record no
// parameter, so a comparison fails cleanly instead of reading through null. The text is returned
// as a string of its own.
std::string latestParameter(const SQLIClientAPI& session)
{
    SQLIErrorRecord* r = session.errorHandler() ? session.errorHandler()->latestRecord() : nullptr;
    return r && r->parameterText() ? r->parameterText() : "";
}
}  // namespace

// One server takes the four logins in turn, each from a new session, so no setting of one case can
// reach the next.
TEST(SQLIClientAPI, LoginReadsBannerVersionAndCapability)
{
    struct Case {
        const char* database;
        bool delimident;
        const char* locale;
        bool implicitTransactions;
    };
    // The flag in the last column follows the database: only the ansidb row expects it, and the
    // session has to learn it from the login because the test never sets it.
    constexpr Case kCases[] = {
        {"testdb", false, nullptr, false},
        {"ansidb", false, nullptr, true},
        {"testdb", true, "", false},  // an empty locale sends no pair
        {"utf8db", true, "en_US.utf8", false},  // DELIMIDENT and DB_LOCALE together
    };
    auto server = startServer({});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.database);
        SQLIClientAPI session;
        session.setDelimitedIdentifiers(c.delimident);
        ASSERT_EQ(logIn(session, *server, {.database = c.database, .locale = c.locale}), SQLI_OK);
        EXPECT_TRUE(session.isConnected());
        EXPECT_NE(session.serverBanner().find("Server Version 9.40"), std::string_view::npos);
        EXPECT_TRUE(session.serverVersion().is(9, 40));
        EXPECT_EQ(session.implicitTransactions(), c.implicitTransactions);
        EXPECT_EQ(session.database(), c.database);
        EXPECT_TRUE(recordIds(session).empty());
        // Room for five characters and the terminator. The copy must be cut to fit and still end
        // in a NUL, or building the string from it would read past the array.
        char cut[6];
        session.getServerBanner(cut, sizeof cut);
        EXPECT_EQ(std::string(cut), std::string(session.serverBanner().substr(0, 5)));
        EXPECT_EQ(session.closeSession(), SQLI_OK);
    }
}

// Each refusal must leave the session unconnected with exactly one record, even though a login
// takes several steps that could each report.
TEST(SQLIClientAPI, RefusedLoginsLeaveOneRecordAndNoConnection)
{
    struct Case {
        ifxsession::Login login;
        SQLIResult expected;
        const char* parameter;
    };
    // The parameter is the user in every row, also where the database is at fault: the -329 row
    // expects "informix" and not "nosuchdb". Fields a row leaves out keep the defaults of the
    // Login struct.
    const Case kCases[] = {
        {{.user = "informix", .password = "wrong"}, -951, "informix"},
        {{.user = "nobody"}, -951, "nobody"},
        {{.database = "nosuchdb"}, -329, "informix"},
        {{.database = "utf8db"}, -23197, "informix"},  // the database's locale differs
    };
    auto server = startServer({});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        SQLIClientAPI session;
        EXPECT_EQ(logIn(session, *server, c.login), c.expected);
        EXPECT_FALSE(session.isConnected());
        // The id is 10600 minus the sqlcode. With -951 that is 10600 + 951 = 11551, and with -329
        // it is 10929.
        EXPECT_EQ(recordIds(session), std::vector<std::uint32_t>{static_cast<std::uint32_t>(10600 - c.expected)});
        EXPECT_EQ(session.errorHandler()->latestRecord()->sqlcode(), c.expected);
        EXPECT_EQ(latestParameter(session), c.parameter);
    }
}

// The session must swap floats exactly when the server's byte order differs from that of the
// machine running the test, so the expectation is computed and holds on either kind of machine.
TEST(SQLIClientAPI, FloatProbeInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        // The byte order is a start option of the server, so each pass needs a server of its own.
        auto server = startServer({.floatBigEndian = bigEndian});
        SQLIClientAPI session;
        ASSERT_EQ(logIn(session, *server), SQLI_OK);
        const bool machineBig = std::endian::native == std::endian::big;
        EXPECT_EQ(session.floatSwap(), bigEndian != machineBig);
        // The probe can run again on a logged-in session (the XA start does).
        EXPECT_EQ(session.probeFloatOrder(), SQLI_OK);
        EXPECT_EQ(session.floatSwap(), bigEndian != machineBig);
        // A commit outside a transaction is answered with -255. Had the second probe left part of
        // its reply unread, the commit would take those bytes for its own answer and the code
        // would differ.
        EXPECT_EQ(session.commitWork(), -255);  // the probe left the conversation in step
    }
}

// The two-digit major versions catch a reader that stops after one digit, and 9.40 is the lowest
// version that may still count as 9.4 or later.
TEST(SQLIClientAPI, BannersReadAsTheRightVersion)
{
    struct Case {
        const char* banner;
        std::uint16_t major, minor;
    };
    constexpr Case kCases[] = {{"9.40", 9, 40}, {"11.70", 11, 70}, {"14.10", 14, 10}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.banner);
        auto server = startServer({.banner = c.banner});
        SQLIClientAPI session;
        ASSERT_EQ(logIn(session, *server), SQLI_OK);
        EXPECT_EQ(session.serverVersion().majorVersion(), c.major);
        EXPECT_EQ(session.serverVersion().minorVersion(), c.minor);
        EXPECT_TRUE(session.isVersion92OrLater());
        EXPECT_TRUE(session.isVersion94OrLater());
        // None of the three banners is 9.51, so an exact check must say no to the older one and to
        // the newer ones alike.
        EXPECT_FALSE(session.isVersion951());
    }
}

// The order of calls matters: each refusal depends on whether a transaction is open at that point.
TEST(SQLIClientAPI, BeginCommitRollback)
{
    auto server = startServer({});
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    EXPECT_EQ(session.beginWork(), SQLI_OK);
    EXPECT_EQ(session.commitWork(), SQLI_OK);
    EXPECT_EQ(session.beginWork(), SQLI_OK);
    EXPECT_EQ(session.rollbackWork(), SQLI_OK);
    EXPECT_TRUE(recordIds(session).empty());

    // Server refusals are filed under 10600 - sqlcode and leave the session usable.
    EXPECT_EQ(session.commitWork(), -255);
    EXPECT_EQ(session.rollbackWork(), -255);
    EXPECT_EQ(session.beginWork(), SQLI_OK);
    // The transaction begun just before is still open, so a second begin is refused with -535,
    // filed as 10600 + 535 = 11135.
    EXPECT_EQ(session.beginWork(), -535);
    EXPECT_EQ(
        recordIds(session),
        (std::vector<std::uint32_t>{kMsgSqlNeedsTransaction, kMsgSqlNeedsTransaction, kMsgSqlTransactionInProgress}));
    // The refused begin must not have ended the open transaction. This rollback succeeds only if
    // it is still there.
    EXPECT_EQ(session.rollbackWork(), SQLI_OK);
}

// The session remembers the level last set and skips a request that would change nothing. The
// server's request count shows which calls really went out.
TEST(SQLIClientAPI, IsolationChangesAreSentOnce)
{
    auto server = startServer({});
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    struct Step {
        std::int32_t level;
        SQLIResult expected;
        bool sends;
    };
    // The refused levels 4 and 0 stand between two settings of dirty read. If a refused level were
    // remembered, the last step would send a request again.
    constexpr Step kSteps[] = {
        {SQLIClientAPI::kIsolationReadCommitted, SQLI_OK, true},  // the first change is always sent
        {SQLIClientAPI::kIsolationReadCommitted, SQLI_OK, false},
        {SQLIClientAPI::kIsolationRepeatableRead, SQLI_OK, true},
        {SQLIClientAPI::kIsolationRepeatableRead, SQLI_OK, false},
        {SQLIClientAPI::kIsolationCursorStability, SQLI_OK, true},
        {SQLIClientAPI::kIsolationDirtyRead, SQLI_OK, true},
        {4, SQLI_PROTOCOL_ERROR, false},
        {0, SQLI_PROTOCOL_ERROR, false},
        {SQLIClientAPI::kIsolationDirtyRead, SQLI_OK, false},
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.level);
        // Taken anew for every step, so the difference counts that step's requests alone, without
        // the login or earlier steps.
        const std::uint64_t before = server->requestCount();
        EXPECT_EQ(session.setIsolation(s.level), s.expected);
        EXPECT_EQ(server->requestCount() - before, s.sends ? 1u : 0u);
    }
    // The two refused levels report through their return value only and file no record.
    EXPECT_TRUE(recordIds(session).empty());

    // A new login starts with the level unknown again.
    ASSERT_EQ(session.closeSession(), SQLI_OK);
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    const std::uint64_t before = server->requestCount();
    EXPECT_EQ(session.setIsolation(SQLIClientAPI::kIsolationDirtyRead), SQLI_OK);
    EXPECT_EQ(server->requestCount() - before, 1u);
}

// The ansidb login is chosen because it turns implicit transactions on. With testdb the check that
// the flag is cleared would pass even if nothing were reset.
TEST(SQLIClientAPI, CloseSessionForgetsTheLoginAndAllowsAnother)
{
    auto server = startServer({});
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server, {.database = "ansidb"}), SQLI_OK);
    ASSERT_EQ(session.setIsolation(SQLIClientAPI::kIsolationDirtyRead), SQLI_OK);
    EXPECT_EQ(session.closeSession(), SQLI_OK);
    EXPECT_FALSE(session.isConnected());
    EXPECT_TRUE(session.host().empty());
    EXPECT_TRUE(session.user().empty());
    EXPECT_TRUE(session.password().empty());
    EXPECT_TRUE(session.database().empty());
    EXPECT_FALSE(session.implicitTransactions());
    EXPECT_FALSE(session.serverVersion().known());
    EXPECT_TRUE(recordIds(session).empty());

    // The same object logs in again, now to the default database, where an explicit begin is
    // accepted.
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    EXPECT_EQ(session.beginWork(), SQLI_OK);
    EXPECT_EQ(session.closeSession(), SQLI_OK);
    // Nothing left to end: the request finds no connection.
    EXPECT_EQ(session.closeSession(), SQLI_NO_SOCKET);
}

// The string carries everything a login needs as KEY=value pairs. What it gave stays with the
// session, so a later call may pass null.
TEST(SQLIClientAPI, OpenSessionFromAnXaOpenString)
{
    auto server = startServer({});
    const std::string port = ifxsession::portOf(*server);
    SQLIClientAPI session;
    // The space at the end is deliberate: it follows the port directly and must not become part of
    // it.
    const std::string open = "DB=testdb;RM=ol_test;USER=informix;PASSWD=informix;HOST=127.0.0.1;PORT=" + port + " ";
    ASSERT_EQ(session.openSession(open.c_str()), SQLI_OK);
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(session.database(), "testdb");
    EXPECT_EQ(session.host(), "127.0.0.1");
    EXPECT_TRUE(session.serverVersion().is(9, 40));
    // Logged in again from what the first call left.
    ASSERT_EQ(session.openSession(nullptr), SQLI_OK);
    EXPECT_EQ(session.closeSession(), SQLI_OK);

    SQLIClientAPI other;
    const std::string wrong = "DB=testdb;RM=ol_test;USER=informix;PASSWD=bad;HOST=127.0.0.1;PORT=" + port;
    EXPECT_EQ(other.openSession(wrong.c_str()), -951);
    EXPECT_EQ(recordIds(other), std::vector<std::uint32_t>{kMsgSqlUnknownUser});

    // Missing values and a key named twice send nothing.
    const std::uint64_t before = server->requestCount();
    // The first string lacks only RM, and the second names HOST twice. They give different
    // results, and the same session takes both because neither gets as far as connecting.
    SQLIClientAPI missing;
    EXPECT_EQ(missing.openSession(("DB=testdb;USER=informix;PASSWD=x;HOST=127.0.0.1;PORT=" + port).c_str()),
              SQLI_NO_MEMORY);
    EXPECT_EQ(missing.openSession("DB=testdb;RM=s;USER=u;PASSWD=;HOST=127.0.0.1;HOST=10.0.0.1;PORT=1"),
              SQLI_PROTOCOL_ERROR);
    EXPECT_FALSE(missing.isConnected());
    // The server is running and its port is right in the first string, so an unchanged count shows
    // the refusal came before any request.
    EXPECT_EQ(server->requestCount(), before);
}

// These values are checked in the session itself, which is why the server must still have counted
// no request after all three cases.
TEST(SQLIClientAPI, LoginValuesRefusedBeforeAnythingIsSent)
{
    auto server = startServer({});
    const std::string port = ifxsession::portOf(*server);
    // A std::string cannot hold null, so a flag tells the loop to pass a null host.
    struct Case {
        std::string host, database, user;
        bool nullHost;
        SQLIResult expected;
        std::uint32_t record;
    };
    const Case kCases[] = {
        {"127.0.0.1", std::string(129, 'd'), "informix", false, -354, 10954},  // never cut
        {"127.0.0.1", "testdb", std::string(65300, 'u'), false, kMsgSqliTextTooLong,
         kMsgSqliTextTooLong},  // length would wrap
        {"", "testdb", "informix", true, kMsgSqliConnect, kMsgSqliConnect},  // no host
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        SQLIClientAPI session;
        EXPECT_EQ(session.login(c.nullHost ? nullptr : c.host.c_str(), port.c_str(), "s", c.database.c_str(),
                                c.user.c_str(), "pw", nullptr, 0),
                  c.expected);
        EXPECT_EQ(recordIds(session), std::vector<std::uint32_t>{c.record});
        EXPECT_FALSE(session.isConnected());
    }
    EXPECT_EQ(server->requestCount(), 0u);

    // The longest name goes out whole: the server names it unknown, not a shorter one.
    SQLIClientAPI longest;
    // Built from the limit itself, so this case stays on the boundary if the limit changes. The
    // answer -329 comes from the server, which shows that the name was sent.
    const std::string name(SQLIClientAPI::kDatabaseNameLimit, 'd');
    EXPECT_EQ(logIn(longest, *server, {.database = name.c_str()}), -329);
}

// The socket's 08001 names the address and the reason; a record of the session would stand in
// front of it saying less. Only a socket told to post nothing leaves the session's record.
TEST(SQLIClientAPI, AFailedConnectIsTheSocketsToReport)
{
    std::string port;
    {
        // The server lives only inside this block. Afterwards its port number is kept but nothing
        // listens there, so the connect is refused.
        auto server = startServer({});
        port = ifxsession::portOf(*server);
    }
    for (bool socketPosts : {true, false}) {
        SCOPED_TRACE(socketPosts);
        // A new capture for each pass, so a message posted in the first is not counted in the
        // second.
        DiagnosticsCapture diagnostics;
        SQLIClientAPI session;
        // Must come before the login, since the connect inside it is what fails.
        session.socket().setRaiseErrors(socketPosts);
        EXPECT_EQ(session.login("127.0.0.1", port.c_str(), "s", "testdb", "informix", "informix", nullptr, 0),
                  SQLI_PROTOCOL_ERROR);
        // Exactly one side reports: either the socket posts its message and the session has no
        // record, or the socket stays silent and the session files one. The result code is the
        // same both ways.
        EXPECT_EQ(diagnostics.messageIds(),
                  socketPosts ? std::vector<std::uint32_t>{kMsgCannotConnect} : std::vector<std::uint32_t>{});
        EXPECT_EQ(recordIds(session),
                  socketPosts ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{kMsgSqliConnect});
    }
}

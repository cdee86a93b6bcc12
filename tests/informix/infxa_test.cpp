// tests/informix/infxa_test.cpp
//
// The connection as the XA switch sees it: the open string built from the values that are
// set, the values it refuses (a password that would plant another key, a string over 511
// characters) without the value in the diagnostic, and the registration of the connection's
// session as the resource manager of the current id, once however often it registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "resources/tzmessageids.h"
#include "sqli/SQLIOpenString.h"
#include "sqli/SQLIXaResourceManager.h"
#include "support/diagnostics_capture.h"

namespace {
// Fills the connection's login fields from a derived class, so the open string can be built with
// no server and no login behind it.
class XaConnection : public InfConnection {
public:
    using InfConnection::InfConnection;
    // Overwrites all six values; a host or port left out becomes empty, so nothing of an earlier
    // case carries over into the next.
    void describe(std::string database, std::string server, std::string user, std::string password,
                  std::string host = {}, std::string port = {})
    {
        databaseName_ = std::move(database);
        serverName_ = std::move(server);
        logonId_ = std::move(user);
        password_ = std::move(password);
        hostName_ = std::move(host);
        portNumber_ = std::move(port);
    }
};

struct XaOpenString : ::testing::Test {
    // Declared ahead of the connection, which is built on it and is therefore destroyed first.
    BaseEnv environment{installedDriver()};
    XaConnection connection{environment};
};
}  // namespace

TEST_F(XaOpenString, TheValuesThatAreSetInTheirOrderThenOneBlank)
{
    // An empty value drops its key, but the semicolon belongs to the key that follows it: without
    // a database the string starts with ";RM=". With nothing set, the closing blank is all that
    // remains.
    const struct {
        const char *database, *server, *user, *password, *host, *port;
        const char* expected;
    } cases[] = {
        {"stores", "srv", "u", "", "", "", "DB=stores;RM=srv;USER=u "},
        {"", "srv", "u", "", "", "", ";RM=srv;USER=u "},
        {"d", "r", "u", "p", "h", "9088", "DB=d;RM=r;USER=u;PASSWD=p;HOST=h;PORT=9088 "},
        {"", "", "", "", "", "", " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        connection.describe(c.database, c.server, c.user, c.password, c.host, c.port);
        std::string openString, path;
        DiagnosticsCapture capture;
        ASSERT_EQ(connection.buildXaOpenString(openString, path), 0);
        EXPECT_EQ(openString, c.expected);
        EXPECT_FALSE(path.empty());
        EXPECT_EQ(capture.count(), 0u);
    }
    // The switch reads back what was written.
    connection.describe("d", "r", "u", "p", "h", "9088");
    // The port is the last value, so reading back "9088" also shows that the closing blank does
    // not become part of it.
    std::string openString, path;
    ASSERT_EQ(connection.buildXaOpenString(openString, path), 0);
    SQLIOpenString parsed;
    ASSERT_TRUE(parsed.parse(openString));
    EXPECT_EQ(parsed.password, "p");
    EXPECT_EQ(parsed.port, "9088");
}

TEST_F(XaOpenString, AValueTheSwitchWouldReadOtherwiseIsRefusedWithoutShowingIt)
{
    // These are 24 characters, and the password "p" adds one. 486 times 'd' therefore makes 511
    // characters, the longest string accepted, and 487 makes 512, which is refused.
    const std::string limit = "DB=;RM=r;USER=u;PASSWD= ";  // what surrounds a database name of n characters
    const struct {
        std::string database, password;
        std::uint32_t message;
    } cases[] = {
        {"d", "x;HOST=other", kMsgXaValueUnusable},
        {"d", "secret word", kMsgXaValueUnusable},
        {"d", "a=b", kMsgXaValueUnusable},
        {"d", "tab\there", kMsgXaValueUnusable},
        {"d;RM=x", "p", kMsgXaValueUnusable},
        {"d", std::string(600, 'p'), kMsgXaOpenStringTooLong},
        {std::string(512 - limit.size() - 1, 'd'), "p", kMsgXaOpenStringTooLong},
        {std::string(511 - limit.size() - 1, 'd'), "p", 0},  // exactly 511 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.substr(0, 20));
        connection.describe(c.database, "r", "u", c.password);
        // Starts with a known text, so that a refused build which cleared or partly filled the
        // string would show.
        std::string openString = "kept", path;
        DiagnosticsCapture capture;
        const int rc = connection.buildXaOpenString(openString, path);
        if (c.message == 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(openString.size(), 511u);
            continue;
        }
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(openString, "kept") << "nothing is handed out";
        ASSERT_EQ(capture.count(), 1u);
        EXPECT_EQ(capture.lastId(), c.message);
        // In the rows whose password is "p" this holds only while the message text has no letter p
        // in it at all.
        EXPECT_EQ(capture.lastText().find(c.password), std::string::npos) << capture.lastText();
    }
}

TEST_F(XaOpenString, RegisteringTwiceLeavesOneRecordOfTheCurrentId)
{
    // Advancing returns the id that is current from now on, and registering takes that one.
    const int first = BaseConnection::advanceXaResourceManagerId();
    ASSERT_EQ(connection.registerXaResourceManager(), 0);
    const SQLIXaResourceManager* old = connection.xaResourceManager();
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->rmid, first);
    EXPECT_TRUE(old->ownedByConnection);

    // The new id makes the second registration replace the record. The old pointer is not used
    // after this; the lookups below go by id.
    const int second = BaseConnection::advanceXaResourceManagerId();
    ASSERT_EQ(connection.registerXaResourceManager(), 0);
    EXPECT_EQ(connection.xaResourceManager()->rmid, second);
    EXPECT_EQ(sqliFindXaResourceManager(first), nullptr) << "the earlier record left the list";
    EXPECT_EQ(sqliFindXaResourceManager(second), connection.xaResourceManager());
    {
        // The scope ends this connection before the last lookup, which checks what its destructor
        // leaves in the list.
        XaConnection other(environment);
        // Registering without this flag still returns 0, so the missing record is the sign that
        // nothing was done.
        other.clearFlags(kConnXaEnlists);
        ASSERT_EQ(other.registerXaResourceManager(), 0);
        EXPECT_EQ(other.xaResourceManager(), nullptr) << "a connection that cannot enlist registers nothing";
        other.setFlags(kConnXaEnlists);
        // A fresh id, because the outer connection is still registered under the second one and
        // would be found by the lookup after the scope.
        BaseConnection::advanceXaResourceManagerId();
        ASSERT_EQ(other.registerXaResourceManager(), 0);
    }
    EXPECT_EQ(sqliFindXaResourceManager(BaseConnection::xaResourceManagerId()), nullptr)
        << "a freed connection leaves no record behind";
}

// The setup's test connection against the test server in a process of its own, with scratch
// odbc.ini files: the string it connects with, success with the password the data source keeps,
// and every diagnostic of a refused connect reaching the sink with the text the connection gave.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/zomessages.h"
#include "foundation/zoscramble.h"
#include "foundation/zotextconv.h"
#include "framework/baseenv.h"
#include "informix/infconn.h"
#include "resources/tzmessageids.h"
#include "setup/testconn.h"
#include "support/ifx_session.h"
#include "support/scratch_profile.h"

namespace {
using Kind = BaseKeywordControlKind;

// Keeps the parts of a message separate, icon included, since a success and a failure are told
// apart by caption and icon as well as by text.
struct Message {
    std::string text, caption;
    SetupMessageIcon icon;
};

struct CollectingSink : SetupMessageSink {
    std::vector<Message> messages;
    void show(std::string_view text, std::string_view caption, SetupMessageIcon icon) override
    {
        messages.push_back({std::string(text), std::string(caption), icon});
    }
};

// A port that refuses connections while the object lives: bound, never listening.
struct RefusingPort {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::uint16_t port = 0;
    // Binding to port 0 lets the system pick a free one, and getsockname then reads back which it
    // was. Without that second call the port would stay 0. The socket is held open so that no
    // other program can take the port during the test.
    RefusingPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd); }
};

// Converts to the Ansi encoding, the form in which the sink's messages are compared.
std::string text(std::uint32_t id)
{
    std::string out;
    utf16ToNarrow(loadMessageText(id), ZoTextEncoding::Ansi, out);
    return out;
}

// The password is stored scrambled and contains a semicolon, which would end the value early in a
// connect string if it were not enclosed in braces. The failover keywords are set on purpose, so a
// test can tell whether they play a part in the connection.
std::string dataSource(const std::string& port, const std::string& alternate)
{
    return "[d]\nDriver=Norvane Informix\nHostName=127.0.0.1\nPortNumber=" + port +
        "\nServerName=ol_test\nDatabase=testdb\nLogonID=tester\nPassword=" + encodeScrambledValue("s3;cret") +
        "\nLoadBalancing=1\nConnectionRetryCount=2\nAlternateServers=(HOST=127.0.0.1:PORT=" + alternate +
        ":SRVR=ol_test:DB=testdb)\n";
}

SetupContext contextOf(const char* attributes)
{
    SetupContext context = makeSetupContext(infKeywordTable(), SetupRequest::Configure, "Norvane Informix", false);
    EXPECT_EQ(parseSetupAttributes(context, attributes), 0);
    return context;
}
}  // namespace

// Builds the string from a small table of its own, so that each rule shows in one literal:
// scrambled values are given in clear, the empty Description and the four failover rows are left
// out, and a list entry is cut to its code.
TEST(TestConnectString, ClearValuesWithoutFailoverOrName)
{
    const auto body = [] {
        const std::string profile = "[d]\nDriver=Norvane Informix\nPassword=" + encodeScrambledValue("p}w") + "\n";
        ScratchProfile scratch(profile.c_str(), "", "");
        // The capitals in ALTERNATESERVERS check that the failover keywords are recognised
        // whatever their case.
        const BaseKeywordDescriptor rows[] = {
            {.longKeyword = "HostName", .controlKind = Kind::Edit},
            {.longKeyword = "Secret", .controlKind = Kind::ScrambledEdit},
            {.longKeyword = "Description", .controlKind = Kind::Edit},
            {.longKeyword = "LoadBalancing", .controlKind = Kind::Check},
            {.longKeyword = "ALTERNATESERVERS", .controlKind = Kind::Edit},
            {.longKeyword = "ConnectionRetryCount", .controlKind = Kind::Edit},
            {.longKeyword = "ConnectionRetryDelay", .controlKind = Kind::Edit},
            {.longKeyword = "Database", .controlKind = Kind::Edit},
            {.longKeyword = "CancelDetectInterval", .controlKind = Kind::ComboList},
        };
        SetupContext context = makeSetupContext(rows, SetupRequest::Configure, "Norvane Informix", false);
        context.passedName = context.workingName = "d";
        // The values match the rows above by position, so the two lists have to be changed
        // together.
        context.values = {"h", encodeScrambledValue("top;secret"), "", "1", "(HOST=x)", "3", "5", "db", "0 - None"};
        // In braces a closing brace is doubled, so the password "p}w" becomes {p}}w}. It is no row
        // of this table: it comes from section [d] of the scratch file and is put last.
        EXPECT_EQ(buildTestConnectString(context),
                  "DRIVER={Norvane Informix};HostName=h;Secret={top;secret};Database=db;"
                  "CancelDetectInterval=0;Password={p}}w};");

        // Without a data source of that name there is no password to add.
        context.passedName = "elsewhere";
        EXPECT_EQ(buildTestConnectString(context),
                  "DRIVER={Norvane Informix};HostName=h;Secret={top;secret};Database=db;CancelDetectInterval=0;");
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(TestConnect, ReachesThePrimaryServerWithThePasswordTheDataSourceKeeps)
{
    const auto body = [] {
        // Both servers accept the same user, so a connect would succeed on either. The request
        // counts at the end are what tells which was used.
        auto server = ifxsession::startServer({.users = {{"tester", "s3;cret"}}});
        auto alternate = ifxsession::startServer({.users = {{"tester", "s3;cret"}}});
        const std::string profile = dataSource(ifxsession::portOf(*server), ifxsession::portOf(*alternate));
        ScratchProfile scratch(profile.c_str(), "", "");
        SetupContext context = contextOf("DSN=d\0\0");
        CollectingSink sink;
        EXPECT_EQ(testConnect(context, nullptr, sink), 1);
        // A success shows a single message, with the information icon.
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, text(kMsgSetupTestConnectSucceeded));
        EXPECT_EQ(sink.messages[0].caption, text(kMsgSetupTestConnectTitle));
        EXPECT_EQ(sink.messages[0].icon, SetupMessageIcon::Information);
        EXPECT_EQ(ScratchProfile::read(scratch.userFile()), profile) << "the test stores nothing";
        EXPECT_GT(server->requestCount(), 0u);
        EXPECT_EQ(alternate->requestCount(), 0u) << "load balancing is no part of the test";
    };
    EXPECT_EQ(runInChild(body), 0);
}

TEST(TestConnect, EveryDiagnosticOfARefusedConnectReachesTheSink)
{
    const auto body = [] {
        // The port serves as both the primary and the alternate address, so no server answers on
        // either.
        RefusingPort closed;
        const std::string port = std::to_string(closed.port);
        ScratchProfile scratch(dataSource(port, port).c_str(), "", "");
        SetupContext context = contextOf("DSN=d\0\0");

        // What the connection itself reports for the same string.
        std::vector<std::string> expected;
        {
            // Makes the connection directly with the string the test will use and collects its
            // diagnostics as the expected list. The block ends the connection and its environment
            // before testConnect makes its own.
            BaseEnv environment{installedDriver()};
            InfConnection connection{environment};
            std::string connect = buildTestConnectString(context);
            EXPECT_EQ(connection.driverConnect(nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, nullptr, 0,
                                               nullptr, SQL_DRIVER_COMPLETE),
                      SQL_ERROR);
            SQLCHAR state[6], message[256];
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            // Records are numbered from 1. The loop ends at the first number for which no plain
            // success comes back.
            for (SQLSMALLINT record = 1; getDiagRec(connection.diagnostics(), record, state, &native, message,
                                                    sizeof message, &length) == SQL_SUCCESS;
                 ++record)
                expected.emplace_back(reinterpret_cast<char*>(message));
        }
        // With nothing collected, the comparison below would have nothing to check.
        ASSERT_FALSE(expected.empty());

        CollectingSink sink;
        EXPECT_EQ(testConnect(context, nullptr, sink), 0);
        // Stops the test on a different count, so the loop can index both lists. The messages are
        // then compared one by one, so their order has to match too.
        ASSERT_EQ(sink.messages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sink.messages[i].text, expected[i]);
            EXPECT_FALSE(sink.messages[i].text.empty());
            EXPECT_EQ(sink.messages[i].caption, "Test Connect Error");
            EXPECT_EQ(sink.messages[i].icon, SetupMessageIcon::Warning);
        }
    };
    EXPECT_EQ(runInChild(body), 0);
}

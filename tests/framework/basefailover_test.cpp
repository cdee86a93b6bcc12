// tests/framework/basefailover_test.cpp
//
// Failover over a driver whose servers are names that succeed or fail as the test says: the
// order of the attempts over passes and alternate servers, the pauses between passes (on a
// counting sleep, so nothing sleeps), which failures move on, the warning and the completed
// string after a failover, the servers load balancing picks from the seed, the AlternateServers
// syntax and its messages, and the connects the options refuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/zovalueparser.h"
#include "resources/tzmessageids.h"
#include "support/diagnostics_capture.h"
#include "support/fakes.h"

namespace {
constexpr InfoEntry kDriverInfo[] = {infoU32(SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_READ_COMMITTED)};
constexpr InfoTable kDriverInfoTable{.entries = kDriverInfo};

constexpr BaseFailoverAttribute kServer[] = {
    {.longName = "HostName", .shortName = "HOST", .defaultValue = "", .optional = false},
    {.longName = "Database", .shortName = "DB", .defaultValue = "", .optional = false},
};

// Connects to the host its options name: the kind the test gave that host is posted as the
// failure, a host without one answers.
class ServerListConnection : public FakeConnection {
public:
    explicit ServerListConnection(BaseEnv& environment) : FakeConnection(environment)
    {
        infoTables_ = &kDriverInfoTable;
    }
    int readConnectOptions(ZoValueParser* parser) override
    {
        ++reads;
        BaseOptionValue value;
        if (getAttributeValue(parser, "HOST", "HostName", nullptr, value) != 0)
            return 1;
        host = value.text;
        if (getAttributeValue(parser, "DB", "Database", nullptr, value) != 0)
            return 1;
        databaseName_ = value.text;
        return 0;
    }
    int connectToServer() override
    {
        attempts.push_back(host);
        auto it = failures.find(host);
        if (it == failures.end())
            return 0;
        postError(it->second);
        return 1;
    }
    int completeConnectString(SQLHWND, SQLUSMALLINT, ZoValueParser& output) override
    {
        if (establishConnection() != 0)
            return 1;
        return output.setValue("HOST", host, "HostName");
    }
    std::span<const BaseFailoverAttribute> failoverAttributes() const override
    {
        return withFailover ? std::span<const BaseFailoverAttribute>(kServer)
                            : std::span<const BaseFailoverAttribute>();
    }
    bool hasPromptUi() const override { return promptUi; }

    std::string host;
    std::map<std::string, std::uint16_t> failures;
    std::vector<std::string> attempts;
    int reads = 0;
    bool withFailover = true;
    bool promptUi = false;
};

std::vector<std::int64_t> sleeps;
void countSleep(std::chrono::milliseconds pause) { sleeps.push_back(pause.count()); }

class Failover : public ::testing::Test {
protected:
    void SetUp() override
    {
        sleeps.clear();
        previousSleep_ = setFailoverSleep(countSleep);
        previousSeed_ = exchangeLoadBalancingSeed(-1);
    }
    void TearDown() override
    {
        setFailoverSleep(previousSleep_);
        exchangeLoadBalancingSeed(previousSeed_);
    }

    struct Client {
        BaseEnv environment{fakeDriver()};
        ServerListConnection connection{environment};
        std::string out;

        SQLRETURN driverConnect(const std::string& text, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT,
                                SQLHWND window = nullptr)
        {
            char buffer[512] = {};
            SQLSMALLINT length = 0;
            const SQLRETURN rc =
                connection.driverConnect(window, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                                         reinterpret_cast<SQLCHAR*>(buffer), sizeof buffer, &length, completion);
            out = buffer;
            return rc;
        }
        std::vector<std::string> states() { return diagnosticStates(connection.diagnostics()); }
        std::string firstText()
        {
            BaseErrorList& list = connection.diagnostics();
            return list.size() ? list.at(0)->messageText() : "";
        }
    };

    BaseFailoverSleep previousSleep_ = nullptr;
    std::int32_t previousSeed_ = -1;
};
}  // namespace

TEST_F(Failover, AttemptsGoOverTheServersInPassesWithAPauseBetweenPasses)
{
    const std::string servers = ";ASRV=(HOST=a:DB=d, HOST=b:DB=e)";
    const struct {
        std::string options;
        std::map<std::string, std::uint16_t> failures;
        std::vector<std::string> attempts;
        std::vector<std::int64_t> sleeps;
        std::vector<std::string> states;
    } kCases[] = {
        {";CRC=2", {{"p", kKindUnableToConnect}}, {"p", "p", "p"}, {3000, 3000}, {"08001!"}},
        {servers + ";CRC=1",
         {{"p", kKindUnableToConnect}, {"a", kKindUnableToConnect}, {"b", kKindUnableToConnect}},
         {"p", "a", "b", "p", "a", "b"},
         {3000},
         {"08001!"}},
        {";CRC=1;CRD=100", {{"p", kKindUnableToConnect}}, {"p", "p"}, {65535}, {"08001!"}},
        {";CRC=1;CRD=65", {{"p", kKindUnableToConnect}}, {"p", "p"}, {65000}, {"08001!"}},
        {";CRC=3;CRD=0", {{"p", kKindLinkFailure}}, {"p", "p", "p", "p"}, {}, {"08S01!"}},
        // A lost link and a login timeout move on as a refused connect does.
        {servers, {{"p", kKindLinkFailure}, {"a", kKindTimeout}}, {"p", "a", "b"}, {}, {"01000"}},
        // Any other failure ends the connect at once, its diagnostics kept.
        {servers + ";CRC=5", {{"p", kKindSyntaxError}}, {"p"}, {}, {"42000!"}},
        {servers, {{"p", kKindUnableToConnect}, {"a", kKindGeneralError}}, {"p", "a"}, {}, {"HY000!"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.options);
        Client client;
        client.connection.failures = c.failures;
        sleeps.clear();
        const SQLRETURN rc = client.driverConnect("DRIVER={Fake};HOST=p;DB=x" + c.options);
        EXPECT_EQ(rc, c.states.front() == "01000" ? SQL_SUCCESS_WITH_INFO : SQL_ERROR);
        EXPECT_EQ(client.connection.attempts, c.attempts);
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_EQ(client.states(), c.states) << "only the last attempt's diagnostics stay";
    }
}

TEST_F(Failover, RetriesWithoutAlternatesTryTheSameConnectionAgain)
{
    Client client;
    client.connection.failures = {{"p", kKindUnableToConnect}};
    EXPECT_EQ(client.driverConnect("DRIVER={Fake};HOST=p;CRC=2;CRD=0"), SQL_ERROR);
    EXPECT_EQ(client.connection.attempts.size(), 3u);
    EXPECT_EQ(client.connection.reads, 1) << "no attempt reads the options again";
    EXPECT_EQ(client.connection.releaseCalls, 1) << "only the failed connect's own reset";
}

TEST_F(Failover, AFailoverWarnsWithTheServerAndCompletesWithThePrimary)
{
    Client client;
    client.connection.failures = {{"p", kKindUnableToConnect}};
    ASSERT_EQ(client.driverConnect("DRIVER={Fake};HOST=p;DB=x;ASRV=(HOST=a:DB=y)"), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(client.connection.attempts, (std::vector<std::string>{"p", "a"}));
    EXPECT_EQ(client.states(), std::vector<std::string>{"01000"});
    EXPECT_EQ(client.connection.diagnostics().at(0)->messageId(), kMsgConnectedAfterRetry);
    EXPECT_EQ(client.firstText(),
              "The connection was made to the server HostName=a:Database=y after an earlier "
              "attempt failed.");
    EXPECT_EQ(client.connection.databaseName(), "y") << "the attempt read the alternate's options";
    // A reconnect with the completed string has the same primary and the same alternates.
    EXPECT_EQ(client.out, "DRIVER=Fake;ASRV={(HOST=a:DB=y)};HostName=p;Database=x");
    Client again;
    again.connection.failures = {{"p", kKindUnableToConnect}};
    EXPECT_EQ(again.driverConnect(client.out), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(again.connection.attempts, (std::vector<std::string>{"p", "a"}));
}

// The seed advances once per connect (a negative one becomes the thread's id, up to 10^9 it
// grows by 9901, beyond it becomes its remainder by 9973); a connect picks the seed modulo the
// number of servers and moves 9973 on for each further attempt.
TEST_F(Failover, LoadBalancingPicksTheServersFromTheSeed)
{
    const std::string text = "DRIVER={Fake};HOST=p;DB=x;LB=1;ASRV=(HOST=a:DB=d,HOST=b:DB=e)";
    const char* const kNames[] = {"p", "a", "b"};
    const struct {
        std::int32_t seed;
        std::int32_t advanced;
    } kCases[] = {{100, 10001}, {1000000000, 1000009901}, {1000000001, 1000000001 % 9973}, {-1, ::gettid()}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seed);
        exchangeLoadBalancingSeed(c.seed);
        Client client;
        client.connection.failures = {
            {"p", kKindUnableToConnect}, {"a", kKindUnableToConnect}, {"b", kKindUnableToConnect}};
        EXPECT_EQ(client.driverConnect(text), SQL_ERROR);
        std::vector<std::string> picks;
        for (std::uint32_t i = 0, seed = static_cast<std::uint32_t>(c.advanced); i < 3; ++i, seed += 9973)
            picks.emplace_back(kNames[seed % 3]);
        EXPECT_EQ(client.connection.attempts, picks);
        EXPECT_EQ(exchangeLoadBalancingSeed(c.advanced), c.advanced) << "advanced once per connect";
    }
    // Connects one after the other start at the next server: 9901 is 1 modulo 3.
    exchangeLoadBalancingSeed(100);
    std::vector<std::string> first;
    for (int i = 0; i < 3; ++i) {
        Client client;
        ASSERT_EQ(client.driverConnect(text), SQL_SUCCESS);
        first.push_back(client.connection.attempts.front());
    }
    EXPECT_EQ(first, (std::vector<std::string>{"b", "p", "a"}));
}

TEST_F(Failover, TheAlternateServerSyntax)
{
    constexpr BaseFailoverAttribute kAttributes[] = {
        {.longName = "HostName", .shortName = "HOST", .defaultValue = "", .optional = false},
        {.longName = "PortNumber", .shortName = "PORT", .defaultValue = "", .optional = false},
        {.longName = "Option", .shortName = "OPT", .defaultValue = "x", .optional = true},
        {.longName = "Note", .shortName = "N", .defaultValue = "", .optional = true},
    };
    using Entries = std::vector<BaseServerEntry>;
    const struct {
        const char* text;
        Entries entries;
        std::uint32_t message;  // 0: parsed
        const char* parameter;
    } kCases[] = {
        {"(HOST=a:PORT=1, host = b : port = 2 : opt = y)",
         {{{"HostName", "a"}, {"PortNumber", "1"}, {"Option", "x"}},
          {{"HostName", "b"}, {"PortNumber", "2"}, {"Option", "y"}}},
         0,
         ""},
        {" ( HostName = \" a b \" :PORT=1) anything after",
         {{{"HostName", "a b"}, {"PortNumber", "1"}, {"Option", "x"}}},
         0,
         ""},
        {"(HOST=:PORT=1:N=\"\")", {{{"HostName", ""}, {"PortNumber", "1"}, {"Note", ""}, {"Option", "x"}}}, 0, ""},
        {"HOST=a:PORT=1", {}, kMsgAlternateServerSyntax, "HOST=a:PORT=1"},
        {"(=a)", {}, kMsgAlternateServerSyntax, "=a)"},
        {"(HOST=a PORT=1)", {}, kMsgAlternateServerSyntax, "PORT=1)"},
        {"(HOST=a;PORT=1)", {}, kMsgAlternateServerMissingAttribute, "PortNumber"},  // ";" is no separator
        {"(HOST a)", {}, kMsgAlternateServerSyntax, "a)"},
        {"(HOST=a:PORT=1", {}, kMsgAlternateServerSyntax, ""},
        {"(HOST=\"abc", {}, kMsgAlternateServerSyntax, "\"abc"},  // never read past the end
        {"(HOST=a:FOO=1)", {}, kMsgAlternateServerUnknownAttribute, "FOO"},
        {"(HOST=a:hostname=b:PORT=1)", {}, kMsgAlternateServerRepeatedAttribute, "HostName"},
        {"(HOST=a:PORT=1,HOST=b)", {}, kMsgAlternateServerMissingAttribute, "PortNumber"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        DiagnosticsCapture diagnostics;
        Entries entries;
        const int rc = parseAlternateServers(c.text, kAttributes, entries);
        if (c.message == 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(entries, c.entries);
            EXPECT_TRUE(diagnostics.messageIds().empty());
            continue;
        }
        EXPECT_EQ(rc, 1);
        ASSERT_EQ(diagnostics.messageIds(), std::vector<std::uint32_t>{c.message});
        const std::string text = diagnostics.list().at(0)->messageText();
        EXPECT_NE(text.find(std::string("\"") + c.parameter + "\""), std::string::npos) << text;
    }
}

TEST_F(Failover, ConnectsTheOptionsRefuse)
{
    // A list that cannot be read fails before any attempt.
    Client client;
    EXPECT_EQ(client.driverConnect("DRIVER={Fake};HOST=p;DB=x;ASRV=(HOST=a)"), SQL_ERROR);
    EXPECT_EQ(client.connection.diagnostics().at(0)->messageId(), kMsgAlternateServerMissingAttribute);
    EXPECT_TRUE(client.connection.attempts.empty());

    // A driver that names no server attributes cannot have alternate servers at all.
    Client plain;
    plain.connection.withFailover = false;
    EXPECT_EQ(plain.driverConnect("DRIVER={Fake};HOST=p;ASRV=(HOST=h)"), SQL_ERROR);
    EXPECT_EQ(plain.connection.diagnostics().at(0)->messageId(), kMsgNoFailover);
    // Failover settings that ask for nothing connect as usual.
    EXPECT_EQ(plain.driverConnect("DRIVER={Fake};HOST=p;ASRV=;CRC=x;CRD=5;LB=0"), SQL_SUCCESS);

    // Only a connect that can show a dialog refuses retries: a window, a prompting mode and a UI.
    int window = 0;
    const std::string retries = "DRIVER={Fake};HOST=p;DB=x;CRC=1";
    Client prompting;
    prompting.connection.promptUi = true;
    EXPECT_EQ(prompting.driverConnect(retries, SQL_DRIVER_COMPLETE, &window), SQL_ERROR);
    EXPECT_EQ(prompting.connection.diagnostics().at(0)->messageId(), kMsgAlternateServerPrompting);
    EXPECT_EQ(prompting.driverConnect(retries, SQL_DRIVER_NOPROMPT, &window), SQL_SUCCESS);
    Client headless;
    EXPECT_EQ(headless.driverConnect(retries, SQL_DRIVER_COMPLETE, &window), SQL_SUCCESS);
}

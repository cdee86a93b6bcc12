// testserver/tests/session_test.cpp
//
// The engine-mode conversation from the test client: login and its refusals, the float probe,
// transactions, isolation, errors, the cancel byte, session end and EXIT, the idle stop and the
// request bound, and the ifxtestd command line.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "testserver/ifxtestserver.h"
#include "tssql.h"

using namespace tstest;
using ifxtest::IfxTestServer;

namespace {

// Uses EXPECT because ASSERT returns without a value and so works only in void functions. The
// server is returned even when the start failed, and the caller's connect then reports it.
std::unique_ptr<IfxTestServer> startServer(IfxTestServer::Options options = {})
{
    auto server = std::make_unique<IfxTestServer>(std::move(options));
    EXPECT_TRUE(server->start()) << server->lastError();
    return server;
}

// Writes the words high byte first, so request({19, 12}) is 00 13 00 0c.
Bytes request(std::initializer_list<std::uint16_t> words)
{
    Msg m;
    for (std::uint16_t w : words)
        m.u16(w);
    return m.bytes();
}

// Wraps a statement without result rows in one request. text() adds the length and, for an odd
// length, a padding byte, so the words after it stay where the server expects them.
Bytes command(const std::string& text) { return Msg().u16(1).u16(0).text(text).u16(22).u16(7).u16(11).u16(12).bytes(); }

}  // namespace

TEST(EngineSession, LogsInRunsTheProbeAndTransactionsThenExits)
{
    auto server = startServer();
    TestClient c;
    ASSERT_TRUE(c.connect(server->port()));
    LoginReply login;
    ASSERT_TRUE(c.login(LoginOptions{}, login));
    EXPECT_EQ(login.status, 0);
    EXPECT_EQ(login.capability, 0u);
    EXPECT_NE(login.banner.find("Server Version 9.40"), std::string::npos) << login.banner;

    // The probe: one SMALLFLOAT column without owner or type name, then its tuple 1.0 little-endian.
    std::vector<Element> r;
    ASSERT_TRUE(c.send(floatProbeRequest()));
    ASSERT_TRUE(c.reply(r));
    // The statement is described first, with its own done pair. The tuple then follows with a
    // second done pair, and one end element closes the whole reply.
    ASSERT_EQ(codes(r), (std::vector<std::uint16_t>{kDescribe, kDone, kDoneExtra, kTuple, kDone, kDoneExtra, kEnd}));
    const std::vector<std::int64_t>& d = r[0].fields;
    // reply() stores six header fields and then seven for each column, so one column gives 13. The
    // column's fields start at d[6], which makes d[7] its tuple offset and d[12] its length.
    ASSERT_EQ(d.size(), 13u);
    EXPECT_EQ(d[4], 1);  // one column
    EXPECT_EQ(d[7], 0);  // tuple offset
    EXPECT_EQ(d[8], 4);  // SMALLFLOAT
    EXPECT_EQ(d[9], 0);  // no extended id
    EXPECT_EQ(d[10], 0);  // empty owner and type name
    EXPECT_EQ(d[12], 4);  // length
    // 1.0 as a 32-bit float is 0x3f800000, here with the lowest byte first.
    EXPECT_EQ(r[3].data, (Bytes{0x00, 0x00, 0x80, 0x3f}));
    EXPECT_EQ(r[4].fields[1], 1);

    struct Case {
        const char* what;
        Bytes request;
        std::vector<std::uint16_t> codes;
        std::int64_t sqlcodeOrStatus;  // the error's sqlcode, or the first status u16
    };
    // The cases run in order on one connection and build on each other: "begin twice" fails with
    // -535 only because "begin" left a transaction open, and "commit outside" needs the commit
    // before it. Insert or reorder cases with that state in mind.
    const Case cases[] = {
        {"begin", request({35, 12}), {kTransactionStatus, kEnd}, 1},
        {"begin twice", request({35, 12}), {kError, kEnd}, -535},
        {"commit", request({19, 12}), {kTransactionStatus, kEnd}, 0},
        {"commit outside", request({19, 12}), {kError, kEnd}, -255},
        {"rollback outside", request({20, 0, 12}), {kError, kEnd}, -255},
        {"begin again", request({35, 12}), {kTransactionStatus, kEnd}, 1},
        {"rollback", request({20, 0, 12}), {kTransactionStatus, kEnd}, 0},
        {"isolation", command("set isolation to cursor stability"), {kDescribe, kDone, kDoneExtra, kEnd}, 0},
        {"isolation", command("set isolation to dirty read"), {kDescribe, kDone, kDoneExtra, kEnd}, 0},
        {"bad level", command("set isolation to sometimes"), {kError, kEnd}, -201},
        {"syntax", command("selec 1"), {kError, kEnd}, -201},
        {"unknown id", request({4, 999, 9, 100, 0, 12}), {kError, kEnd}, -404},
        {"close and release of an unknown id", request({4, 999, 10, 11, 12}), {kEnd}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(c.send(k.request));
        ASSERT_TRUE(c.reply(r));
        // A failed comparison does not stop the case. r[0] still exists, because reply() returns
        // true only after it has stored an end or exit element.
        EXPECT_EQ(codes(r), k.codes);
        // An end element has no fields, so fields[0] may be read only for the codes that carry a
        // value there.
        if (r[0].code == kError || r[0].code == kTransactionStatus) {
            EXPECT_EQ(r[0].fields[0], k.sqlcodeOrStatus);
        }
        if (r[0].code == kDescribe) {
            EXPECT_EQ(r[0].fields[4], 0);  // no columns
        }
    }

    // Session end answers exactly three u16; EXIT one u16, then the server closes.
    Bytes b;
    // These answers are not read with reply(), because they have a fixed size and no element
    // structure; receive() takes exactly that many bytes.
    ASSERT_TRUE(c.send(request({84, 12})));
    ASSERT_TRUE(c.receive(6, b));
    EXPECT_EQ(b, (Bytes{0, 12, 0, 0, 0, 0}));
    ASSERT_TRUE(c.send(request({56})));
    ASSERT_TRUE(c.receive(2, b));
    EXPECT_EQ(b, (Bytes{0, 56}));
    EXPECT_TRUE(c.closedByServer());
}

TEST(EngineSession, RefusesLoginsAndReportsDatabaseModes)
{
    IfxTestServer::Options options;
    // The list names only alice, so the user informix is refused below with the same -951 as a
    // wrong password.
    options.users = {{.name = "alice", .password = "wonder"}};
    options.floatBigEndian = true;
    options.banner = "11.70";
    auto server = startServer(options);
    struct Case {
        const char* what;
        LoginOptions login;
        std::int16_t status;
        std::uint32_t capability;
    };
    // The two utf8db rows differ only in the locale: without one the client sends no DB_LOCALE and
    // gets -23197, with en_US.UTF8 it is let in. The ansi database is the one that reports
    // capability 2.
    const Case cases[] = {
        {"wrong password", {.user = "alice", .password = "wander"}, -951, 0},
        {"unknown user", {.user = "informix", .password = "informix"}, -951, 0},
        {"unknown database", {.user = "alice", .password = "wonder", .database = "nosuch"}, -329, 0},
        {"locale differs", {.user = "alice", .password = "wonder", .database = "utf8db"}, -23197, 0},
        {"locale matches", {.user = "alice", .password = "wonder", .database = "utf8db", .locale = "en_US.UTF8"}, 0, 0},
        {"ansi database", {.user = "alice", .password = "wonder", .database = "ansidb"}, 0, 2},
        {"no database", {.user = "alice", .password = "wonder", .noDatabase = true}, 0, 0},
        {"sysmaster", {.user = "alice", .password = "wonder", .database = "sysmaster"}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets a new client, since a refused login costs the connection.
        TestClient c;
        ASSERT_TRUE(c.connect(server->port()));
        LoginReply reply;
        // login() returns true for a refusal as well, because it only reports that the reply could
        // be read. The verdict is in reply.status.
        ASSERT_TRUE(c.login(k.login, reply));
        EXPECT_EQ(reply.status, k.status);
        EXPECT_EQ(reply.capability, k.capability);
        EXPECT_NE(reply.banner.find("Server Version 11.70"), std::string::npos);
        if (k.status != 0) {
            EXPECT_TRUE(c.closedByServer());
            continue;
        }
        std::vector<Element> r;
        ASSERT_TRUE(c.send(floatProbeRequest()));
        ASSERT_TRUE(c.reply(r));
        if (k.login.noDatabase) {  // no database, no catalog to probe
            // The login itself succeeded with status 0; the probe is what fails, with -349.
            EXPECT_EQ(r[0].fields[0], -349);
            continue;
        }
        // The tuple is the fourth element, after describe, done and done extra, so index 3 must
        // exist.
        ASSERT_GE(r.size(), 4u);
        EXPECT_EQ(r[3].data, (Bytes{0x3f, 0x80, 0x00, 0x00}));  // the configured big-endian order
    }
}

TEST(EngineSession, AnswersCancelBytesAndUnknownElements)
{
    IfxTestServer::Options options;
    // Delays the reply to BEGIN (35) by three seconds, long enough for the cancel byte to arrive
    // during the wait.
    options.faults = {
        {.kind = ifxtest::Fault::Kind::Delay, .match = ifxtest::RequestMatch::element(35), .value = 3000}};
    auto server = startServer(options);
    TestClient c;
    ASSERT_TRUE(c.connect(server->port()));
    LoginReply login;
    ASSERT_TRUE(c.login(LoginOptions{}, login));

    // A cancel byte between requests is ignored.
    ASSERT_TRUE(c.sendOutOfBand());
    std::vector<Element> r;
    ASSERT_TRUE(c.send(request({19, 12})));
    ASSERT_TRUE(c.reply(r));
    // COMMIT outside a transaction gives its usual -255. A -213 here would mean that the early
    // cancel byte was kept for the next request.
    EXPECT_EQ(r[0].fields[0], -255);

    // A delayed reply that the client cancels becomes the -213 error, and the session goes on.
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(c.send(request({35, 12})));
    // Gives the server time to read the request and enter the delay. A cancel byte that came
    // before the request would be ignored, as above.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(c.sendOutOfBand());
    ASSERT_TRUE(c.reply(r));
    // The limit of two seconds lies below the delay of three, so a server that waited out the
    // delay would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_EQ(codes(r), (std::vector<std::uint16_t>{kError, kEnd}));
    EXPECT_EQ(r[0].fields[0], -213);
    ASSERT_TRUE(c.send(request({35, 12})));
    ASSERT_TRUE(c.reply(r));
    // A status instead of -535 shows that the cancelled BEGIN left no transaction open.
    EXPECT_EQ(codes(r), (std::vector<std::uint16_t>{kTransactionStatus, kEnd}));

    // An element this server cannot read loses the stream: an error, then the end.
    ASSERT_TRUE(c.send(request({4, 1, 200, 12})));
    ASSERT_TRUE(c.reply(r));
    EXPECT_EQ(r[0].fields[0], -408);
    EXPECT_TRUE(c.closedByServer());
}

TEST(EngineSession, StopsWhenIdleAndAfterItsRequestBound)
{
    IfxTestServer::Options idle;
    idle.idleTimeoutSeconds = 1;
    auto server = startServer(idle);
    TestClient c;
    ASSERT_TRUE(c.connect(server->port()));
    LoginReply login;
    ASSERT_TRUE(c.login(LoginOptions{}, login));
    // The limit must lie well above the idle timeout of one second, because a timeout in
    // closedByServer() counts as not closed.
    EXPECT_TRUE(c.closedByServer(4000));  // an idle connection is closed
    auto waited = std::chrono::steady_clock::now();
    server->wait();  // then the idle server stops by itself
    EXPECT_LT(std::chrono::steady_clock::now() - waited, std::chrono::seconds(4));

    IfxTestServer::Options bounded;
    // The login counts as a request, so the bound of two is used up by the login and BEGIN. The
    // COMMIT after them gets no reply.
    bounded.maxRequests = 2;
    auto small = startServer(bounded);
    TestClient d;
    ASSERT_TRUE(d.connect(small->port()));
    ASSERT_TRUE(d.login(LoginOptions{}, login));
    std::vector<Element> r;
    ASSERT_TRUE(d.send(request({35, 12})));
    ASSERT_TRUE(d.reply(r));
    ASSERT_TRUE(d.send(request({19, 12})));
    // The close may show up as a connection reset, since COMMIT was sent to a server that had
    // finished; closedByServer() accepts both.
    EXPECT_TRUE(d.closedByServer());
    small->wait();
    EXPECT_TRUE(small->stopped());
}

// Stopping ends what a request is waiting in (a scripted delay, a delay fault, a slow query)
// instead of waiting it out: each wait here is far longer than the bound on the stop.
TEST(EngineSession, StopEndsTheWaitOfARequestInProgress)
{
    // Must stay far above the stop limit of a third of it, 10 s, so that a stop that waits for the
    // request to finish cannot pass.
    constexpr std::int64_t kWaitMs = 30000;
    using Clock = std::chrono::steady_clock;
    // requestsRead does two jobs: it is the count to wait for and it selects the branch that sets
    // up the case. A new case needs a number of its own.
    struct Case {
        const char* name;
        IfxTestServer::Options options;
        std::uint64_t requestsRead;  // once the server read this many, the request is in progress
    };
    ifxtest::Script delayedLogin;
    delayedLogin.onRequest(ifxtest::RequestMatch::login()).reply(ifxtest::Reply::login()).delay(kWaitMs);
    IfxTestServer::Options delayFault;
    delayFault.faults = {
        {.kind = ifxtest::Fault::Kind::Delay, .match = ifxtest::RequestMatch::element(35), .value = kWaitMs}};
    // Not const, because the loop moves the options out of each case.
    Case cases[] = {
        {"scripted delay", IfxTestServer::scripted(delayedLogin), 1},
        {"delay fault", delayFault, 2},
        {"slow query", {}, 3},
    };
    for (Case& t : cases) {
        SCOPED_TRACE(t.name);
        auto server = startServer(std::move(t.options));
        // Both clients are declared after the server and outside the branches, so their
        // connections stay open while stop() runs.
        std::unique_ptr<SqlClient> sql;
        TestClient c;
        if (t.requestsRead == 1) {
            ASSERT_TRUE(c.connect(server->port()));
            // Sends the bare packet instead of calling login(), which would block on the reply
            // that the script holds back.
            ASSERT_TRUE(c.send(loginPacket(LoginOptions{})));
        } else if (t.requestsRead == 2) {
            LoginReply login;
            ASSERT_TRUE(c.connect(server->port()));
            ASSERT_TRUE(c.login(LoginOptions{}, login));
            ASSERT_TRUE(c.send(request({35, 12})));
        } else {
            sql = std::make_unique<SqlClient>(server->port());
            ASSERT_TRUE(sql->ok());
            // Preparing must return at once, as its reply carries the statement id that the next
            // request needs. The sleep starts only when the statement runs.
            Described slow = sql->prepare("select ifx_test_sleep(" + std::to_string(kWaitMs) +
                                          ")::integer from informix.systables where tabid = 1");
            ASSERT_NE(slow.id, 0);
            // Sent raw and without reading a reply, so the test can go on while the query sleeps.
            ASSERT_TRUE(sql->raw().send(Msg().u16(4).u16(slow.id).u16(6).u16(12).bytes()));
        }
        const auto until = Clock::now() + std::chrono::seconds(10);
        // Polls until the server has read the request. Stopping earlier could pass without a wait
        // ever having begun.
        while (server->requestCount() < t.requestsRead && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(server->requestCount(), t.requestsRead);
        const auto started = Clock::now();
        server->stop();
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(kWaitMs / 3));
        EXPECT_TRUE(server->stopped());
    }
}

// Runs ifxtestd with the arguments; its standard output arrives on `out`.
pid_t spawnIfxtestd(const std::string& arguments, FILE*& out)
{
    const char* binary = std::getenv("IFXTESTD");
    if (!binary)
        return -1;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // exec replaces the shell with ifxtestd, so the returned pid is the server itself and a
        // signal or waitpid reaches it directly. The shell still handles redirections in the
        // arguments, such as 2>/dev/null.
        std::string commandLine = "exec " + std::string(binary) + " " + arguments;
        ::execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent has closed its copy of the write end by now; otherwise a reader would never see
    // the end of the output after the child exits.
    out = ::fdopen(pipeFds[0], "r");
    return child;
}

TEST(Ifxtestd, PrintsItsUsage)
{
    FILE* out = nullptr;
    pid_t child = spawnIfxtestd("--help 2>/dev/null", out);
    ASSERT_GT(child, 0);
    std::string text;
    char line[256];
    // Reads to the end of the output before waiting, so the child cannot block on a full pipe.
    while (std::fgets(line, sizeof line, out))
        text += line;
    std::fclose(out);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // rfind with position 0 matches only at the start, so the usage line must come first.
    EXPECT_EQ(text.rfind("usage: ifxtestd [--port N]", 0), 0u) << text;
    // The two leading spaces look for the option in the indented list, not in the usage line,
    // where a bracket comes before it.
    for (const char* option : {"--data", "--user", "--banner", "--script", "--idle-timeout", "--trace", "--help"})
        EXPECT_NE(text.find(std::string("  ") + option), std::string::npos) << option;
}

TEST(Ifxtestd, StopsOnSigtermDuringAScriptedDelay)
{
    std::string dir = (std::filesystem::temp_directory_path() / "ifxtestdXXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const std::string scriptPath = dir + "/script", tracePath = dir + "/trace";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the server starts.
    std::ofstream(scriptPath) << "login\ndelay 30000\n";
    FILE* out = nullptr;
    pid_t child = spawnIfxtestd("--script " + scriptPath + " --trace " + tracePath, out);
    ASSERT_GT(child, 0);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::fclose(out);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line, "listening on 127.0.0.1:%u\n", &port), 1) << line;
    TestClient c;
    ASSERT_TRUE(c.connect(static_cast<std::uint16_t>(port)));
    ASSERT_TRUE(c.send(loginPacket(LoginOptions{})));
    // Once the trace shows the login, its reply is held back for 30 s; SIGTERM must end the
    // server well before that.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads the whole trace again on each call. While the file does not exist the text is empty
    // and the answer is false. "1 C " starts an entry for bytes from the client on the first
    // connection.
    auto traced = [&] {
        std::ostringstream text;
        text << std::ifstream(tracePath).rdbuf();
        return text.str().find("1 C ") != std::string::npos;
    };
    while (!traced() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop also ends when its 10 s are over; this check tells that apart from success.
    ASSERT_TRUE(traced());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // A process that SIGTERM killed would not count as exited, so this also requires the server to
    // handle the signal and return 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::filesystem::remove_all(dir);
}

TEST(Ifxtestd, PrintsItsPortServesALoginAndStopsWhenIdle)
{
    const char* binary = std::getenv("IFXTESTD");
    ASSERT_NE(binary, nullptr) << "IFXTESTD names the ifxtestd binary";
    // Port 0 lets the system choose a free port, so the test has to take the real one from the
    // first output line.
    std::string commandLine =
        std::string(binary) + " --port 0 --user bob --password secret --banner 14.10 --idle-timeout 1";
    FILE* out = ::popen(commandLine.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line, "listening on 127.0.0.1:%u\n", &port), 1) << line;
    {
        // The client's block ends before pclose, which closes the connection and leaves the server
        // idle.
        TestClient c;
        ASSERT_TRUE(c.connect(static_cast<std::uint16_t>(port)));
        LoginReply reply;
        ASSERT_TRUE(c.login(LoginOptions{.user = "bob", .password = "secret"}, reply));
        EXPECT_EQ(reply.status, 0);
        EXPECT_NE(reply.banner.find("Server Version 14.10"), std::string::npos);
    }
    // pclose waits for the process to end. Nothing else stops the server here, so returning at all
    // depends on the one-second idle timeout.
    int status = ::pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

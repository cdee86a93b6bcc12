// testserver/tests/script_test.cpp
//
// Scripted mode: a conversation recorded by the trace replays byte for byte, each fault kind
// (split, delay, close after some bytes, an sqlcode on the next matching request) acts on the
// reply it belongs to, and a request the script did not expect is reported. The trace masks the
// password.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "testserver/ifxtestserver.h"
#include "tsclient.h"

using namespace tstest;
using ifxtest::IfxTestServer;
using ifxtest::Reply;
using ifxtest::RequestMatch;
using ifxtest::Script;

namespace {

// Owns a fresh directory and deletes it with its contents on destruction. Declare it before the
// servers that write into it, so that it is destroyed after them.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tsXXXXXX").string();
        // mkdtemp replaces the six X characters inside pattern itself, so the string holds the
        // real directory name once the call has succeeded.
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Builds a request from bare u16 words, high byte first: words({35, 12}) gives 00 23 00 0c.
Bytes words(std::initializer_list<std::uint16_t> list)
{
    Msg m;
    for (std::uint16_t w : list)
        m.u16(w);
    return m.bytes();
}

// The conversation both runs of the replay test hold; returns every byte the client received.
Bytes converse(std::uint16_t port, const LoginOptions& login)
{
    TestClient c;
    EXPECT_TRUE(c.connect(port));
    LoginReply reply;
    EXPECT_TRUE(c.login(login, reply));
    std::vector<Element> r;
    // Each of these requests gets a reply that ends in an end element, so reply() knows where to
    // stop.
    for (const Bytes& request : {floatProbeRequest(), words({35, 12}), words({19, 12})}) {
        EXPECT_TRUE(c.send(request));
        EXPECT_TRUE(c.reply(r));
    }
    Bytes b;
    // The answers to 84 and 56 are read by length, six bytes and two, because they are not element
    // lists that reply() could walk.
    EXPECT_TRUE(c.send(words({84, 12})));
    EXPECT_TRUE(c.receive(6, b));
    EXPECT_TRUE(c.send(words({56})));
    EXPECT_TRUE(c.receive(2, b));
    EXPECT_TRUE(c.closedByServer());
    // received() holds what receive() read, in order, so comparing two runs compares the whole
    // server side of the conversation.
    return c.received();
}

// A file that cannot be opened gives an empty string. The replay test therefore also looks for
// text that must be present, since the password checks alone would pass on an empty trace.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

TEST(ScriptedServer, ReplaysARecordedConversationByteForByte)
{
    TempDir dir;
    const std::string trace = dir.file("conversation.trace");
    const LoginOptions login{.password = "s3cret!"};
    IfxTestServer::Options recordOptions;
    recordOptions.users = {{.name = "informix", .password = "s3cret!"}};
    recordOptions.tracePath = trace;
    Bytes recorded;
    {
        // The recorder lives in its own block so that it is gone before the trace is read and
        // replayed.
        IfxTestServer recorder(recordOptions);
        ASSERT_TRUE(recorder.start()) << recorder.lastError();
        recorded = converse(recorder.port(), login);
    }

    std::string text = readFile(trace);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("73336372657421"), std::string::npos);  // the password in hex
    EXPECT_NE(text.find("password=***"), std::string::npos);
    EXPECT_NE(text.find("1 C COMMAND"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(trace.c_str(), &st), 0);
    // The mask drops the file type bits. 0600 means that only the owner can read or write the
    // trace.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The replaying server is given no users: the login reply must come from the recorded script
    // alone.
    IfxTestServer::Options replayOptions;
    replayOptions.scriptPath = trace;
    IfxTestServer replayer(replayOptions);
    ASSERT_TRUE(replayer.start()) << replayer.lastError();
    EXPECT_EQ(converse(replayer.port(), login), recorded);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(replayer.scriptFailures().empty()) << replayer.scriptFailures().front();

    IfxTestServer again(recordOptions);  // the trace file exists: a trace never overwrites
    EXPECT_FALSE(again.start());
}

TEST(ScriptedServer, AppliesEachFaultToItsReply)
{
    // Ten bytes: the status element is its code and three u16, which makes eight, and the end
    // element adds two.
    const Bytes status = Reply().transactionStatus(1).end().bytes();
    Script script;
    // split, delay and closeAfter act on the reply just before them. A reply without its own
    // onRequest is a further step: the split status meets the first BEGIN (35), the delayed end
    // meets COMMIT (19). The next BEGIN is cut after three bytes, and the step for 19 is left over
    // for the second client.
    script.onRequest(RequestMatch::login())
        .reply(Reply::login("12.10"))
        .reply(status)
        .split(3)
        .reply(Reply().end())
        .delay(300)
        .onRequest(RequestMatch::element(35))
        .reply(status)
        .closeAfter(3)
        .sqlcodeOn(RequestMatch::element(2, "FROM t"), -206)
        .onRequest(RequestMatch::element(19))
        .reply(Reply().end());
    IfxTestServer server(IfxTestServer::scripted(script));
    ASSERT_TRUE(server.start());

    TestClient c;
    ASSERT_TRUE(c.connect(server.port()));
    LoginReply login;
    ASSERT_TRUE(c.login(LoginOptions{}, login));
    EXPECT_NE(login.banner.find("Server Version 12.10"), std::string::npos);

    using Clock = std::chrono::steady_clock;
    Bytes b;
    auto t0 = Clock::now();
    ASSERT_TRUE(c.send(words({35, 12})));
    // Ten bytes split by three arrive as 3, 3, 3 and 1. The three pauses between them add up to 60
    // ms, above the 50 ms checked below.
    ASSERT_TRUE(c.receive(status.size(), b));
    EXPECT_EQ(b, status);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(50));  // four chunks, 20 ms apart

    // The sqlcode rule answers the matching request and leaves the steps where they are.
    std::vector<Element> r;
    // The statement has "from t" in lower case and the rule says "FROM t", so the match must
    // ignore case.
    ASSERT_TRUE(c.send(Msg().u16(2).u16(0).text("select * from t").u16(22).u16(49).u16(12).bytes()));
    ASSERT_TRUE(c.reply(r));
    ASSERT_EQ(codes(r), (std::vector<std::uint16_t>{kError, kEnd}));
    EXPECT_EQ(r[0].fields[0], -206);

    t0 = Clock::now();
    ASSERT_TRUE(c.send(words({19, 12})));
    ASSERT_TRUE(c.receive(2, b));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));

    ASSERT_TRUE(c.send(words({35, 12})));
    // Exactly three of the ten bytes arrive. closedByServer() then fails if a fourth one follows.
    ASSERT_TRUE(c.receive(3, b));
    EXPECT_EQ(b, Bytes(status.begin(), status.begin() + 3));
    EXPECT_TRUE(c.closedByServer());
    EXPECT_TRUE(server.scriptFailures().empty());

    // The last step expects COMMIT; a login is reported and ends the connection.
    TestClient d;
    // The script position belongs to the server, not to the connection: this second client meets
    // the step where the first one stopped.
    ASSERT_TRUE(d.connect(server.port()));
    ASSERT_TRUE(d.send(loginPacket(LoginOptions{})));
    EXPECT_TRUE(d.closedByServer());
    ASSERT_EQ(server.scriptFailures().size(), 1u);
    EXPECT_NE(server.scriptFailures()[0].find("COMMIT"), std::string::npos);
}

TEST(ScriptedServer, ReadsScriptFiles)
{
    Script script;
    std::string error;
    // The text mixes both notations: keywords such as expect and reply, and trace lines, where >
    // carries client bytes and < server bytes. The decoded "7 S END" line adds no step, and the
    // sqlcode line becomes a rule, so three steps remain: the login, the PREPARE and the traced
    // request.
    ASSERT_TRUE(Script::parse("# a script\n"
                              "login \"Test Version 9.21\" status -951\n"
                              "expect PREPARE \"from t\"\n"
                              "reply 000d ff31 0000 0005 0001 7400 000c  # -207 at 5\n"
                              "split 2\n"
                              "sqlcode -206 on COMMIT\n"
                              "7 > 0023 000c\n"
                              "7 < 000c\n"
                              "7 S END\n",
                              script, error))
        << error;
    ASSERT_EQ(script.steps().size(), 3u);
    // split follows the PREPARE reply, so it lands on step 1.
    EXPECT_EQ(script.steps()[1].splitChunk, 2u);
    EXPECT_EQ(script.steps()[1].expect.kind, RequestMatch::Kind::Element);
    EXPECT_EQ(script.steps()[2].expect.bytes, (Bytes{0x00, 0x23, 0x00, 0x0c}));
    ASSERT_EQ(script.rules().size(), 1u);
    EXPECT_EQ(script.rules()[0].value, -206);

    EXPECT_FALSE(Script::parse("reply 00\nsplit x\n", script, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    // One hex digit is not a whole byte.
    EXPECT_FALSE(Script::parse("reply 0\n", script, error));
}

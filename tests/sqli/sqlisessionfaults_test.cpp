// The SQLI session against scripted servers that misbehave: connections cut in the middle of a
// reply, replies delayed past the read timeout (the cancel callback giving up, or sending the
// cancel byte and waiting for the server's -213), a server that closes without answering EXIT,
// and a float probe the server refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "resources/tzmessageids.h"
#include "sqli/SQLICMDStatement.h"
#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "support/diagnostics_capture.h"
#include "support/ifx_session.h"

using ifxsession::logIn;
using ifxsession::loginSteps;
using ifxsession::recordIds;
using ifxsession::startScripted;
using ifxtest::Reply;
using ifxtest::RequestMatch;
using ifxtest::Script;

namespace {
constexpr std::uint16_t kBegin = 35, kCommit = 19, kCommand = 1, kSessionEnd = 84, kExit = 56;

bool lostOrSocketError(SQLIResult rc) { return rc == SQLI_NO_SOCKET || rc == SQLI_SOCKET_ERROR; }
}  // namespace

TEST(SQLISessionFaults, ConnectionCutMidReply)
{
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        std::function<SQLIResult(SQLIClientAPI&)> call;
    };
    const Case kCases[] = {
        {"login reply",
         [](Script& s) { s.onRequest(RequestMatch::login()).reply(Reply::login("9.40")).closeAfter(30); },
         [](SQLIClientAPI&) { return SQLI_OK; }},
        {"transaction status",
         [](Script& s) {
             loginSteps(s)
                 .onRequest(RequestMatch::element(kBegin))
                 .reply(Reply().transactionStatus(1).end())
                 .closeAfter(3);
         },
         [](SQLIClientAPI& session) { return session.beginWork(); }},
        {"isolation description",
         [](Script& s) {
             loginSteps(s)
                 .onRequest(RequestMatch::element(kCommand, "isolation"))
                 .reply(Reply().describe(0, 0, {}).done(0).doneExtra().end())
                 .closeAfter(9);
         },
         [](SQLIClientAPI& session) { return session.setIsolation(SQLIClientAPI::kIsolationDirtyRead); }},
        {"end of a commit",
         [](Script& s) {
             loginSteps(s)
                 .onRequest(RequestMatch::element(kCommit))
                 .reply(Reply().transactionStatus().end())
                 .closeAfter(8);
         },
         [](SQLIClientAPI& session) { return session.commitWork(); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DiagnosticsCapture diagnostics;
        Script script;
        c.steps(script);
        auto server = startScripted(script);
        SQLIClientAPI session;
        SQLIResult login = logIn(session, *server);
        SQLIResult rc = login == SQLI_OK ? c.call(session) : login;
        EXPECT_TRUE(lostOrSocketError(rc)) << rc;
        EXPECT_EQ(recordIds(session), std::vector<std::uint32_t>{kMsgSqliProtocol});
        if (login != SQLI_OK) {
            EXPECT_FALSE(session.isConnected());
        }
        // The next requests find the connection gone rather than reading garbage.
        EXPECT_TRUE(lostOrSocketError(session.commitWork()));
        EXPECT_TRUE(lostOrSocketError(session.closeSession()));
        EXPECT_TRUE(server->scriptFailures().empty());
    }
}

// A garbled element in the middle of a reply whose rest comes in later pieces: that rest looks
// like the answer to the next request, and must never be taken for it. The session ends at the
// protocol error; the next request fails as a lost connection without reaching the server.
TEST(SQLISessionFaults, GarbledSplitReplyEndsTheSession)
{
    DiagnosticsCapture diagnostics;
    Script script;
    loginSteps(script)
        .onRequest(RequestMatch::element(kBegin))
        .reply(Reply().u16(0x7777).transactionStatus().end())
        .split(2);
    auto server = startScripted(script);
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    EXPECT_EQ(session.beginWork(), SQLI_PROTOCOL_ERROR);
    EXPECT_EQ(recordIds(session), std::vector<std::uint32_t>{kMsgSqliProtocol});
    EXPECT_FALSE(session.isConnected());
    diagnostics.list().clear();
    EXPECT_EQ(session.commitWork(), SQLI_NO_SOCKET);
    EXPECT_EQ(diagnostics.messageIds(), std::vector<std::uint32_t>{kMsgConnectionLost});
    EXPECT_TRUE(server->scriptFailures().empty());
}

namespace {
struct CancelState {
    SQLIClientAPI* session = nullptr;
    bool sendCancelByte = false;
    int calls = 0;
    SQLIResult sent = SQLI_PROTOCOL_ERROR;
};

std::int32_t cancelCallback(void* argument)
{
    auto* state = static_cast<CancelState*>(argument);
    if (++state->calls > 1 || !state->sendCancelByte)
        return state->sendCancelByte ? 0 : 1;
    state->sent = state->session->sendCancel();
    return state->sent == SQLI_OK ? 0 : 1;
}

constexpr int kDelayMs = 4000;
}  // namespace

TEST(SQLISessionFaults, DelayedReplyTheCallbackGivesUp)
{
    Script script;
    loginSteps(script)
        .onRequest(RequestMatch::element(kCommit))
        .reply(Reply().transactionStatus().end())
        .delay(kDelayMs);
    auto server = startScripted(script);
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    CancelState state{.session = &session};
    session.setCancelCallback(cancelCallback, &state);
    session.setReadTimeout(1);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.commitWork(), SQLI_CANCELLED);
    // Loosely: the call came back long before the reply would have.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kDelayMs - 1000));
    EXPECT_EQ(state.calls, 1);
    EXPECT_EQ(recordIds(session), std::vector<std::uint32_t>{kMsgSqlInterrupted});
    // The abandoned reply would answer the next request: the connection is gone instead.
    EXPECT_FALSE(session.isConnected());
    EXPECT_EQ(session.commitWork(), SQLI_NO_SOCKET);
}

TEST(SQLISessionFaults, DelayedReplyCancelledByTheServer)
{
    Script script;
    loginSteps(script)
        .onRequest(RequestMatch::element(kCommit))
        .reply(Reply().transactionStatus().end())
        .delay(kDelayMs)
        .onRequest(RequestMatch::element(kCommit))
        .reply(Reply().transactionStatus().end());
    auto server = startScripted(script);
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    CancelState state{.session = &session, .sendCancelByte = true};
    session.setCancelCallback(cancelCallback, &state);
    session.setReadTimeout(1);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.commitWork(), -213);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kDelayMs - 1000));
    EXPECT_EQ(state.sent, SQLI_OK);
    EXPECT_EQ(recordIds(session), std::vector<std::uint32_t>{kMsgSqlInterrupted});
    // The server answered the cancelled request, so the conversation goes on.
    EXPECT_EQ(session.commitWork(), SQLI_OK);
    EXPECT_TRUE(server->scriptFailures().empty());
}

TEST(SQLISessionFaults, ServerClosesAfterExitWithoutAnswering)
{
    Script script;
    loginSteps(script)
        .onRequest(RequestMatch::element(kSessionEnd))
        .reply(Reply().end().u16(0).u16(0))
        .onRequest(RequestMatch::element(kExit))
        .reply(std::vector<std::uint8_t>{})
        .closeAfter(0);
    auto server = startScripted(script);
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    DiagnosticsCapture diagnostics;
    EXPECT_EQ(session.closeSession(), SQLI_OK);
    EXPECT_TRUE(diagnostics.messageIds().empty());
    EXPECT_TRUE(recordIds(session).empty());
    EXPECT_FALSE(session.isConnected());
    EXPECT_TRUE(session.user().empty());
    EXPECT_TRUE(server->scriptFailures().empty());
}

TEST(SQLISessionFaults, SessionEndRefusedByTheServer)
{
    Script script;
    loginSteps(script).sqlcodeOn(RequestMatch::element(kSessionEnd), -1803);
    auto server = startScripted(script);
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    EXPECT_EQ(session.closeSession(), -1803);
    EXPECT_EQ(recordIds(session), std::vector<std::uint32_t>{kMsgSqlNoConnection});
}

TEST(SQLISessionFaults, RefusedFloatProbeDoesNotFailTheLogin)
{
    Script script;
    script.onRequest(RequestMatch::login())
        .reply(Reply::login("9.40"))
        .sqlcodeOn(RequestMatch::element(kCommand, "smallfloat"), -206)
        .onRequest(RequestMatch::element(kBegin))
        .reply(Reply().transactionStatus(1).end());
    auto server = startScripted(script);
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    EXPECT_FALSE(session.floatSwap());
    EXPECT_TRUE(recordIds(session).empty());
    EXPECT_EQ(session.beginWork(), SQLI_OK);
    EXPECT_TRUE(server->scriptFailures().empty());
}

// The login once ignored the float probe's result: a server that hung up right after its login
// reply, or answered the probe with zeros, still connected. A refused probe (above) still does.
TEST(SQLISessionFaults, ALoginWhoseProbeGetsNoAnswerFails)
{
    struct Case {
        const char* name;
        std::function<void(Script&)> steps;
        std::uint32_t loginTimeout;
        SQLIResult expected;
    };
    const RequestMatch probe = RequestMatch::element(kCommand, "smallfloat");
    const Case kCases[] = {
        {"hang-up after the login reply",
         [](Script& s) { s.onRequest(RequestMatch::login()).reply(Reply::login("9.40")).closeAfter(1 << 20); }, 0,
         SQLI_PROTOCOL_ERROR},
        {"all-zero probe reply",
         [&](Script& s) {
             s.onRequest(RequestMatch::login()).reply(Reply::login("9.40"));
             s.onRequest(probe).reply(std::vector<std::uint8_t>(64, 0));
         },
         0, SQLI_PROTOCOL_ERROR},
        {"probe reply after the login timeout",
         [&](Script& s) {
             s.onRequest(RequestMatch::login()).reply(Reply::login("9.40"));
             s.onRequest(probe).reply(ifxsession::probeReply()).delay(4000);
         },
         1, SQLI_TIMEOUT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DiagnosticsCapture diagnostics;
        Script script;
        c.steps(script);
        auto server = startScripted(script);
        SQLIClientAPI session;
        session.setLoginTimeout(c.loginTimeout);
        EXPECT_EQ(logIn(session, *server), c.expected);
        EXPECT_FALSE(session.isConnected());
        if (c.expected == SQLI_TIMEOUT)
            EXPECT_TRUE(recordIds(session).empty()) << "the owner names a timeout";
        else
            EXPECT_FALSE(recordIds(session).empty());
    }
}

// The connection timeout bounds the session's own requests and never a statement's: a statement
// wait is the query timeout's to bound. Both requests below take the server 1.5 s to answer
// against a limit of 1 s.
TEST(SQLISessionFaults, TheRequestTimeoutBoundsSessionRequestsOnly)
{
    const auto stall = [](ifxtest::RequestMatch match) {
        return ifxtest::Fault{.kind = ifxtest::Fault::Kind::Delay, .match = std::move(match), .value = 1500};
    };
    auto server = ifxsession::startServer(
        {.faults = {stall(RequestMatch::element(2, "from systables")), stall(RequestMatch::element(kBegin))}});
    SQLIClientAPI session;
    ASSERT_EQ(logIn(session, *server), SQLI_OK);
    session.setRequestTimeout(1);

    SQLICMDStatement statement;
    EXPECT_EQ(session.prepareStatement(&statement, "select tabname from systables", 0), SQLI_OK);
    EXPECT_TRUE(recordIds(session).empty());
    EXPECT_EQ(session.releaseStatement(&statement), SQLI_OK);

    DiagnosticsCapture diagnostics;
    EXPECT_EQ(session.beginWork(), SQLI_TIMEOUT);
    EXPECT_TRUE(recordIds(session).empty()) << "the caller names the timeout";
    EXPECT_TRUE(diagnostics.messageIds().empty());
    // The late reply would answer the next request: the connection is gone instead.
    EXPECT_FALSE(session.isConnected());
    EXPECT_EQ(session.commitWork(), SQLI_NO_SOCKET);
}

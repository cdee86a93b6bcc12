// testserver/tsscriptrun.cpp
//
// The scripted conversation: every request, the login packet included, takes the next step of
// the script. A step's expectation that the request does not meet is recorded as a script
// failure and ends the connection, as does a request past the script's end (EXIT alone excepted:
// it is answered and the connection closes). Sqlcode rules answer a matching request with an
// error element and leave the steps where they are.
#include "testserver/tsscriptrun.h"

#include "testserver/tscodes.h"
#include "testserver/tslogin.h"
#include "testserver/tsreply.h"

namespace ifxtest {

namespace {

// Answers one request (request is null for the login). False when the connection must end.
bool answer(Conversation& talk, const Request* request, const std::vector<std::uint8_t>& raw)
{
    ServerContext& context = talk.context();
    SendPlan faults = context.takeFaults(request, raw, talk.number());
    if (faults.sqlcode != 0)
        return talk.sendError(faults.sqlcode) == Conversation::Sent::Ok;
    Script::Step step;
    if (!context.takeStep(step)) {
        if (request && request->exit) {
            ReplyWriter reply(false);
            reply.exit();
            talk.send(reply, SendPlan{});
            return false;
        }
        context.recordScriptFailure("connection " + std::to_string(talk.number()) +
                                    ": a request after the script's end: " + toHex(raw));
        return false;
    }
    if (!step.expect.matches(request, raw)) {
        context.recordScriptFailure("connection " + std::to_string(talk.number()) + ": expected " +
                                    step.expect.describe() + ", got " + toHex(raw));
        return false;
    }
    SendPlan plan{.splitChunk = step.splitChunk, .delayMs = step.delayMs, .closeAfter = step.closeAfter};
    switch (talk.sendBytes(step.reply, plan)) {
    case Conversation::Sent::Ok: return !(request && request->exit);
    case Conversation::Sent::Cancelled: return talk.sendError(sqlcode::Interrupted) == Conversation::Sent::Ok;
    case Conversation::Sent::Closed: return false;
    }
    return false;
}

}  // namespace

void runScripted(Conversation& talk)
{
    LoginPacket login;
    std::vector<std::uint8_t> raw;
    if (!talk.readLogin(login, raw) || !answer(talk, nullptr, raw))
        return;
    Request request;
    while (talk.readRequest(request, nullptr)) {
        if (request.badCode) {
            talk.context().recordScriptFailure(
                "connection " + std::to_string(talk.number()) +
                ": an element this server cannot read: " + std::to_string(request.badCode));
            return;
        }
        if (!answer(talk, &request, request.raw))
            return;
    }
}

}  // namespace ifxtest

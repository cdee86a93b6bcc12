// testserver/tsconversation.cpp
//
// Shared server state and the per-connection request and reply helpers. Every request and reply
// goes through here, so this is where the trace is written and the request bound is counted.
#include "testserver/tsconversation.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "testserver/tscodes.h"
#include "testserver/tsdatabase.h"
#include "testserver/tslogin.h"
#include "testserver/tsreply.h"

namespace ifxtest {

// Holds the state that all connections share and moves each connection's bytes in and out, tracing
// them on the way. ServerContext::prepare must succeed before connections are served, since it
// loads the script, chooses the fault list and opens the databases. The faults, the script
// position and the recorded failures are then used under mutex_. takeFaults turns the faults due
// for a request into a SendPlan; sendBytes carries out its delay, splitting and early close, while
// sqlcode and drop are left to the caller.
ServerContext::ServerContext(IfxTestServer::Options options) : options_(std::move(options))
{
    banner_ = expandBanner(options_.banner);
    // With no users configured, one default account is added so that checkUser has something to
    // accept.
    if (options_.users.empty())
        options_.users.push_back(User{.name = "informix", .password = "informix"});
    // A script path overrides whatever mode the options asked for.
    if (!options_.scriptPath.empty())
        options_.mode = IfxTestServer::Mode::Scripted;
}

ServerContext::~ServerContext() = default;

bool ServerContext::prepare(std::string& error)
{
    if (!options_.tracePath.empty() && !trace_.open(options_.tracePath, error))
        return false;
    if (!options_.scriptPath.empty() && !Script::load(options_.scriptPath, options_.script, error))
        return false;
    // Needs the script loaded above. In scripted mode the faults come from the script's rules
    // alone, and those in the options are ignored.
    faults_ = scripted() ? options_.script.rules() : options_.faults;
    databases_ = std::make_unique<DatabaseRegistry>(options_, banner_);
    return databases_->prepare(error);
}

// The bound is inclusive: with maxRequests 3 the third call returns true and the fourth false.
// Logins count as well.
bool ServerContext::countRequest() { return ++requests_ <= options_.maxRequests; }

bool ServerContext::checkUser(const std::string& user, const std::string& password) const
{
    // The first entry with the name decides; a second entry of the same name with another password
    // is not tried.
    for (const User& u : options_.users)
        if (u.name == user)
            return u.password == password;
    return false;
}

// One call can gather several faults into one plan. Each fault fires once and is then erased; if
// two of the same kind are due, the later one in the list sets the value.
SendPlan ServerContext::takeFaults(const Request* request, const std::vector<std::uint8_t>& raw, unsigned connection)
{
    SendPlan plan;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end();) {
        // A sparedConnection of 0 spares nobody. A request that is spared or does not match leaves
        // nth as it is.
        if ((it->sparedConnection != 0 && it->sparedConnection == connection) || !it->match.matches(request, raw)) {
            ++it;
            continue;
        }
        // nth counts matching requests: 3 becomes 2, then 1, and the third match fires.
        if (it->nth > 1) {
            --it->nth;
            ++it;
            continue;
        }
        switch (it->kind) {
        case Fault::Kind::Split: plan.splitChunk = static_cast<std::size_t>(it->value); break;
        case Fault::Kind::Delay: plan.delayMs = it->value; break;
        case Fault::Kind::CloseAfter: plan.closeAfter = it->value; break;
        case Fault::Kind::Sqlcode: plan.sqlcode = static_cast<std::int16_t>(it->value); break;
        case Fault::Kind::Drop: plan.drop = true; break;
        }
        it = faults_.erase(it);
    }
    return plan;
}

void ServerContext::armFault(Fault fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(std::move(fault));
}

// The position is shared by all connections, so each step is handed out once, to whichever asks
// first.
bool ServerContext::takeStep(Script::Step& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& steps = options_.script.steps();
    if (nextStep_ >= steps.size())
        return false;
    out = steps[nextStep_++];
    return true;
}

void ServerContext::recordScriptFailure(std::string what)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back(std::move(what));
}

std::vector<std::string> ServerContext::scriptFailures() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
}

Conversation::Conversation(ServerContext& context, int fd, unsigned number)
    : context_(context), fd_(fd), number_(number),
      in_(fd, context.options().idleTimeoutSeconds > 0 ? context.options().idleTimeoutSeconds * 1000 : 0)
{
}

namespace {
// The raw bytes of a request, an XA close text's PASSWD= value masked byte for byte as its
// element line masks it (the value runs to ";", a blank or the 0 after the text).
std::vector<std::uint8_t> maskedXaCloseText(const Request& request)
{
    std::vector<std::uint8_t> raw = request.raw;
    bool closes = false;
    for (const Element& e : request.elements)
        closes = closes || e.code == static_cast<std::uint16_t>(Code::XaClose);
    if (!closes)
        return raw;
    constexpr std::string_view kKey = "PASSWD=";
    // Every occurrence is masked, and the search resumes where the last value ended. "PASSWD=abc;"
    // becomes "PASSWD=***;", so lengths and offsets in the trace stay those of the request.
    for (auto at = raw.begin(); (at = std::search(at, raw.end(), kKey.begin(), kKey.end())) != raw.end();) {
        for (at += kKey.size(); at != raw.end() && *at != ';' && *at != ' ' && *at != 0; ++at)
            *at = '*';
    }
    return raw;
}
}  // namespace

bool Conversation::readLogin(LoginPacket& packet, std::vector<std::uint8_t>& maskedRaw)
{
    std::vector<std::uint8_t> raw;
    if (in_.waitForRequest() != ReadStatus::Ok || readLoginPacket(in_, raw) != ReadStatus::Ok)
        return false;
    // The result is ignored: a login uses up one request but is not turned away here. The bound
    // takes effect in readRequest.
    context_.countRequest();
    std::string why;
    bool ok = parseLoginPacket(raw, packet, why);
    // Masking needs the parsed packet, so a malformed login yields empty bytes and is traced by
    // its reason only.
    maskedRaw = ok ? maskedLoginPacket(raw, packet) : std::vector<std::uint8_t>{};
    Trace& trace = context_.trace();
    if (trace.enabled()) {
        trace.line(number_, 'C', ok ? describeLogin(packet) : "LOGIN malformed: " + why);
        if (ok)
            trace.raw(number_, '>', maskedRaw);
    }
    return ok;
}

bool Conversation::readRequest(Request& request, const ParseContext* parse)
{
    constexpr std::size_t kMaxRequestBytes = 64u << 20;
    // Checking the bound first avoids waiting for a request that would not be served.
    if (context_.overBound() || in_.waitForRequest() != ReadStatus::Ok)
        return false;
    if (ifxtest::readRequest(in_, parse, kMaxRequestBytes, request) != ReadStatus::Ok)
        return false;
    // A request just over the bound is still traced before false is returned, so the trace shows
    // what ended the conversation.
    bool withinBound = context_.countRequest();
    Trace& trace = context_.trace();
    if (trace.enabled()) {
        std::vector<std::string> lines;
        for (const Element& e : request.elements)
            lines.push_back(describeElement(e));
        if (request.badCode)
            lines.push_back("unknown element " + std::to_string(request.badCode));
        trace.lines(number_, 'C', lines);
        trace.raw(number_, '>', maskedXaCloseText(request));
    }
    return withinBound;
}

Conversation::Sent Conversation::send(const ReplyWriter& reply, const SendPlan& plan)
{
    Trace& trace = context_.trace();
    if (trace.enabled())
        trace.lines(number_, 'S', reply.traceLines());
    return sendBytes(reply.bytes().data(), plan);
}

// Sleeps in 5 ms steps so that a server stop or a client's cancel ends the wait early. With ms of
// 0 or less it returns Elapsed without looking at either.
Conversation::Paused Conversation::pause(std::int64_t ms)
{
    using namespace std::chrono;
    auto until = steady_clock::now() + milliseconds(ms);
    while (steady_clock::now() < until) {
        if (context_.stopping())
            return Paused::Stopped;
        if (in_.takeCancel())
            return Paused::Cancelled;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return Paused::Elapsed;
}

Conversation::Sent Conversation::sendBytes(const std::vector<std::uint8_t>& bytes, const SendPlan& plan)
{
    using namespace std::chrono;
    if (plan.delayMs > 0) {
        switch (pause(plan.delayMs)) {
        case Paused::Elapsed: break;
        case Paused::Cancelled: return Sent::Cancelled;
        case Paused::Stopped: return Sent::Closed;
        }
    }
    std::size_t total = bytes.size();
    // With closeAfter 10, a reply of 25 bytes is cut to 10. A value past the end sends the whole
    // reply, and the result is still Closed.
    if (plan.closeAfter >= 0 && static_cast<std::size_t>(plan.closeAfter) < total)
        total = static_cast<std::size_t>(plan.closeAfter);
    Trace& trace = context_.trace();
    if (trace.enabled())
        trace.raw(number_, '<', std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + total));
    // For 25 bytes and a splitChunk of 10 the sends are 10, 10 and 5. Without splitting,
    // everything goes in one send.
    std::size_t chunk = plan.splitChunk > 0 ? plan.splitChunk : total;
    for (std::size_t at = 0; at < total; at += chunk) {
        if (at > 0)
            std::this_thread::sleep_for(milliseconds(20));  // lets the client see separate receives
        std::size_t n = total - at < chunk ? total - at : chunk;
        if (!sendAll(fd_, bytes.data() + at, n))
            return Sent::Closed;
    }
    return plan.closeAfter >= 0 ? Sent::Closed : Sent::Ok;
}

// Sends with an empty plan, so no delay, split or early close applies to this reply.
Conversation::Sent Conversation::sendError(std::int16_t sqlcode)
{
    ReplyWriter reply(context_.trace().enabled());
    reply.error(sqlcode, 0, {});
    reply.end();
    return send(reply, SendPlan{});
}

}  // namespace ifxtest

// testserver/tsconversation.h
//
// What every connection of a server shares (ServerContext: options, trace, the request count,
// the script position, pending faults) and the request/reply loop helpers one connection uses
// (Conversation). A reply leaves in one send unless a fault says otherwise: delayed, split into
// chunks, or cut after some bytes with the connection closed.
//
// ServerContext is used by several connection threads at once; its mutable parts are guarded
// by its mutex or atomic. A Conversation belongs to one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testserver/ifxtestserver.h"
#include "testserver/tsrequest.h"
#include "testserver/tstrace.h"
#include "testserver/tsxa.h"

namespace ifxtest {

class ReplyWriter;
class DatabaseRegistry;
struct LoginPacket;

struct SendPlan {
    std::size_t splitChunk = 0;
    std::int64_t delayMs = 0;
    std::int64_t closeAfter = -1;
    std::int16_t sqlcode = 0;  // nonzero: answer with this error instead
    bool drop = false;  // close the connection without running or answering the request
};

class ServerContext {
public:
    explicit ServerContext(IfxTestServer::Options options);
    ~ServerContext();

    const IfxTestServer::Options& options() const { return options_; }
    const std::string& banner() const { return banner_; }
    bool scripted() const { return options_.mode == IfxTestServer::Mode::Scripted; }
    Trace& trace() { return trace_; }
    DatabaseRegistry& databases() { return *databases_; }
    // The XA branches of every connection of the server.
    XaBranchTable& xaBranches() { return xaBranches_; }

    // Counts one request; false once the bound is passed (the server then stops).
    bool countRequest();
    std::uint64_t requestCount() const { return requests_.load(); }
    bool overBound() const { return requests_.load() > options_.maxRequests; }

    bool checkUser(const std::string& user, const std::string& password) const;

    // The faults that apply to this request of `connection` (each fires once), merged into one plan.
    SendPlan takeFaults(const Request* request, const std::vector<std::uint8_t>& raw, unsigned connection);
    // A fault armed while the server runs, for the requests that arrive after it.
    void armFault(Fault fault);
    // The next script step; false when the script is used up.
    bool takeStep(Script::Step& out);
    void recordScriptFailure(std::string what);
    std::vector<std::string> scriptFailures() const;

    // Set up before the first connection; false with a message.
    bool prepare(std::string& error);

    // Set when the server begins to stop: waits inside a request (a delay, a slow query) end
    // early, so stopping never waits them out.
    void beginStop() { stopping_.store(true); }
    bool stopping() const { return stopping_.load(); }

private:
    IfxTestServer::Options options_;
    std::string banner_;
    Trace trace_;
    std::unique_ptr<DatabaseRegistry> databases_;
    XaBranchTable xaBranches_;
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    std::size_t nextStep_ = 0;
    std::vector<std::string> failures_;
};

class Conversation {
public:
    Conversation(ServerContext& context, int fd, unsigned number);

    // Reads the login packet; false when the connection ended or the packet is malformed.
    bool readLogin(LoginPacket& packet, std::vector<std::uint8_t>& maskedRaw);
    // Reads the next request; false when the connection ended, idled out or the bound passed.
    bool readRequest(Request& request, const ParseContext* parse);

    enum class Sent {
        Ok,
        Closed,
        Cancelled
    };
    // Sends a built reply under a plan; Cancelled when the cancel byte came during a delay
    // (nothing was sent then), Closed when the server began to stop during it.
    Sent send(const ReplyWriter& reply, const SendPlan& plan);
    Sent sendBytes(const std::vector<std::uint8_t>& bytes, const SendPlan& plan);

    enum class Paused {
        Elapsed,
        Cancelled,  // the cancel byte came meanwhile (it is consumed)
        Stopped  // the server is stopping
    };
    Paused pause(std::int64_t ms);

    // An error reply [13][12] for requests answered by a fault or by the cancel byte.
    Sent sendError(std::int16_t sqlcode);

    SocketReader& reader() { return in_; }
    ServerContext& context() { return context_; }
    unsigned number() const { return number_; }

private:
    ServerContext& context_;
    int fd_;
    unsigned number_;
    SocketReader in_;
};

}  // namespace ifxtest

// testserver/ifxtestserver.h
//
// The project's SQLI test server, for use inside a test process or behind the ifxtestd command.
// It listens on 127.0.0.1 only, serves each connection on a thread of its own and stops by
// itself after an idle time or a number of requests; the destructor stops it and joins every
// thread. In engine mode it answers requests itself; in scripted mode it replays a script
// (tsscript.h).
//
// Folder map. Wire: tswire (bytes and socket reads), tsrequest (request grammar), tslogin (login
// exchange), tsreply (reply elements), tstrace (trace and packet capture). Conversation:
// tsconversation (shared state, request and reply loop), tssession (engine mode), tsscript and
// tsscriptrun (scripted mode). Engine: tsengine (its interface), tssqlite (SQLite sessions),
// tsdatabase (the databases), tscatalog (system and type catalog), tsddl (CREATE and DROP),
// tsrewrite and tstoken (Informix SQL for SQLite), tsdescribe (result types), tstypes, tsvalues,
// tsnumber and tstime (types and values), tssessionsql (session statements), tssqlerror.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testserver/tsscript.h"

namespace ifxtest {

struct User {
    std::string name, password;
};

struct Database {
    std::string name;
    bool ansi = false;  // transactions always open; the login reports it
    std::string locale = "en_US.819";  // a login asking for another locale is refused
};

class IfxTestServer {
public:
    enum class Mode {
        Engine,
        Scripted
    };

    struct Options {
        Mode mode = Mode::Engine;
        std::uint16_t port = 0;  // 0: the system chooses
        std::string dataDir;  // empty: databases live in memory
        std::vector<User> users;  // empty: informix / informix
        std::string banner;  // empty: a 9.40 banner; "11.70" alone is expanded
        std::string scriptPath;  // a script file; implies the scripted mode
        Script script;  // the scripted mode's steps when no file is named
        int idleTimeoutSeconds = 0;  // 0: never idle; else a connection or server idle that
            // long ends
        std::uint64_t maxRequests = 10'000'000;  // the server stops after that many requests
        std::string tracePath;  // conversation trace and packet capture (created anew)
        bool floatBigEndian = false;  // FLOAT and SMALLFLOAT in big-endian order
        std::vector<Database> databases;  // empty: testdb, ansidb, utf8db; sysmaster always
        std::string serverName;  // non-empty: a login naming another server is refused
        std::vector<Fault> faults;  // engine mode: faults of the next matching requests
        std::size_t literalLimit = 256;  // longer quoted strings in SQL are refused (-280); 0: never
        // UPDATE's description lists the column of each marker, as INSERT's does.
        bool describeUpdateMarkers = false;
        // The transaction status element in every reply the client accepts it in (prepare, the
        // float probe, execute, open of a named cursor, close), not only in BEGIN, COMMIT, ROLLBACK.
        bool transactionStatusEverywhere = false;
    };

    explicit IfxTestServer(Options options);
    ~IfxTestServer();
    IfxTestServer(const IfxTestServer&) = delete;
    IfxTestServer& operator=(const IfxTestServer&) = delete;

    static Options scripted(Script script);

    // Binds, listens and starts the accepting thread; false with lastError() on failure.
    bool start();
    std::uint16_t port() const;
    const std::string& lastError() const;

    // Stops accepting, ends every connection and joins all threads. Idempotent.
    void stop();
    // Blocks until the server stopped by itself (idle time, request bound) or through stop().
    void wait();
    bool stopped() const;

    std::uint64_t requestCount() const;
    // Requests that did not match what the script expected, and requests past its end.
    std::vector<std::string> scriptFailures() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ifxtest

// testserver/main.cpp
//
// The ifxtestd command: the test server for tests, the demo and anyone who needs an SQLI peer.
//   ifxtestd [--port N] [--data DIR] [--user NAME --password PW] [--banner TEXT] [--script FILE]
//            [--idle-timeout S] [--trace FILE]
//   ifxtestd --help
// Its first line of output is "listening on 127.0.0.1:PORT". It stops by itself after S seconds
// without a connection (300 by default), after its request bound, or on SIGINT or SIGTERM.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "testserver/ifxtestserver.h"
#include "testserver/tscodes.h"

namespace {

constexpr int kDefaultIdleSeconds = 300;

constexpr const char* kUsage =
    "usage: ifxtestd [--port N] [--data DIR] [--user NAME --password PW] [--banner TEXT]\n"
    "                [--script FILE] [--idle-timeout S] [--trace FILE] [--sqlcode-once ELEMENT=CODE]\n"
    "An SQLI server for tests, backed by SQLite, on 127.0.0.1 only.\n"
    "  --port N            listen on port N (0, the default: the system chooses)\n"
    "  --data DIR          keep the databases in DIR (default: in memory)\n"
    "  --user NAME --password PW\n"
    "                      a user who may log in; may be given several times\n"
    "                      (default: informix with the password informix)\n"
    "  --banner TEXT       the version banner, or a version such as 11.70 (default: 9.40)\n"
    "  --script FILE       answer from a script or a trace file instead of SQLite\n"
    "  --idle-timeout S    close a connection idle for S seconds, and stop after S seconds\n"
    "                      without a connection (1 to 86400, default 300)\n"
    "  --trace FILE        write the conversation trace to FILE, which must not exist\n"
    "  --sqlcode-once ELEMENT=CODE\n"
    "                      answer the first request holding ELEMENT (a name such as XA_PREPARE,\n"
    "                      or a number) with the error CODE instead; may be given several times\n"
    "  --help              print this text\n"
    "The first line of output is \"listening on 127.0.0.1:PORT\". The server stops on SIGINT or\n"
    "SIGTERM; it exits with 0 when it stopped, 1 when it could not start, 2 for a bad command line.\n";

// Returns the exit code for a bad command line, so main() can return the call itself.
int usage(const char* why)
{
    std::fprintf(stderr, "ifxtestd: %s\n%s", why, kUsage);
    return 2;
}

// Accepts a decimal number from 0 to max that fills the whole text. "12x" fails because parsing
// ends early, an empty text because nothing is parsed, and "-5" by the range test. out may have
// changed even when the result is false.
bool number(const char* text, long max, long& out)
{
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && out >= 0 && out <= max;
}

}  // namespace

int main(int argc, char** argv)
{
    ifxtest::IfxTestServer::Options options;
    // Options default to never idle; the command sets a limit so that a forgotten server ends.
    options.idleTimeoutSeconds = kDefaultIdleSeconds;
    std::string pendingUser;
    bool haveUser = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Options other than --help take one value, so a pass consumes two arguments. This test
        // runs before the option is recognised: an unknown word in last place is reported as
        // lacking a value.
        if (i + 1 >= argc)
            return usage(("a value is missing after " + arg).c_str());
        const char* value = argv[++i];
        long n = 0;
        if (arg == "--port") {
            if (!number(value, 65535, n))
                return usage("--port takes a number from 0 to 65535");
            options.port = static_cast<std::uint16_t>(n);
        } else if (arg == "--data") {
            options.dataDir = value;
        } else if (arg == "--user") {
            // haveUser marks a name still waiting for its password. It is tested at the next
            // --user, at --password and after the loop, so a name without a password is never
            // dropped silently.
            if (haveUser)
                return usage("--user must be followed by --password");
            pendingUser = value;
            haveUser = true;
        } else if (arg == "--password") {
            if (!haveUser)
                return usage("--password must follow --user");
            options.users.push_back(ifxtest::User{.name = pendingUser, .password = value});
            haveUser = false;
        } else if (arg == "--banner") {
            options.banner = value;
        } else if (arg == "--script") {
            options.scriptPath = value;
        } else if (arg == "--idle-timeout") {
            // Zero is refused here because in Options it would mean never idle.
            if (!number(value, 86400, n) || n == 0)
                return usage("--idle-timeout takes a number of seconds from 1 to 86400");
            options.idleTimeoutSeconds = static_cast<int>(n);
        } else if (arg == "--trace") {
            options.tracePath = value;
        } else if (arg == "--sqlcode-once") {
            const std::string rule = value;
            const std::size_t equals = rule.find('=');
            // Without an equals sign this is the whole rule, and the empty code text below then
            // refuses it.
            const std::string element = rule.substr(0, equals);
            int code = ifxtest::codeByName(element);
            long sqlcode = 0;
            // A name is tried first, then a plain number up to 65535, which keeps the cast to 16
            // bits exact.
            if (code < 0 && number(element.c_str(), 65535, n))
                code = static_cast<int>(n);
            const std::string codeText = equals == std::string::npos ? "" : rule.substr(equals + 1);
            // The minus sign is checked apart because number() refuses negatives. For "-255" it
            // parses 255, and the fault gets -255; "--5" fails, since "-5" is out of range.
            if (code < 0 || codeText.size() < 2 || codeText[0] != '-' || !number(codeText.c_str() + 1, 32768, sqlcode))
                return usage("--sqlcode-once takes ELEMENT=CODE, CODE a negative sqlcode");
            options.faults.push_back(
                ifxtest::Fault{.kind = ifxtest::Fault::Kind::Sqlcode,
                               .match = ifxtest::RequestMatch::element(static_cast<std::uint16_t>(code)),
                               .value = -sqlcode});
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (haveUser)
        return usage("--user must be followed by --password");

    // Signals are taken synchronously below, so no handler runs on a server thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit the signal mask, so this has to come before start() creates the
    // accepting thread.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ifxtest::IfxTestServer server(std::move(options));
    if (!server.start()) {
        std::fprintf(stderr, "ifxtestd: %s\n", server.lastError().c_str());
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    // Output to a pipe is buffered in full, so without the flush a parent process waiting for the
    // port would not see the line.
    std::fflush(stdout);

    const timespec tick{0, 200'000'000};
    while (!server.stopped()) {
        // Gives the signal's number, or -1 after 200 ms; the loop then looks again whether the
        // server stopped by itself.
        if (sigtimedwait(&signals, nullptr, &tick) > 0)
            break;
    }
    server.stop();
    // Read after stop() has joined the threads, so no further failure can be added. Failures are
    // printed but leave the exit code at 0.
    for (const std::string& failure : server.scriptFailures())
        std::fprintf(stderr, "ifxtestd: script: %s\n", failure.c_str());
    return 0;
}

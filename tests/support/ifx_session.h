// tests/support/ifx_session.h
//
// SQLI sessions against the project's test server running inside the test process: starting a
// server (engine or scripted), logging a session in to it, reading its error records, and the
// script steps every scripted conversation begins with (the login and the float probe that
// follows it). Header-only, for the test binaries that link the ifxtestserver library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sqli/SQLIClientAPI.h"
#include "sqli/SQLIErrorRecord.h"
#include "testserver/ifxtestserver.h"

namespace ifxsession {

// A started server; the test fails at once when it cannot start.
inline std::unique_ptr<ifxtest::IfxTestServer> startServer(ifxtest::IfxTestServer::Options options)
{
    auto server = std::make_unique<ifxtest::IfxTestServer>(std::move(options));
    EXPECT_TRUE(server->start()) << server->lastError();
    return server;
}

inline std::unique_ptr<ifxtest::IfxTestServer> startScripted(ifxtest::Script script)
{
    return startServer(ifxtest::IfxTestServer::scripted(std::move(script)));
}

inline std::string portOf(const ifxtest::IfxTestServer& server) { return std::to_string(server.port()); }

struct Login {
    const char* database = "testdb";
    const char* user = "informix";
    const char* password = "informix";
    const char* locale = nullptr;
    std::uint16_t packetLog = 0;
};

inline SQLIResult logIn(SQLIClientAPI& session, const ifxtest::IfxTestServer& server, const Login& login = {})
{
    const std::string port = portOf(server);
    return session.login("127.0.0.1", port.c_str(), "ol_test", login.database, login.user, login.password, login.locale,
                         login.packetLog);
}

// The message ids of the session's records, oldest first.
inline std::vector<std::uint32_t> recordIds(const SQLIClientAPI& session)
{
    std::vector<std::uint32_t> ids;
    for (SQLIErrorRecord* r = session.errorHandler() ? session.errorHandler()->latestRecord() : nullptr; r;
         r = r->next())
        ids.insert(ids.begin(), r->messageId());
    return ids;
}

// The four bytes of SMALLFLOAT 1.0 in big-endian or little-endian order.
inline std::vector<std::uint8_t> floatOne(bool bigEndian)
{
    return bigEndian ? std::vector<std::uint8_t>{0x3f, 0x80, 0x00, 0x00}
                     : std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3f};
}

// The reply to the float probe: one SMALLFLOAT column and its one row.
inline ifxtest::Reply probeReply(bool bigEndian = false)
{
    const std::vector<ifxtest::ColumnDesc> columns{{.name = "", .typeWord = 4, .length = 4}};
    return ifxtest::Reply()
        .describe(ifxtest::stmttype::Select, 1, columns)
        .done(0)
        .doneExtra()
        .tuple(floatOne(bigEndian))
        .done(1)
        .doneExtra()
        .end();
}

// The steps of a login that succeeds: the login reply and the probe's reply.
inline ifxtest::Script& loginSteps(ifxtest::Script& script, const std::string& banner = "9.40",
                                   std::uint32_t capability = 0)
{
    return script.onRequest(ifxtest::RequestMatch::login())
        .reply(ifxtest::Reply::login(banner, 0, capability))
        .onRequest(ifxtest::RequestMatch::element(1, "smallfloat"))
        .reply(probeReply());
}

}  // namespace ifxsession

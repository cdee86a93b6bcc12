// testserver/tests/tsfixture.h
//
// A server of the tests' own on a free port with one logged-in test client, for the tests that
// run SQL and read the catalog rows it leaves: the sqlcode of a statement and a query's rows as
// texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testserver/ifxtestserver.h"
#include "tssql.h"

namespace tstest {

using Rows = std::vector<std::vector<std::string>>;

struct ServerFixture {
    ServerFixture()
    {
        EXPECT_TRUE(server.start()) << server.lastError();
        client.emplace(server.port());
        EXPECT_TRUE(client->ok());
    }
    std::int64_t run(const std::string& sql) { return sqlcodeOf(client->immediate(sql)); }
    Rows rows(const std::string& sql) { return rowTexts(*client, sql); }

    ifxtest::IfxTestServer server{ifxtest::IfxTestServer::Options{}};
    std::optional<SqlClient> client;
};

}  // namespace tstest
